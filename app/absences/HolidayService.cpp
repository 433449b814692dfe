/*
 * Works out the public holidays of a German federal state and answers questions by date and zip
 * code. The zip is mapped to its state, holidaysOfYear builds that year's named list from fixed
 * dates and offsets to Easter, and holidayDatesOf reduces it to a set for quick membership tests.
 * Both results are cached per state and year, so later questions about the same year skip the
 * calculation. A zip that maps to no state yields no holiday.
 */
#include "absences/HolidayService.h"

#include "data/sync/SyncManager.h"
#include "model/EnumInfo.h"

#include <algorithm>

namespace tolvane {

namespace {

QString cacheKey(GermanFederalState state, int year) {
  return enumName(state) + QLatin1Char('-') + QString::number(year);
}

// Adds in table order; a later name on an existing date takes that entry.
void addHoliday(QList<Holiday>& holidays, const QDate& date, const QString& name) {
  // In 2008 Easter fell on 23 March, so Christi Himmelfahrt, 39 days later, is 1 May: the Tag der
  // Arbeit entry is renamed and the date stays in the list once.
  for (Holiday& holiday : holidays) {
    if (holiday.date == date) {
      holiday.name = name;
      return;
    }
  }
  holidays.append(Holiday{date, name});
}

QDate calendarDateOf(const DateTime& value) { return QDate(value.year(), value.month(), value.day()); }

}  // namespace

// Integer form of the Gregorian Easter calculation; the divisions must truncate. For 2024: a = 10,
// b = 20, c = 24, h = 4, l = 5, m = 0 and n = 123, so the month is 123 / 31 = 3 and the day 123 %
// 31 + 1 = 31, which is 31 March.
QDate easterSunday(int year) {
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = year / 400;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int l = (32 + 2 * (b % 4) + 2 * (c / 4) - h - (c % 4)) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int n = h + l - 7 * m + 114;
  return QDate(year, n / 31, n % 31 + 1);
}

// The last Wednesday before 23 November, thus between the 16th and the 22nd. In 2024 the 22nd is a
// Friday, so two steps back give the 20th.
QDate bussUndBettag(int year) {
  QDate day(year, 11, 22);
  while (day.dayOfWeek() != Qt::Wednesday) day = day.addDays(-1);
  return day;
}

QList<Holiday> HolidayService::holidaysOfYear(GermanFederalState state, int year) {
  const QString key = cacheKey(state, year);
  if (const auto cached = names_.constFind(key); cached != names_.constEnd()) return *cached;

  const QDate easter = easterSunday(year);
  QList<Holiday> holidays;
  auto add = [&](const QDate& date, const char* name) { addHoliday(holidays, date, QString::fromUtf8(name)); };
  add(QDate(year, 1, 1), "Neujahr");
  add(easter.addDays(-2), "Karfreitag");
  add(easter.addDays(1), "Ostermontag");
  add(QDate(year, 5, 1), "Tag der Arbeit");
  add(easter.addDays(39), "Christi Himmelfahrt");
  add(easter.addDays(50), "Pfingstmontag");
  add(QDate(year, 10, 3), "Tag der Deutschen Einheit");
  add(QDate(year, 12, 25), "1. Weihnachtstag");
  add(QDate(year, 12, 26), "2. Weihnachtstag");

  const auto epiphany = [&] { add(QDate(year, 1, 6), "Heilige Drei Könige"); };
  const auto corpusChristi = [&] { add(easter.addDays(60), "Fronleichnam"); };
  const auto assumption = [&] { add(QDate(year, 8, 15), "Mariä Himmelfahrt"); };
  const auto allSaints = [&] { add(QDate(year, 11, 1), "Allerheiligen"); };
  const auto womensDay = [&] { add(QDate(year, 3, 8), "Internationaler Frauentag"); };
  const auto reformation = [&] { add(QDate(year, 10, 31), "Reformationstag"); };
  // The state's own days are appended after the nationwide ones, so the list is not in date order.
  switch (state) {
    case GermanFederalState::badenWuerttemberg: epiphany(); corpusChristi(); allSaints(); break;
    case GermanFederalState::bavaria: epiphany(); corpusChristi(); assumption(); allSaints(); break;
    case GermanFederalState::berlin: womensDay(); break;
    case GermanFederalState::brandenburg:
    case GermanFederalState::bremen:
    case GermanFederalState::hamburg:
    case GermanFederalState::lowerSaxony:
    case GermanFederalState::schleswigHolstein: reformation(); break;
    case GermanFederalState::hesse: corpusChristi(); break;
    case GermanFederalState::mecklenburgWesternPomerania: reformation(); womensDay(); break;
    case GermanFederalState::northRhineWestphalia:
    case GermanFederalState::rhinelandPalatinate: corpusChristi(); allSaints(); break;
    case GermanFederalState::saarland: corpusChristi(); assumption(); allSaints(); break;
    case GermanFederalState::saxony:
      reformation();
      addHoliday(holidays, bussUndBettag(year), QStringLiteral("Buß- und Bettag"));
      break;
    case GermanFederalState::saxonyAnhalt: epiphany(); reformation(); break;
    case GermanFederalState::thuringia: add(QDate(year, 9, 20), "Weltkindertag"); reformation(); break;
  }
  names_.insert(key, holidays);
  return holidays;
}

QSet<QDate> HolidayService::holidayDatesOf(GermanFederalState state, int year) {
  const QString key = cacheKey(state, year);
  if (const auto cached = dates_.constFind(key); cached != dates_.constEnd()) return *cached;
  QSet<QDate> dates;
  // Built from the named list, so this also fills the name cache and both caches agree on the
  // dates.
  for (const Holiday& holiday : holidaysOfYear(state, year)) dates.insert(holiday.date);
  dates_.insert(key, dates);
  return dates;
}

std::optional<QString> HolidayService::holidayName(const DateTime& date, const std::optional<QString>& zip) {
  const std::optional<GermanFederalState> state = federalStateForZip(zip);
  if (!state) return std::nullopt;
  const QDate day = calendarDateOf(date);
  for (const Holiday& holiday : holidaysOfYear(*state, day.year())) {
    if (holiday.date == day) return holiday.name;
  }
  return std::nullopt;
}

bool HolidayService::isHoliday(const DateTime& date, const std::optional<QString>& zip) {
  const std::optional<GermanFederalState> state = federalStateForZip(zip);
  if (!state) return false;
  const QDate day = calendarDateOf(date);
  return holidayDatesOf(*state, day.year()).contains(day);
}

QList<QDate> HolidayService::holidaysBetween(const DateTime& from, const DateTime& to,
                                            const std::optional<QString>& zip) {
  if (to.isBefore(from)) return {};
  const std::optional<GermanFederalState> state = federalStateForZip(zip);
  if (!state) return {};
  const QDate first = calendarDateOf(from);
  const QDate last = calendarDateOf(to);
  QList<QDate> out;
  // Whole years are fetched and then clipped, both ends included: 30 December 2024 to 2 January
  // 2025 reads two years and keeps 1 January 2025 alone.
  for (int year = first.year(); year <= last.year(); ++year) {
    for (const QDate& day : holidayDatesOf(*state, year)) {
      if (day >= first && day <= last) out << day;
    }
  }
  // QSet has no fixed order, so the dates are sorted here; unique also needs equal dates side by
  // side.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tolvane
