#include "core/Allocator.h"

// Any header of the C++ library first: it defines __GLIBC__ for the test
// below, which no header before it does.
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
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
}

void releaseFreedHeap() {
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
