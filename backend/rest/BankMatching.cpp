#include "rest/BankMatching.h"

#include "rest/Request.h"
#include "rest/RowWriter.h"
#include "rest/Tables.h"

#include <cmath>
#include <optional>

namespace tolvane::backend {

namespace {

std::optional<qint64> idIn(const Json& row, const char* key) {
  if (!row.is_object() || !row.contains(key)) return std::nullopt;
  const Json& v = row[key];
  if (v.is_number_integer()) return v.get<qint64>();
  return std::nullopt;
}

QString textIn(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? fromStd(row[key].get<std::string>()) : QString();
}

QString statusOf(const Json& row, const char* key) { return textIn(row, key).trimmed().toLower(); }

const TableDesc& tableNamed(const char* name) {
  const TableDesc* t = findTable(QString::fromLatin1(name));
  if (!t) throw std::logic_error(std::string("no table ") + name);
  return *t;
}

Json invoiceRow(RowWriter& rows, qint64 invoiceId, qint64 office) {
  const Json found = rows.readRows(tableNamed("invoice"), QStringLiteral("id = ? AND office = ?"), {invoiceId, office},
                                   {}, 1, 0);
  return found.empty() ? Json() : found[0];
}

// The rows of `table` of the practice whose `column` names the invoice, in
// one query. Compared as text, as both engines write a stored value: a
// value of another kind (a text, a flag) names no invoice and stops
// nothing.
Json rowsNaming(RowWriter& rows, const char* table, const char* column, qint64 invoiceId, qint64 office) {
  return rows.readRows(tableNamed(table),
                       QStringLiteral("office = ? AND trim(data ->> '$.%1') = ?").arg(QLatin1String(column)),
                       {office, QString::number(invoiceId)}, {}, -1, 0);
}

// The net cents of the invoice's stored bookings: read once per
// transaction, then kept in step by followBankMatching. The net is stored
// beside the bookings and moved by every write of one, so that a statement
// of many batches reads one row a batch, not every booking the invoice
// has; it is summed from the bookings only where it is not stored yet.
qint64 storedNetCents(RowWriter& rows, qint64 invoiceId, qint64 office) {
  if (const std::optional<qint64> kept = rows.bookedNet(office, invoiceId)) return *kept;
  if (const std::optional<qint64> stored = rows.storedBookedNet(office, invoiceId)) {
    rows.keepBookedNet(office, invoiceId, *stored);
    return *stored;
  }
  // Only what the sum looks at: an invoice's bookings may be tens of
  // thousands.
  qint64 net = 0;
  const Json bookings = rows.readMembers(tableNamed("bank_transaction"),
                                         QStringLiteral("office = ? AND trim(data ->> '$.matched_invoice_id') = ?"),
                                         {office, QString::number(invoiceId)},
                                         {"matched_invoice_id", "amount", "deleted", "matching_status"});
  for (const Json& b : bookings)
    if (paidInvoiceOf(b) == invoiceId && countsAsPayment(b)) net += bookingCents(b);
  rows.storeBookedNet(office, invoiceId, net);
  rows.keepBookedNet(office, invoiceId, net);
  return net;
}

qint64 contributionTo(const Json* row, qint64 invoiceId) {
  if (!row || paidInvoiceOf(*row) != invoiceId || !countsAsPayment(*row)) return 0;
  return bookingCents(*row);
}

qint64 totalCentsOf(const Json& invoice) {
  const std::optional<qint64> total = idIn(invoice, "total_cents");
  return total.value_or(0);
}

// The fees of the invoice's booked dunning stages: the dunning run raises
// what the invoice asks by them, in their own rows beside the invoice.
qint64 dunningFeeCents(RowWriter& rows, qint64 invoiceId, qint64 office) {
  qint64 fees = 0;
  for (const Json& s : rowsNaming(rows, "invoice_dunning_step", "invoice_id", invoiceId, office)) {
    const bool deleted = s.contains("deleted") && s["deleted"].is_boolean() && s["deleted"].get<bool>();
    if (!deleted && idIn(s, "invoice_id") == invoiceId) fees += idIn(s, "fee_cents").value_or(0);
  }
  return fees;
}

// What the bookings must reach: the invoice's total with its dunning fees.
qint64 amountDueCents(RowWriter& rows, const Json& invoice, qint64 office) {
  const std::optional<qint64> id = idIn(invoice, "id");
  return totalCentsOf(invoice) + (id ? dunningFeeCents(rows, *id, office) : 0);
}

// The invoice (null when there is none) and what it asks, read once per
// transaction: a statement's bookings naming one invoice read it once, not
// twice per booking.
std::pair<Json, qint64> invoiceAndDue(RowWriter& rows, qint64 invoiceId, qint64 office) {
  if (const std::pair<Json, qint64>* kept = rows.keptInvoice(office, invoiceId)) return *kept;
  Json invoice = invoiceRow(rows, invoiceId, office);
  const qint64 due = invoice.is_null() ? 0 : amountDueCents(rows, invoice, office);
  rows.keepInvoice(office, invoiceId, invoice, due);
  return {std::move(invoice), due};
}

// An invoice marked paid by hand names that in its notes (when the notes
// are readable here: an encrypted note tells nothing).
bool markedPaidByHand(const Json& invoice) {
  const std::optional<Json> notes = parseJsonText(textIn(invoice, "notes"));
  return notes && notes->is_object() && notes->contains("manual_payment_marked_at") &&
         !(*notes)["manual_payment_marked_at"].is_null();
}

}  // namespace

std::optional<qint64> paidInvoiceOf(const Json& row) { return idIn(row, "matched_invoice_id"); }

bool countsAsPayment(const Json& row) {
  const bool deleted = row.is_object() && row.contains("deleted") && row["deleted"].is_boolean() &&
                       row["deleted"].get<bool>();
  return row.is_object() && !deleted && statusOf(row, "matching_status") != QLatin1String("other_output");
}

namespace {

// The amount in euros, when it is one in the money range.
std::optional<double> eurosOf(const Json& v) {
  double euros = 0;
  if (v.is_number()) {
    euros = v.get<double>();
  } else if (v.is_string()) {
    bool ok = false;
    euros = fromStd(v.get<std::string>()).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(euros) || std::fabs(euros) > kMaxBookingEuros) return std::nullopt;
  return euros;
}

}  // namespace

qint64 bookingCents(const Json& row) {
  if (!row.is_object() || !row.contains("amount")) return 0;
  const std::optional<double> euros = eurosOf(row["amount"]);
  return euros ? std::llround(*euros * 100.0) : 0;
}

void checkBookingAmount(const Json& row) {
  if (!row.is_object() || !row.contains("amount") || row["amount"].is_null()) return;
  if (!eurosOf(row["amount"]))
    throw ApiError{400, QStringLiteral("22003"),
                   QStringLiteral("amount %1 is no amount of money (a finite number of at most %2 euros either way)")
                       .arg(sqlValueText(row["amount"]))
                       .arg(QString::number(kMaxBookingEuros, 'f', 2))};
}

QString bookedNetSchema() {
  return QStringLiteral(
      "CREATE TABLE IF NOT EXISTS invoice_booked_net (office bigint NOT NULL, invoice bigint NOT NULL,"
      " cents bigint NOT NULL, PRIMARY KEY (office, invoice));");
}

QString bankMatchingSchema() {
  return bookedNetSchema() + QStringLiteral(
      "CREATE INDEX IF NOT EXISTS r_bank_transaction_paid_invoice ON r_bank_transaction"
      " (office, trim(data ->> '$.matched_invoice_id'));"
      "CREATE INDEX IF NOT EXISTS r_bank_transaction_hash ON r_bank_transaction ((data ->> '$.hash'));"
      "CREATE INDEX IF NOT EXISTS r_invoice_dunning_step_invoice ON r_invoice_dunning_step"
      " (office, trim(data ->> '$.invoice_id'));");
}

void deriveBankMatching(RowWriter& rows, const TableDesc& t, const Json* old, const Json& written, Json& row,
                        qint64 office) {
  if (!hasTableRule(t.name, TableRuleKind::BankTransactionMatching)) return;
  if (!written.contains("matched_invoice_id") && !written.contains("invoice_id")) return;
  const std::optional<qint64> link = paidInvoiceOf(row);
  if (!link) {
    if (statusOf(row, "matching_status") != QLatin1String("other_output")) row["matching_status"] = "unmatched";
    return;
  }
  const auto [invoice, due] = invoiceAndDue(rows, *link, office);
  if (invoice.is_null()) {
    row["matching_status"] = "amount_mismatch";
    return;
  }
  // The stored bookings without this one as stored before the write.
  const qint64 net = storedNetCents(rows, *link, office) - contributionTo(old, *link) +
                     (countsAsPayment(row) ? bookingCents(row) : 0);
  row["matching_status"] = net == due ? "matched" : "amount_mismatch";
}

void followBankDelete(RowWriter& rows, const TableDesc& t, const Json& old, qint64 office) {
  if (!hasTableRule(t.name, TableRuleKind::BankTransactionMatching)) return;
  if (const std::optional<qint64> id = paidInvoiceOf(old)) rows.moveBookedNet(office, *id, -contributionTo(&old, *id));
}

void followBankMatching(RowWriter& rows, const Request& ctx, const TableDesc& t, const Json* old, const Json& written,
                        const Json& row, qint64 office) {
  if (!hasTableRule(t.name, TableRuleKind::BankTransactionMatching)) return;
  const bool linkWritten = written.contains("matched_invoice_id") || written.contains("invoice_id");
  QList<qint64> invoices;
  for (const std::optional<qint64> id : {old ? paidInvoiceOf(*old) : std::nullopt, paidInvoiceOf(row)})
    if (id && !invoices.contains(*id)) invoices << *id;
  const Request service{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, ctx.actor, "PATCH", QStringLiteral("invoice"),
                        {}, {}, {}};
  // The kept nets follow the write just stored.
  for (const qint64 id : invoices) rows.moveBookedNet(office, id, contributionTo(&row, id) - contributionTo(old, id));
  for (const qint64 id : invoices) {
    const auto [invoice, total] = invoiceAndDue(rows, id, office);
    if (invoice.is_null()) continue;
    if (totalCentsOf(invoice) <= 0) continue;  // a credit note or an empty invoice is not paid by bookings
    const qint64 now = storedNetCents(rows, id, office);
    const qint64 before = now - contributionTo(&row, id) + contributionTo(old, id);
    if (now == before && !linkWritten) continue;
    const QString status = statusOf(invoice, "status");
    if (status == QLatin1String("issued") && now >= total) {
      rows.updateRow(service, tableNamed("invoice"), invoice, Json{{"status", "paid"}});
    } else if (status == QLatin1String("paid") && now < total && before >= total && !markedPaidByHand(invoice)) {
      rows.updateRow(service, tableNamed("invoice"), invoice, Json{{"status", "issued"}});
    }
  }
}

}  // namespace tolvane::backend
