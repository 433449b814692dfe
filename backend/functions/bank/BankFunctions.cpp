#include "functions/bank/BankFunctions.h"

#include "rest/BankMatching.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/QueryCompiler.h"

#include <QDate>
#include <QDateTime>
#include <QMultiHash>
#include <QSet>

#include <cmath>
#include <QRegularExpression>

namespace tolvane::backend {

namespace {

using namespace functionargs;

HttpReply notConfigured() {
  return FunctionRegistry::errorReply(503, QStringLiteral("bank_api_not_configured"),
                                      QStringLiteral("Hier ist kein Dienst für die Bankanbindung eingerichtet."));
}

// The practice the call is for: the caller's own; a body naming another is refused.
std::optional<qint64> callersPractice(const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId) return std::nullopt;
  const std::optional<qint64> named = idOf(call.body, "office_id");
  if (named && *named != *call.caller.officeId) return std::nullopt;
  return call.caller.officeId;
}

HttpReply adminOnlyThenUnavailable(Engine& engine, const FunctionCall& call) {
  const std::optional<qint64> office = callersPractice(call);
  if (!office || !engine.isAdminOf(call.caller, *office)) return adminRequired();
  return notConfigured();
}

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// "2026-03-11 00:00:00" (the bank's form) as ISO text; the text as given otherwise.
QString bankDateText(const QString& text) {
  QString iso = text.trimmed();
  if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  return iso;
}

QString textOrNumber(const Json& booking, const char* key) {
  if (!booking.is_object() || !booking.contains(key)) return {};
  const Json& v = booking[key];
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_number()) return fromStd(v.dump());
  return {};
}

// The issued invoices of a practice by their public numbers, for naming
// them in the purposes of many bookings: a number made of word characters
// and hyphens only (the common form) is one of the purpose's words or none,
// found by its word; a number of other characters is looked for as a whole
// word in each purpose.
class InvoiceNames {
 public:
  explicit InvoiceNames(const Json& invoices) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const Json& invoice : invoices) {
      if (textOf(invoice, "status").trimmed().toLower() != QLatin1String("issued")) continue;
      const QString number = textOf(invoice, "public_invoice_number").trimmed();
      if (number.isEmpty()) continue;
      const qsizetype at = qsizetype(issued_.size());
      issued_.push_back(invoice);
      if (plain.match(number).hasMatch()) {
        byWord_.insert(number, at);
        continue;
      }
      others_.emplace_back(QRegularExpression(QStringLiteral("(^|[^\\w-])") + QRegularExpression::escape(number) +
                                              QStringLiteral("($|[^\\w-])")),
                           at);
    }
  }

  // The issued invoice whose public number the purpose names as a whole
  // word, when exactly one does (two named: the staff decide).
  std::optional<Json> namedBy(const QString& purpose) const {
    static const QRegularExpression words(QStringLiteral("[A-Za-z0-9_-]+"));
    QSet<qsizetype> named;
    if (!byWord_.isEmpty())
      for (auto it = words.globalMatch(purpose); it.hasNext();)
        for (const qsizetype at : byWord_.values(it.next().captured(0))) named.insert(at);
    for (const auto& [word, at] : others_)
      if (word.match(purpose).hasMatch()) named.insert(at);
    if (named.size() != 1) return std::nullopt;
    return issued_[size_t(*named.begin())];
  }

 private:
  std::vector<Json> issued_;
  QMultiHash<QString, qsizetype> byWord_;
  std::vector<std::pair<QRegularExpression, qsizetype>> others_;
};

// The most a booking may move, as the statement reader keeps it.
constexpr double kMaxImportedEuros = 1000000.0;
constexpr int kImportBatchLimit = 500;

struct ImportCounts {
  qint64 inserted = 0;
  qint64 skipped = 0;
  qint64 total = 0;
};

// One booking of the practice as it is stored (the matching of
// BankMatching.h sets its status): a credit whose purpose names exactly one
// issued invoice is linked to it, and matched to it, which is the link a
// payment counts by.
Json bookingRow(qint64 office, Json row, const InvoiceNames& invoices) {
  row["office_id"] = office;
  row["matching_status"] = "unmatched";
  row["deleted"] = false;
  row.erase("invoice_id");
  row.erase("matched_invoice_id");
  row.erase("matched_public_invoice_number");
  if (bookingCents(row) > 0)
    if (const std::optional<Json> invoice = invoices.namedBy(textOf(row, "purpose"))) {
      row["invoice_id"] = invoice->at("id");
      row["matched_invoice_id"] = invoice->at("id");
      row["matched_public_invoice_number"] = invoice->value("public_invoice_number", Json());
    }
  return row;
}

// The hashes among `hashes` that stored bookings of the practice hold: the
// bookings of those hashes only, by the index of their hash, not every
// booking the practice ever imported.
QSet<QString> storedHashes(Engine& engine, qint64 office, const QStringList& hashes) {
  QSet<QString> known;
  const TableDesc* t = findTable(QStringLiteral("bank_transaction"));
  constexpr qsizetype kPerQuery = 400;
  for (qsizetype from = 0; from < hashes.size(); from += kPerQuery) {
    const QStringList part = hashes.mid(from, kPerQuery);
    if (!engine.db().isSqlite()) {
      // One look-up in the hash index per hash. Asked for a list of a few
      // hundred hashes at once, PostgreSQL's planner, without statistics
      // of the hashes yet (a practice's first large statement comes in
      // faster than the server analyses the table), reckons on most of the
      // bookings and reads every one of them, its JSON parsed again: a
      // batch cost more with every booking stored before it.
      std::vector<SqlValue> params;
      QStringList values;
      for (const QString& hash : part) {
        params.emplace_back(hash);
        values << QStringLiteral("(?)");
      }
      params.emplace_back(office);
      auto st = engine.db().prepare(
          QStringLiteral("SELECT h.hash FROM (VALUES %1) AS h (hash) CROSS JOIN LATERAL (SELECT 1 FROM %2 b"
                         " WHERE (b.data ->> '$.hash') = h.hash AND +b.office = ? LIMIT 1) AS stored")
              .arg(values.join(QLatin1Char(',')), rowTable(t->name)));
      st.bindAll(params);
      while (st.step()) known.insert(st.text(0));
      continue;
    }
    std::vector<SqlValue> params{SqlValue(office)};
    QStringList marks;
    for (const QString& hash : part) {
      params.emplace_back(hash);
      marks << QStringLiteral("?");
    }
    // "+office": the file's planner, without statistics, would rather read
    // every booking of the practice by its office index than look up the
    // few hundred hashes.
    const Json rows = engine.rows().readRows(
        *t, QStringLiteral("+office = ? AND (data ->> '$.hash') IN (%1)").arg(marks.join(QLatin1Char(','))), params,
        {}, -1, 0);
    for (const Json& row : rows) known.insert(textOf(row, "hash"));
  }
  return known;
}

// The bookings of a call that are new to the practice (neither stored nor
// named twice in the call), stored in their order; the others are counted
// as known. All in one transaction of the practice, which holds its write
// lock on PostgreSQL from the start (no other practice waits for it): the
// hashes are looked up under the lock the bookings are stored under, and
// the matching reads each invoice's booked total once and keeps it in step
// with every booking.
struct NewBookings {
  qint64 stored = 0;
  qint64 known = 0;
};

NewBookings storeNewBookings(Engine& engine, qint64 office, const std::vector<Json>& candidates, const Actor& actor) {
  NewBookings out;
  if (candidates.empty()) return out;
  const WriteScope scope(engine.db(), office);
  const TableDesc* t = findTable(QStringLiteral("bank_transaction"));
  const Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "POST", t->name, {}, {}, {}};
  SqlTransaction tx(engine.db());
  try {
    QStringList hashes;
    for (const Json& row : candidates) hashes << textOf(row, "hash");
    QSet<QString> seen = storedHashes(engine, office, hashes);
    const InvoiceNames invoices(engine.serviceRowsOfOffice(QStringLiteral("invoice"), office));
    std::vector<Json> fresh;
    for (const Json& row : candidates) {
      const QString hash = textOf(row, "hash");
      if (seen.contains(hash)) {
        ++out.known;
        continue;
      }
      seen.insert(hash);
      fresh.push_back(bookingRow(office, row, invoices));
    }
    // A few statements for the whole call, not some for every booking.
    out.stored = qint64(engine.rows().insertRows(ctx, *t, std::move(fresh)).size());
  } catch (const ApiError& e) {
    // As the service's other writes report a refused row.
    engine.rows().dropEvents();
    throw std::runtime_error(e.message.toStdString());
  } catch (...) {
    engine.rows().dropEvents();
    throw;
  }
  tx.commit();
  engine.flushEvents();
  return out;
}

ImportCounts importBookings(Engine& engine, qint64 office, const Json& bookings, const Actor& actor) {
  ImportCounts counts;
  std::vector<Json> candidates;
  for (const Json& booking : bookings) {
    ++counts.total;
    if (!booking.is_object()) {
      ++counts.skipped;
      continue;
    }
    const QString externalId = textOrNumber(booking, "id").trimmed();
    QString hash = textOrNumber(booking, "hash").trimmed();
    if (hash.isEmpty()) hash = externalId;
    if (hash.isEmpty()) {
      ++counts.skipped;
      continue;
    }
    candidates.push_back(
        Json{{"external_id", toStd(externalId.isEmpty() ? hash : externalId)},
             {"hash", toStd(hash)},
             {"amount", double(bookingCents(Json{{"amount", booking.value("betrag", Json())}})) / 100.0},
             {"currency", toStd(textOf(booking, "waehrung").isEmpty() ? QStringLiteral("EUR") : textOf(booking, "waehrung"))},
             {"purpose", toStd(textOf(booking, "verwendungszweck"))},
             {"booking_text", toStd(textOf(booking, "buchungstext"))},
             {"booking_date", toStd(bankDateText(textOf(booking, "buchungsdatum")))},
             {"value_date", toStd(bankDateText(textOf(booking, "wertstellungsdatum")))}});
  }
  const NewBookings fresh = storeNewBookings(engine, office, candidates, actor);
  counts.skipped += fresh.known;
  counts.inserted = fresh.stored;
  return counts;
}

// ---- imported statements ----

// A date of a statement record: "yyyy-MM-dd".
bool isRecordDate(const QString& text) {
  return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// A statement record as stored, or none when it is malformed (nothing of it is stored then).
std::optional<Json> statementBooking(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const QString hash = textOf(record, "hash").trimmed();
  const QString booked = textOf(record, "booking_date").trimmed();
  if (hash.isEmpty() || hash.size() > 200 || !isRecordDate(booked)) return std::nullopt;
  if (!record.contains("amount") || !record["amount"].is_number()) return std::nullopt;
  const double euros = record["amount"].get<double>();
  if (!std::isfinite(euros) || std::fabs(euros) > kMaxImportedEuros) return std::nullopt;
  QString valued = textOf(record, "value_date").trimmed();
  if (!isRecordDate(valued)) valued = booked;
  const QString currency = textOf(record, "currency").trimmed();
  Json row{{"external_id", toStd(hash)},
           {"hash", toStd(hash)},
           {"amount", double(std::llround(euros * 100.0)) / 100.0},
           {"currency", toStd(currency.isEmpty() ? QStringLiteral("EUR") : currency)},
           {"purpose", toStd(textOf(record, "purpose"))},
           {"booking_text", toStd(textOf(record, "booking_text"))},
           {"booking_date", toStd(booked)},
           {"value_date", toStd(valued)}};
  for (const char* key : {"counterparty_name", "counterparty_iban"}) {
    const QString text = textOf(record, key).trimmed();
    row[key] = text.isEmpty() ? Json(nullptr) : Json(toStd(text));
  }
  return row;
}

void writeSyncState(Engine& engine, qint64 office, const QString& error, const Actor& actor) {
  Json fields{{"last_attempt_at", toStd(nowText())}, {"last_error", toStd(error)}};
  if (error.isEmpty()) fields["last_fetched_at"] = toStd(nowText());
  const Json rows = engine.serviceRowsOfOffice(QStringLiteral("bank_sync_state"), office);
  if (!rows.empty()) {
    engine.serviceUpdate(QStringLiteral("bank_sync_state"), rows[0]["id"].get<qint64>(), fields, actor);
    return;
  }
  fields["office_id"] = office;
  engine.serviceInsert(QStringLiteral("bank_sync_state"), fields, actor);
}

HttpReply importStatement(Engine& engine, const FunctionCall& call) {
  const std::optional<qint64> office = callersPractice(call);
  if (!office) return refused(403, "not_member", "Das kann nur ein Benutzer dieser Praxis.");
  if (!call.body.is_object() || !call.body.contains("rows") || !call.body["rows"].is_array())
    return refused(400, "rows_required", "Die Anfrage enthält keine Buchungen (\"rows\").");
  const Json& records = call.body["rows"];
  if (records.size() > size_t(kImportBatchLimit))
    return refused(413, "too_many_rows", "Höchstens 500 Buchungen auf einmal.");
  std::vector<Json> candidates;
  qint64 invalid = 0;
  for (const Json& record : records) {
    if (std::optional<Json> row = statementBooking(record)) candidates.push_back(std::move(*row));
    else ++invalid;
  }
  const NewBookings fresh = storeNewBookings(engine, *office, candidates, call.actor);
  const qint64 inserted = fresh.stored, duplicates = fresh.known;
  // A statement with readable bookings brings the account's data up to date
  // as a fetch does (new and known bookings alike): the state the screens
  // and the reminder run read says so.
  if (!candidates.empty()) writeSyncState(engine, *office, QString(), call.actor);
  return ok(Json{{"ok", true}, {"inserted", inserted}, {"duplicates", duplicates}, {"invalid", invalid}});
}

HttpReply fetchFromTestResponse(Engine& engine, const FunctionCall& call, qint64 office) {
  Json newest;
  QString newestAt;
  for (const Json& row : engine.serviceRowsOfOffice(QStringLiteral("bank_api_dummy_response"), office)) {
    const QString at = textOf(row, "created_at");
    if (newest.is_null() || at >= newestAt) {
      newest = row;
      newestAt = at;
    }
  }
  const Json bookings = newest.is_object() && newest.contains("payload") && newest["payload"].is_array()
                            ? newest["payload"]
                            : Json::array();
  QString error;
  ImportCounts counts;
  try {
    counts = importBookings(engine, office, bookings, call.actor);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  writeSyncState(engine, office, error, call.actor);
  const Json summary{{"inserted", counts.inserted}, {"skipped", counts.skipped}, {"total", counts.total}};
  logBankApiCall(engine, office,
                       Json{{"step", "import"},
                            {"ok", error.isEmpty()},
                            {"http_status", error.isEmpty() ? 200 : 500},
                            {"duration_ms", 0},
                            {"request", "bank_api_dummy_response"},
                            {"response", toStd(jsonText(summary))},
                            {"error", error.isEmpty() ? Json(nullptr) : Json(toStd(error))}},
                       call.actor);
  if (!error.isEmpty()) return refused(500, "bank_import_failed", "Die Buchungen konnten nicht eingelesen werden.");
  return ok(Json{{"results", Json::array({summary})}});
}

}  // namespace

namespace {

bool isSecretKey(const QString& key) {
  static const QSet<QString> secrets{QStringLiteral("authorization"), QStringLiteral("access_token"),
                                     QStringLiteral("refresh_token"), QStringLiteral("password"),
                                     QStringLiteral("client_secret"), QStringLiteral("user_token")};
  return secrets.contains(key.toLower());
}

void redactJson(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isSecretKey(QString::fromStdString(it.key())))
        it.value() = "***";
      else
        redactJson(it.value());
    }
  } else if (value.is_array()) {
    for (Json& item : value) redactJson(item);
  }
}

}  // namespace

QString redactBankSecrets(const QString& text) {
  const std::string raw = text.toStdString();
  Json parsed = Json::parse(raw, nullptr, false);
  if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) {
    redactJson(parsed);
    return QString::fromStdString(parsed.dump());
  }
  // Headers, form bodies and messages: key: value, key=value, "key": "value", Bearer tokens.
  static const QRegularExpression pairs(
      QStringLiteral("(\\b(?:authorization|access_token|refresh_token|password|client_secret|user_token)\\b\"?\\s*[:=]\\s*\"?)"
                     "((?:bearer\\s+)?[^\"&\\s,;}]+)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bearer(QStringLiteral("(\\bbearer\\s+)[^\"&\\s,;}]+"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(pairs, QStringLiteral("\\1***"));
  out.replace(bearer, QStringLiteral("\\1***"));
  return out;
}

void logBankApiCall(Engine& engine, qint64 officeId, Json fields, const Actor& actor) {
  for (const char* key : {"request", "response", "error"})
    if (fields.contains(key) && fields[key].is_string())
      fields[key] = redactBankSecrets(QString::fromStdString(fields[key].get<std::string>())).toStdString();
  fields["office_id"] = officeId;
  engine.serviceInsert(QStringLiteral("bank_api_log"), fields, actor);
}

void installBankFunctions(FunctionRegistry& functions, Engine& engine, bool testResponses) {
  functions.add(QStringLiteral("connect_bank_account"),
                FunctionEntry{[&engine](const FunctionCall& call) { return adminOnlyThenUnavailable(engine, call); }});
  functions.add(QStringLiteral("disconnect_bank_account"),
                FunctionEntry{[&engine](const FunctionCall& call) { return adminOnlyThenUnavailable(engine, call); }});
  functions.add(QStringLiteral("fetch_bank_transactions"),
                FunctionEntry{[&engine, testResponses](const FunctionCall& call) {
                  const std::optional<qint64> office = callersPractice(call);
                  if (!office) return refused(403, "not_member", "Das kann nur ein Benutzer dieser Praxis.");
                  if (!testResponses) return notConfigured();
                  return fetchFromTestResponse(engine, call, *office);
                }});
  functions.add(QStringLiteral("import_bank_transactions"),
                FunctionEntry{[&engine](const FunctionCall& call) { return importStatement(engine, call); }});
  functions.setPracticeWrite(QStringLiteral("import_bank_transactions"),
                             [](Engine& writer, const FunctionCall& call) { return importStatement(writer, call); });
  // Proposing the columns of a statement asks an AI model: none runs here,
  // and the application then uses its own proposal.
  functions.addUnavailable(QStringLiteral("map_bank_import_columns"),
                           QStringLiteral("Die Spaltenzuordnung durch die KI ist hier nicht verfügbar."));
}

}  // namespace tolvane::backend
