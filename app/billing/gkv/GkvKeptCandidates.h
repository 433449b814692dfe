#pragma once
// The billable statutory prescriptions kept from one recount to the next.
// After the first recount, which reads every table, a recount reads only
// the rows written since (the local database's row journal names them),
// finds the prescriptions those rows reach — an appointment its
// prescription, an appointment's treatment its appointment's prescription,
// a prescribed treatment its prescription, a patient or a patient's media
// that patient's candidates, a prescription itself — builds only their
// candidates anew from their rows read by key, and keeps every other
// candidate. What it holds besides the candidates is their row ids, the
// small tables and the billing runs' prescriptions: no row of the large
// tables. Anything it cannot follow row by row (a write of unknown rows,
// many rows, a write to the treatments, tariffs, insurers or billing runs,
// another payer index, announcements held by a bulk load) reads every table
// again. UI thread only.

#include "billing/gkv/GkvBillingService.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

// The reads by key and the row journal the kept recount stands on.
struct GkvRowReads {
  // The journal: a table's position, and the ids written since a position
  // (none when a write since is not known row by row).
  std::function<quint64(const QString& table)> position;
  std::function<std::optional<QSet<qint64>>(const QString& table, quint64 from)> changedSince;
  // While a bulk load holds the announcements the journal lags the file.
  std::function<bool()> holdsAnnouncements;
  // The live rows of these ids (each id once), in no set order.
  std::function<QList<Prescription>(const QList<qint64>&)> prescriptions;
  std::function<QList<Appointment>(const QList<qint64>&)> appointments;
  std::function<QList<Patient>(const QList<qint64>&)> patients;
  std::function<QList<AppointmentTreatment>(const QList<qint64>&)> appointmentTreatments;
  std::function<QList<PrescriptionTreatment>(const QList<qint64>&)> prescriptionTreatments;
  // The ids of the appointments booked on these prescriptions.
  std::function<QList<qint64>(const QList<qint64>&)> appointmentIdsOf;
  // The links of these appointments, and of these prescriptions.
  std::function<QList<AppointmentTreatment>(const QList<qint64>&)> treatmentsOfAppointments;
  std::function<QList<PrescriptionTreatment>(const QList<qint64>&)> treatmentsOfPrescriptions;
  // The tables' names in the journal: those read row by row, and those
  // whose every write reads everything again.
  QString prescriptionTable;
  QString appointmentTable;
  QString patientTable;
  QString appointmentTreatmentTable;
  QString prescriptionTreatmentTable;
  QString patientImageTable;  // empty without media
  QStringList wholeTables;
};

class GkvKeptCandidates {
 public:
  // Every input, read from the tables.
  using ReadAll = std::function<GkvCandidateInputs()>;
  // The therapy report dates by patient, read anew (none: not registered).
  using ReadReports = std::function<std::optional<QHash<qint64, QList<DateTime>>>()>;

  // The candidates a recount over every table would answer now, the
  // co-payment sync's `changed` prescriptions standing in for the stored
  // ones.
  QList<GkvBillingCandidate> recount(const GkvRowReads& reads, const ReadAll& readAll, const ReadReports& readReports,
                                     const QList<Prescription>& changed, const GkvPayerIndex& index, DateTime now);

  // Whether the last recount read every table, and the prescriptions whose
  // candidates it built anew otherwise (ascending).
  bool lastReadEverything() const { return lastReadEverything_; }
  const QList<qint64>& lastBuilt() const { return lastBuilt_; }

 private:
  QList<GkvBillingCandidate> recountAll(const GkvRowReads& reads, const ReadAll& readAll,
                                        const QList<Prescription>& changed, const GkvPayerIndex& index, DateTime now);
  // None when the writes since the last recount cannot be followed.
  std::optional<QSet<qint64>> reached(const GkvRowReads& reads, const ReadReports& readReports);
  QList<GkvBillingCandidate> rebuild(const GkvRowReads& reads, const QSet<qint64>& prescriptions,
                                     const QList<Prescription>& changed, DateTime now);
  void notePositions(const GkvRowReads& reads);
  // The rows of the candidates, noted for the writes to come.
  void noteRowsOf(const QList<GkvBillingCandidate>& candidates, const QList<Appointment>& appointments,
                  const QList<AppointmentTreatment>& appointmentLinks, const QList<PrescriptionTreatment>& counts);

  bool primed_ = false;
  bool lastReadEverything_ = true;
  QList<qint64> lastBuilt_;
  QHash<QString, quint64> positions_;
  // By payer name, then prescription id: the order of a recount over every table.
  QList<GkvBillingCandidate> candidates_;
  // Row id → the candidate's prescription, for the rows of the candidates
  // (a row written or deleted later names the candidate it was made into).
  // An entry of a candidate built anew since may be left: it only builds
  // that prescription once more.
  QHash<qint64, qint64> prescriptionOfAppointment_;
  QHash<qint64, qint64> prescriptionOfAppointmentLink_;
  QHash<qint64, qint64> prescriptionOfCount_;
  QSet<qint64> timeReaders_;  // candidates that read the recount's time
  QSet<qint64> stoodIn_;      // the sync's prescriptions of the last recount
  QSet<qint64> billed_;       // prescriptions in runs that are not "rejected"
  QList<Treatment> treatments_;
  QList<GkvTariff> tariffs_;
  QList<HealthInsurer> insurers_;
  GkvPayerIndex index_;
  std::optional<QHash<qint64, QList<DateTime>>> reports_;
};

}  // namespace tolvane
