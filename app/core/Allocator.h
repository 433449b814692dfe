#pragma once
// The calendar holds lists of a few hundred thousand rows (60–140 MB each)
// and builds them anew after every change. With glibc's defaults every
// block of that size is a fresh memory mapping whose pages all fault on
// first touch, which costs more than building the list. Serving blocks up
// to 256 MB from the heap, and keeping up to 256 MB of freed memory there,
// lets the next list reuse the pages of the last one.
//
// Call once at the start of the process, before the first large list.
// Does nothing with another C library.

namespace tolvane {

inline constexpr long kLargeListHeapLimit = 256L * 1024 * 1024;
// The heaps (arenas) the threads share. glibc gives up to eight per core,
// and a first load's rows pass through the page pool's threads, the bulk
// writer and the readers beside the UI thread: each of their arenas stayed
// at the most that thread ever held, split by the blocks still in use
// (35–60 MB of the program's resident size after a first start). Two
// arenas kept a little less than four, and made the first load about a
// second slower on a busy machine (its threads waiting for each other's
// heap).
inline constexpr int kHeapArenas = 4;

// How far an arena's heap grows at once when it runs out. A thread's arena
// otherwise grows by just what the block asks for, each step a system call
// that changes the process's mappings while the other threads fault their
// pages in: a stored start made 1,450–1,900 of them, the first view's
// read among them. Pages set aside this way and not yet touched
// cost no resident memory; an arena trimmed keeps this much of its free
// top (16 MiB cost a first start 5–16 MB of resident size, 8 MiB none
// beyond the runs' spread, with the same 136 calls).
inline constexpr long kHeapTopPad = 8L * 1024 * 1024;

void tuneAllocatorForLargeLists();

// Gives the pages of freed heap memory back to the system, in every
// thread's arena. Memory freed by one thread stays resident in its arena,
// where another thread's allocations never reuse it, so a large read on
// other threads after a load would otherwise sit beside all that the load
// freed. Takes a few tens of milliseconds with a large heap; does nothing
// with another C library.
void releaseFreedHeap();

// While one lives, the memory freed goes back to the system as it is freed,
// instead of staying for the next large list: an arena's free top beyond
// kLoadTrimBytes is given back (the limits above keep up to 256 MB there).
// A first load frees far more than it keeps: its pages and rows pass
// through the page pool's threads, the bulk writer and the UI thread, and
// each thread's arena would otherwise stay at the most that thread ever
// held. Blocks keep coming from the heap (mappings of their own for every
// page-sized block made a busy machine's load slower). Scopes nest (a
// count, any thread); the last one to end sets the limit of
// tuneAllocatorForLargeLists again. Does nothing unless that tuning is in
// place (glibc's own limits then adapt as they do) or with another C
// library.
inline constexpr long kLoadTrimBytes = 4L * 1024 * 1024;
// The freed heap between blocks in use goes back at most this often: what
// goes back comes again as fresh pages, each a fault to fill (every 50 ms
// cost a first load about 90,000 faults and 0.3 s of processor time more,
// for a peak 0-10 MB lower).
inline constexpr long long kLoadReleaseIntervalMs = 250;
class FreedHeapReturnedScope {
 public:
  FreedHeapReturnedScope();
  ~FreedHeapReturnedScope();
  FreedHeapReturnedScope(const FreedHeapReturnedScope&) = delete;
  FreedHeapReturnedScope& operator=(const FreedHeapReturnedScope&) = delete;
  // Whether the load's limits are in place now (tests).
  static bool active();
  // While a scope lives, hands the freed heap of every arena back to the
  // system (releaseFreedHeap), at most once per kLoadReleaseIntervalMs; true
  // when this call did. For the threads that let a load's large parts go
  // (a page once its rows are mapped and written): the trim limit above
  // only reaches an arena's top, and a load's rows are freed in between
  // blocks still in use (by the bulk writer, into the arenas of the threads
  // that mapped them), so that freed memory otherwise stays resident until
  // the load ends. False, doing nothing, while no scope has the load's
  // limits in place (see above) or with another C library.
  static bool releaseFreedHeapNowAndThen();
};

}  // namespace tolvane
