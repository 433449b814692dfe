/*
 * Does the table work that needs no entity type: the typed config turns an entity or a backend row
 * into a list of SQL values, and the shared daoCore writes, deletes or reads by them. The
 * functions at the end build the window queries and hand the configs to the repositories. daoCore
 * is a plain pointer set by the builders, so a config made without them cannot be used here.
 */
#include "data/repositories/EntityRegistry.h"

#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRegistryParts.h"
#include "data/repositories/EntityRepository.h"

namespace tolvane {

using registry_detail::daoFrom;

void TableConfigBase::storeBackendRows(const Json& rows) const {
  // All rows are converted before the first is written, so a reader that throws on the third row
  // leaves the first two unwritten as well.
  QList<QList<db::SqlValue>> values;
  for (const Json& row : rows) values.append(valuesOfBackendRow(row));
  if (!values.isEmpty()) daoCore->insertRows(values);
}

void TableConfigBase::storeBackendRow(const Json& row) const { daoCore->insertRow(valuesOfBackendRow(row)); }

void TableConfigBase::storeLinkRows(const Json& rows) const {
  QList<QList<db::SqlValue>> values;
  for (const Json& row : rows) {
    // Checked before the reader sees the element, and ahead of the write, which waits until the
    // loop is through.
    db::requireAssociationObject(row);
    values.append(valuesOfBackendRow(row));
  }
  if (!values.isEmpty()) daoCore->insertRows(values);
}

void TableConfigBase::deleteLocalOfParent(qint64 parentId) const {
  daoCore->write(daoCore->statements().deleteByParent, {db::SqlValue(parentId)});
}

void TableConfigBase::deleteLocalIds(const QList<qint64>& ids) const {
  if (!ids.isEmpty()) daoCore->deleteByIds(ids);
}

void TableConfigBase::deleteLocalId(qint64 id) const { daoCore->deleteById(id); }

QList<qint64> TableConfigBase::localIds() const {
  QList<qint64> ids;
  // Only the key column: reading whole rows here costs the memory of the
  // whole table. The name is the table's own constant.
  auto st = daoCore->connection().prepare(QStringLiteral("SELECT id FROM ") + tableName);
  while (st.step()) {
    const db::SqlValue v = st.column(0);
    // An id that is not an integer, such as NULL, is left out of the list.
    if (const qint64* id = std::get_if<qint64>(&v)) ids.append(*id);
  }
  return ids;
}

// The entity must hold exactly this table's type; otherwise the cast in valuesOf throws
// std::bad_any_cast and nothing is written.
void TableConfigBase::storeEntity(const std::any& entity) const { daoCore->insertRow(valuesOf(entity)); }

void TableConfigBase::storeConverted(const std::vector<std::any>& entities) const {
  if (entities.empty()) return;
  QList<QList<db::SqlValue>> values;
  values.reserve(qsizetype(entities.size()));
  for (const std::any& e : entities) values.append(valuesOf(e));
  daoCore->insertRows(values);
}

void TableConfigBase::storeRowValues(const QList<QList<db::SqlValue>>& rows) const {
  if (!rows.isEmpty()) daoCore->insertRows(rows);
}

std::function<Stream<QList<Appointment>>(const DateTime&)> appointmentWindowQuery(db::AppDatabase& database) {
  // Keeps the address of the database, which must outlive the returned function; the access object
  // is fetched anew on each call.
  return [db = &database](const DateTime& start) { return db::appointmentDao(*db).watchInDataWindow(start); };
}

std::function<Stream<QList<Prescription>>(const DateTime&)> prescriptionWindowQuery(db::AppDatabase& database) {
  return [db = &database](const DateTime& start) { return db::prescriptionDao(*db).watchInDataWindow(start); };
}

void registerTopLevelEntities(EntityRepository& repo, ServiceLocator& locator) {
  // In files that build in parallel; the order of the registrations is the
  // order of the table list.
  registry_detail::registerCatalogueTables(repo, locator);
  registry_detail::registerRecordTables(repo, locator);
  registry_detail::registerOfficeTables(repo, locator);
  registry_detail::registerPatientTables(repo, locator);
  registry_detail::registerMessageTables(repo, locator);
  registry_detail::registerDocumentTables(repo, locator);
}

void registerJoinTables(JoinTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  // The type arguments run link, parent, linked, and the two columns follow the same order. Both
  // columns are strings, so swapping them would still compile but would make deletions by parent
  // work on the wrong column.
  repo.registerEntity<TherapistTreatment>(makeAssociationConfig<TherapistTreatment, Therapist, Treatment>(
      daoFrom<TherapistTreatmentDao>(locator), QStringLiteral("therapist_id"), QStringLiteral("treatment_id")));
  repo.registerEntity<PrescriptionTreatment>(makeAssociationConfig<PrescriptionTreatment, Prescription, Treatment>(
      daoFrom<PrescriptionTreatmentDao>(locator), QStringLiteral("prescription_id"), QStringLiteral("treatment_id")));
  repo.registerEntity<AppointmentTreatment>(makeAssociationConfig<AppointmentTreatment, Appointment, Treatment>(
      daoFrom<AppointmentTreatmentDao>(locator), QStringLiteral("appointment_id"), QStringLiteral("treatment_id")));
}

}  // namespace tolvane
