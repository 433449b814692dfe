#include "data/repositories/EntityRegistry.h"

#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableWatch.h"

#include <algorithm>

namespace tolvane {

namespace {

template <class Dao>
Dao& daoFrom(ServiceLocator& locator) {
  return *locator.get<Dao>();
}

// Every row of a table (soft-deleted ones included) as shared rows, patched
// after a write of known rows instead of read again whole.
template <class T>
Stream<QList<Shared<T>>> watchAllRowsShared(const db::TableDao<T>& dao) {
  const db::TableDao<T>* d = &dao;
  const QString table = dao.tableName();
  auto idsOf = [d](const QString& sql, const QList<db::SqlValue>& args) {
    QList<qint64> ids;
    for (const db::Row& row : d->appDatabase().database().query(sql, args))
      if (const auto* id = std::get_if<qint64>(&row.at(0))) ids.append(*id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  auto idOf = [](const T& row) { return row.id.value_or(0); };
  db::PatchableQuery<T> query{
      [d, idOf] {
        QList<T> rows = db::mapRows(d->table(), d->appDatabase().database(), d->statements().watchAllIncludingDeleted);
        std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return idOf(a) < idOf(b); });
        return rows;
      },
      [idsOf, table] { return idsOf(QStringLiteral("SELECT id FROM ") + db::quoteIdentifier(table), {}); },
      [d](const QList<qint64>& ids) { return d->findByIdsIncludingDeleted(ids); }, idOf};
  // Every row belongs to the list: a write can only touch its own rows.
  query.affected = [](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>&, const QList<Shared<T>>&) {
    return QList<qint64>(written.begin(), written.end());
  };
  query.idsAmong = [d, idsOf, table](const QList<qint64>& candidates) {
    QList<qint64> out;
    db::forEachIdChunk(d->appDatabase().database(), candidates, {},
                       [&](const QString& placeholders, const QList<db::SqlValue>& args) {
                         out += idsOf(QStringLiteral("SELECT id FROM ") + db::quoteIdentifier(table) +
                                          QStringLiteral(" WHERE id IN (") + placeholders + QLatin1Char(')'),
                                      args);
                       });
    std::sort(out.begin(), out.end());
    return out;
  };
  return db::watchPatchedShared<T>(dao.appDatabase(), std::move(query), table);
}

template <class T, class Dao>
void plain(EntityRepository& repo, ServiceLocator& locator) {
  repo.registerEntity<T>(makeTableConfig<T>(daoFrom<Dao>(locator)));
}

}  // namespace

void TableConfigBase::storeBackendRows(const Json& rows) const {
  QList<QList<db::SqlValue>> values;
  for (const Json& row : rows) values.append(valuesOfBackendRow(row));
  if (!values.isEmpty()) daoCore->insertRows(values);
}

void TableConfigBase::storeBackendRow(const Json& row) const { daoCore->insertRow(valuesOfBackendRow(row)); }

void TableConfigBase::storeLinkRows(const Json& rows) const {
  QList<QList<db::SqlValue>> values;
  for (const Json& row : rows) {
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
    if (const qint64* id = std::get_if<qint64>(&v)) ids.append(*id);
  }
  return ids;
}

void TableConfigBase::storeEntity(const std::any& entity) const { daoCore->insertRow(valuesOf(entity)); }

void TableConfigBase::storeConverted(const std::vector<std::any>& entities) const {
  if (entities.empty()) return;
  QList<QList<db::SqlValue>> values;
  values.reserve(qsizetype(entities.size()));
  for (const std::any& e : entities) values.append(valuesOf(e));
  daoCore->insertRows(values);
}

std::function<Stream<QList<Appointment>>(const DateTime&)> appointmentWindowQuery(db::AppDatabase& database) {
  return [db = &database](const DateTime& start) { return db::appointmentDao(*db).watchInDataWindow(start); };
}

std::function<Stream<QList<Prescription>>(const DateTime&)> prescriptionWindowQuery(db::AppDatabase& database) {
  return [db = &database](const DateTime& start) { return db::prescriptionDao(*db).watchInDataWindow(start); };
}

void registerTopLevelEntities(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<Treatment, TreatmentDao>(repo, locator);
  plain<HealthInsurer, HealthInsurerDao>(repo, locator);
  plain<GkvTariff, GkvTariffDao>(repo, locator);
  plain<GkvBillingRun, GkvBillingRunDao>(repo, locator);
  plain<Therapist, TherapistDao>(repo, locator);
  plain<Room, RoomDao>(repo, locator);
  plain<AccidentInsurer, AccidentInsurerDao>(repo, locator);
  plain<AnamnesisForm, AnamnesisFormDao>(repo, locator);
  plain<Examination, ExaminationDao>(repo, locator);
  plain<WorkingTimeEntry, WorkingTimeEntryDao>(repo, locator);
  plain<WorkingTimeMonthClose, WorkingTimeMonthCloseDao>(repo, locator);
  plain<TherapistFirstUnlock, TherapistFirstUnlockDao>(repo, locator);
  plain<WaitlistEntry, WaitlistEntryDao>(repo, locator);
  plain<LetterDispatch, LetterDispatchDao>(repo, locator);
  plain<PatientReferral, PatientReferralDao>(repo, locator);
  plain<HeilpraktikerServiceBlock, HeilpraktikerServiceBlockDao>(repo, locator);
  plain<Office, OfficeDao>(repo, locator);
  plain<UserProfile, UserProfileDao>(repo, locator);
  {
    auto& dao = daoFrom<PatientDao>(locator);
    auto c = makeTableConfig<Patient>(dao);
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
    c->sharedWindowedQuery = [db = &dao.appDatabase()](const DateTime& start) {
      return db::prescriptionDao(*db).watchSharedInDataWindow(start);
    };
    repo.registerEntity<Prescription>(c);
  }
  {
    auto& dao = daoFrom<AppointmentDao>(locator);
    auto c = makeTableConfig<Appointment>(dao);
    c->isDeleted = [](const Appointment& a) { return a.deleted; };
    c->windowedQuery = appointmentWindowQuery(dao.appDatabase());
    c->sharedWindowedQuery = [db = &dao.appDatabase()](const DateTime& start) {
      return db::appointmentDao(*db).watchSharedInDataWindow(start);
    };
    repo.registerEntity<Appointment>(c);
  }
  plain<PatientImage, PatientImageDao>(repo, locator);
  plain<SentEmail, SentEmailDao>(repo, locator);
  plain<Invoice, InvoiceDao>(repo, locator);
  plain<OfficeInvitation, OfficeInvitationDao>(repo, locator);
  plain<EmailTemplate, EmailTemplateDao>(repo, locator);
  plain<BankTransaction, BankTransactionDao>(repo, locator);
  plain<CalendarDayNote, CalendarDayNoteDao>(repo, locator);
  plain<OfficeDocument, OfficeDocumentDao>(repo, locator);
  plain<PatientSignature, PatientSignatureDao>(repo, locator);
}

void registerJoinTables(JoinTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  repo.registerEntity<TherapistTreatment>(makeAssociationConfig<TherapistTreatment, Therapist, Treatment>(
      daoFrom<TherapistTreatmentDao>(locator), QStringLiteral("therapist_id"), QStringLiteral("treatment_id")));
  repo.registerEntity<PrescriptionTreatment>(makeAssociationConfig<PrescriptionTreatment, Prescription, Treatment>(
      daoFrom<PrescriptionTreatmentDao>(locator), QStringLiteral("prescription_id"), QStringLiteral("treatment_id")));
  repo.registerEntity<AppointmentTreatment>(makeAssociationConfig<AppointmentTreatment, Appointment, Treatment>(
      daoFrom<AppointmentTreatmentDao>(locator), QStringLiteral("appointment_id"), QStringLiteral("treatment_id")));
}

void registerChildTables(ChildTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  const QString therapist = QStringLiteral("therapist_id");
  repo.registerEntity<TherapistWorkingHours>(
      makeOneToManyConfig<TherapistWorkingHours>(daoFrom<TherapistWorkingHoursDao>(locator), therapist, true));
  repo.registerEntity<TherapistShift>(
      makeOneToManyConfig<TherapistShift>(daoFrom<TherapistShiftDao>(locator), therapist, true));
  repo.registerEntity<TherapistAbsence>(
      makeOneToManyConfig<TherapistAbsence>(daoFrom<TherapistAbsenceDao>(locator), therapist, false));
  repo.registerEntity<TherapistMeeting>(
      makeOneToManyConfig<TherapistMeeting>(daoFrom<TherapistMeetingDao>(locator), therapist, false));
  repo.registerEntity<InvoiceItem>(
      makeOneToManyConfig<InvoiceItem>(daoFrom<InvoiceItemDao>(locator), QStringLiteral("invoice_id"), true));
  repo.registerEntity<HeilpraktikerServiceBlockItem>(makeOneToManyConfig<HeilpraktikerServiceBlockItem>(
      daoFrom<HeilpraktikerServiceBlockItemDao>(locator), QStringLiteral("block_id"), true));
  repo.registerEntity<AppointmentHeilpraktikerItem>(makeOneToManyConfig<AppointmentHeilpraktikerItem>(
      daoFrom<AppointmentHeilpraktikerItemDao>(locator), QStringLiteral("appointment_id"), true));
}

}  // namespace tolvane
