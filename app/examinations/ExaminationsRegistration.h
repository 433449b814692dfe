#pragma once
// The examinations area's entries for the application's start-up: the
// pages of the report editor and of the therapy report, each for its route.

namespace tolvane::examinations {

void installExaminationsRegistrations();

}  // namespace tolvane::examinations
