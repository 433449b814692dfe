#include "core/Allocator.h"

// Any header of the C++ library first: it defines __GLIBC__ for the test
// below, which no header before it does.
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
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
#endif
}

void releaseFreedHeap() {
#if defined(__GLIBC__)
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

bool FreedHeapReturnedScope::active() {
  HeapLimits& limits = heapLimits();
  std::lock_guard lock(limits.mutex);
  return limits.loading;
}

}  // namespace tolvane
