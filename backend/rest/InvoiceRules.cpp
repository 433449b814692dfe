/*
 * Keeps issued invoices and their items unchanged, keeps invoice numbers unique within a practice,
 * and builds the number's text. The checks look at the stored state, not at what the new row
 * claims, and throw an ApiError to stop the write. The clock for numbering can be replaced, and
 * that replacement is shared by the whole process behind a mutex.
 */
#include "rest/InvoiceRules.h"

#include "rest/QueryCompiler.h"

#include <QTimeZone>

#include <mutex>

namespace tolvane::backend {

namespace {

QString lowerText(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? fromStd(it->get<std::string>()).trimmed().toLower() : QString();
}

ApiError frozenError(const QString& what) {
  return ApiError{403, QStringLiteral("42501"),
                  QStringLiteral("an issued invoice is not changed: %1").arg(what), nullptr,
                  Json("A cancellation invoice takes it back.")};
}

bool isFreeColumn(const std::string& key) {
  for (const char* c : kIssuedInvoiceFreeColumns)
    if (key == c) return true;
  return false;
}

// The stored invoice of an id (none when there is none).
std::optional<Json> storedInvoice(SqlDb& db, qint64 id) {
  auto st = db.prepare(QStringLiteral("SELECT data FROM r_invoice WHERE id = ?"));
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return storedJson(st.text(0));
}

std::optional<qint64> parentInvoiceOf(const Json* item) {
  if (!item) return std::nullopt;
  const auto it = item->find("invoice_id");
  return it == item->end() ? std::nullopt : integerOf(*it);
}

// Guards the function in clockSlot; take it before touching the slot.
std::mutex clockMutex;
std::function<qint64()>& clockSlot() {
  static std::function<qint64()> clock;
  return clock;
}

}  // namespace

// Case and surrounding blanks do not matter, so " Paid " counts as paid. A row of type storno is
// frozen whatever its status.
bool isFrozenInvoice(const Json& invoice) {
  const QString status = lowerText(invoice, "status");
  return status == QLatin1String("issued") || status == QLatin1String("paid") ||
         status == QLatin1String("cancelled") || status == QLatin1String("canceled") ||
         lowerText(invoice, "type") == QLatin1String("storno");
}

void checkIssuedInvoiceFrozen(SqlDb& db, const TableDesc& t, const Json* old, const Json* row) {
  if (t.name == QLatin1String("invoice")) {
    // A new row is free (the server issues cancellation invoices itself);
    // what was stored decides.
    if (!old || !isFrozenInvoice(*old)) return;
    if (!row) throw frozenError(QStringLiteral("it is never deleted"));
    // Returns the first column of `from` that differs in `to`, leaving out the free ones. A column
    // missing from `to` counts as null, so dropping a null column is no change.
    auto changed = [&](const Json& from, const Json& to) -> std::optional<std::string> {
      for (auto it = from.begin(); it != from.end(); ++it) {
        if (isFreeColumn(it.key())) continue;
        const auto other = to.find(it.key());
        const Json after = other == to.end() ? Json(nullptr) : *other;
        if (it.value() != after) return it.key();
      }
      return std::nullopt;
    };
    // Both directions are needed: from {a: 1} to {a: 1, b: 2} the first pass finds nothing, and
    // only the second, which walks the new row, reports b.
    auto column = changed(*old, *row);
    if (!column) column = changed(*row, *old);
    if (column) throw frozenError(QStringLiteral("column %1 stays as issued").arg(fromStd(*column)));
    return;
  }
  if (t.name == QLatin1String("invoice_item")) {
    // The parent before and after the write: an item moved into or out of
    // an issued invoice changes it as much as an edit does.
    for (const auto parent : {parentInvoiceOf(old), parentInvoiceOf(row)}) {
      // An insert has no old parent and a delete no new one; an item without an integer invoice_id
      // has none to check either.
      if (!parent) continue;
      const auto invoice = storedInvoice(db, *parent);
      if (invoice && isFrozenInvoice(*invoice)) throw frozenError(QStringLiteral("its items stay as issued"));
    }
  }
}

void checkInvoiceNumberUnique(SqlDb& db, qint64 office, const Json* old, const Json* row) {
  if (!row) return;
  const auto it = row->find("public_invoice_number");
  if (it == row->end() || !it->is_string()) return;
  const QString number = fromStd(it->get<std::string>()).trimmed();
  if (number.isEmpty()) return;
  // An unchanged number skips the lookup, so other edits of the row are not held up by it.
  if (old && old->value("public_invoice_number", Json(nullptr)) == *it) return;
  // Keeps the row out of its own search: changing "R2501-7" to "R2501-7 " gets past the comparison
  // above, and the trimmed text would then match the stored row itself.
  const qint64 id = row->contains("id") ? integerOf((*row)["id"]).value_or(0) : 0;
  auto st = db.prepare(
      QStringLiteral("SELECT 1 FROM r_invoice WHERE office = ? AND id <> ? AND trim(data ->> '$.public_invoice_number') = ?"));
  st.bindAll({office, id, number});
  if (st.step())
    throw ApiError{409, QStringLiteral("23505"),
                   QStringLiteral("duplicate key value violates unique constraint \"invoice_public_invoice_number_key\""),
                   Json(toStd(QStringLiteral("Key (office_id, public_invoice_number)=(%1, %2) already exists.")
                                  .arg(office)
                                  .arg(number)))};
}

// Checks the parent once for a whole set of items, where checkIssuedInvoiceFrozen looks at single
// rows. A parent that is not stored passes.
void checkChildSetReplaceable(SqlDb& db, const TableDesc& child, qint64 parentId) {
  if (child.name != QLatin1String("invoice_item")) return;
  const auto invoice = storedInvoice(db, parentId);
  if (invoice && isFrozenInvoice(*invoice)) throw frozenError(QStringLiteral("its items stay as issued"));
}

// Year and month come from the Berlin date, not the UTC one: counter 7 issued on 2024-12-31 at
// 23:30 UTC falls on 1 January there and gives "R2501-7". The counter is not padded.
QString publicInvoiceNumberText(qint64 counter, const QDateTime& issuedAt) {
  const QDateTime berlin = issuedAt.toTimeZone(QTimeZone("Europe/Berlin"));
  const QDate day = berlin.date();
  return QStringLiteral("R%1%2-%3")
      .arg(day.year() % 100, 2, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(counter);
}

// Rows with a null or empty number stay out of the index, so a practice can hold many invoices not
// yet numbered.
QString invoiceNumberIndexes() {
  // The rules above refuse a second number before it is written; the index
  // keeps the promise should a write ever pass by them.
  return QStringLiteral(
      "CREATE UNIQUE INDEX IF NOT EXISTS r_invoice_public_number ON r_invoice"
      " (office, (data ->> '$.public_invoice_number'))"
      " WHERE (data ->> '$.public_invoice_number') IS NOT NULL AND (data ->> '$.public_invoice_number') <> '';");
}

// An empty function brings the system time back.
void setInvoiceNumberClock(std::function<qint64()> msecsNow) {
  std::lock_guard<std::mutex> hold(clockMutex);
  clockSlot() = std::move(msecsNow);
}

QDateTime invoiceNumberNow() {
  // Held while the clock function runs, so that function must not call invoiceNumberNow or
  // setInvoiceNumberClock: the mutex is not recursive.
  std::lock_guard<std::mutex> hold(clockMutex);
  const auto& clock = clockSlot();
  return clock ? QDateTime::fromMSecsSinceEpoch(clock(), Qt::UTC) : QDateTime::currentDateTimeUtc();
}

}  // namespace tolvane::backend
