#pragma once
// The decisions of the calendar's compact body (portrait or narrow
// windows) as pure functions: whether the chip row shows, what the phone
// top bar reads and offers, which toggle of its view-mode switch is lit,
// and when a flick closes the drop-down month. CalendarCompactBody.* and
// CalendarCompactBars.* only apply them.

#include "core/DateTime.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>

namespace tolvane {

// The month drop-down: a 200 × 240 mini month with 8 px above and below.
inline constexpr int kCompactMonthWidth = 200;
inline constexpr int kCompactMonthHeight = 240;
inline constexpr int kCompactMonthPanelHeight = 8 + kCompactMonthHeight + 8;
// An upward flick faster than this (logical px per second) closes it.
inline constexpr double kMonthPanelFlingSpeed = 200;

// The chip row: only with more than one therapist, and then always on a
// phone, on a tablet only after its toggle.
bool compactChipRowShown(int therapistCount, bool phone, bool chipRowToggled);
// The tablet toolbar's chip toggle: only with at least two therapists.
bool tabletChipToggleOffered(int therapistCount);
// The gap below the chip row: 16 px on phones, 8 px on tablets.
int compactChipRowGap(bool phone);

// The phone top bar's title: "Alle künftigen Termine" in list mode, the
// selected date "dd.MM.yyyy" in day mode, else the range title.
QString phoneTopBarTitle(bool listMode, CalendarViewMode mode, const DateTime& selectedDate);
// Whether the title is fitted to its width (day mode outside list mode);
// otherwise it is one line ending with an ellipsis.
bool phoneTitleFitted(bool listMode, CalendarViewMode mode);
// "Heute" among the bar's actions: outside list mode and only while the
// calendar does not already show the day it would select.
bool phoneTodayActionShown(bool listMode, bool showsTargetDay);

// The phone's view-mode switch: "Tag", "Woche" and "Alle Termine".
enum class PhoneModeToggle { day, week, all };
QString phoneModeToggleLabel(PhoneModeToggle toggle);
// The lit toggle: "Alle Termine" in list mode, else the mode's own (none
// for the nine weeks, which phones show as the week after the frame).
std::optional<PhoneModeToggle> litPhoneModeToggle(bool listMode, CalendarViewMode mode);

// The phone search: open at creation when a search text is set; its close
// button shows only while the text is empty (the field clears itself).
bool phoneSearchOpensAtStart(const QString& searchText);
bool phoneSearchCloseShown(const QString& searchText);

// Vertical speed in px/s between two pointer samples (negative: upwards);
// 0 when no time passed.
double verticalSpeed(double fromY, qint64 fromMs, double toY, qint64 toMs);
// Whether a flick of that speed closes the open month panel.
bool closesMonthPanel(double speedY);

}  // namespace tolvane
