// What the patient-mail cards' switches and day fields do against the
// local backend: the change shown at once, the write, the toast, the kept
// value put back after a failed write, and silence once the card is gone.
#include "communication/settings/MailSettingsActions.h"
#include "communication/settings/MessageSettingsCards.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/SelectField.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"

#include <QLineEdit>
#include <QTimeZone>
#include <QWidget>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;
using tolvane::testing::drainEvents;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;

// The settings actions run against a local backend, and their results are read in three places:
// the card's state, the recorded toasts and the office row itself. An action changes the state at
// once, then writes, then shows a toast; a failed write puts the old value back. The screen widget
// is the card's context, and once it is deleted the card counts as gone. The later tests build the
// real MessageSettingsCards over the same locator and office row, where loading and redrawing come
// in, so they wait with runUntil and drainEvents before they look.
class MailSettingsCardViewModelTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper returns only from that helper, so without this macro the
    // set-up would go on with no office open.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    // The state is filled by hand to stand for a finished load. A default one counts as still
    // loading, and day counts typed then are not taken.
    MailSettingsCardState loaded;
    loaded.messagingEnabled = true;
    loaded.automation = PatientMailAutomation{};
    card = std::make_unique<MailSettingsCardViewModel>(locator, loaded);
    card->setContext(screen.get());
  }
  // To be called before the action whose write is to fail, and anew for each further one.
  void refuseOfficeWrites() { refuseRequests(QStringLiteral("office"), QStringLiteral("PATCH"), 1); }
  // Reads the row in the backend and not the client's copy. A null result can mean an empty or an
  // absent column.
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }

  // Declared before the card, so that at the end the card is destroyed first and its context
  // widget after it.
  std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
  std::unique_ptr<MailSettingsCardViewModel> card;
};

TEST_F(MailSettingsCardViewModelTest, EachSwitchShowsItsChangeWritesItAndTellsIt) {
  // The task is kept and not awaited yet. A QCoro task runs at once up to its first suspension, so
  // the next line sees the changed state while the write is still under way.
  QCoro::Task<void> invoices = card->setAutoSendMail(QStringLiteral("invoice"), false);
  EXPECT_FALSE(card->state().autoSend.contains(QStringLiteral("invoice")));
  await(std::move(invoices));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Rechnung: wartet künftig auf Freigabe."}));
  EXPECT_EQ(stored("auto_send_invoice_mails"), Json(false));

  await(card->setAlwaysOnMail(QStringLiteral("birthday_greeting"), false, QStringLiteral("Geburtstagsgruß")));
  // This set holds the kinds that are off, the reverse of autoSend, which holds those that are on.
  // Switching off therefore adds an entry here and removes one there.
  EXPECT_EQ(card->state().alwaysOn.switchedOff, QSet<QString>{QStringLiteral("birthday_greeting")});
  EXPECT_EQ(toasts->last(), (Shown{"info", "Geburtstagsgruß deaktiviert."}));
  EXPECT_EQ(stored("birthday_greeting_enabled"), Json(false));

  await(card->setMessagingEnabled(false));
  EXPECT_EQ(toasts->last(),
            (Shown{"info", "Nachrichtenversand deaktiviert — es werden keine E-Mails an Patienten gesendet."}));
  EXPECT_EQ(stored("messaging_enabled"), Json(false));
  await(card->setOpenAppointmentsReminder(true));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Erinnerung an offene Termine aktiviert."}));
  await(card->setRecallEnabled(true));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Folgerezept-Erinnerung aktiviert."}));
  EXPECT_EQ(stored("recall_enabled"), Json(true));
  EXPECT_EQ(holdKindLabel(QStringLiteral("partial_payment_notice")), QStringLiteral("Zu wenig gezahlt"));
  // An unknown kind gets the general label instead of an empty one.
  EXPECT_EQ(holdKindLabel(QStringLiteral("unbekannt")), QStringLiteral("Nachricht"));
}

TEST_F(MailSettingsCardViewModelTest, AFailedWritePutsTheKeptValueBackWithTheErrorToast) {
  struct Case {
    const char* name;
    // A function and not a ready task, since a task made in the table would start writing before
    // the refusal is set up.
    std::function<QCoro::Task<void>()> act;
    // A test on the state, because the switches keep their values in different shapes: a set of
    // kinds that are on, a set of kinds that are off, an optional flag and a field of the
    // automation.
    std::function<bool(const MailSettingsCardState&)> restored;
  };
  // Each action asks for the opposite of what the state holds, for otherwise a value put back
  // could not be told from one never changed.
  const std::vector<Case> cases = {
      {"auto send", [this] { return card->setAutoSendMail(QStringLiteral("dunning"), true); },
       [](const MailSettingsCardState& s) { return !s.autoSend.contains(QStringLiteral("dunning")); }},
      {"messaging, to the opposite", [this] { return card->setMessagingEnabled(false); },
       [](const MailSettingsCardState& s) { return s.messagingEnabled == true; }},
      {"always-on", [this] { return card->setAlwaysOnMail(QStringLiteral("appointment_reminder"), false, QStringLiteral("Terminerinnerung")); },
       [](const MailSettingsCardState& s) { return s.alwaysOn.switchedOff.isEmpty(); }},
      {"automation", [this] { return card->setReviewRequestEnabled(true); },
       [](const MailSettingsCardState& s) { return s.automation && !s.automation->reviewRequestEnabled; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refuseOfficeWrites();
    await(c.act());
    EXPECT_TRUE(c.restored(card->state()));
    EXPECT_EQ(toasts->last(), (Shown{"error", "Einstellung konnte nicht gespeichert werden."}));
  }
  // A kind without an auto-send column fails before any request, the same way.
  await(card->setAutoSendMail(QStringLiteral("prescription_scan"), true));
  EXPECT_FALSE(card->state().autoSend.contains(QStringLiteral("prescription_scan")));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Einstellung konnte nicht gespeichert werden."}));
}

TEST_F(MailSettingsCardViewModelTest, ADayFieldTakesOneToNinetyDaysAndWritesOnlyAChange) {
  struct Case {
    const char* typed;
    const char* shownBack;
  };
  // Days outside 1 to 90 and text that is no number give back the kept 14. " 14 " is valid once
  // trimmed but equals the kept value, so it causes no write and no toast either.
  for (const Case& c : {Case{"0", "14"}, Case{"91", "14"}, Case{"zwei", "14"}, Case{" 14 ", "14"}}) {
    EXPECT_EQ(card->commitRecallDays(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shownBack)) << c.typed;
    drainEvents();
    EXPECT_TRUE(toasts->shown.empty()) << c.typed;
  }
  // The 14 comes from the default automation in the state; the column itself is still empty, which
  // proves that nothing was written.
  EXPECT_EQ(stored("recall_after_days"), Json());
  // The commit returns the text to show straight away and the write finishes later, hence the wait
  // for the toast.
  EXPECT_EQ(card->commitRecallDays(QStringLiteral("21")), QStringLiteral("21"));
  ASSERT_TRUE(runUntil([&] { return !toasts->shown.empty(); }));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Folgerezept-Erinnerung: 21 Tage nach Rezeptende."}));
  EXPECT_EQ(stored("recall_after_days"), Json(21));
  EXPECT_EQ(stored("review_request_after_days"), Json(3));  // written together
  // Setting the days does not switch the reminder on.
  EXPECT_EQ(stored("recall_enabled"), Json(false));

  // While the value loads, nothing happens.
  MailSettingsCardState loading;
  card->setLoaded(loading);
  EXPECT_EQ(card->commitReviewRequestDays(QStringLiteral("5")), QStringLiteral("5"));
  drainEvents();
  // Still only the toast from the 21 days.
  EXPECT_EQ(toasts->shown.size(), 1u);
}

TEST_F(MailSettingsCardViewModelTest, ACardGoneDuringTheWriteChangesNothingAndTellsNothing) {
  // The write has to fail here, since only a failed one would put the value back and show the
  // error toast.
  refuseOfficeWrites();
  QCoro::Task<void> running = card->setOpenAppointmentsReminder(true);
  EXPECT_TRUE(card->state().openAppointmentsReminder);
  // Deleted after the change is shown and before the write has ended, so the task resumes with its
  // context gone. The view model itself lives on and can still be asked.
  screen.reset();
  await(std::move(running));
  EXPECT_TRUE(card->isGone());
  EXPECT_TRUE(card->state().openAppointmentsReminder);  // not put back
  EXPECT_TRUE(toasts->shown.empty());
}

// The three cards drawn over those actions: loaded from the practice row
// when shown, a tapped switch writes its column.
TEST_F(MailSettingsCardViewModelTest, TheCardsLoadWhenShownAndASwitchWritesItsColumn) {
  // The row is changed directly in the backend, behind the client's back, so the office has to be
  // loaded again before the cards are built.
  fx.backend().updateRow(QStringLiteral("office"), office(),
                         Json{{"auto_send_invoice_mails", nullptr}, {"auto_send_booking_request_mails", nullptr},
                              {"gkv_enabled", false}});
  await(offices().loadOffice());
  MessageSettingsCards cards(locator);
  EXPECT_FALSE(cards.isLoaded());
  ASSERT_NE(cards.switchFor(QStringLiteral("invoice")), nullptr);
  EXPECT_FALSE(cards.switchFor(QStringLiteral("invoice"))->isEnabled());  // until loaded
  cards.resize(800, 1600);
  cards.show();
  ASSERT_TRUE(runUntil([&] { return cards.isLoaded(); }));
  drainEvents();
  // An empty invoice column counts as on, an empty booking request column as off.
  EXPECT_TRUE(cards.switchFor(QStringLiteral("invoice"))->value());
  EXPECT_FALSE(cards.switchFor(QStringLiteral("booking_request"))->value());
  // Without statutory billing: no review request rows.
  EXPECT_EQ(cards.switchFor(QStringLiteral("review_request")), nullptr);
  cards.switchFor(QStringLiteral("dunning"))->tap();
  ASSERT_TRUE(runUntil([&] { return stored("auto_send_dunning_mails") == Json(true); }));
  // The toast follows the write, so a stored value does not yet mean that it has been shown.
  ASSERT_TRUE(runUntil([&] { return toasts->last().text == QStringLiteral("Mahnung: geht künftig automatisch raus."); }));
  drainEvents();
  // The switch is looked up again and no pointer is kept, because the cards may have been drawn
  // anew since the tap.
  EXPECT_TRUE(cards.switchFor(QStringLiteral("dunning"))->value());
}

// The two day fields: a count taken as the focus moves on to the other one
// draws the cards anew; the field the user went to keeps the focus, and
// what is typed there is taken when it is left, not before.
TEST_F(MailSettingsCardViewModelTest, ADayCountTakenAsTheFocusMovesOnLeavesTheFocusInTheNextField) {
  // The review request row is missing without gkv_enabled, and this test needs both day fields at
  // once.
  fx.backend().updateRow(QStringLiteral("office"), office(),
                         Json{{"gkv_enabled", true}, {"review_request_enabled", true}, {"recall_enabled", true}});
  await(offices().loadOffice());
  // Held by pointer so that the test can destroy the cards in the middle of an edit at its end.
  auto owned = std::make_unique<MessageSettingsCards>(locator);
  MessageSettingsCards& cards = *owned;
  cards.resize(800, 1600);
  cards.show();
  // Qt gives a widget keyboard focus only in the active window, and both the commit on leaving a
  // field and hasFocus depend on that.
  cards.activateWindow();
  ASSERT_TRUE(runUntil([&] { return cards.isLoaded(); }));
  drainEvents();
  // Looks the field up by name at each use, since a redraw can replace it and leave an older
  // pointer dangling.
  const auto days = [&cards](const char* name) { return cards.findChild<QLineEdit*>(QLatin1String(name)); };
  ASSERT_NE(days("days_review_request"), nullptr);
  ASSERT_NE(days("days_recall"), nullptr);
  days("days_review_request")->setFocus();
  days("days_review_request")->setText(QStringLiteral("5"));
  // Moving the focus is what commits the 5: the first field loses it and its count is taken.
  days("days_recall")->setFocus();
  drainEvents();
  ASSERT_TRUE(runUntil([&] { return stored("review_request_after_days") == Json(5); }));
  // The redraw may come after the write, so pending events are handled before the focus is
  // checked.
  drainEvents();
  ASSERT_NE(days("days_recall"), nullptr);
  EXPECT_TRUE(days("days_recall")->hasFocus());
  EXPECT_EQ(days("days_review_request")->text(), QStringLiteral("5"));

  // Typed, then the cards are drawn anew by a switch: the text stays unsaved.
  days("days_recall")->setText(QStringLiteral("3"));
  cards.switchFor(QStringLiteral("dunning"))->tap();
  ASSERT_TRUE(runUntil([&] { return stored("auto_send_dunning_mails") == Json(true); }));
  drainEvents();
  ASSERT_NE(days("days_recall"), nullptr);
  EXPECT_TRUE(days("days_recall")->hasFocus());
  EXPECT_EQ(days("days_recall")->text(), QStringLiteral("3"));
  EXPECT_EQ(stored("recall_after_days"), Json(14));  // written with the review count, not taken from the field
  days("days_recall")->setText(QStringLiteral("30"));
  // Leaving the recall field takes its 30, this time in the other direction.
  days("days_review_request")->setFocus();
  ASSERT_TRUE(runUntil([&] { return stored("recall_after_days") == Json(30); }));
  drainEvents();

  // The cards go while a count is typed: nothing is taken, nothing breaks.
  days("days_recall")->setFocus();
  days("days_recall")->setText(QStringLiteral("7"));
  // Destroying a field that has the focus can itself take the focus away, the very event that
  // commits a count. The 7 must not be written on that path.
  owned.reset();
  drainEvents();
  EXPECT_EQ(stored("recall_after_days"), Json(30));
}

// "Jetzt ausführen": the practice's daily run at once; an appointment of
// tomorrow gets its reminder now, and the button is the administrator's.
TEST_F(MailSettingsCardViewModelTest, RunningTheDailyMailsNowBooksTomorrowsReminderForAnAdministratorOnly) {
  const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  // Tomorrow is counted by the Berlin date. At 23:30 UTC in winter it is already 00:30 of the next
  // day there, so a day counted in UTC would be Berlin's today.
  const QDate tomorrow = QDateTime::currentDateTimeUtc().toTimeZone(berlin).date().addDays(1);
  const qint64 therapist = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Tina"}});
  const qint64 patient =
      insertBackend(QStringLiteral("patient"), Json{{"first_name", "Eva"}, {"email", "eva@example.test"}});
  // The start is stored in UTC: 10:00 in Berlin is 09:00 in winter and 08:00 in summer. The
  // patient above has an e-mail address for the reminder to go to.
  insertBackend(QStringLiteral("appointment"),
                Json{{"patient_id", patient}, {"therapist_id", therapist}, {"status", "planned"},
                     {"start", QDateTime(tomorrow, QTime(10, 0), berlin).toUTC().toString(Qt::ISODate).toStdString()},
                     {"deleted", false}});
  // Counts only reminder rows, so other mails from the daily run do not disturb the result.
  const auto reminders = [&] {
    int n = 0;
    for (const Json& m : openedBackendRows(QStringLiteral("sent_email")))
      if (m.value("template_identifier", std::string()) == "appointment_reminder") ++n;
    return n;
  };

  MessageSettingsCards cards(locator);
  // The button is there before the cards are shown or loaded. The run itself is started through
  // the view model and not by a tap.
  ASSERT_NE(cards.findChild<ui::AppButton*>(QStringLiteral("run_daily_mails")), nullptr);
  // Kept unawaited so that the starting flag can be seen set, then cleared after the await.
  QCoro::Task<void> running = card->runDailyMailsNow();
  EXPECT_TRUE(card->state().dailyRunStarting);
  await(std::move(running));
  EXPECT_FALSE(card->state().dailyRunStarting);
  EXPECT_EQ(toasts->last(), (Shown{"info", "Die Patienten-Mails von heute werden jetzt erzeugt."}));
  // The toast only reports the start, and the mails are written afterwards. Waiting for the job to
  // end as well keeps the first run from overlapping the second attempt.
  ASSERT_TRUE(runUntil([&] { return reminders() == 1 && !fx.backend().dailyJobsRunning(); }));

  const backend::PracticeAccount reception =
      fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  // Signs the same client in as a receptionist. The card is not rebuilt, so the refusal below
  // follows the account signed in at the time of the call.
  await(client.auth().signInWithPassword(reception.email, reception.password));
  await(card->runDailyMailsNow());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Nur ein Administrator der Praxis kann den Versand jetzt starten."}));
  // The count is unchanged, so the refused attempt booked no second reminder.
  EXPECT_EQ(reminders(), 1);
}

}  // namespace
}  // namespace tolvane::communication
