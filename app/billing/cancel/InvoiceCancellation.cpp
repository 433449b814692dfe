/*
 * Decides whether an invoice may be cancelled, has the backend cancel it and links the two
 * invoices for display. The local rules run first, so a plain refusal costs no request; then the
 * live items are read, their new descriptions encrypted and handed to the backend in a single
 * call. The answer is the finished cancellation invoice, whose PDF is filed last. Refusals keep
 * their own text, while other failures are logged or answered with one general text.
 */
#include "billing/cancel/InvoiceCancellation.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "model/FieldCipher.h"
#include "model/InvoiceLinks.h"


namespace tolvane {

namespace {

QString lowered(const QString& text) { return text.trimmed().toLower(); }

}  // namespace

// The order decides which text the user sees: a deleted invoice that was also cancelled is
// reported as deleted, and a cancellation invoice is named as such even though its own status may
// be "issued".
std::optional<QString> invoiceCancellationRefusal(const Invoice& invoice) {
  const QString status = lowered(invoice.status);
  if (invoice.deleted) return QStringLiteral("Die Rechnung wurde gelöscht.");
  if (lowered(invoice.type) == QLatin1String("storno"))
    return QStringLiteral("Eine Stornorechnung lässt sich nicht noch einmal stornieren.");
  // A link to its cancellation counts as cancelled too: a second storno
  // must never follow an interrupted first one.
  if (status == QLatin1String("cancelled") || InvoiceLinks::parse(invoice.notes).cancelledByInvoiceId)
    return QStringLiteral("Die Rechnung wurde bereits storniert.");
  if (status != QLatin1String("issued") && status != QLatin1String("paid"))
    return QStringLiteral("Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet.");
  return std::nullopt;
}

// Type or status alone is not enough: the matching link must also be in the notes, otherwise there
// is nowhere to lead and the result is none. A cancellation invoice leads back to the original, a
// cancelled one forward to its cancellation.
std::optional<InvoiceCancellationLink> invoiceCancellationLink(const Invoice& invoice) {
  const InvoiceLinks links = InvoiceLinks::parse(invoice.notes);
  if (lowered(invoice.type) == QLatin1String("storno") && links.cancelsInvoiceId)
    return InvoiceCancellationLink{*links.cancelsInvoiceId, QStringLiteral("Zur stornierten Rechnung")};
  if (lowered(invoice.status) == QLatin1String("cancelled") && links.cancelledByInvoiceId)
    return InvoiceCancellationLink{*links.cancelledByInvoiceId, QStringLiteral("Zur Stornorechnung")};
  return std::nullopt;
}

InvoiceItem buildCancellationItem(const InvoiceItem& item, const Invoice& storno, const DateTime& now) {
  InvoiceItem out;
  out.invoiceId = storno.id.value_or(0);
  out.officeId = item.officeId;
  out.appointmentId = item.appointmentId;
  out.quantity = item.quantity;
  out.description = QStringLiteral("Storno: ") + item.description;
  // Only the prices change sign, the quantity stays, so quantity times unit price still matches
  // the total: 3 × 2500 = 7500 cents becomes 3 × -2500 = -7500. The copy gets no id of its own.
  out.unitPriceCents = -item.unitPriceCents;
  out.totalCents = -item.totalCents;
  out.createdAt = now;
  return out;
}

// The texts equal those of invoiceCancellationRefusal, so the user reads the same sentence whether
// the rule was applied here or by the backend. Change both together.
std::optional<QString> cancellationRefusalText(const QString& key) {
  if (key == QLatin1String("invoice_deleted")) return QStringLiteral("Die Rechnung wurde gelöscht.");
  if (key == QLatin1String("invoice_is_storno"))
    return QStringLiteral("Eine Stornorechnung lässt sich nicht noch einmal stornieren.");
  if (key == QLatin1String("invoice_already_cancelled")) return QStringLiteral("Die Rechnung wurde bereits storniert.");
  if (key == QLatin1String("invoice_not_issued"))
    return QStringLiteral("Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet.");
  return std::nullopt;
}

QString cancellationDoneText(const Invoice& storno) {
  const QString number = storno.publicInvoiceNumber.value_or(QString()).trimmed();
  if (number.isEmpty()) return QStringLiteral("Rechnung storniert.");
  return QStringLiteral("Rechnung storniert — Stornorechnung ") + number + QStringLiteral(" angelegt.");
}

InvoiceCancellationService::InvoiceCancellationService(QPointer<BackendClient> client, ItemSource items,
                                                       PdfFiler filePdf)
    : client_(std::move(client)), items_(std::move(items)), filePdf_(std::move(filePdf)) {}

InvoiceCancellationService::ItemSource InvoiceCancellationService::backendItems(QPointer<BackendClient> client) {
  // The inner lambda is the coroutine and takes client and id as parameters, because parameters
  // are copied into the coroutine's frame. Captures would stay in the lambda object, which may be
  // gone when the reading resumes.
  return [client](qint64 invoiceId) -> QCoro::Task<QList<InvoiceItem>> {
    return [](QPointer<BackendClient> c, qint64 id) -> QCoro::Task<QList<InvoiceItem>> {
      QList<InvoiceItem> out;
      if (!c) co_return out;
      QCoro::Task<Json> reading =
          c->from(QStringLiteral("invoice_item")).select().eq(QStringLiteral("invoice_id"), id).execute();
      const Json rows = co_await std::move(reading);
      for (const Json& row : rows) {
        const InvoiceItem item = InvoiceItem::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("invoice_item"), row));
        if (!item.deleted) out << item;
      }
      co_return out;
    }(client, invoiceId);
  };
}

QCoro::Task<Result<Invoice>> InvoiceCancellationService::cancel(Invoice invoice) {
  if (const auto refusal = invoiceCancellationRefusal(invoice)) co_return Error::refused(*refusal);
  if (!invoice.id) co_return Error::notFound(cancellationtexts::kNoId);
  // The members are copied into locals before the first wait, so nothing after it reaches through
  // the service object, which may have been destroyed meanwhile.
  const QPointer<BackendClient> client = client_;
  const ItemSource items = items_;
  const PdfFiler filePdf = filePdf_;
  const qint64 id = *invoice.id;
  try {
    // The negated items' texts are written here: the backend keeps them
    // encrypted and cannot prefix them itself.
    QCoro::Task<QList<InvoiceItem>> reading = items(id);
    const QList<InvoiceItem> live = co_await std::move(reading);
    Json descriptions = Json::object();
    const DateTime now = DateTime::now();
    for (const InvoiceItem& item : live) {
      if (!item.id) continue;
      // Only the description of this copy is used, hence the empty invoice in place of the one not
      // yet created. Item 17 "Massage" becomes the entry "17" with the encrypted "Storno:
      // Massage"; items without an id have no key and are skipped.
      const InvoiceItem negated = buildCancellationItem(item, Invoice{}, now);
      const Json encrypted = FieldCipher::instance().encryptRow(QStringLiteral("invoice_item"),
                                                                Json{{"description", toStd(negated.description)}});
      descriptions[toStd(QString::number(*item.id))] = encrypted["description"];
    }
    // Checked after the items are read, since the client can disappear during that wait; the
    // pointer is then null.
    if (!client) co_return Error::internal(cancellationtexts::kFailed);
    Json answer;
    try {
      QCoro::Task<Json> call =
          client->rpc(QStringLiteral("cancel_invoice"), Json{{"p_invoice_id", id}, {"p_item_descriptions", descriptions}});
      answer = co_await std::move(call);
    } catch (const PostgrestException& e) {
      // Only a hint with a known text becomes a refusal; everything else is raised again and
      // leaves this inner block.
      if (const auto text = cancellationRefusalText(e.hint())) co_return Error::refused(*text);
      throw;
    }
    if (!answer.is_object() || !answer.contains("id")) co_return Error::internal(cancellationtexts::kFailed);
    const Invoice storno = Invoice::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("invoice"), answer));
    if (filePdf && storno.id) {
      // The cancellation already exists in the backend at this point. A failed filing is therefore
      // caught on its own and logged, so the caller still gets the invoice and does not take the
      // cancellation for failed.
      try {
        QCoro::Task<void> filing = filePdf(*storno.id);
        co_await std::move(filing);
      } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ Storno-PDF nicht abgelegt: ") + QString::fromUtf8(e.what()));
      }
    }
    co_return storno;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Storno fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  co_return Error::internal(cancellationtexts::kFailed);
}

}  // namespace tolvane
