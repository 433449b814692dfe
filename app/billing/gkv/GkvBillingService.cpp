#include "billing/gkv/GkvBillingService.h"

#include "billing/gkv/GkvDeductions.h"
#include "data/repositories/EntityRepository.h"
#include "core/JsonRead.h"
#include "core/ServiceLocator.h"
#include "data/services/GkvPayerCatalog.h"
#include "db/TableDaos.h"

#include <algorithm>

namespace tolvane {

QList<GkvBillingCandidate> billableCandidates(const GkvCandidateInputs& inputs, const QList<Prescription>& changed,
                                              const GkvPayerIndex& index, DateTime now, GkvCandidateMemo* memo) {
  const QList<Prescription>* prescriptions = &inputs.prescriptions;
  QList<Prescription> merged;
  if (!changed.isEmpty()) {
    QHash<qint64, const Prescription*> changedById;
    for (const Prescription& p : changed)
      if (p.id) changedById.insert(*p.id, &p);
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
  return checkGkvPrescription(prescriptionsInOpenRuns(inputs.runs), inputs.appointmentTreatments, inputs.appointments,
                              inputs.insurers, inputs.patients, inputs.prescriptionTreatments, *prescriptions,
                              inputs.tariffs, inputs.treatments, options);
}

QHash<qint64, QList<DateTime>> therapyReportDatesOf(const QList<PatientImage>& images) {
  QList<const PatientImage*> reports;
  for (const PatientImage& image : images)
    if (!image.deleted && image.title.value_or(QString()).trimmed().startsWith(QLatin1String("Therapiebericht")))
      reports.append(&image);
  std::stable_sort(reports.begin(), reports.end(),
                   [](const PatientImage* a, const PatientImage* b) { return a->createdAt.isAfter(b->createdAt); });
  QHash<qint64, QList<DateTime>> dates;
  for (const PatientImage* image : reports) dates[image->patientId].append(image->createdAt);
  return dates;
}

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
  return tables;
}

GkvBillingService::GkvBillingService(EntityRepository& entities, std::shared_ptr<GkvPayerCatalog> catalog,
                                     LocalTables tables, CoPaymentSync sync)
    : entities_(&entities), catalog_(std::move(catalog)), tables_(std::move(tables)), sync_(std::move(sync)) {}

QList<GkvBillingRun> GkvBillingService::loadRuns() const {
  QList<GkvBillingRun> runs = entities_->getAll<GkvBillingRun>();
  std::stable_sort(runs.begin(), runs.end(), billingRunsNewestFirst);
  return runs;
}

QCoro::Task<GkvPayerIndex> GkvBillingService::loadPayerIndex() {
  if (!catalog_) co_return GkvPayerIndex::empty();
  const std::shared_ptr<GkvPayerCatalog> catalog = catalog_;
  co_return co_await catalog->index();
}

QList<PrescriptionTreatment> GkvBillingService::loadPrescriptionTreatments() const {
  return tables_.prescriptionTreatments ? tables_.prescriptionTreatments() : QList<PrescriptionTreatment>();
}

std::optional<QHash<qint64, QList<DateTime>>> GkvBillingService::loadTherapyReportDates() const {
  if (!tables_.patientImages) return std::nullopt;
  return therapyReportDatesOf(tables_.patientImages());
}

QList<GkvBillingCandidate> runCandidates(const GkvCandidateInputs& inputs, const GkvBillingRun& run) {
  QSet<qint64> ids;
  for (const QString& entry : run.prescriptionIds)
    if (const auto id = jsonrule::parseIntText(entry)) ids.insert(*id);
  QList<Prescription> ofRun;
  for (const Prescription& p : inputs.prescriptions)
    if (p.id && ids.contains(*p.id)) ofRun << p;
  GkvCheckOptions options;
  if (run.coPaymentPercent) options.coPaymentPercent = int(*run.coPaymentPercent);
  options.prescriptionFeeCents = run.prescriptionFeeCents;
  return checkGkvPrescription({}, inputs.appointmentTreatments, inputs.appointments, inputs.insurers, inputs.patients,
                              inputs.prescriptionTreatments, ofRun, inputs.tariffs, inputs.treatments, options);
}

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
  const std::shared_ptr<GkvCandidateMemo> memo = memo_;
  QList<Prescription> changed;
  if (sync) changed = co_await sync();
  if (!entities) throw std::runtime_error("keine lokalen Daten");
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
  GkvPayerIndex index = GkvPayerIndex::empty();
  if (catalog) index = co_await catalog->index();
  co_return billableCandidates(inputs, changed, index, DateTime::now(), memo.get());
}

}  // namespace tolvane
