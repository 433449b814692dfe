#pragma once
// The generic repository over the mirrored tables. Reads come from the local
// tables (shared, cached streams per type); writes go to the backend first,
// and the row the backend answers is read with the table's reader, written
// into the local table (which announces it to every watching stream) and
// noted as an own write. A failed local mirror is only logged: the backend
// holds the change and the next synchronisation brings it.
//
// The class exists three times, each instance with its own registrations,
// trackers and caches: EntityRepository (top-level tables) and its two
// subclasses JoinTableRepository and ChildTableRepository
// (ChildRepositories.h). UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/Result.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/repositories/EntityRegistry.h"
#include "data/repositories/OwnWriteTracker.h"
#include "data/repositories/StreamCombiner.h"
#include "model/FieldCipher.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace tolvane::db {
class SyncStateRepository;
}

namespace tolvane {

// A programming error of the registry (unregistered type, wrong kind).
class RegistryStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The columns of `after` (a row's plain backend form) whose values differ
// from `before`, with their new values; a column one side lacks counts as
// null there. `id`, `created_at` and `updated_at` never take part: the
// backend keeps them. A form that saves this patch with updateFields
// changes only what its user changed, so a change another device made to
// another column of the row in the meantime stays.
Json changedColumns(const Json& before, const Json& after);

class EntityRepository : public QObject {
  Q_OBJECT
 public:
  static constexpr int kOwnWriteLimit = 200;
  static constexpr int kUpdateChunk = 200;

  // The table names whose synchronisation requests carry the office filter.
  static const QSet<QString>& officeScopedTables();

  explicit EntityRepository(BackendClient& client, QObject* parent = nullptr);
  ~EntityRepository() override;

  BackendClient& client() const { return *client_; }

  // ---- registrations ----
  // Registers (or replaces) the config of T.
  template <class T>
  void registerEntity(std::shared_ptr<TableConfig<T>> config) {
    registerConfig(typeid(T), std::move(config));
  }
  template <class T>
  const TableConfig<T>& configFor() const {
    return *configPtr<T>();
  }
  // The config of a child table; another kind fails with a state error.
  template <class T>
  const TableConfig<T>& oneToManyConfigFor() const {
    const TableConfig<T>& c = configFor<T>();
    if (c.kind != TableConfigKind::OneToMany)
      throw RegistryStateError(QStringLiteral("Configuration for %1 is not a OneToManyConfig<%1>")
                                   .arg(entityTypeName<T>())
                                   .toStdString());
    return c;
  }
  // The config of a table by its name, or null.
  const TableConfigBase* configForTable(const QString& table) const;
  // Every registration in registration order.
  QList<const TableConfigBase*> registrations() const;
  // The loader of a registered table (reloads it from the backend; answers
  // whether that worked); an empty function for a table not registered here.
  std::function<QCoro::Task<bool>()> tableLoader(const QString& table) const;

  // ---- collaborators set at wiring time ----
  // The start of the data window (none: no window). Read once per stream.
  void setDataWindowStart(std::function<std::optional<DateTime>()> start) { windowStart_ = std::move(start); }
  // The start the windowed streams are made with now; none without a window.
  std::optional<DateTime> dataWindowStart() const { return windowStart_ ? windowStart_() : std::nullopt; }
  // The cached streams of these tables read nothing until `open` gives
  // true: at start-up the large tables wait until the first screen is on
  // screen. Set before the first read of them.
  void holdTablesUntil(QSet<QString> tables, Stream<bool> open) {
    heldTables_ = std::move(tables);
    heldUntil_ = std::move(open);
  }
  // Runs the synchronisation's full load of one table (set by the sync manager).
  void setTableLoadRunner(std::function<QCoro::Task<bool>(const TableConfigBase&)> runner) {
    loadRunner_ = std::move(runner);
  }
  void setSyncStateRepository(db::SyncStateRepository* stamps) { stamps_ = stamps; }
  // Sends a state error to the error-reporting service.
  void setErrorReporter(std::function<void(const QString&)> reporter) { errorReporter_ = std::move(reporter); }

  // ---- reads ----
  // The live (not soft-deleted) rows, updated on every local change.
  template <class T>
  Stream<QList<T>> watchAll();
  // The rows inside the data window, soft-deleted ones included.
  template <class T>
  Stream<QList<T>> watchWindowed();
  // The same two lists as shared rows: where the table's windowed query
  // shares its rows, a list after a write shares every unchanged row with
  // the list before.
  template <class T>
  Stream<SharedList<T>> watchAllShared();
  template <class T>
  Stream<SharedList<T>> watchWindowedShared();
  // Every local row of the table, soft-deleted ones included, also outside
  // the data window; without a window the windowed stream (which then holds
  // everything). Not cached: for one-off reads over the whole table.
  template <class T>
  Stream<QList<T>> watchAllUnwindowed();
  template <class T>
  QList<T> getAll() const {
    return configFor<T>().dao->findAll();
  }
  template <class T>
  Stream<std::optional<T>> watchEntityById(qint64 id) const {
    auto config = configPtr<T>();
    if (!config->entityDao)
      throw RegistryStateError(("Entity type " + config->typeName + " has no row stream by id.").toStdString());
    return config->entityDao->watchById(id);
  }
  // Drops the cached streams and their keep-alive listeners; the next watch
  // of a type builds a new stream.
  void resetStreams();

  // ---- office scope of the synchronisation's requests ----
  std::optional<qint64> officeScopeFor(const QString& table) const;
  static void applyOfficeScope(PostgrestQuery& query, std::optional<qint64> value);

  // ---- trackers ----
  void noteOwnWrite(const QString& table, const Json& row);
  OwnWriteTracker& ownWrites() { return ownWrites_; }
  ChangeStampTracker& changeStamps() { return changeStamps_; }
  const QSet<qint64>& placeholderIds() const { return placeholderIds_; }

  // ---- writes ----
  // The stored entity, or none when the backend refused.
  template <class T>
  QCoro::Task<std::optional<T>> add(T entity, bool optimistic = false);
  // The same write answering why nothing was stored: the backend
  // unreachable as offline, anything else it raised as refused, with the
  // raised text, and what was raised as the error's cause.
  template <class T>
  QCoro::Task<Result<T>> addOrError(T entity, bool optimistic = false);
  // The error a failed add answers (`failure` null: nothing came back).
  static Error addErrorOf(const std::exception_ptr& failure);
  // The stored entities; a backend error is raised again.
  template <class T>
  QCoro::Task<QList<T>> addAll(QList<T> entities, bool optimistic = false);
  // True when stored and the encrypted columns came back as sent.
  template <class T>
  QCoro::Task<bool> update(T entity);
  // The backend row by id takes the entity's full backend form and is
  // mirrored locally. Every failure is thrown: an entity without id
  // (std::invalid_argument), the backend's error as raised, and no row
  // changed (std::logic_error naming table and id). A failed local mirror
  // is only logged, since the backend already holds the change. Returned
  // values are not compared with what was sent.
  template <class T>
  QCoro::Task<void> updateOrThrow(T entity);
  // True when a row was updated (or there was nothing to do).
  template <class T>
  QCoro::Task<bool> updateFields(qint64 id, Json fields, Json conditions = Json::object(), bool refreshOnMiss = true) {
    return updateFieldsOf(typeid(T), id, std::move(fields), std::move(conditions), refreshOnMiss);
  }
  // updateFields that also hands back why the backend refused the write
  // (none on a success or a miss), for a caller that explains a refusal
  // such as an overlap.
  struct FieldsUpdate {
    bool changed = false;
    std::exception_ptr refusal;
  };
  template <class T>
  QCoro::Task<FieldsUpdate> updateFieldsWithRefusal(qint64 id, Json fields, Json conditions = Json::object(),
                                                    bool refreshOnMiss = true) {
    return updateFieldsReportingOf(typeid(T), id, std::move(fields), std::move(conditions), refreshOnMiss);
  }
  // The same with headers on this one request (e.g. the change's source).
  template <class T>
  QCoro::Task<bool> updateFieldsWithHeaders(qint64 id, Json fields, HeaderList headers) {
    return updateFieldsOf(typeid(T), id, std::move(fields), Json::object(), true, std::move(headers));
  }
  // A row edited from an earlier copy of it: only the columns `after`
  // changes against `before`, the row the form or view was made from
  // (changedColumns), are written with updateFields, so a column another
  // device changed since stays as that device wrote it. True when the row
  // was updated or nothing changed.
  template <class T>
  QCoro::Task<bool> updateChanged(const T& before, const T& after) {
    return updateChangedOf(typeid(T), entityIdOrThrow(after), before.toJson(), after.toJson());
  }
  // The same with every failure thrown as updateOrThrow throws it: the
  // backend's refusal as raised, no row changed as std::logic_error.
  template <class T>
  QCoro::Task<void> updateChangedOrThrow(const T& before, const T& after) {
    return updateChangedOrThrowOf(typeid(T), entityIdOrThrow(after), before.toJson(), after.toJson());
  }
  // updateChanged for several rows, each against its own earlier copy
  // (pairs of before and after), all sent before the first answer is
  // awaited; true when every row was updated.
  template <class T>
  QCoro::Task<bool> updateAllChanged(QList<std::pair<T, T>> rows) {
    std::vector<ChangedRow> forms;
    forms.reserve(size_t(rows.size()));
    for (const auto& [before, after] : rows) forms.push_back({entityIdOrThrow(after), before.toJson(), after.toJson()});
    return updateAllChangedOf(typeid(T), std::move(forms));
  }
  // The number of rows the backend updated; a backend error is raised.
  template <class T>
  QCoro::Task<int> updateFieldsForIds(QList<qint64> ids, Json fields) {
    return updateFieldsOfIds(typeid(T), std::move(ids), std::move(fields));
  }
  template <class T>
  QCoro::Task<bool> updateAll(QList<T> entities);
  template <class T>
  QCoro::Task<bool> softDelete(qint64 id) {
    return softDeleteRow(typeid(T), id);
  }
  // Re-reads one row: writes the backend's current row locally, or deletes
  // the local row when the backend has none.
  template <class T>
  QCoro::Task<std::optional<T>> removeLocalRowsMissingRemotely(qint64 id);

  // ---- foreign-key repair ----
  // The referenced table named by a foreign-key refusal (code 23503), if any.
  static std::optional<QString> parseForeignKeyViolationTable(const std::exception_ptr& error);
  // Clears the named table's stamp and reloads it when it is registered here.
  QCoro::Task<void> repairForeignKeyViolation(std::exception_ptr error);

  // Refuses conditions on encrypted columns (they never match a ciphertext).
  static void assertPlainConditions(const QString& table, const Json& conditions);

 protected:
  template <class T>
  std::shared_ptr<TableConfig<T>> configPtr() const {
    return std::static_pointer_cast<TableConfig<T>>(requireConfig(typeid(T)));
  }
  std::shared_ptr<TableConfigBase> baseConfig(const std::type_info& type) const;
  // The config of the type; an unregistered type fails with a state error.
  std::shared_ptr<TableConfigBase> requireConfig(const std::type_info& type) const;
  [[noreturn]] static void throwNotRegistered(const QString& typeName);
  void registerConfig(std::type_index type, std::shared_ptr<TableConfigBase> config);

  void reportStateError(const QString& message) const;
  static QString errorText(const std::exception_ptr& error);
  static QStringList fieldNames(const Json& fields);
  // Backend form of an entity with its `id` removed.
  template <class T>
  static Json insertForm(const T& entity) {
    Json form = entity.toJson();
    form.erase("id");
    return form;
  }
  // Mirror a list of returned rows: convert, one batch write, both trackers.
  void mirrorRows(const TableConfigBase& config, const Json& rows);
  void mirrorRow(const TableConfigBase& config, const Json& row);
  void dropPlaceholders(const QString& table, const QList<qint64>& ids, const std::function<void()>& deleteLocal,
                        const QString& failureLine);

  // The writes, untyped: they run once for every table on the backend form
  // and the config's conversions (EntityRepositoryWrites.cpp). The typed
  // members above only convert at the edge. Entities travel as made by
  // TableConfigBase::convertRow.
  using Config = std::shared_ptr<const TableConfigBase>;
  QCoro::Task<std::optional<std::any>> addRow(Config config, Json form, bool optimistic);
  // addRow with what this one call raised.
  struct AddOutcome {
    std::optional<std::any> stored;
    std::exception_ptr failure;
  };
  QCoro::Task<AddOutcome> addRowWithFailure(Config config, Json form, bool optimistic);
  QCoro::Task<std::vector<std::any>> addRows(Config config, Json forms, bool optimistic);
  QCoro::Task<bool> updateRow(Config config, qint64 id, Json form);
  QCoro::Task<void> updateRowOrThrow(Config config, qint64 id, Json form);
  QCoro::Task<bool> updateFieldsOf(const std::type_info& type, qint64 id, Json fields, Json conditions, bool refreshOnMiss,
                                   HeaderList headers = {});
  QCoro::Task<FieldsUpdate> updateFieldsReportingOf(const std::type_info& type, qint64 id, Json fields, Json conditions,
                                                    bool refreshOnMiss, HeaderList headers = {});
  QCoro::Task<int> updateFieldsOfIds(const std::type_info& type, QList<qint64> ids, Json fields);
  // The changed-columns writes on the backend forms of the two copies.
  struct ChangedRow {
    qint64 id;
    Json before;
    Json after;
  };
  QCoro::Task<bool> updateChangedOf(const std::type_info& type, qint64 id, Json before, Json after);
  QCoro::Task<void> updateChangedOrThrowOf(const std::type_info& type, qint64 id, Json before, Json after);
  QCoro::Task<bool> updateAllChangedOf(const std::type_info& type, std::vector<ChangedRow> rows);
  // The columns the second form changes, both read without field encryption.
  Json changedColumnsOf(const QString& table, const Json& before, const Json& after) const;
  template <class T>
  static qint64 entityIdOrThrow(const T& entity) {
    const std::optional<qint64> id = entityId(entity);
    if (!id) throw std::invalid_argument("Entity must have an ID to be updated.");
    return *id;
  }
  QCoro::Task<bool> updateRows(Config config, std::vector<std::pair<qint64, Json>> forms);
  QCoro::Task<bool> softDeleteRow(const std::type_info& type, qint64 id);
  QCoro::Task<std::optional<std::any>> refreshRow(Config config, qint64 id);

 private:
  struct CacheEntry {
    std::shared_ptr<void> stream;  // Stream<QList<T>> or Stream<SharedList<T>>
    detail::AnySource source;      // the same shared stream, untyped
    Subscription keepAlive;
  };
  // The cached streams, untyped (EntityRepository.cpp); the typed reads
  // above only cast the stream.
  const CacheEntry& watchAllEntry(const std::type_info& type);
  const CacheEntry& watchWindowedEntry(const std::type_info& type);
  const CacheEntry& watchAllSharedEntry(const std::type_info& type, const std::type_info& sharedType);
  const CacheEntry& watchWindowedSharedEntry(const std::type_info& type, const std::type_info& sharedType);
  std::shared_ptr<void> unwindowedStream(const std::type_info& type);
  const CacheEntry& cache(std::map<std::type_index, CacheEntry>& cache, std::type_index key,
                          const TableConfigBase& config, detail::AnySource source, bool shared);
  QCoro::Task<std::optional<Json>> updateOne(Config config, qint64 id, Json form);

  QPointer<BackendClient> client_;
  std::vector<std::pair<std::type_index, std::shared_ptr<TableConfigBase>>> configs_;  // registration order
  std::map<std::type_index, CacheEntry> watchAllCache_;
  std::map<std::type_index, CacheEntry> windowedCache_;
  QHash<QString, std::function<QCoro::Task<bool>()>> tableLoaders_;
  OwnWriteTracker ownWrites_{kOwnWriteLimit};
  ChangeStampTracker changeStamps_;
  QSet<qint64> placeholderIds_;
  std::function<std::optional<DateTime>()> windowStart_;
  QSet<QString> heldTables_;
  Stream<bool> heldUntil_;
  std::function<QCoro::Task<bool>(const TableConfigBase&)> loadRunner_;
  db::SyncStateRepository* stamps_ = nullptr;
  std::function<void(const QString&)> errorReporter_;

  void logWindowStart(const TableConfigBase& config, const DateTime& start) const;
};

// ===========================================================================
// Template implementations

template <class T>
Stream<QList<T>> EntityRepository::watchAll() {
  return *std::static_pointer_cast<Stream<QList<T>>>(watchAllEntry(typeid(T)).stream);
}

template <class T>
Stream<QList<T>> EntityRepository::watchWindowed() {
  return *std::static_pointer_cast<Stream<QList<T>>>(watchWindowedEntry(typeid(T)).stream);
}

template <class T>
Stream<QList<T>> EntityRepository::watchAllUnwindowed() {
  return *std::static_pointer_cast<Stream<QList<T>>>(unwindowedStream(typeid(T)));
}

template <class T>
Stream<SharedList<T>> EntityRepository::watchAllShared() {
  return *std::static_pointer_cast<Stream<SharedList<T>>>(watchAllSharedEntry(typeid(T), typeid(Shared<T>)).stream);
}

template <class T>
Stream<SharedList<T>> EntityRepository::watchWindowedShared() {
  return *std::static_pointer_cast<Stream<SharedList<T>>>(
      watchWindowedSharedEntry(typeid(T), typeid(Shared<T>)).stream);
}

template <class T>
QCoro::Task<std::optional<T>> EntityRepository::add(T entity, bool optimistic) {
  Config config = requireConfig(typeid(T));
  std::optional<std::any> stored = co_await addRow(std::move(config), insertForm(entity), optimistic);
  if (!stored) co_return std::nullopt;
  co_return std::any_cast<T>(std::move(*stored));
}

template <class T>
QCoro::Task<Result<T>> EntityRepository::addOrError(T entity, bool optimistic) {
  Config config = requireConfig(typeid(T));
  AddOutcome outcome = co_await addRowWithFailure(std::move(config), insertForm(entity), optimistic);
  if (!outcome.stored) co_return addErrorOf(outcome.failure);
  co_return std::any_cast<T>(std::move(*outcome.stored));
}

template <class T>
QCoro::Task<QList<T>> EntityRepository::addAll(QList<T> entities, bool optimistic) {
  Config config = requireConfig(typeid(T));
  Json forms = Json::array();
  for (const T& e : entities) forms.push_back(insertForm(e));
  std::vector<std::any> stored = co_await addRows(std::move(config), std::move(forms), optimistic);
  QList<T> result;
  result.reserve(qsizetype(stored.size()));
  for (std::any& e : stored) result.append(std::any_cast<T>(std::move(e)));
  co_return result;
}

template <class T>
QCoro::Task<bool> EntityRepository::update(T entity) {
  Config config = requireConfig(typeid(T));
  const std::optional<qint64> id = entityId(entity);
  if (!id) throw std::invalid_argument("Entity must have an ID to be updated.");
  co_return co_await updateRow(std::move(config), *id, entity.toJson());
}

template <class T>
QCoro::Task<void> EntityRepository::updateOrThrow(T entity) {
  Config config = requireConfig(typeid(T));
  const std::optional<qint64> id = entityId(entity);
  if (!id) throw std::invalid_argument("Entity must have an ID to be updated.");
  co_await updateRowOrThrow(std::move(config), *id, entity.toJson());
}

template <class T>
QCoro::Task<std::optional<T>> EntityRepository::removeLocalRowsMissingRemotely(qint64 id) {
  Config config = requireConfig(typeid(T));
  std::optional<std::any> row = co_await refreshRow(std::move(config), id);
  if (!row) co_return std::nullopt;
  co_return std::any_cast<T>(std::move(*row));
}

template <class T>
QCoro::Task<bool> EntityRepository::updateAll(QList<T> entities) {
  Config config = requireConfig(typeid(T));
  if (entities.isEmpty()) co_return true;
  for (const T& e : entities)
    if (!entityId(e)) throw std::invalid_argument("Every entity must have an ID to be updated.");
  std::vector<std::pair<qint64, Json>> forms;
  forms.reserve(size_t(entities.size()));
  for (const T& e : entities) forms.emplace_back(*entityId(e), e.toJson());
  co_return co_await updateRows(std::move(config), std::move(forms));
}

}  // namespace tolvane
