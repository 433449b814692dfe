/*
 * Turns the window form, the therapist count and the calendar's mode into what the compact bars
 * show, and pointer samples into a speed and a decision to close. The results depend on the
 * arguments alone, so calls can come in any order. Where list mode and view mode are both given,
 * list mode wins.
 */
#include "calendar/CalendarCompactRules.h"

#include "appointments/TimeFormats.h"
#include "calendarevents/CalendarFormats.h"

namespace tolvane {

bool compactChipRowShown(int therapistCount, bool phone, bool chipRowToggled) {
  return therapistCount > 1 && (phone || chipRowToggled);
}

bool tabletChipToggleOffered(int therapistCount) { return therapistCount >= 2; }

int compactChipRowGap(bool phone) { return phone ? 16 : 8; }

QString phoneTopBarTitle(bool listMode, CalendarViewMode mode, const DateTime& selectedDate) {
  if (listMode) return QStringLiteral("Alle künftigen Termine");
  if (mode == CalendarViewMode::day) return formatDate(selectedDate);
  return calendarRangeTitle(mode, selectedDate);
}

bool phoneTitleFitted(bool listMode, CalendarViewMode mode) { return !listMode && mode == CalendarViewMode::day; }

bool phoneTodayActionShown(bool listMode, bool showsTargetDay) { return !listMode && !showsTargetDay; }

QString phoneModeToggleLabel(PhoneModeToggle toggle) {
  switch (toggle) {
    case PhoneModeToggle::day: return QStringLiteral("Tag");
    case PhoneModeToggle::week: return QStringLiteral("Woche");
    case PhoneModeToggle::all: return QStringLiteral("Alle Termine");
  }
  return {};
}

std::optional<PhoneModeToggle> litPhoneModeToggle(bool listMode, CalendarViewMode mode) {
  if (listMode) return PhoneModeToggle::all;
  if (mode == CalendarViewMode::day) return PhoneModeToggle::day;
  if (mode == CalendarViewMode::week) return PhoneModeToggle::week;
  return std::nullopt;
}

bool phoneSearchOpensAtStart(const QString& searchText) { return !searchText.isEmpty(); }
bool phoneSearchCloseShown(const QString& searchText) { return searchText.isEmpty(); }

double verticalSpeed(double fromY, qint64 fromMs, double toY, qint64 toMs) {
  // Two samples in the same millisecond would divide by zero, and samples out of order would flip
  // the sign.
  if (toMs <= fromMs) return 0;
  return (toY - fromY) * 1000.0 / double(toMs - fromMs);
}

// Strictly faster: moving from y 120 to y 90 in 100 ms gives -300 and closes, while exactly -200
// does not.
bool closesMonthPanel(double speedY) { return speedY < -kMonthPanelFlingSpeed; }

}  // namespace tolvane
