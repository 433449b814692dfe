// The repository's writes, once for every table: they work on the backend
// form (JSON) and the config's conversions, the typed members of
// EntityRepository.h convert at the edge.

#include "data/repositories/EntityRepository.h"

#include "data/client/BackendErrorText.h"
#include "model/FieldCipher.h"

#include <QElapsedTimer>

namespace tolvane {

// Every own write is noted before its local write: a bulk load's writer
// decides on its own thread, while it holds the file's write lock, which
// page rows to keep, and must find the change of every local write
// committed before.
void EntityRepository::mirrorRows(const TableConfigBase& config, const Json& rows) {
  // Both steps may throw. The callers in this file catch that and only log it: the server has
  // taken the change by then, so a failed local write does not turn the result into a failure.
  for (const Json& row : rows) noteOwnWrite(config.tableName, row);
  config.storeBackendRows(rows);
}

void EntityRepository::mirrorRow(const TableConfigBase& config, const Json& row) {
  noteOwnWrite(config.tableName, row);
  config.storeBackendRow(row);
}

// Drops the reason of a failed insert: the caller sees only an empty optional. Whoever must tell
// the user why goes through addRowWithFailure and addErrorOf.
QCoro::Task<std::optional<std::any>> EntityRepository::addRow(Config config, Json form, bool optimistic) {
  AddOutcome outcome = co_await addRowWithFailure(std::move(config), std::move(form), optimistic);
  co_return std::move(outcome.stored);
}

// Turns the failure of an AddOutcome into an Error for display. A null pointer means that no
// exception was caught although no row came back, so there is no backend text to append.
Error EntityRepository::addErrorOf(const std::exception_ptr& failure) {
  if (!failure) return Error::internal(QStringLiteral("Nicht gespeichert: der Server hat keine Zeile zurückgegeben."));
  Error error = Error::refused(QStringLiteral("Nicht gespeichert: ") + backendErrorText(failure));
  try {
    // An exception_ptr does not reveal its type, so it is rethrown and sorted by the catch
    // clauses. Only a NetworkException replaces the refusal built above.
    std::rethrow_exception(failure);
  } catch (const NetworkException&) {
    error = Error::offline(QStringLiteral("Nicht gespeichert: keine Verbindung zum Server. ") + backendErrorText(failure));
  } catch (...) {
    // Any other failure stays the refusal above, with its text.
  }
  // Set after the try block because the offline branch assigns a whole new Error; a cause set
  // earlier would be lost there.
  error.cause = failure;
  return error;
}

QCoro::Task<EntityRepository::AddOutcome> EntityRepository::addRowWithFailure(Config config, Json form,
                                                                              bool optimistic) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  logf(QStringLiteral("➕ Adding entity to %1..."), table);

  std::optional<qint64> placeholder;
  if (optimistic) {
    // The negated clock serves as a temporary id: at 1700000000000 ms it is -1700000000000. The
    // negative sign keeps it apart from positive ids.
    const qint64 pid = -DateTime::now().millisecondsSinceEpoch();
    try {
      // The id goes into a copy. `form` itself is sent to the server below and must not carry the
      // temporary id.
      Json row = form;
      row["id"] = pid;
      std::any local = config->convertRow(row);
      placeholderIds_.insert(pid);
      config->storeEntity(local);
      placeholder = pid;
    } catch (...) {
      logf(QStringLiteral("⚠️ add: optimistic placeholder skipped: %1"), errorText(std::current_exception()));
      placeholderIds_.remove(pid);
    }
  }
  // Captures `placeholder` by value, so it has to be created after the block that may set it. The
  // repository comes in as an argument, not as a captured `this`, because it may only be touched
  // once `self` has been checked.
  auto removePlaceholder = [config, placeholder](EntityRepository& repo) {
    if (!placeholder) return;
    repo.placeholderIds_.remove(*placeholder);
    try {
      config->deleteLocalId(*placeholder);
    } catch (...) {
      logf(QStringLiteral("⚠️ add: failed to remove placeholder %1: %2"), *placeholder,
           errorText(std::current_exception()));
    }
  };

  Json stored;
  std::optional<std::any> result;
  // The exception is kept and handled after the try block, since C++ allows no co_await inside a
  // catch handler and the repair below has to be awaited.
  std::exception_ptr failure;
  try {
    stored = co_await client_->from(table).insert(form).select().single().execute();
    // Conversion belongs to the try block too: an answer that cannot be converted takes the same
    // path as a refused insert.
    result = config->convertRow(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  // The repository may have been destroyed during the await. From here on members are used only if
  // `self` still points to it; otherwise the outcome is built from locals alone, without a stored
  // entity.
  if (!self) co_return AddOutcome{std::nullopt, failure};
  if (failure) {
    logf(QStringLiteral("❌ Failed to add entity to %1: %2"), table, errorText(failure));
    removePlaceholder(*this);
    co_await repairForeignKeyViolation(failure);
    co_return AddOutcome{std::nullopt, failure};
  }
  removePlaceholder(*this);
  try {
    noteOwnWrite(table, stored);
    config->storeEntity(*result);
  } catch (...) {
    logf(QStringLiteral("⚠️ add: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  // Read before `result` is moved into the outcome below.
  const std::optional<qint64> id = config->idOf(*result);
  logf(QStringLiteral("✅ Successfully added entity to %1, id: %2."), table,
       id ? QString::number(*id) : QStringLiteral("null"));
  co_return AddOutcome{std::move(result), nullptr};
}

// Inserts all forms with a single request. Unlike addRowWithFailure it rethrows a backend failure
// to the caller, after the placeholders are gone. An empty list sends nothing and returns an empty
// vector.
QCoro::Task<std::vector<std::any>> EntityRepository::addRows(Config config, Json forms, bool optimistic) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  if (forms.empty()) {
    logf(QStringLiteral("Attempted to add an empty list of entities to %1. Operation skipped."), table);
    co_return std::vector<std::any>{};
  }
  QElapsedTimer watch;
  watch.start();
  const qsizetype count = qsizetype(forms.size());
  logf(QStringLiteral("➕ Adding %1 entities to %2..."), count, table);

  QList<qint64> placeholders;
  if (optimistic) {
    // Ids count downwards from the negated clock, so they differ within the batch: with base
    // -1700000000000 three rows get ...000, ...001 and ...002, each negative.
    const qint64 base = -DateTime::now().millisecondsSinceEpoch();
    try {
      // All rows are converted before the first id is listed. If one conversion throws,
      // `placeholders` is still empty and there is nothing to undo; if storing throws, the list is
      // complete and removePlaceholders clears it later.
      std::vector<std::any> locals;
      for (qsizetype i = 0; i < count; ++i) {
        Json row = forms[size_t(i)];
        row["id"] = base - i;
        locals.push_back(config->convertRow(row));
      }
      for (qsizetype i = 0; i < count; ++i) {
        placeholders.append(base - i);
        placeholderIds_.insert(base - i);
      }
      config->storeConverted(locals);
    } catch (...) {
      logf(QStringLiteral("⚠️ addAll: optimistic placeholders skipped: %1"), errorText(std::current_exception()));
    }
  }
  // Copies the list as it stands now, so this must stay below the block that fills it.
  auto removePlaceholders = [config, placeholders](EntityRepository& repo) {
    if (placeholders.isEmpty()) return;
    repo.dropPlaceholders(config->tableName, placeholders, [config, placeholders] { config->deleteLocalIds(placeholders); },
                          QStringLiteral("⚠️ addAll: failed to remove placeholders: %1"));
  };

  Json stored;
  std::vector<std::any> result;
  std::exception_ptr failure;
  try {
    stored = co_await client_->from(table).insert(forms).select().execute();
    for (const Json& row : stored) result.push_back(config->convertRow(row));
  } catch (...) {
    failure = std::current_exception();
  }
  // Without the repository there is no local store to update, but the caller still gets the
  // server's answer or its failure, both of which are held in locals.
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
    for (const Json& row : stored) noteOwnWrite(table, row);
    if (!result.empty()) config->storeConverted(result);
  } catch (...) {
    logf(QStringLiteral("⚠️ addAll: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  logf(QStringLiteral("✅ Successfully added a batch of %1 entities to %2 in %3ms."), count, table, watch.elapsed());
  co_return result;
}

// Builds the smallest update that turns `before` into `after`. From {"name":"A","note":"x"} to
// {"name":"B"} it yields {"name":"B","note":null}: a column missing in `after` is cleared. If
// `after` is no object the result is empty, which the field updates treat as nothing to do.
Json changedColumns(const Json& before, const Json& after) {
  Json out = Json::object();
  if (!after.is_object()) return out;
  // A missing key reads as null, so a column absent on one side and null on the other does not
  // count as changed.
  const auto valueIn = [](const Json& row, const std::string& key) {
    if (!row.is_object()) return Json(nullptr);
    const auto it = row.find(key);
    return it == row.end() ? Json(nullptr) : *it;
  };
  const auto consider = [&](const std::string& key) {
    // The id and the two timestamps are never sent as changes. The `contains` test spares keys
    // that the first pass has already taken.
    if (key == "id" || key == "created_at" || key == "updated_at" || out.contains(key)) return;
    const Json now = valueIn(after, key);
    if (now != valueIn(before, key)) out[key] = now;
  };
  // The first pass finds new and altered columns, the second those that only `before` has.
  for (auto it = after.begin(); it != after.end(); ++it) consider(it.key());
  if (before.is_object())
    for (auto it = before.begin(); it != before.end(); ++it) consider(it.key());
  return out;
}

// Both sides are decrypted first, so that an encrypted and a plain copy of the same value compare
// as equal. The result is therefore plain text; updateFieldsReportingOf encrypts it before
// sending.
Json EntityRepository::changedColumnsOf(const QString& table, const Json& before, const Json& after) const {
  const FieldCipher& cipher = FieldCipher::instance();
  return changedColumns(cipher.decryptRow(table, before), cipher.decryptRow(table, after));
}

// If nothing differs this returns true without a request, because updateFieldsReportingOf reports
// empty fields as done. On a miss the local row is refreshed from the server.
QCoro::Task<bool> EntityRepository::updateChangedOf(const std::type_info& type, qint64 id, Json before, Json after) {
  const Json fields = changedColumnsOf(requireConfig(type)->tableName, before, after);
  co_return co_await updateFieldsOf(type, id, fields, Json::object(), true);
}

// Same update as updateChangedOf, but a failed request and a missed row both reach the caller as
// exceptions. An empty difference passes silently.
QCoro::Task<void> EntityRepository::updateChangedOrThrowOf(const std::type_info& type, qint64 id, Json before,
                                                           Json after) {
  const QString table = requireConfig(type)->tableName;
  const Json fields = changedColumnsOf(table, before, after);
  const FieldsUpdate done = co_await updateFieldsReportingOf(type, id, fields, Json::object(), true);
  // Checked before `changed`, which is false for a failed request too; the other way round the
  // backend's reason would be replaced by the text about a missing row.
  if (done.refusal) std::rethrow_exception(done.refusal);
  if (!done.changed)
    throw std::logic_error(toStd(QStringLiteral("update betraf keine Zeile: %1#%2 existiert remote nicht (mehr) "
                                                "oder ist nicht sichtbar.")
                                     .arg(table)
                                     .arg(id)));
}

QCoro::Task<bool> EntityRepository::updateAllChangedOf(const std::type_info& type, std::vector<ChangedRow> rows) {
  const QString table = requireConfig(type)->tableName;
  // Tasks start at once: all updates are in flight before the first is awaited.
  std::vector<QCoro::Task<bool>> running;
  running.reserve(rows.size());
  for (const ChangedRow& row : rows)
    running.push_back(updateFieldsOf(type, row.id, changedColumnsOf(table, row.before, row.after), Json::object(), true));
  bool all = true;
  // The loop does not stop at the first false: every update is awaited, so the result is known
  // only when all of them have finished.
  for (auto& task : running)
    if (!co_await std::move(task)) all = false;
  co_return all;
}

// Sends `form` as it is, so encrypted columns must already be encrypted. True means more than an
// accepted request: the returned row must also hold the encrypted text columns as they were sent.
QCoro::Task<bool> EntityRepository::updateRow(Config config, qint64 id, Json form) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  logf(QStringLiteral("✏️ Updating entity in %1, id: %2..."), table, id);

  Json rows;
  std::exception_ptr failure;
  try {
    rows = co_await client_->from(table).update(form).eq(QStringLiteral("id"), id).select().execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (failure) {
    logf(QStringLiteral("❌ Failed to update entity with id %1 in %2: %3"), id, table, errorText(failure));
    co_await repairForeignKeyViolation(failure);
    co_return false;
  }
  // The select makes the server return the rows it changed, so an empty list means that no row
  // matched the id.
  if (!rows.is_array() || rows.empty()) {
    logf(QStringLiteral("⚠️ update: no row affected for id %1 in %2."), id, table);
    co_return false;
  }
  const Json& row = rows.front();
  // The server's row is stored before it is compared with the form. Even when the comparison below
  // reports false, the local copy shows what the server holds.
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
    // Makes both sides comparable as text: missing and null become an empty string, a number such
    // as 5 becomes "5". QString treats null and empty as equal, so a sent "" matches a returned
    // null.
    auto text = [&key](const Json& r) {
      const auto it = r.find(key);
      if (it == r.end() || it->is_null()) return QString();
      return it->is_string() ? fromStd(it->template get<std::string>()) : fromStd(it->dump());
    };
    if (text(form) != text(row)) differing << column;
  }
  if (differing.isEmpty()) {
    logf(QStringLiteral("✅ Successfully updated entity with id %1 in %2."), id, table);
    co_return true;
  }
  const QString columns = differing.join(QStringLiteral(", "));
  logf(QStringLiteral("❌ update: Server haelt andere Werte als gesendet fuer id %1 in %2: %3"), id, table, columns);
  reportStateError(QStringLiteral("update %1: Server-Zeile weicht vom gesendeten Stand ab (%2)").arg(table, columns));
  co_return false;
}

// Reduces the report to yes or no; a refusal and a missed row both come out as false.
QCoro::Task<bool> EntityRepository::updateFieldsOf(const std::type_info& type, qint64 id, Json fields, Json conditions,
                                                   bool refreshOnMiss, HeaderList headers) {
  QCoro::Task<FieldsUpdate> updating =
      updateFieldsReportingOf(type, id, std::move(fields), std::move(conditions), refreshOnMiss, std::move(headers));
  const FieldsUpdate done = co_await std::move(updating);
  co_return done.changed;
}

// Updates single columns given in plain text and encrypts them itself. There are three results:
// changed without refusal for success or empty fields, a refusal for a failed request, and neither
// when no row matched. updateChangedOrThrowOf relies on telling the last two apart.
QCoro::Task<EntityRepository::FieldsUpdate> EntityRepository::updateFieldsReportingOf(const std::type_info& type,
                                                                                      qint64 id, Json fields,
                                                                                      Json conditions,
                                                                                      bool refreshOnMiss,
                                                                                      HeaderList headers) {
  Config config = requireConfig(type);
  const QString table = config->tableName;
  assertPlainConditions(table, conditions);
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  const QString names = fieldNames(fields).join(QStringLiteral(", "));
  if (!fields.is_object() || fields.empty()) {
    logf(QStringLiteral("⚠️ updateFields called with empty fields for %1 (id=%2). Skipping."), table, id);
    co_return FieldsUpdate{true, nullptr};
  }
  Json row;
  std::exception_ptr failure;
  try {
    PostgrestQuery q = client_->from(table);
    q.update(FieldCipher::instance().encryptRow(table, fields)).eq(QStringLiteral("id"), id);
    for (const HeaderPair& h : headers) q.header(h.first, h.second);
    // Each condition narrows the update beyond the id: {"status":"open"} changes the row only
    // while its status is still open. Values go out as they stand, without the encryption applied
    // to the fields.
    if (conditions.is_object())
      for (auto it = conditions.begin(); it != conditions.end(); ++it) q.eq(fromStd(it.key()), FilterValue(*it));
    row = co_await q.select().maybeSingle().execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return FieldsUpdate{};
  if (failure) {
    logf(QStringLiteral("❌ Failed to update fields for entity with id %1 in %2."), id, table);
    log(errorText(failure));
    co_await repairForeignKeyViolation(failure);
    co_return FieldsUpdate{false, failure};
  }
  // maybeSingle answers null when nothing matched: the id is gone or not visible, or a condition
  // no longer holds. The local copy may then be outdated, hence the optional refresh.
  if (row.is_null()) {
    logf(QStringLiteral("⚠️ updateFields: no row affected for id %1 in %2. Fields: %3"), id, table, names);
    if (refreshOnMiss) {
      // A failed refresh is only logged; the caller still learns of the miss itself.
      try {
        co_await refreshRow(config, id);
      } catch (...) {
        logf(QStringLiteral("⚠️ updateFields: refresh after miss failed: %1"), errorText(std::current_exception()));
      }
    }
    co_return FieldsUpdate{};
  }
  logf(QStringLiteral("✅ Successfully updated fields for entity with id %1 in %2. Fields: %3"), id, table, names);
  try {
    mirrorRow(*config, row);
  } catch (...) {
    logf(QStringLiteral("⚠️ updateFields: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
  co_return FieldsUpdate{true, nullptr};
}

// Brings one local row in line with the server: stored if it exists there, deleted locally if not.
// It changes nothing remotely, so no own write is noted. A failed request throws, and
// updateFieldsReportingOf catches that.
QCoro::Task<std::optional<std::any>> EntityRepository::refreshRow(Config config, qint64 id) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  const Json row =
      co_await client_->from(table).select().eq(QStringLiteral("id"), id).maybeSingle().execute();
  if (!self) co_return std::nullopt;
  if (row.is_null()) {
    logf(QStringLiteral("🧹 %1 id %2 fehlt remote — lokal entfernt."), table, id);
    config->deleteLocalIds({id});
    co_return std::nullopt;
  }
  std::any entity = config->convertRow(row);
  config->storeEntity(entity);
  co_return entity;
}

// Gives many rows the same values and returns how many rows the server reported as changed, which
// can be fewer than the ids passed. A failed request throws and ends the run; chunks already
// answered stay changed and mirrored.
QCoro::Task<int> EntityRepository::updateFieldsOfIds(const std::type_info& type, QList<qint64> ids, Json fields) {
  Config config = requireConfig(type);
  const QString table = config->tableName;
  if (ids.isEmpty() || !fields.is_object() || fields.empty()) co_return 0;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  const Json encrypted = FieldCipher::instance().encryptRow(table, fields);
  int total = 0;
  // One request per chunk, one after the other. `mid` shortens the last one: if kUpdateChunk were
  // 100, 250 ids would go out as 100, 100 and 50.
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

// Counterpart of updateRow for callers that want exceptions: request failures pass through
// uncaught, a missed row throws here, and only a failed local write is swallowed. The returned
// values are not compared with the form.
QCoro::Task<void> EntityRepository::updateRowOrThrow(Config config, qint64 id, Json form) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  logf(QStringLiteral("✏️ Updating entity in %1, id: %2..."), table, id);
  const Json rows = co_await client_->from(table).update(form).eq(QStringLiteral("id"), id).select().execute();
  // Tested before `self`, since it needs only locals: the caller hears of a missed row even if the
  // repository is gone.
  if (!rows.is_array() || rows.empty())
    throw std::logic_error(toStd(QStringLiteral("update betraf keine Zeile: %1#%2 existiert remote nicht (mehr) "
                                                "oder ist nicht sichtbar.")
                                     .arg(table)
                                     .arg(id)));
  if (!self) co_return;
  try {
    mirrorRow(*config, rows.front());
  } catch (...) {
    logf(QStringLiteral("⚠️ updateOrThrow: failed to mirror to local DAO: %1"), errorText(std::current_exception()));
  }
}

// One request of updateRows. It neither mirrors the row nor marks the table as being written;
// updateRows does both for the whole batch. Request failures end as an empty optional, so one bad
// row does not keep the others from being awaited.
QCoro::Task<std::optional<Json>> EntityRepository::updateOne(Config config, qint64 id, Json form) {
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

// Not all or nothing: rows that succeed stay changed and are mirrored in one go, even if others
// fail and the result is false. An empty list returns true.
QCoro::Task<bool> EntityRepository::updateRows(Config config, std::vector<std::pair<qint64, Json>> forms) {
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
  const qsizetype count = qsizetype(forms.size());
  logf(QStringLiteral("✏️ Updating %1 entities in %2..."), count, table);
  // Tasks start at once: all updates are in flight before the first is awaited.
  std::vector<QCoro::Task<std::optional<Json>>> running;
  running.reserve(forms.size());
  for (auto& [id, form] : forms) running.push_back(updateOne(config, id, std::move(form)));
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
  // Each failed or missed row is absent from `returned`, so 5 forms with 4 rows back give 1
  // failure.
  const qsizetype failed = count - qsizetype(returned.size());
  if (failed > 0) {
    logf(QStringLiteral("❌ updateAll: %1 of %2 rows failed in %3."), failed, count, table);
    co_return false;
  }
  logf(QStringLiteral("✅ Successfully updated %1 entities in %2."), count, table);
  co_return true;
}

// Only sets the `deleted` flag. The row stays on the server and is stored locally with the flag
// set, not removed. A missed row counts as false, like a failed request.
QCoro::Task<bool> EntityRepository::softDeleteRow(const std::type_info& type, qint64 id) {
  Config config = requireConfig(type);
  const QString table = config->tableName;
  QPointer<EntityRepository> self(this);
  // Lives until the answer is noted (see OwnWriteTracker::Sending).
  const OwnWriteTracker::Sending sending = ownWrites_.sending(table);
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
