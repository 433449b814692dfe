// How the replies of the appointment e-mail requests read, on the overview
// path and on the booking path, and the toast of each outcome.

#include "ui/tests/support/RecordingToasts.h"
#include "core/tests/TaskWait.h"

#include "mails/AppointmentMails.h"
#include "booking/BookingRegistration.h"
#include "core/ServiceLocator.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using O = AppointmentMailOutcome;

// The rows pin the order by combining signals: status 500 beats `ok` true, and the letter channel
// beats a skip reason. `ok` has to be a boolean, so the text "true" fails. The e-mail id is
// accepted as the text "42" or the number 7, while 0 gives held without an id.
TEST(AppointmentMailReply, TheOverviewPathReadsStatusOkChannelAndSkippedInThatOrder) {
  const struct {
    int status;
    const char* body;
    O outcome;
    std::optional<qint64> id;
  } cases[] = {
      {200, R"({"ok": true, "skipped": "no_open_appointments"})", O::noOpenAppointments, {}},
      {200, R"({"ok": true, "channel": "letter", "skipped": "messaging_disabled"})", O::letterTask, {}},
      {200, R"({"ok": true})", O::sent, {}},
      {200, R"({"ok": true, "skipped": null})", O::sent, {}},
      {200, R"({"ok": true, "held": true, "sent_email_id": "42"})", O::held, 42},
      {200, R"({"ok": true, "held": true, "sent_email_id": 7})", O::held, 7},
      {200, R"({"ok": true, "held": true, "sent_email_id": 0})", O::held, {}},
      {200, R"({"ok": true, "skipped": "messaging_disabled"})", O::messagingDisabled, {}},
      {200, R"({"ok": true, "skipped": "no_contact"})", O::noContact, {}},
      {200, R"({"ok": "true"})", O::failed, {}},
      {200, R"({"ok": false})", O::failed, {}},
      {200, R"([1, 2])", O::failed, {}},
      {500, R"({"ok": true})", O::failed, {}},
      {404, R"({"ok": false, "error": "not_found"})", O::failed, {}},
  };
  for (const auto& c : cases) {
    // Dereferenced without a test, so each body in the table has to be valid JSON, even in the
    // rows that expect a failure.
    const Json body = *parseJsonText(QString::fromUtf8(c.body));
    EXPECT_EQ(appointmentMailResultOf(c.status, body), (AppointmentMailResult{c.outcome, c.id}))
        << c.status << " " << c.body;
  }
}

// A bare `ok` true counts as held here, though the overview path reads the same body as sent. An
// unknown skip reason is still notHeld, and `ok` false wins over `held` true. The last row is
// valid JSON but a string, not an object.
TEST(AppointmentMailReply, TheBookingPathCountsOnlyAnEmailWaitingForRelease) {
  const struct {
    const char* body;
    BookingMailReply reading;
  } cases[] = {
      {R"({"ok": true, "held": true, "sent_email_id": 3})", BookingMailReply::held},
      {R"({"ok": true})", BookingMailReply::held},
      // A letter is no e-mail under Nachrichten › Freigabe.
      {R"({"ok": true, "channel": "letter"})", BookingMailReply::notHeld},
      {R"({"ok": true, "skipped": "no_open_appointments"})", BookingMailReply::notHeld},
      {R"({"ok": true, "skipped": "whatever"})", BookingMailReply::notHeld},
      {R"({"ok": false, "held": true})", BookingMailReply::unexpected},
      {R"({"ok": "true"})", BookingMailReply::unexpected},
      {R"("ok")", BookingMailReply::unexpected},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readBookingMailReply(*parseJsonText(QString::fromUtf8(c.body))), c.reading) << c.body;
}

// A reply's message can contain patient data, so the log line may carry the status and the key
// "message" but nothing of its value.
TEST(AppointmentMailReply, TheLogLineNamesKeysNotValues) {
  const Json body{{"ok", false}, {"message", "Eva Roth hat keine Adresse"}};
  const QString line = replyShapeText(500, body);
  EXPECT_TRUE(line.contains(QStringLiteral("500")));
  EXPECT_TRUE(line.contains(QStringLiteral("message")));
  EXPECT_FALSE(line.contains(QStringLiteral("Eva")));
}

TEST(AppointmentMailReply, EachOutcomeHasItsToast) {
  const struct {
    O outcome;
    const char* text;
  } cases[] = {
      {O::sent, "Termine per E-Mail gesendet."},
      {O::held, "Die E-Mail liegt unter Nachrichten › Freigabe bereit."},
      {O::letterTask, "Keine E-Mail-Adresse — die Terminübersicht liegt im Briefversand bereit."},
      {O::noOpenAppointments, "Keine offenen Termine zum Senden."},
      {O::noContact, "Weder E-Mail-Adresse noch Anschrift hinterlegt."},
      {O::messagingDisabled, "Der Nachrichtenversand der Praxis ist deaktiviert."},
      {O::failed, "Termine konnten nicht gesendet werden."},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so comparing with a one-element list also proves that an outcome shows
    // exactly one toast.
    tolvane::testing::RecordingToasts toasts;
    showAppointmentMailOutcome(toasts, nullptr, AppointmentMailResult{c.outcome, 42});
    EXPECT_EQ(toasts.texts(), QStringList{QString::fromUtf8(c.text)});
  }
}

// Each decoy differs from the wanted mail in one relevant point: the kind, the status or the
// patient. The match comes last in the list, so taking the first entry would fail.
TEST(AppointmentMailReply, TheHeldOverviewOfThePatientIsFoundByKindAndPatient) {
  SentEmail overview;
  overview.id = 1;
  overview.patientId = 7;
  overview.status = QStringLiteral("pending");
  // The spaces around the kind are deliberate: the search has to match it despite them.
  overview.metadata = Json{{"hold_kind", " new_appointments "}};
  SentEmail changes = overview;
  changes.id = 2;
  changes.metadata = Json{{"hold_kind", "appointment_changes"}};
  SentEmail released = overview;
  released.status = QStringLiteral("sent");
  SentEmail otherPatient = overview;
  otherPatient.patientId = 8;
  released.id = 3;
  otherPatient.id = 4;
  const auto found = findHeldNewAppointmentsMail({changes, released, otherPatient, overview}, 7);
  // Stops the test here when nothing was found, before the next line dereferences the result.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, overview.id);
  EXPECT_FALSE(findHeldNewAppointmentsMail({changes, released, otherPatient}, 7));
}

// Appointment 13 is named by the mails of 09:00 and 10:00, and the later one wins. The mail of
// 11:00 is newer still but already sent, and the invoice mail has the wrong kind.
TEST(AppointmentMailReply, TheHeldChangeMailIsTheNewestThatNamesTheAppointment) {
  SentEmail older;
  older.id = 1;
  older.status = QStringLiteral("pending");
  older.createdAt = DateTime::utc(2026, 3, 1, 9, 0);
  // One id is text and the other a number; the cases for 12 and 13 rely on both forms being read.
  older.metadata = Json{{"hold_kind", "appointment_changes"}, {"cancelled_appointment_ids", {"12", 13}}};
  SentEmail newer = older;
  newer.id = 2;
  newer.createdAt = DateTime::utc(2026, 3, 1, 10, 0);
  newer.metadata = Json{{"hold_kind", "appointment_changes"}, {"rescheduled_appointment_ids", {13}}};
  SentEmail released = newer;
  released.id = 3;
  released.status = QStringLiteral("sent");
  released.createdAt = DateTime::utc(2026, 3, 1, 11, 0);
  SentEmail invoice = newer;
  invoice.id = 4;
  invoice.metadata = Json{{"hold_kind", "invoice"}, {"appointment_ids", {13}}};
  const QList<SentEmail> all{older, newer, released, invoice};
  struct Case {
    QList<qint64> appointments;
    std::optional<qint64> found;
  };
  // One named appointment is enough: for 12 and 13 together the newer mail is found although it
  // names only 13. An empty list matches nothing.
  for (const Case& c : {Case{{12}, 1}, Case{{13}, 2}, Case{{12, 13}, 2}, Case{{14}, std::nullopt}, Case{{}, std::nullopt}}) {
    const std::optional<SentEmail> held = heldChangeMailOf(all, c.appointments);
    EXPECT_EQ(held ? held->id : std::nullopt, c.found) << c.appointments.size();
  }
}

// Held mails of two kinds are found, the change mail for 12 and the booking decision for 13. 14 is
// named only by a sent mail, 15 only by an invoice mail and 16 by none, so these three give
// nothing.
TEST(AppointmentMailReply, TheHintsHeldMailIsTheFirstHeldAppointmentMessageThatNamesIt) {
  SentEmail changes;
  changes.id = 1;
  changes.status = QStringLiteral("pending");
  changes.metadata = Json{{"hold_kind", "appointment_changes"}, {"cancelled_appointment_ids", {12}}};
  SentEmail decision = changes;
  decision.id = 2;
  decision.metadata = Json{{"hold_kind", "booking_decision"}, {"appointment_ids", {13}}};
  SentEmail sent = decision;
  sent.id = 3;
  sent.status = QStringLiteral("sent");
  sent.metadata = Json{{"hold_kind", "booking_decision"}, {"appointment_ids", {14}}};
  SentEmail invoice = decision;
  invoice.id = 4;
  invoice.metadata = Json{{"hold_kind", "invoice"}, {"appointment_ids", {15}}};
  const QList<SentEmail> all{changes, decision, sent, invoice};
  const std::pair<qint64, std::optional<qint64>> cases[] = {{12, 1}, {13, 2}, {14, std::nullopt}, {15, std::nullopt},
                                                            {16, std::nullopt}};
  for (const auto& [appointment, found] : cases) {
    const std::optional<SentEmail> held = heldAppointmentMailOf(all, appointment);
    // Both sides are optionals, so "no mail found" is compared like any id, and the appointment is
    // printed when a case fails.
    EXPECT_EQ(held ? held->id : std::nullopt, found) << appointment;
  }
}

TEST(AppointmentMailReply, AFailedRequestSaysTheEmailWasNotPreparedAndRaisesNoMark) {
  ServiceLocator locator;  // no backend: the call fails
  auto toasts = std::make_shared<tolvane::testing::RecordingToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  QWidget root;
  // The attention state is shared by the process and may still be set from an earlier test.
  // Starting from false makes the last check speak for this request alone.
  mailApprovalAttention().emit(false);
  EXPECT_FALSE(testing::await(requestHeldNewAppointmentsMail(locator, &root, 7)));
  EXPECT_EQ(toasts->texts(), QStringList{QString::fromUtf8(kMailNotPreparedText)});
  EXPECT_FALSE(mailApprovalAttention().state());
}

// Guards the split of ownership: bookingArea() is installed so that whatever it attaches to the
// attention state is in place before that state changes.
TEST(AppointmentMailReply, AWaitingEmailLeavesTheCommunicationBadgeToItsOwner) {
  // The badges' owner counts the held messages with their hint; the
  // attention of a held e-mail neither replaces nor removes that badge.
  shell::installArea(bookingArea());
  const ui::NavBadge counted{ui::MainNavBadgeTone::error, 2, QStringLiteral("2 Nachrichten warten auf Freigabe")};
  shell::mainNavBadges().emit(shell::MainNavBadges{{shell::MainNavItemType::communication, counted}});
  mailApprovalAttention().emit(true);
  // Lets work posted by the change run first; a badge overwritten a little later would otherwise
  // go unnoticed. The same is done after the attention is withdrawn, so both directions are
  // covered.
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::communication), counted);
  mailApprovalAttention().emit(false);
  tolvane::testing::drainPostedEvents();
  EXPECT_EQ(shell::mainNavBadges().state().value(shell::MainNavItemType::communication), counted);
  // The badges are process-wide, so they are emptied for the tests that follow; the attention is
  // already back to false.
  shell::mainNavBadges().emit({});
}

}  // namespace
}  // namespace tolvane
