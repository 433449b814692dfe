#pragma once
// How each mirrored table travels between the backend and the local
// database: its name, the reader of a backend row, its local table access
// object, whether the synchronisation reconciles it by id sets, and for the
// dated tables how a stream is limited to the data window.
//
// Three kinds: TableConfig (tables whose rows stand on their own),
// OneToManyConfig (child tables, with the parent column) and
// AssociationConfig (treatment link tables, with parent and child column).
// The registry functions at the end fill the three repository instances in
// their fixed table order.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/SharedItems.h"
#include "core/Stream.h"
#include "db/AssociationRows.h"
#include "db/TableDaos.h"

#include <QList>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tolvane {

class ServiceLocator;
class EntityRepository;
class JoinTableRepository;
class ChildTableRepository;

// The readable name of a type without its namespaces ("Patient").
QString shortTypeName(const std::type_info& type);
template <class T>
QString entityTypeName() {
  return shortTypeName(typeid(T));
}

// The id of an entity, whichever form its id field has.
template <class T>
std::optional<qint64> entityId(const T& e) {
  if constexpr (std::is_same_v<std::decay_t<decltype(e.id)>, std::optional<qint64>>) {
    return e.id;
  } else {
    return std::optional<qint64>(e.id);
  }
}

enum class TableConfigKind { Table, OneToMany, Association };

// What every config holds, untyped: enough for the synchronisation and the
// foreign-key repair to work on a table by its name.
class TableConfigBase {
 public:
  virtual ~TableConfigBase() = default;

  QString tableName;
  QString typeName;  // the entity type's name, e.g. "Patient"
  std::type_index entityType = typeid(void);
  bool reconcileByIds = false;
  TableConfigKind kind = TableConfigKind::Table;
  // Child and link tables: the column holding the parent's id.
  QString parentColumn;
  // Link tables: the column holding the linked treatment's id, and the
  // parent and linked entity types.
  QString childColumn;
  std::type_index parentType = typeid(void);
  std::type_index linkedType = typeid(void);
  QString parentTypeName;
  QString linkedTypeName;

  // The table access object without its entity type (set by the builders).
  db::DaoCore* daoCore = nullptr;
  // Child tables: the ids of the parent's local rows (set by the builder).
  std::function<QList<qint64>(qint64)> localIdsOfParent;
  // Link tables: deletes the local links of one parent to one linked row.
  std::function<void(qint64 parentId, qint64 linkedId)> deleteLocalLink;

  // The steps below run once for every table, on the values of the rows; the
  // typed config only converts an entity or a backend row to those values.

  // Converts backend rows (a JSON array) with the table's reader and writes
  // them in one batch; announces the table when anything was written.
  void storeBackendRows(const Json& rows) const;
  // One backend row read with the table's reader, inserted or replaced.
  void storeBackendRow(const Json& row) const;
  // Link tables: the link rows the backend returned, every element a JSON
  // object, written in one batch.
  void storeLinkRows(const Json& rows) const;
  // Link tables: deletes the parent's local rows.
  void deleteLocalOfParent(qint64 parentId) const;
  void deleteLocalIds(const QList<qint64>& ids) const;
  void deleteLocalId(qint64 id) const;
  // The ids of every local row, soft-deleted ones included.
  QList<qint64> localIds() const;
  // Writes an entity made by convertRow (insert or replace).
  void storeEntity(const std::any& entity) const;
  // Writes entities made by convertRow in one batch (one announcement of
  // the table); nothing happens for an empty list.
  void storeConverted(const std::vector<std::any>& entities) const;
  // The local row values of an entity made by convertRow (a pure function
  // of the entity), and such values written in one batch as storeConverted
  // writes them.
  QList<db::SqlValue> rowValuesOf(const std::any& entity) const { return valuesOf(entity); }
  // The local row values of one backend row read with the table's reader,
  // the same as rowValuesOf(convertRow(row)) without an entity kept (the
  // page pool reads a load's rows so); throws what the reader throws.
  QList<db::SqlValue> rowValuesOfBackendRow(const Json& row) const { return valuesOfBackendRow(row); }
  void storeRowValues(const QList<QList<db::SqlValue>>& rows) const;

  // The table's streams for the repository's caches, untyped: the values
  // are lists of the entity (`QList<T>`) or of shared entities
  // (`SharedList<T>`). The typed config makes them; the repository
  // composes and caches them once for every table (EntityRepository.cpp).
  // The live rows, and every row, of the table access object.
  virtual detail::AnySource liveRowsQuery() const = 0;
  virtual detail::AnySource everyRowQuery() const = 0;
  // The data window's queries, as values and as shared rows (only called
  // when the config has them).
  virtual bool hasWindowedQuery() const = 0;
  virtual bool hasSharedWindowedQuery() const = 0;
  virtual detail::AnySource windowedRows(const DateTime& start) const = 0;
  virtual detail::AnySource windowedSharedRows(const DateTime& start) const = 0;
  // Whether the live rows are the windowed rows without the soft-deleted
  // ones, and that filter over a list (shared or values). `cache` belongs to
  // one stream: over shared rows it keeps what the last list's chunks came
  // out as, so that a list after a write is filtered over its new chunks
  // only.
  virtual bool filtersDeleted() const = 0;
  virtual detail::AnyValue liveOf(const detail::AnyValue& rows, bool shared, std::shared_ptr<void>& cache) const = 0;
  // A list of values as shared rows, and back.
  virtual detail::AnyValue sharedOf(const detail::AnyValue& rows) const = 0;
  virtual detail::AnyValue valuesOfShared(const detail::AnyValue& rows) const = 0;
  // The typed stream over a source: a Stream<QList<T>>, or with `shared` a
  // Stream<SharedList<T>>.
  virtual std::shared_ptr<void> typedStream(detail::AnySource source, bool shared) const = 0;
  // typeid(Shared<T>): the key of the shared streams in the caches.
  virtual const std::type_info& sharedType() const = 0;

  // One backend row read with the table's reader; the entity travels in the
  // std::any. Throws what the reader throws.
  virtual std::any convertRow(const Json& row) const = 0;
  // The id of an entity made by convertRow.
  virtual std::optional<qint64> idOf(const std::any& entity) const = 0;

 protected:
  // The local row values of an entity made by convertRow, and of a backend row.
  virtual QList<db::SqlValue> valuesOf(const std::any& entity) const = 0;
  virtual QList<db::SqlValue> valuesOfBackendRow(const Json& row) const = 0;
};

// The typed registration of one table: the conversions between backend rows,
// entities and local row values. The work on the backend and the local rows
// runs untyped, in TableConfigBase and the repository.
template <class T>
class TableConfig : public TableConfigBase {
 public:
  using Entity = T;

  std::function<T(const Json&)> fromJson;
  db::TableDao<T>* dao = nullptr;
  // Tables whose rows stand on their own: the same access object by its kind.
  db::EntityDao<T>* entityDao = nullptr;
  // When set, watchAll builds on the windowed stream and leaves these rows out.
  std::function<bool(const T&)> isDeleted;
  // The rows inside the data window that begins at the given start.
  std::function<Stream<QList<T>>(const DateTime&)> windowedQuery;
  // The same rows shared (see core/SharedItems.h); when set, the windowed
  // streams of both forms run on it.
  std::function<Stream<SharedList<T>>(const DateTime&)> sharedWindowedQuery;

  std::any convertRow(const Json& row) const override { return std::any(fromJson(row)); }
  detail::AnySource liveRowsQuery() const override { return detail::anySource(dao->watchAll()); }
  detail::AnySource everyRowQuery() const override { return detail::anySource(dao->watchAllIncludingDeleted()); }
  bool hasWindowedQuery() const override { return bool(windowedQuery); }
  bool hasSharedWindowedQuery() const override { return bool(sharedWindowedQuery); }
  detail::AnySource windowedRows(const DateTime& start) const override {
    return detail::anySource(windowedQuery(start));
  }
  detail::AnySource windowedSharedRows(const DateTime& start) const override {
    return detail::anySource(sharedWindowedQuery(start));
  }
  bool filtersDeleted() const override { return bool(isDeleted); }
  detail::AnyValue liveOf(const detail::AnyValue& rows, bool shared, std::shared_ptr<void>& cache) const override {
    if (shared) {
      if (!cache) cache = std::make_shared<SharedFilterCache<T>>();
      auto& chunks = *std::static_pointer_cast<SharedFilterCache<T>>(cache);
      const auto& deleted = isDeleted;
      return std::make_shared<const SharedList<T>>(filterShared(
          detail::valueOf<SharedList<T>>(rows), [&deleted](const T& row) { return !deleted(row); }, chunks));
    }
    const auto& all = detail::valueOf<QList<T>>(rows);
    QList<T> live;
    live.reserve(all.size());
    for (const T& row : all)
      if (!isDeleted(row)) live.append(row);
    return std::make_shared<const QList<T>>(std::move(live));
  }
  detail::AnyValue sharedOf(const detail::AnyValue& rows) const override {
    return std::make_shared<const SharedList<T>>(shareEach(detail::valueOf<QList<T>>(rows)));
  }
  detail::AnyValue valuesOfShared(const detail::AnyValue& rows) const override {
    return std::make_shared<const QList<T>>(tolvane::valuesOf(detail::valueOf<SharedList<T>>(rows)));
  }
  const std::type_info& sharedType() const override { return typeid(Shared<T>); }
  std::shared_ptr<void> typedStream(detail::AnySource source, bool shared) const override {
    if (shared) return std::make_shared<Stream<SharedList<T>>>(detail::fromAnySource<SharedList<T>>(std::move(source)));
    return std::make_shared<Stream<QList<T>>>(detail::fromAnySource<QList<T>>(std::move(source)));
  }
  std::optional<qint64> idOf(const std::any& entity) const override {
    return entityId(std::any_cast<const T&>(entity));
  }

 protected:
  QList<db::SqlValue> valuesOf(const std::any& entity) const override {
    return dao->table().toRow(std::any_cast<const T&>(entity));
  }
  QList<db::SqlValue> valuesOfBackendRow(const Json& row) const override { return dao->table().toRow(fromJson(row)); }
};

// Builders of the three kinds.
template <class T>
std::shared_ptr<TableConfig<T>> makeTableConfig(db::EntityDao<T>& dao, bool reconcileByIds = false) {
  auto c = std::make_shared<TableConfig<T>>();
  c->tableName = QString::fromUtf8(T::kTable);
  c->typeName = entityTypeName<T>();
  c->entityType = typeid(T);
  c->reconcileByIds = reconcileByIds;
  c->kind = TableConfigKind::Table;
  c->fromJson = [](const Json& row) { return T::fromJson(row); };
  c->dao = &dao;
  c->daoCore = &dao.core();
  c->entityDao = &dao;
  return c;
}

template <class T>
std::shared_ptr<TableConfig<T>> makeOneToManyConfig(db::ChildTableDao<T>& dao, const QString& parentColumn,
                                                    bool reconcileByIds) {
  auto c = std::make_shared<TableConfig<T>>();
  c->tableName = QString::fromUtf8(T::kTable);
  c->typeName = entityTypeName<T>();
  c->entityType = typeid(T);
  c->reconcileByIds = reconcileByIds;
  c->kind = TableConfigKind::OneToMany;
  c->parentColumn = parentColumn;
  c->fromJson = [](const Json& row) { return T::fromJson(row); };
  c->dao = &dao;
  c->daoCore = &dao.core();
  c->localIdsOfParent = [d = &dao](qint64 parentId) {
    QList<qint64> ids;
    for (const T& row : d->findByParentId(parentId))
      if (const auto id = entityId(row)) ids.append(*id);
    return ids;
  };
  return c;
}

// Link tables are always reconciled by id sets.
template <class L, class P, class C>
std::shared_ptr<TableConfig<L>> makeAssociationConfig(db::JoinTableDao<L>& dao, const QString& parentColumn,
                                                      const QString& childColumn) {
  auto c = std::make_shared<TableConfig<L>>();
  c->tableName = QString::fromUtf8(L::kTable);
  c->typeName = entityTypeName<L>();
  c->entityType = typeid(L);
  c->reconcileByIds = true;
  c->kind = TableConfigKind::Association;
  c->parentColumn = parentColumn;
  c->childColumn = childColumn;
  c->parentType = typeid(P);
  c->linkedType = typeid(C);
  c->parentTypeName = entityTypeName<P>();
  c->linkedTypeName = entityTypeName<C>();
  c->fromJson = [](const Json& row) { return L::fromJson(row); };
  c->dao = &dao;
  c->daoCore = &dao.core();
  c->deleteLocalLink = [d = &dao](qint64 parentId, qint64 linkedId) { d->deleteByParentAndTreatmentId(parentId, linkedId); };
  return c;
}

// The window queries of the two dated tables: the own table always makes
// the stream deliver, a change of the other table only when the set of ids
// in the window changed.
std::function<Stream<QList<Appointment>>(const DateTime&)> appointmentWindowQuery(db::AppDatabase& db);
std::function<Stream<QList<Prescription>>(const DateTime&)> prescriptionWindowQuery(db::AppDatabase& db);

// Fill the three instances from the table access objects in `locator`, in
// the registry order.
void registerTopLevelEntities(EntityRepository& repository, ServiceLocator& locator);
void registerJoinTables(JoinTableRepository& repository, ServiceLocator& locator);
void registerChildTables(ChildTableRepository& repository, ServiceLocator& locator);

}  // namespace tolvane
