#pragma once
// Named places where the crash tests stop a process to kill it there (a
// page written but its stamp not yet saved, a rekey half done, …). Adding
// a place is one line: `killPoint("page-before-stamp");`.
//
// Off unless the environment asks for it: TOLVANE_KILL_POINT names the
// point to stop at ("name", or "name#3" for its third pass). When the
// point is reached its name and a line break go to the file descriptor in
// TOLVANE_KILL_POINT_FD (stderr when unset) and the calling thread waits
// for the SIGKILL the test sends; without one the process ends itself after
// a minute. A point that is not asked for costs one comparison.

namespace tolvane {

void killPoint(const char* name);

}  // namespace tolvane
