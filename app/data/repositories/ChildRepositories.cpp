#include "data/repositories/ChildRepositories.h"

#include <QElapsedTimer>

namespace tolvane {

Json replaceChildRowsParams(const QString& table, const QString& parentColumn, qint64 parentId, Json rows) {
  return Json{{"p_table", toStd(table)},
              {"p_parent_column", toStd(parentColumn)},
              {"p_parent_id", parentId},
              {"p_rows", std::move(rows)}};
}

QCoro::Task<qint64> JoinTableRepository::currentOfficeId() const {
  if (!officeId_) throw std::runtime_error("JoinTableRepository: no source of the current office id");
  auto source = officeId_;
  co_return co_await source();
}

QCoro::Task<bool> ChildTableRepository::replaceChildRows(Config config, qint64 parentId, Json rows) {
  const QString table = config->tableName;
  const QString parentColumn = config->parentColumn;
  QPointer<ChildTableRepository> self(this);
  QElapsedTimer watch;
  watch.start();
  const qsizetype count = qsizetype(rows.size());
  logf(QStringLiteral("🧩 Replacing %1 children for %2=%3 (count=%4)..."), table, parentColumn, parentId, count);
  for (Json& row : rows) row[parentColumn.toStdString()] = parentId;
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
    const QList<qint64> oldIds = config->localIdsOfParent(parentId);
    if (!oldIds.isEmpty()) config->deleteLocalIds(oldIds);
    if (!stored.is_array()) throw std::runtime_error("replace_child_rows answered no list");
    mirrorRows(*config, stored);
  } catch (...) {
    logf(QStringLiteral("⚠️ replaceAllForParent: failed to mirror to local DAO: %1"),
         errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully replaced children in %1 for parent ID %2. New count: %3. Took %4ms."), table,
       parentId, count, watch.elapsed());
  co_return true;
}

std::shared_ptr<TableConfigBase> JoinTableRepository::requireAssociation(const std::type_info& link,
                                                                         const std::type_info& parent,
                                                                         const std::type_info& linked) const {
  std::shared_ptr<TableConfigBase> c = requireConfig(link);
  if (c->kind != TableConfigKind::Association || c->parentType != std::type_index(parent) ||
      c->linkedType != std::type_index(linked))
    throw RegistryStateError(QStringLiteral("Config for %1 is not an AssociationConfig<%1, %2, %3>")
                                 .arg(shortTypeName(link), shortTypeName(parent), shortTypeName(linked))
                                 .toStdString());
  return c;
}

QCoro::Task<void> JoinTableRepository::addAssociationRows(const std::type_info& link, const std::type_info& parent,
                                                          const std::type_info& linked,
                                                          QList<QPair<qint64, qint64>> pairs) {
  if (pairs.isEmpty()) co_return;
  Config config = requireAssociation(link, parent, linked);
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

QCoro::Task<void> JoinTableRepository::syncAssociationRows(const std::type_info& link, const std::type_info& parent,
                                                           const std::type_info& linked, qint64 parentId,
                                                           QList<qint64> treatmentIds,
                                                           std::optional<ExtraFields> extraFields) {
  Config config = requireAssociation(link, parent, linked);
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
    config->deleteLocalOfParent(parentId);
    if (!stored.is_array()) throw std::runtime_error("replace_child_rows answered no list");
    for (const Json& row : stored) noteOwnWrite(table, row);
    config->storeLinkRows(stored);
  } catch (...) {
    logf(QStringLiteral("⚠️ syncAssociations: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Synced %1 associations for %2=%3 in %4ms."), table, parentColumn, parentId, watch.elapsed());
}

}  // namespace tolvane
