#include "rest/PgSchema.h"

#include "engines/PgSql.h"
#include "rest/AppointmentRules.h"
#include "rest/BankMatching.h"
#include "rest/InvoiceRules.h"
#include "rest/Policy.h"
#include "rest/Tables.h"

#include <QStringList>

namespace tolvane::backend {

namespace {

// The lock of schema creation and upgrades (the letters "tolS"): two
// processes starting at once create the tables one after the other.
constexpr qint64 kSchemaLock = 0x746f6c53;

// Version 1: the tables of the embedded file with their columns as they
// stand today. Integer columns that hold instants (microseconds,
// milliseconds) are bigint; the sealed PIN copies are base64 text.
constexpr const char* kVersion1 =
    "CREATE TABLE IF NOT EXISTS id_sequence (name text PRIMARY KEY, value bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS auth_users (id text PRIMARY KEY, email text NOT NULL UNIQUE,"
    " password_hash text NOT NULL, app_metadata text NOT NULL, user_metadata text NOT NULL,"
    " created_at text NOT NULL, updated_at text NOT NULL, last_sign_in_at text, email_confirmed_at text,"
    " address_proven_us bigint);"
    "CREATE TABLE IF NOT EXISTS auth_sessions (id text PRIMARY KEY, user_id text NOT NULL, created_at text NOT NULL);"
    "CREATE INDEX IF NOT EXISTS auth_sessions_user ON auth_sessions (user_id);"
    "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token_hash text PRIMARY KEY, user_id text NOT NULL,"
    " session_id text NOT NULL, parent text, used bigint NOT NULL DEFAULT 0, created_at text NOT NULL);"
    "CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON auth_refresh_tokens (session_id);"
    "CREATE TABLE IF NOT EXISTS auth_one_time_tokens (token_hash text PRIMARY KEY, user_id text NOT NULL,"
    " type text NOT NULL, code_challenge text NOT NULL, challenge_method text NOT NULL,"
    " redirect_to text NOT NULL, created_ms bigint NOT NULL, used bigint NOT NULL DEFAULT 0, password_hash text);"
    "CREATE TABLE IF NOT EXISTS auth_codes (code_hash text PRIMARY KEY, user_id text NOT NULL,"
    " type text NOT NULL, code_challenge text NOT NULL, created_ms bigint NOT NULL,"
    " used bigint NOT NULL DEFAULT 0, password_hash text);"
    "CREATE TABLE IF NOT EXISTS storage_object (bucket text NOT NULL, path text NOT NULL, office bigint,"
    " content_type text NOT NULL, cache_control text NOT NULL, size bigint NOT NULL, id text NOT NULL,"
    " created_at text NOT NULL, updated_at text NOT NULL, PRIMARY KEY (bucket, path));"
    // The last change stamp handed out (Engine::nextStamp), across processes.
    "CREATE TABLE IF NOT EXISTS stamp_clock (id integer PRIMARY KEY, last bigint NOT NULL);"
    "INSERT INTO stamp_clock (id, last) VALUES (1, 0) ON CONFLICT (id) DO NOTHING;"
    // What each patient was told of an appointment (AppointmentMails.h).
    "CREATE TABLE IF NOT EXISTS appointment_mail_told (appointment bigint PRIMARY KEY, office bigint NOT NULL,"
    " patient bigint NOT NULL, start_us bigint NOT NULL, end_us bigint NOT NULL, therapist bigint,"
    " cancelled bigint NOT NULL);"
    // The sign-in limits' counters, shared by the processes (RateLimits.h).
    "CREATE TABLE IF NOT EXISTS rate_event (kind text NOT NULL, key_hash text NOT NULL, at_ms bigint NOT NULL);"
    "CREATE INDEX IF NOT EXISTS rate_event_key ON rate_event (kind, key_hash, at_ms);"
    "CREATE INDEX IF NOT EXISTS rate_event_age ON rate_event (kind, at_ms);"
    "CREATE TABLE IF NOT EXISTS failure_delay (kind text NOT NULL, key_hash text NOT NULL, failures integer NOT NULL,"
    " last_ms bigint NOT NULL, PRIMARY KEY (kind, key_hash));"
    // Changes too large for a notification's payload (ChangeFeed.h).
    "CREATE TABLE IF NOT EXISTS realtime_spill (id bigserial PRIMARY KEY, created_ms bigint NOT NULL,"
    " event json NOT NULL);"
    "CREATE TABLE IF NOT EXISTS unlock_pin_copy (kind text NOT NULL, person_id bigint NOT NULL,"
    " sealed text NOT NULL, PRIMARY KEY (kind, person_id));"
    // A filter's value that the stored value's type does not take is the
    // client's error, as on a typed column.
    "CREATE OR REPLACE FUNCTION tolvane_bad_input(kind text, value text) RETURNS integer"
    " LANGUAGE plpgsql VOLATILE AS $$ BEGIN"
    " RAISE EXCEPTION 'invalid input syntax for type %: \"%\"', kind, value USING ERRCODE = '22P02';"
    " END $$;";

// Version 2: the practices' keys, sealed under the data folder's
// `practice_key_wrap` (PracticeKeys.h); a table of the server's own.
constexpr const char* kVersion2 =
    "CREATE TABLE IF NOT EXISTS office_practice_key (office_id bigint PRIMARY KEY, wrapped text NOT NULL,"
    " created_at text NOT NULL);";

// Version 3: the invoices' booked nets (BankMatching.h), which every
// writer of a booking moves: a server from before them would not.
constexpr int kSchemaVersion = 3;

void createRowTables(SqlDb& db) {
  // The rows stay JSON documents as the embedded file keeps them: `json`,
  // which holds the text as written, so that a page of rows goes out as
  // stored (no conversion per row) and a document keeps its keys' order;
  // comparisons read a field as jsonb. What queries select, order or index
  // by is a typed column: the id, the practice and the change time (text in
  // byte order: the server's fixed-width UTC stamps); the overlap rules'
  // fields have expression indexes.
  for (const auto& t : tableDescriptions()) {
    // Table names come from the constant descriptions only.
    const QString table = QStringLiteral("r_") + t.name;
    const QString sql =
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (id bigint PRIMARY KEY, office bigint, data json NOT NULL,"
            " updated_at text COLLATE \"C\" GENERATED ALWAYS AS (data ->> 'updated_at') STORED);"
            "CREATE INDEX IF NOT EXISTS %1_office ON %1 (office);"
            "CREATE INDEX IF NOT EXISTS %1_updated_at ON %1 (updated_at);"
            "CREATE INDEX IF NOT EXISTS %1_office_updated_at ON %1 (office, updated_at);")
            .arg(table);
    db.exec(sql.toUtf8().constData());
  }
  // The overlap rules read a practice's appointments of one therapist or
  // one patient in one time range on every write that moves one: the span
  // as typed columns the engine writes with the row, filled once for rows
  // stored before them.
  bool hasSpan = false;
  {
    auto st = db.prepare(QStringLiteral(
        "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema()"
        " AND table_name = 'r_appointment' AND column_name = 'start_us'"));
    hasSpan = st.step();
  }
  if (!hasSpan) {
    db.exec("ALTER TABLE r_appointment ADD COLUMN IF NOT EXISTS start_us bigint,"
            " ADD COLUMN IF NOT EXISTS end_us bigint");
    fillAppointmentSpans(db);
  }
  int marks = 0;
  db.exec(postgresStatementText(appointmentSpanIndexes(), &marks).constData());
  db.exec(postgresStatementText(invoiceNumberIndexes(), &marks).constData());
  db.exec(postgresStatementText(bankMatchingSchema(), &marks).constData());
  // Issuing an invoice asks under its practice's lock whether the number is
  // taken (trimmed, as an import may have stored it) and whether the
  // invoice has items: without these each issue reads every invoice and
  // item of the practice.
  db.exec("CREATE INDEX IF NOT EXISTS r_invoice_trimmed_number ON r_invoice"
          " (office, trim(data ->> 'public_invoice_number'));"
          "CREATE INDEX IF NOT EXISTS r_invoice_item_invoice ON r_invoice_item (office, (data ->> 'invoice_id'))");
  db.exec(postgresStatementText(uniqueKeyIndexes(SqlDialect::Postgres), &marks).constData());
}

// The schema's creation waits for another process's without the
// connection's bounds on statements and lock waits (a first start creates
// some hundred tables, indexes and functions), and leaves them as they were.
class UnboundedWaits {
 public:
  explicit UnboundedWaits(SqlDb& db) : db_(db) {
    auto st = db_.prepare(QStringLiteral("SELECT current_setting('statement_timeout'), current_setting('lock_timeout')"));
    if (st.step()) {
      statement_ = st.text(0);
      lock_ = st.text(1);
    }
    db_.exec("SET statement_timeout = 0; SET lock_timeout = 0");
  }
  ~UnboundedWaits() {
    try {
      auto st = db_.prepare(QStringLiteral("SELECT set_config('statement_timeout', ?, false), set_config('lock_timeout', ?, false)"));
      st.bindAll({statement_, lock_});
      st.step();
    } catch (...) {
      // The connection is gone: a new one starts with the bounds again.
    }
  }
  UnboundedWaits(const UnboundedWaits&) = delete;
  UnboundedWaits& operator=(const UnboundedWaits&) = delete;

 private:
  SqlDb& db_;
  QString statement_ = QStringLiteral("0");
  QString lock_ = QStringLiteral("0");
};

}  // namespace

int postgresSchemaVersion() { return kSchemaVersion; }

void createPostgresSchema(SqlDb& db) {
  const UnboundedWaits unbounded(db);
  db.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kSchemaLock).toLatin1().constData());
  try {
    db.exec("CREATE TABLE IF NOT EXISTS tolvane_schema (version integer NOT NULL)");
    int version = 0;
    {
      auto st = db.prepare(QStringLiteral("SELECT max(version) FROM tolvane_schema"));
      if (st.step() && !st.isNull(0)) version = int(st.int64(0));
    }
    if (version > kSchemaVersion)
      throw SqlError(1, "the database was created by a newer version of the server (schema " +
                            std::to_string(version) + ")");
    if (version < 1) {
      SqlTransaction tx(db);
      db.exec(kVersion1);
      db.exec("DELETE FROM tolvane_schema; INSERT INTO tolvane_schema (version) VALUES (1)");
      tx.commit();
    }
    if (version < 2) {
      SqlTransaction tx(db);
      db.exec(kVersion2);
      db.exec("DELETE FROM tolvane_schema; INSERT INTO tolvane_schema (version) VALUES (2)");
      tx.commit();
    }
    if (version < 3) {
      SqlTransaction tx(db);
      db.exec(bookedNetSchema().toUtf8().constData());
      db.exec("DELETE FROM tolvane_schema; INSERT INTO tolvane_schema (version) VALUES (3)");
      tx.commit();
    }
    // Tables added to the descriptions since are created at every start.
    createRowTables(db);
    // The change stamps' count of each practice (RowWriter::nextStamp; 0:
    // the rows no practice owns), which replaces the one count of
    // `stamp_clock` (whose last value it starts past).
    db.exec("CREATE TABLE IF NOT EXISTS practice_stamp_clock (office bigint PRIMARY KEY, last bigint NOT NULL)");
    // The sessions that wrote a device's row, ended by a remote sign-out
    // (DeviceSessions.h); a table of the server's own.
    db.exec("CREATE TABLE IF NOT EXISTS office_device_session (office_id bigint NOT NULL, device_key text NOT NULL,"
            " session_id text NOT NULL, PRIMARY KEY (office_id, device_key, session_id))");
    // When a refresh token was rotated and what into (sealed): columns that
    // a server without them leaves alone, so both can run on one database.
    db.exec("ALTER TABLE auth_refresh_tokens ADD COLUMN IF NOT EXISTS rotated_ms bigint,"
            " ADD COLUMN IF NOT EXISTS child_sealed text");
  } catch (...) {
    try {
      db.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLock).toLatin1().constData());
    } catch (...) {
      // The connection is gone: the server released the lock with it.
    }
    throw;
  }
  db.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLock).toLatin1().constData());
}

}  // namespace tolvane::backend
