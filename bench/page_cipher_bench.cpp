// SQLCipher's page crypto, stock provider against the kept contexts of
// core/PageCipher.h, in one process and alternated round by round: every
// table of a real encrypted file read with a cold page cache (each page
// decrypted and its MAC checked), and a table of fresh pages written and
// committed (each page's IV drawn, encrypted and MACed). The stock provider's
// connections are opened before usePageCipher() registers the kept one, so
// they keep it for their lifetime.
//
// The file read is the sync benchmark's backend file when it has been
// generated (build-bench/bench/sync_bench_data, about 237,000 pages), else a
// file of 12,000 pages made here. Figures are the thread's processor time,
// medians of the rounds.
//
//   bench_page_cipher_bench [rounds]
#include "core/PageCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

void exec(sqlite3* db, const std::string& sql) { check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str()); }

sqlite3* openKeyed(const QString& path, const QByteArray& hexKey) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db,
        "open");
  exec(db, "PRAGMA key = \"x'" + hexKey.toStdString() + "'\"");
  exec(db, "SELECT count(*) FROM sqlite_master");
  return db;
}

std::string provider(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  std::string name;
  check(sqlite3_prepare_v2(db, "PRAGMA cipher_provider", -1, &st, nullptr), db, "provider");
  if (sqlite3_step(st) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return name;
}

std::vector<std::string> tables(sqlite3* db) {
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND rootpage > 0", -1, &st, nullptr),
        db, "tables");
  while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return names;
}

int status(sqlite3* db, int op) {
  int current = 0, highest = 0;
  sqlite3_db_status(db, op, &current, &highest, 1);
  return current;
}

struct Round {
  double ms = 0;
  int pages = 0;
};

// Every row of every table with the page cache emptied first: each of their
// pages is read from the (system-cached) file and decrypted.
Round readAll(sqlite3* db, const std::vector<std::string>& names) {
  sqlite3_db_release_memory(db);
  status(db, SQLITE_DBSTATUS_CACHE_MISS);
  long long bytes = 0;
  const double start = threadMs();
  for (const auto& name : names) {
    const std::string sql = "SELECT * FROM \"" + name + "\"";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) bytes += sqlite3_column_bytes(st, i);
    sqlite3_finalize(st);
  }
  Round r{threadMs() - start, status(db, SQLITE_DBSTATUS_CACHE_MISS)};
  if (bytes <= 0) throw std::runtime_error("nothing read");
  return r;
}

// A table of fresh pages written and committed (the write-ahead log's
// frames, each encrypted and MACed), dropped again after the clock.
Round writeTable(sqlite3* db, int rows) {
  status(db, SQLITE_DBSTATUS_CACHE_WRITE);
  const double start = threadMs();
  exec(db, "BEGIN; CREATE TABLE w(id INTEGER PRIMARY KEY, body TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
           "SELECT i + 1 FROM c WHERE i < " +
               std::to_string(rows) + ") INSERT INTO w SELECT i, printf('%.900c-%d', 'w', i) FROM c; COMMIT;");
  Round r{threadMs() - start, status(db, SQLITE_DBSTATUS_CACHE_WRITE)};
  exec(db, "DROP TABLE w; PRAGMA wal_checkpoint(TRUNCATE);");
  return r;
}

QString syncBenchFile(QByteArray* key) {
  const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/sync_bench_data"));
  for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir dir(root.filePath(sub));
    QFile keyFile(dir.filePath(QStringLiteral("database_key")));
    if (!dir.exists(QStringLiteral("bench-complete")) || !keyFile.open(QIODevice::ReadOnly)) continue;
    *key = keyFile.readAll().trimmed();
    return dir.filePath(QStringLiteral("backend.sqlite"));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  try {
    QTemporaryDir dir;
    const QByteArray writeKey = "1f2e3d4c5b6a79880011223344556677aabbccddeeff00112233445566778899";
    QByteArray readKey;
    QString readFile = syncBenchFile(&readKey);
    const bool ownFile = readFile.isEmpty();
    if (ownFile) {
      readFile = dir.filePath(QStringLiteral("read.db"));
      readKey = writeKey;
      sqlite3* made = openKeyed(readFile, readKey);
      exec(made, "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
                 "SELECT i + 1 FROM c WHERE i < 48000) INSERT INTO t SELECT i, printf('%.900c-%d', 't', i) FROM c;");
      sqlite3_close_v2(made);
    }
    // The stock provider's connections first, then the kept one registered.
    sqlite3* readStock = openKeyed(readFile, readKey);
    sqlite3* writeStock = openKeyed(dir.filePath(QStringLiteral("stock.db")), writeKey);
    tolvane::usePageCipher();
    sqlite3* readKept = openKeyed(readFile, readKey);
    sqlite3* writeKept = openKeyed(dir.filePath(QStringLiteral("kept.db")), writeKey);
    if (provider(readKept) != tolvane::kPageCipherProviderName || provider(readStock) == provider(readKept))
      throw std::runtime_error("the kept provider is not in use (" + provider(readKept) + ")");
    for (sqlite3* w : {writeStock, writeKept}) exec(w, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;");

    const auto names = tables(readStock);
    std::vector<double> readStockMs, readKeptMs, writeStockMs, writeKeptMs;
    int readPages = 0, writePages = 0;
    constexpr int kWriteRows = 24000;  // about 6,000 pages
    for (int round = 0; round < rounds; ++round) {
      const bool stockFirst = round % 2 == 0;
      for (int turn = 0; turn < 2; ++turn) {
        const bool stock = (turn == 0) == stockFirst;
        const Round r = readAll(stock ? readStock : readKept, names);
        const Round w = writeTable(stock ? writeStock : writeKept, kWriteRows);
        (stock ? readStockMs : readKeptMs).push_back(r.ms);
        (stock ? writeStockMs : writeKeptMs).push_back(w.ms);
        readPages = r.pages;
        writePages = w.pages;
      }
      std::fprintf(stderr, "round %d: read stock %.1f kept %.1f ms, write stock %.1f kept %.1f ms\n", round + 1,
                   readStockMs.back(), readKeptMs.back(), writeStockMs.back(), writeKeptMs.back());
    }
    for (sqlite3* db : {readStock, writeStock, readKept, writeKept}) sqlite3_close_v2(db);

    const double rs = median(readStockMs), rk = median(readKeptMs);
    const double ws = median(writeStockMs), wk = median(writeKeptMs);
    std::printf(
        "PAGE CIPHER file=%s pages_read=%d read_stock_ms=%.1f read_kept_ms=%.1f read_us_per_page_stock=%.2f "
        "read_us_per_page_kept=%.2f pages_written=%d write_stock_ms=%.1f write_kept_ms=%.1f "
        "write_us_per_page_stock=%.2f write_us_per_page_kept=%.2f rounds=%d (thread processor time, medians); goal none "
        "set for the page crypto alone (its share of the first view's read and of the first load): not judged\n",
        ownFile ? "own" : "sync-bench-backend", readPages, rs, rk, 1e3 * rs / std::max(1, readPages),
        1e3 * rk / std::max(1, readPages), writePages, ws, wk, 1e3 * ws / std::max(1, writePages),
        1e3 * wk / std::max(1, writePages), rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "page cipher bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
