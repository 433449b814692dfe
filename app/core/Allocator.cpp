#include "core/Allocator.h"

// Any header of the C++ library first: it defines __GLIBC__ for the test
// below, which no header before it does.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Under a sanitizer the heap is the sanitizer's own: glibc's arenas were never
// set up, and trimming them from two threads at once reads through a null
// arena. The sanitizer hands freed memory back by itself.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVANE_HEAP_REPLACED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVANE_HEAP_REPLACED 1
#endif

namespace tolvane {

namespace {

// The scopes alive, and whether the tuned limits are in place.
struct HeapLimits {
  std::mutex mutex;
  int scopes = 0;
  bool tuned = false;
  bool loading = false;
};
HeapLimits& heapLimits() {
  static HeapLimits limits;
  return limits;
}

// When the freed heap was handed back last during a load (steady clock,
// milliseconds); read and set without the mutex, by whichever thread frees.
std::atomic<long long> lastLoadRelease{std::numeric_limits<long long>::min() / 2};

#if defined(__GLIBC__) && !defined(TOLVANE_HEAP_REPLACED) && defined(MADV_HUGEPAGE)
#define TOLVANE_HEAP_LARGE_PAGES 1

// glibc's arenas besides the main one live in mappings of this size at
// addresses aligned to it, the arena's own record at its start.
constexpr std::uintptr_t kArenaHeapSize = 64u * 1024 * 1024;

// The ranges given the advice (by the short threads below too, while the
// start goes on), and whether the first hand-back of freed heap took it
// back: an advice given after that would never end. Kept to the end of the
// process, as a short thread may still be at it when the process ends.
struct Advice {
  std::mutex mutex;
  std::vector<std::pair<std::uintptr_t, std::size_t>> ranges;
  bool ended = false;
};
Advice& advice() {
  static auto* kept = new Advice;
  return *kept;
}

void adviseLargePages(std::uintptr_t start, std::size_t size) {
  Advice& given = advice();
  std::lock_guard lock(given.mutex);
  if (given.ended) return;
  if (madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE) == 0) given.ranges.emplace_back(start, size);
}

// Whether the system gives large pages where asked and only there (its
// setting "madvise"): with "always" the heap has them anyway, with "never"
// not at all, and in neither case is anything asked or taken back.
bool largePagesOnRequest() {
  FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!setting) return false;
  char text[128] = {};
  const bool read = std::fgets(text, sizeof text, setting) != nullptr;
  std::fclose(setting);
  return read && std::strstr(text, "[madvise]") != nullptr;
}

// Whether all of [start, start + size) is mapped: an arena's heap is (its
// part not yet in use without access), so a layout other than the one
// above is let alone.
bool allMapped(std::uintptr_t start, std::size_t size) {
  const auto page = std::size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  return mincore(reinterpret_cast<void*>(start), size, resident.data()) == 0;
}

// The main arena grows with the system's break, and each growth is a
// mapping of its own that an advice given before does not reach: the arena
// takes its first kLargePageHeapRoom at once (untouched, so not resident)
// and keeps it free (the trim limit is far above).
void adviseMainArena() {
  void* room = std::malloc(std::size_t(kLargePageHeapRoom));
  if (!room) return;
  const auto from = reinterpret_cast<std::uintptr_t>(room);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  // Below the break: the room is the arena's, not a mapping of its own.
  if (end > from && end - from >= std::uintptr_t(kLargePageHeapRoom)) {
    const std::uintptr_t start = from & ~(page - 1);
    adviseLargePages(start, end - start);
  }
  std::free(room);
}

// Each thread takes an arena of its own at its first block while fewer than
// the limit exist (and one left by a thread that ended before a new one):
// the threads hold their first blocks until all have one, then each
// advises the heap its block lies in. Nobody waits for them, and the first
// makes the others: making a thread in this process takes 0.4 ms (its
// share of every library's thread-local data), which the UI thread's start
// paid three times over, the other core idle. A thread of the program's
// that takes memory before them makes an arena of its own, and a short
// thread then advises the one it is given.
void adviseArenaOfThisThread(const std::shared_ptr<std::latch>& allHave) {
  void* block = std::malloc(64);
  allHave->arrive_and_wait();
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  // A block below the break is the main arena's (no arena was left to make).
  if (block && at >= reinterpret_cast<std::uintptr_t>(sbrk(0))) {
    const std::uintptr_t start = at & ~(kArenaHeapSize - 1);
    if (allMapped(start, kArenaHeapSize)) adviseLargePages(start, kArenaHeapSize);
  }
  std::free(block);
}

// Starts `count` threads that each run adviseArenaOfThisThread; a thread
// that cannot be had is one fewer to wait for.
void startArenaThreads(const std::shared_ptr<std::latch>& allHave, int count) {
  int started = 0;
  try {
    for (; started < count; ++started) std::thread([allHave] { adviseArenaOfThisThread(allHave); }).detach();
  } catch (const std::system_error&) {
    allHave->count_down(count - started);
  }
}

void adviseOtherArenas() {
  constexpr int count = kHeapArenas - 1;
  auto allHave = std::make_shared<std::latch>(count);
  try {
    std::thread([allHave] {
      startArenaThreads(allHave, count - 1);
      adviseArenaOfThisThread(allHave);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the arenas come as glibc makes them.
  }
}

// Taken back at the first hand-back of freed heap (after the first view's
// rows, during a first load): the system's collector of large pages fills
// any 2 MB piece of an advised range that holds a page, the holes a
// hand-back makes among them too (with the advice kept, a stored start's
// program grew by 10 MB in its first 90 s, 3 MB without it). The large
// pages made until then stay.
void endLargePageAdvice() {
  Advice& given = advice();
  std::lock_guard lock(given.mutex);
  if (std::exchange(given.ended, true)) return;
  // A range given back and mapped again for something else is only told
  // what the default says already.
  for (const auto& [start, size] : given.ranges) (void)madvise(reinterpret_cast<void*>(start), size, MADV_NOHUGEPAGE);
}
#endif

}  // namespace

void tuneAllocatorForLargeLists() {
  {
    HeapLimits& limits = heapLimits();
    std::lock_guard lock(limits.mutex);
    limits.tuned = true;
    // A scope alive keeps its own limits until it ends.
    if (limits.loading) return;
  }
#if defined(__GLIBC__)
  // Blocks above the threshold still get their own mapping, also when an
  // arena cannot grow that far.
  mallopt(M_MMAP_THRESHOLD, int(kLargeListHeapLimit));
  mallopt(M_TRIM_THRESHOLD, int(kLargeListHeapLimit));
  mallopt(M_ARENA_MAX, kHeapArenas);
  mallopt(M_TOP_PAD, int(kHeapTopPad));
#endif
#if defined(TOLVANE_HEAP_LARGE_PAGES)
  static std::once_flag advised;
  std::call_once(advised, [] {
    if (!largePagesOnRequest()) return;
    adviseMainArena();
    adviseOtherArenas();
  });
#endif
}

void releaseFreedHeap() {
#if defined(TOLVANE_HEAP_LARGE_PAGES)
  endLargePageAdvice();
#endif
#if defined(__GLIBC__) && !defined(TOLVANE_HEAP_REPLACED)
  malloc_trim(0);
#endif
}

FreedHeapReturnedScope::FreedHeapReturnedScope() {
  HeapLimits& limits = heapLimits();
  std::lock_guard lock(limits.mutex);
  if (limits.scopes++ > 0 || !limits.tuned) return;
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, int(kLoadTrimBytes));
  limits.loading = true;
#endif
}

FreedHeapReturnedScope::~FreedHeapReturnedScope() {
  HeapLimits& limits = heapLimits();
  std::lock_guard lock(limits.mutex);
  if (--limits.scopes > 0 || !limits.loading) return;
  limits.loading = false;
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, int(kLargeListHeapLimit));
#endif
}

bool FreedHeapReturnedScope::releaseFreedHeapNowAndThen() {
#if defined(__GLIBC__)
  if (!active()) return false;
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  long long last = lastLoadRelease.load(std::memory_order_relaxed);
  if (now - last < kLoadReleaseIntervalMs) return false;
  // One thread of those that free at the same time hands the heap back.
  if (!lastLoadRelease.compare_exchange_strong(last, now, std::memory_order_relaxed)) return false;
  releaseFreedHeap();
  return true;
#else
  return false;
#endif
}

bool FreedHeapReturnedScope::active() {
  HeapLimits& limits = heapLimits();
  std::lock_guard lock(limits.mutex);
  return limits.loading;
}

}  // namespace tolvane
