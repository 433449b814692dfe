// The own queries of the office, profile, patient-record and sync-state
// table access objects.
#include "db/TableDaos.h"
#include "db/AppointmentMarkRows.h"
#include "db/TableWatch.h"

#include "db/SchemaRepair.h"

namespace tolvane::db {

// --- Office and profile ------------------------------------------------------

namespace {
// The office and profile rows' own statements, watched by their access
// objects.
QString officeByIdStatement() { return QStringLiteral("SELECT * FROM office WHERE id = ?1 LIMIT 1"); }
QString firstOfficeStatement() { return QStringLiteral("SELECT * FROM office LIMIT 1"); }
QString profileByUuidStatement() {
  return QStringLiteral("SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1");
}
}  // namespace

// Reads both tables once, so that officeFor can answer for a user without another statement.
OfficeChoice readOfficeChoice(Connection& c) {
  OfficeChoice choice;
  // In the order the first office's statement meets them (the table's).
  choice.offices = mapRows(officeTable(), c, QStringLiteral("SELECT * FROM office"));
  // The first profile met for a uuid wins, as LIMIT 1 does in profileByUuidStatement. With rows
  // (u1, 5) and (u1, 7) the map keeps 5; without the check the later insert would replace it by 7.
  for (const UserProfile& profile : mapRows(userProfileTable(), c, QStringLiteral("SELECT * FROM user_profile")))
    if (!choice.officeOfUser.contains(profile.uuid)) choice.officeOfUser.insert(profile.uuid, profile.officeId);
  return choice;
}

// A profile that names a listed office gives that office, and one that names an unlisted office
// gives nothing, without falling back. No user, no profile or office id 0 gives the first office.
// With offices 3 and 8, a profile naming 8 gives 8, one naming 9 gives none and one naming 0 gives
// 3.
std::optional<Office> OfficeChoice::officeFor(const std::optional<QString>& userUuid) const {
  if (userUuid) {
    if (const auto named = officeOfUser.constFind(*userUuid); named != officeOfUser.cend() && *named != 0) {
      for (const Office& office : offices)
        if (office.id == *named) return office;
      return std::nullopt;
    }
  }
  if (offices.isEmpty()) return std::nullopt;
  return offices.front();
}

Stream<std::optional<Office>> OfficeDao::watchOfficeById(qint64 officeId) const {
  return watchSingle(officeByIdStatement(), {SqlValue(officeId)});
}

// A set matched_invoice_id overrides invoice_id. A row with 7 in the first and 4 in the second
// shows under invoice 7 only; with NULL in the first it shows under 4. The id settles the order
// within one booking date.
Stream<QList<BankTransaction>> BankTransactionDao::watchOfInvoice(qint64 invoiceId) const {
  return watchList(QStringLiteral("SELECT * FROM bank_transaction WHERE matched_invoice_id = ?1 OR "
                                  "(matched_invoice_id IS NULL AND invoice_id = ?1) ORDER BY booking_date DESC, id DESC"),
                   {SqlValue(invoiceId)});
}

// LIMIT 1 matters here: a single-row watch fails its run when it finds more than one row, so a
// second office would otherwise stop the results.
Stream<std::optional<Office>> OfficeDao::watchFirstOffice() const {
  return watchSingle(firstOfficeStatement());
}

Stream<std::optional<UserProfile>> UserProfileDao::watchByUuid(const QString& uuid) const {
  return watchSingle(profileByUuidStatement(), {SqlValue(uuid)});
}

// --- Patient records ----------------------------------------------------------

Stream<QList<PatientImage>> PatientImageDao::watchByPatientId(qint64 patientId) const {
  return watchList(
      QStringLiteral("SELECT * FROM patient_images WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"),
      {SqlValue(patientId)});
}

Stream<QList<PainArea>> PainAreaDao::watchByPatientId(qint64 patientId) const {
  return watchList(
      QStringLiteral("SELECT * FROM pain_areas WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"),
      {SqlValue(patientId)});
}

// IS NOT TRUE keeps a row whose flag is NULL, which deleted = 0 would drop. Each query here uses
// the form its table declares in Schema.cpp.
Stream<QList<Examination>> ExaminationDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral(
                       "SELECT * FROM examination WHERE patient_id = ?1 AND deleted IS NOT TRUE ORDER BY created_at DESC"),
                   {SqlValue(patientId)});
}

// NULL never equals the bound id, so an examination without an appointment is found through its
// patient only.
Stream<QList<Examination>> ExaminationDao::watchByAppointmentId(qint64 appointmentId) const {
  return watchList(QStringLiteral(
                       "SELECT * FROM examination WHERE appointment_id = ?1 AND deleted IS NOT TRUE ORDER BY created_at DESC"),
                   {SqlValue(appointmentId)});
}

Stream<QList<PatientSignature>> PatientSignatureDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

// The callbacks below have to describe the same set of rows: both consent types over all patients,
// deleted rows included.
Stream<SharedList<PatientSignature>> PatientSignatureDao::watchSharedConsentSignatures() const {
  static const QString kWhere = QStringLiteral(" FROM patient_signature WHERE document_type IN ('datenschutz', 'einwilligung')");
  // A plain pointer goes into the callbacks, so this object has to outlive the streams made here.
  const PatientSignatureDao* dao = this;
  PatchableQuery<PatientSignature> query;
  query.all = [dao] { return dao->list(QStringLiteral("SELECT *") + kWhere + QStringLiteral(" ORDER BY id")); };
  query.ids = [dao] { return idsInFirstColumn(dao->core().select(QStringLiteral("SELECT id") + kWhere + QStringLiteral(" ORDER BY id"), {})); };
  // The look-up by id does not apply kWhere, so the type condition is repeated. A further document
  // type has to be added in both places.
  query.rowsByIds = [dao](const QList<qint64>& ids) {
    QList<PatientSignature> out;
    for (const PatientSignature& s : dao->findByIdsIncludingDeleted(ids))
      if (s.documentType == QLatin1String("datenschutz") || s.documentType == QLatin1String("einwilligung")) out << s;
    return out;
  };
  query.idOf = [](const PatientSignature& s) { return s.id.value_or(0); };
  return watchPatchedShared(appDatabase(), std::move(query), QStringLiteral("patient_signature"));
}

Stream<QList<PatientSignature>> PatientSignatureDao::watchPendingComplaintProposals(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = "
                                  "'complaint_proposal' AND review_status = 'pending' AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

// A row whose review_status is NULL does not equal 'pending' and stays out.
Stream<QList<PatientSignature>> PatientSignatureDao::watchPendingQuestionnaires(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = "
                                  "'questionnaire' AND review_status = 'pending' AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

// --- Sync state ---------------------------------------------------------------

std::optional<SyncState> SyncStateDao::findLatestByTable(const QString& tableName) const {
  // Several rows may carry one table name; the highest id counts as the latest.
  return single(QStringLiteral("SELECT * FROM sync_state WHERE table_name = ?1 ORDER BY id DESC LIMIT 1"),
                {SqlValue(tableName)});
}

void SyncStateDao::deleteByTable(const QString& tableName) {
  core().write(QStringLiteral("DELETE FROM sync_state WHERE table_name = ?1"), {SqlValue(tableName)});
}

void SyncStateDao::deleteAll() { core().write(QStringLiteral("DELETE FROM sync_state")); }

// Delete and insert share one transaction or savepoint, so a failed insert does not lose the old
// row. The row has to carry the same table name, since only rows of tableName are cleared first.
void SyncStateDao::replaceForTable(const QString& tableName, const SyncState& row) {
  inTransactionOrSavepoint(core().connection(), QStringLiteral("replace_sync_state"), [&] {
    deleteByTable(tableName);
    insertOrReplace(row);
  });
}


}  // namespace tolvane::db
