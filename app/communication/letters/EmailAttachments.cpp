/*
 * Works out which PDF belongs to a message about an invoice and offers it for download or
 * printing. The message's metadata is reduced to a small EmailAttachment value, and that value
 * alone decides the label and the document to load. The row reaches loading, printing, saving and
 * toasts only through its ports, which the default factory binds to the service locator. Both
 * buttons go through one coroutine, which marks the row busy, swaps the buttons for a spinner and
 * restores them at the end. Since the row can be destroyed during any wait, it is checked through
 * a QPointer before its members are touched again.
 */
#include "communication/letters/EmailAttachments.h"

#include "communication/letters/LetterDispatchDialog.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/services/InvoicePdfSource.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace tolvane::communication {

namespace {

// Answers a pointer into the given object, valid only as long as that object lives and is not
// changed. A key that holds JSON null still gives a non-null pointer, so callers check the type as
// well.
const Json* attachmentValue(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<qint64> paidCentsOf(const Json* attachment) {
  const Json* paid = attachment ? attachmentValue(*attachment, "paidCents") : nullptr;
  if (!paid) return std::nullopt;
  if (paid->is_number_integer()) return paid->get<qint64>();
  if (paid->is_number()) return qint64(std::trunc(paid->get<double>()));
  if (paid->is_string()) return jsonrule::parseIntText(QString::fromStdString(paid->get<std::string>()).trimmed());
  return std::nullopt;
}

}  // namespace

// The order of the checks matters: without a positive invoice id nothing else is looked at, and
// the plain invoice is what remains when no other kind matches.
std::optional<EmailAttachment> heldMailAttachment(const SentEmail& message) {
  const std::optional<qint64> invoice = jsonrule::int6(attachmentValue(message.metadata, "invoice_id"));
  if (!invoice || *invoice <= 0) return std::nullopt;
  // A hold_kind that is absent or no string hands the choice to the template identifier.
  const Json* holdKind = attachmentValue(message.metadata, "hold_kind");
  const QString kind = holdKind && holdKind->is_string() ? QString::fromStdString(holdKind->get<std::string>())
                                                         : message.templateIdentifier;
  // Only hold_kind can select this case; the same word as template identifier falls through to the
  // plain invoice. Without a readable amount there is no attachment at all, as the letter depends
  // on it.
  if (holdKind && holdKind->is_string() && kind == QLatin1String("partial_payment_notice")) {
    const std::optional<qint64> paid = paidCentsOf(attachmentValue(message.metadata, "attachment"));
    if (!paid) return std::nullopt;
    return EmailAttachment{EmailAttachmentKind::partialPayment, *invoice, *paid};
  }
  if (kind == QLatin1String("payment_reminder") || kind == QLatin1String("invoice_reminder"))
    return EmailAttachment{EmailAttachmentKind::paymentReminder, *invoice, 0};
  if (kind == QLatin1String("dunning") || kind == QLatin1String("invoice_dunning"))
    return EmailAttachment{EmailAttachmentKind::dunning, *invoice, 0};
  return EmailAttachment{EmailAttachmentKind::invoice, *invoice, 0};
}

// The current state takes precedence over the preview flag, except for an invoice, which ignores
// it: with both flags set an invoice still reads "(PDF, Vorschau)".
QString attachmentLabel(EmailAttachmentKind kind, bool preview, bool currentState) {
  if (currentState && kind != EmailAttachmentKind::invoice)
    return label(kind) + QStringLiteral(" (PDF, Vorschau – heutiger Stand)");
  return label(kind) + QStringLiteral(" (PDF") + (preview ? QStringLiteral(", Vorschau") : QString()) + QStringLiteral(")");
}

// The locator is held by reference across the wait, so it must outlive the task. Without a
// registered PDF source the answer is nullopt, which the row shows as a failed load.
QCoro::Task<std::optional<LetterDocument>> loadAttachmentDocument(ServiceLocator& locator, EmailAttachment attachment) {
  if (!locator.isRegistered<InvoicePdfSource>()) co_return std::nullopt;
  const std::shared_ptr<InvoicePdfSource> source = locator.get<InvoicePdfSource>();
  InvoiceDocumentType type = InvoiceDocumentType::invoice;
  switch (attachment.kind) {
    case EmailAttachmentKind::invoice: type = InvoiceDocumentType::invoice; break;
    case EmailAttachmentKind::paymentReminder: type = InvoiceDocumentType::paymentReminder; break;
    case EmailAttachmentKind::dunning: type = InvoiceDocumentType::dunningNotice; break;
    case EmailAttachmentKind::partialPayment: type = InvoiceDocumentType::partialPayment; break;
  }
  // The local shared_ptr keeps the source alive while the coroutine is suspended. The paid amount
  // is passed for every kind, and heldMailAttachment leaves it at 0 for all but the partial
  // payment.
  QCoro::Task<std::optional<InvoicePdfDocument>> loading = source->invoiceLetterPdf(attachment.invoiceId, type, attachment.paidCents);
  co_return co_await std::move(loading);
}

// The load port captures a pointer to the locator, so the locator must outlive every copy of the
// ports. Printing, saving and toasts are the ones the letter dispatch uses.
EmailAttachmentPorts defaultEmailAttachmentPorts(ServiceLocator& locator) {
  EmailAttachmentPorts ports;
  ServiceLocator* l = &locator;
  ports.load = [l](EmailAttachment attachment) { return loadAttachmentDocument(*l, attachment); };
  const LetterDispatchPorts dispatch = defaultLetterDispatchPorts(locator);
  ports.print = dispatch.print;
  ports.save = dispatch.save;
  ports.toasts = dispatch.toasts;
  return ports;
}

EmailAttachmentRow::EmailAttachmentRow(EmailAttachment attachment, EmailAttachmentRowFlags flags,
                                       EmailAttachmentPorts ports, QWidget* parent)
    : QWidget(parent), attachment_(attachment), flags_(flags), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("email_attachment_row"));
  const QColor foreground = flags_.onColouredPanel ? QColor(Qt::white) : ui::onPrimaryContainerOf(this);
  QColor tint = foreground;
  tint.setAlphaF(0.2);
  // Without this the Window colour set below would not be painted for a plain child widget. The
  // tint is the text colour at 20 % opacity, so the panel behind still shows through.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, tint);
  pal.setColor(QPalette::WindowText, foreground);
  setPalette(pal);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  // The kit's paper clip: a symbol in the text would need a font that has it.
  auto* clip = new ui::AppIcon(ui::icons::attachFile, 18, foreground, this);
  clip->setObjectName(QStringLiteral("attachment_icon"));
  row->addWidget(clip, 0, Qt::AlignVCenter);
  auto* text = new QLabel(label(), this);
  text->setObjectName(QStringLiteral("attachment_label"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  row->addWidget(text, 1);
  // The container has to exist, and the palette has to be set, before rebuild() runs: it fills
  // this widget and reads its colour from WindowText.
  actions_ = new QWidget(this);
  row->addWidget(actions_);
  rebuild();
}

QString EmailAttachmentRow::label() const {
  return attachmentLabel(attachment_.kind, flags_.preview, flags_.currentState);
}

// Replaces the content of actions_ to match busy_. The old children go through deleteLater because
// the call can come from the click of one of these very buttons, which must survive its own
// handler. The layout is deleted at once, as a widget accepts a new one only when it has none.
void EmailAttachmentRow::rebuild() {
  for (QWidget* child : actions_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
  delete actions_->layout();
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  if (busy_) {
    row->addWidget(new ui::CircularProgress(20, palette().color(QPalette::WindowText), 2, actions_));
    return;
  }
  // The click handlers hold a guarded pointer instead of this, so a click that arrives after the
  // row is gone does nothing.
  QPointer<EmailAttachmentRow> self(this);
  const QColor foreground = palette().color(QPalette::WindowText);
  const auto button = [&](const QString& text, ui::IconGlyph icon, std::function<void()> onPressed) -> QWidget* {
    QWidget* b = nullptr;
    if (flags_.onColouredPanel) {
      ui::ButtonParams p;
      p.label = text;
      p.icon = icon;
      p.foregroundColor = foreground;
      p.borderColor = foreground;
      p.onPressed = std::move(onPressed);
      b = ui::makeOutlineButton(p, actions_);
    } else {
      b = ui::makeTextLinkButton(text, std::move(onPressed), icon, foreground, actions_);
    }
    // The object name carries the German caption, for example "attachment_Drucken", so changing a
    // caption changes the name too.
    b->setObjectName(QStringLiteral("attachment_") + text);
    return b;
  };
  row->addWidget(button(QStringLiteral("Herunterladen"), ui::icons::download, [self] {
    if (self) ui::launch(self->download(), self.data());
  }));
  row->addWidget(button(QStringLiteral("Drucken"), ui::icons::print, [self] {
    if (self) ui::launch(self->print(), self.data());
  }));
}

QCoro::Task<void> EmailAttachmentRow::download() { return run(Action::download); }
QCoro::Task<void> EmailAttachmentRow::print() { return run(Action::print); }

// One run from press to finished action. busy_ is set before the first co_await, so a second press
// finds it set and returns, and before rebuild(), which draws the spinner from it.
QCoro::Task<void> EmailAttachmentRow::run(Action action) {
  QPointer<EmailAttachmentRow> self(this);
  if (busy_) co_return;
  busy_ = true;
  rebuild();
  const QString failure = action == Action::print ? QStringLiteral("Anhang konnte nicht gedruckt werden.")
                                                  : QStringLiteral("Anhang konnte nicht geladen werden.");
  // Copied out of the member up front; it may be null, and then a failure shows no message.
  ui::ToastService* toasts = ports_.toasts;
  try {
    std::optional<LetterDocument> document;
    if (ports_.load) {
      QCoro::Task<std::optional<LetterDocument>> loading = ports_.load(attachment_);
      document = co_await std::move(loading);
    }
    // The row may have been closed while the document loaded. Everything below uses its members,
    // so the run ends here in that case.
    if (!self) co_return;
    // An empty answer and an unset load port end up here alike, with the same message as an
    // exception.
    if (!document) {
      if (toasts) toasts->showError(self.data(), failure);
    } else if (action == Action::print) {
      if (ports_.print) {
        QCoro::Task<documents::PrintResult> printing = ports_.print(self.data(), document->bytes, document->fileName);
        co_await std::move(printing);
      }
    } else if (ports_.save) {
      // The name comes from the server's data: made safe for a file system.
      QCoro::Task<bool> saving = ports_.save(self.data(), document->bytes, tolvane::label(attachment_.kind) + QStringLiteral(" speichern"),
                                             ui::sanitizeFileName(document->fileName));
      co_await std::move(saving);
    }
  } catch (...) {
    // std::current_exception() has to be called inside the handler, while the exception is still
    // active. The row is checked again because the throw may follow a wait that it did not
    // survive.
    if (self && toasts) toasts->showError(self.data(), failure, std::current_exception());
  }
  // Success, empty answer and exception all meet here, so a row that still exists always gets its
  // buttons back.
  if (!self) co_return;
  busy_ = false;
  rebuild();
}

}  // namespace tolvane::communication
