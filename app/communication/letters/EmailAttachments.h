#pragma once
// The PDF that goes with a held or sent e-mail about an invoice: which
// one the message names, its label, and the row with "Herunterladen" and
// "Drucken". The document is built again on every press from today's
// data; nothing is kept between presses.

#include "communication/letters/LetterDocuments.h"
#include "documents/PdfPrinting.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::communication {

struct EmailAttachment {
  EmailAttachmentKind kind = EmailAttachmentKind::invoice;
  qint64 invoiceId = 0;
  qint64 paidCents = 0;  // for the remainder after a partial payment
  bool operator==(const EmailAttachment&) const = default;
};

// The attachment a message names: its `invoice_id` above 0 (an integer or
// an integer text); a partial-payment notice needs `attachment.paidCents`;
// otherwise the kind by `hold_kind` (else the template): reminders,
// dunning, else the invoice itself.
std::optional<EmailAttachment> heldMailAttachment(const SentEmail& message);

// "Rechnung (PDF)", "Rechnung (PDF, Vorschau)", and with the current
// state for every kind but the invoice "Mahnung (PDF, Vorschau – heutiger
// Stand)".
QString attachmentLabel(EmailAttachmentKind kind, bool preview, bool currentState);

// The attachment's document through the invoice PDFs of the locator: the
// stored invoice, or the letter of its kind drawn from today's data.
QCoro::Task<std::optional<LetterDocument>> loadAttachmentDocument(ServiceLocator& locator, EmailAttachment attachment);

struct EmailAttachmentPorts {
  std::function<QCoro::Task<std::optional<LetterDocument>>(EmailAttachment attachment)> load;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)> print;
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString title, QString name)> save;
  ui::ToastService* toasts = nullptr;
};
EmailAttachmentPorts defaultEmailAttachmentPorts(ServiceLocator& locator);

struct EmailAttachmentRowFlags {
  bool onColouredPanel = false;
  bool preview = false;
  bool currentState = false;
};

class EmailAttachmentRow : public QWidget {
  Q_OBJECT
 public:
  EmailAttachmentRow(EmailAttachment attachment, EmailAttachmentRowFlags flags, EmailAttachmentPorts ports,
                     QWidget* parent = nullptr);
  QString label() const;
  bool busy() const { return busy_; }
  // The buttons' actions; a press while busy does nothing.
  QCoro::Task<void> download();
  QCoro::Task<void> print();

 private:
  enum class Action { download, print };
  QCoro::Task<void> run(Action action);
  void rebuild();

  EmailAttachment attachment_;
  EmailAttachmentRowFlags flags_;
  EmailAttachmentPorts ports_;
  bool busy_ = false;
  QWidget* actions_ = nullptr;
};

}  // namespace tolvane::communication
