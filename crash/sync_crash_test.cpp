// A device killed with SIGKILL while it synchronises and writes: inside a
// page's transaction, between a page and its stamp, while its file is
// rekeyed or migrated, and at random moments. After each kill the file is
// opened as the application opens it and synchronised to the end; then
// every synchronised table must hold exactly the rows that a device that
// was never killed loads from the same backend, and the file must pass
// the integrity check.
#include "CrashChild.h"
#include "CrashHarness.h"

#include "core/Json.h"
#include "core/Log.h"
#include "db/AppDatabase.h"
#include "db/DatabaseKey.h"
#include "db/Migrations.h"
#include "db/Sqlite.h"

#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace tolvane::crash {
namespace {

// Where a run is stopped and what is done to the file before it.
struct Plan {
  const char* point;  // nullptr: killed after a random delay
  int maxPass;        // the point's pass is drawn from 1..maxPass
  bool fresh;         // the device starts without a file: a first load
  bool rekey;         // the file is under the old device key: the opening rekeys it
  bool migrate;       // the file is at an older schema: the opening migrates it
};

// "bulk-index-rebuild" lies in the first load's index rebuild, after one of
// a table's indexes is made again.
constexpr Plan kPlans[] = {
    {"page-transaction", 6, true, false, false},   {"page-before-stamp", 3, false, false, false},
    {nullptr, 0, false, false, false},             {"rekey", 1, false, true, false},
    {"migration", 1, false, false, true},          {nullptr, 0, true, false, false},
    {"bulk-index-rebuild", 2, true, false, false}, {"page-before-stamp", 8, true, false, false},
    {"page-transaction", 2, false, false, false},  {nullptr, 0, false, false, false},
};

// Every round signs in three devices (the killed one, its recovery and the
// one never killed): far more than one person's sign-ins that the backend's
// limit is made for.
backend::AuthOptions manyDevices() {
  backend::AuthOptions options;
  options.requestsPerAddress = 1000000;
  options.requestsPerClient = 1000000;
  return options;
}

const QString kOldKey = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

class SyncCrashTest : public ::testing::Test {
 protected:
  BackendSettings settings() const {
    return BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)};
  }
  QString devicePath() const { return dir.filePath(QStringLiteral("device.db")); }

  qint64 insert(const QString& table, Json row) {
    if (!row.contains("office_id")) row["office_id"] = fx.officeId();
    return fx.backend().insertRow(table, row).at("id").get<qint64>();
  }

  // A practice with a table of several pages (the appointments) and a few
  // small ones.
  void seed() {
    insert(QStringLiteral("therapist"), Json{{"first_name", "Tina"}, {"last_name", "T"}});
    insert(QStringLiteral("room"), Json{{"name", "Raum A"}});
    for (int i = 0; i < 20; ++i)
      patients << insert(QStringLiteral("patient"), Json{{"first_name", "P"}, {"last_name", "L" + std::to_string(i)}});
    const DateTime first = DateTime::now().addSeconds(-30 * 24 * 3600);
    Json rows = Json::array();
    for (int i = 0; i < 1500; ++i) {
      const DateTime start = first.addSeconds(qint64(i) * 1800);
      rows.push_back(Json{{"office_id", fx.officeId()},
                          {"start", start.toUtc().toIso8601String().toStdString()},
                          {"end", start.addSeconds(1800).toUtc().toIso8601String().toStdString()},
                          {"patient_id", nullptr},
                          {"blocker", true}});
    }
    // One transaction for the seeding: the rows are the same as one by one.
    for (const Json& stored : fx.backend().insertRows(QStringLiteral("appointment"), rows))
      appointments << stored.at("id").get<qint64>();
  }

  // What other devices change between two runs: new rows, changed rows
  // spread over the pages, a deleted patient.
  void changeBackend(int round) {
    for (int i = 0; i < 3; ++i)
      patients << insert(QStringLiteral("patient"),
                         Json{{"first_name", "Neu"}, {"last_name", "R" + std::to_string(round) + "-" + std::to_string(i)}});
    for (int i = 0; i < 5; ++i) {
      const qint64 id = appointments[(round * 397 + i * 461) % appointments.size()];
      fx.backend().updateRow(QStringLiteral("appointment"), id, Json{{"note", "Runde " + std::to_string(round)}});
    }
    fx.backend().updateRow(QStringLiteral("patient"), patients[round % patients.size()], Json{{"deleted", true}});
  }

  ChildArgs childArgs(const QString& tag, bool oldKey) const {
    ChildArgs a;
    a.baseUrl = fx.baseUrl();
    a.anonKey = fx.anonKey();
    a.email = fx.admin().email;
    a.password = fx.admin().password;
    a.databasePath = devicePath();
    a.key = deviceKey();
    if (oldKey) a.oldKey = kOldKey;
    a.writeTag = tag;
    a.writes = 12;
    a.officeId = fx.officeId();
    return a;
  }

  // Runs the device process; kills it at the point or after `delayMs`.
  KillableProcess::End runDevice(const ChildArgs& args, const QString& point, std::optional<int> delayMs,
                                 qint64* elapsedMs = nullptr) {
    KillableProcess child;
    QStringList arguments{QStringLiteral("--crash-child")};
    arguments += args.toArguments();
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments, point);
    if (delayMs) child.killAfter(*delayMs);
    const KillableProcess::End end = child.wait();
    if (elapsedMs) *elapsedMs = timer.elapsed();
    if (end == KillableProcess::End::TimedOut) ADD_FAILURE() << "the device hung:\n" << child.errorTail().toStdString();
    if (end == KillableProcess::End::Finished && child.exitCode() != 0)
      ADD_FAILURE() << "the device failed:\n" << child.errorTail().toStdString();
    return end;
  }

  // The file as the application opens it after the crash, synchronised to
  // the end and compared with a device that was never killed.
  void recoverAndCompare(const QString& label, bool oldKeyKnown) {
    logs.clear();
    struct ShowLogOnFailure {
      LogCapture& logs;
      ~ShowLogOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        QStringList lines = logs.lines();
        if (lines.size() > 80) lines = lines.mid(lines.size() - 80);
        for (const QString& line : lines) std::cerr << "  log: " << line.toStdString() << "\n";
      }
    } show{logs};
    Device device(settings(), devicePath(), deviceKey(),
                  oldKeyKnown ? std::optional<QString>(kOldKey) : std::nullopt);
    ASSERT_NO_THROW(device.open()) << label.toStdString();
    EXPECT_EQ(integrityOf(device.database()), QStringLiteral("ok")) << label.toStdString() << " (before the sync)";
    device.signIn(fx.admin().email, fx.admin().password);
    const QHash<QString, QString> failed = device.synchronise();
    EXPECT_TRUE(failed.isEmpty()) << label.toStdString() << ": " << QStringList(failed.keys()).join(", ").toStdString();
    EXPECT_EQ(integrityOf(device.database()), QStringLiteral("ok")) << label.toStdString() << " (after the sync)";
    const TableRows recovered = readTables(device.database(), tables);
    device.close();

    // The device that is never killed follows the same backend.
    Device reference(settings(), dir.filePath(QStringLiteral("reference.db")), deviceKey());
    reference.open();
    reference.signIn(fx.admin().email, fx.admin().password);
    const QHash<QString, QString> referenceFailed = reference.synchronise();
    EXPECT_TRUE(referenceFailed.isEmpty()) << QStringList(referenceFailed.keys()).join(", ").toStdString();
    const TableRows expected = readTables(reference.database(), tables);
    reference.close();

    const QStringList differences = compareTables(expected, recovered);
    EXPECT_TRUE(differences.isEmpty()) << label.toStdString() << ":\n"
                                       << differences.join(QLatin1Char('\n')).toStdString();
    // Each write of the bursts reached the backend once, and the mirror
    // holds every row the backend has.
    QHash<QString, int> names;
    for (const Json& r : fx.backend().rows(QStringLiteral("patient")))
      if (r.value("first_name", Json()) == Json("Absturz")) ++names[QString::fromStdString(r["last_name"].get<std::string>())];
    for (auto it = names.cbegin(); it != names.cend(); ++it)
      EXPECT_EQ(it.value(), 1) << label.toStdString() << ": patient " << it.key().toStdString() << " written twice";
    for (const QString& table : {QStringLiteral("patient"), QStringLiteral("appointment")}) {
      QSet<QString> backendIds, localIds;
      for (const Json& r : fx.backend().rows(table)) backendIds.insert(QString::number(r.at("id").get<qint64>()));
      for (const QString& row : recovered.value(table))
        for (const QString& cell : row.split(QLatin1Char('|')))
          if (cell.startsWith(QLatin1String("id="))) localIds.insert(cell.mid(3));
      EXPECT_EQ(localIds, backendIds) << label.toStdString() << ": " << table.toStdString();
    }
  }

  void prepareRound(const Plan& plan) {
    if (plan.fresh) {
      for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(devicePath() + suffix);
    }
    if (plan.rekey) {
      ASSERT_TRUE(db::rekeyDatabaseFile(devicePath(), QStringLiteral("🔐 back to the old key"), deviceKey(), kOldKey));
    }
    if (plan.migrate) {
      db::Connection c = db::Connection::open(devicePath(), false);
      c.query(db::keyPragma(deviceKey()));
      c.setUserVersion(db::kSchemaVersion - 3);
      c.close();
    }
  }

  // The test's own synchronisations are quiet; their log is shown when a
  // comparison fails.
  LogCapture logs;
  backend::LocalBackendFixture fx{manyDevices()};
  QTemporaryDir dir;
  QStringList tables = synchronisedTables();
  QList<qint64> patients;
  QList<qint64> appointments;
};

TEST_F(SyncCrashTest, AKilledDeviceRecoversToExactlyTheBackendsRows) {
  seed();
  std::mt19937 random(20261217);
  KillTally tally;

  // Two runs to their end: a first load, then a delta; their lengths bound
  // the random kills.
  qint64 firstLoadMs = 0, deltaMs = 0;
  ASSERT_EQ(runDevice(childArgs(QStringLiteral("a"), false), {}, std::nullopt, &firstLoadMs),
            KillableProcess::End::Finished);
  changeBackend(0);
  ASSERT_EQ(runDevice(childArgs(QStringLiteral("b"), false), {}, std::nullopt, &deltaMs),
            KillableProcess::End::Finished);
  recoverAndCompare(QStringLiteral("without a kill"), false);
  ASSERT_FALSE(HasFailure());

  const int kills = killsPerRun(12);
  QElapsedTimer total;
  total.start();
  int round = 0;
  for (int made = 0; made < kills && !HasFailure(); ++round) {
    const Plan& plan = kPlans[round % std::size(kPlans)];
    changeBackend(round + 1);
    prepareRound(plan);
    const QString tag = QStringLiteral("k%1").arg(round);
    QString point;
    std::optional<int> delay;
    QString where;
    if (plan.point) {
      const int pass = std::uniform_int_distribution<int>(1, plan.maxPass)(random);
      point = QStringLiteral("%1#%2").arg(QLatin1String(plan.point)).arg(pass);
      where = QLatin1String(plan.point);
    } else {
      const qint64 span = plan.fresh ? firstLoadMs : deltaMs;
      delay = std::uniform_int_distribution<int>(1, int(std::max<qint64>(span, 2)))(random);
      where = plan.fresh ? QStringLiteral("random moment of a first load")
                         : QStringLiteral("random moment of a delta and its writes");
    }
    const KillableProcess::End end = runDevice(childArgs(tag, plan.rekey), point, delay);
    if (end == KillableProcess::End::Finished) {
      tally.notReached[where] += 1;
    } else {
      tally.kills[where] += 1;
      ++made;
    }
    recoverAndCompare(QStringLiteral("round %1, %2 (%3)").arg(round).arg(where, point.isEmpty() ? QStringLiteral("after %1 ms").arg(delay.value_or(0)) : point),
                      plan.rekey);
  }
  std::cout << "sync crash test: " << tally.summary().toStdString() << " (first load " << firstLoadMs
            << " ms, delta " << deltaMs << " ms, " << round << " rounds in " << total.elapsed() / 1000 << " s)"
            << std::endl;
  // Every point that exists was reached in the rounds that aimed at it.
  for (size_t i = 0; i < std::min<size_t>(size_t(round), std::size(kPlans)); ++i) {
    const char* point = kPlans[i].point;
    if (!point) continue;
    EXPECT_GT(tally.kills.value(QLatin1String(point)), 0) << point << " was never reached";
  }
}

// The comparison itself: a row missing, one changed and one extra are each
// told apart from the same rows in another order.
TEST(CrashComparisonTest, TellsMissingChangedAndExtraRowsApart) {
  const TableRows expected{{QStringLiteral("patient"), {QStringLiteral("id=1|last_name=Berg"), QStringLiteral("id=2|last_name=Kurz")}}};
  struct Case {
    const char* name;
    QStringList rows;
    qsizetype problems;  // lines of the report
  };
  for (const Case& c : {Case{"same", {QStringLiteral("id=1|last_name=Berg"), QStringLiteral("id=2|last_name=Kurz")}, 0},
                        Case{"missing", {QStringLiteral("id=1|last_name=Berg")}, 2},
                        Case{"changed", {QStringLiteral("id=1|last_name=Berg"), QStringLiteral("id=2|last_name=Lang")}, 3},
                        Case{"extra", {QStringLiteral("id=1|last_name=Berg"), QStringLiteral("id=2|last_name=Kurz"),
                                       QStringLiteral("id=3|last_name=Neu")}, 2}}) {
    QStringList sorted = c.rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(compareTables(expected, TableRows{{QStringLiteral("patient"), sorted}}).size(), c.problems) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::crash
