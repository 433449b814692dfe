/*
 * Tests the calendar's slot dialogs by opening each one on a shown host widget, answering it as a
 * user would and draining the event queue so that the answer arrives. Two styles of dialog appear:
 * some are awaited and write their answer through a pointer, others get continuations whose runs
 * are counted. A further test checks the text rules behind the refusals without any widget. Cases
 * in one test share the host, so every pass must close its dialog before the next one looks for an
 * open one.
 */
#include "calendar/dialogs/SlotDialogs.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QCoro/QCoroTask>

namespace tolvane {
namespace {

using tolvane::testing::drainPostedEvents;

Therapist dialogTina() {
  Therapist t;
  t.id = 3;
  t.firstName = QStringLiteral("Tina");
  t.lastName = QStringLiteral("Muster");
  return t;
}

class SlotDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(1000, 800);
    host.show();
  }
  // Drains first, since a dialog may appear only once queued events have run. Closed dialogs are
  // skipped because they can remain children of the host after an earlier pass; null means that
  // none is open.
  ui::AppDialog* open() {
    drainPostedEvents();
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  }
  // Finds a button by its exact visible text anywhere below the dialog, or returns null. It serves
  // dialogs that hide the standard button row and therefore cannot be answered through confirm()
  // or cancel().
  QPushButton* bodyButton(ui::AppDialog* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // Parent of the dialogs, and the place where open() searches. The test framework builds a new
  // fixture for each test, so no dialog carries over from one test to another.
  QWidget host;
};

TEST_F(SlotDialogTest, UnitsQuestionAnswersSingleDoubleOrNothing) {
  struct Case {
    const char* what;
    std::function<void(ui::AppDialog*)> act;
    std::optional<SessionUnitsChoice> answer;
  };
  // The double appointment sits on the confirm button and the single one on the extra button.
  // Cancelling and closing with nullopt are separate routes that must both end in an empty answer.
  const Case cases[] = {
      {"Doppeltermin", [](ui::AppDialog* d) { d->confirm(); }, SessionUnitsChoice::double_},
      {"Einzeltermin",
       [](ui::AppDialog* d) {
         // The cast gives null if the button is absent or of another type. ASSERT_NE leaves just
         // this lambda, not the test; the dialog then stays unanswered and the result check after
         // the drain fails as well.
         auto* extra = qobject_cast<ui::AppButton*>(d->buttonFor(ui::DialogButtonRole::extra));
         ASSERT_NE(extra, nullptr);
         extra->click();
       },
       SessionUnitsChoice::single},
      {"Abbrechen", [](ui::AppDialog* d) { d->cancel(); }, std::nullopt},
      {"dismissed", [](ui::AppDialog* d) { d->closeWith(std::nullopt); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // Nested so that "not finished" and "finished without a choice" stay apart: after a cancel the
    // outer optional is set and the inner one is empty.
    std::optional<std::optional<SessionUnitsChoice>> result;
    // The lambda captures nothing and takes pointers as parameters. Its closure dies at the end of
    // this statement while the coroutine is still waiting, so captures would dangle; parameters
    // are copied into the coroutine frame.
    auto run = [](QWidget* h, std::optional<std::optional<SessionUnitsChoice>>* out) -> QCoro::Task<void> {
      *out = co_await askUnitsChoice(h);
    }(&host, &result);
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->params().title, QStringLiteral("Einzel- oder Doppeltermin?"));
    EXPECT_EQ(d->params().message, QStringLiteral("Wie lang soll der neue Termin werden?"));
    EXPECT_EQ(d->params().confirmLabel, QStringLiteral("Doppeltermin"));
    EXPECT_EQ(d->params().extraLabel, QStringLiteral("Einzeltermin"));
    c.act(d);
    drainPostedEvents();
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(*result, c.answer) << c.what;
  }
}

TEST_F(SlotDialogTest, OtherTherapistRunsTheContinuationOnlyAfterConfirming) {
  for (bool confirm : {true, false}) {
    int ran = 0;
    // The counter shows both that confirming runs the continuation exactly once and that
    // cancelling does not run it. It is captured by reference, so the dialog must be answered
    // before this pass ends.
    auto shown = confirmOtherTherapist(&host, dialogTina(), [&] { ++ran; });
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->params().title, QStringLiteral("Anderer Therapeut"));
    EXPECT_EQ(d->params().message,
              QStringLiteral("Du bist als anderer Therapeut eingeloggt. Möchtest du trotzdem einen Termin für Tina Muster "
                             "anlegen?"));
    EXPECT_EQ(d->params().confirmLabel, QStringLiteral("Ja, erstellen"));
    confirm ? d->confirm() : d->cancel();
    drainPostedEvents();
    EXPECT_EQ(ran, confirm ? 1 : 0);
  }
}

TEST_F(SlotDialogTest, MeetingDialogOffersProceedManageAndCancel) {
  struct Case {
    bool move;
    QString button;
    int proceeded;
    int managed;
  };
  // The two numbers are the expected runs of the proceed and manage continuations. "Meetings
  // verwalten" gives 0 and 1, so managing must not also proceed; "Abbrechen" leaves both at 0. The
  // move flag changes the wording of the proceed button.
  const Case cases[] = {
      {false, QStringLiteral("Termin trotzdem erstellen"), 1, 0},
      {true, QStringLiteral("Termin trotzdem verschieben"), 1, 0},
      {false, QStringLiteral("Meetings verwalten"), 0, 1},
      {false, QStringLiteral("Abbrechen"), 0, 0},
  };
  for (const Case& c : cases) {
    int proceeded = 0, managed = 0;
    auto shown = showMeetingConflictDialog(&host, dialogTina(), QStringLiteral("Teamsitzung"), c.move,
                                           {[&] { ++proceeded; }, [&] { ++managed; }});
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->params().title, QStringLiteral("Meeting"));
    // With the standard buttons hidden, the dialog is checked through its body: the sentence is
    // looked up among the labels, and the choice is made by clicking a button found by its text.
    EXPECT_TRUE(d->params().hideButtons);
    bool textFound = false;
    for (QLabel* l : d->findChildren<QLabel*>())
      textFound = textFound || l->text() == QStringLiteral("Tina Muster ist zu dieser Zeit nicht verfügbar (Teamsitzung).");
    EXPECT_TRUE(textFound);
    QPushButton* b = bodyButton(d, c.button);
    ASSERT_NE(b, nullptr) << c.button.toStdString();
    b->click();
    drainPostedEvents();
    EXPECT_EQ(proceeded, c.proceeded) << c.button.toStdString();
    EXPECT_EQ(managed, c.managed) << c.button.toStdString();
  }
}

TEST_F(SlotDialogTest, MissingWorkingHoursAnswersOk) {
  for (bool ok : {true, false}) {
    std::optional<bool> result;
    auto run = [](QWidget* h, std::optional<bool>* out) -> QCoro::Task<void> {
      *out = co_await showMissingWorkingHoursDialog(h, dialogTina());
    }(&host, &result);
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->params().title, QStringLiteral("Noch keine Arbeitszeiten"));
    EXPECT_EQ(d->params().message, QStringLiteral("Für Tina Muster müssen erst Arbeitszeiten angelegt werden, bevor "
                                                  "Termine geplant werden können."));
    EXPECT_EQ(d->params().confirmLabel, QStringLiteral("OK"));
    ok ? d->confirm() : d->cancel();
    drainPostedEvents();
    // Compares an optional with a plain bool, so an empty optional equals neither value. This one
    // check therefore covers both that the coroutine finished and that it gave the right answer.
    EXPECT_EQ(result, ok);
  }
}

TEST(SlotDialogRules, ReasonsAndBreakTexts) {
  // These fixed labels must not be taken for the title of a meeting, while a free title such as
  // "Teamsitzung" must be.
  for (const char* fixed : {"Noch keine Arbeitszeiten", "Urlaub", "Belegt", "Pause", "Fahrzeit", "Keine Arbeitszeit",
                            "Feiertag", "Keine Schicht"})
    EXPECT_FALSE(isMeetingReason(QString::fromUtf8(fixed))) << fixed;
  EXPECT_TRUE(isMeetingReason(QStringLiteral("Teamsitzung")));
  // An argument of 0 selects the text about the break up to the next grid line; 15 selects the one
  // about a break or the travel time of a home visit.
  EXPECT_EQ(breakRefusalText(0), QStringLiteral("Nach jedem Termin bleibt bis zur nächsten Rasterlinie eine Pause frei — "
                                                "der Termin passt hier nicht hin."));
  EXPECT_EQ(breakRefusalText(15), QStringLiteral("Hier liegt eine Pause oder die An- bzw. Abfahrt eines Hausbesuchs — "
                                                 "der Termin passt hier nicht hin."));
}

TEST_F(SlotDialogTest, NeuErstellenAnswersTheChosenKindOrNothing) {
  struct Case {
    const char* what;
    std::function<void(SlotCreateChooser*, ui::AppDialog*)> act;
    std::optional<SlotCreateAction> answer;
  };
  const Case cases[] = {
      {"Patiententermin", [](SlotCreateChooser* c, ui::AppDialog*) { c->button(SlotCreateAction::patientAppointment)->click(); },
       SlotCreateAction::patientAppointment},
      {"Freier Termin", [](SlotCreateChooser* c, ui::AppDialog*) { c->button(SlotCreateAction::blocker)->click(); },
       SlotCreateAction::blocker},
      {"Abwesenheit", [](SlotCreateChooser* c, ui::AppDialog*) { c->button(SlotCreateAction::absence)->click(); },
       SlotCreateAction::absence},
      {"Abbrechen", [](SlotCreateChooser* c, ui::AppDialog*) { c->cancelButton()->click(); }, std::nullopt},
      {"dismissed", [](SlotCreateChooser*, ui::AppDialog* d) { d->closeWith(std::nullopt); }, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::optional<SlotCreateAction>> result;
    auto run = [](QWidget* h, std::optional<std::optional<SlotCreateAction>>* out) -> QCoro::Task<void> {
      *out = co_await showSlotCreateChooserDialog(h, dialogTina(), DateTime::local(2026, 3, 4, 9, 30), 45);
    }(&host, &result);
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->params().title, QStringLiteral("Neu erstellen"));
    auto* chooser = d->findChild<SlotCreateChooser*>();
    ASSERT_NE(chooser, nullptr) << c.what;
    EXPECT_EQ(chooser->timeLine()->text(), QStringLiteral("Tina Muster · 04.03.2026, 09:30 – 10:15 Uhr"));
    EXPECT_EQ(chooser->button(SlotCreateAction::absence)->text(), QStringLiteral("Abwesenheit"));
    // Setting the variable saves a picture of the host while the dialog is still open, hence
    // before the case acts. Each pass writes the same file name, so the last one remains.
    if (qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR"))
      host.grab().save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath("slot-chooser.png"));
    c.act(chooser, d);
    drainPostedEvents();
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(*result, c.answer) << c.what;
  }
}

TEST_F(SlotDialogTest, OutsideWorkingTimeNamesTheReasonAndAsksInItsWording) {
  struct Case {
    BlockReason reason;
    bool move;
    QString message;
    QString confirm;
  };
  const Case cases[] = {
      {BlockReason::of(BlockReasonKind::outsideWorkingTime), false,
       QStringLiteral("Tina Muster hat zu dieser Zeit keine Arbeitszeit. Möchtest du trotzdem einen Termin erstellen?"),
       QStringLiteral("Trotzdem erstellen")},
      {BlockReason::of(BlockReasonKind::holiday), true,
       QStringLiteral("Tina Muster ist zu dieser Zeit nicht verfügbar (Feiertag). Möchtest du den Termin trotzdem "
                      "hierher verschieben?"),
       QStringLiteral("Trotzdem verschieben")},
  };
  for (const Case& c : cases) {
    // Both answers are tried for each reason, so wording and effect are checked together: 1 run
    // after confirming, 0 after cancelling.
    for (bool confirm : {true, false}) {
      int ran = 0;
      auto shown = confirmOutsideWorkingTime(&host, dialogTina(), c.reason, c.move, [&] { ++ran; });
      ui::AppDialog* d = open();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->params().title, QStringLiteral("Keine Arbeitszeit"));
      EXPECT_EQ(d->params().message, c.message);
      EXPECT_EQ(d->params().confirmLabel, c.confirm);
      EXPECT_EQ(d->params().cancelLabel, QStringLiteral("Abbrechen"));
      confirm ? d->confirm() : d->cancel();
      drainPostedEvents();
      EXPECT_EQ(ran, confirm ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace tolvane
