#pragma once
// The data side of statutory billing: the practice's billing runs (newest
// first) and its statutory prescriptions that are ready to be billed, read
// from the local tables of the entity repository; the payer index of the
// shared catalogue. UI thread only.

#include "appointments/GkvCheck.h"
#include "model/Invoice.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "data/repositories/EntityRepository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

namespace tolvane {

class GkvKeptCandidates;
class GkvPayerCatalog;
class ServiceLocator;
struct GkvRowReads;

// Everything the billing check reads, as the local tables hold it.
struct GkvCandidateInputs {
  QList<Prescription> prescriptions;
  QList<Appointment> appointments;
  QList<AppointmentTreatment> appointmentTreatments;
  QList<Treatment> treatments;
  QList<GkvTariff> tariffs;
  QList<Patient> patients;
  QList<HealthInsurer> insurers;
  QList<GkvBillingRun> runs;
  QList<PrescriptionTreatment> prescriptionTreatments;
  std::optional<QHash<qint64, QList<DateTime>>> therapyReportDates;
};

// The candidates of the inputs: the prescriptions changed by the
// co-payment sync stand in for their stored versions; those of runs that
// are not "rejected" are left out. With a memo kept from the pass before,
// only the candidates whose rows changed are built anew.
QList<GkvBillingCandidate> billableCandidates(const GkvCandidateInputs& inputs, const QList<Prescription>& changed,
                                              const GkvPayerIndex& index, DateTime now = DateTime::now(),
                                              GkvCandidateMemo* memo = nullptr);
// The same with `heldBack` (the prescriptions of runs that are not
// "rejected") in place of the inputs' runs; `readTheTime`, when set, gets
// the prescriptions whose candidates read `now`.
QList<GkvBillingCandidate> billableCandidates(const QSet<qint64>& heldBack, const GkvCandidateInputs& inputs,
                                              const QList<Prescription>& changed, const GkvPayerIndex& index,
                                              DateTime now, QList<qint64>* readTheTime);

// The candidates a run was made of: its prescriptions checked again with
// nothing excluded and the run's own co-payment rate and prescription fee
// (no co-payment update, payer index or therapy reports).
QList<GkvBillingCandidate> runCandidates(const GkvCandidateInputs& inputs, const GkvBillingRun& run);

// Patient id → creation times of the patient's non-deleted media whose
// trimmed title begins with "Therapiebericht", newest first.
QHash<qint64, QList<DateTime>> therapyReportDatesOf(const QList<PatientImage>& images);

class GkvBillingService {
 public:
  // Brings the prescriptions' co-payments up to date from their paid
  // co-payment invoices and answers the prescriptions it changed; it must
  // write only rows whose values change.
  using CoPaymentSync = std::function<QCoro::Task<QList<Prescription>>()>;

  // The local tables read directly: the appointments' treatments, and,
  // where registered, the prescriptions' treatments and the patients' media.
  struct LocalTables {
    std::function<QList<AppointmentTreatment>()> appointmentTreatments;
    std::function<QList<PrescriptionTreatment>()> prescriptionTreatments;
    std::function<QList<PatientImage>()> patientImages;
    // Where the tables are registered: their rows by key and the journal
    // of the rows written, so that a recount reads only what changed since
    // the last (GkvKeptCandidates.h).
    std::shared_ptr<const GkvRowReads> rows;
  };
  // The table access objects registered in the locator.
  static LocalTables localTablesFrom(ServiceLocator& locator);

  GkvBillingService(EntityRepository& entities, std::shared_ptr<GkvPayerCatalog> catalog, LocalTables tables,
                    CoPaymentSync sync = {});

  QList<GkvBillingRun> loadRuns() const;
  // runCandidates over the local tables.
  QList<GkvBillingCandidate> loadRunCandidates(const GkvBillingRun& run) const;
  // Every table read at the first load; later ones read only the rows
  // written since, where the tables' journal is registered.
  QCoro::Task<QList<GkvBillingCandidate>> loadBillablePrescriptions();
  // What the loads keep from one to the next (and what the last one read).
  const GkvKeptCandidates& keptCandidates() const { return *kept_; }
  QCoro::Task<GkvPayerIndex> loadPayerIndex();
  // Empty when the table access is not registered.
  QList<PrescriptionTreatment> loadPrescriptionTreatments() const;
  // None when the table access is not registered.
  std::optional<QHash<qint64, QList<DateTime>>> loadTherapyReportDates() const;

 private:
  QPointer<EntityRepository> entities_;
  std::shared_ptr<GkvPayerCatalog> catalog_;
  LocalTables tables_;
  CoPaymentSync sync_;
  // The last recount's candidates and their rows' ids, for the next.
  std::shared_ptr<GkvKeptCandidates> kept_;
};

}  // namespace tolvane
