/*
 * Checks how calendar text becomes events, one stage at a time: joining folded lines, undoing text
 * escapes, reading a date with its parameters, and last parseIcsEvents() on a whole calendar. The
 * expected times are local ones and hold when the process runs in the Berlin time zone.
 */
#include "core/IcsReader.h"

#include <gtest/gtest.h>

using namespace tolvane;

TEST(IcsReader, UnfoldsContinuationLinesAndDropsEmptyOnes) {
  // A line that starts with a space or tab loses that one character and joins the line before, so
  // the second space of "  Zaruzo" stays as the word gap. The empty line is dropped before
  // joining, so "x" still reaches "Zaruzo". A lone \r ends a line too.
  EXPECT_EQ(unfoldIcsLines(QStringLiteral("SUMMARY:KG Berta\r\n  Zaruzo\r\n\r\n\tx\rEND:VEVENT\n")),
            (QStringList{"SUMMARY:KG Berta Zaruzox", "END:VEVENT"}));
  // A continuation with nothing before it becomes a line of its own, without its leading space.
  EXPECT_EQ(unfoldIcsLines(QStringLiteral(" erste\nzweite")), (QStringList{"erste", "zweite"}));
}

TEST(IcsReader, UnescapesText) {
  EXPECT_EQ(unescapeIcsText(QStringLiteral("Müller\\, Hans")), QStringLiteral("Müller, Hans"));
  // Both \n and \N become a line break, and a backslash at the very end, with nothing to escape,
  // stays.
  EXPECT_EQ(unescapeIcsText(QStringLiteral("a\\nb\\Nc\\;d\\\\e\\")), QStringLiteral("a\nb\nc;d\\e\\"));
}

TEST(IcsReader, ReadsDatesInUtcInTheirZoneAndAsLocalTime) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<DateTime> expected;
  };
  // 09:00 in New York on 10 March is 13:00 UTC and so 14:00 in Berlin; a fixed six-hour gap would
  // give 15:00. An unknown zone falls back to local time. With VALUE=DATE the eight digits are
  // found even between other characters, while a day or hour that does not exist, such as 30
  // February or 25:00, gives no value.
  const std::vector<Case> cases = {
      // Berlin is on winter time, New York already on summer time (from 9 March 2025).
      {"DTSTART", "20250310T090000Z", DateTime::local(2025, 3, 10, 10, 0)},
      {"DTSTART;TZID=America/New_York", "20250310T090000", DateTime::local(2025, 3, 10, 14, 0)},
      {"DTSTART;TZID=\"Europe/London\"", "20250701T090000", DateTime::local(2025, 7, 1, 10, 0)},
      {"DTSTART;TZID=W. Europe Standard Time", "20250310T090000", DateTime::local(2025, 3, 10, 9, 0)},
      {"DTSTART;TZID=Mars/Olympus", "20250310T090000", DateTime::local(2025, 3, 10, 9, 0)},
      {"DTSTART", " 20250310T090000 ", DateTime::local(2025, 3, 10, 9, 0)},
      {"DTSTART", "20250310", DateTime::local(2025, 3, 10)},
      {"DTSTART;VALUE=DATE", "x20250310y", DateTime::local(2025, 3, 10)},
      {"DTSTART;VALUE=DATE-TIME", "20250310T090000", DateTime::local(2025, 3, 10, 9, 0)},
      {"DTSTART", "20250230T090000", std::nullopt},
      {"DTSTART", "20250310T250000", std::nullopt},
      {"DTSTART", "2025-03-10T09:00:00", std::nullopt},
      {"DTSTART;VALUE=DATE", "heute", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    EXPECT_EQ(parseIcsDate(QString::fromUtf8(c.name), QString::fromUtf8(c.value)), c.expected);
  }
}

TEST(IcsReader, ReadsEventsWithTitleTimesStatusAndAllDayMark) {
  const QString text = QStringLiteral(
      "BEGIN:VCALENDAR\n"
      "SUMMARY:outside\n"
      "BEGIN:VEVENT\n"
      "SUMMARY;LANGUAGE=de:KG Berta\n"
      " Zaruzo\n"
      "DTSTART:20250310T090000Z\n"
      "DTEND:20250310T093000Z\n"
      "RRULE:FREQ=WEEKLY\n"
      "BEGIN:VALARM\n"
      "SUMMARY:Erinnerung\n"
      "END:VALARM\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\n"
      "SUMMARY:no start\n"
      "DTSTART:morgen\n"
      "END:VEVENT\n"
      "BEGIN:VEVENT\n"
      "DTSTART;VALUE=DATE:20250311\n"
      "status:cancelled\n"
      "END:VEVENT\n"
      "END:VCALENDAR\n");
  const QList<IcsEvent> events = parseIcsEvents(text);
  // Three VEVENT blocks give two events: the middle one has no readable start and is left out. The
  // weekly RRULE adds no repetitions, and the SUMMARY outside a VEVENT goes nowhere.
  ASSERT_EQ(events.size(), 2);
  // Lines of a nested block count as the event's own: the alarm's title wins.
  EXPECT_EQ(events[0].summary, QStringLiteral("Erinnerung"));
  EXPECT_EQ(events[0].start, DateTime::local(2025, 3, 10, 10, 0));
  EXPECT_EQ(events[0].end, DateTime::local(2025, 3, 10, 10, 30));
  EXPECT_FALSE(events[0].allDay);
  EXPECT_EQ(events[1].summary, QString());
  EXPECT_TRUE(events[1].allDay);
  EXPECT_EQ(events[1].end, std::nullopt);
  // Property name and value were both written in lower case; the name is matched regardless of
  // case and the status is stored in capitals.
  EXPECT_EQ(events[1].status, QStringLiteral("CANCELLED"));
}
