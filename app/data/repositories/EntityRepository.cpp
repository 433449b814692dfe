/*
 * Keeps the table configs and builds, caches and resets the row streams made from them. A typed
 * read in the header reaches one of the entry functions, which answers from its map or derives a
 * source and passes it to cache(). Live lists that filter deleted rows build on the windowed
 * lists, and value and shared lists build on each other. Registrations, window start and held
 * tables must be set before the first read, since a cached stream keeps what it was made with
 * until resetStreams(). Each registration also stores a loader, which the foreign-key repair runs.
 */
#include "data/repositories/EntityRepository.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "db/SyncStateStore.h"

#include <QRegularExpression>

namespace tolvane {

// The part after the last "::": in "tolvane::Patient" it is found at 7, so the name starts at 9
// and gives "Patient". A name without "::" comes back whole.
QString shortTypeName(const std::type_info& type) {
  QString name = QString::fromStdString(ServiceLocator::typeName(type));
  const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
  return colon < 0 ? name : name.mid(colon + 2);
}

const QSet<QString>& EntityRepository::officeScopedTables() {
  // Built on the first call and kept for the program's run, so the returned reference stays valid.
  static const QSet<QString> tables{
      QStringLiteral("appointment"), QStringLiteral("appointment_treatment"), QStringLiteral("prescription"),
      QStringLiteral("prescription_treatment"), QStringLiteral("patient"), QStringLiteral("patient_images"),
      QStringLiteral("invoice"), QStringLiteral("invoice_item"), QStringLiteral("sent_email")};
  return tables;
}

EntityRepository::EntityRepository(BackendClient& client, QObject* parent) : QObject(parent), client_(&client) {}

// Cancels the keep-alive listeners while all members still exist, instead of leaving that to the
// order in which members are destroyed.
EntityRepository::~EntityRepository() { resetStreams(); }

std::shared_ptr<TableConfigBase> EntityRepository::baseConfig(const std::type_info& type) const {
  const std::type_index key(type);
  for (const auto& [t, c] : configs_)
    if (t == key) return c;
  return nullptr;
}

// Never returns null, so callers use the result unchecked.
std::shared_ptr<TableConfigBase> EntityRepository::requireConfig(const std::type_info& type) const {
  auto config = baseConfig(type);
  if (!config) throwNotRegistered(shortTypeName(type));
  return config;
}

// A second registration of a type swaps the config in place, so the type keeps its position in
// registrations(). Streams already cached go on with the old config until resetStreams().
void EntityRepository::registerConfig(std::type_index type, std::shared_ptr<TableConfigBase> config) {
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
  // The loader holds the table name, not the config, and looks the config up when it runs, so it
  // uses the latest registration. It can outlive the repository; then, or with no runner set yet,
  // it answers false.
  tableLoaders_.insert(table, ownedCoroutine([self, table]() -> QCoro::Task<bool> {
    if (!self || !self->loadRunner_) co_return false;
    const TableConfigBase* c = self->configForTable(table);
    if (!c) co_return false;
    // A copy in the coroutine's frame: setTableLoadRunner() may replace the member while the load
    // is suspended, and the running function must survive that.
    auto runner = self->loadRunner_;
    co_return co_await runner(*c);
  }));
  logf(QStringLiteral("Registered entity config for %1."), config->typeName);
}

void EntityRepository::logWindowStart(const TableConfigBase& config, const DateTime& start) const {
  logf(QStringLiteral("🪟 %1: Daten-Fenster ab %2."), config.tableName, start.toIso8601String().left(10));
}

void EntityRepository::throwNotRegistered(const QString& typeName) {
  throw RegistryStateError(QStringLiteral("Entity type %1 is not registered. Call registerEntity<%1>() first.")
                               .arg(typeName)
                               .toStdString());
}

// The pointer is borrowed from configs_; registering the type again can end its life, so look it
// up anew rather than store it.
const TableConfigBase* EntityRepository::configForTable(const QString& table) const {
  for (const auto& [t, c] : configs_)
    if (c->tableName == table) return c.get();
  return nullptr;
}

QList<const TableConfigBase*> EntityRepository::registrations() const {
  QList<const TableConfigBase*> out;
  for (const auto& [t, c] : configs_) out.append(c.get());
  return out;
}

std::function<QCoro::Task<bool>()> EntityRepository::tableLoader(const QString& table) const {
  return tableLoaders_.value(table);
}

namespace {

// `source` whose listeners are passed on only once `open` gave true.
detail::AnySource heldSource(Stream<bool> open, detail::AnySource source) {
  return [open = std::move(open), source = std::move(source)](detail::AnySink sink) {
    // Shared by the gate listener and the returned subscription. `active` turns false on cancel,
    // so a late signal from the gate can't start the source any more.
    struct State {
      detail::AnySink sink;
      Subscription gate;
      Subscription inner;
      bool active = true;
    };
    auto state = std::make_shared<State>();
    state->sink = std::move(sink);
    // The state owns the gate subscription, so a strong pointer in its listener could form a cycle
    // that keeps both alive.
    std::weak_ptr<State> weak = state;
    state->gate = open.listen([weak, source](const bool& isOpen) {
      const auto s = weak.lock();
      // A repeated true must not start the source a second time, and a later false doesn't stop a
      // source that is already running.
      if (!s || !s->active || !isOpen || s->inner.isActive()) return;
      s->inner = source(s->sink);
    });
    // This closure holds the lasting strong reference, so the state lives as long as the
    // subscription does.
    return Subscription([state] {
      state->active = false;
      state->gate.cancel();
      state->inner.cancel();
    });
  };
}

}  // namespace

// Wraps the source for sharing, stores it under the key and starts it at once through the
// keep-alive listener. The returned reference survives later insertions, as std::map never moves
// its elements, but not resetStreams().
const EntityRepository::CacheEntry& EntityRepository::cache(std::map<std::type_index, CacheEntry>& cache,
                                                            std::type_index key, const TableConfigBase& config,
                                                            detail::AnySource source, bool shared) {
  // The gate goes beneath the sharing step, so all listeners of the entry wait behind the same
  // one.
  if (heldTables_.contains(config.tableName)) source = heldSource(heldUntil_, std::move(source));
  detail::AnySource sharedSource = StreamCombiner::shareLatestSource(std::move(source));
  CacheEntry entry;
  entry.stream = config.typedStream(sharedSource, shared);
  entry.source = sharedSource;
  // The repository's own listener keeps the query live for the whole run:
  // later screens get the current list at once.
  entry.keepAlive = sharedSource(detail::AnySink{[](const detail::AnyValue&) {}, [](std::exception_ptr) {}, {}});
  CacheEntry& slot = cache[key];
  slot = std::move(entry);
  return slot;
}

// Live rows as values. Three origins: the shared live list when the table has a shared windowed
// query and a window is set, else the windowed list with deleted rows filtered out, or the
// config's own live query when the config filters nothing here.
const EntityRepository::CacheEntry& EntityRepository::watchAllEntry(const std::type_info& type) {
  const auto it = watchAllCache_.find(std::type_index(type));
  if (it != watchAllCache_.end()) return it->second;
  const std::shared_ptr<TableConfigBase> config = requireConfig(type);
  const bool windowed = config->hasSharedWindowedQuery() && windowStart_ && windowStart_();
  detail::AnySource source;
  if (config->filtersDeleted() && windowed) {
    // The live shared rows as values: a list of every windowed row as values
    // beside them (20,000 patients: 7 MB) would be held for this alone.
    source = detail::mapSource(watchAllSharedEntry(type, config->sharedType()).source,
                               [config](const detail::AnyValue& rows) { return config->valuesOfShared(rows); });
  } else if (config->filtersDeleted()) {
    // The slot is created once per stream and passed to liveOf with each new list, so it can carry
    // state from one list to the next.
    source = detail::mapSource(watchWindowedEntry(type).source,
                               [config, cache = std::make_shared<std::shared_ptr<void>>()](const detail::AnyValue& rows) {
                                 return config->liveOf(rows, false, *cache);
                               });
  } else {
    source = config->liveRowsQuery();
  }
  return cache(watchAllCache_, std::type_index(type), *config, std::move(source), false);
}

// Without a window start, or for a table with no windowed query, this list holds every row.
const EntityRepository::CacheEntry& EntityRepository::watchWindowedEntry(const std::type_info& type) {
  const auto it = windowedCache_.find(std::type_index(type));
  if (it != windowedCache_.end()) return it->second;
  const std::shared_ptr<TableConfigBase> config = requireConfig(type);
  const std::optional<DateTime> start = windowStart_ ? windowStart_() : std::nullopt;
  detail::AnySource source;
  // This branch and the fallback in watchWindowedSharedEntry() exclude each other: values come
  // from shared rows only with a window and a shared query, shared rows from values only
  // otherwise. Were both conditions to hold, the two functions would call each other without end.
  if (start && config->hasSharedWindowedQuery()) {
    source = detail::mapSource(watchWindowedSharedEntry(type, config->sharedType()).source,
                               [config](const detail::AnyValue& rows) { return config->valuesOfShared(rows); });
  } else if (start && config->hasWindowedQuery()) {
    logWindowStart(*config, *start);
    source = config->windowedRows(*start);
  } else {
    source = config->everyRowQuery();
  }
  return cache(windowedCache_, std::type_index(type), *config, std::move(source), false);
}

// The key is the shared row type, not the entity type, so both forms of a list live in the same
// map without colliding.
const EntityRepository::CacheEntry& EntityRepository::watchAllSharedEntry(const std::type_info& type,
                                                                          const std::type_info& sharedType) {
  const auto it = watchAllCache_.find(std::type_index(sharedType));
  if (it != watchAllCache_.end()) return it->second;
  const std::shared_ptr<TableConfigBase> config = requireConfig(type);
  detail::AnySource source;
  if (config->filtersDeleted()) {
    // Filtering the shared windowed list leaves one query on the table for both lists.
    source = detail::mapSource(watchWindowedSharedEntry(type, sharedType).source,
                               [config, cache = std::make_shared<std::shared_ptr<void>>()](const detail::AnyValue& rows) {
                                 return config->liveOf(rows, true, *cache);
                               });
  } else {
    source = detail::mapSource(watchAllEntry(type).source,
                               [config](const detail::AnyValue& rows) { return config->sharedOf(rows); });
  }
  return cache(watchAllCache_, std::type_index(sharedType), *config, std::move(source), true);
}

const EntityRepository::CacheEntry& EntityRepository::watchWindowedSharedEntry(const std::type_info& type,
                                                                               const std::type_info& sharedType) {
  const auto it = windowedCache_.find(std::type_index(sharedType));
  if (it != windowedCache_.end()) return it->second;
  const std::shared_ptr<TableConfigBase> config = requireConfig(type);
  const std::optional<DateTime> start = windowStart_ ? windowStart_() : std::nullopt;
  detail::AnySource source;
  if (start && config->hasSharedWindowedQuery()) {
    logWindowStart(*config, *start);
    source = config->windowedSharedRows(*start);
  } else {
    source = detail::mapSource(watchWindowedEntry(type).source,
                               [config](const detail::AnyValue& rows) { return config->sharedOf(rows); });
  }
  return cache(windowedCache_, std::type_index(sharedType), *config, std::move(source), true);
}

// With a window set, each call makes a new stream with its own query and no keep-alive listener.
// It bypasses cache(), so a table held back at start-up is read without waiting for the gate.
std::shared_ptr<void> EntityRepository::unwindowedStream(const std::type_info& type) {
  const std::optional<DateTime> start = windowStart_ ? windowStart_() : std::nullopt;
  if (!start) return watchWindowedEntry(type).stream;
  const std::shared_ptr<TableConfigBase> config = requireConfig(type);
  return config->typedStream(StreamCombiner::shareLatestSource(config->everyRowQuery()), false);
}

void EntityRepository::resetStreams() {
  for (auto* cache : {&watchAllCache_, &windowedCache_}) {
    for (auto& [type, entry] : *cache) {
      // Caught per entry, so one failing cancel doesn't keep the others alive or escape from the
      // destructor.
      try {
        entry.keepAlive.cancel();
      } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ Failed to cancel keep-alive subscription: ") + QString::fromUtf8(e.what()));
      }
    }
    cache->clear();
  }
}

// None for a table outside the set, when the client is gone, or when nobody is signed in;
// applyOfficeScope() then adds no filter. With office 7 it adds office_id = 7.
std::optional<qint64> EntityRepository::officeScopeFor(const QString& table) const {
  if (!officeScopedTables().contains(table) || !client_) return std::nullopt;
  const std::optional<AuthUser> user = client_->auth().currentUser();
  if (!user) return std::nullopt;
  return user->officeId();
}

void EntityRepository::applyOfficeScope(PostgrestQuery& query, std::optional<qint64> value) {
  if (value) query.eq(QStringLiteral("office_id"), *value);
}

// Feeds both trackers together, so neither lacks a row the other knows.
void EntityRepository::noteOwnWrite(const QString& table, const Json& row) {
  ownWrites_.remember(table, row);
  changeStamps_.record(table, row);
}

void EntityRepository::reportStateError(const QString& message) const {
  if (!errorReporter_) return;
  try {
    errorReporter_(message);
  } catch (...) {
    log(QStringLiteral("⚠️ State error not reported: ") + exceptionText(std::current_exception()));
    // A failed report must not change the outcome of the write.
  }
}

QString EntityRepository::errorText(const std::exception_ptr& error) { return exceptionText(error); }

QStringList EntityRepository::fieldNames(const Json& fields) {
  QStringList names;
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) names << fromStd(it.key());
  return names;
}

// The ids are forgotten before the local delete, so they leave the set even if that delete throws.
// `failureLine` needs a %1, which takes the error text.
void EntityRepository::dropPlaceholders(const QString& table, const QList<qint64>& ids,
                                        const std::function<void()>& deleteLocal, const QString& failureLine) {
  Q_UNUSED(table);
  for (qint64 id : ids) placeholderIds_.remove(id);
  try {
    deleteLocal();
  } catch (...) {
    log(failureLine.arg(errorText(std::current_exception())));
  }
}

void EntityRepository::assertPlainConditions(const QString& table, const Json& conditions) {
  if (!conditions.is_object() || conditions.empty()) return;
  const EncryptedColumns enc = FieldCipher::encryptedColumnsOf(table);
  // Gathers all encrypted columns first, so the exception names them together, as in "table.a, b",
  // and not just the first.
  QStringList offending;
  for (auto it = conditions.begin(); it != conditions.end(); ++it) {
    const QString key = fromStd(it.key());
    if (enc.textColumns.contains(key) || enc.jsonColumns.contains(key)) offending << key;
  }
  if (offending.isEmpty()) return;
  throw std::invalid_argument(
      QStringLiteral("Bedingung auf verschlüsselter Spalte %1.%2 trifft nie — nur unverschlüsselte Spalten vergleichen.")
          .arg(table, offending.join(QStringLiteral(", ")))
          .toStdString());
}

// Tries the most direct source first: the table quoted in the details, then the constraint name
// cut by the table named in the message, then a pattern on the constraint name alone.
std::optional<QString> EntityRepository::parseForeignKeyViolationTable(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    if (e.code() != QLatin1String("23503")) return std::nullopt;
    static const QRegularExpression inDetails(QStringLiteral("table \"([^\"]+)\""));
    static const QRegularExpression constraint(QStringLiteral("foreign key constraint \"([^\"]+)\""));
    static const QRegularExpression fromConstraint(QStringLiteral("_([a-z0-9_]+)_id_fkey$"));
    const QRegularExpressionMatch d = inDetails.match(e.details());
    // For a missing parent row Postgres writes details such as: Key (patient_id)=(5) is not
    // present in table "patient".
    if (d.hasMatch()) return d.captured(1);
    const QRegularExpressionMatch c = constraint.match(e.message());
    if (!c.hasMatch()) return std::nullopt;
    const QString name = c.captured(1);
    // "<table>_<column>_fkey" with column "<referenced>_id". When the
    // message names the constraint's own table, cut exactly that prefix, so
    // table names with underscores ("appointment_treatment_appointment_id_fkey",
    // "patient_images_patient_id_fkey") give the referenced table and not a
    // mix of both names.
    static const QRegularExpression tableInMessage(QStringLiteral("table \"([^\"]+)\""));
    static const QString suffix = QStringLiteral("_id_fkey");
    auto tables = tableInMessage.globalMatch(e.message());
    while (tables.hasNext()) {
      const QString own = tables.next().captured(1) + QLatin1Char('_');
      // The length check keeps prefix and suffix from overlapping: for table "patient" and
      // constraint "patient_id_fkey" they need 8 + 8 characters but the name has 15. With
      // "patient_images_patient_id_fkey" the cut starts at 15 and takes 30 - 15 - 8 = 7
      // characters, "patient".
      if (name.startsWith(own) && name.endsWith(suffix) && name.size() > own.size() + suffix.size())
        return name.mid(own.size(), name.size() - own.size() - suffix.size());
    }
    // Here the cut starts at the first underscore that fits: "invoice_patient_id_fkey" gives
    // "patient".
    const QRegularExpressionMatch f = fromConstraint.match(name);
    if (!f.hasMatch()) return std::nullopt;
    return f.captured(1);
  } catch (...) {
    // An exception of another type names no table, so there is nothing to repair.
    return std::nullopt;
  }
}

// Takes the exception pointer by value, so the coroutine's frame owns it across the wait.
QCoro::Task<void> EntityRepository::repairForeignKeyViolation(std::exception_ptr error) {
  const std::optional<QString> table = parseForeignKeyViolationTable(error);
  if (!table) co_return;
  const auto loader = tableLoaders_.value(*table);
  if (!loader) {
    log(QStringLiteral("⚠️ FK-Verletzung auf \"%1\" — Tabelle hier nicht registriert, kein Repair.").arg(*table));
    co_return;
  }
  log(QStringLiteral("🩹 FK-Verletzung auf \"%1\" — lokalen Cache voll neu laden.").arg(*table));
  // Cleared before the load, so the reload doesn't start from the old stamp, and the stamp is
  // already gone if the load fails.
  if (stamps_) stamps_->clear(*table);
  try {
    co_await loader();
  } catch (...) {
    // The caller is already handling the refused write, so a failed reload is logged and not
    // thrown on top of it.
    log(QStringLiteral("⚠️ FK-Repair von \"%1\" fehlgeschlagen: %2").arg(*table, errorText(std::current_exception())));
  }
}

}  // namespace tolvane
