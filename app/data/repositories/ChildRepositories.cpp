/*
 * Writes child rows and treatment links to the backend first and then brings the local table to
 * what the backend answered. The child methods turn a backend failure into false, while the link
 * methods log it and rethrow. Replacing a whole set goes through one procedure for both kinds;
 * other link changes use plain insert and delete requests. Link writes need the office id, so its
 * source must be set before the first of them. Every write holds a QPointer to its repository
 * across the request and, once that is null, finishes without touching the local tables.
 */
#include "data/repositories/ChildRepositories.h"

#include "data/client/BackendErrors.h"

#include <QElapsedTimer>
#include <QPointer>
#include <stdexcept>

namespace tolvane {

// The keys are the names under which the procedure receives its arguments, so they can only change
// together with it. Both the child and the link replacement build their call here.
Json replaceChildRowsParams(const QString& table, const QString& parentColumn, qint64 parentId, Json rows) {
  return Json{{"p_table", toStd(table)},
              {"p_parent_column", toStd(parentColumn)},
              {"p_parent_id", parentId},
              {"p_rows", std::move(rows)}};
}

QCoro::Task<qint64> JoinTableRepository::currentOfficeId() const {
  // Calling an empty std::function would raise a bare std::bad_function_call; this names the
  // missing setup instead. The caller sees the error at its co_await, because the throw happens
  // inside the coroutine.
  if (!officeId_) throw std::runtime_error("JoinTableRepository: no source of the current office id");
  // The copy lives in the coroutine frame, so the callable and its captures stay valid while its
  // task is suspended, even if setCurrentOfficeId replaces the member meanwhile.
  auto source = officeId_;
  co_return co_await source();
}

// Takes `config` and `rows` by value so that the coroutine frame owns them across the request. An
// empty `rows` is sent like any other set and leaves the parent without children.
QCoro::Task<bool> ChildTableRepository::replaceChildRows(Config config, qint64 parentId, Json rows) {
  const QString table = config->tableName;
  const QString parentColumn = config->parentColumn;
  QPointer<ChildTableRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites().sending(table);
  QElapsedTimer watch;
  watch.start();
  // Taken now because `rows` is moved into the request long before the closing log line needs the
  // count.
  const qsizetype count = qsizetype(rows.size());
  logf(QStringLiteral("🧩 Replacing %1 children for %2=%3 (count=%4)..."), table, parentColumn, parentId, count);
  // Overwrites whatever parent id an insert form carried: with parentId 7, a child copied from
  // parent 3 is still stored under 7.
  for (Json& row : rows) row[parentColumn.toStdString()] = parentId;
  Json stored;
  std::exception_ptr failure;
  try {
    stored = co_await client().rpc(kReplaceChildRowsProcedure,
                                   replaceChildRowsParams(table, parentColumn, parentId, std::move(rows)));
  } catch (...) {
    failure = std::current_exception();
  }
  // The repository may have been destroyed while the request ran. The backend outcome is known all
  // the same and is returned, and this check has to stay ahead of the mirroring below.
  if (!self) co_return !failure;
  if (failure) {
    logf(QStringLiteral("❌ Failed to replace records in %1 for parent ID %2: %3"), table, parentId,
         errorText(failure));
    co_return false;
  }
  try {
    // The answer names only the rows of the new set. If the local ids are 1, 2 and 3 and the
    // answer holds 2 and 4, nothing in it would tell that 1 and 3 are gone, so the old rows are
    // deleted before mirroring.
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

QCoro::Task<bool> ChildTableRepository::saveWorkingHours(qint64 therapistId, int rotationWeeks,
                                                        std::optional<QString> anchor,
                                                        QList<TherapistWorkingHours> rows) {
  Config hours = configPtr<TherapistWorkingHours>();
  QPointer<ChildTableRepository> self(this);
  Json forms = Json::array();
  for (const TherapistWorkingHours& row : rows) forms.push_back(insertForm(row));
  // The therapist id travels as its own parameter and is not written into the forms here. A
  // missing anchor is sent as an explicit JSON null, so the key is present in every call.
  Json params{{"p_therapist_id", therapistId},
              {"p_rotation_weeks", rotationWeeks},
              {"p_anchor", anchor ? Json(toStd(*anchor)) : Json(nullptr)},
              {"p_rows", std::move(forms)}};
  Json stored;
  std::exception_ptr failure;
  try {
    stored = co_await client().rpc(QStringLiteral("save_working_hours"), std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return !failure;
  if (failure) {
    logf(QStringLiteral("❌ Failed to save the working hours of therapist %1: %2"), therapistId, errorText(failure));
    co_return false;
  }
  try {
    // Checked before the local delete, so a malformed answer leaves the old local rows in place.
    // is_object() has to come first because value() throws on other JSON types.
    if (!stored.is_object() || !stored.value("rows", Json(nullptr)).is_array())
      throw std::runtime_error("save_working_hours answered no rows");
    const QList<qint64> oldIds = hours->localIdsOfParent(therapistId);
    if (!oldIds.isEmpty()) hours->deleteLocalIds(oldIds);
    mirrorRows(*hours, stored["rows"]);
    // The therapist row is optional: without a Therapist config here, or without an object in the
    // answer, only the hours are mirrored and the result is still true.
    if (auto therapists = baseConfig(typeid(Therapist)); therapists && stored.value("therapist", Json(nullptr)).is_object())
      mirrorRow(*therapists, stored["therapist"]);
  } catch (...) {
    logf(QStringLiteral("⚠️ saveWorkingHours: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Saved %1 working-hours rows of therapist %2 (%3-week rotation)."), rows.size(), therapistId,
       rotationWeeks);
  co_return true;
}

// Compares the registered kind and both type indices with the requested types before a config is
// used for links. For types L, P and C the error reads "Config for L is not an
// AssociationConfig<L, P, C>", as %1 fills both places.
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
  // Comes before the config check, so an empty list sends nothing and raises nothing, even for
  // types without a link config.
  if (pairs.isEmpty()) co_return;
  Config config = requireAssociation(link, parent, linked);
  const QString table = config->tableName;
  QPointer<JoinTableRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites().sending(table);
  const qint64 officeId = co_await currentOfficeId();
  Json rows = Json::array();
  // All pairs share one office id and go out in a single insert: (4, 9) and (4, 10) become two
  // rows of parent 4.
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
      // Counts rows the backend answered, not rows mirrored: with three rows and one failed mirror
      // the log still says 3.
      ++count;
      // Each row has its own try, so one that fails to mirror does not keep the others out of the
      // local table.
      try {
        mirrorRow(*config, row);
      } catch (...) {
        logf(QStringLiteral("⚠️ addAssociations: mirror failed: %1"), errorText(std::current_exception()));
      }
    }
  }
  logf(QStringLiteral("✅ Inserted %1 associations into %2."), count, table);
}

namespace {
// Describes one link for the log, for example "a_id: 4, b_id: 9, office_id: 2".
QString associationText(const QString& parentColumn, qint64 parentId, const QString& childColumn, qint64 linkedId,
                        qint64 officeId) {
  return QStringLiteral("%1: %2, %3: %4, office_id: %5").arg(parentColumn).arg(parentId).arg(childColumn).arg(linkedId).arg(officeId);
}
}  // namespace

QCoro::Task<void> JoinTableRepository::addAssociationRow(Config config, qint64 parentId, qint64 linkedId) {
  const QString table = config->tableName;
  QPointer<JoinTableRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites().sending(table);
  qint64 officeId = 0;
  try {
    officeId = co_await currentOfficeId();
  } catch (...) {
    logf(QStringLiteral("Failed to add association to %1: %2"), table, errorText(std::current_exception()));
    throw;
  }
  Json row = db::associationRow(config->parentColumn, parentId, linkedId, officeId);
  // co_await is not allowed inside a catch handler, so the handler only sets this flag and the
  // existing row is read back after it.
  bool exists = false;
  Json stored;
  try {
    stored = co_await client().from(table).insert(row).select().single().execute();
  } catch (const PostgrestException& e) {
    if (e.code() != QStringLiteral("23505")) {
      logf(QStringLiteral("Failed to add association to %1: %2"), table, e.message());
      throw;
    }
    exists = true;
  } catch (...) {
    logf(QStringLiteral("Failed to add association to %1: %2"), table, errorText(std::current_exception()));
    throw;
  }
  if (!self) co_return;
  if (exists) {
    logf(QStringLiteral("Association already exists in %1, syncing locally..."), table);
    Json found;
    try {
      // Uses the same three values as the refused insert. maybeSingle() allows for no match, for
      // instance when the link was deleted in between; then nothing is mirrored and the call still
      // ends normally.
      found = co_await client()
                  .from(table)
                  .select()
                  .eq(config->parentColumn, parentId)
                  .eq(config->childColumn, linkedId)
                  .eq(QStringLiteral("office_id"), officeId)
                  .maybeSingle()
                  .execute();
    } catch (...) {
      logf(QStringLiteral("Failed to add association to %1: %2"), table, errorText(std::current_exception()));
      throw;
    }
    if (!self) co_return;
    if (found.is_object()) {
      try {
        config->storeLinkRows(Json::array({found}));
      } catch (...) {
        logf(QStringLiteral("Failed to add association to %1: %2"), table, errorText(std::current_exception()));
        throw;
      }
    }
    co_return;
  }
  // A failure here is raised although the backend already holds the row. Calling again then meets
  // the unique key and takes the read-back path above, which stores the link locally.
  try {
    config->storeLinkRows(Json::array({stored}));
    noteOwnWrite(table, stored);
  } catch (...) {
    logf(QStringLiteral("Failed to add association to %1: %2"), table, errorText(std::current_exception()));
    throw;
  }
  logf(QStringLiteral("✅ Successfully added association to %1 (%2)."), table,
       associationText(config->parentColumn, parentId, config->childColumn, linkedId, officeId));
}

QCoro::Task<void> JoinTableRepository::removeAssociationRow(Config config, qint64 parentId, qint64 linkedId) {
  const QString table = config->tableName;
  QPointer<JoinTableRepository> self(this);
  // Declared outside the try because the handler logs it; if looking up the office id is what
  // failed, the log shows office_id: 0.
  qint64 officeId = 0;
  try {
    officeId = co_await currentOfficeId();
    co_await client()
                  .from(table)
                  .remove()
                  .eq(config->parentColumn, parentId)
                  .eq(config->childColumn, linkedId)
                  .eq(QStringLiteral("office_id"), officeId)
                  .execute();
  } catch (...) {
    logf(QStringLiteral("Failed to remove association from %1 (%2)."), table,
         associationText(config->parentColumn, parentId, config->childColumn, linkedId, officeId));
    throw;
  }
  if (!self) co_return;
  try {
    // `deleteLocalLink` may be empty for a config. The throw is caught just below, so this ends as
    // a logged warning and the removal still counts as done.
    if (!config->deleteLocalLink) throw std::logic_error("no local link table");
    config->deleteLocalLink(parentId, linkedId);
  } catch (...) {
    logf(QStringLiteral("⚠️ removeAssociation: failed to mirror delete to local DAO: %1"),
         errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully removed association from %1 (%2)."), table,
       associationText(config->parentColumn, parentId, config->childColumn, linkedId, officeId));
}

QCoro::Task<void> JoinTableRepository::syncAssociationRows(const std::type_info& link, const std::type_info& parent,
                                                           const std::type_info& linked, qint64 parentId,
                                                           QList<qint64> treatmentIds,
                                                           std::optional<ExtraFields> extraFields) {
  Config config = requireAssociation(link, parent, linked);
  const QString table = config->tableName;
  const QString parentColumn = config->parentColumn;
  QPointer<JoinTableRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites().sending(table);
  QElapsedTimer watch;
  watch.start();
  logf(QStringLiteral("🔗 Syncing %1 associations for %2=%3 (count=%4)..."), table, parentColumn, parentId,
       treatmentIds.size());
  Json stored;
  try {
    // Looked up inside the try so that a failed lookup is logged and rethrown just like a failed
    // replacement.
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
    // Noted before the rows are stored, so they are known as own writes even if storeLinkRows then
    // throws.
    for (const Json& row : stored) noteOwnWrite(table, row);
    config->storeLinkRows(stored);
  } catch (...) {
    logf(QStringLiteral("⚠️ syncAssociations: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Synced %1 associations for %2=%3 in %4ms."), table, parentColumn, parentId, watch.elapsed());
}

}  // namespace tolvane
