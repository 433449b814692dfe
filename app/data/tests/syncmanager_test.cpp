// The initial and delta load against the real local backend and a real
// encrypted database file: first and delta loads, the weekly full sync, the
// data reset and the forced resync, reconciliation of child and link
// tables, the import pause, progress, retry and failure report, single
// flight, the resume rule, and interrupted loads.
#include "data/sync/SyncManager.h"

#include "data/readmodels/AppointmentReadModel.h"
#include "data/sync/RealtimeChannels.h"

#include "data/sync/ConnectivityWatch.h"
#include "data/sync/DataWindow.h"
#include "data/client/RealtimeClient.h"
#include "data/sync/RemoteLoad.h"
#include "data/repositories/StreamCombiner.h"
#include "data/sync/SyncProgress.h"
#include "data/sync/SyncSession.h"
#include "db/InvoiceSeenStateStore.h"
#include "db/SyncStateStore.h"

#include "RepositoryFixture.h"

#include <QFile>

#include <iostream>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

class StaticProbe : public ConnectivityProbe {
 public:
  QCoro::Task<ConnectionKinds> check() override { co_return ConnectionKinds{ConnectionKind::Ethernet}; }
  Stream<ConnectionKinds> changes() override { return changes_.stream(); }
  StreamController<ConnectionKinds> changes_;
};

// One device: client, database file, repositories and the manager.
class SyncManagerTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    makeManager();
  }
  void TearDown() override {
    // The load's own log explains a failure better than the assertion.
    if (HasFailure())
      for (const QString& line : logs.lines()) std::cerr << "  log: " << line.toStdString() << "\n";
    if (manager) await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
    manager.reset();
    fx.clearFaults();
  }

  void makeManager() {
    wire();
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    locator.registerSingleton<DataImportMonitor>(std::make_shared<DataImportMonitor>(&client));
    SyncManager::Options options;
    options.retryDelay = std::chrono::milliseconds(20);
    options.clock = [this] { return clockNow ? *clockNow : DateTime::now(); };
    manager = std::make_unique<SyncManager>(locator, options);
    manager->tableLoader().setRetryWaitScale(0.01);
    manager->setWarningToast([this](const QString& text) { toasts << text; });
    manager->setErrorEventSink([this](const SyncFailureEvent& e) { events << e; });
    QObject::connect(&manager->progress(), &SyncProgressNotifier::changed,
                     [this] { progressValues << manager->progress().value(); });
  }

  void load(bool silent = false) { await(manager->initialLoad(silent)); }
  db::SyncStateRepository& stamps() { return manager->stamps(); }

  QSet<qint64> localIds(const QString& table) {
    for (EntityRepository* repo : {&entities(), static_cast<EntityRepository*>(&joins()),
                                   static_cast<EntityRepository*>(&children())})
      if (const TableConfigBase* c = repo->configForTable(table)) {
        const QList<qint64> ids = c->localIds();
        return QSet<qint64>(ids.begin(), ids.end());
      }
    ADD_FAILURE() << "not registered: " << table.toStdString();
    return {};
  }
  QSet<qint64> backendIds(const QString& table) {
    QSet<qint64> ids;
    for (const Json& r : backendRows(table)) ids.insert(r.at("id").get<qint64>());
    return ids;
  }
  QString localText(const QString& sql) {
    const auto rows = database->database().query(sql);
    if (rows.isEmpty()) return {};
    const db::SqlValue& v = rows.first().at(0);
    if (const QString* s = std::get_if<QString>(&v)) return *s;
    if (const qint64* n = std::get_if<qint64>(&v)) return QString::number(*n);
    return {};
  }
  qint64 localCount(const QString& table) {
    return localText(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
  }
  int logCount(const QString& part) {
    int n = 0;
    for (const QString& l : logs.lines())
      if (l.contains(part)) ++n;
    return n;
  }

  // A small practice: a therapist (so it is no new practice), a treatment
  // linked to the therapist, rooms, patients and an invoice with items.
  void seedPractice(int patients = 3) {
    therapist = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Tina"}, {"last_name", "T"}});
    treatment = insertBackend(QStringLiteral("treatment"), Json{{"name", "KG"}, {"duration", 20}});
    insertBackend(QStringLiteral("therapist_treatment"), Json{{"therapist_id", therapist}, {"treatment_id", treatment}});
    roomA = insertBackend(QStringLiteral("room"), Json{{"name", "Raum A"}});
    roomB = insertBackend(QStringLiteral("room"), Json{{"name", "Raum B"}});
    // One transaction for the patients: the rows are the same as one by one.
    QList<Json> rows;
    for (int i = 0; i < patients; ++i)
      rows << Json{{"first_name", QStringLiteral("P%1").arg(i).toStdString()}, {"last_name", "L"}};
    const qint64 firstPatient = insertBackendRows(QStringLiteral("patient"), rows).value(0);
    invoice = insertBackend(QStringLiteral("invoice"), Json{{"patient_id", firstPatient}});
    for (int i = 0; i < 2; ++i) insertBackend(QStringLiteral("invoice_item"), Json{{"invoice_id", invoice}});
  }
  // Every delta re-reads a few minutes before its table's stamp, so a row
  // changed moments before the first load would come again. Moving the
  // stamp past that margin makes the seeded rows "long unchanged" and
  // leaves only the changes made afterwards for the next delta.
  void ageRowsBeforeStamp(const QString& table) {
    std::optional<DateTime> latest;
    for (const Json& r : backendRows(table)) {
      const DateTime t = DateTime::parse(QString::fromStdString(r.at("updated_at").get<std::string>()));
      if (!latest || t.isAfter(*latest)) latest = t;
    }
    ASSERT_TRUE(latest.has_value());
    stamps().save(table, latest->toUtc().addSeconds(5 * 60).addMilliseconds(1));
  }
  void expectMirrorsBackend(const QStringList& tables) {
    for (const QString& t : tables) EXPECT_EQ(localIds(t), backendIds(t)) << t.toStdString();
  }

  LogCapture logs;
  std::unique_ptr<SyncManager> manager;
  std::optional<DateTime> clockNow;
  QStringList toasts;
  QList<SyncFailureEvent> events;
  QList<SyncProgress> progressValues;
  qint64 therapist = 0, treatment = 0, roomA = 0, roomB = 0, invoice = 0;
  const QStringList seededTables = {"office",  "therapist", "treatment",    "therapist_treatment",
                                    "room",    "patient",   "invoice",      "invoice_item",
                                    "user_profile"};
};

// ---------------------------------------------------------------------------
// Pure rules

TEST(SyncRules, NetworkErrorsAndTheReportDecision) {
  EXPECT_TRUE(isNetworkError("SocketException: Connection refused"));
  EXPECT_TRUE(isNetworkError("NetworkException: TimeoutException: after 90 s"));
  EXPECT_FALSE(isNetworkError("PostgrestException: 500 internal"));
  EXPECT_FALSE(isNetworkError("socketexception"));  // case-sensitive

  const Json withOffice = Json{{"office_id", 7}};
  const Json nullOffice = Json{{"office_id", nullptr}};
  EXPECT_TRUE(hasOfficeId(withOffice));
  EXPECT_FALSE(hasOfficeId(nullOffice));
  EXPECT_FALSE(hasOfficeId(Json()));

  struct Case {
    QStringList labels;
    QHash<QString, QString> errors;
    Json metadata;
    bool report;
  };
  const QString net = QStringLiteral("NetworkException: SocketException: Connection reset");
  const Case cases[] = {
      {{}, {}, withOffice, false},
      {{"Räume"}, {{"room", "PostgrestException: 500"}}, nullOffice, false},
      {{"Räume", "Termine"}, {{"room", net}, {"appointment", net}}, withOffice, false},
      {{"Räume", "Termine"}, {{"room", net}}, withOffice, true},  // a failure without text
      {{"Räume"}, {{"room", "PostgrestException: 500"}}, withOffice, true},
  };
  for (const Case& c : cases) EXPECT_EQ(shouldReportSyncFailures(c.labels, c.errors, c.metadata), c.report);

  EXPECT_EQ(syncFailureWarningText({"A", "B", "C"}),
            "Einige Daten konnten nicht geladen werden (A, B, C). Die Synchronisation wird automatisch wiederholt.");
  EXPECT_EQ(syncFailureWarningText({"A", "B", "C", "D"}),
            "Einige Daten konnten nicht geladen werden (A, B, C, …). Die Synchronisation wird automatisch wiederholt.");
}

TEST(SyncRules, TheFailureReasonInAUsersWords) {
  const QString net = QStringLiteral("NetworkException: SocketException: Connection reset");
  const QString key = QStringLiteral("FormatException: encrypted field: authentication failed");
  struct Case {
    QStringList tables;
    QHash<QString, QString> errors;
    const char* reason;
  };
  const Case cases[] = {
      {{"room"}, {}, ""},
      {{"room", "patient"}, {{"room", net}, {"patient", key}},
       "Grund: Die Daten sind mit einem Schlüssel verschlüsselt, den dieses Gerät nicht hat."},
      {{"room"}, {{"room", net}}, "Grund: Der Server ist gerade nicht erreichbar."},
      {{"room"}, {{"room", "PostgrestException: 500"}}, "Grund: Der Server hat das Laden abgelehnt."},
      {{"room"}, {{"room", "FormatException: bad date"}}, "Grund: Einige Einträge ließen sich nicht lesen."},
      // Errors of tables that did not fail say nothing.
      {{"room"}, {{"patient", key}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syncFailureReasonText(c.tables, c.errors), QString::fromUtf8(c.reason)) << c.tables.join(',');
}

TEST(SyncRules, FederalStateOfPostalCodes) {
  const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
      {QStringLiteral("10115"), QStringLiteral("BE")}, {QStringLiteral("01067"), QStringLiteral("SN")},
      {QStringLiteral("14199"), QStringLiteral("BE")}, {QStringLiteral("14200"), std::nullopt},
      {QStringLiteral("14400"), QStringLiteral("BB")}, {QStringLiteral("80331"), QStringLiteral("BY")},
      {QStringLiteral("D-50667"), QStringLiteral("NW")}, {QStringLiteral("66111"), QStringLiteral("SL")},
      {QStringLiteral("05000"), std::nullopt},          {QStringLiteral("00999"), std::nullopt},
      {QStringLiteral("1234"), std::nullopt},           {std::nullopt, std::nullopt},
      {QStringLiteral("99999"), QStringLiteral("TH")},
  };
  for (const auto& [zip, code] : cases) EXPECT_EQ(federalStateCodeForZip(zip), code) << zip.value_or("none").toStdString();
}

TEST(SyncRules, LoaderTableOrder) {
  const auto& e = SyncManager::loaderEntries();
  EXPECT_STREQ(e.front().table, "office");
  EXPECT_STREQ(e.front().label, "Praxisdaten");
  EXPECT_STREQ(e[28].label, "Therapeut-Leistungen");
  EXPECT_STREQ(e[37].table, "appointment_heilpraktiker_item");
  EXPECT_STREQ(e[40].label, "GKV-Abrechnungsläufe");
  EXPECT_STREQ(e.back().table, "invoice_dunning_step");
}

// ---------------------------------------------------------------------------
// Loads

TEST_F(SyncManagerTest, FirstLoadMirrorsEveryTableWritesStampsAndCountsRecords) {
  seedPractice();
  load();

  expectMirrorsBackend(seededTables);
  EXPECT_TRUE(stamps().read(db::kGlobalSyncMarker).has_value());
  EXPECT_TRUE(stamps().read(db::kFullSyncMarker).has_value());
  EXPECT_TRUE(stamps().read(QStringLiteral("patient")).has_value());
  EXPECT_TRUE(manager->initialLoadFinished().state());
  EXPECT_FALSE(manager->newPracticeLoading().state());
  EXPECT_TRUE(logs.contains("✅ Initial load completed in "));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_EQ(StreamCombiner::debounceWindow(), StreamCombiner::kDefaultDebounceWindow);

  // First run: the display counts first, then counts records, then hides.
  ASSERT_GE(progressValues.size(), 3);
  EXPECT_EQ(progressValues.first().detail, SyncManager::kProgressCounting);
  EXPECT_EQ(progressValues.first().total, SyncManager::kLoaderCount);
  const auto counting = std::find_if(progressValues.begin(), progressValues.end(),
                                     [](const SyncProgress& p) { return p.countsRecords; });
  ASSERT_NE(counting, progressValues.end());
  EXPECT_EQ(counting->detail, SyncManager::kProgressLoading);
  EXPECT_GE(counting->total, 12);
  EXPECT_FALSE(progressValues.last().active);
  EXPECT_EQ(progressValues.last().done, progressValues.last().total);
}

// A first load builds the indexes no first screen reads by after its own
// last writes: its stamps never wait for those builds on this thread (a
// large table's takes a quarter of a second), and the builds follow.
TEST_F(SyncManagerTest, AFirstLoadWritesItsStampsBeforeTheIndexesLeftForAfterIt) {
  seedPractice();
  for (int i = 0; i < 3; ++i)
    insertBackend(QStringLiteral("appointment"),
                  Json{{"start", "2025-03-03T08:00:00Z"}, {"end", "2025-03-03T08:30:00Z"}, {"blocker", true}});
  // Each stamp written records whether the deferred index existed then.
  db::Connection& c = database->database();
  c.exec(QStringLiteral("CREATE TABLE stamp_log (name TEXT NOT NULL, built INTEGER NOT NULL)"));
  c.exec(QStringLiteral(
      "CREATE TRIGGER log_stamps AFTER INSERT ON sync_state BEGIN INSERT INTO stamp_log SELECT NEW.table_name, "
      "COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_appointment_prescription'; END"));

  load();
  ASSERT_TRUE(testing::runUntil([&] { return manager->tableLoader().indexBuildsPending() == 0; }));

  auto builtWhenStamped = [&](const QString& name) -> std::optional<qint64> {
    const QList<db::Row> rows =
        c.query(QStringLiteral("SELECT built FROM stamp_log WHERE name = ?1 ORDER BY rowid DESC LIMIT 1"), {name});
    if (rows.isEmpty()) return std::nullopt;
    return std::get<qint64>(rows.first().at(0));
  };
  EXPECT_EQ(builtWhenStamped(QStringLiteral("appointment")), 0);
  EXPECT_EQ(builtWhenStamped(db::kGlobalSyncMarker), 0);
  EXPECT_EQ(builtWhenStamped(db::kFullSyncMarker), 0);
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'idx_appointment_prescription'")).size(), 1);
  EXPECT_TRUE(logs.contains("🗂️ Remaining indexes of appointment built in "));
  EXPECT_EQ(localIds(QStringLiteral("appointment")).size(), 3);
}

// The practice's federal state, filled in after a first load, comes back
// through the practice's channel and is written on the application's
// thread: it is asked for only once the index builds the load left for
// after it have ended (behind a build that write would hold the thread, and
// the lists it hands on, until the build's commit), and it is asked for
// also when those builds fail (true: the build fails).
class FederalStateAfterTheLoad : public SyncManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FederalStateAfterTheLoad, IsFilledInOnceTheIndexesLeftForAfterTheLoadHaveEnded) {
  const bool buildFails = GetParam();
  seedPractice();
  for (int i = 0; i < 3; ++i)
    insertBackend(QStringLiteral("appointment"),
                  Json{{"start", "2025-03-03T08:00:00Z"}, {"end", "2025-03-03T08:30:00Z"}, {"blocker", true}});
  fx.backend().updateRow("office", office(), Json{{"zip", "10115"}, {"federal_state", nullptr}});
  auto federalState = [&]() -> std::string {
    const Json row = backendRow(QStringLiteral("office"), office());
    const auto it = row.find("federal_state");
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
  };

  // A hold of the test's keeps the builds left for after the load waiting.
  auto hold = std::make_unique<RemoteTableLoader::DeferredIndexHold>(
      std::shared_ptr<RemoteTableLoader>(&manager->tableLoader(), [](RemoteTableLoader*) {}));
  load();
  EXPECT_GT(manager->tableLoader().indexBuildsPending(), 0);
  // The backend answers within milliseconds: a request sent at the load's
  // end would have been answered long before this.
  EXPECT_FALSE(runUntil([&] { return !federalState().empty(); }, 1500));
  EXPECT_FALSE(logs.contains("federal_state"));

  // A table of the deferred index's name: its build fails.
  if (buildFails) database->database().exec(QStringLiteral("CREATE TABLE idx_appointment_prescription (x)"));
  hold.reset();
  EXPECT_TRUE(runUntil([&] { return manager->tableLoader().indexBuildsPending() == 0; }));
  EXPECT_TRUE(runUntil([&] { return federalState() == "BE"; }));
  EXPECT_TRUE(runUntil([&] { return logs.contains("✅ federal_state für Praxis"); }));
  EXPECT_EQ(logs.contains("⚠️ remaining indexes of appointment not built"), buildFails);
  // Every row of the load is there either way.
  EXPECT_EQ(localIds(QStringLiteral("appointment")), backendIds(QStringLiteral("appointment")));
  EXPECT_EQ(localIds(QStringLiteral("appointment")).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Builds, FederalStateAfterTheLoad, ::testing::Bool());

TEST_F(SyncManagerTest, DeltaLoadFetchesOnlyChangedRowsAndReconcilesChildAndLinkTables) {
  seedPractice();
  load();
  ageRowsBeforeStamp(QStringLiteral("room"));
  // Local edits no load would make: an unchanged row that a full load
  // would overwrite, a child row the backend never had, a missing link row.
  database->database().exec(QStringLiteral("UPDATE room SET name = 'lokal' WHERE id = %1").arg(roomB));
  const qint64 strayItem = 900000;
  database->database().exec(
      QStringLiteral("INSERT INTO invoice_item (id, invoice_id, office_id, description, quantity, unit_price_cents, "
                     "total_cents, created_at, deleted) VALUES (%1, %2, %3, '', 1, 0, 0, 0, 0)")
          .arg(strayItem)
          .arg(invoice)
          .arg(office()));
  database->database().exec(QStringLiteral("DELETE FROM therapist_treatment"));
  // Changes on the backend.
  fx.backend().updateRow("room", roomA, Json{{"name", "Raum A neu"}});
  const qint64 newPatient = insertBackend(QStringLiteral("patient"), Json{{"first_name", "Neu"}, {"last_name", "N"}});
  const qint64 newTreatment = insertBackend(QStringLiteral("treatment"), Json{{"name", "MT"}, {"duration", 30}});
  insertBackend(QStringLiteral("therapist_treatment"), Json{{"therapist_id", therapist}, {"treatment_id", newTreatment}});
  progressValues.clear();

  load();
  EXPECT_EQ(localText(QStringLiteral("SELECT name FROM room WHERE id = %1").arg(roomA)), "Raum A neu");
  EXPECT_EQ(localText(QStringLiteral("SELECT name FROM room WHERE id = %1").arg(roomB)), "lokal");
  EXPECT_TRUE(localIds("patient").contains(newPatient));
  expectMirrorsBackend({"patient", "invoice_item", "therapist_treatment", "treatment"});
  EXPECT_FALSE(localIds("invoice_item").contains(strayItem));
  // A delta run of a known practice starts without the counting display.
  EXPECT_TRUE(progressValues.isEmpty() || progressValues.first().detail != SyncManager::kProgressCounting);
}

// The stages the backend's run booked come down like every other table: the
// first load brings them, a later load the one booked since, and a stage the
// backend took back (deleted) leaves the live rows.
TEST_F(SyncManagerTest, TheBookedDunningStagesReachTheLocalMirror) {
  seedPractice();
  const qint64 reminder = insertBackend(QStringLiteral("invoice_dunning_step"),
                                        Json{{"invoice_id", invoice}, {"level", 1}, {"fee_cents", 0}, {"deleted", false}});
  load();
  expectMirrorsBackend({"invoice_dunning_step"});
  ageRowsBeforeStamp(QStringLiteral("invoice_dunning_step"));
  const qint64 dunning = insertBackend(QStringLiteral("invoice_dunning_step"),
                                       Json{{"invoice_id", invoice}, {"level", 2}, {"fee_cents", 500}, {"deleted", false}});
  fx.backend().updateRow("invoice_dunning_step", reminder, Json{{"deleted", true}});
  load();
  expectMirrorsBackend({"invoice_dunning_step"});
  const QList<InvoiceDunningStep> live = entities().getAll<InvoiceDunningStep>();
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(live[0].id, dunning);
  EXPECT_EQ(live[0].feeCents, 500);
  EXPECT_EQ(live[0].invoiceId, invoice);
}

TEST_F(SyncManagerTest, WeeklyFullSyncIsDueOnlyAfterMoreThanSevenDays) {
  seedPractice();
  const DateTime resetAt = DateTime::utc(2026, 1, 5, 8, 0);
  fx.backend().updateRow("office", office(), Json{{"data_reset_at", resetAt.toIso8601String().toStdString()}});
  load();
  ASSERT_EQ(stamps().read(db::kDataResetMarker), resetAt);
  // The first load emptied the store for the practice's reset; only what
  // follows must not.
  ASSERT_TRUE(logs.contains("🧹 Datenimport erkannt"));
  logs.clear();
  db::InvoiceSeenStateStore seen(*database);
  seen.load();
  seen.writeCompletedPaid({invoice});

  for (const qint64 extra : {0, 1}) {
    SCOPED_TRACE(extra ? "7 days + 1 s" : "exactly 7 days");
    database->database().exec(QStringLiteral("UPDATE room SET name = 'lokal' WHERE id = %1").arg(roomB));
    const DateTime base = DateTime::now().toUtc();
    ageRowsBeforeStamp(QStringLiteral("room"));
    stamps().save(db::kFullSyncMarker, base.addSeconds(-7 * 24 * 3600 - extra));
    clockNow = base;
    progressValues.clear();
    load();
    const bool due = extra == 1;
    EXPECT_EQ(localText(QStringLiteral("SELECT name FROM room WHERE id = %1").arg(roomB)), due ? "Raum B" : "lokal");
    EXPECT_EQ(logCount("🔄 Weekly full sync due"), due ? 1 : 0);
    EXPECT_EQ(!progressValues.isEmpty() && progressValues.first().detail == SyncManager::kProgressCounting, due);
    EXPECT_EQ(stamps().read(db::kDataResetMarker), resetAt);
    EXPECT_EQ(*stamps().read(db::kFullSyncMarker), due ? base : base.addSeconds(-7 * 24 * 3600));
  }
  // The full sync reloaded, it did not wipe.
  EXPECT_FALSE(logs.contains("🧹 Datenimport erkannt"));
  db::InvoiceSeenStateStore reread(*database);
  EXPECT_EQ(reread.load().completedPaidInvoices, QSet<qint64>{invoice});
}

TEST_F(SyncManagerTest, ForcedResyncKeepsSeenMarksAndOnlyANewDataResetEmptiesTheStore) {
  seedPractice();
  const DateTime resetAt = DateTime::utc(2026, 1, 5, 8, 0);
  fx.backend().updateRow("office", office(), Json{{"data_reset_at", resetAt.toIso8601String().toStdString()}});
  load();
  auto seenMarks = [this] {
    db::InvoiceSeenStateStore s(*database);
    return s.load().completedPaidInvoices;
  };
  {
    db::InvoiceSeenStateStore s(*database);
    s.load();
    s.writeCompletedPaid({invoice});
  }
  logs.clear();
  progressValues.clear();

  await(manager->forceFullResync());
  EXPECT_FALSE(logs.contains("🧹 Datenimport erkannt"));
  EXPECT_EQ(seenMarks(), QSet<qint64>{invoice});
  EXPECT_EQ(stamps().read(db::kDataResetMarker), resetAt);
  EXPECT_FALSE(manager->forcedResyncPending());
  ASSERT_FALSE(progressValues.isEmpty());
  EXPECT_EQ(progressValues.first().detail, SyncManager::kProgressCounting);
  expectMirrorsBackend(seededTables);

  // The practice's data were replaced on the backend one second later.
  const DateTime later = resetAt.addSeconds(1);
  fx.backend().updateRow("office", office(), Json{{"data_reset_at", later.toIso8601String().toStdString()}});
  load();
  EXPECT_TRUE(logs.contains("🧹 Datenimport erkannt"));
  EXPECT_TRUE(seenMarks().isEmpty());
  EXPECT_EQ(stamps().read(db::kDataResetMarker), later);
  expectMirrorsBackend(seededTables);
}

TEST_F(SyncManagerTest, ARunningImportPausesTheLoad) {
  seedPractice();
  fx.backend().updateRow("office", office(),
                         Json{{"import_running_since", DateTime::now().toUtc().toIso8601String().toStdString()}});
  load();
  EXPECT_TRUE(logs.contains("⏸️ Datenimport laeuft — Initial-Load ausgesetzt."));
  EXPECT_TRUE(manager->initialLoadFinished().state());
  EXPECT_FALSE(stamps().read(db::kGlobalSyncMarker).has_value());
  EXPECT_TRUE(localIds("patient").isEmpty());
  EXPECT_TRUE(fx.backend().realtimeJoinedTopics().isEmpty());

  fx.backend().updateRow("office", office(), Json{{"import_running_since", nullptr}});
  load();
  expectMirrorsBackend(seededTables);
}

TEST_F(SyncManagerTest, DataWindowLimitsTheListsNotTheLoad) {
  seedPractice();
  const DateTime old = DateTime::local(2015, 3, 1, 9);
  const qint64 oldAppointment = insertBackend(
      QStringLiteral("appointment"), Json{{"start", old.toUtc().toIso8601String().toStdString()}, {"patient_id", nullptr}});
  fx.backend().updateRow("office", office(), Json{{"appointment_window_years", 0}});
  setDataWindowYears(2);
  load();
  // Every row is stored whatever the window.
  EXPECT_TRUE(localIds("appointment").contains(oldAppointment));
  // The changed setting arrived with the load; applying it keeps everything.
  await(applyDataWindowSetting([this]() -> QCoro::Task<std::optional<int>> {
    co_return offices().currentOffice()->appointmentWindowYears;
  }));
  EXPECT_EQ(dataWindowYears(), std::nullopt);
  resetDataWindow();
}

TEST_F(SyncManagerTest, AFailedTableIsRetriedAfterTheDelay) {
  seedPractice();
  // Three refused attempts make the first try fail; the retry succeeds.
  fx.addFault(backend::FaultRule{"^/rest/v1/room$", "GET", 0, 503, false, 3});
  load();
  expectMirrorsBackend(seededTables);
  EXPECT_FALSE(SyncSession::loadErrorsByTable().contains("room"));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_FALSE(logs.contains("⚠️ Initial load: "));
}

TEST_F(SyncManagerTest, TablesFailingTwiceAreReportedWithTheirFirstThreeLabels) {
  seedPractice();
  for (const char* t : {"room", "patient", "invoice", "treatment"})
    fx.addFault(backend::FaultRule{QStringLiteral("^/rest/v1/%1$").arg(t), "GET", 0, 500, false, -1});
  load();
  EXPECT_TRUE(logs.contains("⚠️ Initial load: 4 Tabellen fehlgeschlagen (Leistungen, Patienten, Rechnungen, Räume) — "
                            "diese Tabellen laden beim naechsten Lauf erneut."));
  ASSERT_EQ(toasts.size(), 1);
  // The user reads why, too.
  EXPECT_EQ(toasts.first(), syncFailureWarningText({"Leistungen", "Patienten", "Rechnungen", "Räume"}) +
                                " Grund: Der Server hat das Laden abgelehnt.");
  EXPECT_TRUE(toasts.first().contains("(Leistungen, Patienten, Rechnungen, …)"));
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events.first().message, "Abgleich: 4 Tabelle(n) auch im zweiten Versuch nicht geladen");
  EXPECT_TRUE(events.first().errors.contains("room"));
  // Failed tables keep no stamp; the others do, and so does the run.
  EXPECT_FALSE(stamps().read("room").has_value());
  EXPECT_TRUE(stamps().read("therapist").has_value());
  EXPECT_TRUE(stamps().read(db::kGlobalSyncMarker).has_value());

  fx.clearFaults();
  load();
  expectMirrorsBackend(seededTables);
}

TEST_F(SyncManagerTest, EveryTableFailingRaisesNothingAndWritesNoStamp) {
  seedPractice();
  fx.addFault(backend::FaultRule{"^/rest/v1/", "", 0, 0, true, -1});
  load();
  EXPECT_TRUE(logs.contains("⚠️ Initial load: 42 Tabellen fehlgeschlagen"));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(events.isEmpty());
  EXPECT_FALSE(stamps().read(db::kGlobalSyncMarker).has_value());
}

TEST_F(SyncManagerTest, CallsJoinTheRunningLoadAndANewSessionWaitsForTheOldOne) {
  seedPractice();
  fx.addFault(backend::FaultRule{"^/rest/v1/room$", "GET", 300, 0, false, 1});
  QCoro::Task<void> first = manager->initialLoad(false);
  const auto startedAt = manager->lastLoadStartedAt();
  QCoro::Task<void> joined = manager->initialLoad(true);
  EXPECT_TRUE(logs.contains("⏳ initialLoad already running — joining in-flight load."));
  await(std::move(joined));
  EXPECT_TRUE(first.isReady());
  EXPECT_EQ(logCount("STEP 1: Loading base data..."), 1);
  EXPECT_EQ(manager->lastLoadStartedAt(), startedAt);

  // Sign-out and new sign-in while a load runs.
  fx.addFault(backend::FaultRule{"^/rest/v1/room$", "GET", 300, 0, false, 1});
  QCoro::Task<void> old = manager->initialLoad(false);
  ASSERT_TRUE(manager->isLoadRunning());
  SyncSession::advanceGeneration();
  QCoro::Task<void> fresh = manager->initialLoad(false);
  EXPECT_EQ(logCount("STEP 1: Loading base data..."), 2);  // the new one waits
  await(std::move(fresh));
  EXPECT_TRUE(old.isReady());
  EXPECT_EQ(logCount("STEP 1: Loading base data..."), 3);
  expectMirrorsBackend(seededTables);
}

TEST_F(SyncManagerTest, ResumeResyncsOnlyFifteenMinutesAfterTheLastLoadStarted) {
  seedPractice();
  const DateTime t0 = DateTime::now();
  clockNow = t0;
  load();
  ConnectivityService connectivity(std::make_shared<StaticProbe>());
  SyncTriggers::Options options;
  options.clock = [this] { return *clockNow; };
  SyncTriggers triggers(*manager, connectivity, nullptr, options);
  manager->setTriggers(&triggers);

  clockNow = t0.addSeconds(10 * 60);
  manager->onAppLifecycleChanged(AppLifecycle::Paused);
  await(manager->onResume());
  EXPECT_TRUE(logs.contains("🔄 App resumed - force-restarting all realtime subscriptions."));
  EXPECT_EQ(logCount("STEP 1: Loading base data..."), 1);

  clockNow = t0.addSeconds(20 * 60);
  QCoro::Task<void> resume = manager->onResume();
  EXPECT_TRUE(manager->resyncInProgress());
  await(manager->onResume());  // a second resume during the resync
  await(std::move(resume));
  EXPECT_TRUE(logs.contains("🔄 Window focused - checking realtime subscriptions."));
  EXPECT_EQ(logCount("🔄 Resyncing base data from remote after resume..."), 1);
  EXPECT_EQ(logCount("✅ Resync completed."), 1);
  EXPECT_FALSE(manager->resyncInProgress());
  manager->setTriggers(nullptr);
}

TEST_F(SyncManagerTest, RealtimeChangesArriveAfterTheLoad) {
  seedPractice();
  load();
  ASSERT_TRUE(runUntil([this] { return fx.backend().realtimeJoinedTopics().size() >= 40; }));
  fx.backend().updateRow("room", roomB, Json{{"name", "Live"}});
  EXPECT_TRUE(runUntil([&] { return localText(QStringLiteral("SELECT name FROM room WHERE id = %1").arg(roomB)) == "Live"; }));
}

// The tables' channels open only with a session, one after the other in
// the order the practice's data build on each other (profiles and the
// calendar first, the child tables last), and the run says when all are up.
TEST_F(SyncManagerTest, RealtimeChannelsOpenOnlyWhenSignedInAndInTheTablesOrder) {
  await(client.auth().signOut());
  manager->startRealtime(false);
  EXPECT_TRUE(logs.contains(QStringLiteral("📡 Keine Anmeldung — Realtime-Kanaele warten auf den Login.")));
  EXPECT_EQ(logCount(QStringLiteral("📡 Subscribing to realtime changes for ")), 0);

  signIn();
  logs.clear();
  manager->startRealtime(true);
  const QString prefix = QStringLiteral("📡 Subscribing to realtime changes for ");
  QStringList opened;
  for (const QString& line : logs.lines())
    if (line.startsWith(prefix)) opened << line.mid(prefix.size()).chopped(3);
  const QStringList expected = {
      "user_profile", "office_invitation", "appointment", "therapist", "treatment", "heilpraktiker_service_block",
      "patient", "patient_images", "prescription", "pain_areas", "bank_transaction", "calendar_day_note",
      "therapist_treatment", "prescription_treatment", "appointment_treatment", "invoice", "email_templates",
      "office_document", "patient_signature", "room", "accident_insurer", "anamnesis_form", "examination",
      "working_time_entry", "working_time_month_close", "therapist_first_unlock", "waitlist_entries",
      "letter_dispatch", "patient_referral", "sent_email", "health_insurer", "gkv_tariff", "gkv_billing_run",
      "therapist_absence", "therapist_working_hours", "therapist_meetings", "therapist_shifts", "invoice_item",
      "heilpraktiker_service_block_item", "appointment_heilpraktiker_item"};
  // Tables registered beyond these follow them; these keep their order.
  ASSERT_GE(opened.size(), expected.size());
  EXPECT_EQ(opened.mid(0, expected.size()), expected);
  EXPECT_EQ(logs.lines().last(), QStringLiteral("✅ All services initialized and subscribed successfully (forced)!"));

  logs.clear();
  manager->startRealtime(false);
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ All services initialized and subscribed successfully!")));
}

// The practice row has a channel of its own: a setting changed on another
// device reaches this one at once, and a data import, which pauses the
// tables' channels, leaves it.
TEST_F(SyncManagerTest, APracticeSettingChangedElsewhereArrivesLiveAlsoWhileAnImportPausesTheTables) {
  seedPractice(1);
  load();
  ASSERT_TRUE(runUntil([this] { return fx.backend().realtimeJoinedTopics().contains("realtime:public:office"); }));
  fx.backend().updateRow("office", office(), Json{{"name", "Praxis Live"}});
  EXPECT_TRUE(runUntil([&] { return localText(QStringLiteral("SELECT name FROM office WHERE id = %1").arg(office())) == "Praxis Live"; }));
  EXPECT_TRUE(logs.contains("Office record updated via subscription."));

  manager->stopRealtime();
  ASSERT_TRUE(runUntil([this] { return fx.backend().realtimeJoinedTopics() == QStringList{"realtime:public:office"}; }));
  fx.backend().updateRow("office", office(), Json{{"name", "Praxis Pause"}});
  EXPECT_TRUE(runUntil([&] { return localText(QStringLiteral("SELECT name FROM office WHERE id = %1").arg(office())) == "Praxis Pause"; }));
}

TEST_F(SyncManagerTest, AnOwnWriteReachesTheCalendarOnceAlsoWhenItsEchoOvertakesTheAnswer) {
  seedPractice(1);
  const qint64 patient = *backendIds(QStringLiteral("patient")).begin();
  const QString day = QDate::currentDate().addDays(1).toString(Qt::ISODate);
  auto at = [&](int hour, int minute) {
    return day + QStringLiteral("T%1:%2:00.000Z").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
  };
  auto appointmentAt = [&](int hour) {
    return Json{{"therapist_id", therapist}, {"patient_id", patient},      {"start", at(hour, 0).toStdString()},
                {"end", at(hour, 30).toStdString()}, {"status", "planned"}, {"deleted", false},
                {"blocker", false}};
  };
  const qint64 own = insertBackend(QStringLiteral("appointment"), appointmentAt(9));
  const qint64 colleagues = insertBackend(QStringLiteral("appointment"), appointmentAt(11));
  load();
  ASSERT_TRUE(runUntil([this] { return fx.backend().realtimeJoinedTopics().size() >= 40; }));

  StreamCombiner combiner;
  AppointmentRepository calendar(entities(), joins(), combiner, db::appointmentDao(*database),
                                 db::prescriptionDao(*database));
  QList<AppointmentItems> lists;
  calendar.setCalendarRebuild([&](const AppointmentItems& items, const FocusWindow&) { lists << items; });
  auto startOf = [](const AppointmentItems& items, qint64 id) -> std::optional<DateTime> {
    for (const auto& item : items)
      if (item->appointment->id == id) return item->appointment->start;
    return std::nullopt;
  };
  ASSERT_TRUE(runUntil([&] { return !lists.isEmpty() && startOf(lists.last(), own); }));
  const qsizetype before = lists.size();

  // The backend answers the move only well after its realtime event went
  // out, as a busy machine does now and then.
  backend::FaultRule lateAnswer;
  lateAnswer.pathPattern = QStringLiteral("^/rest/v1/appointment");
  lateAnswer.method = QStringLiteral("PATCH");
  lateAnswer.delayMs = 2 * int(RealtimeTableHandler::kFlushDelay.count());
  lateAnswer.times = 1;
  fx.addFault(lateAnswer);
  Appointment moved = db::appointmentDao(*database).findByIds({own}).value(0);
  ASSERT_EQ(moved.id, own);
  moved.start = moved.start.addSeconds(3600);
  moved.end = moved.end.addSeconds(3600);
  ASSERT_TRUE(await(entities().update(moved)));
  ASSERT_TRUE(runUntil([&] { return startOf(lists.last(), own) == moved.start; }));

  // A colleague's move afterwards: its list is the last one, and every
  // event of the own write was handled before it (one socket, in order).
  fx.backend().updateRow(QStringLiteral("appointment"), colleagues, appointmentAt(14));
  ASSERT_TRUE(runUntil([&] {
    const auto start = startOf(lists.last(), colleagues);
    return start && start->isAtSameMomentAs(DateTime::parse(at(14, 0)));
  }));
  const QList<AppointmentItems> after = lists.mid(before);
  ASSERT_GE(after.size(), 2);
  EXPECT_EQ(after.size(), 2) << "the own move and the colleague's move, no list for the echo";
  EXPECT_EQ(startOf(after.first(), own), moved.start);
  EXPECT_EQ(logCount(QStringLiteral("Realtime-Echo der eigenen Aenderung uebersprungen (appointment id ")), 1);
}

// ---------------------------------------------------------------------------
// Interrupted loads: each leaves a consistent store that the next load completes.

TEST_F(SyncManagerTest, ADroppedConnectionOrABackendErrorOnOneTableIsCompletedByTheNextLoad) {
  // The first page of the patient load is answered and stored; every later
  // request of that table (the second page, its retries, the table's second
  // try) breaks off.
  struct Case {
    const char* name;
    backend::FaultRule fault;
  };
  const Case cases[] = {
      {"dropped connection", {"^/rest/v1/patient$", "GET", 0, 0, true, -1}},
      {"backend error", {"^/rest/v1/patient$", "GET", 0, 500, false, -1}},
  };
  const backend::FaultRule firstPageAnswered{"^/rest/v1/patient$", "GET", 0, 0, false, 1};
  seedPractice(1200);  // two pages
  load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes must come through the loads, not through live events.
    manager->stopRealtime();
    await(client.realtime().removeAllChannels());
    for (const Json& p : backendRows("patient"))
      if (p.at("id").get<qint64>() % 2 == 0) fx.backend().updateRow("patient", p.at("id").get<qint64>(), Json{{"last_name", c.name}});
    fx.addFault(firstPageAnswered);
    fx.addFault(c.fault);
    load();
    EXPECT_TRUE(logs.contains("❌ Failed to load entities for patient from remote"));
    EXPECT_TRUE(SyncSession::loadErrorsByTable().contains("patient"));
    EXPECT_EQ(localCount("patient"), 1200);  // nothing half-written or doubled
    // The answered page is kept: the load broke off in the middle.
    const auto changedLocally = [&] {
      return localText(QStringLiteral("SELECT COUNT(*) FROM patient WHERE lastName = '%1'").arg(c.name)).toInt();
    };
    EXPECT_GT(changedLocally(), 0);
    EXPECT_LT(changedLocally(), 600);
    fx.clearFaults();
    logs.clear();
    load();
    expectMirrorsBackend({"patient"});
    EXPECT_EQ(localCount("patient"), 1200);
    EXPECT_EQ(changedLocally(), 600);
  }
}

TEST_F(SyncManagerTest, ASignOutDuringTheLoadDropsItsResultsAndTheNextLoadCompletes) {
  seedPractice();
  fx.addFault(backend::FaultRule{"^/rest/v1/patient$", "GET", 300, 0, false, 1});
  QCoro::Task<void> running = manager->initialLoad(false);
  SyncSession::advanceGeneration();
  await(std::move(running));
  EXPECT_FALSE(stamps().read(db::kGlobalSyncMarker).has_value());
  EXPECT_FALSE(manager->initialLoadFinished().state());
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(events.isEmpty());

  load();
  expectMirrorsBackend(seededTables);
  EXPECT_TRUE(stamps().read(db::kGlobalSyncMarker).has_value());
}

// A process killed mid-load leaves on disk what was committed up to then:
// the file (with its write-ahead log) copied between two events is that
// state. A second device opened on the copy must complete the load.
TEST_F(SyncManagerTest, AKilledFirstLoadIsCompletedFromWhatWasCommitted) {
  seedPractice(2500);
  // Holds the load in flight while the patient pages arrive.
  fx.addFault(backend::FaultRule{"^/rest/v1/treatment$", "GET", 1500, 0, false, 1});
  QCoro::Task<void> running = manager->initialLoad(false);
  ASSERT_TRUE(runUntil([this] { return localCount("patient") >= 1000; }));
  ASSERT_FALSE(running.isReady());
  const QString copy = dir.filePath(QStringLiteral("killed.db"));
  for (const QString suffix : {"", "-wal"}) {
    const QString from = dir.filePath(QStringLiteral("local.db")) + suffix;
    if (QFile::exists(from)) {
      ASSERT_TRUE(QFile::copy(from, copy + suffix));
    }
  }
  await(std::move(running));
  // Changes made after the kill must arrive as well.
  fx.backend().updateRow("room", roomA, Json{{"name", "nach Abbruch"}});
  await(client.realtime().removeAllChannels());
  manager.reset();
  locator.reset();

  database = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  database->open(copy, testing::kTestKey);
  EXPECT_FALSE(db::SyncStateRepository(db::syncStateDao(*database)).read(db::kGlobalSyncMarker).has_value());
  locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
  db::registerTableAccessObjects(locator, *database);
  makeManager();
  load();
  expectMirrorsBackend(seededTables);
  EXPECT_EQ(localCount("patient"), 2500);
  EXPECT_EQ(localText(QStringLiteral("SELECT name FROM room WHERE id = %1").arg(roomA)), "nach Abbruch");
}

}  // namespace
}  // namespace tolvane
