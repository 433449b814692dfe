#include "core/Allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvane {

void tuneAllocatorForLargeLists() {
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

}  // namespace tolvane
