#pragma once
// German public holidays by federal state. The state comes from the
// practice's postal code; a code that places no state has no holidays. Each
// state and year is worked out once and kept for the run (holidays of a
// year never change), so the grid's per-day, per-column question is a set
// look-up. UI thread only.
//
// The tables are the calendar's own simplified ones: regional holidays that
// hold only in parts of a state (or only in some years) are given for the
// whole state in every year.

#include "core/DateTime.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tolvane {

struct Holiday {
  QDate date;
  QString name;
  bool operator==(const Holiday&) const = default;
};

// Easter Sunday by the anonymous Gregorian algorithm.
QDate easterSunday(int year);
// The Wednesday before 23 November.
QDate bussUndBettag(int year);

class HolidayService {
 public:
  // The holidays of the state and year in table order: the common ones,
  // then the state's own. A later holiday on the date of an earlier one
  // replaces its name and keeps its position.
  QList<Holiday> holidaysOfYear(GermanFederalState state, int year);
  // The holiday on the date's calendar day under the postal code's state.
  std::optional<QString> holidayName(const DateTime& date, const std::optional<QString>& zip);
  bool isHoliday(const DateTime& date, const std::optional<QString>& zip);
  // The dates of `holidaysOfYear`, kept under the same key.
  QSet<QDate> holidayDatesOfYear(GermanFederalState state, int year) { return holidayDatesOf(state, year); }
  // The holiday dates from the calendar day of `from` to that of `to`, both
  // included, ascending and each once; empty when `to` lies before `from`
  // or the postal code places no state.
  QList<QDate> holidaysBetween(const DateTime& from, const DateTime& to, const std::optional<QString>& zip);

 private:
  QSet<QDate> holidayDatesOf(GermanFederalState state, int year);

  // Keyed by the state's value name, "-" and the year ("bavaria-2025").
  QHash<QString, QList<Holiday>> names_;
  QHash<QString, QSet<QDate>> dates_;
};

}  // namespace tolvane
