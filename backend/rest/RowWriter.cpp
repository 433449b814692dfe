#include "rest/RowWriter.h"

#include "engines/PgSql.h"
#include "rest/AppointmentRules.h"
#include "rest/BankMatching.h"
#include "rest/Policy.h"
#include "rest/QueryCompiler.h"

#include "core/DateTime.h"
#include "model/FieldCipher.h"

#include <algorithm>
#include <atomic>

namespace tolvane::backend {

RowWriter::RowWriter(SqlDb& db, Policy& policy) : db_(db), policy_(policy) {}

namespace {

// The largest id a client may give a row. Ids travel as JSON numbers (exact
// up to 2^53 in every reader), and the shared sequence keeps room to count
// on past every id a client named.
constexpr qint64 kMaxClientId = (qint64(1) << 53) - 1;

// A page's text is given room for at most this many rows at once.
constexpr qint64 kReservedPageRows = 10'000;

// A read whose answer is at least this large filled the connection's page
// cache with pages of rows that the next pages of a load no longer read.
constexpr qsizetype kReleasingAnswerBytes = 512 * 1024;

}  // namespace

QString RowWriter::nextStamp(qint64 practice) {
  qint64 now = nowMicros();
  if (PgConnection* pg = db_.postgres()) {
    now = pg->nextStamp(practice, now);
    lastStamp_ = std::max(lastStamp_, now);
    return timestampText(now);
  }
  // The engines of one process (its request threads) write the one file
  // one transaction at a time and share this count, so that a later commit
  // never bears an earlier stamp.
  static std::atomic<qint64> last{0};
  qint64 seen = last.load();
  for (;;) {
    const qint64 next = std::max(now, seen + 1);
    if (last.compare_exchange_weak(seen, next)) {
      now = next;
      break;
    }
  }
  lastStamp_ = now;
  return timestampText(now);
}

qint64 RowWriter::lockFor(const Request& ctx, const TableDesc& t, const Json& row) {
  if (db_.isSqlite()) return 0;
  // A member's rows of the practice tables are of the member's practice
  // (the policy refuses others), whose lock the request took at its start.
  const bool practiceRow = t.ownership == Ownership::Office || t.ownership == Ownership::Practice ||
                           t.ownership == Ownership::Child || t.ownership == Ownership::Audit;
  qint64 practice = 0;
  if (!ctx.isService() && practiceRow && ctx.caller.officeId) practice = *ctx.caller.officeId;
  else practice = policy_.officeOfRow(t, row).value_or(0);
  db_.lockPractice(practice);
  return practice;
}

qint64 RowWriter::nextId(const QString& table, std::optional<qint64> explicitId) {
  if (!explicitId && reservedIdsTransaction_ == db_.transactionsBegun()) {
    const auto reserved = reservedIds_.find(table);
    if (reserved != reservedIds_.end() && !reserved->second.empty()) {
      const qint64 id = reserved->second.front();
      reserved->second.pop_front();
      return id;
    }
  }
  if (!db_.isSqlite()) {
    // The counter runs outside the transaction (SqlDb::countOn): inserts
    // of different practices into one table go on side by side.
    if (explicitId) {
      db_.countOn(table, *explicitId);
      return *explicitId;
    }
    // Each value comes with whether a stored row holds it already (from a
    // database whose rows ran ahead of the count): such ids are stepped over.
    auto next = [&] {
      try {
        return db_.countOnAndCheck(table, rowTable(table));
      } catch (const SqlError& e) {
        // 22003: the count stands at the end of the range.
        if (!QByteArray(e.what()).startsWith("22003")) throw;
      }
      // A database from before client ids were bounded: count on from the
      // ids in the lower half of the range instead of wrapping.
      auto top = db_.prepare(QStringLiteral("SELECT coalesce(max(id), 0) FROM %1 WHERE id <= ?").arg(rowTable(table)));
      top.bind(1, std::numeric_limits<qint64>::max() / 2);
      top.step();
      db_.restartCounterAtEnd(table, top.int64(0));
      return db_.countOnAndCheck(table, rowTable(table));
    };
    auto [id, taken] = next();
    while (taken) std::tie(id, taken) = next();
    return id;
  }
  auto st = db_.prepare(QStringLiteral("SELECT value FROM id_sequence WHERE name = ?"));
  st.bind(1, table);
  qint64 current = 0;
  if (st.step()) current = st.int64(0);
  if (current == std::numeric_limits<qint64>::max()) {
    // A data file from before client ids were bounded: count on from the
    // ids in the lower half of the range instead of wrapping.
    auto top = db_.prepare(QStringLiteral("SELECT coalesce(max(id), 0) FROM %1 WHERE id <= ?").arg(rowTable(table)));
    top.bind(1, std::numeric_limits<qint64>::max() / 2);
    top.step();
    current = top.int64(0);
  }
  // Client ids are at most kMaxClientId, so the sequence never reaches the
  // end of the range by them; counting up one by one it never will.
  qint64 id = explicitId ? *explicitId : current + 1;
  if (!explicitId) {
    // Stored ids above the count (from such a file) are stepped over.
    auto taken = [&](qint64 candidate) {
      auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(table)));
      st.bind(1, candidate);
      return st.step();
    };
    while (taken(id)) ++id;
  }
  auto up = db_.prepare(QStringLiteral(
      "INSERT INTO id_sequence (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value"));
  up.bindAll({table, std::max(current, id)});
  up.run();
  return id;
}

std::optional<qint64> RowWriter::bookedNet(qint64 office, qint64 invoice) {
  if (bookedNetsTransaction_ != db_.transactionsBegun()) return std::nullopt;
  const auto it = bookedNets_.find({office, invoice});
  if (it == bookedNets_.end()) return std::nullopt;
  return it->second;
}

void RowWriter::keepBookedNet(qint64 office, qint64 invoice, qint64 cents) {
  if (bookedNetsTransaction_ != db_.transactionsBegun()) {
    bookedNets_.clear();
    bookedNetsTransaction_ = db_.transactionsBegun();
  }
  bookedNets_[{office, invoice}] = cents;
}

void RowWriter::moveBookedNet(qint64 office, qint64 invoice, qint64 byCents) {
  if (byCents == 0) return;
  if (bookedNetsTransaction_ == db_.transactionsBegun()) {
    const auto it = bookedNets_.find({office, invoice});
    if (it != bookedNets_.end()) it->second += byCents;
  }
  if (keepingInserts_) {
    keptNetMoves_[{office, invoice}] += byCents;
    return;
  }
  // A net not stored yet is summed from the bookings when it is asked for.
  db_.runLater(QStringLiteral("UPDATE invoice_booked_net SET cents = cents + ? WHERE office = ? AND invoice = ?"),
               {byCents, office, invoice});
}

std::optional<qint64> RowWriter::storedBookedNet(qint64 office, qint64 invoice) {
  flushInserts();
  auto st = db_.prepare(QStringLiteral("SELECT cents FROM invoice_booked_net WHERE office = ? AND invoice = ?"));
  st.bindAll({office, invoice});
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

void RowWriter::storeBookedNet(qint64 office, qint64 invoice, qint64 cents) {
  db_.runLater(QStringLiteral("INSERT INTO invoice_booked_net (office, invoice, cents) VALUES (?, ?, ?)"
                              " ON CONFLICT (office, invoice) DO UPDATE SET cents = excluded.cents"),
               {office, invoice, cents});
}

const std::pair<Json, qint64>* RowWriter::keptInvoice(qint64 office, qint64 invoice) {
  if (keptInvoicesTransaction_ != db_.transactionsBegun()) return nullptr;
  const auto it = keptInvoices_.find({office, invoice});
  return it == keptInvoices_.end() ? nullptr : &it->second;
}

void RowWriter::keepInvoice(qint64 office, qint64 invoice, Json row, qint64 dueCents) {
  if (keptInvoicesTransaction_ != db_.transactionsBegun()) {
    keptInvoices_.clear();
    keptInvoicesTransaction_ = db_.transactionsBegun();
  }
  keptInvoices_[{office, invoice}] = {std::move(row), dueCents};
}

void RowWriter::reserveIds(const QString& table, qint64 count) {
  if (count <= 0) return;
  if (reservedIdsTransaction_ != db_.transactionsBegun()) {
    reservedIds_.clear();
    reservedIdsTransaction_ = db_.transactionsBegun();
  }
  qint64 first = 0;
  qint64 last = 0;
  if (!db_.isSqlite()) {
    try {
      last = db_.countOnBy(table, count);
    } catch (const SqlError&) {
      return;  // at the end of the range: nextId steps on one by one
    }
    first = last - count + 1;
  } else {
    auto st = db_.prepare(QStringLiteral("SELECT value FROM id_sequence WHERE name = ?"));
    st.bind(1, table);
    const qint64 current = st.step() ? st.int64(0) : 0;
    // A file whose count stands at the end (from before ids were bounded)
    // is nextId's to count on from.
    if (current > std::numeric_limits<qint64>::max() / 2) return;
    first = current + 1;
    last = current + count;
    auto up = db_.prepare(QStringLiteral(
        "INSERT INTO id_sequence (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value"));
    up.bindAll({table, last});
    up.run();
  }
  // Stored ids within the range (a database whose rows ran ahead of the
  // count) are left out, as nextId steps over them.
  QSet<qint64> taken;
  auto st = db_.prepare(QStringLiteral("SELECT id FROM %1 WHERE id BETWEEN ? AND ?").arg(rowTable(table)));
  st.bindAll({first, last});
  while (st.step()) taken.insert(st.int64(0));
  std::deque<qint64>& ids = reservedIds_[table];
  for (qint64 id = first; id <= last; ++id)
    if (!taken.contains(id)) ids.push_back(id);
}

void RowWriter::insertStored(const QString& table, qint64 id, qint64 office, const QString& text) {
  if (keepingInserts_) {
    keptInserts_.push_back({table, id, office, text});
    return;
  }
  db_.runLater(QStringLiteral("INSERT INTO %1 (id, office, data) VALUES (?, ?, ?)").arg(rowTable(table)),
               {id, office ? SqlValue(office) : SqlValue(nullptr), text});
}

void RowWriter::flushInserts() {
  // The nets move after the bookings' inserts were queued: both are written
  // before anything is read again.
  std::map<std::pair<qint64, qint64>, qint64> moves = std::move(keptNetMoves_);
  keptNetMoves_.clear();
  const auto moveNets = [&] {
    for (const auto& [key, cents] : moves)
      if (cents != 0)
        db_.runLater(QStringLiteral("UPDATE invoice_booked_net SET cents = cents + ? WHERE office = ? AND invoice = ?"),
                     {cents, key.first, key.second});
  };
  if (keptInserts_.empty()) {
    moveNets();
    return;
  }
  std::vector<KeptInsert> kept = std::move(keptInserts_);
  keptInserts_.clear();
  // A few hundred rows a statement: well within either engine's number of
  // parameters.
  constexpr size_t kRowsPerStatement = 250;
  std::map<QString, std::vector<const KeptInsert*>> byTable;
  for (const KeptInsert& k : kept) byTable[k.table].push_back(&k);
  for (const auto& [table, rows] : byTable) {
    for (size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
      const size_t to = std::min(rows.size(), from + kRowsPerStatement);
      QString sql = QStringLiteral("INSERT INTO %1 (id, office, data) VALUES ").arg(rowTable(table));
      std::vector<SqlValue> values;
      values.reserve(3 * (to - from));
      for (size_t i = from; i < to; ++i) {
        if (i > from) sql += QLatin1Char(',');
        sql += QStringLiteral("(?, ?, ?)");
        values.emplace_back(rows[i]->id);
        values.push_back(rows[i]->office ? SqlValue(rows[i]->office) : SqlValue(nullptr));
        values.emplace_back(rows[i]->text);
      }
      db_.runLater(sql, values);
    }
  }
  moveNets();
}

std::vector<ChangeEvent> RowWriter::takeEvents() {
  auto events = std::move(pending_);
  pending_.clear();
  return events;
}

namespace {

// A string's JSON text as Json::dump writes it; text with bytes beyond
// ASCII goes through dump itself, which also checks the UTF-8.
void appendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t mark = out.size();
  out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    if (c >= 0x80) {
      out.resize(mark);
      out += Json(text).dump();
      return;
    }
    out.append(run, std::size_t(p - run));
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xf];
        out += kHex[c & 0xf];
    }
  }
  out.append(run, std::size_t(end - run));
  out += '"';
}

// A value's JSON text as Json::dump writes it (compact, keys in order):
// numbers with a fraction through dump itself.
void appendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::string: appendJsonString(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        appendJson(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    default: out += value.dump();
  }
}

}  // namespace

QString storedText(const Json& value) {
  std::string out;
  appendJson(out, value);
  return QString::fromStdString(out);
}

namespace {

const Json kNull = nullptr;

const Json& columnOf(const Json* row, const std::string& key) {
  if (!row) return kNull;
  const auto it = row->find(key);
  return it == row->end() ? kNull : *it;
}

// The "changes" object of a history row: each column with its old and new
// value, columns of the old row first; an update leaves out the columns it
// did not change and its own "updated_at".
// What the history keeps of a column's value: the value itself, but for an
// encrypted column one the server wrote in clear (a mail's text naming the
// patient), which is kept under the practice's key, or left out without one.
// Whether `value` of column `key` is one the server holds in clear where the
// column is kept encrypted: not null, not empty, not sealed already.
bool isClearValueOfEncryptedColumn(const EncryptedColumns& encrypted, const std::string& key, const Json& value) {
  if (value.is_null() || FieldCipher::isEncrypted(value)) return false;
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return false;
  const QString column = fromStd(key);
  return encrypted.textColumns.contains(column) || encrypted.jsonColumns.contains(column);
}

Json sealedUnder(const FieldCipher& cipher, const Json& value) {
  const QString plain = value.is_string() ? fromStd(value.get<std::string>()) : jsonText(value);
  return toStd(cipher.encryptValue(plain));
}

struct HistoryValues {
  const EncryptedColumns* encrypted = nullptr;
  // The practice's cipher, asked for only when a value in clear needs it.
  std::function<std::shared_ptr<const FieldCipher>()> cipherOf;
  mutable std::optional<std::shared_ptr<const FieldCipher>> cipher;
  Json operator()(const std::string& key, const Json& value) const {
    if (!encrypted || !isClearValueOfEncryptedColumn(*encrypted, key, value)) return value;
    if (!cipher) cipher = cipherOf ? cipherOf() : nullptr;
    if (!*cipher) return nullptr;
    return sealedUnder(**cipher, value);
  }
};

void appendAuditChanges(std::string& out, bool update, const Json* old, const Json* now, const HistoryValues& kept) {
  out += '{';
  bool first = true;
  auto add = [&](const std::string& key) {
    const Json& a = columnOf(old, key);
    const Json& b = columnOf(now, key);
    if (update && (a == b || key == "updated_at")) return;
    if (!first) out += ',';
    first = false;
    appendJsonString(out, key);
    out += R"(:{"old":)";
    appendJson(out, kept(key, a));
    out += R"(,"new":)";
    appendJson(out, kept(key, b));
    out += '}';
  };
  if (old && old->is_object())
    for (auto it = old->begin(); it != old->end(); ++it) add(it.key());
  if (now && now->is_object())
    for (auto it = now->begin(); it != now->end(); ++it)
      if (!old || !old->is_object() || !old->contains(it.key())) add(it.key());
  out += '}';
}

void appendOptionalText(std::string& out, const char* key, const QString& text) {
  out += ',';
  out += key;
  out += ':';
  if (text.isEmpty()) out += "null";
  else appendJsonString(out, toStd(text));
}

}  // namespace

// The mails the server writes name patients in their addresses, subjects
// and texts; they are kept under the practice's key as a device keeps what
// it writes, so that a database dump (PostgreSQL's above all) does not read
// them. A practice without a key yet keeps them in clear, as its devices
// have nothing to open them with either.
bool RowWriter::sealsServerWrites(const TableDesc& t) { return t.name == QLatin1String("sent_email"); }

void RowWriter::sealServerValues(const Request& ctx, const TableDesc& t, qint64 office, Json& row) {
  if (!ctx.isService() || !office || !practiceCipher_ || !sealsServerWrites(t) || !row.is_object()) return;
  const EncryptedColumns encrypted = FieldCipher::encryptedColumnsOf(t.name);
  std::shared_ptr<const FieldCipher> cipher;
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (!isClearValueOfEncryptedColumn(encrypted, it.key(), it.value())) continue;
    if (!cipher) cipher = practiceCipher_(office);
    if (!cipher) return;
    *it = sealedUnder(*cipher, it.value());
  }
}

namespace {

// The inbox is the maker's, not part of the practice's history.
bool hasHistory(const TableDesc& t) {
  return t.ownership != Ownership::Audit && t.ownership != Ownership::Inbox && !t.userInsertOnly;
}

}  // namespace

void RowWriter::countHistoryAhead(const TableDesc& t) {
  // The history row's id is asked for while the row is checked and written
  // (a round trip less on PostgreSQL; nothing on the file).
  if (!hasHistory(t)) return;
  if (reservedIdsTransaction_ == db_.transactionsBegun()) {
    const auto reserved = reservedIds_.find(QStringLiteral("audit_log"));
    if (reserved != reservedIds_.end() && !reserved->second.empty()) return;
  }
  db_.countAhead(QStringLiteral("audit_log"), rowTable(QStringLiteral("audit_log")));
}

void RowWriter::audit(const Request& ctx, const TableDesc& t, const QString& op, qint64 office, const Json* old,
                      const Json* now) {
  if (!hasHistory(t)) return;
  const qint64 recordId = columnOf(now ? now : old, "id").get<qint64>();
  const qint64 id = nextId(QStringLiteral("audit_log"), std::nullopt);
  const std::string stamp = toStd(nextStamp(clock_));
  // The history row's text is written directly, in the key order and form a
  // JSON object of these fields would be written in: a row is written on
  // every change, and building the whole object first cost more than the
  // change itself.
  std::string text = R"({"id":)";
  text += std::to_string(id);
  text += R"(,"office_id":)";
  text += office ? std::to_string(office) : std::string("null");
  text += R"(,"table_name":)";
  appendJsonString(text, toStd(t.name));
  text += R"(,"record_id":)";
  text += std::to_string(recordId);
  text += R"(,"operation":)";
  appendJsonString(text, toStd(op));
  text += R"(,"subject_label":null,"changes":)";
  const EncryptedColumns encrypted = FieldCipher::encryptedColumnsOf(t.name);
  HistoryValues kept;
  if (!encrypted.isEmpty()) {
    kept.encrypted = &encrypted;
    kept.cipherOf = [this, office]() -> std::shared_ptr<const FieldCipher> {
      return office && practiceCipher_ ? practiceCipher_(office) : nullptr;
    };
  }
  appendAuditChanges(text, op == QLatin1String("update"), old, now, kept);
  appendOptionalText(text, R"("actor_name")", ctx.actor.name);
  appendOptionalText(text, R"("actor_role")", ctx.actor.role);
  appendOptionalText(text, R"("source")", ctx.actor.source);
  appendOptionalText(text, R"("user_id")", ctx.caller.userId);
  text += R"(,"created_at":)";
  appendJsonString(text, stamp);
  text += R"(,"updated_at":)";
  appendJsonString(text, stamp);
  text += '}';
  // Nothing reads its answer: on PostgreSQL it goes with the next statement.
  insertStored(QStringLiteral("audit_log"), id, office, QString::fromStdString(text));
}

// ---- row operations -----------------------------------------------------------

namespace {

// A write of an invoice or of a dunning stage changes what an invoice asks.
void forgetInvoicesOnWrite(RowWriter& rows, const TableDesc& t) {
  if (t.name == QLatin1String("invoice") || t.name == QLatin1String("invoice_dunning_step")) rows.forgetKeptInvoices();
}

}  // namespace

Json RowWriter::insertRow(const Request& ctx, const TableDesc& t, Json input) {
  if (!input.is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")};
  if (!ctx.isService() && !t.userInsert) throw permissionError(ctx.caller, t.name);
  for (auto it = input.begin(); it != input.end(); ++it)
    if (!isIdentifier(fromStd(it.key())))
      throw ApiError{400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                         .arg(fromStd(it.key()), t.name)};
  // A practice's own rows default to the caller's practice.
  if (t.ownership == Ownership::Practice && ctx.caller.officeId &&
      (!input.contains("office_id") || input["office_id"].is_null()))
    input["office_id"] = *ctx.caller.officeId;
  // The sender of an inbox row is the verified account, never the client's word.
  if (t.ownership == Ownership::Inbox && !ctx.isService())
    input["user_email"] = ctx.caller.role == Caller::Role::User && !ctx.caller.email.isEmpty()
                              ? Json(toStd(ctx.caller.email))
                              : Json(nullptr);
  std::optional<qint64> explicitId;
  if (input.contains("id") && !input["id"].is_null()) {
    if (!input["id"].is_number_integer())
      throw ApiError{400, QStringLiteral("22P02"),
                     QStringLiteral("invalid input syntax for type bigint: \"%1\"").arg(sqlValueText(input["id"]))};
    explicitId = integerOf(input["id"]);
    if (!explicitId || *explicitId < 1 || *explicitId > kMaxClientId)
      throw ApiError{400, QStringLiteral("22003"),
                     QStringLiteral("id %1 is out of range (1 to %2)").arg(sqlValueText(input["id"])).arg(kMaxClientId)};
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(t.name)));
    st.bind(1, *explicitId);
    if (st.step())
      throw ApiError{409, QStringLiteral("23505"),
                     QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.name),
                     Json(toStd(QStringLiteral("Key (id)=(%1) already exists.").arg(*explicitId)))};
  }
  forgetInvoicesOnWrite(*this, t);
  clock_ = lockFor(ctx, t, input);
  const QString stamp = nextStamp(clock_);
  Json row;
  row["id"] = 0;
  for (auto it = input.begin(); it != input.end(); ++it)
    if (it.key() != "id") row[it.key()] = it.value();
  if (!row.contains("created_at") || row["created_at"].is_null() || (t.serverCreatedAt && !ctx.isService()))
    row["created_at"] = toStd(stamp);
  row["updated_at"] = toStd(stamp);
  // The id is taken only once the row passed every check.
  row["id"] = explicitId.value_or(std::numeric_limits<qint64>::max());
  qint64 office = 0;
  if (t.ownership == Ownership::Office && !explicitId) {
    row["id"] = nextId(t.name, std::nullopt);
    explicitId = row["id"].get<qint64>();
  }
  policy_.checkWrite(ctx, t, nullptr, row, &office);
  sealServerValues(ctx, t, office, row);
  row["id"] = nextId(t.name, explicitId);
  countHistoryAhead(t);
  deriveBankMatching(*this, t, nullptr, row, row, office);
  if (t.name == QLatin1String("appointment")) {
    const AppointmentSpan span = appointmentSpanOf(row);
    db_.runLater(QStringLiteral("INSERT INTO r_appointment (id, office, data, start_us, end_us) VALUES (?, ?, ?, ?, ?)"),
                 {row["id"].get<qint64>(), office ? SqlValue(office) : SqlValue(nullptr), storedText(row),
                  spanValue(span.start), spanValue(span.end)});
  } else {
    insertStored(t.name, row["id"].get<qint64>(), office, storedText(row));
  }
  audit(ctx, t, QStringLiteral("insert"), office, nullptr, &row);
  pending_.push_back({t.name, QStringLiteral("INSERT"), office, row, Json::object(), nullptr});
  followBankMatching(*this, ctx, t, nullptr, row, row, office);
  return row;
}

Json RowWriter::updateRow(const Request& ctx, const TableDesc& t, const Json& old, const Json& fields) {
  Json row = old;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (!isIdentifier(fromStd(it.key())))
      throw ApiError{400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                         .arg(fromStd(it.key()), t.name)};
    if (it.key() == "id" && it.value() != old["id"])
      throw ApiError{400, QStringLiteral("42501"), QStringLiteral("the id of a row cannot be changed")};
    if (it.key() == "created_at" && t.serverCreatedAt && !ctx.isService()) continue;
    row[it.key()] = it.value();
  }
  flushInserts();
  forgetInvoicesOnWrite(*this, t);
  clock_ = lockFor(ctx, t, old);
  countHistoryAhead(t);
  row["updated_at"] = toStd(nextStamp(clock_));
  qint64 office = 0;
  policy_.checkWrite(ctx, t, &old, row, &office);
  sealServerValues(ctx, t, office, row);
  deriveBankMatching(*this, t, &old, fields, row, office);
  if (t.name == QLatin1String("appointment")) {
    const AppointmentSpan span = appointmentSpanOf(row);
    db_.runLater(QStringLiteral("UPDATE r_appointment SET office = ?, data = ?, start_us = ?, end_us = ? WHERE id = ?"),
                 {office ? SqlValue(office) : SqlValue(nullptr), storedText(row), spanValue(span.start),
                  spanValue(span.end), row["id"].get<qint64>()});
  } else {
    db_.runLater(QStringLiteral("UPDATE %1 SET office = ?, data = ? WHERE id = ?").arg(rowTable(t.name)),
                 {office ? SqlValue(office) : SqlValue(nullptr), storedText(row), row["id"].get<qint64>()});
  }
  audit(ctx, t, QStringLiteral("update"), office, &old, &row);
  pending_.push_back({t.name, QStringLiteral("UPDATE"), office, row, Json{{"id", row["id"]}}, old});
  followBankMatching(*this, ctx, t, &old, fields, row, office);
  return row;
}

void RowWriter::deleteRow(const Request& ctx, const TableDesc& t, const Json& old) {
  const qint64 id = old["id"].get<qint64>();
  flushInserts();
  forgetInvoicesOnWrite(*this, t);
  clock_ = lockFor(ctx, t, old);
  countHistoryAhead(t);
  for (const auto& [ref, column] : referencingTables(t.name)) {
    const SqlPart refers = jsonCompare(db_.dialect(), column, QString::number(id), QStringLiteral("="));
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(rowTable(ref->name), refers.sql));
    st.bindAll(refers.params);
    if (st.step())
      throw ApiError{409, QStringLiteral("23503"),
                     QStringLiteral("update or delete on table \"%1\" violates foreign key constraint \"%2_%3_fkey\" on table \"%2\"")
                         .arg(t.name, ref->name, column),
                     Json(toStd(QStringLiteral("Key (id)=(%1) is still referenced from table \"%2\".").arg(id).arg(ref->name)))};
  }
  qint64 office = 0;
  {
    auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t.name)));
    st.bind(1, id);
    if (st.step() && !st.isNull(0)) office = st.int64(0);
  }
  db_.runLater(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(rowTable(t.name)), {id});
  followBankDelete(*this, t, old, office);
  audit(ctx, t, QStringLiteral("delete"), office, &old, nullptr);
  pending_.push_back({t.name, QStringLiteral("DELETE"), office, Json::object(), Json{{"id", id}}, old});
}

Json RowWriter::readRows(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                         const QString& order, qint64 limit, qint64 offset) {
  flushInserts();
  QString sql = QStringLiteral("SELECT data FROM %1 WHERE %2").arg(rowTable(t.name), where);
  sql += QStringLiteral(" ORDER BY ") + (order.isEmpty() ? QStringLiteral("id") : order + QStringLiteral(", id"));
  sql += QStringLiteral(" LIMIT ? OFFSET ?");
  auto st = db_.prepare(sql);
  st.bindAll(params);
  st.bind(int(params.size()) + 1, noLimit(db_, limit));
  st.bind(int(params.size()) + 2, offset);
  Json rows = Json::array();
  while (st.step()) rows.push_back(storedJson(st.text(0)));
  rowsRead_ += quint64(rows.size());
  return rows;
}

Json RowWriter::readRowForUpdate(const TableDesc& t, qint64 id) {
  flushInserts();
  auto st = db_.prepare(QStringLiteral("SELECT data FROM %1 WHERE id = ?%2")
                            .arg(rowTable(t.name), db_.isSqlite() ? QString() : QStringLiteral(" FOR UPDATE")));
  st.bind(1, id);
  if (!st.step()) return Json(nullptr);
  ++rowsRead_;
  return storedJson(st.text(0));
}

Json RowWriter::readMembers(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                           const std::vector<const char*>& keys) {
  flushInserts();
  // Each member as its JSON text (both engines' `->`), parsed on its own.
  QStringList columns;
  for (const char* key : keys) columns << QStringLiteral("CAST(data -> '$.%1' AS TEXT)").arg(QLatin1String(key));
  auto st = db_.prepare(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(QStringLiteral(", ")), rowTable(t.name), where));
  st.bindAll(params);
  Json rows = Json::array();
  while (st.step()) {
    Json row = Json::object();
    for (size_t i = 0; i < keys.size(); ++i) {
      if (st.isNull(int(i))) continue;
      Json value = Json::parse(st.bytes(int(i)).toStdString(), nullptr, false);
      if (!value.is_discarded()) row[keys[i]] = std::move(value);
    }
    rows.push_back(std::move(row));
  }
  rowsRead_ += quint64(rows.size());
  return rows;
}

QByteArray RowWriter::readRowsText(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                                   const QString& order, qint64 limit, qint64 offset, qint64& count) {
  flushInserts();
  QString sql = QStringLiteral("SELECT data FROM %1 WHERE %2").arg(rowTable(t.name), where);
  sql += QStringLiteral(" ORDER BY ") + (order.isEmpty() ? QStringLiteral("id") : order + QStringLiteral(", id"));
  sql += QStringLiteral(" LIMIT ? OFFSET ?");
  QByteArray out("[");
  count = 0;
  {
    auto st = db_.prepare(sql);
    st.bindAll(params);
    st.bind(int(params.size()) + 1, noLimit(db_, limit));
    st.bind(int(params.size()) + 2, offset);
    while (st.step()) {
      const QByteArrayView text = st.view(0);
      if (count++ > 0) {
        out += ',';
      } else if (limit > 0) {
        // Room for the page at the first row's size once, instead of growing
        // a block of a megabyte step by step (each step a copy into memory
        // the system hands out afresh).
        out.reserve(qsizetype(std::min<qint64>(limit, kReservedPageRows)) * (text.size() + 1) + 2);
      }
      // Anything but an object text goes the long way (as readRows reads it).
      if (!text.startsWith('{') || !text.endsWith('}'))
        out += jsonBytes(storedJson(QString::fromUtf8(text)));
      else
        out += text;
    }
  }
  // The statement is done, so none of its pages is held: a large read's
  // pages go (now, or once the connection is idle) instead of staying until
  // another connection's write resets this one's cache.
  if (out.size() >= kReleasingAnswerBytes) db_.releaseCacheAfterLargeRead();
  out += ']';
  rowsRead_ += quint64(count);
  return out;
}

std::optional<qint64> RowWriter::officeOfRowId(const QString& table, qint64 id) {
  flushInserts();
  const TableDesc* t = findTable(table);
  if (!t) return std::nullopt;
  auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t->name)));
  st.bind(1, id);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

std::vector<Json> RowWriter::insertRows(const Request& ctx, const TableDesc& t, std::vector<Json> rows) {
  std::vector<Json> stored;
  stored.reserve(rows.size());
  const bool batched = ctx.isService() && t.uniqueKeys.empty() && t.name != QLatin1String("appointment") &&
                       t.ownership == Ownership::Practice && rows.size() > 1;
  if (!batched) {
    for (Json& row : rows) stored.push_back(insertRow(ctx, t, std::move(row)));
    return stored;
  }
  // The references of every row, one query per referenced table and
  // practice; a reference not found is left to the row's own check, which
  // refuses it as insertRow does.
  for (const auto& fk : t.foreignKeys) {
    const TableDesc* ref = findTable(fk.table);
    const bool ofPractice = ref && ref->ownership != Ownership::Shared && ref->ownership != Ownership::Public;
    std::map<qint64, QSet<qint64>> wanted;
    for (const Json& row : rows) {
      const auto it = row.find(toStd(fk.column));
      if (it == row.end() || it->is_null()) continue;
      if (const auto refId = integerOf(*it))
        wanted[ofPractice ? integerOf(row.value("office_id", Json())).value_or(0) : 0].insert(*refId);
    }
    for (const auto& [office, ids] : wanted) {
      QStringList marks;
      std::vector<SqlValue> params;
      for (const qint64 id : ids) {
        marks << QStringLiteral("?");
        params.emplace_back(id);
      }
      QString sql = QStringLiteral("SELECT id FROM %1 WHERE id IN (%2)").arg(rowTable(fk.table), marks.join(QLatin1Char(',')));
      if (ofPractice) {
        sql += QStringLiteral(" AND office = ?");
        params.emplace_back(office);
      }
      auto st = db_.prepare(sql);
      st.bindAll(params);
      QSet<qint64> present;
      while (st.step()) present.insert(st.int64(0));
      policy_.knowPresentRows(fk.table, office, present);
    }
  }
  reserveIds(t.name, qint64(rows.size()));
  if (hasHistory(t)) reserveIds(QStringLiteral("audit_log"), qint64(rows.size()));
  keepingInserts_ = true;
  try {
    for (Json& row : rows) stored.push_back(insertRow(ctx, t, std::move(row)));
  } catch (...) {
    keepingInserts_ = false;
    keptInserts_.clear();
    keptNetMoves_.clear();
    reservedIds_.clear();
    policy_.forgetPresentRows();
    throw;
  }
  keepingInserts_ = false;
  // Ids left over are skipped: a later write counts on after them.
  reservedIds_.clear();
  policy_.forgetPresentRows();
  flushInserts();
  return stored;
}

}  // namespace tolvane::backend
