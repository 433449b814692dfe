/*
 * Draws the card of rows and buttons for one prescription and runs the operation behind a pressed
 * button. Drawing goes through refresh(), which reads the host's facts, derives the expected
 * amount and the view from them, and calls rebuild() when the visible part changed. A press goes
 * the other way: press() starts a coroutine that calls the service, and takeOver() hands a
 * rewritten prescription to the host. Because refresh() can replace facts_, expected_ and view_
 * while a coroutine is suspended, the coroutines pass copies to the service and check a QPointer
 * to the section before they touch its members again.
 */
#include "payments/copay/CoPaymentSection.h"

#include "payments/copay/CoPaymentDialogs.h"
#include "payments/copay/CoPaymentTasks.h"
#include "shell/routing/Navigator.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/Choices.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace tolvane::payments {

CoPaymentSection::CoPaymentSection(PrescriptionSectionHost host, std::shared_ptr<CoPaymentTasks> tasks, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), tasks_(std::move(tasks)) {
  setObjectName(QStringLiteral("co-payment-section"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The string-based connect is resolved by name at run time, so renaming changed() or refresh()
  // still compiles and merely logs a warning, after which the section no longer follows the page.
  if (host_.changes) connect(host_.changes.data(), SIGNAL(changed()), this, SLOT(refresh()));
  refresh();
}

void CoPaymentSection::refresh() {
  facts_ = host_.facts ? host_.facts() : PrescriptionSectionFacts{};
  // The section appears for a stored prescription (one with an id) whose facts say statutory.
  // Without a facts callback the default facts hold no prescription, which hides it too.
  const bool shown = facts_.prescription && facts_.prescription->prescription->id && facts_.statutory;
  if (!shown) {
    view_.reset();
    if (card_) {
      card_->deleteLater();
      card_ = nullptr;
      // The hash holds plain pointers to children of the card, so it has to be emptied together
      // with the card; otherwise button() would return widgets that are about to be destroyed.
      buttons_.clear();
    }
    setVisible(false);
    return;
  }
  // Uses the service's clock when there is one, so that the amount and the view are judged by the
  // same time source that the service uses for its records.
  const DateTime now = tasks_ ? tasks_->service().ports().now() : DateTime::now();
  expected_ = pageExpectedCents(facts_, now);
  CoPaymentSectionFacts f;
  f.prescription = facts_.prescription->prescription;
  f.invoice = facts_.coPaymentInvoice;
  f.expectedCents = expected_;
  f.sending = sending_;
  f.now = now;
  const CoPaymentSectionView next = coPaymentSectionView(f);
  // Compares just what rebuild() draws. The invoice id is not part of it: if that alone changes,
  // the widgets stay, and press() still finds the new id because view_ is replaced in either case.
  const bool same = view_ && view_->rows == next.rows && view_->buttons == next.buttons &&
                    view_->requestEntriesEnabled == next.requestEntriesEnabled && view_->openBadge == next.openBadge;
  view_ = next;
  setVisible(true);
  if (!same || !card_) rebuild(next);
}

void CoPaymentSection::rebuild(const CoPaymentSectionView& view) {
  // Deletion is deferred because a rebuild can start inside the click or menu handler of a widget
  // that belongs to the old card; deleting it at once would destroy the sender while its signal is
  // still being delivered.
  if (card_) card_->deleteLater();
  buttons_.clear();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(6);
  for (int i = 0; i < view.rows.size(); ++i) {
    auto* label = new QLabel(view.rows[i].label, content);
    QFont bold = label->font();
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    auto* value = new QLabel(view.rows[i].value, content);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, i, 0, Qt::AlignTop);
    grid->addWidget(value, i, 1, Qt::AlignTop);
  }
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  auto* row = new QWidget(content);
  auto* flow = new ui::FlowLayout(8, 8, row);
  QPointer<CoPaymentSection> self(this);
  for (const CoPaymentSectionButton& b : view.buttons) {
    ui::ButtonParams p;
    p.label = b.text;
    // Copied out of the loop variable because the callback outlives both this loop and the view it
    // iterates over.
    const CoPaymentButton kind = b.kind;
    p.onPressed = [self, kind] {
      if (self) self->press(kind);
    };
    p.compact = true;
    auto* button = new ui::AppButton(b.secondary ? ui::ButtonKind::outline : ui::ButtonKind::filled, p, row);
    if (!b.objectName.isEmpty()) button->setObjectName(b.objectName);
    // A busy button is disabled even if its view entry says enabled, so a second press cannot
    // start while the first one runs. The "busy" property carries the reason separately.
    button->setEnabled(b.enabled && !b.busy);
    button->setProperty("busy", b.busy);
    flow->addWidget(button);
    // Keyed by kind, which assumes one button per kind: with two of the same kind, button() would
    // find the one inserted last.
    buttons_.insert(int(b.kind), button);
  }
  column->addWidget(row);
  ui::AppCardParams params;
  params.title = QStringLiteral("Zuzahlung");
  params.subtitle = QStringLiteral("Fällig am Tag der ersten Behandlung");
  params.padding = QMargins(16, 12, 16, 16);
  if (view.openBadge) params.badgeCount = 1;
  card_ = new ui::AppCard(std::move(params), content, nullptr, this);
  layout_->addWidget(card_);
}

void CoPaymentSection::press(CoPaymentButton kind) {
  using B = CoPaymentButton;
  switch (kind) {
    case B::recollect:
    case B::collect:
      ui::launch(collect(), this);
      return;
    case B::editInvoice:
    case B::createInvoice: {
      // Creating and editing share one route. The editor receives the prescription id and the
      // expected amount, which may be empty, rather than an invoice id.
      shell::InvoiceEditorRouteArgs args;
      args.coPaymentPrescriptionId = facts_.prescription ? facts_.prescription->prescription->id : std::nullopt;
      args.coPaymentAmountCents = expected_;
      open(shell::InvoiceEditorRoute(std::move(args)));
      return;
    }
    case B::openInvoice:
      if (view_ && view_->invoiceId) {
        shell::InvoiceDetailRouteArgs args;
        args.invoiceId = *view_->invoiceId;
        open(shell::InvoiceDetailRoute(std::move(args)));
      }
      return;
    case B::request:
      openRequestMenu();
      return;
    case B::recordAttempt:
      ui::launch(recordAttempt(), this);
      return;
    case B::failedForm:
      ui::launch(printFailedCollectionForm(), this);
      return;
  }
}

void CoPaymentSection::open(const shell::RouteObject& route) {
  if (pushRoute) {
    pushRoute(route);
    return;
  }
  ui::launch(shell::pushRouteFrom(this, route), this);
}

void CoPaymentSection::openRequestMenu() {
  if (!view_) return;
  // The previous menu may still be delivering its triggered signal, hence the deferred deletion.
  // The entries' enabled state is fixed when the menu opens, so sendPaymentRequest() checks
  // sending_ again itself.
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("co-payment-share-menu"));
  QPointer<CoPaymentSection> self(this);
  QAction* send = menu_->addAction(sendRequestEntryText());
  QAction* print = menu_->addAction(printRequestEntryText());
  send->setEnabled(view_->requestEntriesEnabled);
  print->setEnabled(view_->requestEntriesEnabled);
  connect(send, &QAction::triggered, this, [self] {
    if (self) ui::launch(self->sendPaymentRequest(), self.data());
  });
  connect(print, &QAction::triggered, this, [self] {
    if (self) ui::launch(self->printPaymentRequest(), self.data());
  });
  QWidget* anchor = button(CoPaymentButton::request);
  // Opens at the lower left corner of the request button, or at the mouse pointer if that button
  // is not shown.
  menu_->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

void CoPaymentSection::takeOver(const std::optional<Prescription>& updated) {
  // An empty value means that the operation recorded nothing, so the page keeps the prescription
  // it shows.
  if (updated && host_.replaceShownPrescription) host_.replaceShownPrescription(*updated);
}

QCoro::Task<void> CoPaymentSection::collect() {
  if (!tasks_ || !facts_.prescription || !facts_.patient) co_return;
  QPointer<CoPaymentSection> self(this);
  // Copies, because the page may refresh facts_ while the dialog is open; the amount is then
  // booked on the patient and prescription that were shown when the button was pressed.
  const Patient patient = facts_.patient->patient;
  const Prescription prescription = facts_.prescription->prescription;
  const auto toast = tasks_->service().ports().toast;
  const std::optional<qint64> amount = co_await CoPaymentCollectionDialog::ask(
      this, CoPaymentCollectionDialog::fromPrescriptionTitle(), expected_, [self, toast](QString text) {
        if (self && toast) toast(self.data(), ToastKind::blocked, text);
      });
  // The section may have been destroyed while the dialog was open, so self is tested before tasks_
  // is used again. No amount means that there is nothing to collect.
  if (!self || !amount) co_return;
  const std::optional<Prescription> updated = co_await tasks_->service().collectInCash(this, *amount, patient, prescription);
  if (self) self->takeOver(updated);
}

QCoro::Task<void> CoPaymentSection::sendPaymentRequest() {
  // One request at a time.
  if (sending_ || !tasks_ || !facts_.prescription || !facts_.patient || !expected_) co_return;
  QPointer<CoPaymentSection> self(this);
  const Patient patient = facts_.patient->patient;
  const Prescription prescription = facts_.prescription->prescription;
  // Set before refresh(), which passes the flag on to the view so that the request button is
  // redrawn as busy.
  sending_ = true;
  refresh();
  std::exception_ptr failure;
  Prescription answered = prescription;
  try {
    answered = co_await tasks_->service().deliverRequest(this, *expected_, patient, prescription);
  } catch (...) {
    // The exception is held back so that the busy state is cleared first; it is rethrown at the
    // end for whoever awaits or launched this task.
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before takeOver(), since the host may answer with a changed() signal that redraws the
  // section right away.
  sending_ = false;
  // deliverRequest() returns the prescription it was given unless it stored a first sent date. No
  // date before and one afterwards is handed over; a repeated request keeps its old date, compares
  // equal and leaves the page alone.
  if (!failure && !(answered.coPaymentReminderSentAt == prescription.coPaymentReminderSentAt)) takeOver(answered);
  refresh();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> CoPaymentSection::printPaymentRequest() {
  if (!tasks_ || !facts_.prescription || !facts_.patient || !expected_) co_return;
  QPointer<CoPaymentSection> self(this);
  const std::optional<Prescription> updated = co_await tasks_->service().printRequestFor(
      this, *expected_, facts_.patient->patient, facts_.prescription->prescription);
  if (self) self->takeOver(updated);
}

QCoro::Task<void> CoPaymentSection::recordAttempt() {
  if (!tasks_ || !facts_.prescription) co_return;
  QPointer<CoPaymentSection> self(this);
  const std::optional<QString> note = co_await CoPaymentAttemptDialog::ask(this);
  // The facts are tested again because a refresh during the dialog may have removed the
  // prescription. The attempt is appended to the current prescription, not to the one shown before
  // the dialog.
  if (!self || !note || !facts_.prescription) co_return;
  const std::optional<Prescription> updated =
      co_await tasks_->service().addCollectionAttempt(this, facts_.prescription->prescription, *note);
  if (self) self->takeOver(updated);
}

QCoro::Task<void> CoPaymentSection::printFailedCollectionForm() {
  if (!tasks_ || !facts_.prescription || !facts_.patient || !expected_) co_return;
  // Nothing is taken over afterwards, because printing the form does not change the prescription.
  co_await tasks_->service().printFailedCollectionForm(this, *expected_, facts_.patient->patient,
                                                       facts_.prescription->prescription);
}

}  // namespace tolvane::payments
