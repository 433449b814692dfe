#pragma once
// The statutory plausibility check before billing: which statutory
// prescriptions are ready for billing, their billing positions, amounts and
// co-payment, their cost carrier, and the findings (errors that block
// billing, warnings, notes) with their fixed German texts. One linear pass
// over the whole practice: every input is indexed by id once.
//
// Only prescriptions whose insured type is exactly "law" are examined;
// prescriptions created without an insured type become candidates once an
// insurance type is entered.

#include "appointments/GkvPositions.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/GkvPayer.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace tolvane {

struct GkvIssue {
  GkvIssueSeverity severity = GkvIssueSeverity::error;
  QString key;
  QString message;
  bool operator==(const GkvIssue&) const = default;
};

struct GkvBillingCandidate {
  Prescription prescription;
  std::optional<Patient> patient;
  QString payerName;
  std::optional<QString> payerIk;
  QList<GkvBillingPosition> positions;
  QList<GkvIssue> issues;
  qint64 coPaymentDueCents = 0;
  // 0 nothing due, 1 exempt or under 18, 2 request unanswered for more than
  // 14 days, 3 collected; none while the co-payment is still open.
  std::optional<int> coPaymentMark;
  qint64 collectedCoPaymentCents = 0;
};

struct GkvPrescriptionBasics {
  bool payerResolved = false;
  std::optional<QString> bsnr;
  std::optional<QString> lanr;
  std::optional<QString> icd10Code;
  std::optional<QString> indicationKey;
  std::optional<QString> diagnosis;
  std::optional<DateTime> prescriptionDate;
  std::optional<qint64> numberOfAppointments;
  bool allPositionsNumbered = true;
  std::optional<DateTime> firstTreatment;
  bool urgent = false;
  std::optional<PrescriptionFormType> formType;
};

// The entry findings in their fixed order (payer, BSNR, LANR, diagnosis,
// indication key, date, count, position numbers, treatment start).
QList<GkvIssue> basicGkvIssues(const GkvPrescriptionBasics& basics);

// What one pass over the practice leaves for the next: a prescription whose
// own row, patient, payer, completed appointments with their treatments,
// prescribed counts and therapy reports are what they were in the pass
// before keeps its candidate; only the others are built anew. Another set
// of treatments or tariffs, or other rates, builds every candidate again.
// A candidate that read the pass's time is kept only for the same time.
class GkvCandidateMemo {
 public:
  GkvCandidateMemo();
  ~GkvCandidateMemo();
  GkvCandidateMemo(const GkvCandidateMemo&) = delete;
  GkvCandidateMemo& operator=(const GkvCandidateMemo&) = delete;

  // The prescriptions whose candidates the last pass built anew, in the
  // order it built them; every other candidate it kept.
  const QList<qint64>& builtInLastPass() const;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

struct GkvCheckOptions {
  const GkvPayerIndex* payerIndex = nullptr;
  // Patient id → creation times of the patient's therapy reports; none
  // leaves the therapy report check out.
  std::optional<QHash<qint64, QList<DateTime>>> therapyReportDates;
  std::optional<int> coPaymentPercent;
  std::optional<qint64> prescriptionFeeCents;
  DateTime now = DateTime::now();
  // Kept between passes by the caller; none builds every candidate.
  GkvCandidateMemo* memo = nullptr;
  // When set, gets the prescriptions whose candidates read `now` (another
  // time can give them another candidate), in the candidates' order.
  QList<qint64>* readTheTime = nullptr;
};

// The billing candidates of the practice, sorted by payer name (by
// character code). `alreadyBilledIds`: prescriptions in a billing run that
// was not rejected.
QList<GkvBillingCandidate> checkGkvPrescription(const QSet<qint64>& alreadyBilledIds,
                                                const QList<AppointmentTreatment>& appointmentTreatments,
                                                const QList<Appointment>& appointments,
                                                const QList<HealthInsurer>& insurers, const QList<Patient>& patients,
                                                const QList<PrescriptionTreatment>& prescriptionTreatments,
                                                const QList<Prescription>& prescriptions,
                                                const QList<GkvTariff>& tariffs, const QList<Treatment>& treatments,
                                                const GkvCheckOptions& options = {});

}  // namespace tolvane
