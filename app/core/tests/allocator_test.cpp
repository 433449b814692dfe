#include "core/Allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <dirent.h>
#include <malloc.h>
#include <sys/mman.h>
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

#if defined(__GLIBC__) && !defined(TOLVANE_ALLOCATOR_REPLACED) && defined(MADV_HUGEPAGE)
// Whether the mapping that holds `address` has the advice for large pages
// (its "VmFlags" in /proc/self/smaps name "hg"); none when no mapping does.
std::optional<bool> advisedForLargePages(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return std::nullopt;
  const auto at = reinterpret_cast<unsigned long>(address);
  std::optional<bool> advised;
  bool inside = false;
  char line[1024];
  while (!advised && std::fgets(line, sizeof line, smaps)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
      inside = at >= from && at < to;
    } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      advised = std::strstr(line, " hg") != nullptr;
    }
  }
  std::fclose(smaps);
  return advised;
}

// The threads of this process.
int threadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// Whether the system's large pages are given where asked and only there.
bool largePagesOnRequestHere() {
  FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!setting) return false;
  char text[128] = {};
  const bool read = std::fgets(text, sizeof text, setting) != nullptr;
  std::fclose(setting);
  return read && std::strstr(text, "[madvise]") != nullptr;
}
#endif

// In a process of its own (the test binary started again for this test
// alone), so that no arena made before the tuning is handed out.
TEST(TuneAllocatorForLargeLists, TheArenasAskForLargePagesUntilTheFreedHeapIsFirstHandedBack) {
#if defined(__GLIBC__) && !defined(TOLVANE_ALLOCATOR_REPLACED) && defined(MADV_HUGEPAGE)
  if (!largePagesOnRequestHere()) GTEST_SKIP() << "this system does not give large pages on request only";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int threadsBefore = threadCount();
        tuneAllocatorForLargeLists();
        // The arenas are made and advised by short threads the tuning does
        // not wait for; once they have ended, their arenas are free for the
        // threads below.
        for (int i = 0; i < 10000 && threadCount() > threadsBefore; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<void*> blocks{std::malloc(kBlock)};
        // Threads alive at once, each with an arena of its own, as the
        // readers beside the UI thread are.
        constexpr int kThreads = kHeapArenas - 1;
        std::vector<void*> threadBlocks(kThreads);
        std::latch allHave(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
          threads.emplace_back([&, i] {
            threadBlocks[size_t(i)] = std::malloc(kBlock / 16);
            allHave.arrive_and_wait();
          });
        for (std::thread& thread : threads) thread.join();
        int notAdvised = 0;
        for (void* block : blocks) notAdvised += advisedForLargePages(block) != std::optional<bool>(true);
        // The arena of a thread the test binary started before (its
        // watchdog) may be shared by one of them; the others' are new.
        int threadsNotAdvised = 0;
        for (void* block : threadBlocks) threadsNotAdvised += advisedForLargePages(block) != std::optional<bool>(true);
        // The first hand-back of freed heap takes the advice back.
        releaseFreedHeap();
        int stillAdvised = 0;
        for (void* block : blocks) stillAdvised += advisedForLargePages(block) != std::optional<bool>(false);
        for (void* block : threadBlocks) stillAdvised += advisedForLargePages(block) != std::optional<bool>(false);
        std::fprintf(stderr, "main arena not advised: %d, threads not advised: %d, still advised after: %d\n",
                     notAdvised, threadsNotAdvised, stillAdvised);
        std::exit(notAdvised == 0 && threadsNotAdvised <= 1 && stillAdvised == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "main arena not advised: 0");
#else
  GTEST_SKIP() << "the heap is not glibc's own here";
#endif
}

}  // namespace
}  // namespace tolvane
