// The calendar file import's matching: which future events go to which
// patient, and which are left out.
#include "onboarding/CalendarImport.h"

#include "model/Staff.h"

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

const DateTime kNow = DateTime::local(2026, 3, 11, 11, 30);

Patient importPatient(qint64 id, const char* first, const char* last) {
  Patient p;
  p.id = id;
  p.firstName = QString::fromUtf8(first);
  p.lastName = QString::fromUtf8(last);
  return p;
}

IcsEvent event(const char* summary, DateTime start, std::optional<DateTime> end = std::nullopt) {
  return IcsEvent{QString::fromUtf8(summary), start, end, false, QString()};
}

// Gives nullopt both when no patient matches and when the matched patient has no id yet.
std::optional<qint64> matchedId(const char* summary, const QList<Patient>& patients) {
  const std::optional<Patient> found = findPatientForSummary(QString::fromUtf8(summary), patients);
  return found ? found->id : std::nullopt;
}

TEST(CalendarImportRules, NormalisesNames) {
  // Colon, comma, line break and hyphen all act as word separators, runs of them shrink to one
  // space, and umlauts are spelled out, so ü becomes ue.
  EXPECT_EQ(normalizeNameForMatch(QStringLiteral("  KG: Müller,\nHans-Jörg  ")), QStringLiteral("kg mueller hans joerg"));
  EXPECT_EQ(normalizeNameForMatch(QStringLiteral("Weiß")), QStringLiteral("weiss"));
}

TEST(CalendarImportRules, FindsThePatientByWholeNamesInTheTitle) {
  const Patient hans = importPatient(1, "Hans", "Müller");
  const Patient zuri = importPatient(2, "Zuri", "Müller");
  const Patient maria = importPatient(3, "Maria", "Müller");
  // Scores count normalised letters: "mueller" gives 7 and "hans" 4 more, so Hans has 11 against
  // Zuri's 7 although Zuri is listed first.
  EXPECT_EQ(matchedId("KG Hans Müller", {zuri, hans}), 1) << "7 + 4 against 7";
  EXPECT_EQ(matchedId("KG Müller", {zuri, maria}), 2) << "equal scores: the first listed";
  EXPECT_EQ(matchedId("Müller, Hans", {zuri, hans}), 1);
  EXPECT_EQ(matchedId("Lina Kraus", {importPatient(4, "Wen", "Li")}), std::nullopt) << "Li is no word of the title";
  EXPECT_EQ(matchedId("MT Li Wen", {importPatient(4, "Wen", "Li")}), 4);
  // The first name alone is not enough: "hans" is a word of the title, but "muellerin" is not the
  // word "mueller".
  EXPECT_EQ(matchedId("KG Hans Müllerin", {hans}), std::nullopt);
  // A last name of two words matches as a whole, and the first name may be missing from the title.
  EXPECT_EQ(matchedId("Termin von Berg", {importPatient(5, "Kiru", "von Berg")}), 5);
  EXPECT_EQ(matchedId("", {hans}), std::nullopt);
  Patient unsaved = hans;
  unsaved.id.reset();
  EXPECT_EQ(matchedId("Hans Müller", {unsaved}), std::nullopt);
}

TEST(CalendarImportRules, TakesFutureTimedEventsOnly) {
  const QList<Patient> patients{importPatient(1, "Hans", "Müller")};
  IcsEvent allDay = event("Hans Müller Urlaub", DateTime::local(2026, 3, 12));
  allDay.allDay = true;
  IcsEvent cancelled = event("Hans Müller", DateTime::local(2026, 3, 12, 9, 0));
  cancelled.status = QStringLiteral("CANCELLED");
  const QList<IcsEvent> events{
      event("KG Hans Müller", DateTime::local(2026, 3, 11, 8, 0), DateTime::local(2026, 3, 11, 8, 45)),  // today, past
      event("KG Hans Müller", DateTime::local(2026, 3, 10, 23, 0)),                                   // yesterday
      event("Hans Müller", DateTime::local(2026, 3, 12, 9, 0), DateTime::local(2026, 3, 12, 9, 0)),    // end not later
      event("Zahnarzt", DateTime::local(2026, 3, 13, 9, 0)),
      event("", DateTime::local(2026, 3, 13, 10, 0)),
      allDay,
      cancelled};
  const CalendarMatchResult result = matchCalendarEvents(events, patients, kNow);
  ASSERT_EQ(result.matched.size(), 2);
  // Only the dentist and the event without a title count as skipped. Yesterday's, the all-day and
  // the cancelled event are in neither number, so seven events give 2 matched and 2 skipped.
  EXPECT_EQ(result.skipped, 2);
  // The limit is the start of today, not the current time: this event ended at 08:45, before
  // kNow's 11:30, and is still taken.
  EXPECT_EQ(result.matched[0].start, DateTime::local(2026, 3, 11, 8, 0));
  EXPECT_EQ(result.matched[0].end, DateTime::local(2026, 3, 11, 8, 45));
  EXPECT_EQ(result.matched[0].patientName, QStringLiteral("Hans Müller"));
  EXPECT_EQ(result.matched[1].end, DateTime::local(2026, 3, 12, 9, 30)) << "30 minutes";
}

TEST(CalendarImportRules, ReadsAFileWithMarkOrInLatin1) {
  const QList<Patient> patients{importPatient(1, "Jörg", "Köhler")};
  // The title is folded: a line break followed by one space continues the line, which leaves "MT
  // Jörg Köhler". The start is in UTC, so 08:00 is expected as 09:00 local winter time.
  const QString text = QStringLiteral(
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:MT Jörg \r\n Köhler\r\nDTSTART:20260320T080000Z\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n");
  // In Latin-1 the ö is a single byte that is not valid UTF-8, so the reader has to notice this
  // and decode the file the other way.
  for (const QByteArray& bytes : {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), text.toLatin1()}) {
    const CalendarMatchResult result = readCalendarFile(bytes, patients, kNow);
    ASSERT_EQ(result.matched.size(), 1);
    EXPECT_EQ(result.matched[0].start, DateTime::local(2026, 3, 20, 9, 0));
  }
  EXPECT_EQ(readCalendarFile("kein Kalender", patients, kNow).futureEvents(), 0);
}

TEST(CalendarImportRules, TherapistOptionsListThePracticeFirst) {
  Therapist existing;
  existing.firstName = QStringLiteral("Zoz");
  existing.lastName = QStringLiteral("Durudev");
  OnboardingTherapistDraft member;
  member.firstName = QStringLiteral("Berta");
  // The order matters because calendarImportTarget counts its index through the same sequence,
  // existing therapists before new members. A missing last name leaves no trailing space.
  EXPECT_EQ(calendarTherapistOptions({existing}, {member}), (QStringList{"Zoz Durudev", "Berta"}));
}

}  // namespace
}  // namespace tolvane::onboarding
