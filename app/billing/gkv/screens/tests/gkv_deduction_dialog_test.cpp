// "Absetzung erfassen": the dialog's state over a prescription with a claim
// of 100,00 €, the limits of what may be deducted, taking a deduction back,
// and the dialog itself closing with whether anything changed.

#include "billing/gkv/screens/GkvDeductionDialog.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Checks the deduction dialog twice: its view model alone, with each action awaited to its end,
// and the dialog on a real window, where the coroutine is launched and the event loop drained
// between steps. Both work over a Store shared by the add and remove actions, so a test can see
// what was written and can make either action fail. Amounts pass from cents in the store to German
// text in the fields and back. The dialog's result arrives when it closes, so the tests cancel or
// confirm first, drain, and then look at it.
void drainDeductionDialog() {
  // One round may merely run a handler that queues the next one, so several are needed. The
  // actions over Store finish without waiting for anything, which is why a fixed number of rounds
  // does and no clock is needed.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// The id 7 returns in the intro text as "GKV-7" and as the runId of the deductions made below.
GkvBillingRun run7() {
  GkvBillingRun r;
  r.id = 7;
  r.insurerName = QStringLiteral("AOK Nord");
  return r;
}

// The last value is the claim in cents: 100,00 € for kEva and 40,00 € for kMax. It is the upper
// limit for what may be deducted from the prescription.
const GkvDeductionCandidate kEva{11, QStringLiteral("Muster, Eva"), DateTime::local(2026, 1, 5), 10000};
const GkvDeductionCandidate kMax{12, QStringLiteral("Beispiel, Max"), std::nullopt, 4000};

// The actions over a list that stands in for the table.
struct Store {
  QList<GkvDeduction> rows;
  // While set, both actions throw this text before they touch a row, and the dialog is expected to
  // show it word for word.
  std::optional<QString> refuse;
  // The first stored deduction gets id 100, which the dialog test relies on when it looks for
  // "deduction-undo-100".
  qint64 nextId = 100;
};

// The parameters are taken by value because a coroutine may run on after its caller's variables
// are gone. The shared pointer keeps the store alive for as long.
QCoro::Task<GkvDeduction> storeAdd(std::shared_ptr<Store> store, GkvDeductionCandidate c, qint64 cents, QString reason) {
  if (store->refuse) throw std::runtime_error(store->refuse->toStdString());
  GkvDeduction d;
  d.id = store->nextId++;
  d.runId = 7;
  d.prescriptionId = c.prescriptionId;
  d.amountCents = cents;
  d.reason = reason;
  store->rows << d;
  co_return d;
}

QCoro::Task<void> storeRemove(std::shared_ptr<Store> store, GkvDeduction d) {
  if (store->refuse) throw std::runtime_error(store->refuse->toStdString());
  // The row is marked and not erased, so a test can still find it and see that it was taken back.
  for (GkvDeduction& row : store->rows)
    if (row.id == d.id) row.deleted = true;
  // This makes the function a coroutine, so the throw above reaches whoever awaits the task.
  co_return;
}

// recorded is what the model starts from, separate from the store's own rows: passing store->rows
// hands over a copy that later writes to the store don't change. The caller owns the returned
// model.
GkvDeductionDialogViewModel* modelOver(std::shared_ptr<Store> store, QList<GkvDeduction> recorded = {}) {
  return new GkvDeductionDialogViewModel(
      run7(), {kEva, kMax}, std::move(recorded),
      [store](GkvDeductionCandidate c, qint64 cents, QString reason, QList<GkvDeduction>) {
        return storeAdd(store, c, cents, reason);
      },
      [store](GkvDeduction d) { return storeRemove(store, d); });
}

GkvDeduction recordedDeduction(qint64 id, qint64 prescription, qint64 cents) {
  GkvDeduction d;
  d.id = id;
  d.runId = 7;
  d.prescriptionId = prescription;
  d.amountCents = cents;
  d.reason = QStringLiteral("Unterschrift fehlt");
  return d;
}

TEST(GkvDeductionDialogViewModel, WhatMayBeDeductedAndWhatTheFieldsSay) {
  auto store = std::make_shared<Store>();
  std::unique_ptr<GkvDeductionDialogViewModel> m(modelOver(store));
  EXPECT_EQ(m->introText(), QString::fromUtf8("Abrechnungslauf GKV-7 („AOK Nord\"). Die Kasse zahlt den Rest."));
  int added = 0;
  // Counts the signal so that refused inputs can be shown not to raise it.
  QObject::connect(m.get(), &GkvDeductionDialogViewModel::added, [&added] { ++added; });

  struct Step {
    std::optional<GkvDeductionCandidate> select;
    QString amount;
    QString reason;
    std::optional<QString> error;
  };
  // The order follows the checks: prescription, readable amount, more than 0, not above the claim,
  // reason. Each step gets past the earlier checks, so its own message is the one shown. 120,00 €
  // fails against the claim of 100,00 €, and a reason of blanks counts as none.
  const QList<Step> refused{
      {std::nullopt, QStringLiteral("10"), QStringLiteral("x"), QStringLiteral("Bitte ein Rezept auswählen.")},
      {kEva, QStringLiteral("zehn"), QStringLiteral("x"), QStringLiteral("Bitte einen gültigen Betrag eingeben.")},
      {kEva, QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("Der Betrag muss größer als 0 sein.")},
      {kEva, QStringLiteral("120,00"), QStringLiteral("x"),
       QString::fromUtf8("Höchstens der Kassenanteil des Rezepts (100,00 €).")},
      {kEva, QStringLiteral("30,00"), QStringLiteral("   "), QStringLiteral("Bitte den Grund der Kasse angeben.")},
  };
  for (const Step& s : refused) {
    // Selecting fills the amount field, so it has to come before the amount is typed or it would
    // overwrite it.
    if (s.select) m->selectDeductionCandidate(*s.select);
    m->setAmountText(s.amount);
    m->setReasonText(s.reason);
    QCoro::waitFor(m->addDeductionFromDialog());
    EXPECT_EQ(m->state().error, s.error) << s.amount.toStdString();
  }
  EXPECT_TRUE(store->rows.isEmpty());
  EXPECT_EQ(added, 0);

  // Selecting fills in the open claim and clears the error.
  m->selectDeductionCandidate(kEva);
  // Nothing has been stored yet, so the full 10000 cents are still open. The fill-in replaces the
  // 30,00 typed in the last refused step.
  EXPECT_EQ(m->state().amountText, QStringLiteral("100,00"));
  EXPECT_FALSE(m->state().error.has_value());
  m->setAmountText(QStringLiteral("30,00"));
  m->setReasonText(QStringLiteral("  Verordnung unvollständig "));
  QCoro::waitFor(m->addDeductionFromDialog());
  ASSERT_EQ(store->rows.size(), 1);
  EXPECT_EQ(store->rows[0].amountCents, 3000);
  // The reason is stored without the blanks around it.
  EXPECT_EQ(store->rows[0].reason, QStringLiteral("Verordnung unvollständig"));
  EXPECT_EQ(added, 1);

  // A second look at the same prescription: 70,00 € left.
  std::unique_ptr<GkvDeductionDialogViewModel> again(modelOver(store, store->rows));
  again->selectDeductionCandidate(kEva);
  // 10000 less the recorded 3000 leaves 7000 cents.
  EXPECT_EQ(again->state().amountText, QStringLiteral("70,00"));
  again->setAmountText(QStringLiteral("80,00"));
  again->setReasonText(QStringLiteral("x"));
  QCoro::waitFor(again->addDeductionFromDialog());
  // With something already deducted the message speaks of the part still open and names 70,00 €,
  // not the whole claim.
  EXPECT_EQ(again->state().error, QString::fromUtf8("Höchstens der noch offene Kassenanteil des Rezepts (70,00 €)."));
  EXPECT_EQ(again->deductionTitle(store->rows[0]), QString::fromUtf8("Muster, Eva · 30,00 €"));
  // Prescription 99 is not among the candidates, so the title falls back to its number. 100 cents
  // are shown as 1,00 €.
  EXPECT_EQ(again->deductionTitle(recordedDeduction(5, 99, 100)), QString::fromUtf8("Rezept 99 · 1,00 €"));

  // Fully deducted: the amount field stays empty.
  std::unique_ptr<GkvDeductionDialogViewModel> full(modelOver(store, {recordedDeduction(1, 12, 4000)}));
  full->selectDeductionCandidate(kMax);
  // 4000 less 4000 leaves 0, and the field stays empty instead of offering an amount the checks
  // would refuse.
  EXPECT_EQ(full->state().amountText, QString());
}

TEST(GkvDeductionDialogViewModel, TakingBackMarksTheDialogChangedAndAFailureKeepsTheRow) {
  auto store = std::make_shared<Store>();
  store->rows = {recordedDeduction(1, 11, 3000)};
  std::unique_ptr<GkvDeductionDialogViewModel> m(modelOver(store, store->rows));
  m->selectDeductionCandidate(kEva);
  EXPECT_EQ(m->state().amountText, QStringLiteral("70,00"));

  // The refusal has to leave the row in the list and the changed flag unset, or the dialog would
  // report a change that was not stored. busy must drop as well, or the second attempt could not
  // be made.
  store->refuse = QStringLiteral("Keine Verbindung");
  QCoro::waitFor(m->removeDeductionFromDialog(store->rows[0]));
  EXPECT_EQ(m->state().error, QStringLiteral("Keine Verbindung"));
  EXPECT_EQ(m->state().deductions.size(), 1);
  EXPECT_FALSE(m->state().changed);
  EXPECT_FALSE(m->state().busy);

  store->refuse.reset();
  QCoro::waitFor(m->removeDeductionFromDialog(store->rows[0]));
  EXPECT_TRUE(m->state().deductions.isEmpty());
  EXPECT_TRUE(m->state().changed);
  // The row has left the model's list but stays in the store, marked as deleted.
  EXPECT_TRUE(store->rows[0].deleted);
  // The selected prescription's amount shows its new open claim.
  EXPECT_EQ(m->state().amountText, QStringLiteral("100,00"));
  EXPECT_FALSE(m->state().error.has_value());

  // A failed store keeps the input and names the failure.
  store->refuse = QStringLiteral("Nicht erlaubt");
  m->setReasonText(QStringLiteral("Frist"));
  QCoro::waitFor(m->addDeductionFromDialog());
  EXPECT_EQ(m->state().error, QStringLiteral("Nicht erlaubt"));
  // The amount survives the failed write, so the user can try again without typing it anew.
  EXPECT_EQ(m->state().amountText, QStringLiteral("100,00"));
  EXPECT_FALSE(m->state().busy);
}

// Passes over closed dialogs, which matters here because the tests open several in turn on one
// window and an earlier one may still exist as an object.
ui::AppDialog* shownDialog(QWidget* window) {
  for (ui::AppDialog* d : window->findChildren<ui::AppDialog*>())
    if (!d->isClosed()) return d;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ui::AppDialog*>(w); d && !d->isClosed()) return d;
  return nullptr;
}

struct Opened {
  // Empty until the dialog has closed, which keeps "still open" apart from "closed without a
  // change".
  std::optional<bool> result;
};

QCoro::Task<void> openAndKeep(QPointer<QWidget> context, std::shared_ptr<Store> store, QList<GkvDeduction> recorded,
                              std::shared_ptr<Opened> out) {
  // The call is made first and its task awaited below, so the result is written when the user is
  // done with the dialog.
  QCoro::Task<bool> showing = openDeductionsDialog(
      context, {kEva, kMax}, recorded,
      [store](GkvDeductionCandidate c, qint64 cents, QString reason, QList<GkvDeduction>) {
        return storeAdd(store, c, cents, reason);
      },
      [store](GkvDeduction d) { return storeRemove(store, d); }, run7());
  out->result = co_await std::move(showing);
}

TEST(GkvDeductionDialog, ClosesWithTrueOnlyAfterAChange) {
  ui::applyTheme(*qApp);
  QWidget window;
  window.resize(900, 800);
  window.show();
  auto store = std::make_shared<Store>();

  // Opened and closed without a change: false.
  auto first = std::make_shared<Opened>();
  ui::launch(openAndKeep(&window, store, {}, first), &window);
  drainDeductionDialog();
  ui::AppDialog* d = shownDialog(&window);
  ASSERT_TRUE(d);
  // Cancelling without having changed anything must give false.
  d->cancel();
  drainDeductionDialog();
  EXPECT_EQ(first->result, std::optional<bool>(false));

  // Saving a valid deduction closes it with true; an invalid one keeps it open.
  auto second = std::make_shared<Opened>();
  ui::launch(openAndKeep(&window, store, {}, second), &window);
  drainDeductionDialog();
  d = shownDialog(&window);
  ASSERT_TRUE(d);
  auto* body = d->findChild<GkvDeductionDialogBody*>();
  ASSERT_TRUE(body);
  // Confirmed with nothing selected: the dialog has to stay open and say what is missing.
  d->confirm();
  drainDeductionDialog();
  EXPECT_FALSE(d->isClosed());
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("deduction-error-text"))->text(), QStringLiteral("Bitte ein Rezept auswählen."));
  // Selects through the body's own model, so the checks below show that the widgets follow the
  // state.
  body->model()->selectDeductionCandidate(kEva);
  drainDeductionDialog();
  EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("deduction-amount"))->text(), QStringLiteral("100,00"));
  EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("candidate-selected")));
  auto* reason = d->findChild<QLineEdit*>(QStringLiteral("deduction-reason"));
  reason->setText(QStringLiteral("Unterschrift fehlt"));
  // Qt sends textEdited for input by a user and not for setText, so the test raises it by hand to
  // get the text into the model.
  Q_EMIT reason->textEdited(reason->text());
  drainDeductionDialog();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/gkv-absetzung.png"));
  d->confirm();
  drainDeductionDialog();
  EXPECT_EQ(second->result, std::optional<bool>(true));
  ASSERT_EQ(store->rows.size(), 1);
  // The amount was left as filled in, so the whole claim of 100,00 € is deducted.
  EXPECT_EQ(store->rows[0].amountCents, 10000);

  // Taking the deduction back and closing: true, so the runs panel reloads.
  auto third = std::make_shared<Opened>();
  ui::launch(openAndKeep(&window, store, store->rows, third), &window);
  drainDeductionDialog();
  d = shownDialog(&window);
  ASSERT_TRUE(d);
  auto* undo = d->findChild<ui::IconActionButton*>(QStringLiteral("deduction-undo-100"));
  ASSERT_TRUE(undo);
  // Taking back is written at once, without a confirm. That is why cancelling the dialog
  // afterwards still gives true.
  undo->click();
  drainDeductionDialog();
  // The row's widget has to disappear while the dialog is still open.
  EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("deduction-100")));
  d->cancel();
  drainDeductionDialog();
  EXPECT_EQ(third->result, std::optional<bool>(true));
  EXPECT_TRUE(store->rows[0].deleted);
}

TEST(GkvDeductionDialog, ARunOverOnePrescriptionOpensWithItChosen) {
  ui::applyTheme(*qApp);
  QWidget window;
  window.resize(900, 800);
  window.show();
  auto store = std::make_shared<Store>();
  // 20,00 € are already deducted from kEva's claim, so 80,00 € remain to be offered.
  const QList<GkvDeduction> recorded{recordedDeduction(1, kEva.prescriptionId, 2000)};
  bool closed = false;
  // The coroutine uses the lambda's captures after it is suspended, so the lambda needs a name and
  // has to live until the dialogs are closed. The candidates come by value for the same reason.
  const auto open = [&](QList<GkvDeductionCandidate> candidates) -> QCoro::Task<void> {
    QCoro::Task<bool> showing = openDeductionsDialog(
        &window, std::move(candidates), recorded,
        [store](GkvDeductionCandidate c, qint64 cents, QString reason, QList<GkvDeduction>) {
          return storeAdd(store, c, cents, reason);
        },
        [store](GkvDeduction d) { return storeRemove(store, d); }, run7());
    co_await std::move(showing);
    // Reached once the dialog has closed, so the flag shows that the coroutine ran to its end.
    closed = true;
  };

  // One prescription: chosen at once, its remaining claim in the field.
  ui::launch(open({kEva}), &window);
  drainDeductionDialog();
  ui::AppDialog* d = shownDialog(&window);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("candidate-selected")));
  // 10000 less 2000 gives 8000 cents.
  EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("deduction-amount"))->text(), QStringLiteral("80,00"));
  d->cancel();
  drainDeductionDialog();
  EXPECT_TRUE(closed);

  // Two prescriptions: none is chosen for the user.
  closed = false;
  ui::launch(open({kEva, kMax}), &window);
  drainDeductionDialog();
  d = shownDialog(&window);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("candidate-selected")));
  // Without a selection there is no claim to start from, so the amount stays empty too.
  EXPECT_TRUE(d->findChild<QLineEdit*>(QStringLiteral("deduction-amount"))->text().isEmpty());
  d->cancel();
  drainDeductionDialog();
  // The flag was reset before the second opening, so this is about the second dialog.
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace tolvane
