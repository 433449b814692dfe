#include "core/Allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
    // Larger than the arena's free top (the room the tuning keeps there):
    // the arena grows for it.
    const size_t size = mallinfo2().keepcost + kBlock;
    const size_t before = mallinfo2().arena;
    char* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 1, size);
    // Kept: the compiler would otherwise drop the block with its writes.
    asm volatile("" : : "r"(block) : "memory");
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

// The resident size of the process (bytes).
long long residentBytes() {
  long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

TEST(FreedHeapReturnedScope, HandsBackTheFreedBlocksBetweenThoseStillInUseWhileALoadRuns) {
  tuneAllocatorForLargeLists();
  // Without a load nothing is handed back: the freed memory stays for the
  // next large list.
  EXPECT_FALSE(FreedHeapReturnedScope::releaseFreedHeapNowAndThen());
  FreedHeapReturnedScope load;
  // Blocks as a load's rows are: every other one freed, the rest in use,
  // so that what is freed lies below blocks in use and never at the top.
  constexpr size_t kRowBlock = 256u * 1024;
  constexpr int kBlocks = 128;
  std::vector<char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kRowBlock)));
    std::memset(blocks.back(), 1, kRowBlock);
  }
  for (int i = 0; i < kBlocks; i += 2) std::free(std::exchange(blocks[size_t(i)], nullptr));
  // A call before kept another from handing back for a while: past that.
  std::this_thread::sleep_for(std::chrono::milliseconds(kLoadReleaseIntervalMs + 20));
  const long long before = residentBytes();
  EXPECT_TRUE(FreedHeapReturnedScope::releaseFreedHeapNowAndThen());
  const long long after = residentBytes();
#if defined(__GLIBC__) && !defined(TOLVANE_ALLOCATOR_REPLACED)
  // Half of the 32 MB was freed: most of it is no longer resident.
  EXPECT_LT(after, before - 8LL * 1024 * 1024) << "resident before " << before << ", after " << after;
#else
  (void)before;
  (void)after;
#endif
  for (char* block : blocks) std::free(block);
}

}  // namespace
}  // namespace tolvane
