#pragma once
// The marks the calendar tiles and appointment lists show on an appointment:
// first and last visit of a patient, anamnesis due, consent missing,
// prescription incomplete, e-mail held for approval, co-payment due, the
// prescription units the visit takes and the prescription fields still
// empty. Every rule is a pure function over rows; the appointment read model
// evaluates them once per combination, and the prescription and billing
// screens call the co-payment and age rules directly.
//
// Throughout, "active" means not soft-deleted, not a blocker and not
// cancelled, and "earliest"/"sorted" means by start, then by id (a missing
// id counting as 0). An orphan prescription (the placeholder that groups
// appointments without a real prescription) counts as no prescription.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/PrescriptionDigest.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// ---- Appointments

// Not soft-deleted, not a blocker, and none of the three cancelled
// statuses; planned, completed, didNotShowUp and requested are active.
bool isActiveAppointment(const Appointment& appointment);

// The order of appointments: start ascending, then id ascending (a missing
// id counts as 0).
bool appointmentPrecedes(const Appointment& a, const Appointment& b);

// Prescriptions by id; a later row with the same id replaces an earlier
// one. The pointers point into `prescriptions`, which must outlive the
// lookup and stay unchanged while it is used.
using PrescriptionLookup = QHash<qint64, const Prescription*>;
PrescriptionLookup prescriptionsById(const QList<Prescription>& prescriptions);
// The same over shared rows (the pointers point into the rows, which the
// list holds).
PrescriptionLookup prescriptionsById(const SharedList<Prescription>& prescriptions);
// The prescription the appointment names, or null when it names none or
// one that is not in the lookup.
const Prescription* prescriptionOf(const Appointment& appointment, const PrescriptionLookup& prescriptions);
// The same over digests (model/PrescriptionDigest.h): every rule below that
// takes a prescription takes its digest as well and answers the same.
// A digest is looked up by the place of its shared pointer in the list
// (which must outlive the lookup), so that an item can share the digest
// itself; it reads as a pointer to the digest.
class PrescriptionDigestRef {
 public:
  PrescriptionDigestRef() = default;
  PrescriptionDigestRef(std::nullptr_t) {}  // NOLINT: reads as a null pointer
  explicit PrescriptionDigestRef(const Shared<PrescriptionDigest>* held) : held_(held) {}

  const PrescriptionDigest* get() const { return held_ ? held_->get() : nullptr; }
  const PrescriptionDigest* operator->() const { return get(); }
  const PrescriptionDigest& operator*() const { return **held_; }
  operator const PrescriptionDigest*() const { return get(); }  // NOLINT: reads as a pointer
  // The digest's shared pointer; null for none.
  Shared<PrescriptionDigest> shared() const { return held_ ? *held_ : nullptr; }

 private:
  const Shared<PrescriptionDigest>* held_ = nullptr;
};
using PrescriptionDigestLookup = QHash<qint64, PrescriptionDigestRef>;
PrescriptionDigestLookup prescriptionDigestsById(const SharedList<PrescriptionDigest>& prescriptions);
const PrescriptionDigest* prescriptionOf(const Appointment& appointment, const PrescriptionDigestLookup& prescriptions);

// Prescription id → id of its earliest active appointment (on equal starts
// the lower id). Only appointments with an id and a prescription count.
QHash<qint64, qint64> firstAppointmentPerPrescription(const QList<Appointment>& appointments);

// Appointment id → the units of its prescription it takes. The active
// appointments with an id and a prescription are walked per prescription
// in order, each taking its `units` (missing or below 1 as 1, above 4 as
// 4). Prescriptions not found, soft-deleted, orphan or with fewer than one
// prescribed appointment give no positions. Positions may run past the
// prescribed total; nothing is capped.
QHash<qint64, UnitPosition> unitPositionsOfAppointments(const QList<Appointment>& appointments,
                                                        const PrescriptionLookup& prescriptions);

// The first and the last active appointment of each patient (patient id →
// appointment id). A patient with an active appointment before the data
// window (`patientsWithEarlierAppointments`) has no first appointment: the
// next visit is not the patient's first.
struct FirstAndLastAppointments {
  QHash<qint64, qint64> firstByPatient;
  QHash<qint64, qint64> lastByPatient;

  // The appointment has an id equal to its patient's first (last) one.
  bool isFirstOfPatient(const Appointment& appointment) const;
  bool isLastOfPatient(const Appointment& appointment) const;
};
FirstAndLastAppointments firstAndLastPerPatient(const QList<Appointment>& appointments,
                                                const QSet<qint64>& patientsWithEarlierAppointments);

// ---- Complaint

// The complaints (pain areas) grouped by patient id, each group newest
// first by created_at (equal times keep their list order). Soft-deleted
// rows are kept: an appointment keeps showing the complaint it was made for.
QHash<qint64, QList<PainArea>> complaintsByPatientNewestFirst(const QList<PainArea>& complaints);
// The same as one shared complaint per pain area, which every item of the
// patient holds instead of a copy of the drawing data each.
QHash<qint64, QList<Shared<Complaint>>> sharedComplaintsByPatientNewestFirst(const QList<PainArea>& complaints);
// The newest of the patient's complaints (given newest first, any list of
// shared complaints) made no later than the appointment's end; none (null)
// when there is none.
template <class C>
const C* complaintForAppointment(const QList<C>& complaintsNewestFirst, const DateTime& appointmentEnd) {
  for (const C& c : complaintsNewestFirst)
    if (!c->createdAt.isAfter(appointmentEnd)) return &c;
  return nullptr;
}

// ---- Prescription marks

// `prescription` is the one the appointment's prescription id names, or
// null when that id is empty or not found.
//
// Anamnesis due: always without a prescription id and for an orphan
// prescription; never when the named prescription is not found; otherwise
// when no anamnesis was completed and the prescription is no follow-up.
bool isAnamnesisDue(std::optional<qint64> prescriptionId, const Prescription* prescription);
bool isAnamnesisDue(std::optional<qint64> prescriptionId, const PrescriptionDigest* prescription);
// Incomplete: a found prescription that is neither soft-deleted nor orphan
// and has no scan (URL and path blank), or a scan but neither issue date
// nor date. (The prescription list's "Unvollständig" chip is another rule,
// `isPrescriptionRecordIncomplete` in appointments/PrescriptionListRules.h,
// over every entry of the prescription's completeness record.)
bool isPrescriptionIncomplete(std::optional<qint64> prescriptionId, const Prescription* prescription);
bool isPrescriptionIncomplete(std::optional<qint64> prescriptionId, const PrescriptionDigest* prescription);

// ---- Held e-mail

// The appointment has an id, the patient's e-mail address is not blank,
// and the id is among the appointments named in e-mails held for approval.
bool isHeldEmailPending(const Appointment& appointment, const Patient& patient,
                        const QSet<qint64>& heldEmailAppointmentIds);

// ---- Consent

// One treatment-specific clause of the practice's consent document: its
// current text and the treatments it covers.
struct ClauseRequirement {
  QString clauseId;
  QString text;
  QSet<qint64> treatmentIds;
  bool operator==(const ClauseRequirement&) const = default;
};

// The practice's treatment clauses with the clause texts each patient
// signed in the latest consent ("einwilligung"). Compared by value, so that
// an unchanged value can be recognised and not passed on again.
struct ConsentRules {
  QList<ClauseRequirement> clauses;
  // patient id → (clause id → signed clause text)
  QHash<qint64, QHash<QString, QString>> signedClauseTexts;
  bool operator==(const ConsentRules&) const = default;
};

// A clause as the consent document stores it (a JSON list of objects with
// "id", "title", "content" and "treatment_ids").
struct TreatmentConsentClause {
  QString id;  // trimmed, never blank
  QString title;
  QString content;
  QList<qint64> treatmentIds;
  bool operator==(const TreatmentConsentClause&) const = default;
};

// Reads the stored clause list; never fails. A text is decoded as JSON
// first (blank or undecodable text gives no clauses); a value that is no
// list gives none. Elements without a map or a non-blank id are skipped;
// treatment ids are numbers or numeric texts with a whole, finite value,
// anything else is skipped.
QList<TreatmentConsentClause> parseTreatmentConsentClauses(const Json& value);
QList<TreatmentConsentClause> parseTreatmentConsentClauses(const QString& text);

// The treatments any clause covers.
QSet<qint64> consentTreatmentIds(const ConsentRules& rules);

// Patient id → the clause-covered treatments of the patient's upcoming
// bookings: treatment links whose appointment is among `appointments`, is
// active, not a no-show, and does not end before `now`.
QHash<qint64, QSet<qint64>> upcomingClauseTreatmentIds(const ConsentRules& rules,
                                                       const QList<AppointmentTreatment>& links,
                                                       const QList<Appointment>& appointments, const DateTime& now);
// The same over shared rows.
QHash<qint64, QSet<qint64>> upcomingClauseTreatmentIds(const ConsentRules& rules,
                                                       const QList<AppointmentTreatment>& links,
                                                       const SharedList<Appointment>& appointments,
                                                       const DateTime& now);

// Whether a clause covering one of `upcomingTreatmentIds` was not signed in
// its current text (signed differently or not at all) by the patient.
bool isTreatmentConsentMissing(const ConsentRules& rules, qint64 patientId, const QSet<qint64>& upcomingTreatmentIds);

// Missing when the patient lacks a current privacy and consent signature
// ("datenschutz" and "einwilligung"); otherwise, with treatment clauses,
// when a clause for an upcoming treatment is not signed as it stands now.
bool isConsentMissing(qint64 patientId, const QSet<qint64>& patientsWithCompleteBaseConsent,
                      const std::optional<ConsentRules>& rules,
                      const QHash<qint64, QSet<qint64>>& upcomingClauseTreatments);

// ---- Co-payment

// Prescriptions created before local midnight of 12 October 2026 never ask
// for a co-payment here.
DateTime coPaymentCutoffDate();

// Younger than 18 full years on the date (by the calendar fields of both
// dates, in local time); false without a birth date. On the 18th birthday
// the person is no longer under 18.
bool isUnder18On(const std::optional<DateTime>& birthDate, const DateTime& date);

// Whether a statutory co-payment (prescription fee and co-payment) is still
// to be collected for the prescription. The practice's statutory billing
// flag counts as on when not given. False for no prescription, a
// soft-deleted, orphan or imported one, one created before the cut-off, one
// not on a statutory form, one marked "exempt", an exempt patient (the
// exemption's end is not looked at) and a person under 18 on the reference
// date (issue date, else date, else `date`, else now; birth date of the
// patient, else of the prescription). Otherwise true exactly when the
// co-payment has not been recorded as collected.
bool isCoPaymentDueOn(std::optional<bool> gkvEnabled, const Patient* patient, const Prescription* prescription,
                      const std::optional<DateTime>& date = std::nullopt);
bool isCoPaymentDueOn(std::optional<bool> gkvEnabled, const Patient* patient, const PrescriptionDigest* prescription,
                      const std::optional<DateTime>& date = std::nullopt);

// Trimmed, lower case, without "_", "-" and white space: "Statutory Blanko"
// and "statutory_blanko" both give "statutoryblanko".
QString normalizeCode(const QString& text);

// ---- Missing prescription fields

// One required-field entry of a prescription's completeness check.
struct PrescriptionFieldState {
  PrescriptionRequiredField field = PrescriptionRequiredField::scan;
  bool filled = false;
  bool operator==(const PrescriptionFieldState&) const = default;
};

// A prescription's completeness as the prescriptions area judges it:
// whether it is checked as a statutory prescription, and its required
// fields with their filled flags in the order they are listed.
struct PrescriptionFieldCheck {
  bool statutory = false;
  QList<PrescriptionFieldState> fields;
};

// Judges one prescription's completeness; the flag says whether the
// practice bills statutory insurances.
using PrescriptionFieldCheckFn = std::function<PrescriptionFieldCheck(const Prescription&, bool gkvEnabled)>;

// The labels of the unfilled fields that carry the required flag, in the
// check's order; empty for a soft-deleted or orphan prescription and for
// one not checked as statutory.
QStringList missingRequiredFieldLabels(const Prescription& prescription, const PrescriptionFieldCheck& check);

// Whether the appointment is the first of its prescription
// (`firstPerPrescription`), the one that carries the missing-field labels.
bool carriesPrescriptionLabels(const Appointment& appointment, const QHash<qint64, qint64>& firstPerPrescription);

// The missing-field labels shown on an appointment: only the first
// appointment of its prescription (`firstPerPrescription`) carries them;
// every other one, and one without or with an unknown prescription, gets
// none. The practice's statutory flag counts as on when not given. The
// labels are worked out once per prescription and kept in `cache` (by
// prescription id), which the caller keeps for one combination.
QStringList missingPrescriptionFieldLabels(const Appointment& appointment,
                                           const QHash<qint64, qint64>& firstPerPrescription,
                                           const PrescriptionLookup& prescriptions, std::optional<bool> gkvEnabled,
                                           const PrescriptionFieldCheckFn& check,
                                           QHash<qint64, QStringList>& cache);
// The same over digests, whose labels the field check worked out when each
// digest was made.
QStringList missingPrescriptionFieldLabels(const Appointment& appointment,
                                           const QHash<qint64, qint64>& firstPerPrescription,
                                           const PrescriptionDigestLookup& prescriptions,
                                           std::optional<bool> gkvEnabled);

// The digest of a prescription row, the field check asked once for each
// setting of the statutory switch (not at all when `check` is empty).
PrescriptionDigest prescriptionDigestOf(const Prescription& prescription, const PrescriptionFieldCheckFn& check);
// The digests of rows, in their order.
SharedList<PrescriptionDigest> prescriptionDigestsOf(const SharedList<Prescription>& prescriptions,
                                                     const PrescriptionFieldCheckFn& check);

}  // namespace tolvane
