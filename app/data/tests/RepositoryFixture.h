#pragma once
// Shared set-up of the repository tests: the real local backend in-process,
// a signed-in client, a real encrypted database file in a temporary folder,
// and a locator with the table access objects and the data-layer services.

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "model/Patient.h"

#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tolvane::testing {

inline const QString kTestKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Runs the event loop until `done` holds (a guard against a hanging test,
// not a measurement).
inline bool runUntil(const std::function<bool()>& done, int limitMs = 10000) {
  return runEventsUntil(done, limitMs);
}
inline void drainEvents() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Every value a stream delivers. A failure of the stream is logged, so that
// the test's output tells why a wait for a value ran out.
template <class T>
struct Collector {
  std::shared_ptr<QList<T>> values = std::make_shared<QList<T>>();
  Subscription sub;
  explicit Collector(const Stream<T>& stream) {
    auto v = values;
    sub = stream.listen([v](const T& x) { v->append(x); },
                        [](std::exception_ptr e) {
                          try {
                            if (e) std::rethrow_exception(e);
                          } catch (const std::exception& error) {
                            log(QStringLiteral("❌ Collector: the stream failed: ") + QString::fromUtf8(error.what()));
                          } catch (...) {
                            log(QStringLiteral("❌ Collector: the stream failed"));
                          }
                        });
  }
  qsizetype count() const { return values->size(); }
  const T& last() const { return values->back(); }
  bool waitFor(qsizetype n) { return runUntil([this, n] { return values->size() >= n; }); }
  bool waitUntil(const std::function<bool(const T&)>& pred) {
    return runUntil([this, &pred] { return !values->isEmpty() && pred(values->back()); });
  }
};

// The current schema's statements, built once per process (a pure function
// of the table descriptions).
inline const db::SchemaSource& repositorySchema() {
  static const db::SchemaSource schema = db::currentSchemaSource();
  return schema;
}

// The local database file as the first opening of an empty file under the
// test key leaves it (every table and index of the current schema, no
// rows), made once per process by that real opening. Each case's file is a
// copy, which its opening finds at the current schema: creating the tables
// again was about three quarters of a repository case's local set-up.
inline void copyFirstOpenedDatabase(const QString& target) {
  struct FirstOpened {
    QTemporaryDir dir;
    QStringList files;
    FirstOpened() {
      const QString path = dir.filePath(QStringLiteral("local.db"));
      db::AppDatabase(repositorySchema()).open(path, kTestKey);
      // Closed: the journal is in the file; one still beside it goes along.
      for (const QString& suffix : {QString(), QStringLiteral("-wal")})
        if (QFileInfo::exists(path + suffix)) files << suffix;
    }
  };
  static const FirstOpened first;
  if (first.files.isEmpty()) throw std::runtime_error("the first opening left no database file");
  for (const QString& suffix : first.files)
    if (!QFile::copy(first.dir.filePath(QStringLiteral("local.db")) + suffix, target + suffix))
      throw std::runtime_error("cannot copy the first opened database file");
}

// A second local file of the device in a folder of its own, opened again as
// a program started anew opens it: what an editor kept there outlives a
// kill. Whoever holds the last opening lets it go before the next.
class ReopenedLocalFile {
 public:
  std::shared_ptr<db::AppDatabase> reopen() {
    file_.reset();
    file_ = std::make_shared<db::AppDatabase>(repositorySchema());
    file_->open(dir_.filePath(QStringLiteral("local.db")), kTestKey);
    return file_;
  }

 private:
  QTemporaryDir dir_;
  std::shared_ptr<db::AppDatabase> file_;
};

class RepositoryTest : public ::testing::Test {
 protected:
  RepositoryTest() : RepositoryTest(nullptr) {}
  // On a backend whose options `adjust` changes first.
  explicit RepositoryTest(const std::function<void(backend::LocalBackendOptions&)>& adjust)
      : fx(withTestKey(adjust)), client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    prepare();
  }
  ~RepositoryTest() override { locator.reset(); }

 private:
  // The practice's key is the key this device encrypts under, as after a
  // device took the practice's key at its first sign-in: what the server
  // seals (its mails) opens here, and what this device seals opens there.
  static std::function<void(backend::LocalBackendOptions&)> withTestKey(
      std::function<void(backend::LocalBackendOptions&)> adjust) {
    return [adjust = std::move(adjust)](backend::LocalBackendOptions& options) {
      options.practiceKeyForNewPractices = kTestKey;
      if (adjust) adjust(options);
    };
  }
  void prepare() {
    FieldCipher::install(kTestKey);
    database = std::make_unique<db::AppDatabase>(repositorySchema());
    const QString path = dir.filePath(QStringLiteral("local.db"));
    copyFirstOpenedDatabase(path);
    database->open(path, kTestKey);
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    db::registerTableAccessObjects(locator, *database);
  }

 protected:
  void signIn() { await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password)); }
  void wire() { registerDataLayerServices(locator); }
  qint64 office() const { return fx.officeId(); }
  // Signed in as the practice's administrator, with the data layer wired and
  // the practice's office loaded, as a page finds it after the login.
  void openOffice() {
    FileCipher::install(kTestKey);
    signIn();
    wire();
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  }

  // Signed in and wired; true once the practice's office is loaded.
  bool openPractice() {
    signIn();
    wire();
    return await(offices().loadOffice()).has_value();
  }
  // Signed in and wired, with the prescriptions' read model over
  // `combiner`; true once the practice's office is loaded.
  bool openWithPrescriptions(StreamCombiner& combiner) {
    signIn();
    wire();
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    return await(offices().loadOffice()).has_value();
  }

  // A patient of the practice, stored through the entity repository.
  Patient storePatient(const QString& firstName, const QString& lastName) {
    Patient p;
    p.firstName = firstName;
    p.lastName = lastName;
    p.officeId = office();
    return await(entities().add(p)).value();
  }

  EntityRepository& entities() { return *locator.get<EntityRepository>(); }
  ChildTableRepository& children() { return *locator.get<ChildTableRepository>(); }
  JoinTableRepository& joins() { return *locator.get<JoinTableRepository>(); }
  OfficeService& offices() { return *locator.get<OfficeService>(); }

  // Rows of the backend table as the service sees them.
  Json backendRows(const QString& table) { return fx.backend().rows(table); }
  Json backendRow(const QString& table, qint64 id) { return fx.backend().row(table, id); }
  // As a device of the practice reads them: the server seals what it writes
  // of a patient (its mails) under the practice's key.
  Json openedBackendRows(const QString& table) { return fx.backend().openedRows(table); }
  Json openedBackendRow(const QString& table, qint64 id) { return fx.backend().openedRow(table, id); }
  // The backend answers 500 to the next `times` requests of `method` on a
  // table (-1: to all of them).
  void refuseRequests(const QString& table, const QString& method, int times = -1) {
    backend::FaultRule refused;
    refused.pathPattern = QStringLiteral("^/rest/v1/") + table;
    refused.method = method;
    refused.status = 500;
    refused.times = times;
    fx.addFault(refused);
  }
  // Another device of the practice writes these columns (plain values, sent
  // encrypted) of the row through its own signed-in client.
  void writeAsAnotherDevice(const QString& table, qint64 id, const Json& fields) {
    BackendClient other(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
    await(other.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    await(other.from(table).update(FieldCipher::instance().encryptRow(table, fields)).eq(QStringLiteral("id"), id).execute());
  }
  // The backend row with its encrypted columns opened.
  Json plainBackendRow(const QString& table, qint64 id) {
    return FieldCipher::instance().decryptRow(table, backendRow(table, id));
  }
  qint64 insertBackend(const QString& table, Json row) {
    if (!row.contains("office_id")) row["office_id"] = office();
    return fx.backend().insertRow(table, row).at("id").get<qint64>();
  }
  // Many rows as insertBackend adds them one by one, in one transaction;
  // answers their ids in order.
  QList<qint64> insertBackendRows(const QString& table, QList<Json> rows) {
    Json all = Json::array();
    for (Json& row : rows) {
      if (!row.contains("office_id")) row["office_id"] = office();
      all.push_back(std::move(row));
    }
    QList<qint64> ids;
    for (const Json& stored : fx.backend().insertRows(table, all)) ids << stored.at("id").get<qint64>();
    return ids;
  }

  backend::LocalBackendFixture fx;
  BackendClient client;
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  ServiceLocator locator;
};

}  // namespace tolvane::testing
