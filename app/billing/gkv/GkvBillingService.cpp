/*
 * Gathers the rows of the local tables, has `checkGkvPrescription` judge them and answers the
 * resulting billing candidates. `localTablesFrom` turns the registered table access objects into
 * functions, which the service calls when it loads. `loadBillablePrescriptions` takes the open
 * prescriptions through co-payment sync, payer index and `GkvKeptCandidates::recount`, which
 * carries its results from one load to the next. `loadRunCandidates` takes a simpler way: it reads
 * its tables whole and checks one run's prescriptions again under the run's own terms. The free
 * functions work on the rows handed to them and touch no table.
 */
#include "billing/gkv/GkvBillingService.h"

#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvKeptCandidates.h"
#include "data/repositories/EntityRepository.h"
#include "core/JsonRead.h"
#include "core/ServiceLocator.h"
#include "data/services/GkvPayerCatalog.h"
#include "db/TableDaos.h"

#include <algorithm>

namespace tolvane {

namespace {

// Shared by both `billableCandidates` overloads, which differ in where `heldBack` comes from and
// in passing either `memo` or `readTheTime`.
QList<GkvBillingCandidate> candidatesOf(const QSet<qint64>& heldBack, const GkvCandidateInputs& inputs,
                                        const QList<Prescription>& changed, const GkvPayerIndex& index, DateTime now,
                                        GkvCandidateMemo* memo, QList<qint64>* readTheTime) {
  // Points at the inputs' own list until something changed, so the usual pass copies no
  // prescriptions. `merged` is declared out here because the pointer may refer to it until the
  // check returns.
  const QList<Prescription>* prescriptions = &inputs.prescriptions;
  QList<Prescription> merged;
  if (!changed.isEmpty()) {
    QHash<qint64, const Prescription*> changedById;
    for (const Prescription& p : changed)
      if (p.id) changedById.insert(*p.id, &p);
    // Only stored prescriptions are replaced, in their old places; a changed one without a stored
    // counterpart is not added. With 1, 2, 3 stored and 2, 9 changed, the check sees 1, the
    // changed 2 and 3.
    merged = inputs.prescriptions;
    for (Prescription& p : merged)
      if (p.id)
        if (const auto found = changedById.constFind(*p.id); found != changedById.cend()) p = **found;
    prescriptions = &merged;
  }
  GkvCheckOptions options;
  options.payerIndex = &index;
  options.therapyReportDates = inputs.therapyReportDates;
  options.now = now;
  options.memo = memo;
  options.readTheTime = readTheTime;
  return checkGkvPrescription(heldBack, inputs.appointmentTreatments, inputs.appointments, inputs.insurers,
                              inputs.patients, inputs.prescriptionTreatments, *prescriptions, inputs.tariffs,
                              inputs.treatments, options);
}

}  // namespace

QList<GkvBillingCandidate> billableCandidates(const GkvCandidateInputs& inputs, const QList<Prescription>& changed,
                                              const GkvPayerIndex& index, DateTime now, GkvCandidateMemo* memo) {
  return candidatesOf(prescriptionsInOpenRuns(inputs.runs), inputs, changed, index, now, memo, nullptr);
}

// `heldBack` alone decides what is left out here; `inputs.runs` is not read and may stay empty.
QList<GkvBillingCandidate> billableCandidates(const QSet<qint64>& heldBack, const GkvCandidateInputs& inputs,
                                              const QList<Prescription>& changed, const GkvPayerIndex& index,
                                              DateTime now, QList<qint64>* readTheTime) {
  return candidatesOf(heldBack, inputs, changed, index, now, nullptr, readTheTime);
}

QHash<qint64, QList<DateTime>> therapyReportDatesOf(const QList<PatientImage>& images) {
  // Pointers into `images` spare copying the rows while sorting; they are valid only as long as
  // this call.
  QList<const PatientImage*> reports;
  for (const PatientImage& image : images)
    if (!image.deleted && image.title.value_or(QString()).trimmed().startsWith(QLatin1String("Therapiebericht")))
      reports.append(&image);
  // Sorting the whole list before grouping leaves each patient's dates newest first. Reports of 3
  // March (patient 5), 1 April (patient 8) and 2 May (patient 5) become 5 → 2 May, 3 March and 8 →
  // 1 April.
  std::stable_sort(reports.begin(), reports.end(),
                   [](const PatientImage* a, const PatientImage* b) { return a->createdAt.isAfter(b->createdAt); });
  QHash<qint64, QList<DateTime>> dates;
  for (const PatientImage* image : reports) dates[image->patientId].append(image->createdAt);
  return dates;
}

namespace {

// The live rows (as the table's whole read holds them) whose `column` is
// one of `ids`, each id once; `column` is one of the table's own.
template <class E>
QList<E> liveRowsWhereIn(const db::TableDao<E>& dao, const QString& column, const QList<qint64>& ids) {
  const db::DaoCore& core = dao.core();
  // Empty for a table without soft deletion; the condition and its AND are then left out together.
  const QString live = db::softDeleteCondition(core.info().softDelete);
  const QString prefix = QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(dao.tableName()) +
                         QStringLiteral(" WHERE ") + (live.isEmpty() ? QString() : live + QStringLiteral(" AND ")) +
                         db::quoteIdentifier(column) + QStringLiteral(" IN (");
  QList<E> out;
  // The ids go in as bound arguments, one query per chunk, and the rows of all chunks are
  // collected in `out`. Only table and column names become part of the SQL text, hence their
  // quoting.
  db::forEachIdChunk(core.connection(), ids, {}, [&](const QString& placeholders, const QList<db::SqlValue>& args) {
    out += db::mapRows(dao.table(), core.connection(), prefix + placeholders + QLatin1Char(')'), args);
  });
  return out;
}

// Null when the table access is not registered, so callers test the result before using it.
template <class Dao>
std::shared_ptr<Dao> registeredDao(ServiceLocator& locator) {
  return locator.isRegistered<Dao>() ? locator.get<Dao>() : nullptr;
}

// All or nothing: if one of the nine tables below is not registered, the answer is null and
// `loadBillablePrescriptions` hands the recount an empty `GkvRowReads`. The functions built here
// share ownership of their table access objects, so they stay usable after this call.
std::shared_ptr<const GkvRowReads> rowReadsFrom(ServiceLocator& locator) {
  const auto prescriptions = registeredDao<db::PrescriptionDao>(locator);
  const auto appointments = registeredDao<db::AppointmentDao>(locator);
  const auto patients = registeredDao<db::PatientDao>(locator);
  const auto appointmentLinks = registeredDao<db::AppointmentTreatmentDao>(locator);
  const auto counts = registeredDao<db::PrescriptionTreatmentDao>(locator);
  const auto treatments = registeredDao<db::TreatmentDao>(locator);
  const auto tariffs = registeredDao<db::GkvTariffDao>(locator);
  const auto insurers = registeredDao<db::HealthInsurerDao>(locator);
  const auto runs = registeredDao<db::GkvBillingRunDao>(locator);
  if (!prescriptions || !appointments || !patients || !appointmentLinks || !counts || !treatments || !tariffs ||
      !insurers || !runs)
    return nullptr;
  // One journal answers for every table, the one of the prescriptions' database, so the other
  // tables are expected to live in that database too. It is held as a plain pointer and must
  // outlive the reads.
  db::AppDatabase* database = &prescriptions->appDatabase();
  auto reads = std::make_shared<GkvRowReads>();
  reads->position = [database](const QString& table) { return database->rowChanges().position(table); };
  reads->changedSince = [database](const QString& table, quint64 from) {
    return database->rowChanges().changedSince(table, from);
  };
  reads->holdsAnnouncements = [database] { return database->holdsAnnouncements(); };
  const QString id = QStringLiteral("id");
  reads->prescriptions = [prescriptions, id](const QList<qint64>& ids) { return liveRowsWhereIn(*prescriptions, id, ids); };
  reads->appointments = [appointments, id](const QList<qint64>& ids) { return liveRowsWhereIn(*appointments, id, ids); };
  reads->patients = [patients, id](const QList<qint64>& ids) { return liveRowsWhereIn(*patients, id, ids); };
  reads->appointmentTreatments = [appointmentLinks, id](const QList<qint64>& ids) {
    return liveRowsWhereIn(*appointmentLinks, id, ids);
  };
  reads->prescriptionTreatments = [counts, id](const QList<qint64>& ids) { return liveRowsWhereIn(*counts, id, ids); };
  // From prescription ids to the ids of their appointments; the two reads after it likewise go by
  // the owner's id. They find rows belonging to an appointment or prescription whose own ids the
  // caller does not know yet.
  reads->appointmentIdsOf = [appointments](const QList<qint64>& ids) { return appointments->idsOfPrescriptions(ids); };
  reads->treatmentsOfAppointments = [appointmentLinks](const QList<qint64>& ids) {
    return liveRowsWhereIn(*appointmentLinks, QStringLiteral("appointment_id"), ids);
  };
  reads->treatmentsOfPrescriptions = [counts](const QList<qint64>& ids) {
    return liveRowsWhereIn(*counts, QStringLiteral("prescription_id"), ids);
  };
  reads->prescriptionTable = prescriptions->tableName();
  reads->appointmentTable = appointments->tableName();
  reads->patientTable = patients->tableName();
  reads->appointmentTreatmentTable = appointmentLinks->tableName();
  reads->prescriptionTreatmentTable = counts->tableName();
  // The media table is optional: without it the name stays empty and the other reads still work.
  if (const auto images = registeredDao<db::PatientImageDao>(locator)) reads->patientImageTable = images->tableName();
  // No read by key is set up for these four; they are named here as tables to be treated whole.
  reads->wholeTables = {treatments->tableName(), tariffs->tableName(), insurers->tableName(), runs->tableName()};
  return reads;
}

}  // namespace

// Each function is set on its own, so one missing table leaves the others usable. Whoever calls
// one must test it first, as the loads below do.
GkvBillingService::LocalTables GkvBillingService::localTablesFrom(ServiceLocator& locator) {
  LocalTables tables;
  if (locator.isRegistered<db::AppointmentTreatmentDao>()) {
    auto dao = locator.get<db::AppointmentTreatmentDao>();
    tables.appointmentTreatments = [dao] { return dao->findAll(); };
  }
  if (locator.isRegistered<db::PrescriptionTreatmentDao>()) {
    auto dao = locator.get<db::PrescriptionTreatmentDao>();
    tables.prescriptionTreatments = [dao] { return dao->findAll(); };
  }
  if (locator.isRegistered<db::PatientImageDao>()) {
    auto dao = locator.get<db::PatientImageDao>();
    tables.patientImages = [dao] { return dao->findAll(); };
  }
  tables.rows = rowReadsFrom(locator);
  return tables;
}

// The repository is held weakly and not owned. `kept_` is shared so that a load still running can
// go on using it after the service is gone.
GkvBillingService::GkvBillingService(EntityRepository& entities, std::shared_ptr<GkvPayerCatalog> catalog,
                                     LocalTables tables, CoPaymentSync sync)
    : entities_(&entities),
      catalog_(std::move(catalog)),
      tables_(std::move(tables)),
      sync_(std::move(sync)),
      kept_(std::make_shared<GkvKeptCandidates>()) {}

QList<GkvBillingRun> GkvBillingService::loadRuns() const {
  QList<GkvBillingRun> runs = entities_->getAll<GkvBillingRun>();
  std::stable_sort(runs.begin(), runs.end(), billingRunsNewestFirst);
  return runs;
}

QCoro::Task<GkvPayerIndex> GkvBillingService::loadPayerIndex() {
  if (!catalog_) co_return GkvPayerIndex::empty();
  // The local copy keeps the catalogue alive across the suspension, even if the service is
  // destroyed meanwhile.
  const std::shared_ptr<GkvPayerCatalog> catalog = catalog_;
  co_return co_await catalog->index();
}

QList<PrescriptionTreatment> GkvBillingService::loadPrescriptionTreatments() const {
  return tables_.prescriptionTreatments ? tables_.prescriptionTreatments() : QList<PrescriptionTreatment>();
}

// No value means that reports cannot be looked up at all; an empty hash means that they were
// looked up and no patient has one.
std::optional<QHash<qint64, QList<DateTime>>> GkvBillingService::loadTherapyReportDates() const {
  if (!tables_.patientImages) return std::nullopt;
  return therapyReportDatesOf(tables_.patientImages());
}

// The run keeps its prescription ids as texts; entries that are no number are skipped and repeated
// ones count once. The order is that of `inputs.prescriptions`: entries "7", "x", "3", "7" over
// the prescriptions 3, 5, 7 give 3, then 7.
QList<GkvBillingCandidate> runCandidates(const GkvCandidateInputs& inputs, const GkvBillingRun& run) {
  QSet<qint64> ids;
  for (const QString& entry : run.prescriptionIds)
    if (const auto id = jsonrule::parseIntText(entry)) ids.insert(*id);
  QList<Prescription> ofRun;
  for (const Prescription& p : inputs.prescriptions)
    if (p.id && ids.contains(*p.id)) ofRun << p;
  GkvCheckOptions options;
  // A run without a stored rate leaves the check's default in place.
  if (run.coPaymentPercent) options.coPaymentPercent = int(*run.coPaymentPercent);
  options.prescriptionFeeCents = run.prescriptionFeeCents;
  // The first argument is empty on purpose: holding back the prescriptions of open runs would drop
  // the very ones this run consists of.
  return checkGkvPrescription({}, inputs.appointmentTreatments, inputs.appointments, inputs.insurers, inputs.patients,
                              inputs.prescriptionTreatments, ofRun, inputs.tariffs, inputs.treatments, options);
}

// Runs and therapy report dates stay unfilled, since `runCandidates` reads neither.
QList<GkvBillingCandidate> GkvBillingService::loadRunCandidates(const GkvBillingRun& run) const {
  if (!entities_) throw std::runtime_error("keine lokalen Daten");
  GkvCandidateInputs inputs;
  inputs.prescriptions = entities_->getAll<Prescription>();
  inputs.appointments = entities_->getAll<Appointment>();
  if (tables_.appointmentTreatments) inputs.appointmentTreatments = tables_.appointmentTreatments();
  inputs.treatments = entities_->getAll<Treatment>();
  inputs.tariffs = entities_->getAll<GkvTariff>();
  inputs.patients = entities_->getAll<Patient>();
  inputs.insurers = entities_->getAll<HealthInsurer>();
  inputs.prescriptionTreatments = loadPrescriptionTreatments();
  return runCandidates(inputs, run);
}

QCoro::Task<QList<GkvBillingCandidate>> GkvBillingService::loadBillablePrescriptions() {
  // The co-payment sync is the payments area's; until it is registered
  // nothing is brought up to date here.
  // Copies: the service is not touched after the first suspension.
  const QPointer<EntityRepository> entities = entities_;
  const std::shared_ptr<GkvPayerCatalog> catalog = catalog_;
  const CoPaymentSync sync = sync_;
  const LocalTables tables = tables_;
  const std::shared_ptr<GkvKeptCandidates> kept = kept_;
  QList<Prescription> changed;
  // The sync comes before any table is read, so that the check sees the co-payments it brought up
  // to date.
  if (sync) changed = co_await sync();
  // The repository may have been destroyed while the coroutine was suspended, so the weak pointer
  // is tested after each await.
  if (!entities) throw std::runtime_error("keine lokalen Daten");
  GkvPayerIndex index = GkvPayerIndex::empty();
  if (catalog) index = co_await catalog->index();
  if (!entities) throw std::runtime_error("keine lokalen Daten");
  // Everything from here on runs without a suspension: the journal's
  // positions and the rows read belong together.
  const auto readAll = [&entities, &tables] {
    GkvCandidateInputs inputs;
    inputs.prescriptions = entities->getAll<Prescription>();
    inputs.appointments = entities->getAll<Appointment>();
    if (tables.appointmentTreatments) inputs.appointmentTreatments = tables.appointmentTreatments();
    inputs.treatments = entities->getAll<Treatment>();
    inputs.tariffs = entities->getAll<GkvTariff>();
    inputs.patients = entities->getAll<Patient>();
    inputs.insurers = entities->getAll<HealthInsurer>();
    inputs.runs = entities->getAll<GkvBillingRun>();
    if (tables.prescriptionTreatments) inputs.prescriptionTreatments = tables.prescriptionTreatments();
    if (tables.patientImages) inputs.therapyReportDates = therapyReportDatesOf(tables.patientImages());
    return inputs;
  };
  // Reads the report dates alone, so they can be renewed without reading the other tables again.
  const auto readReports = [&tables]() -> std::optional<QHash<qint64, QList<DateTime>>> {
    if (!tables.patientImages) return std::nullopt;
    return therapyReportDatesOf(tables.patientImages());
  };
  const GkvRowReads none;
  // Both readers are passed as functions, so the recount reads whole tables only when it calls
  // them. They refer to locals of this coroutine and must not be kept beyond the call.
  co_return kept->recount(tables.rows ? *tables.rows : none, readAll, readReports, changed, index, DateTime::now());
}

}  // namespace tolvane
