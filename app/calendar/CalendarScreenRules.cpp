/*
 * Holds the calculations behind the calendar screen's frame as functions without shared state:
 * each result follows from the arguments, and the current time is passed in rather than read. The
 * toolbar functions build on one another, from the width of the options through the required width
 * to whether the toolbar fits. The mini month functions do the same, from the grid's first Monday
 * and row count to the rows of dates. Texts shown to the user are German.
 */
#include "calendar/CalendarScreenRules.h"

#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarNavigation.h"
#include "model/DomainRules.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

DateTime toDateTime(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

}  // namespace

// Portrait wins at any width: a portrait window of 1400 px is compact, while a landscape one of
// exactly 1250 px is not.
bool isCompactCalendarLayout(double windowWidth, bool portrait) { return portrait || windowWidth < 1250; }

bool isPhoneCalendarLayout(double windowWidth) { return windowWidth < 600; }

CalendarViewMode effectiveViewMode(CalendarViewMode mode, bool mobile) {
  return mobile && mode == CalendarViewMode::weeks ? CalendarViewMode::week : mode;
}

QString viewModeLabel(CalendarViewMode mode) {
  switch (mode) {
    case CalendarViewMode::day: return QStringLiteral("Tag");
    case CalendarViewMode::week: return QStringLiteral("Woche");
    case CalendarViewMode::weeks: return QStringLiteral("9 Wochen");
  }
  // Reached only by a value outside the enumerators, which gets an empty label.
  return {};
}

QList<ViewModeOption> viewModeOptions(bool mobile) {
  QList<ViewModeOption> options;
  for (auto mode : {CalendarViewMode::day, CalendarViewMode::week, CalendarViewMode::weeks}) {
    if (mobile && mode == CalendarViewMode::weeks) continue;
    options.append({mode, viewModeLabel(mode)});
  }
  options.append({std::nullopt, QStringLiteral("Alle Termine")});
  return options;
}

// Desktop options are day, week, weeks and list, so list mode gives 2 + 1 = 3; on mobile it gives
// 2. The list option has no mode and so never matches in the second loop. Passing `weeks` with
// mobile options gives -1, so map the mode through `effectiveViewMode` first.
int selectedViewModeOption(const QList<ViewModeOption>& options, CalendarViewMode mode, bool listMode) {
  int lastMode = -1;
  for (int i = 0; i < options.size(); ++i) {
    if (options[i].mode) lastMode = i;
  }
  if (listMode) return lastMode + 1;
  for (int i = 0; i < options.size(); ++i) {
    if (options[i].mode == mode) return i;
  }
  return -1;
}

QString todayButtonLabel(const DateTime& now, bool weekendsVisible) {
  return !weekendsVisible && now.weekday() >= 6 ? QStringLiteral("Wochenstart") : QStringLiteral("Heute");
}

// The help is chosen by comparing the label's text, so the literal here must stay identical to the
// one in `todayButtonLabel`.
QString todayButtonHelp(const QString& label) {
  if (label == QStringLiteral("Wochenstart")) {
    return QStringLiteral(
        "Springt zum Montag dieser Woche — am Wochenende blendet der Kalender Samstag und Sonntag aus.");
  }
  return QStringLiteral(
      "Springt im Kalender zum heutigen Tag (Taste H). Gefüllt, wenn der Kalender schon heute zeigt.");
}

bool showsTargetDay(const DateTime& selectedDate, const DateTime& now, bool weekendsVisible) {
  // Both instants are converted to local time first, because `sameDay` compares calendar fields
  // and would otherwise mix days of different time zones.
  return sameDay(selectedDate.toLocal(), todayOrNextWeekday(now.toLocal(), weekendsVisible));
}

QString periodLabel(bool listMode, CalendarViewMode mode, const DateTime& selectedDate) {
  return listMode ? QStringLiteral("Alle künftigen Termine") : calendarRangeTitle(mode, selectedDate);
}

QString periodLabelHelp(bool listMode, const QString& label) {
  if (listMode) {
    return QStringLiteral(
        "Die Liste „Alle Termine“ zeigt alle künftigen Termine der gewählten Therapeuten, die Zahl daneben "
        "zählt sie. Zu blättern gibt es hier deshalb nichts.");
  }
  return QStringLiteral("Angezeigter Zeitraum: ") + label +
         QStringLiteral(". Die Pfeile blättern zurück und vor, „Heute“ springt zum heutigen Tag.");
}

QString previousPeriodTooltip(CalendarViewMode mode) {
  switch (mode) {
    case CalendarViewMode::day: return QStringLiteral("Vorheriger Tag");
    case CalendarViewMode::week: return QStringLiteral("Vorherige Woche");
    case CalendarViewMode::weeks: return QStringLiteral("Vorherige 9 Wochen");
  }
  return {};
}

QString nextPeriodTooltip(CalendarViewMode mode) {
  switch (mode) {
    case CalendarViewMode::day: return QStringLiteral("Nächster Tag");
    case CalendarViewMode::week: return QStringLiteral("Nächste Woche");
    case CalendarViewMode::weeks: return QStringLiteral("Nächste 9 Wochen");
  }
  return {};
}

// A count of 0 is a reported result and reads "0 Termine"; only a missing count gives no text.
std::optional<QString> listedAppointmentCountText(std::optional<int> count) {
  if (!count) return std::nullopt;
  if (*count == 1) return QStringLiteral("1 Termin");
  return QString::number(*count) + QStringLiteral(" Termine");
}

// Starts from 8 px for the whole control. An option with an icon and a label 40.2 px wide adds 51
// + 41 + 8 = 100, so alone it makes 108; the extra 8 applies only when icon and label are both
// present.
double segmentedChoiceWidth(const QList<ToolbarOptionWidth>& options) {
  double width = 8;
  for (const auto& option : options) {
    width += option.hasIcon ? 51 : 32;
    if (option.labelWidth) width += std::ceil(*option.labelWidth) + (option.hasIcon ? 8 : 0);
  }
  return width;
}

// With a today label of 40, a period label of 104, the scanner and options of 108 px, this gives
// 98 + 12 + 200 + 48 + 108 = 466. The period's minimum is applied before the search field enlarges
// the share: 200 becomes 200 * 9 / 5 + 24 = 384.
double toolbarRequiredWidth(const ToolbarMeasures& m) {
  const double today = m.todayLabelWidth + 18 + 8 + 32;
  double period = std::max(m.periodLabelWidth + 96, m.periodMinimumWidth);
  if (m.hasSearchField) period = period * 9 / 5 + 24;
  return today + 12 + period + (m.showsAiScanner ? 48 : 0) + segmentedChoiceWidth(m.options);
}

bool toolbarFits(const ToolbarMeasures& measures, double availableWidth) {
  return toolbarRequiredWidth(measures) <= availableWidth;
}

bool isToolbarCompact(double windowWidth, bool fits) { return windowWidth < 900 || !fits; }

std::optional<int> toolbarArrowStep(int key, bool autoRepeat, bool listMode, bool quickViewOpen) {
  if (autoRepeat || listMode || quickViewOpen) return std::nullopt;
  if (key == Qt::Key_Left) return -1;
  if (key == Qt::Key_Right) return 1;
  return std::nullopt;
}

// `held.appointment` must be set. A missing patient is treated like a blocker, so the name is read
// only when there is one.
QString moveBannerText(const AppointmentWithDetails& held) {
  const QString name = held.appointment->blocker || !held.patient ? QStringLiteral("Freier Termin")
                                                                  : patientFullName(*held.patient);
  const DateTime start = held.appointment->start.toLocal();
  const QString when = QLocale(QLocale::German)
                           .toString(QDateTime(QDate(start.year(), start.month(), start.day()),
                                               QTime(start.hour(), start.minute())),
                                     QStringLiteral("dd.MM.yyyy HH:mm"));
  return name + QStringLiteral(" · ") + when +
         QStringLiteral(" wird verschoben — Zielzeit anklicken oder per Rechtsklick einfügen");
}

// The area limit is applied last and so beats the content's minimum. An area of 1000 with a
// minimum of 450 gives max(400, 450) = 450; an area of 300 with a minimum of 320 gives 284. Areas
// under 16 px give 0, not a negative width.
int quickViewPanelWidth(int areaWidth, int contentMinimum) {
  const int most = std::max(0, areaWidth - 16);
  return std::min(most, std::max(int(areaWidth * 0.4), contentMinimum));
}

// The area is taken to end at the window's right edge: in a window of 1400 with an area of 1100
// its middle lies at 850, so an anchor at 900 opens the panel at the left. Without an anchor, or
// exactly at the middle, it opens at the right.
bool quickViewPanelAtLeft(std::optional<double> anchorX, double windowWidth, double areaWidth) {
  return anchorX && *anchorX > windowWidth - areaWidth / 2;
}

int requestedAppointmentCount(const SharedList<AppointmentWithDetails>& items) {
  int count = 0;
  for (const auto& item : items) {
    if (!item->appointment->deleted && appointmentStatusFromName(item->appointment) == AppointmentStatus::requested)
      ++count;
  }
  return count;
}

bool sidePanelShowsChips(int therapistCount) { return therapistCount > 1; }

bool weekendToggleOffered(bool officeShowsWeekends, bool linkedTherapistOnly) {
  return officeShowsWeekends && !linkedTherapistOnly;
}

// A start in 2024 gives `firstYear` 2004, so the strip runs from January 2004 to December 2043.
MonthStrip MonthStrip::startingAt(const QDate& start) { return MonthStrip{start.year() - 20}; }

// With `firstYear` 2004, March 2024 has index 20 * 12 + 2 = 242. Dates outside the strip land on
// its first or last month, so `monthAt` returns the original month only for dates within it.
int MonthStrip::indexOf(const QDate& date) const {
  return std::clamp((date.year() - firstYear) * 12 + (date.month() - 1), 0, kMonthCount - 1);
}

QDate MonthStrip::monthAt(int index) const { return QDate(firstYear, 1, 1).addMonths(index); }

// `dayOfWeek` counts from 1 for Monday to 7 for Sunday. 1 May 2024 is a Wednesday, so 1 - 3 = -2
// days leads to 29 April.
QDate miniMonthGridStart(int year, int month) {
  const QDate first(year, month, 1);
  return first.addDays(1 - first.dayOfWeek());
}

// Counts the days from the grid's Monday to the month's last day and rounds up to whole weeks. May
// 2024 gives (3 + 31 - 1 + 6) / 7 = 5, February 2021 gives 4 and September 2024, which starts on a
// Sunday, gives 6.
int miniMonthRowCount(int year, int month) {
  const QDate first(year, month, 1);
  return (first.dayOfWeek() + first.daysInMonth() - 1 + 6) / 7;
}

// The row count does not depend on `weekendShown`. With weekends hidden, September 2024 still has
// its first row, holding 26 to 30 August.
QList<QList<QDate>> miniMonthRows(int year, int month, bool weekendShown) {
  QList<QList<QDate>> rows;
  const QDate start = miniMonthGridStart(year, month);
  const int count = miniMonthRowCount(year, month);
  for (int row = 0; row < count; ++row) {
    QList<QDate> days;
    for (int i = 0; i < 7; ++i) {
      const QDate day = start.addDays(row * 7 + i);
      if (!weekendShown && day.dayOfWeek() >= 6) continue;
      days.append(day);
    }
    rows.append(days);
  }
  return rows;
}

int miniMonthDayAlpha(const QDate& day, int year, int month, const QDate& earliest) {
  // Tested first, so a day before the earliest date gets 64 even when it belongs to the shown
  // month.
  if (day < earliest) return 64;
  return day.year() == year && day.month() == month ? 255 : 128;
}

// Both dates are reduced to the first of their month. With an earliest date of 20 May, a shown May
// gives false and June gives true, although part of May is not selectable.
bool miniMonthPreviousActive(const QDate& shownMonth, const QDate& earliest) {
  return QDate(shownMonth.year(), shownMonth.month(), 1) > QDate(earliest.year(), earliest.month(), 1);
}

// A day that cannot be selected returns early, without the today and selected notes; for other
// days both notes can appear together.
QString miniMonthDayHelp(const QDate& day, bool today, bool selected, bool selectable) {
  const QString date = formatWeekdayDate(toDateTime(day));
  if (!selectable) return date + QStringLiteral(" liegt vor dem Zeitraum, den der Kalender zeigt — deshalb ausgegraut.");
  QString text = date;
  if (today) text += QStringLiteral(" (heute, gefüllter Kreis)");
  if (selected) text += QStringLiteral(" — gerade gewählt (Ring)");
  return text + QStringLiteral(". Ein Klick springt im Kalender zu diesem Tag.");
}

QString miniMonthWeekdayHead(int column) { return formatWeekdayShort(toDateTime(QDate(2024, 1, 1).addDays(column))); }

QString miniMonthWeekdayHelp(int column) {
  // Column 0 is Monday: the week that begins on Monday 1 January 2024.
  const QString weekday = QLocale(QLocale::German).toString(QDate(2024, 1, 1).addDays(column), QStringLiteral("dddd"));
  return QStringLiteral("Spalte für ") + weekday +
         QStringLiteral(" im Monatskalender. Ein Klick auf einen Tag darunter springt im Kalender dorthin.");
}

QString monthSwitcherHelpText(bool canPickMonth) {
  return QStringLiteral("Angezeigter Monat") +
         (canPickMonth ? QStringLiteral(" — ein Klick öffnet die Monatsauswahl") : QString()) +
         QStringLiteral(". Die Pfeile daneben blättern einen Monat zurück oder vor.");
}

QDate miniMonthPickerInitial(const QDate& selected, const QDate& earliest) {
  return selected < earliest ? earliest : selected;
}

}  // namespace tolvane
