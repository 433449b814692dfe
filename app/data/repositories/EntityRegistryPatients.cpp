/*
 * Registers the patient-related tables, three of them with a soft-delete test and a shared window
 * query, from which the live rows can be filtered. Prescriptions and appointments take their
 * window from their access objects. Patients have no date to limit by, so a patchable query over
 * the whole table is assembled here from a full read, a read by ids and id lookups.
 */
#include "data/repositories/EntityRegistryParts.h"

#include "db/TableWatch.h"

#include <algorithm>

namespace tolvane::registry_detail {

namespace {

// Every row of a table (soft-deleted ones included) as shared rows, patched
// after a write of known rows instead of read again whole.
template <class T>
Stream<SharedList<T>> watchAllRowsShared(const db::TableDao<T>& dao) {
  // The closures below keep this pointer, so the access object must outlive the stream.
  const db::TableDao<T>* d = &dao;
  const QString table = dao.tableName();
  auto idsOf = [d](const QString& sql, const QList<db::SqlValue>& args) {
    QList<qint64> ids;
    for (const db::Row& row : d->appDatabase().database().query(sql, args))
      if (const auto* id = std::get_if<qint64>(&row.at(0))) ids.append(*id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // A row without an id counts as 0 and so sorts ahead of the positive ids.
  auto idOf = [](const T& row) { return row.id.value_or(0); };
  // Also run on a reader's thread: it holds no table access object.
  auto allOn = [rowsOf = &d->table(), statement = d->statements().watchAllIncludingDeleted, idOf](db::Connection& c) {
    QList<T> rows = db::mapRows(*rowsOf, c, statement);
    // Puts the rows in ascending id order, the same order in which the id lookups answer.
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return idOf(a) < idOf(b); });
    return rows;
  };
  auto allBeside = [allOn](const std::function<db::Connection()>& open) {
    // Opens a connection of its own, so the read does not share the one the database object holds.
    db::Connection own = open();
    return shareEach(allOn(own));
  };
  // The members are filled by position, so the order here has to follow their declaration;
  // affected and idsAmong are assigned afterwards.
  db::PatchableQuery<T> query{
      [d, allOn] { return allOn(d->appDatabase().database()); },
      [idsOf, table] { return idsOf(QStringLiteral("SELECT id FROM ") + db::quoteIdentifier(table), {}); },
      [d](const QList<qint64>& ids) { return d->findByIdsIncludingDeleted(ids); }, idOf, {}, {}, {}, allBeside, {}};
  // Every row belongs to the list: a write can only touch its own rows.
  query.affected = [](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>&, const SharedList<T>&,
                      std::any&) -> std::optional<QList<qint64>> { return QList<qint64>(written.begin(), written.end()); };
  query.idsAmong = [d, idsOf, table](const QList<qint64>& candidates) {
    QList<qint64> out;
    db::forEachIdChunk(d->appDatabase().database(), candidates, {},
                       [&](const QString& placeholders, const QList<db::SqlValue>& args) {
                         // Candidates that no longer have a row drop out of the answer, while
                         // soft-deleted ones stay in.
                         out += idsOf(QStringLiteral("SELECT id FROM ") + db::quoteIdentifier(table) +
                                          QStringLiteral(" WHERE id IN (") + placeholders + QLatin1Char(')'),
                                      args);
                       });
    // Each chunk is sorted only in itself: chunks answering 2, 9 and 4 give 2, 9, 4 until this
    // sort makes it 2, 4, 9.
    std::sort(out.begin(), out.end());
    return out;
  };
  return db::watchPatchedShared<T>(dao.appDatabase(), std::move(query), table);
}

}  // namespace

void registerPatientTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  {
    auto& dao = daoFrom<PatientDao>(locator);
    auto c = makeTableConfig<Patient>(dao);
    // Needed because the shared query below also delivers soft-deleted patients; without this test
    // they could not be filtered out of the live list.
    c->isDeleted = [](const Patient& p) { return p.deleted; };
    // Not dated: the "window" holds every patient, patched after a write.
    c->sharedWindowedQuery = [d = &dao](const DateTime&) { return watchAllRowsShared<Patient>(*d); };
    repo.registerEntity<Patient>(c);
  }
  plain<PainArea, PainAreaDao>(repo, locator);
  {
    auto& dao = daoFrom<PrescriptionDao>(locator);
    auto c = makeTableConfig<Prescription>(dao);
    c->isDeleted = [](const Prescription& p) { return p.deleted; };
    c->windowedQuery = prescriptionWindowQuery(dao.appDatabase());
    // Captures the database rather than the access object, and fetches the latter for each window
    // start.
    c->sharedWindowedQuery = [db = &dao.appDatabase()](const DateTime& start) {
      return db::prescriptionDao(*db).watchSharedInDataWindow(start);
    };
    repo.registerEntity<Prescription>(c);
  }
  {
    auto& dao = daoFrom<AppointmentDao>(locator);
    auto c = makeTableConfig<Appointment>(dao);
    // The test must be set before registerEntity, like the two queries, so that the repository
    // receives a complete config.
    c->isDeleted = [](const Appointment& a) { return a.deleted; };
    c->windowedQuery = appointmentWindowQuery(dao.appDatabase());
    c->sharedWindowedQuery = [db = &dao.appDatabase()](const DateTime& start) {
      return db::appointmentDao(*db).watchSharedInDataWindow(start);
    };
    repo.registerEntity<Appointment>(c);
  }
}

}  // namespace tolvane::registry_detail
