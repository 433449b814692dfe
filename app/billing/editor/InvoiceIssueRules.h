#pragma once
// What saving and issuing an invoice decide without services: the type and
// payer of a new invoice, the derived columns of its row, the check before
// sending, and the toasts of the backend's reply to `send_invoice_email`.
//
// Issuing happens in this order: the draft is saved, the backend numbers
// and issues it in one step (`assign_public_invoice_number`), its PDF is
// rendered and stored, and only then is it sent. A failed rendering or
// sending therefore leaves an issued invoice with its number that waits
// for payment and can be sent again; never a numbered draft.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/InvoiceNotes.h"
#include "shell/routing/RouteArgs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The `payer_type` of a prescription's insurance type text: "self_pay"
// when empty or a self-payer's, "accident_insurer" for a professional
// association, else "insurance".
QString payerTypeFor(const QString& insuredType);

// The `type` of a new invoice: "no_show", "co_payment",
// "without_prescription" (no prescription) or "prescription".
QString newInvoiceTypeOf(const shell::InvoiceEditorRouteArgs& args, bool hasPrescription);
// "self_pay" for no-show and co-payment invoices, else payerTypeFor.
QString newInvoicePayerTypeOf(const QString& invoiceType, const QString& insuredType);

// The dates as stored: none when they name the reference's calendar days
// one by one, else the JSON list of "yyyy-MM-dd" texts.
std::optional<QString> datesColumn(const QList<DateTime>& chosen, const QList<DateTime>& reference);
// `service_dates`: none with a service count; else datesColumn of the
// chosen dates (the defaults when none are set) against the reference.
std::optional<QString> serviceDatesColumn(std::optional<qint64> serviceCount,
                                          const std::optional<QList<DateTime>>& chosen,
                                          const QList<DateTime>& defaults, const QList<DateTime>& reference);
// `prescription_dates`: none when none are set; else datesColumn against
// the prescription's date (none: an empty list).
std::optional<QString> prescriptionDatesColumn(const std::optional<QList<DateTime>>& chosen,
                                               const std::optional<DateTime>& prescriptionDate);
// `recipient_override`: the override's JSON text, none without one.
std::optional<QString> recipientOverrideColumn(const std::optional<RecipientOverride>& override);

// The check before an invoice is sent (invoice total, number of positions,
// their sum): none when it may go.
std::optional<QString> presendCheck(qint64 totalCents, qint64 positions, qint64 sumCents);

// The backend's reply to `send_invoice_email`.
struct InvoiceSendReply {
  bool ok = false;
  qint64 failed = 0;
  qint64 sent = 0;
  qint64 created = 0;
  qint64 reused = 0;
  qint64 letters = 0;
  qint64 held = 0;
  QStringList failures;
  bool operator==(const InvoiceSendReply&) const = default;
};
// None for a reply that is no object; counts read as numbers or numeric
// texts, else 0.
std::optional<InvoiceSendReply> invoiceSendReplyOf(const Json& reply);

inline constexpr const char* kInvoiceNotSent = "Rechnung konnte nicht versendet werden.";
// "Rechnung konnte nicht versendet werden: " + the failure, or without one kInvoiceNotSent.
QString invoiceSendFailureText(const std::optional<QString>& failure);
// The toast after a successful reply: held, else sent, else letters, else the counts.
QString invoiceSentToast(const InvoiceSendReply& reply, const QString& patientName);
// The toast of an accident insurer's invoice, which goes by letter.
QString accidentInsurerLetterToast(const QString& recipientName);

}  // namespace tolvane
