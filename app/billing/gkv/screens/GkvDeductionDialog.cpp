/*
 * Runs the dialog in which an insurer's deductions from a billing run are recorded or taken back.
 * The view model holds the form as one state value; each change copies that state, edits the copy
 * and publishes it through update(). The body sends the user's input to the model and, on
 * `changed`, syncs its fields and rebuilds both lists. Storing and removing are done by the two
 * actions handed in, with `busy` locking out a second write meanwhile. openDeductionsDialog() ties
 * the parts together and answers whether the caller has to reload.
 */
#include "billing/gkv/screens/GkvDeductionDialog.h"

#include "appointments/GkvCheck.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/screens/GkvBundleRules.h"
#include "billing/gkv/screens/GkvPanelParts.h"
#include "model/DocumentTexts.h"
#include "model/Money.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kUndoIcon{0xE166};
constexpr ui::IconGlyph kErrorIcon{0xE000};
constexpr ui::IconGlyph kRadioOnIcon{0xE837};
constexpr ui::IconGlyph kRadioOffIcon{0xE836};

// Compares in order, so the same deductions in another sequence count as different. The state's
// operator== rests on this: a field that the dialog comes to show must be added here too.
bool sameDeductions(const QList<GkvDeduction>& a, const QList<GkvDeduction>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].prescriptionId != b[i].prescriptionId || a[i].amountCents != b[i].amountCents ||
        a[i].reason != b[i].reason || a[i].deleted != b[i].deleted)
      return false;
  return true;
}

// A candidate row: a click anywhere selects it.
class DeductionCandidateRow : public QWidget {
 public:
  // Takes a plain callback instead of declaring a signal, so this local class needs no Q_OBJECT.
  DeductionCandidateRow(std::function<void()> onClick, QWidget* parent = nullptr)
      : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Counts only when the left button is released inside the row, so dragging off it cancels the
    // click. The callback comes last because it changes the model's state, which rebuilds the list
    // that this row belongs to.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QLabel* dimmed(const QString& text) {
  QLabel* l = gkvPanelText(text, false, true);
  QPalette p = l->palette();
  QColor c = p.color(QPalette::WindowText);
  // Derived from the label's own palette colour, so the weaker text follows the theme instead of a
  // fixed grey.
  c.setAlphaF(0.65);
  p.setColor(QPalette::WindowText, c);
  l->setPalette(p);
  return l;
}

}  // namespace

QList<GkvDeductionCandidate> gkvDeductionCandidatesOf(const QList<GkvBillingCandidate>& candidates) {
  QList<GkvDeductionCandidate> out;
  for (const GkvBillingCandidate& c : candidates) {
    // A deduction refers to its prescription by id, so a prescription without one cannot be
    // offered.
    if (!c.prescription.id) continue;
    // The claim is the price minus the co-payment: 12000 cents with 2200 paid by the patient give
    // 9800.
    out << GkvDeductionCandidate{*c.prescription.id, gkvPatientName(c), c.prescription.date, gkvCandidateClaimCents(c)};
  }
  return out;
}

bool GkvDeductionDialogState::operator==(const GkvDeductionDialogState& o) const {
  return amountText == o.amountText && reasonText == o.reasonText && selected == o.selected && error == o.error &&
         busy == o.busy && changed == o.changed && sameDeductions(deductions, o.deductions);
}

// Gives only the number of deductions, not their content.
QString GkvDeductionDialogState::toString() const {
  return QStringLiteral("GkvDeductionDialogState(amount: %1, reason: %2, selected: %3, error: %4, busy: %5, changed: %6, "
                        "deductions: %7)")
      .arg(amountText, reasonText, selected ? QString::number(*selected) : QStringLiteral("none"),
           error.value_or(QStringLiteral("none")), busy ? QStringLiteral("true") : QStringLiteral("false"),
           changed ? QStringLiteral("true") : QStringLiteral("false"), QString::number(deductions.size()));
}

GkvDeductionDialogViewModel::GkvDeductionDialogViewModel(GkvBillingRun run, QList<GkvDeductionCandidate> candidates,
                                                 QList<GkvDeduction> deductions, AddAction add, RemoveAction remove,
                                                 QObject* parent)
    : BaseViewModel(GkvDeductionDialogState{.deductions = std::move(deductions)},
                    std::make_shared<ui::AppToastService>()),
      run_(std::move(run)),
      candidates_(std::move(candidates)),
      add_(std::move(add)),
      remove_(std::move(remove)) {
  // Selecting in the constructor publishes a state before anyone is connected; the body picks it
  // up with its own first sync.
  setParent(parent);
  // A run over one prescription leaves nothing to choose.
  if (candidates_.size() == 1) selectDeductionCandidate(candidates_.first());
}

// The dialog shows its errors itself: the base's toast service is the
// stateless one of the kit, and the dialog is told only of a new state.
void GkvDeductionDialogViewModel::update(const GkvDeductionDialogState& next) { emit(next); }

// The state keeps just the id; the candidate is looked up on each call. None means that nothing is
// selected or that the id is not among the candidates.
std::optional<GkvDeductionCandidate> GkvDeductionDialogViewModel::selectedCandidate() const {
  if (!state().selected) return std::nullopt;
  for (const GkvDeductionCandidate& c : candidates_)
    if (c.prescriptionId == *state().selected) return c;
  return std::nullopt;
}

// Reckoned anew from the deductions in the state, so the figure beside each candidate follows a
// removal with the next rebuild.
qint64 GkvDeductionDialogViewModel::openClaimOf(const GkvDeductionCandidate& candidate) const {
  return openClaimCents(candidate, state().deductions);
}

QString GkvDeductionDialogViewModel::deductionTitle(const GkvDeduction& d) const {
  // Stays in use when the prescription is no longer among the candidates: a deduction on id 17 is
  // then titled \"Rezept 17\" and the amount.
  QString who = QStringLiteral("Rezept ") + QString::number(d.prescriptionId);
  for (const GkvDeductionCandidate& c : candidates_)
    if (c.prescriptionId == d.prescriptionId) {
      who = c.patientName;
      break;
    }
  return who + QStringLiteral(" · ") + formatEuroCents(d.amountCents);
}

QString GkvDeductionDialogViewModel::introText() const {
  return QStringLiteral("Abrechnungslauf ") + gkvRunLabel(run_) + QString::fromUtf8(" („") + run_.insurerName +
         QStringLiteral("\"). Die Kasse zahlt den Rest.");
}

// Keeps the text exactly as typed; it is parsed only on saving, so a half-typed amount raises no
// error.
void GkvDeductionDialogViewModel::setAmountText(const QString& text) {
  GkvDeductionDialogState next = state();
  next.amountText = text;
  update(next);
}

void GkvDeductionDialogViewModel::setReasonText(const QString& text) {
  GkvDeductionDialogState next = state();
  next.reasonText = text;
  update(next);
}

// Proposes the whole open claim as the amount and overwrites what was typed before. When nothing
// is left open the field is emptied, so that no zero or negative amount is proposed.
void GkvDeductionDialogViewModel::selectDeductionCandidate(const GkvDeductionCandidate& candidate) {
  GkvDeductionDialogState next = state();
  next.selected = candidate.prescriptionId;
  next.error.reset();
  const qint64 open = openClaimCents(candidate, state().deductions);
  next.amountText = open > 0 ? formatCentsPlain(open) : QString();
  update(next);
}

QCoro::Task<void> GkvDeductionDialogViewModel::addDeductionFromDialog() {
  // The confirm button and Enter in the reason field both lead here; the flag keeps one deduction
  // from being written twice.
  if (state().busy) co_return;
  // An unreadable amount and a missing selection both go on as none, so that the validation can
  // word the message for them.
  const std::optional<qint64> amount = parseEuroToCents(state().amountText);
  const std::optional<GkvDeductionCandidate> candidate = selectedCandidate();
  // Both optionals are dereferenced further down, so a passing validation has to mean that each of
  // them is set.
  if (const std::optional<QString> message = validateDeduction(amount, candidate, state().deductions, state().reasonText)) {
    GkvDeductionDialogState next = state();
    next.error = message;
    update(next);
    co_return;
  }
  GkvDeductionDialogState busy = state();
  // Published before the first await: the undo buttons are rebuilt disabled, and further calls
  // return at the check above.
  busy.busy = true;
  update(busy);
  QPointer<GkvDeductionDialogViewModel> self(this);
  try {
    QCoro::Task<GkvDeduction> adding = add_(*candidate, *amount, state().reasonText.trimmed(), state().deductions);
    const GkvDeduction stored = co_await std::move(adding);
    if (!self) co_return;
    // Read again after the await instead of reusing `busy`, or text typed during the write would
    // be lost.
    GkvDeductionDialogState done = self->state();
    // Appends the row that the action returned, not the form's values, so what storing gave it,
    // such as an id, is kept.
    done.deductions.append(stored);
    done.busy = false;
    self->update(done);
    // Sent only after the new state is out; the dialog closes on this signal.
    Q_EMIT self->added();
  } catch (const GkvDeductionException& e) {
    if (!self) co_return;
    self->showFailure(e.message());
  } catch (const std::exception& e) {
    if (!self) co_return;
    self->showFailure(QString::fromUtf8(e.what()));
  }
}

// A refused or failed write ends the wait and says why in the dialog.
void GkvDeductionDialogViewModel::showFailure(const QString& message) {
  GkvDeductionDialogState failed = state();
  failed.busy = false;
  failed.error = message;
  update(failed);
}

// Takes the deduction by value: publishing `busy` rebuilds the list, and the row whose handler
// passed it in is replaced.
QCoro::Task<void> GkvDeductionDialogViewModel::removeDeductionFromDialog(GkvDeduction deduction) {
  if (state().busy) co_return;
  GkvDeductionDialogState busy = state();
  busy.busy = true;
  update(busy);
  QPointer<GkvDeductionDialogViewModel> self(this);
  try {
    QCoro::Task<void> removing = remove_(deduction);
    co_await std::move(removing);
  } catch (const std::exception& e) {
    // The removal may have failed after the dialog was closed; then there is nobody left to tell.
    if (!self) co_return;
    self->showFailure(QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self) co_return;
  // The stored row is gone by now; the list is matched against the current state, not the one from
  // before the await.
  GkvDeductionDialogState next = self->state();
  for (qsizetype i = 0; i < next.deductions.size(); ++i) {
    const GkvDeduction& d = next.deductions[i];
    // A row never stored has no id: it is matched by what it says.
    const bool same = deduction.id ? d.id == deduction.id
                                   : !d.id && d.prescriptionId == deduction.prescriptionId &&
                                         d.amountCents == deduction.amountCents && d.reason == deduction.reason;
    if (same) {
      // Takes out one row only: of two unstored deductions with equal content, one stays. The loop
      // has to end here, since the removal shifts the indices and leaves `d` dangling.
      next.deductions.removeAt(i);
      break;
    }
  }
  // Set even when no row matched, because the stored data did change and the caller has to reload.
  next.changed = true;
  next.busy = false;
  self->update(next);
  // The amount proposed earlier was reckoned with the removed deduction, so selecting the same
  // candidate again refreshes it and clears the error.
  if (const std::optional<GkvDeductionCandidate> c = self->selectedCandidate()) self->selectDeductionCandidate(*c);
}

// Becomes the model's parent, so the model lives as long as the body. The input fields are built
// once and kept, while the lists inside `column_` are replaced on each change.
GkvDeductionDialogBody::GkvDeductionDialogBody(GkvDeductionDialogViewModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
  model_->setParent(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  outer->addWidget(gkvPanelText(model_->introText(), false, true));
  auto* lists = new QWidget;
  column_ = new QVBoxLayout(lists);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  outer->addWidget(lists);
  auto* amount = new QLineEdit;
  amount->setObjectName(QStringLiteral("deduction-amount"));
  amount->setPlaceholderText(QString::fromUtf8("Betrag (€)"));
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  outer->addWidget(amount);
  auto* reason = new QLineEdit;
  reason->setObjectName(QStringLiteral("deduction-reason"));
  reason->setPlaceholderText(QStringLiteral("Grund der Kasse"));
  reason->setToolTip(QStringLiteral("z. B. Verordnung unvollständig"));
  outer->addWidget(reason);
  auto* error = new QWidget;
  error->setObjectName(QStringLiteral("deduction-error"));
  auto* eh = new QHBoxLayout(error);
  eh->setContentsMargins(0, 0, 0, 0);
  auto* errorIcon = new QLabel(ui::iconText(kErrorIcon));
  errorIcon->setFont(ui::iconFont(kErrorIcon.style, 18));
  errorIcon->setStyleSheet(QStringLiteral("color: #B3261E;"));
  eh->addWidget(errorIcon);
  auto* errorText = new QLabel;
  errorText->setObjectName(QStringLiteral("deduction-error-text"));
  errorText->setWordWrap(true);
  errorText->setStyleSheet(QStringLiteral("color: #B3261E;"));
  eh->addWidget(errorText, 1);
  error->hide();
  outer->addWidget(error);

  GkvDeductionDialogViewModel* m = model_;
  // textEdited reports only the user's typing. With textChanged, the setText() calls in the sync
  // below would come back to the model as input.
  connect(amount, &QLineEdit::textEdited, m, &GkvDeductionDialogViewModel::setAmountText);
  connect(reason, &QLineEdit::textEdited, m, &GkvDeductionDialogViewModel::setReasonText);
  connect(reason, &QLineEdit::returnPressed, this, [this] { ui::launch(model_->addDeductionFromDialog(), this); });
  // The lambda is stored in the connection and outlives this constructor, so it holds the fields
  // by guarded pointer.
  QPointer<QLineEdit> amountField(amount);
  QPointer<QLineEdit> reasonField(reason);
  QPointer<QWidget> errorRow(error);
  QPointer<QLabel> errorLabel(errorText);
  auto sync = [this, amountField, reasonField, errorRow, errorLabel] {
    const GkvDeductionDialogState& s = model_->state();
    // Only what the model changed itself: typing keeps its cursor.
    if (amountField && amountField->text() != s.amountText) amountField->setText(s.amountText);
    if (reasonField && reasonField->text() != s.reasonText) reasonField->setText(s.reasonText);
    if (errorRow && errorLabel) {
      errorLabel->setText(s.error.value_or(QString()));
      errorRow->setVisible(s.error.has_value());
    }
    // Runs for each published state, keystrokes included; that is why the input fields stay
    // outside the rebuilt column.
    rebuild();
  };
  connect(m, &GkvDeductionDialogViewModel::changed, this, sync);
  // Shows what the model already holds, such as the selection made for a single candidate, for
  // which no signal will come.
  sync();
}

// Draws the recorded deductions first, with an undo each, then the candidates to choose from. Rows
// are made from copies of the data, so their handlers do not depend on the state they were drawn
// from.
void GkvDeductionDialogBody::rebuild() {
  gkvClearColumn(column_);
  const GkvDeductionDialogState& s = model_->state();
  QPointer<GkvDeductionDialogBody> self(this);
  if (!s.deductions.isEmpty()) {
    column_->addWidget(gkvPanelText(QStringLiteral("Erfasste Absetzungen"), true, false));
    for (const GkvDeduction& d : s.deductions) {
      auto* row = new QWidget;
      // A deduction that was never stored has no id and is named with 0, so several of them share
      // one object name.
      row->setObjectName(QStringLiteral("deduction-") + QString::number(d.id.value_or(0)));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      auto* texts = new QVBoxLayout;
      texts->addWidget(gkvPanelText(model_->deductionTitle(d), false, true));
      texts->addWidget(dimmed(d.reason));
      h->addLayout(texts, 1);
      ui::IconButtonParams p;
      p.icon = kUndoIcon;
      p.tooltip = QStringLiteral("Absetzung zurücknehmen");
      // While a write runs the button gets no handler at all, besides being disabled below.
      if (!s.busy)
        p.onPressed = [self, d] {
          if (self) ui::launch(self->model_->removeDeductionFromDialog(d), self.data());
        };
      auto* undo = new ui::IconActionButton(p);
      undo->setObjectName(QStringLiteral("deduction-undo-") + QString::number(d.id.value_or(0)));
      undo->setEnabled(!s.busy);
      h->addWidget(undo);
      column_->addWidget(row);
    }
  }
  column_->addWidget(gkvPanelText(QStringLiteral("Rezept"), true, false));
  if (model_->candidates().isEmpty())
    column_->addWidget(gkvPanelText(QStringLiteral("Die Rezepte des Laufs sind nicht mehr vorhanden."), false, true));
  for (const GkvDeductionCandidate& c : model_->candidates()) {
    auto* row = new DeductionCandidateRow([self, c] {
      if (self) self->model_->selectDeductionCandidate(c);
    });
    row->setObjectName(QStringLiteral("candidate-") + QString::number(c.prescriptionId));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    // Comparing an empty optional with an id gives false, so without a selection no row is marked.
    const bool chosen = s.selected == c.prescriptionId;
    const ui::IconGlyph glyph = chosen ? kRadioOnIcon : kRadioOffIcon;
    auto* mark = new QLabel(ui::iconText(glyph));
    mark->setFont(ui::iconFont(glyph.style, 20));
    mark->setObjectName(chosen ? QStringLiteral("candidate-selected") : QStringLiteral("candidate-open"));
    h->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->addWidget(gkvPanelText(c.patientName, false, true));
    if (c.prescriptionDate) texts->addWidget(dimmed(QStringLiteral("Rezept vom ") + formatGermanDate(*c.prescriptionDate)));
    h->addLayout(texts, 1);
    // Shows what is still open, not the full claim: the same figure that a click proposes as the
    // amount.
    h->addWidget(gkvPanelText(formatEuroCents(model_->openClaimOf(c)), false, false));
    column_->addWidget(row);
  }
}

// Answers true when the run's deductions changed, by a new one or by one taken back. The arguments
// come by value, since the coroutine goes on after its caller returns.
QCoro::Task<bool> openDeductionsDialog(QPointer<QWidget> context, QList<GkvDeductionCandidate> candidates,
                                       QList<GkvDeduction> deductions, GkvDeductionDialogViewModel::AddAction add,
                                       GkvDeductionDialogViewModel::RemoveAction remove, GkvBillingRun run) {
  if (!context) co_return false;
  auto* model = new GkvDeductionDialogViewModel(std::move(run), std::move(candidates), std::move(deductions), std::move(add),
                                            std::move(remove));
  // The body adopts the model, which had no parent until here.
  auto* body = new GkvDeductionDialogBody(model);
  // The model goes with the body, so the callbacks and the code after the await test this pointer
  // before they read the state.
  QPointer<GkvDeductionDialogViewModel> held(model);
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  // Shared, because the callbacks write it while the coroutine is suspended and read by it
  // afterwards.
  auto result = std::make_shared<bool>(false);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Absetzung erfassen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Schließen");
  // A refused deduction has to leave the form open with its error; closing is up to the cancel
  // handler and the `added` signal.
  p.closeOnAction = false;
  // Enter is handled by the reason field, which starts the save itself.
  p.submitOnEnter = false;
  p.onConfirm = [held, body] {
    // Only starts the write; the dialog closes later, once `added` reports that the deduction is
    // stored.
    if (held) ui::launch(held->addDeductionFromDialog(), body);
  };
  p.onCancel = [dialog, held, result] {
    *result = held && held->state().changed;
    // Closing without saving still answers true if a deduction was taken back earlier in the same
    // dialog.
    if (*dialog) (*dialog)->closeWith(*result);
  };
  // Uses the model as the context object, so the connection ends with it.
  QObject::connect(model, &GkvDeductionDialogViewModel::added, model, [dialog, result] {
    *result = true;
    if (*dialog) (*dialog)->closeWith(true);
  });
  *dialog = ui::AppDialog::open(context.data(), p);
  if (!*dialog) co_return false;
  co_await qCoro(dialog->data(), &ui::AppDialog::finished);
  // Dismissed after a deduction was taken back: the panel still reloads,
  // or it would go on showing the deduction.
  co_return *result || (held && held->state().changed);
}

}  // namespace tolvane
