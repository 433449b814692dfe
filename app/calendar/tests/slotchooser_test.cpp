/*
 * Drives two calendar dialogs on a shown host widget and checks their wording and their answers.
 * Each pass starts a dialog call, lets the event loop run so that the dialog appears, finds it
 * among the host's children, answers it, and runs the loop again before looking at the outcome.
 * The chooser reports through an awaited result, the working-time question through a continuation.
 */
#include "calendar/dialogs/SlotDialogs.h"
#include "ui/feedback/Dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QCoro/QCoroTask>

namespace tolvane {
namespace {

// Runs ten rounds because handling one event can post another, as when a resumed coroutine goes
// on; one round could leave a dialog unopened or an answer undelivered.
void settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

Therapist tina() {
  Therapist t;
  t.id = 3;
  t.firstName = QStringLiteral("Tina");
  t.lastName = QStringLiteral("Muster");
  return t;
}

class SlotChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(1000, 800);
    host.show();
  }
  // Returns the first dialog that is not closed, or null. The check matters in the loops below,
  // where a dialog from an earlier pass may still be a child of the host.
  ui::AppDialog* open() {
    settle();
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  }
  QWidget host;
};

TEST_F(SlotChooserTest, NeuErstellenAnswersTheChosenKindOrNothing) {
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
      {"Abbrechen", [](SlotCreateChooser* c, ui::AppDialog*) { c->cancelButton()->click(); }, std::nullopt},
      {"dismissed", [](SlotCreateChooser*, ui::AppDialog* d) { d->closeWith(std::nullopt); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // The outer optional says whether the coroutine finished, the inner one what it answered:
    // cancelling must give a set outer value that holds nullopt, not an empty outer one.
    std::optional<std::optional<SlotCreateAction>> result;
    auto run = [](QWidget* h, std::optional<std::optional<SlotCreateAction>>* out) -> QCoro::Task<void> {
      *out = co_await showSlotCreateChooserDialog(h, tina(), DateTime::local(2026, 3, 4, 9, 30), 45);
    }(&host, &result);
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->params().title, QStringLiteral("Neu erstellen"));
    auto* chooser = d->findChild<SlotCreateChooser*>();
    ASSERT_NE(chooser, nullptr) << c.what;
    // 09:30 plus the 45 minutes passed in gives the end time 10:15.
    EXPECT_EQ(chooser->timeLine()->text(), QStringLiteral("Tina Muster · 04.03.2026, 09:30 – 10:15 Uhr"));
    EXPECT_EQ(chooser->button(SlotCreateAction::absence), nullptr);
    if (qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR"))
      host.grab().save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath("slot-chooser.png"));
    c.act(chooser, d);
    settle();
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(*result, c.answer) << c.what;
  }
}

TEST_F(SlotChooserTest, OutsideWorkingTimeNamesTheReasonAndAsksInItsWording) {
  struct Case {
    BlockReason reason;
    bool move;
    QString message;
    QString confirm;
  };
  // The move flag switches both the question and the confirm label between creating and moving;
  // the holiday reason is also named in brackets.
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
    for (bool confirm : {true, false}) {
      int ran = 0;
      // The continuation captures the counter by reference, so the dialog has to be answered
      // within this pass, while the counter still exists.
      auto shown = confirmOutsideWorkingTime(&host, tina(), c.reason, c.move, [&] { ++ran; });
      ui::AppDialog* d = open();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->params().title, QStringLiteral("Keine Arbeitszeit"));
      EXPECT_EQ(d->params().message, c.message);
      EXPECT_EQ(d->params().confirmLabel, c.confirm);
      EXPECT_EQ(d->params().cancelLabel, QStringLiteral("Abbrechen"));
      confirm ? d->confirm() : d->cancel();
      settle();
      EXPECT_EQ(ran, confirm ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace tolvane
