#include "core/Allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvane {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ALLOCATOR_REPLACED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ALLOCATOR_REPLACED 1
#endif

constexpr size_t kBlock = 16u * 1024 * 1024;

// Whether a large block freed on this thread stays in its arena (the bytes
// the main arena took from the system do not shrink again). Only a block
// taken from the arena's top tells; one placed in memory kept from before
// is freed and tried again. Nothing where the allocator is not glibc's own
// (the sanitizers replace it).
std::optional<bool> freedBlockStays() {
#if defined(__GLIBC__) && !defined(TOLVANE_ALLOCATOR_REPLACED)
  for (int attempt = 0; attempt < 3; ++attempt) {
    const size_t before = mallinfo2().arena;
    char* block = static_cast<char*>(std::malloc(kBlock));
    std::memset(block, 1, kBlock);
    const size_t grown = mallinfo2().arena;
    std::free(block);
    const size_t after = mallinfo2().arena;
    if (grown >= before + kBlock) return after >= before + kBlock;
  }
#endif
  return std::nullopt;
}

TEST(FreedHeapReturnedScope, GivesFreedMemoryBackUntilTheLastNestedScopeEnds) {
  tuneAllocatorForLargeLists();
  EXPECT_FALSE(FreedHeapReturnedScope::active());
  EXPECT_NE(freedBlockStays(), std::optional<bool>(false));
  {
    FreedHeapReturnedScope outer;
    EXPECT_TRUE(FreedHeapReturnedScope::active());
    EXPECT_NE(freedBlockStays(), std::optional<bool>(true));
    {
      FreedHeapReturnedScope inner;
      EXPECT_TRUE(FreedHeapReturnedScope::active());
    }
    // The outer load still runs; tuning again meanwhile (a second start)
    // leaves its limit.
    tuneAllocatorForLargeLists();
    EXPECT_TRUE(FreedHeapReturnedScope::active());
    EXPECT_NE(freedBlockStays(), std::optional<bool>(true));
  }
  EXPECT_FALSE(FreedHeapReturnedScope::active());
  EXPECT_NE(freedBlockStays(), std::optional<bool>(false));
}

}  // namespace
}  // namespace tolvane
