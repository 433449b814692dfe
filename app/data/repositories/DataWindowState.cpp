#include "data/repositories/DataWindowState.h"

namespace tolvane {

namespace {

struct WindowState {
  bool applied = false;
  std::optional<int> years;
  std::optional<DateTime> start;
};

WindowState& windowState() {
  static WindowState state;
  return state;
}

// The default is taken on first use, not at static initialisation, so the
// start date is built from the time zone the process runs in.
const WindowState& appliedWindow() {
  if (!windowState().applied) setDataWindowYears(kDefaultDataWindowYears);
  return windowState();
}

}  // namespace

std::optional<int> dataWindowYears() { return appliedWindow().years; }

std::optional<DateTime> dataWindowStart() { return appliedWindow().start; }

void setDataWindowYears(std::optional<int> years, std::optional<DateTime> now) {
  if (years && *years < 1) years.reset();
  WindowState& state = windowState();
  state.applied = true;
  state.years = years;
  state.start = dataWindowCutoff(years, now ? *now : DateTime::now());
}

std::optional<DateTime> dataWindowCutoff(std::optional<int> years, const DateTime& reference) {
  if (!years || *years < 1) return std::nullopt;
  // DateTime::local normalises an overflowing day into the next month.
  return DateTime::local(reference.year() - *years, reference.month(), reference.day());
}

void resetDataWindow() { setDataWindowYears(kDefaultDataWindowYears); }

}  // namespace tolvane
