/*
 * Shows one held message in a dialog and lets the user send, edit or discard it. The dialog's
 * buttons call the page, the page calls the shared view model, and the model's change signal
 * refreshes the preview and the buttons, so the page keeps no copy of subject or text. The dialog
 * exists only after the page, so it is handed in through setDialog, which also starts the discard
 * of an outdated message. Callbacks that run after an action hold a guarded pointer, because the
 * page may be gone by then.
 */
#include "communication/held/HeldMailsPage.h"

#include "appointments/TimeFormats.h"
#include "communication/held/HeldMailContent.h"
#include "communication/held/HeldMailOffers.h"
#include "communication/letters/EmailAttachments.h"
#include "communication/preview/EmailPreviewCard.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/Patient.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

const QString kUnknownPatient = QStringLiteral("Unbekannter Patient");
constexpr ui::IconGlyph kEditableIcon{0xE3C9};  // edit

// Looks only through the patients the repository already holds. A missing id, an unregistered
// repository and an unknown patient all give an empty result, so callers need just one fallback.
std::optional<Patient> localPatient(ServiceLocator& locator, std::optional<qint64> id) {
  if (!id || !locator.isRegistered<EntityRepository>()) return std::nullopt;
  for (const Patient& p : locator.get<EntityRepository>()->getAll<Patient>())
    if (p.id == id) return p;
  return std::nullopt;
}

// Trimming covers a missing half: an empty first name with "Meier" gives " Meier" and then
// "Meier", while two empty names leave only the space, which trims to nothing and falls back to
// the placeholder.
QString patientNameOf(const std::optional<Patient>& patient) {
  if (!patient) return kUnknownPatient;
  const QString name = (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
  return name.isEmpty() ? kUnknownPatient : name;
}

// After a release in approval mode: the automatic-sending offer, then the
// next message; the page closes either way (the next one opens in its
// place).
QCoro::Task<void> followRelease(QPointer<HeldMailsPage> page, ServiceLocator* locator, SentEmail released) {
  // The window is read before the first await, while the page still exists. From then on only that
  // window is checked, so the two offers can go on after the page has closed. The message is held
  // by value for the same reason, and the locator has to outlive both offers.
  if (!page) co_return;
  QPointer<QWidget> context(page->window());
  co_await offerAutoSendAfterRelease(context, *locator, released);
  if (!context) co_return;
  co_await offerNextPendingApproval(context, *locator, released);
}

}  // namespace

// The section, the card and the hint must exist before the change signal is connected and before
// rebuild and syncButtons run, since those use them without a null check.
HeldMailsPage::HeldMailsPage(ServiceLocator& locator, std::shared_ptr<HeldMailViewModel> model, PendingMailMode mode,
                             std::optional<Office> practice, std::optional<QString> patientSalutation, QWidget* parent)
    : QWidget(parent),
      locator_(locator),
      model_(std::move(model)),
      mode_(mode),
      practice_(std::move(practice)),
      salutation_(std::move(patientSalutation)) {
  model_->setContext(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  section_ = new QWidget(this);
  column->addWidget(section_);
  const SentEmail& m = model_->state().email;
  EmailPreviewCardParams card;
  card.recipientName = model_->state().patientName;
  card.recipientAddress = m.recipientEmail;
  // Subject and text come from the model rather than from the stored message, so the first preview
  // already matches what the editors would show.
  const BrandedEmailPreview preview = heldMailPreview(m, model_->subject(), model_->bodyText(), practice_, salutation_);
  card.preview = preview;
  card.plainText = preview.toPlainText();
  card_ = new EmailPreviewCard(card, this);
  column->addWidget(card_, 1);
  blankHint_ = new QLabel(QStringLiteral("Betreff und Text dürfen nicht leer sein."), this);
  blankHint_->setObjectName(QStringLiteral("held_mail_blank_hint"));
  blankHint_->setWordWrap(true);
  column->addWidget(blankHint_);
  // A change does not call rebuild: that would delete and recreate the editors on each keystroke
  // and lose the cursor and the focus.
  connect(model_.get(), &ui::ViewModelBase::changed, this, [this] {
    refreshPreview();
    syncButtons();
  });
  rebuild();
  syncButtons();
}

// Also runs from the constructor, when no dialog is attached yet. In that case only the hint is
// updated, and setDialog calls it again for the buttons.
void HeldMailsPage::syncButtons() {
  const PendingAppointmentMailState& s = model_->state();
  // A running release is excluded, so the hint about blank fields does not appear merely because
  // sending is under way.
  blankHint_->setVisible(!model_->canSend() && !s.isSending);
  if (!dialog_) return;
  if (QWidget* send = dialog_->buttonFor(ui::DialogButtonRole::confirm)) {
    send->setEnabled(model_->canSend());
    if (auto* button = qobject_cast<ui::AppButton*>(send))
      button->setLabel(s.isSending ? QStringLiteral("Sendet...") : QStringLiteral("Senden"));
  }
  // Cancel is the discard button here, so it stays locked during a release or a discard and the
  // two cannot be started on top of each other.
  if (QWidget* cancel = dialog_->buttonFor(ui::DialogButtonRole::cancel)) cancel->setEnabled(!s.isSending && !s.isDiscarding);
}

HeldMailsPage::~HeldMailsPage() = default;

// Must be called once the dialog has been opened, because the button states and the automatic
// discard both depend on it.
void HeldMailsPage::setDialog(ui::AppDialog* dialog) {
  dialog_ = dialog;
  if (!dialog_) return;
  syncButtons();
  if (model_->isOutdated() && !model_->handled()) {
    // All its appointments passed: the page discards it once, right after
    // it opened, and closes whatever the outcome.
    model_->markHandled();
    QPointer<HeldMailsPage> self(this);
    // The message was marked as handled before this launch, so attaching a dialog again cannot
    // start a second discard.
    ui::launch(model_->discardOutdated(), this, [self](bool) {
      if (self) self->closePage();
    });
  }
}

// Rebuilds the section from the model's state. The old children are deleted at once, not later, so
// this must not be called from a signal of a widget inside the section.
void HeldMailsPage::rebuild() {
  // A widget that still has a layout does not accept a new one, and deleting a layout leaves its
  // widgets alive. Hence the layout goes first and the direct children follow, each taking its own
  // children along.
  delete section_->layout();
  for (QWidget* child : section_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  const auto& state = model_->state();
  const SentEmail& m = state.email;
  const std::optional<QString> attachmentLine = heldMailAttachmentLine(m);
  const bool editable = m.isEditableWhenHeld();
  const std::optional<EmailAttachment> attachment = heldMailAttachment(m);
  // An editable message with no attachment that is not being edited has nothing to add to the
  // preview card, so the section stays hidden and empty.
  const bool shown = state.isEditing || attachmentLine || attachment || !editable;
  section_->setVisible(shown);
  if (!shown) return;
  auto* box = new QVBoxLayout(section_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  // The section's symbol says whether the text may still be changed: a pen,
  // or a lock for a dunning, whose text is the dunning document's.
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("Nachricht"), section_);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* symbol = new ui::AppIcon(editable ? kEditableIcon : ui::icons::lock, 20,
                                 title->palette().color(QPalette::WindowText), section_);
  symbol->setObjectName(QStringLiteral("held_mail_section_icon"));
  heading->addWidget(symbol);
  heading->addWidget(title);
  heading->addStretch(1);
  box->addLayout(heading);
  if (!editable || state.isEditing) {
    auto* subtitle =
        new QLabel(editable ? QStringLiteral("Vor dem Senden anpassen") : QStringLiteral("Nicht bearbeitbar"), section_);
    subtitle->setObjectName(QStringLiteral("held_mail_section_subtitle"));
    box->addWidget(subtitle);
  }
  auto* line = new QLabel(QStringLiteral("An ") + state.patientName + QStringLiteral(" <") + m.recipientEmail +
                              QStringLiteral("> · bereitgelegt am ") + formatDateTime(m.createdAt.toLocal()),
                          section_);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  box->addWidget(line);
  if (attachmentLine) box->addWidget(new QLabel(*attachmentLine, section_));
  if (attachment) {
    // Made when the message goes out: dunning and remainder show today's state.
    const bool today = attachment->kind == EmailAttachmentKind::dunning ||
                       attachment->kind == EmailAttachmentKind::partialPayment;
    box->addWidget(new EmailAttachmentRow(*attachment, {true, true, today}, defaultEmailAttachmentPorts(locator_), section_));
  }
  // Leaves before the editors are built, so a message that may not be edited gets none even if the
  // editing flag were set.
  if (!editable) {
    auto* note = new QLabel(
        QStringLiteral("Der Text dieser Mahnung steht im Mahnungs-PDF. Das PDF entsteht erst beim Senden aus dem "
                       "aktuellen Stand der Rechnung — deshalb lässt sich hier nichts ändern. Sie können die Mahnung "
                       "senden oder verwerfen."),
        section_);
    note->setWordWrap(true);
    box->addWidget(note);
    return;
  }
  if (!state.isEditing) return;
  box->addWidget(new QLabel(QStringLiteral("Betreff"), section_));
  auto* subject = new QLineEdit(model_->subject(), section_);
  subject->setObjectName(QStringLiteral("held_mail_subject"));
  // textEdited reports only what the user types, not text set by code.
  connect(subject, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setSubject(text); });
  box->addWidget(subject);
  box->addWidget(new QLabel(QStringLiteral("Text"), section_));
  auto* body = new ui::PlainTextEdit(section_);
  body->setObjectName(QStringLiteral("held_mail_text"));
  // Filled before the signal below is connected, because textChanged also fires for text set by
  // code and would report the initial text as an edit.
  body->setPlainText(model_->bodyText());
  const int lineHeight = body->fontMetrics().lineSpacing();
  // The height ranges from 8 to 40 text lines plus 12 pixels: with a line spacing of 16 that is
  // 140 to 652 pixels.
  body->setMinimumHeight(lineHeight * 8 + 12);
  body->setMaximumHeight(lineHeight * 40 + 12);
  connect(body, &QPlainTextEdit::textChanged, this, [this, body] { model_->setBodyText(body->toPlainText()); });
  box->addWidget(body);
}

void HeldMailsPage::refreshPreview() {
  const BrandedEmailPreview preview =
      heldMailPreview(model_->state().email, model_->subject(), model_->bodyText(), practice_, salutation_);
  card_->setContent(preview, preview.toPlainText());
}

// The model switches first, since rebuild reads its editing flag to decide whether to create the
// editors. The edit button is then hidden because its work is done.
void HeldMailsPage::startEditing() {
  if (!model_->canStartEditing()) return;
  model_->startEditing();
  rebuild();
  if (dialog_)
    if (QWidget* edit = dialog_->buttonFor(ui::DialogButtonRole::extra)) edit->hide();
}

// A failed release leaves the page open with its text, and the buttons are synced again so that
// the user can retry.
void HeldMailsPage::sendNow() {
  if (!model_->canSend()) return;
  QPointer<HeldMailsPage> self(this);
  ui::launch(model_->send(), this, [self](bool sent) {
    if (!self) return;
    self->syncButtons();
    if (!sent) return;
    if (self->mode_ == PendingMailMode::approval) {
      // The follow-up is tied to the dialog's parent, not to this page, which closes right after.
      // It has to start before closePage because it takes its window from the page.
      QWidget* host = self->dialog_ ? self->dialog_->parentWidget() : self->window();
      ui::launch(followRelease(QPointer<HeldMailsPage>(self.data()), &self->locator_, self->model_->state().email),
                 host);
    }
    self->closePage();
  });
}

// With new appointments the button means going on without a mail, so the discard runs without a
// question. In the other modes it is confirmed first. Either way the page closes only if the
// discard succeeded.
void HeldMailsPage::discardNow() {
  QPointer<HeldMailsPage> self(this);
  if (mode_ == PendingMailMode::newAppointments) {
    ui::launch(model_->discard(QStringLiteral("Termine erstellt — ohne E-Mail an den Patienten.")), this,
               [self](bool discarded) {
                 if (self && discarded) self->closePage();
               });
    return;
  }
  ui::AppDialogParams ask;
  ask.title = QStringLiteral("Nachricht verwerfen?");
  ask.message = discardConfirmationText();
  ask.confirmLabel = QStringLiteral("Verwerfen");
  ask.cancelLabel = QStringLiteral("Abbrechen");
  ask.destructive = true;
  ask.onConfirm = [self] {
    if (!self) return;
    ui::launch(self->model_->discard(), self.data(), [self](bool discarded) {
      if (self && discarded) self->closePage();
    });
  };
  ui::AppDialog::open(this, ask);
}

void HeldMailsPage::closePage() {
  if (dialog_) dialog_->closeWith(true);
}

ui::AppDialog* HeldMailsPage::open(QWidget* context, ServiceLocator& locator, const SentEmail& message,
                                   const QString& patientName, PendingMailMode mode) {
  std::optional<Office> practice;
  if (locator.isRegistered<OfficeService>()) practice = locator.get<OfficeService>()->currentOffice();
  const std::optional<Patient> patient = localPatient(locator, message.patientId);
  auto model = std::make_shared<HeldMailViewModel>(locator, message, patientName, defaultHeldMailPorts(locator));
  auto* page = new HeldMailsPage(locator, model, mode, practice, patient ? patient->salutation : std::nullopt);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(480);
  scroll->setWidget(page);
  QPointer<HeldMailsPage> guard(page);
  ui::AppDialogParams params;
  params.title = messageKindLabel(message);
  params.body = scroll;
  params.kind = DialogAlertKind::panel;
  params.width = 760;
  params.confirmLabel = QStringLiteral("Senden");
  params.cancelLabel = mode == PendingMailMode::newAppointments ? QStringLiteral("Ohne E-Mail") : QStringLiteral("Verwerfen");
  // The buttons only start an action that may still fail, so the dialog must not close on the
  // click. The page closes it once the outcome is known.
  params.closeOnAction = false;
  params.barrierDismissible = false;
  params.onConfirm = [guard] {
    if (guard) guard->sendNow();
  };
  params.onCancel = [guard] {
    if (guard) guard->discardNow();
  };
  // Without the extra label and its handler, a message that is not editable offers no way into
  // startEditing.
  if (message.isEditableWhenHeld()) {
    params.extraLabel = QStringLiteral("Bearbeiten");
    params.onExtra = [guard] {
      if (guard) guard->startEditing();
    };
  }
  params.trailKey = QStringLiteral("pending_mail_%1").arg(message.id.value_or(0));
  ui::AppDialog* dialog = ui::AppDialog::open(context, params);
  page->setDialog(dialog);
  // Closing with edits not sent asks first.
  std::weak_ptr<HeldMailViewModel> edits = model;
  // Holds the model weakly, so the guard does not prolong its life. Once the model is gone there
  // are no edits to ask about.
  new ui::UnsavedChangesGuard(dialog, [edits] {
    const std::shared_ptr<HeldMailViewModel> m = edits.lock();
    return m && m->hasUnsavedEdits();
  });
  return dialog;
}

// Reads the row first and opens the page only if the message is still held for release. A read
// error is logged and then treated like a missing row, which ends in the toast.
QCoro::Task<void> openHeldMailById(QPointer<QWidget> context, ServiceLocator& locator, qint64 id, PendingMailMode mode) {
  std::optional<SentEmail> row;
  try {
    row = co_await locator.get<EntityRepository>()->removeLocalRowsMissingRemotely<SentEmail>(id);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ openHeldMailById(%1): %2").arg(id).arg(QString::fromUtf8(e.what())));
  } catch (...) {
    log(QStringLiteral("⚠️ openHeldMailById(%1): unknown error").arg(id));
  }
  // The widget may have been destroyed during the await, and both the dialog and the toast need
  // it.
  if (!context) co_return;
  if (row && row->isHeldForRelease()) {
    const QString name = patientNameOf(localPatient(locator, row->patientId));
    HeldMailsPage::open(context, locator, *row, name, mode);
    co_return;
  }
  // Falls back to the global toast service when the locator has none. If that is missing too,
  // nothing is shown.
  ui::ToastService* toasts =
      locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : ui::toastServiceOrNull();
  if (toasts)
    toasts->showInfo(context, QStringLiteral("Die E-Mail liegt unter Nachrichten › Freigabe bereit."));
}

}  // namespace tolvane::communication
