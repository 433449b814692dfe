/*
 * Checks HolidayService and the free functions easterSunday and bussUndBettag against known German
 * dates. The tests pass postal codes or a federal state and compare day counts, names and list
 * positions. Each test that needs a service builds its own, so no state passes between tests.
 */
#include "absences/HolidayService.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Postal codes of Munich, Berlin, Frankfurt, Dresden.
const QString kBavaria = QStringLiteral("80331");
const QString kBerlin = QStringLiteral("10115");
const QString kHesse = QStringLiteral("60311");
const QString kSaxony = QStringLiteral("01067");

// Asks for each calendar day once, so two names on one date add one to the count. The loop ends
// when addDays(1) leaves the year, which covers leap years without a day count.
int holidayCount(HolidayService& service, const QString& zip, int year) {
  int count = 0;
  for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
    if (service.isHoliday(at(day.year(), day.month(), day.day()), zip)) ++count;
  }
  return count;
}

// Hesse's 10 are the nine nationwide holidays plus Fronleichnam; Saxony's 11 are the nine plus
// Reformationstag and Buß- und Bettag.
TEST(Holidays, CountsPerStateIn2025) {
  HolidayService service;
  EXPECT_EQ(holidayCount(service, kBavaria, 2025), 13);
  EXPECT_EQ(holidayCount(service, kBerlin, 2025), 10);
  EXPECT_EQ(holidayCount(service, kHesse, 2025), 10);
  EXPECT_EQ(holidayCount(service, kSaxony, 2025), 11);
}

TEST(Holidays, EasterAndBussUndBettag) {
  EXPECT_EQ(easterSunday(2025), QDate(2025, 4, 20));
  EXPECT_EQ(easterSunday(2026), QDate(2026, 4, 5));
  EXPECT_EQ(easterSunday(2017), QDate(2017, 4, 16));
  EXPECT_EQ(bussUndBettag(2025), QDate(2025, 11, 19));
  // 2022 and 2023 are the two ends of the range: the day is the Wednesday before 23 November, so
  // it falls between the 16th and the 22nd.
  EXPECT_EQ(bussUndBettag(2022), QDate(2022, 11, 16));
  EXPECT_EQ(bussUndBettag(2023), QDate(2023, 11, 22));
}

TEST(Holidays, NamesFallOnCalendarDaysWhateverTheClockChange) {
  HolidayService service;
  struct Case {
    QString zip;
    DateTime date;
    // Empty means that no holiday is expected; a code without a state, such as 00000, gives none
    // even on New Year's Day.
    std::optional<QString> name;
  };
  const Case cases[] = {
      {kBavaria, at(2025, 6, 19), QStringLiteral("Fronleichnam")},
      {kBavaria, at(2025, 6, 19, 23, 59), QStringLiteral("Fronleichnam")},
      {kHesse, at(2025, 4, 18), QStringLiteral("Karfreitag")},
      {kHesse, at(2025, 4, 20), std::nullopt},  // Easter Sunday itself is none
      {kHesse, at(2025, 6, 9), QStringLiteral("Pfingstmontag")},
      {kSaxony, at(2025, 11, 19), QStringLiteral("Buß- und Bettag")},
      {kBerlin, at(2025, 3, 8), QStringLiteral("Internationaler Frauentag")},
      {kBerlin, at(2025, 11, 19), std::nullopt},
      {QStringLiteral("00000"), at(2025, 1, 1), std::nullopt},
      {QStringLiteral("abc"), at(2025, 12, 25), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service.holidayName(c.date, c.zip), c.name) << c.date.toString().toStdString();
  }
  EXPECT_FALSE(service.isHoliday(at(2025, 1, 1), QStringLiteral("abc")));
  EXPECT_FALSE(service.isHoliday(at(2025, 1, 1), std::nullopt));
}

TEST(Holidays, ALaterNameOnTheSameDateTakesTheEarliersPlace) {
  HolidayService service;
  const QList<Holiday> holidays = service.holidaysOfYear(GermanFederalState::hesse, 2008);
  // Easter 2008 is 23 March, so Ascension (39 days later) falls on 1 May, and ten names leave nine
  // dates.
  ASSERT_EQ(holidays.size(), 9);
  EXPECT_EQ(holidays[3], (Holiday{QDate(2008, 5, 1), QStringLiteral("Christi Himmelfahrt")}));
  EXPECT_EQ(holidays[4].name, QStringLiteral("Pfingstmontag"));
  // Fronleichnam falls in May yet stands last, so the list is not sorted by date.
  EXPECT_EQ(holidays.last().name, QStringLiteral("Fronleichnam"));
  EXPECT_EQ(service.holidaysOfYear(GermanFederalState::hesse, 2008), holidays);
  EXPECT_EQ(service.holidayName(at(2008, 5, 1), kHesse), QStringLiteral("Christi Himmelfahrt"));
}

}  // namespace
}  // namespace tolvane
