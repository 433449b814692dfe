#include "db/OpenDatabase.h"

#include "db/InvoiceSeenStateStore.h"
#include "db/ReportDraftStore.h"
#include "db/TableDaos.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "db/DatabaseKey.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace tolvane::db {

namespace {
// After the first frame, also on a loaded machine.
constexpr std::chrono::seconds kIndexesLeftAtOpeningDelay{5};
}  // namespace

SchemaSource currentSchemaSource() { return SchemaSource{createStatements(), repairStatements(), std::nullopt}; }

DatabaseLocation localDatabaseLocation(SecureKeyStore& store, DatabaseLocation base) {
  if (!base.isOwnEncryptedFile) {
    base.isOwnEncryptedFile = [&store](const QString& path) {
      if (probeDatabaseKeyReadOnly(path, store.appKey())) return true;
      const auto oldKey = store.readLegacyDatabaseKey();
      return oldKey && probeDatabaseKeyReadOnly(path, *oldKey);
    };
  }
  return base;
}

std::optional<int> readDataWindowYears(AppDatabase& database) { return readDataWindowYears(database.database()); }

std::optional<int> readDataWindowYears(Connection& c) {
  const auto rows = c.query(QStringLiteral("SELECT * FROM office LIMIT 1"));
  if (rows.isEmpty()) return std::nullopt;
  if (const auto* years = std::get_if<qint64>(&rows.first().value(QStringLiteral("appointment_window_years")))) {
    return int(*years);
  }
  return std::nullopt;
}

std::shared_ptr<AppDatabase> openLocalDatabase(ServiceLocator& locator, const OpenDatabaseOptions& options) {
  const auto store = locator.get<SecureKeyStore>();

  // 1. The file.
  const QString path = resolveDatabasePath(localDatabaseLocation(*store, options.location));

  // 2.–6. Its key. An existing file that opens under the app key (every
  // start but the first and those after a key change) needs no
  // preparation: its connection is the one kept, instead of a probe's
  // connection opened, read and closed before the same file is opened
  // again. Any other file goes through the preparation as it is found.
  const QString appKey = store->appKey();
  const std::optional<QString> oldKey = store->readLegacyDatabaseKey();
  std::shared_ptr<Connection> opened =
      QFileInfo::exists(path) ? AppDatabase::connectUnderKey(path, appKey) : nullptr;
  const bool prepared = opened || prepareDatabaseKey(path, appKey, oldKey);
  if (prepared && oldKey) store->deleteLegacyDatabaseKey();
  log(prepared ? QStringLiteral("🔐 Lokale Datenbank wird verschluesselt geoeffnet.")
               : QStringLiteral("🧹 Lokale Datenbank passt nicht zum Schluessel — sie wird neu aufgebaut."));

  // 7.–8. Open it at the current schema; a file that does not open under the
  // app key fails here, at its first read.
  auto database = std::make_shared<AppDatabase>(options.schema ? *options.schema : currentSchemaSource());
  if (opened) {
    database->open(std::move(opened), path, appKey);
  } else {
    database->open(path, appKey);
  }
  locator.registerSingleton<AppDatabase>(database);

  // 9. An index no first screen reads by that a load left unbuilt (the
  //    process ended before its build) is built once the start is over,
  //    beside the screens: on a large practice it takes a quarter of a
  //    second, all on the start's path when built here.
  if (QCoreApplication::instance()) {
    database->ensureIndexesAtOpening();
    if (database->leftIndexesAtOpening()) {
      std::weak_ptr<AppDatabase> weak = database;
      QTimer::singleShot(kIndexesLeftAtOpeningDelay, QCoreApplication::instance(), [weak] {
        const std::shared_ptr<AppDatabase> db = weak.lock();
        if (!db) return;
        (void)db->buildIndexesLeftAtOpening().then(QCoreApplication::instance(), [](QFuture<void> built) {
          try {
            built.waitForFinished();
            log(QStringLiteral("🗂️ Indexes left at the opening built."));
          } catch (const std::exception& e) {
            // The next opening tries again.
            log(QStringLiteral("⚠️ indexes left at the opening not built: ") + QString::fromUtf8(e.what()));
          }
        });
      });
    }
  } else {
    database->ensureIndexes();
  }

  // 10.
  if (options.applyDataWindowSetting) {
    std::weak_ptr<AppDatabase> weak = database;
    options.applyDataWindowSetting([weak]() -> std::optional<int> {
      const auto db = weak.lock();
      return db ? readDataWindowYears(*db) : std::nullopt;
    });
  }

  // 11. The table access objects, each under its own type.
  if (options.registerTableAccessObjects) {
    options.registerTableAccessObjects(locator, *database);
  } else {
    registerTableAccessObjects(locator, *database);
  }

  // 12. The invoice seen-state store keeps its own table in the same file.
  if (options.registerInvoiceSeenStateStore) {
    options.registerInvoiceSeenStateStore(locator, database);
  } else {
    locator.registerSingleton<InvoiceSeenStateStore>(std::make_shared<InvoiceSeenStateStore>(*database));
  }

  // 13. The report drafts of this device, in their own table of the same file.
  locator.registerSingleton<ReportDraftStore>(std::make_shared<ReportDraftStore>(*database));

  return database;
}

}  // namespace tolvane::db
