/*
 * Keeps four sets of seen ids in memory and in one table, one row per bucket with the ids as a
 * JSON array. The first load creates the table and reads it; later calls answer from memory. The
 * write methods load first, return if nothing changed, store the rows, and only then update memory
 * and publish the whole state, so a failed database write leaves memory and listeners at the old
 * state.
 */
#include "db/InvoiceSeenStateStore.h"

#include "core/DateTime.h"
#include "core/Json.h"
#include "db/AppDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::db {

const char* const InvoiceSeenStateStore::kCreateStatement =
    "CREATE TABLE IF NOT EXISTS `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY KEY, `seen_ids_json` "
    "TEXT NOT NULL, `updated_at` INTEGER)";

std::optional<qint64> seenIdFromJson(const Json& element) {
  if (element.is_number_integer()) {
    // A value above 9223372036854775807 would turn negative when read as signed, so it is refused.
    if (element.is_number_unsigned() && element.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return std::nullopt;
    return element.get<qint64>();
  }
  if (element.is_number_float()) {
    const double v = element.get<double>();
    // Only values a 64-bit integer can hold; the whole part counts.
    if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18) return std::nullopt;
    // Rounds toward zero: 12.9 gives 12 and -3.7 gives -3. The bounds above keep the cast defined.
    return qint64(std::trunc(v));
  }
  if (element.is_string()) {
    bool ok = false;
    // The whole text must be an integer: "42" gives 42, while "42.5" gives nothing.
    const qint64 id = QString::fromStdString(element.get<std::string>()).toLongLong(&ok);
    if (ok) return id;
  }
  return std::nullopt;
}

namespace {

QSet<qint64> idsOf(const SqlValue& v) {
  QSet<qint64> out;
  const auto* text = std::get_if<QString>(&v);
  if (!text) return out;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_array()) return out;
  // A bad element is dropped alone and duplicates merge: [5, "5", 5.9, null] gives {5}.
  for (const auto& e : *parsed) {
    if (const auto id = seenIdFromJson(e)) out.insert(*id);
  }
  return out;
}

QString idsText(const QSet<qint64>& ids) {
  // QSet has no fixed order; sorting gives equal sets equal text, so {30, 4} is stored as 4, then
  // 30.
  QList<qint64> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  Json a = Json::array();
  for (qint64 id : sorted) a.push_back(id);
  return jsonText(a);
}

}  // namespace

InvoiceSeenStateStore::InvoiceSeenStateStore(AppDatabase& db)
    : db_(db), controller_(std::make_shared<StreamController<InvoiceSeenState>>()) {}

const InvoiceSeenState& InvoiceSeenStateStore::load() {
  if (loaded_) return state_;
  auto& c = db_.database();
  c.exec(QString::fromLatin1(kCreateStatement));
  InvoiceSeenState s;
  for (const auto& row : c.query(QStringLiteral("SELECT * FROM `invoice_seen_state`"))) {
    const auto* key = std::get_if<QString>(&row.value(QStringLiteral("bucket_key")));
    const QString bucket = key ? *key : QString();
    const QSet<qint64> ids = idsOf(row.value(QStringLiteral("seen_ids_json")));
    // Rows with another key are ignored, and a bucket without a row stays empty.
    if (bucket == QLatin1String(kCompletedPaid)) s.completedPaidInvoices = ids;
    else if (bucket == QLatin1String(kWaitingForPaymentOpen)) s.waitingForPaymentOpenInvoices = ids;
    else if (bucket == QLatin1String(kAbrechenbarCompleted)) s.abrechenbarCompleted = ids;
    else if (bucket == QLatin1String(kAbrechenbarStale)) s.abrechenbarStale = ids;
  }
  // Assigned only after the whole read succeeded; an exception before this leaves loaded_ false,
  // and the next call reads again.
  state_ = s;
  loaded_ = true;
  return state_;
}

void InvoiceSeenStateStore::writeRows(const QList<QPair<QString, QSet<qint64>>>& rows) {
  auto& c = db_.database();
  const qint64 now = DateTime::now().millisecondsSinceEpoch();
  // The two rows of writeAbrechenbar arrive in one call, so they share one transaction and one
  // timestamp.
  inTransaction(c, [&] {
    for (const auto& [bucket, ids] : rows) {
      c.execute(QStringLiteral("INSERT OR REPLACE INTO `invoice_seen_state` (`bucket_key`, `seen_ids_json`, "
                               "`updated_at`) VALUES (?1, ?2, ?3)"),
                {bucket, idsText(ids), now});
    }
  });
}

void InvoiceSeenStateStore::publish() { controller_->add(state_); }

void InvoiceSeenStateStore::writeCompletedPaid(const QSet<qint64>& ids) {
  load();
  if (state_.completedPaidInvoices == ids) return;
  writeRows({{QString::fromLatin1(kCompletedPaid), ids}});
  state_.completedPaidInvoices = ids;
  publish();
}

void InvoiceSeenStateStore::writeWaitingForPaymentOpen(const QSet<qint64>& ids) {
  load();
  if (state_.waitingForPaymentOpenInvoices == ids) return;
  writeRows({{QString::fromLatin1(kWaitingForPaymentOpen), ids}});
  state_.waitingForPaymentOpenInvoices = ids;
  publish();
}

void InvoiceSeenStateStore::writeAbrechenbar(const QSet<qint64>& completed, const QSet<qint64>& stale) {
  load();
  if (state_.abrechenbarCompleted == completed && state_.abrechenbarStale == stale) return;
  writeRows({{QString::fromLatin1(kAbrechenbarCompleted), completed}, {QString::fromLatin1(kAbrechenbarStale), stale}});
  state_.abrechenbarCompleted = completed;
  state_.abrechenbarStale = stale;
  publish();
}

void InvoiceSeenStateStore::clear() {
  load();
  db_.database().exec(QStringLiteral("DELETE FROM `invoice_seen_state`"));
  // loaded_ stays true, so the emptied table isn't read again. The state is published even if it
  // was already empty.
  state_ = InvoiceSeenState{};
  publish();
}

}  // namespace tolvane::db
