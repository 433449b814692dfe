#pragma once
// The decisions of the calendar screen's frame as pure functions: which
// layout a window gets, what the toolbar shows and whether it fits, the
// screen's plain-key shortcuts, the move banner's text, where the quick-view
// panel opens, the side panel's counts, and the arithmetic of the mini
// month (its 480-month strip, rows, day looks and help texts). The widgets
// in CalendarScreen.* only apply them.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace tolvane {

// ---- layout ----
// Mobile (the compact page body) when portrait or narrower than 1250 px.
bool isCompactCalendarLayout(double windowWidth, bool portrait);
// Inside the mobile layout: a phone below 600 px, else a tablet.
bool isPhoneCalendarLayout(double windowWidth);
// The nine-weeks view is not offered on mobile layouts: shown as the week.
CalendarViewMode effectiveViewMode(CalendarViewMode mode, bool mobile);

// ---- toolbar ----
QString viewModeLabel(CalendarViewMode mode);  // "Tag", "Woche", "9 Wochen"
// The options of the view-mode selector: the view modes (no "9 Wochen" on
// mobile layouts), then "Alle Termine" (no mode).
struct ViewModeOption {
  std::optional<CalendarViewMode> mode;
  QString label;
  bool operator==(const ViewModeOption&) const = default;
};
QList<ViewModeOption> viewModeOptions(bool mobile);
// The index after the last view mode in list mode, else the first option
// of the mode (-1 when the options lack it).
int selectedViewModeOption(const QList<ViewModeOption>& options, CalendarViewMode mode, bool listMode);

// "Wochenstart" when weekends are hidden and today is a Saturday or
// Sunday, else "Heute".
QString todayButtonLabel(const DateTime& now, bool weekendsVisible);
QString todayButtonHelp(const QString& label);
// Whether the calendar already shows the day "Heute" would select.
bool showsTargetDay(const DateTime& selectedDate, const DateTime& now, bool weekendsVisible);
// "Alle künftigen Termine" in list mode, else the range title.
QString periodLabel(bool listMode, CalendarViewMode mode, const DateTime& selectedDate);
QString periodLabelHelp(bool listMode, const QString& label);
QString previousPeriodTooltip(CalendarViewMode mode);
QString nextPeriodTooltip(CalendarViewMode mode);
// The count after the list mode's label: none before the list reported.
std::optional<QString> listedAppointmentCountText(std::optional<int> count);

// The fit estimate of the full toolbar; widths measured by the caller in
// the toolbar's text styles.
struct ToolbarOptionWidth {
  bool hasIcon = true;
  std::optional<double> labelWidth;  // weight 600; none without a label
};
double segmentedChoiceWidth(const QList<ToolbarOptionWidth>& options);
struct ToolbarMeasures {
  double todayLabelWidth = 0;
  double periodLabelWidth = 0;  // 15 px, weight 500
  bool hasSearchField = false;
  bool showsAiScanner = false;
  QList<ToolbarOptionWidth> options;
  // The period switcher never lays out narrower than this, whatever its label.
  double periodMinimumWidth = 0;
};
double toolbarRequiredWidth(const ToolbarMeasures& measures);
bool toolbarFits(const ToolbarMeasures& measures, double availableWidth);
// Compact below 900 px, or when the full toolbar does not fit.
bool isToolbarCompact(double windowWidth, bool fits);

// ---- shortcuts ----
// Left/Right in the toolbar step back (-1) / forward (+1): key-down only,
// no repeat, outside list mode and without a quick view.
std::optional<int> toolbarArrowStep(int key, bool autoRepeat, bool listMode, bool quickViewOpen);

// ---- move aids ----
// "<name> · dd.MM.yyyy HH:mm wird verschoben — …"; "Freier Termin" for a
// blocker.
QString moveBannerText(const AppointmentWithDetails& held);
// The quick-view panel opens on the side away from the clicked tile: at the
// left edge when the tile lies right of the content area's middle.
bool quickViewPanelAtLeft(std::optional<double> anchorX, double windowWidth, double areaWidth);
// The quick view's width: 40 % of the area, but never less than its content
// needs to keep its words and buttons whole, and never more than the area
// less 8 on each side.
int quickViewPanelWidth(int areaWidth, int contentMinimum);

// ---- side panel ----
// Appointments not deleted whose status reads `requested`.
int requestedAppointmentCount(const SharedList<AppointmentWithDetails>& items);
bool sidePanelShowsChips(int therapistCount);
bool weekendToggleOffered(bool officeShowsWeekends, bool linkedTherapistOnly);

// ---- mini month ----
// The month strip: January twenty years before the start date's year, 480
// months; the index of a date's month clamped to 0..479.
struct MonthStrip {
  static constexpr int kMonthCount = 480;
  int firstYear = 0;
  static MonthStrip startingAt(const QDate& start);
  int indexOf(const QDate& date) const;
  QDate monthAt(int index) const;  // the 1st of that month
};
// The Monday on or before the 1st; the number of rows of the month.
QDate miniMonthGridStart(int year, int month);
int miniMonthRowCount(int year, int month);
// The rows of a month's grid (5 days a row with hidden weekends).
QList<QList<QDate>> miniMonthRows(int year, int month, bool weekendShown);
// 255 for a selectable day of the month, 128 of a neighbour month, 64 for
// a day before the earliest date.
int miniMonthDayAlpha(const QDate& day, int year, int month, const QDate& earliest);
// The previous arrow: only when the shown month starts after the earliest
// date's month.
bool miniMonthPreviousActive(const QDate& shownMonth, const QDate& earliest);
QString miniMonthDayHelp(const QDate& day, bool today, bool selected, bool selectable);
// The head of a weekday column (0 is Monday): the abbreviated German
// weekday in upper case, as the day headers write it ("MO.").
QString miniMonthWeekdayHead(int column);
QString miniMonthWeekdayHelp(int column);
// The help of a month switcher's label; `canPickMonth`: a click on the
// label opens the month picker.
QString monthSwitcherHelpText(bool canPickMonth);
// The picker opens on the selected date, or the earliest when before it.
QDate miniMonthPickerInitial(const QDate& selected, const QDate& earliest);

}  // namespace tolvane
