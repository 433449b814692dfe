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
  template <class T>
  void registerEntity(std::shared_ptr<TableConfig<T>> config);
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
  Stream<QList<Shared<T>>> watchAllShared();
  template <class T>
  Stream<QList<Shared<T>>> watchWindowedShared();
  template <class T>
  QList<T> getAll() const {
    return configFor<T>().dao->findAll();
  }
  template <class T>
  Stream<std::optional<T>> watchEntityById(qint64 id) const;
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
  // The stored entities; a backend error is raised again.
  template <class T>
  QCoro::Task<QList<T>> addAll(QList<T> entities, bool optimistic = false);
  // True when stored and the encrypted columns came back as sent.
  template <class T>
  QCoro::Task<bool> update(T entity);
  // True when a row was updated (or there was nothing to do).
  template <class T>
  QCoro::Task<bool> updateFields(qint64 id, Json fields, Json conditions = Json::object(), bool refreshOnMiss = true);
  // The number of rows the backend updated; a backend error is raised.
  template <class T>
  QCoro::Task<int> updateFieldsForIds(QList<qint64> ids, Json fields);
  template <class T>
  QCoro::Task<bool> updateAll(QList<T> entities);
  template <class T>
  QCoro::Task<bool> softDelete(qint64 id);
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
  std::shared_ptr<TableConfig<T>> configPtr() const;
  std::shared_ptr<TableConfigBase> baseConfig(const std::type_info& type) const;
  [[noreturn]] static void throwNotRegistered(const QString& typeName);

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
  template <class T>
  void mirrorRows(const TableConfig<T>& config, const Json& rows);
  template <class T>
  void mirrorRow(const TableConfig<T>& config, const Json& row) {
    config.dao->insertOrReplace(config.fromJson(row));
    noteOwnWrite(config.tableName, row);
  }
  void dropPlaceholders(const QString& table, const QList<qint64>& ids, const std::function<void()>& deleteLocal,
                        const QString& failureLine);

 private:
  struct CacheEntry {
    std::shared_ptr<void> stream;  // Stream<QList<T>>
    Subscription keepAlive;
  };
  template <class T>
  QCoro::Task<std::optional<Json>> updateOne(std::shared_ptr<TableConfig<T>> config, qint64 id, Json form);

  QPointer<BackendClient> client_;
  std::vector<std::pair<std::type_index, std::shared_ptr<TableConfigBase>>> configs_;  // registration order
  std::map<std::type_index, CacheEntry> watchAllCache_;
  std::map<std::type_index, CacheEntry> windowedCache_;
  QHash<QString, std::function<QCoro::Task<bool>()>> tableLoaders_;
  OwnWriteTracker ownWrites_{kOwnWriteLimit};
  ChangeStampTracker changeStamps_;
  QSet<qint64> placeholderIds_;
  std::function<std::optional<DateTime>()> windowStart_;
  std::function<QCoro::Task<bool>(const TableConfigBase&)> loadRunner_;
  db::SyncStateRepository* stamps_ = nullptr;
  std::function<void(const QString&)> errorReporter_;

  template <class T>
  Stream<QList<T>> cached(std::map<std::type_index, CacheEntry>& cache, Stream<QList<T>> source);
};

// ===========================================================================
// Template implementations

template <class T>
void EntityRepository::registerEntity(std::shared_ptr<TableConfig<T>> config) {
  const std::type_index type(typeid(T));
  bool replaced = false;
  for (auto& [t, c] : configs_) {
    if (t == type) {
      c = config;
      replaced = true;
    }
  }
  if (!replaced) configs_.emplace_back(type, config);
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  tableLoaders_.insert(table, [self, table]() -> QCoro::Task<bool> {
    if (!self || !self->loadRunner_) co_return false;
    const TableConfigBase* c = self->configForTable(table);
    if (!c) co_return false;
    auto runner = self->loadRunner_;
    co_return co_await runner(*c);
  });
  logf(QStringLiteral("Registered entity config for %1."), config->typeName);
}

template <class T>
std::shared_ptr<TableConfig<T>> EntityRepository::configPtr() const {
  auto base = baseConfig(typeid(T));
  if (!base) throwNotRegistered(entityTypeName<T>());
  return std::static_pointer_cast<TableConfig<T>>(base);
}

template <class T>
Stream<QList<T>> EntityRepository::cached(std::map<std::type_index, CacheEntry>& cache, Stream<QList<T>> source) {
  Stream<QList<T>> shared = StreamCombiner::shareLatest(std::move(source));
  CacheEntry entry;
  entry.stream = std::make_shared<Stream<QList<T>>>(shared);
  // The repository's own listener keeps the query live for the whole run:
  // later screens get the current list at once.
  entry.keepAlive = shared.listen([](const QList<T>&) {}, [](std::exception_ptr) {});
  cache[std::type_index(typeid(T))] = std::move(entry);
  return shared;
}

template <class T>
Stream<QList<T>> EntityRepository::watchAll() {
  const auto it = watchAllCache_.find(std::type_index(typeid(T)));
  if (it != watchAllCache_.end()) return *std::static_pointer_cast<Stream<QList<T>>>(it->second.stream);
  auto config = configPtr<T>();
  Stream<QList<T>> source;
  if (config->isDeleted) {
    auto isDeleted = config->isDeleted;
    source = watchWindowed<T>().map([isDeleted](const QList<T>& rows) {
      QList<T> live;
      live.reserve(rows.size());
      for (const T& row : rows)
        if (!isDeleted(row)) live.append(row);
      return live;
    });
  } else {
    source = config->dao->watchAll();
  }
  return cached<T>(watchAllCache_, std::move(source));
}

template <class T>
Stream<QList<T>> EntityRepository::watchWindowed() {
  const auto it = windowedCache_.find(std::type_index(typeid(T)));
  if (it != windowedCache_.end()) return *std::static_pointer_cast<Stream<QList<T>>>(it->second.stream);
  auto config = configPtr<T>();
  const std::optional<DateTime> start = windowStart_ ? windowStart_() : std::nullopt;
  Stream<QList<T>> source;
  if (start && config->sharedWindowedQuery) {
    source = watchWindowedShared<T>().map([](const QList<Shared<T>>& rows) { return valuesOf(rows); });
  } else if (start && config->windowedQuery) {
    logf(QStringLiteral("🪟 %1: Daten-Fenster ab %2."), config->tableName, start->toIso8601String().left(10));
    source = config->windowedQuery(*start);
  } else {
    source = config->dao->watchAllIncludingDeleted();
  }
  return cached<T>(windowedCache_, std::move(source));
}

template <class T>
Stream<QList<Shared<T>>> EntityRepository::watchAllShared() {
  const auto it = watchAllCache_.find(std::type_index(typeid(Shared<T>)));
  if (it != watchAllCache_.end()) return *std::static_pointer_cast<Stream<QList<Shared<T>>>>(it->second.stream);
  auto config = configPtr<T>();
  Stream<QList<Shared<T>>> source;
  if (config->isDeleted) {
    auto isDeleted = config->isDeleted;
    source = watchWindowedShared<T>().map([isDeleted](const QList<Shared<T>>& rows) {
      QList<Shared<T>> live;
      live.reserve(rows.size());
      for (const Shared<T>& row : rows)
        if (!isDeleted(*row)) live.append(row);
      return live;
    });
  } else {
    source = watchAll<T>().map([](const QList<T>& rows) { return shareEach(rows); });
  }
  return cached<Shared<T>>(watchAllCache_, std::move(source));
}

template <class T>
Stream<QList<Shared<T>>> EntityRepository::watchWindowedShared() {
  const auto it = windowedCache_.find(std::type_index(typeid(Shared<T>)));
  if (it != windowedCache_.end()) return *std::static_pointer_cast<Stream<QList<Shared<T>>>>(it->second.stream);
  auto config = configPtr<T>();
  const std::optional<DateTime> start = windowStart_ ? windowStart_() : std::nullopt;
  Stream<QList<Shared<T>>> source;
  if (start && config->sharedWindowedQuery) {
    logf(QStringLiteral("🪟 %1: Daten-Fenster ab %2."), config->tableName, start->toIso8601String().left(10));
    source = config->sharedWindowedQuery(*start);
  } else {
    source = watchWindowed<T>().map([](const QList<T>& rows) { return shareEach(rows); });
  }
  return cached<Shared<T>>(windowedCache_, std::move(source));
}

template <class T>
Stream<std::optional<T>> EntityRepository::watchEntityById(qint64 id) const {
  auto config = configPtr<T>();
  if (!config->watchById)
    throw RegistryStateError(("Entity type " + config->typeName + " has no row stream by id.").toStdString());
  return config->watchById(id);
}

template <class T>
void EntityRepository::mirrorRows(const TableConfig<T>& config, const Json& rows) {
  QList<T> entities;
  for (const Json& row : rows) entities.append(config.fromJson(row));
  if (!entities.isEmpty()) config.dao->insertAllOrReplace(entities);
  for (const Json& row : rows) noteOwnWrite(config.tableName, row);
}

template <class T>
QCoro::Task<std::optional<T>> EntityRepository::add(T entity, bool optimistic) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  logf(QStringLiteral("➕ Adding entity to %1..."), table);
  const Json form = insertForm(entity);

  std::optional<qint64> placeholder;
  if (optimistic) {
    const qint64 pid = -DateTime::now().millisecondsSinceEpoch();
    try {
      Json row = form;
      row["id"] = pid;
      T local = config->fromJson(row);
      placeholderIds_.insert(pid);
      config->dao->insertOrReplace(local);
      placeholder = pid;
    } catch (...) {
      logf(QStringLiteral("⚠️ add: optimistic placeholder skipped: %1"), errorText(std::current_exception()));
      placeholderIds_.remove(pid);
    }
  }
  auto removePlaceholder = [config, placeholder](EntityRepository& repo) {
    if (!placeholder) return;
    repo.placeholderIds_.remove(*placeholder);
    try {
      config->dao->deleteById(*placeholder);
    } catch (...) {
      logf(QStringLiteral("⚠️ add: failed to remove placeholder %1: %2"), *placeholder,
           errorText(std::current_exception()));
    }
  };

  Json stored;
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    stored = co_await client_->from(table).insert(form).select().single().execute();
    result = config->fromJson(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  if (failure) {
    logf(QStringLiteral("❌ Failed to add entity to %1: %2"), table, errorText(failure));
    removePlaceholder(*this);
    co_await repairForeignKeyViolation(failure);
    co_return std::nullopt;
  }
  removePlaceholder(*this);
  try {
    config->dao->insertOrReplace(*result);
    noteOwnWrite(table, stored);
  } catch (...) {
    logf(QStringLiteral("⚠️ add: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  const std::optional<qint64> id = entityId(*result);
  logf(QStringLiteral("✅ Successfully added entity to %1, id: %2."), table,
       id ? QString::number(*id) : QStringLiteral("null"));
  co_return result;
}

template <class T>
QCoro::Task<QList<T>> EntityRepository::addAll(QList<T> entities, bool optimistic) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  if (entities.isEmpty()) {
    logf(QStringLiteral("Attempted to add an empty list of entities to %1. Operation skipped."), table);
    co_return QList<T>{};
  }
  QElapsedTimer watch;
  watch.start();
  const qsizetype count = entities.size();
  logf(QStringLiteral("➕ Adding %1 entities to %2..."), count, table);
  Json forms = Json::array();
  for (const T& e : entities) forms.push_back(insertForm(e));

  QList<qint64> placeholders;
  if (optimistic) {
    const qint64 base = -DateTime::now().millisecondsSinceEpoch();
    try {
      QList<T> locals;
      for (qsizetype i = 0; i < count; ++i) {
        Json row = forms[size_t(i)];
        row["id"] = base - i;
        locals.append(config->fromJson(row));
      }
      for (qsizetype i = 0; i < count; ++i) {
        placeholders.append(base - i);
        placeholderIds_.insert(base - i);
      }
      config->dao->insertAllOrReplace(locals);
    } catch (...) {
      logf(QStringLiteral("⚠️ addAll: optimistic placeholders skipped: %1"), errorText(std::current_exception()));
    }
  }
  auto removePlaceholders = [config, placeholders](EntityRepository& repo) {
    if (placeholders.isEmpty()) return;
    repo.dropPlaceholders(config->tableName, placeholders, [config, placeholders] { config->dao->deleteByIds(placeholders); },
                          QStringLiteral("⚠️ addAll: failed to remove placeholders: %1"));
  };

  Json stored;
  QList<T> result;
  std::exception_ptr failure;
  try {
    stored = co_await client_->from(table).insert(forms).select().execute();
    for (const Json& row : stored) result.append(config->fromJson(row));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }
  if (failure) {
    logf(QStringLiteral("❌ Failed to add a batch of %1 entities to %2: %3"), count, table, errorText(failure));
    removePlaceholders(*this);
    std::rethrow_exception(failure);
  }
  removePlaceholders(*this);
  try {
    if (!result.isEmpty()) config->dao->insertAllOrReplace(result);
    for (const Json& row : stored) noteOwnWrite(table, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ addAll: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully added a batch of %1 entities to %2 in %3ms."), count, table, watch.elapsed());
  co_return result;
}

template <class T>
QCoro::Task<bool> EntityRepository::update(T entity) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  const std::optional<qint64> id = entityId(entity);
  if (!id) throw std::invalid_argument("Entity must have an ID to be updated.");
  QPointer<EntityRepository> self(this);
  logf(QStringLiteral("✏️ Updating entity in %1, id: %2..."), table, *id);
  const Json form = entity.toJson();

  Json rows;
  std::exception_ptr failure;
  try {
    rows = co_await client_->from(table).update(form).eq(QStringLiteral("id"), *id).select().execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    logf(QStringLiteral("❌ Failed to update entity with id %1 in %2: %3"), *id, table, errorText(failure));
    co_await repairForeignKeyViolation(failure);
    co_return false;
  }
  if (!rows.is_array() || rows.empty()) {
    logf(QStringLiteral("⚠️ update: no row affected for id %1 in %2."), *id, table);
    co_return false;
  }
  const Json& row = rows.front();
  try {
    mirrorRow(*config, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ update: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  // Only the encrypted text columns the client sent are compared: the
  // server sets `updated_at`, ids and defaults itself, and a deterministic
  // ciphertext comes back unchanged when the value was stored as sent.
  QStringList differing;
  for (const QString& column : FieldCipher::encryptedColumnsOf(table).textColumns) {
    const std::string key = column.toStdString();
    if (!form.contains(key)) continue;
    auto text = [&key](const Json& r) {
      const auto it = r.find(key);
      if (it == r.end() || it->is_null()) return QString();
      return it->is_string() ? fromStd(it->template get<std::string>()) : fromStd(it->dump());
    };
    if (text(form) != text(row)) differing << column;
  }
  if (differing.isEmpty()) {
    logf(QStringLiteral("✅ Successfully updated entity with id %1 in %2."), *id, table);
    co_return true;
  }
  const QString columns = differing.join(QStringLiteral(", "));
  logf(QStringLiteral("❌ update: Server haelt andere Werte als gesendet fuer id %1 in %2: %3"), *id, table, columns);
  reportStateError(QStringLiteral("update %1: Server-Zeile weicht vom gesendeten Stand ab (%2)").arg(table, columns));
  co_return false;
}

template <class T>
QCoro::Task<bool> EntityRepository::updateFields(qint64 id, Json fields, Json conditions, bool refreshOnMiss) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  assertPlainConditions(table, conditions);
  QPointer<EntityRepository> self(this);
  const QString names = fieldNames(fields).join(QStringLiteral(", "));
  if (!fields.is_object() || fields.empty()) {
    logf(QStringLiteral("⚠️ updateFields called with empty fields for %1 (id=%2). Skipping."), table, id);
    co_return true;
  }
  Json row;
  std::exception_ptr failure;
  try {
    PostgrestQuery q = client_->from(table);
    q.update(FieldCipher::instance().encryptRow(table, fields)).eq(QStringLiteral("id"), id);
    if (conditions.is_object())
      for (auto it = conditions.begin(); it != conditions.end(); ++it) q.eq(fromStd(it.key()), FilterValue(*it));
    row = co_await q.select().maybeSingle().execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    logf(QStringLiteral("❌ Failed to update fields for entity with id %1 in %2."), id, table);
    log(errorText(failure));
    co_await repairForeignKeyViolation(failure);
    co_return false;
  }
  if (row.is_null()) {
    logf(QStringLiteral("⚠️ updateFields: no row affected for id %1 in %2. Fields: %3"), id, table, names);
    if (refreshOnMiss) {
      try {
        co_await removeLocalRowsMissingRemotely<T>(id);
      } catch (...) {
        logf(QStringLiteral("⚠️ updateFields: refresh after miss failed: %1"), errorText(std::current_exception()));
      }
    }
    co_return false;
  }
  logf(QStringLiteral("✅ Successfully updated fields for entity with id %1 in %2. Fields: %3"), id, table, names);
  try {
    mirrorRow(*config, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ updateFields: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  co_return true;
}

template <class T>
QCoro::Task<std::optional<T>> EntityRepository::removeLocalRowsMissingRemotely(qint64 id) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  const Json row =
      co_await client_->from(table).select().eq(QStringLiteral("id"), id).maybeSingle().execute();
  if (!self) co_return std::nullopt;
  if (row.is_null()) {
    logf(QStringLiteral("🧹 %1 id %2 fehlt remote — lokal entfernt."), table, id);
    config->dao->deleteByIds({id});
    co_return std::nullopt;
  }
  T entity = config->fromJson(row);
  config->dao->insertOrReplace(entity);
  co_return entity;
}

template <class T>
QCoro::Task<int> EntityRepository::updateFieldsForIds(QList<qint64> ids, Json fields) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  if (ids.isEmpty() || !fields.is_object() || fields.empty()) co_return 0;
  QPointer<EntityRepository> self(this);
  const Json encrypted = FieldCipher::instance().encryptRow(table, fields);
  int total = 0;
  for (qsizetype from = 0; from < ids.size(); from += kUpdateChunk) {
    QList<FilterValue> chunk;
    for (qint64 id : ids.mid(from, kUpdateChunk)) chunk.append(FilterValue(id));
    const Json rows = co_await client_->from(table).update(encrypted).in(QStringLiteral("id"), chunk).select().execute();
    if (!self) co_return total;
    if (!rows.is_array()) continue;
    total += int(rows.size());
    try {
      mirrorRows(*config, rows);
    } catch (...) {
      logf(QStringLiteral("⚠️ updateFieldsForIds: failed to mirror to local DAO: %1"),
           errorText(std::current_exception()));
    }
  }
  logf(QStringLiteral("✅ updateFieldsForIds: %1/%2 rows in %3. Fields: %4"), total, ids.size(), table,
       fieldNames(fields).join(QStringLiteral(", ")));
  co_return total;
}

template <class T>
QCoro::Task<std::optional<Json>> EntityRepository::updateOne(std::shared_ptr<TableConfig<T>> config, qint64 id,
                                                             Json form) {
  QPointer<EntityRepository> self(this);
  const QString table = config->tableName;
  Json rows;
  std::exception_ptr failure;
  try {
    rows = co_await client_->from(table).update(form).eq(QStringLiteral("id"), id).select().execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  if (failure) {
    logf(QStringLiteral("❌ Failed to update entity with id %1 in %2: %3"), id, table, errorText(failure));
    co_await repairForeignKeyViolation(failure);
    co_return std::nullopt;
  }
  if (!rows.is_array() || rows.empty()) {
    logf(QStringLiteral("❌ updateAll: no row with id %1 in %2."), id, table);
    co_return std::nullopt;
  }
  co_return rows.front();
}

template <class T>
QCoro::Task<bool> EntityRepository::updateAll(QList<T> entities) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  if (entities.isEmpty()) co_return true;
  for (const T& e : entities)
    if (!entityId(e)) throw std::invalid_argument("Every entity must have an ID to be updated.");
  QPointer<EntityRepository> self(this);
  const qsizetype count = entities.size();
  logf(QStringLiteral("✏️ Updating %1 entities in %2..."), count, table);
  // Tasks start at once: all updates are in flight before the first is awaited.
  std::vector<QCoro::Task<std::optional<Json>>> running;
  running.reserve(size_t(count));
  for (const T& e : entities) running.push_back(updateOne<T>(config, *entityId(e), e.toJson()));
  Json returned = Json::array();
  for (auto& task : running) {
    std::optional<Json> row = co_await std::move(task);
    if (row) returned.push_back(std::move(*row));
  }
  if (!self) co_return false;
  try {
    mirrorRows(*config, returned);
  } catch (...) {
    logf(QStringLiteral("⚠️ updateAll: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  const qsizetype failed = count - qsizetype(returned.size());
  if (failed > 0) {
    logf(QStringLiteral("❌ updateAll: %1 of %2 rows failed in %3."), failed, count, table);
    co_return false;
  }
  logf(QStringLiteral("✅ Successfully updated %1 entities in %2."), count, table);
  co_return true;
}

template <class T>
QCoro::Task<bool> EntityRepository::softDelete(qint64 id) {
  auto config = configPtr<T>();
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  logf(QStringLiteral("🗑️ Marking %1 id=%2 as deleted..."), table, id);
  Json row;
  std::exception_ptr failure;
  Json deletedFlag = Json::object();
  deletedFlag["deleted"] = true;
  try {
    PostgrestQuery q = client_->from(table);
    q.update(std::move(deletedFlag)).eq(QStringLiteral("id"), id).select().maybeSingle();
    row = co_await q.execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    logf(QStringLiteral("❌ Failed to delete entity with id %1 in %2: %3"), id, table, errorText(failure));
    co_return false;
  }
  if (row.is_null()) {
    logf(QStringLiteral("⚠️ delete: no row affected for id %1 in %2."), id, table);
    co_return false;
  }
  try {
    mirrorRow(*config, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ delete: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully marked entity with id %1 as deleted in %2."), id, table);
  co_return true;
}

}  // namespace tolvane
