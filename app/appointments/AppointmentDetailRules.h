#pragma once
// What the appointment detail screen may allow and shows, decided from the
// live values it holds: whether the time may change and why not, deletion
// and detaching from the prescription, the no-show fee and its billing
// state, the choosable appointment types, the video-therapy switch, and the
// place of the appointment among its prescription's appointments. Pure;
// recomputed on every rebuild.

#include "appointments/AppointmentIndicators.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

struct OfficeDocument;
struct PatientSignature;

// The action text the time-change refusal of the permissions names.
QString appointmentTimeChangeAction();

// Why date, time or therapist may not change, first match: a status other
// than planned; a prescription already billed; then `permissionRefusal`
// (the permissions' answer for appointmentTimeChangeAction()).
std::optional<QString> timeChangeRefusal(const Appointment& appointment, std::optional<qint64> currentPrescriptionId,
                                         const QSet<qint64>& invoicedPrescriptionIds,
                                         const std::optional<QString>& permissionRefusal);

// Administrators only, for a stored appointment whose prescription (if
// any) is not billed yet.
bool canDeleteAppointment(const Appointment& appointment, UserRole role, std::optional<qint64> currentPrescriptionId,
                          const QSet<qint64>& invoicedPrescriptionIds);
// The same for an appointment that has a prescription.
bool canDetachFromPrescription(const Appointment& appointment, UserRole role,
                               std::optional<qint64> currentPrescriptionId,
                               const QSet<qint64>& invoicedPrescriptionIds);

// The sum of the treatment prices in cents: the professional-association
// price for such a case, the self-pay price for a self payer, else the
// normal price. Without `insuranceType`, the patient's.
qint64 treatmentPriceSum(const AppointmentWithDetails& appointment, const std::optional<QString>& insuranceType);

// The practice's no-show fee: the fixed amount, or the percentage of the
// treatment prices rounded to the nearest cent (half up); none when it
// would not be above 0 or the practice charges none.
std::optional<qint64> noShowFeeCents(const AppointmentWithDetails& appointment,
                                     const std::optional<QString>& insuranceType, const std::optional<Office>& office);

// The billing state of a missed or late-cancelled appointment, from its
// live, not cancelled no-show invoice, else from the non-billable flag and
// whether the practice counts no-shows as appointments.
NoShowFeeState noShowFeeState(const Appointment& appointment, const std::optional<Invoice>& noShowInvoice,
                              const std::optional<Office>& office);
// Open, a stored appointment, and a viewer who is no therapist.
bool mayBillNoShowFee(NoShowFeeState state, bool therapistUser, const Appointment& appointment);

// physiotherapie, sporttherapie, heilpraktiker as the active team covers
// them (physiotherapie alone without any), then the appointment's own type
// when missing.
QList<AppointmentType> availableAppointmentTypes(const QList<Therapist>& therapists, const Appointment& appointment);
bool showsTypeChoice(const QList<AppointmentType>& types);

// Already set; never for a blocker; else for a statutory form type.
bool videoTherapyAvailable(const AppointmentWithDetails& appointment);

// The prescription has its scan (picture address or path) and its date,
// and is no orphan.
bool prescriptionScanComplete(const std::optional<Prescription>& prescription);

// Whether an anamnesis form is still due: without a prescription id yes;
// with an id whose prescription is not loaded no; for an orphan yes; else
// when the prescription's anamnesis is not completed and it is no
// follow-up prescription. Never without the patient's details.
bool anamnesisOutstanding(bool patientLoaded, std::optional<qint64> currentPrescriptionId,
                          const std::optional<Prescription>& prescription);

// The two consent kinds the detail screen asks for, in their order.
QStringList consentDocumentKinds();
// "Datenschutzerklärung", "Einwilligungserklärung", "Honorarvereinbarung"
// for their kinds; the kind itself otherwise.
QString consentDocumentLabel(const QString& kind);
// The labels of the consent kinds that are unsigned or outdated.
// With the practice's row and the appointment's treatments the consent
// blocks that apply are judged too.
QStringList missingConsentNames(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& officeDocuments,
                                const std::optional<Office>& office, const QSet<qint64>& treatmentIds);
QStringList missingConsentNames(const QList<PatientSignature>& signatures,
                                const QList<OfficeDocument>& officeDocuments);

// What the "Hinweise" card counts as still to do.
// The ids of the appointment's treatments (those a consent block may name).
QSet<qint64> consentTreatmentIds(const AppointmentWithDetails& item);

struct OpenHintInputs {
  int criticalHints = 0;       // critical indicators left on the card
  bool therapistUser = false;  // the viewer is a therapist
  bool ownAppointment = true;  // not a therapist user, or the appointment is theirs
  QString reportText;          // the report as it stands in the editor
  Appointment appointment;     // the appointment part of the shown one
  bool anamnesisOutstanding = false;
  int missingConsents = 0;
};
// The critical hints (none for a therapist user: the kinds a therapist may
// act on are counted from live values), one for a missing report on an own
// past or completed appointment, one for an own past appointment without
// status, one for an outstanding anamnesis (not for therapist users).
int openHintCount(const OpenHintInputs& inputs, const DateTime& now);
// openHintCount plus one for missing consents (not for therapist users).
int openItemCount(const OpenHintInputs& inputs, const DateTime& now);

// The appointment's hints the "Hinweise" card lists itself, in their order:
// without the status and report kinds (counted from live values), the
// anamnesis and documents kinds (their own sections), the incomplete-scan
// kind once the scan is complete, and the missing-fields kind when the
// prescription is there (`prescriptionMissingFields` set) and misses none.
QList<AppointmentIndicator> detailHints(const AppointmentWithDetails& appointment, const DateTime& now,
                                        bool scanComplete, const std::optional<QStringList>& prescriptionMissingFields);
// Whether a critical unsigned-documents hint counts as urgent for the viewer.
bool unsignedDocumentsUrgent(const AppointmentWithDetails& appointment, const IndicatorViewer& viewer);

// The prescriptions that carry an issued or paid invoice.
QSet<qint64> invoicedPrescriptionIds(const QList<Invoice>& invoices);

// The appointment's no-show invoice: the first live "no_show" invoice, not
// cancelled, whose link record names exactly this one appointment.
std::optional<Invoice> noShowInvoiceOf(const QList<Invoice>& invoices, std::optional<qint64> appointmentId);

// The patient's next appointment after the shown one: another id, live, not
// cancelled, starting after `start`; the earliest such one.
std::optional<AppointmentWithDetails> nextPatientAppointment(const QList<AppointmentWithDetails>& patientAppointments,
                                                             std::optional<qint64> shownId, const DateTime& start);

// A therapist's appointments of `now`'s local day: live, not cancelled, no
// blockers, by start.
QList<AppointmentWithDetails> todayAppointmentsOf(const QList<AppointmentWithDetails>& appointments,
                                                  qint64 therapistId, const DateTime& now);

// The appointments of the prescription one can step through: neither
// deleted nor cancelled, by start ascending.
QList<AppointmentWithDetails> prescriptionSequence(const QList<AppointmentWithDetails>& prescriptionAppointments);
// The place of `shownId` in the sequence; -1 without one or when absent.
int prescriptionIndex(const QList<AppointmentWithDetails>& sequence, std::optional<qint64> shownId);
std::optional<AppointmentWithDetails> previousInPrescription(const QList<AppointmentWithDetails>& sequence,
                                                             int index);
std::optional<AppointmentWithDetails> nextInPrescription(const QList<AppointmentWithDetails>& sequence, int index);
// "2. von 5 Terminen"; none for a negative index or fewer than two entries.
std::optional<QString> prescriptionPositionLabel(const QList<AppointmentWithDetails>& sequence, int index);

}  // namespace tolvane
