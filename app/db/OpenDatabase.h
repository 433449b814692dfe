#pragma once
// The start-up step that makes the local database usable: find the file,
// bring it to the app key, open it at the current schema, ensure the
// indexes, apply the data window and register the database object.

#include "db/AppDatabase.h"
#include "db/DatabaseFile.h"

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class SecureKeyStore;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::db {

// The application's schema: Schema.h's statements in creation and repair order.
SchemaSource currentSchemaSource();

// The database location of the application: `base`, with the check that an
// encrypted file at the legacy location is ours (it opens under the app key
// or the old device key of `store`). Used by the opening and by the reset.
// The check refers to `store`, which must outlive the location.
DatabaseLocation localDatabaseLocation(SecureKeyStore& store, DatabaseLocation base = {});

// `appointment_window_years` of the first `office` row; nothing without a
// row or with NULL.
std::optional<int> readDataWindowYears(AppDatabase& database);
std::optional<int> readDataWindowYears(Connection& c);

struct OpenDatabaseOptions {
  // Where the file lives; the legacy ownership check is added when unset.
  DatabaseLocation location;
  // Empty: currentSchemaSource().
  std::optional<SchemaSource> schema;
  // The data layer's applyDataWindowSetting, given the reader of the
  // setting. Unset: no data window is applied here.
  std::function<void(const std::function<std::optional<int>()>& readYears)> applyDataWindowSetting;
  // Registers each table access object under its own type, from the
  // database object's getters, in the registration order of the tables
  // (unset: registerTableAccessObjects of TableDaos.h).
  std::function<void(ServiceLocator&, AppDatabase&)> registerTableAccessObjects;
  // Creates the invoice seen-state store over the database and registers it
  // (unset: an InvoiceSeenStateStore registered under its own type).
  std::function<void(ServiceLocator&, const std::shared_ptr<AppDatabase>&)> registerInvoiceSeenStateStore;
};

// Runs once per start attempt, after SecureKeyStore is registered in the
// locator. Registers AppDatabase as a singleton and answers it; fails with
// the error of the first step that failed (nothing is registered when the
// file cannot be opened).
std::shared_ptr<AppDatabase> openLocalDatabase(ServiceLocator& locator, const OpenDatabaseOptions& options = {});

}  // namespace tolvane::db
