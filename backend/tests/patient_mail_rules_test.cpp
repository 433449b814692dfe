// The rules of the automatic patient mails: which occasions are due on a
// day, per mail, from a practice's facts.
#include "mail/PatientMailRules.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace tolvane::backend {
namespace {

// Every day in the cases is counted from this fixed date, so the results don't depend on the day
// the tests run. The literal dates and years in the expected keys, such as 2026-06-16, follow from
// it and must change with it.
const QDate kToday(2026, 6, 15);

// 10:00 in Berlin on the day `days` from today.
QDateTime at(int days, int hour = 10) {
  // The time is built as Berlin local time and then turned into UTC, so an appointment keeps its
  // local hour across the clock change: 10:00 is 08:00 UTC on 15 June, but 09:00 UTC 122 days
  // earlier, on 13 February.
  return QDateTime(kToday.addDays(days), QTime(hour, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin"))).toUTC();
}

// Sets just the id and the statutory flag. The mail preferences, `gone` and the birth date keep
// the struct's defaults, and the cases below rely on those defaults letting mails through.
PatientMailFacts patient(qint64 id) {
  PatientMailFacts p;
  p.id = id;
  p.statutory = true;
  return p;
}
// Created 60 days back unless told otherwise, so a prescription given a smaller `createdDaysAgo`
// counts as the newer one.
PrescriptionMailFacts prescription(qint64 id, qint64 patientId, int units, int createdDaysAgo = 60) {
  PrescriptionMailFacts r;
  r.id = id;
  r.patientId = patientId;
  r.units = units;
  r.createdAt = at(-createdDaysAgo);
  return r;
}
// `days` is signed: negative lies before today, positive after it. `rx` is empty for an
// appointment that belongs to no prescription.
AppointmentMailFacts appointment(qint64 id, qint64 patientId, std::optional<qint64> rx, int days, bool tookPlace,
                                 bool cancelled = false) {
  // Filled by position, so the order must match the fields of `AppointmentMailFacts`; the two
  // booleans at the end would swap without a compile error.
  return AppointmentMailFacts{id, patientId, rx, at(days), tookPlace, cancelled};
}

// Patient 1 with prescription 10 of two units, both taken, the last `lastDaysAgo` days back.
PracticeMailFacts treatedOnce(int lastDaysAgo) {
  PracticeMailFacts f;
  // The three rules tested with this practice are switched on here by hand. The reminder, birthday
  // and wrong amount cases set no switch and so rest on the defaults being on.
  f.automation.reviewRequest = true;
  f.automation.recall = true;
  f.automation.openAppointments = true;
  f.patients = {patient(1)};
  f.prescriptions = {prescription(10, 1, 2)};
  // The two appointments lie a week apart and both took place, which uses up the two units. With
  // `lastDaysAgo` 3 they fall on 5 and 12 June, and the rules have to count from the later one.
  f.appointments = {appointment(100, 1, 10, -lastDaysAgo - 7, true), appointment(101, 1, 10, -lastDaysAgo, true)};
  return f;
}

// The order of the occasions is kept, so comparing with an expected list checks their number and
// sequence as well as their keys.
QStringList keys(const QList<MailOccasion>& occasions) {
  QStringList out;
  for (const MailOccasion& o : occasions) out << o.key;
  return out;
}

using Rule = QList<MailOccasion> (*)(const PracticeMailFacts&, const QDate&);

// One row of the table. `facts` is a function, so each case builds a practice of its own and can
// change it without touching the others.
struct Case {
  const char* what;
  Rule rule;
  std::function<PracticeMailFacts()> facts;
  QStringList expected;
};

// Each rule is tried on both sides of its limits, and then with one fact changed at a time from a
// practice for which the mail would be due.
TEST(PatientMailRules, EachMailIsDueExactlyOnTheDaysItsDescriptionSays) {
  // For the review request the window runs from the third to the tenth day after the last
  // appointment: 3 and 10 days back are due, 2 and 11 are not.
  const QList<Case> cases = {
      // Review request: 3 days after the last appointment of a statutory prescription.
      {"review: the third day after the end", reviewRequestsDue, [] { return treatedOnce(3); }, {"review_request:10"}},
      {"review: too early", reviewRequestsDue, [] { return treatedOnce(2); }, {}},
      {"review: a week late still", reviewRequestsDue, [] { return treatedOnce(10); }, {"review_request:10"}},
      {"review: more than a week late never", reviewRequestsDue, [] { return treatedOnce(11); }, {}},
      {"review: switched off", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         f.automation.reviewRequest = false;
         return f;
       },
       {}},
      {"review: a practice without statutory patients", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // This is the switch of the whole practice; the prescription itself stays statutory. The
         // next case turns that round.
         f.automation.statutory = false;
         return f;
       },
       {}},
      {"review: a private prescription", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         f.prescriptions[0].statutory = false;
         return f;
       },
       {}},
      {"review: the patient unsubscribed", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         f.patients[0].reviewRequests = false;
         return f;
       },
       {}},
      {"review: a further appointment is planned", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // Four days ahead and not yet taken place, so the treatment hasn't ended although both
         // units are used.
         f.appointments << appointment(102, 1, 10, 4, false);
         return f;
       },
       {}},
      {"review: a cancelled later appointment does not count", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // The same appointment as in the case before, but cancelled: the end stays three days
         // back and the request is due again.
         f.appointments << appointment(102, 1, 10, 4, false, true);
         return f;
       },
       {"review_request:10"}},
      {"review: asked 100 days ago for another prescription", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // The key names prescription 9, so it can't match the one due for prescription 10. What
         // holds the mail back is the patient having been asked for a review 100 days ago.
         f.taken << TakenOccasion{QStringLiteral("review_request"), 1, QStringLiteral("review_request:9"),
                                  kToday.addDays(-100)};
         return f;
       },
       {}},
      {"review: asked 183 days ago", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // The counterpart to the 100 days above: after 183 days the earlier request no longer
         // blocks a new one.
         f.taken << TakenOccasion{QStringLiteral("review_request"), 1, QStringLiteral("review_request:9"),
                                  kToday.addDays(-183)};
         return f;
       },
       {"review_request:10"}},
      {"review: two prescriptions ending together ask once", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // Prescription 11 has a single unit, taken on the same day as the last one of
         // prescription 10. Both would be due, but the patient gets one mail, under the key of
         // prescription 10.
         f.prescriptions << prescription(11, 1, 1);
         f.appointments << appointment(103, 1, 11, -3, true);
         return f;
       },
       {"review_request:10"}},
      {"review: taken already", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         // Here the very same key was taken, today. Running the rule again on the same day must
         // not produce the occasion a second time.
         f.taken << TakenOccasion{QStringLiteral("review_request"), 1, QStringLiteral("review_request:10"), kToday};
         return f;
       },
       {}},
      {"review: a deceased patient", reviewRequestsDue,
       [] {
         auto f = treatedOnce(3);
         f.patients[0].gone = true;
         return f;
       },
       {}},

      // Recall: 14 days after the last appointment of a used-up prescription.
      {"recall: the fourteenth day", recallsDue, [] { return treatedOnce(14); }, {"recall:10"}},
      {"recall: too early", recallsDue, [] { return treatedOnce(13); }, {}},
      {"recall: not used up", recallsDue,
       [] {
         auto f = treatedOnce(14);
         // Two of three units are taken, so one is still open and the recall must wait, although
         // the fourteenth day has come.
         f.prescriptions[0].units = 3;
         return f;
       },
       {}},
      {"recall: a newer prescription", recallsDue,
       [] {
         auto f = treatedOnce(14);
         // Created 5 days ago against 60 for prescription 10. The patient already has a follow-up
         // prescription, even though no appointment was made for it yet.
         f.prescriptions << prescription(11, 1, 6, 5);
         return f;
       },
       {}},
      {"recall: an appointment of another prescription after it", recallsDue,
       [] {
         auto f = treatedOnce(14);
         // An appointment without any prescription is enough: a patient who is coming in two days
         // needs no recall.
         f.appointments << appointment(104, 1, std::nullopt, 2, false);
         return f;
       },
       {}},
      {"recall: the patient unsubscribed", recallsDue,
       [] {
         auto f = treatedOnce(14);
         f.patients[0].recallEmails = false;
         return f;
       },
       {}},
      {"recall: a private prescription too", recallsDue,
       [] {
         auto f = treatedOnce(14);
         // Differs from the review request on purpose of the rule: a private prescription stops
         // that mail, but not this one.
         f.prescriptions[0].statutory = false;
         return f;
       },
       {"recall:10"}},

      // Open appointments: not used up, last appointment more than three months and at most a year back.
      {"open: four months back", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(122);
         // With six units and two taken, four are still open. Without this line the prescription
         // would be used up, which is the case "open: used up" below.
         f.prescriptions[0].units = 6;
         return f;
       },
       {"open_appointments:10"}},
      {"open: two months back", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(60);
         // Sixty days back is 16 April, still inside the three months, so the open units alone
         // don't make the mail due.
         f.prescriptions[0].units = 6;
         return f;
       },
       {}},
      {"open: over a year back", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(370);
         // 370 days back is 10 June 2025, just past the one-year limit.
         f.prescriptions[0].units = 6;
         return f;
       },
       {}},
      {"open: imported", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(122);
         f.prescriptions[0].units = 6;
         f.prescriptions[0].imported = true;
         return f;
       },
       {}},
      {"open: closed", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(122);
         f.prescriptions[0].units = 6;
         f.prescriptions[0].closed = true;
         return f;
       },
       {}},
      {"open: used up", openAppointmentRemindersDue, [] { return treatedOnce(122); }, {}},
      {"open: switched off", openAppointmentRemindersDue,
       [] {
         auto f = treatedOnce(122);
         f.prescriptions[0].units = 6;
         f.automation.openAppointments = false;
         return f;
       },
       {}},

      // Appointment reminder: the day before, one per patient.
      {"reminder: tomorrow's two appointments in one mail", appointmentRemindersDue,
       [] {
         PracticeMailFacts f;
         f.patients = {patient(1), patient(2)};
         // Patient 1 has two appointments tomorrow, listed with the higher id first. Patient 2 has
         // one the day after tomorrow and one today, and neither is due: the reminder looks at
         // tomorrow alone.
         f.appointments = {appointment(201, 1, std::nullopt, 1, false), appointment(200, 1, std::nullopt, 1, false),
                           appointment(202, 2, std::nullopt, 2, false), appointment(203, 2, std::nullopt, 0, false)};
         // Index 1 is appointment 200, which now starts at 8:00, before 201 at 10:00. The key
         // carries the patient and the day, not the appointments, so both share one occasion.
         f.appointments[1].start = at(1, 8);
         return f;
       },
       {"appointment_reminder:1:2026-06-16"}},
      {"reminder: cancelled or unsubscribed", appointmentRemindersDue,
       [] {
         PracticeMailFacts f;
         f.patients = {patient(1), patient(2)};
         f.patients[1].appointmentReminders = false;
         // Two separate reasons in one case: patient 1's appointment is cancelled, while patient
         // 2's stands but that patient takes no reminders.
         f.appointments = {appointment(200, 1, std::nullopt, 1, false, true), appointment(201, 2, std::nullopt, 1, false)};
         return f;
       },
       {}},
      {"reminder: switched off", appointmentRemindersDue,
       [] {
         PracticeMailFacts f;
         f.automation.appointmentReminder = false;
         f.patients = {patient(1)};
         f.appointments = {appointment(200, 1, std::nullopt, 1, false)};
         return f;
       },
       {}},

      // Birthday: on the day, once a year; unknown dates never.
      {"birthday: today, yesterday, unknown", birthdaysDue,
       [] {
         PracticeMailFacts f;
         // Patient 3 keeps an unset birth date and must be passed over.
         f.patients = {patient(1), patient(2), patient(3)};
         f.patients[0].birthDate = QDate(1980, 6, 15);
         f.patients[1].birthDate = QDate(1980, 6, 14);
         return f;
       },
       {"birthday:1:2026"}},
      {"birthday: unsubscribed or deceased", birthdaysDue,
       [] {
         PracticeMailFacts f;
         f.patients = {patient(1), patient(2)};
         f.patients[0].birthDate = f.patients[1].birthDate = QDate(1980, 6, 15);
         f.patients[0].birthdayGreetings = false;
         f.patients[1].gone = true;
         return f;
       },
       {}},
      {"birthday: taken this year", birthdaysDue,
       [] {
         PracticeMailFacts f;
         f.patients = {patient(1)};
         f.patients[0].birthDate = QDate(1980, 6, 15);
         // The key contains the year, so this entry blocks the greeting for 2026 and leaves next
         // year's free.
         f.taken << TakenOccasion{QStringLiteral("birthday"), 1, QStringLiteral("birthday:1:2026"), kToday};
         return f;
       },
       {}},

      // Wrong amount: a recent payment that differs, with fresh bank data.
      {"wrong amount: too little and too much", wrongAmountNoticesDue,
       [] {
         PracticeMailFacts f;
         f.bankDataFresh = true;
         f.patients = {patient(1)};
         // The two amounts are what was due and what was received, in cents. Invoice 30 is 2000
         // short, 31 is 500 over, 32 matches, and 33 differs but was paid 15 days ago, too long
         // back. The received amount is part of the key.
         f.payments = {{30, 1, 12000, 10000, kToday.addDays(-1)},
                       {31, 1, 12000, 12500, kToday},
                       {32, 1, 12000, 12000, kToday},
                       {33, 1, 12000, 5000, kToday.addDays(-15)}};
         return f;
       },
       {"wrong_amount:30:10000", "wrong_amount:31:12500"}},
      {"wrong amount: stale bank data", wrongAmountNoticesDue,
       [] {
         PracticeMailFacts f;
         f.patients = {patient(1)};
         // `bankDataFresh` stays unset; that is the one thing keeping this short payment from
         // being reported.
         f.payments = {{30, 1, 12000, 10000, kToday}};
         return f;
       },
       {}},
  };
  // `EXPECT_EQ` doesn't stop the loop, so one run reports all failing cases, each with its `what`.
  for (const Case& c : cases) EXPECT_EQ(keys(c.rule(c.facts(), kToday)), c.expected) << c.what;
}

// The table above compares keys alone; this looks at the other fields an occasion hands on for
// writing the mail.
TEST(PatientMailRules, TheOccasionsCarryWhatTheirMailsName) {
  PracticeMailFacts f;
  f.bankDataFresh = true;
  f.patients = {patient(1)};
  f.appointments = {appointment(201, 1, std::nullopt, 1, false), appointment(200, 1, std::nullopt, 1, false)};
  // Makes appointment 200 the earlier one although it comes second in the list, so the ids below
  // prove sorting by start rather than by input order.
  f.appointments[1].start = at(1, 8);
  f.payments = {{30, 1, 12000, 10000, kToday}, {31, 1, 12000, 12500, kToday}};
  const QList<MailOccasion> reminders = appointmentRemindersDue(f, kToday);
  ASSERT_EQ(reminders.size(), 1);
  EXPECT_EQ(reminders[0].appointmentIds, (QList<qint64>{200, 201}));  // by start
  const QList<MailOccasion> notices = wrongAmountNoticesDue(f, kToday);
  ASSERT_EQ(notices.size(), 2);
  // The sign of the difference chooses the kind: 10000 received of 12000 is a partial payment,
  // 12500 of 12000 an overpayment.
  EXPECT_EQ(notices[0].kind, QStringLiteral("partial_payment_notice"));
  EXPECT_EQ(notices[1].kind, QStringLiteral("overpayment_notice"));
  EXPECT_EQ(notices[0].invoiceId, 30);
  EXPECT_EQ(notices[0].receivedCents, 10000);

  // Nothing at all while the practice sends no messages.
  EXPECT_EQ(patientMailsDue(f, kToday).size(), 3);
  // The three occasions before this were one reminder and two payment notices. The messaging
  // switch overrides the single ones, which are still on here.
  f.automation.messaging = false;
  EXPECT_TRUE(patientMailsDue(f, kToday).isEmpty());
}

// In either kind of year exactly one of the two candidate days is due, so the patient is greeted
// neither twice nor not at all. The key takes its year from the day asked about, not from the
// birth date.
TEST(PatientMailRules, ABirthdayOnTheTwentyNinthOfFebruaryIsKeptOnTheTwentyEighthOutsideLeapYears) {
  PracticeMailFacts f;
  f.patients = {patient(1)};
  f.patients[0].birthDate = QDate(2000, 2, 29);
  EXPECT_EQ(keys(birthdaysDue(f, QDate(2027, 2, 28))), QStringList{"birthday:1:2027"});
  EXPECT_TRUE(birthdaysDue(f, QDate(2027, 3, 1)).isEmpty());
  EXPECT_EQ(keys(birthdaysDue(f, QDate(2028, 2, 29))), QStringList{"birthday:1:2028"});
  EXPECT_TRUE(birthdaysDue(f, QDate(2028, 2, 28)).isEmpty());
}

TEST(PatientMailRules, ThePracticesSwitchesReadAsTheSettingsShowThem) {
  // A practice that has stored no settings must get the struct's own defaults; if the two drift
  // apart, this comparison fails.
  const MailAutomation empty = mailAutomationOf(Json::object());
  EXPECT_EQ(empty, MailAutomation{});
  // Mixes valid values with two that can't be used, a 0 for the recall days and a string for a
  // switch. Each falls back to its own default without affecting its neighbours.
  const MailAutomation set = mailAutomationOf(Json{{"messaging_enabled", false},
                                                   {"review_request_enabled", true},
                                                   {"review_request_after_days", 5},
                                                   {"recall_after_days", 0},
                                                   {"open_appointments_reminder_enabled", true},
                                                   {"birthday_greeting_enabled", false},
                                                   {"appointment_reminder_enabled", "no"}});
  EXPECT_FALSE(set.messaging);
  EXPECT_TRUE(set.reviewRequest);
  EXPECT_EQ(set.reviewRequestAfterDays, 5);
  EXPECT_EQ(set.recallAfterDays, 14);  // out of range: the default
  EXPECT_TRUE(set.openAppointments);
  EXPECT_FALSE(set.birthday);
  EXPECT_TRUE(set.appointmentReminder);  // not a boolean: on
}

}  // namespace
}  // namespace tolvane::backend
