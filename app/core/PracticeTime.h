#pragma once
// The practice's clock. A practice keeps its appointments, papers, mails
// and calendar files in its own time (Berlin's), whatever zone the device
// or the server machine is set to. The program and the standalone backend
// fix the process's local zone to the practice's at start, before any time
// is read: from then on every local time of the process (DateTime's, Qt's
// and the C library's) is the practice's, on entry, on screen and in every
// conversion. What the server writes for a patient also names the zone
// itself (Berlin's wall time in the text, UTC instants in calendar files),
// so it holds in a process that never called this too.

namespace tolvane {

// The practice's zone, as the zone database names it.
inline constexpr char kPracticeTimeZone[] = "Europe/Berlin";

// Makes the practice's zone the process's local one (TZ, the C library's
// zone and the offsets DateTime keeps). Call first thing in main, while no
// other thread runs. False when the machine lacks the zone's description:
// then the machine's zone stays as it was.
bool usePracticeTimeZone();

}  // namespace tolvane
