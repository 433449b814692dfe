#pragma once
// The two repositories of parts of a parent row. Both are full
// EntityRepository instances (reads, writes, trackers of their own) over
// their own tables, with the set operations editors use to save all parts
// of one parent at once: one call of the backend procedure
// `replace_child_rows` replaces the parent's whole set, and the local table
// is then brought to the set the procedure answers.
//
// The backend call decides the outcome: when it fails nothing local
// changes; when it succeeds and the local mirror fails, the operation still
// counts as done (the next reconciliation repairs the local copy).

#include "data/repositories/EntityRepository.h"
#include "db/AssociationRows.h"

#include <QHash>
#include <QPair>

namespace tolvane {

inline const QString kReplaceChildRowsProcedure = QStringLiteral("replace_child_rows");

// The parameters of `replace_child_rows`.
Json replaceChildRowsParams(const QString& table, const QString& parentColumn, qint64 parentId, Json rows);

// Child tables: working hours, shifts, absences, meetings, invoice items,
// service block items, appointment Heilpraktiker items.
class ChildTableRepository : public EntityRepository {
  Q_OBJECT
 public:
  using EntityRepository::EntityRepository;

  // Replaces the parent's children on the backend; true when the backend
  // stored the new set (also when the local mirror failed afterwards).
  template <class T>
  QCoro::Task<bool> replaceChildren(qint64 parentId, QList<T> children);
};

// Treatment link tables of therapists, prescriptions and appointments.
class JoinTableRepository : public EntityRepository {
  Q_OBJECT
 public:
  using OfficeIdSource = std::function<QCoro::Task<qint64>()>;
  using ExtraFields = db::AssociationExtraFields;

  using EntityRepository::EntityRepository;

  // The current practice's id for new link rows (OfficeService::currentOfficeId).
  void setCurrentOfficeId(OfficeIdSource source) { officeId_ = std::move(source); }

  // The link config of L between parent P and linked C; another kind or
  // other types fail with a state error.
  template <class L, class P, class C>
  const TableConfig<L>& associationConfigFor() const;

  // Inserts one link row per (parent id, treatment id); errors are raised.
  template <class L, class P, class C>
  QCoro::Task<void> addAssociations(QList<QPair<qint64, qint64>> pairs);
  // Replaces the parent's links by one per treatment id, in the given order;
  // errors are raised.
  template <class L, class P, class C>
  QCoro::Task<void> syncAssociations(qint64 parentId, QList<qint64> treatmentIds,
                                     std::optional<ExtraFields> extraFields = std::nullopt);

 private:
  QCoro::Task<qint64> currentOfficeId() const;

  OfficeIdSource officeId_;
};

// ===========================================================================

template <class T>
QCoro::Task<bool> ChildTableRepository::replaceChildren(qint64 parentId, QList<T> children) {
  (void)oneToManyConfigFor<T>();
  auto config = configPtr<T>();
  const QString table = config->tableName;
  const QString parentColumn = config->parentColumn;
  QPointer<ChildTableRepository> self(this);
  QElapsedTimer watch;
  watch.start();
  logf(QStringLiteral("🧩 Replacing %1 children for %2=%3 (count=%4)..."), table, parentColumn, parentId,
       children.size());
  Json rows = Json::array();
  for (const T& child : children) {
    Json row = insertForm(child);
    row[parentColumn.toStdString()] = parentId;
    rows.push_back(std::move(row));
  }
  Json stored;
  std::exception_ptr failure;
  try {
    stored = co_await client().rpc(kReplaceChildRowsProcedure,
                                   replaceChildRowsParams(table, parentColumn, parentId, std::move(rows)));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return !failure;
  if (failure) {
    logf(QStringLiteral("❌ Failed to replace records in %1 for parent ID %2: %3"), table, parentId,
         errorText(failure));
    co_return false;
  }
  try {
    QList<qint64> oldIds;
    for (const T& old : config->findByParentId(parentId))
      if (const auto id = entityId(old)) oldIds.append(*id);
    if (!oldIds.isEmpty()) config->dao->deleteByIds(oldIds);
    if (!stored.is_array()) throw std::runtime_error("replace_child_rows answered no list");
    mirrorRows(*config, stored);
  } catch (...) {
    logf(QStringLiteral("⚠️ replaceAllForParent: failed to mirror to local DAO: %1"),
         errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully replaced children in %1 for parent ID %2. New count: %3. Took %4ms."), table,
       parentId, children.size(), watch.elapsed());
  co_return true;
}

template <class L, class P, class C>
const TableConfig<L>& JoinTableRepository::associationConfigFor() const {
  const TableConfig<L>& c = configFor<L>();
  if (c.kind != TableConfigKind::Association || c.parentType != std::type_index(typeid(P)) ||
      c.linkedType != std::type_index(typeid(C)))
    throw RegistryStateError(QStringLiteral("Config for %1 is not an AssociationConfig<%1, %2, %3>")
                                 .arg(entityTypeName<L>(), entityTypeName<P>(), entityTypeName<C>())
                                 .toStdString());
  return c;
}

template <class L, class P, class C>
QCoro::Task<void> JoinTableRepository::addAssociations(QList<QPair<qint64, qint64>> pairs) {
  if (pairs.isEmpty()) co_return;
  associationConfigFor<L, P, C>();
  auto config = configPtr<L>();
  const QString table = config->tableName;
  QPointer<JoinTableRepository> self(this);
  const qint64 officeId = co_await currentOfficeId();
  Json rows = Json::array();
  for (const auto& [parentId, treatmentId] : pairs)
    rows.push_back(db::associationRow(config->parentColumn, parentId, treatmentId, officeId));
  Json stored;
  try {
    stored = co_await client().from(table).insert(rows).select().execute();
  } catch (...) {
    logf(QStringLiteral("❌ addAssociations to %1 failed: %2"), table, errorText(std::current_exception()));
    throw;
  }
  if (!self) co_return;
  int count = 0;
  if (stored.is_array()) {
    for (const Json& row : stored) {
      ++count;
      try {
        mirrorRow(*config, row);
      } catch (...) {
        logf(QStringLiteral("⚠️ addAssociations: mirror failed: %1"), errorText(std::current_exception()));
      }
    }
  }
  logf(QStringLiteral("✅ Inserted %1 associations into %2."), count, table);
}

template <class L, class P, class C>
QCoro::Task<void> JoinTableRepository::syncAssociations(qint64 parentId, QList<qint64> treatmentIds,
                                                        std::optional<ExtraFields> extraFields) {
  associationConfigFor<L, P, C>();
  auto config = configPtr<L>();
  const QString table = config->tableName;
  const QString parentColumn = config->parentColumn;
  QPointer<JoinTableRepository> self(this);
  QElapsedTimer watch;
  watch.start();
  logf(QStringLiteral("🔗 Syncing %1 associations for %2=%3 (count=%4)..."), table, parentColumn, parentId,
       treatmentIds.size());
  Json stored;
  try {
    const qint64 officeId = co_await currentOfficeId();
    Json rows = db::associationRows(parentColumn, parentId, treatmentIds, officeId, extraFields);
    stored = co_await client().rpc(kReplaceChildRowsProcedure,
                                   replaceChildRowsParams(table, parentColumn, parentId, std::move(rows)));
  } catch (...) {
    logf(QStringLiteral("❌ Failed to sync %1 associations for %2=%3: %4"), table, parentColumn, parentId,
         errorText(std::current_exception()));
    throw;
  }
  if (!self) co_return;
  try {
    config->deleteByParentId(parentId);
    if (!stored.is_array()) throw std::runtime_error("replace_child_rows answered no list");
    QList<L> entities;
    for (const Json& row : stored) entities.append(db::linkFromReturnedRow<L>(row, config->fromJson));
    if (!entities.isEmpty()) config->dao->insertAllOrReplace(entities);
    for (const Json& row : stored) noteOwnWrite(table, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ syncAssociations: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Synced %1 associations for %2=%3 in %4ms."), table, parentColumn, parentId, watch.elapsed());
}

}  // namespace tolvane
