#pragma once
// Taking an issued invoice back: it is never changed or deleted, a
// cancellation invoice ("storno") with its own number cancels it in amount
// and both stay as records. The rules that decide whether an invoice may be
// cancelled and how the two point to each other are pure functions here;
// the cancellation itself is one transaction of the backend
// (`cancel_invoice`), which the service calls and whose refusals it turns
// into the texts below. UI thread only.

#include "core/DateTime.h"
#include "core/Result.h"
#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

// Why the invoice may not be cancelled, the first rule that applies (type
// and status trimmed, in lower case): deleted, a cancellation invoice,
// already cancelled (also when its links name its cancellation), neither
// issued nor paid. None: it may be cancelled.
std::optional<QString> invoiceCancellationRefusal(const Invoice& invoice);

// The way from one of the pair to the other.
struct InvoiceCancellationLink {
  qint64 invoiceId = 0;
  QString label;
  bool operator==(const InvoiceCancellationLink&) const = default;
};
std::optional<InvoiceCancellationLink> invoiceCancellationLink(const Invoice& invoice);

// A negated copy of an item for the cancellation invoice `storno`: its
// description led by "Storno: ", which the service encrypts and hands to
// the backend (the backend builds the cancellation itself, in one step).
InvoiceItem buildCancellationItem(const InvoiceItem& item, const Invoice& storno, const DateTime& now);

// The texts the service answers with.
namespace cancellationtexts {
inline const QString kNoId = QStringLiteral("Die Rechnung konnte nicht zugeordnet werden.");
inline const QString kFailed = QStringLiteral("Die Rechnung konnte nicht storniert werden.");
}  // namespace cancellationtexts

// The backend's refusal key (`hint` of its 409 answer) as the user's text;
// none for an unknown key.
std::optional<QString> cancellationRefusalText(const QString& key);

class InvoiceCancellationService {
 public:
  // The live items of an invoice, decrypted (the backend's copy).
  using ItemSource = std::function<QCoro::Task<QList<InvoiceItem>>(qint64 invoiceId)>;
  // Files the cancellation invoice's PDF; none when the PDF service is not registered.
  using PdfFiler = std::function<QCoro::Task<void>(qint64 invoiceId)>;

  InvoiceCancellationService(QPointer<BackendClient> client, ItemSource items, PdfFiler filePdf = {});
  // Items read from the backend's table.
  static ItemSource backendItems(QPointer<BackendClient> client);

  // The stored and numbered cancellation invoice, or the reason it was not
  // made. Never raises. Filing its PDF afterwards never fails it.
  QCoro::Task<Result<Invoice>> cancel(Invoice invoice);

 private:
  QPointer<BackendClient> client_;
  ItemSource items_;
  PdfFiler filePdf_;
};

// The toast after a cancellation: "Rechnung storniert — Stornorechnung
// <number> angelegt." or, without a number yet, "Rechnung storniert.".
QString cancellationDoneText(const Invoice& storno);

}  // namespace tolvane
