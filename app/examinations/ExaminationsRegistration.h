#pragma once
// The examinations area's entries for the application's start-up: the
// pages of the report editor and of the therapy report, each for its route.

#include "shell/AreaRegistration.h"

namespace tolvane::examinations {

shell::AreaRegistration examinationsArea();

}  // namespace tolvane::examinations
