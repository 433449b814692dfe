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
  // glibc gives threads arenas of their own up to eight per core, and what
  // a thread frees stays in its arena for that thread alone: the reads and
  // builds of a load beside the UI thread left about 60 MB more resident at
  // 260,000 rows. A few arenas shared by the threads reuse each other's
  // freed memory; the load's threads still rarely wait for one.
  mallopt(M_ARENA_MAX, kLargeListArenas);
#endif
}

void releaseFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tolvane
