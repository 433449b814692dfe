#pragma once
// The data window: dated rows (appointments, prescriptions) are kept in the
// local lists only from a start date on, `appointment_window_years` of the
// practice back from today (2 years by default; 0 or less keeps
// everything). The synchronisation applies it once when the local database
// is opened, resets it at logout and otherwise changes it only by an
// explicit, confirmed reload (see sync/DataWindow.h); the repositories read
// its start for their windowed lists. Process-wide, UI thread only.

#include "core/DateTime.h"

#include <optional>

namespace tolvane {

inline constexpr int kDefaultDataWindowYears = 2;

// The applied window in whole years; none keeps everything. Before anything
// was applied, the default window.
std::optional<int> dataWindowYears();
// Local midnight of today's month and day, `dataWindowYears` years back;
// none without a window.
std::optional<DateTime> dataWindowStart();

// Applies a window: none or below 1 means no window. The start is taken
// from `now` (the current time when not given).
void setDataWindowYears(std::optional<int> years, std::optional<DateTime> now = std::nullopt);

// For 1 year or more: local midnight of (reference year − years, reference
// month, reference day); a day beyond its month rolls over (29 February one
// year back gives 1 March). Otherwise none.
std::optional<DateTime> dataWindowCutoff(std::optional<int> years, const DateTime& reference);

// Back to the default window (at logout).
void resetDataWindow();

}  // namespace tolvane
