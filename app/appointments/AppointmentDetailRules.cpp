/*
 * Answers the questions the detail view of an appointment asks, as free functions that keep no
 * state and take everything they need, even the current time, as arguments. Results are meant to
 * be chained. The invoice list is reduced to a set of billed prescription ids, which the change,
 * delete and detach rules then test. A no-show invoice is looked up first, turned into a fee
 * state, and that state decides whether the fee may be billed. Stepping through a prescription
 * needs the filtered and sorted sequence first, then an index into it, then the neighbours and the
 * position label.
 */
#include "appointments/AppointmentDetailRules.h"

#include "appointments/AppointmentStatusRules.h"
#include "appointments/PrescriptionStatus.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/TherapistRoles.h"
#include "model/DomainRules.h"
#include "model/InvoiceLinks.h"
#include "model/PatientRecords.h"
#include "model/Communication.h"

#include <algorithm>

namespace tolvane {

QString appointmentTimeChangeAction() { return QStringLiteral("Termine erstellen, verschieben oder absagen"); }

namespace {

// An appointment without a prescription id counts as not billed, so the rules below do not block
// it on that ground.
bool prescriptionBilled(std::optional<qint64> currentPrescriptionId, const QSet<qint64>& invoicedPrescriptionIds) {
  return currentPrescriptionId && invoicedPrescriptionIds.contains(*currentPrescriptionId);
}

}  // namespace

// An empty result means the change is allowed. The permission answer is passed through last, so
// status and billing refuse even a user whose permissions would allow the change.
std::optional<QString> timeChangeRefusal(const Appointment& appointment, std::optional<qint64> currentPrescriptionId,
                                         const QSet<qint64>& invoicedPrescriptionIds,
                                         const std::optional<QString>& permissionRefusal) {
  const AppointmentStatus status = appointmentStatusFromStored(appointment.status);
  if (status != AppointmentStatus::planned)
    return QStringLiteral("Termine mit Status \"") + label(status) + QStringLiteral("\" können nicht verschoben werden.");
  if (prescriptionBilled(currentPrescriptionId, invoicedPrescriptionIds))
    return QStringLiteral("Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden.");
  return permissionRefusal;
}

bool canDeleteAppointment(const Appointment& appointment, UserRole role, std::optional<qint64> currentPrescriptionId,
                          const QSet<qint64>& invoicedPrescriptionIds) {
  return role == UserRole::admin && appointment.id.has_value() &&
         !prescriptionBilled(currentPrescriptionId, invoicedPrescriptionIds);
}

// Whether there is something to detach is read from the row, while billing is judged by the id
// passed in. The caller has to supply that id, because an empty one passes the billing test.
bool canDetachFromPrescription(const Appointment& appointment, UserRole role,
                               std::optional<qint64> currentPrescriptionId,
                               const QSet<qint64>& invoicedPrescriptionIds) {
  return role == UserRole::admin && appointment.prescriptionId.has_value() &&
         !prescriptionBilled(currentPrescriptionId, invoicedPrescriptionIds);
}

qint64 treatmentPriceSum(const AppointmentWithDetails& appointment, const std::optional<QString>& insuranceType) {
  // An insurance type given by the caller wins over the patient's. With neither, the case cannot
  // be a self payer.
  const std::optional<QString> insurance =
      insuranceType ? insuranceType : (appointment.patient ? appointment.patient->insuranceType : std::nullopt);
  const bool association = isProfessionalAssociationCase(appointment.prescriptionFormType(), insurance);
  const bool selfPayer = insurance && insuranceTypeFromText(*insurance) == InsuranceType::selfPayer;
  qint64 sum = 0;
  for (const auto& treatment : appointment.treatments) {
    // The price is chosen per treatment, so one sum may mix price kinds. In an association case, a
    // treatment at 2000 with an association price of 2500 and another at 1500 without one give
    // 2500 + 1500 = 4000. A missing special price falls through to the next branch instead of
    // counting as 0.
    if (association && treatment.bgPriceCents) sum += *treatment.bgPriceCents;
    else if (selfPayer && treatment.selfPayPriceCents) sum += *treatment.selfPayPriceCents;
    else sum += treatment.priceCents;
  }
  return sum;
}

std::optional<qint64> noShowFeeCents(const AppointmentWithDetails& appointment,
                                     const std::optional<QString>& insuranceType, const std::optional<Office>& office) {
  if (!office) return std::nullopt;
  // Trimming and lower-casing let a stored " Fixed " match. A missing mode matches neither branch
  // and ends in no fee.
  const QString mode = office->noShowFeeMode.value_or(QString()).trimmed().toLower();
  if (mode == QLatin1String("fixed")) {
    const qint64 cents = office->noShowFeeCents.value_or(0);
    if (cents > 0) return cents;
    return std::nullopt;
  }
  if (mode == QLatin1String("percent")) {
    const qint64 percent = office->noShowFeePercent.value_or(0);
    const qint64 sum = treatmentPriceSum(appointment, insuranceType);
    // Besides ruling out an empty fee, this keeps both factors positive, which the rounding below
    // relies on because integer division cuts toward zero.
    if (percent <= 0 || sum <= 0) return std::nullopt;
    // percent × sum / 100 to the nearest cent, an exact half up (both positive).
    const qint64 cents = (percent * sum + 50) / 100;
    // A small product can still round to 0: 1 percent of 49 cents gives (49 + 50) / 100 = 0, so no
    // fee is returned. 50 percent of 2555 gives 127800 / 100 = 1278.
    if (cents > 0) return cents;
  }
  return std::nullopt;
}

NoShowFeeState noShowFeeState(const Appointment& appointment, const std::optional<Invoice>& noShowInvoice,
                              const std::optional<Office>& office) {
  const AppointmentStatus status = appointmentStatusFromStored(appointment.status);
  if (status != AppointmentStatus::didNotShowUp && status != AppointmentStatus::canceledLate)
    return NoShowFeeState::none;
  // A usable invoice takes precedence over the flags below. Deleted and cancelled ones are ruled
  // out here again, so the function does not depend on how the caller found the invoice.
  if (noShowInvoice && !noShowInvoice->deleted && !noShowInvoice->isCancelled()) {
    // An invoice that exists but is not yet issued leaves the state open, so mayBillNoShowFee can
    // still agree.
    if (!noShowInvoice->isIssuedOrPaid()) return NoShowFeeState::open;
    if (invoiceIsPaid(*noShowInvoice)) return NoShowFeeState::paid;
    return NoShowFeeState::invoiced;
  }
  if (appointment.nonBillable) return NoShowFeeState::billedWithPrescription;
  // Without a loaded practice the setting reads as off, and the fee is reported as open.
  const bool countedAsAppointments = office && office->noShowsAsAppointments.value_or(false);
  return countedAsAppointments ? NoShowFeeState::none : NoShowFeeState::open;
}

bool mayBillNoShowFee(NoShowFeeState state, bool therapistUser, const Appointment& appointment) {
  return state == NoShowFeeState::open && !therapistUser && appointment.id.has_value();
}

QList<AppointmentType> availableAppointmentTypes(const QList<Therapist>& therapists, const Appointment& appointment) {
  const TeamProfessions team = TeamProfessions::fromTherapists(therapists);
  QList<AppointmentType> types;
  if (team.physiotherapist) types << AppointmentType::physiotherapie;
  if (team.sportTherapist) types << AppointmentType::sporttherapie;
  if (team.heilpraktiker) types << AppointmentType::heilpraktiker;
  // The fallback has to come before the appointment's own type is added. With no profession found
  // and an own type of sporttherapie, the list becomes physiotherapie and sporttherapie, and
  // showsTypeChoice returns true.
  if (types.isEmpty()) types << AppointmentType::physiotherapie;
  const AppointmentType own = therapyKindFromText(appointment.type);
  if (!types.contains(own)) types << own;
  return types;
}

bool showsTypeChoice(const QList<AppointmentType>& types) { return types.size() > 1; }

bool videoTherapyAvailable(const AppointmentWithDetails& appointment) {
  // Tested before the blocker rule, so a switch that is already on stays reachable and can be
  // turned off again.
  if (appointment.appointment->videoTherapy) return true;
  if (appointment.appointment->blocker) return false;
  if (!appointment.prescriptionFormType()) return false;
  return isStatutoryFormType(prescriptionFormTypeFromText(appointment.prescriptionFormType()));
}

bool prescriptionScanComplete(const std::optional<Prescription>& prescription) {
  if (!prescription || isOrphanPrescription(*prescription)) return false;
  const bool scanned = !prescription->scanImageUrl.value_or(QString()).trimmed().isEmpty() ||
                       !prescription->scanImagePath.value_or(QString()).trimmed().isEmpty();
  return scanned && prescription->date.has_value();
}

bool anamnesisOutstanding(bool patientLoaded, std::optional<qint64> currentPrescriptionId,
                          const std::optional<Prescription>& prescription) {
  if (!patientLoaded) return false;
  if (!currentPrescriptionId) return true;
  // An id without its prescription means the answer is not known yet, so nothing is reported as
  // due.
  if (!prescription) return false;
  if (isOrphanPrescription(*prescription)) return true;
  return !prescription->anamnesisCompletedAt && !prescription->isFollowUp;
}

QStringList consentDocumentKinds() { return {QStringLiteral("datenschutz"), QStringLiteral("einwilligung")}; }

QString consentDocumentLabel(const QString& kind) {
  if (kind == QLatin1String("datenschutz")) return QStringLiteral("Datenschutzerklärung");
  if (kind == QLatin1String("einwilligung")) return QStringLiteral("Einwilligungserklärung");
  if (kind == QLatin1String("honorarvereinbarung")) return QStringLiteral("Honorarvereinbarung");
  return kind;
}

// Forwards with no practice and no treatment ids to the fuller overload.
QStringList missingConsentNames(const QList<PatientSignature>& signatures,
                                const QList<OfficeDocument>& officeDocuments) {
  return missingConsentNames(signatures, officeDocuments, std::nullopt, {});
}

// Labels come out in the order of consentDocumentKinds. The fee agreement has a label but is not
// among those kinds, so it does not appear here.
QStringList missingConsentNames(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& officeDocuments,
                                const std::optional<Office>& office, const QSet<qint64>& treatmentIds) {
  QStringList names;
  for (const QString& kind : consentDocumentKinds())
    if (consentStatusOf(kind, signatures, officeDocuments, office, treatmentIds) != ConsentStatus::signed_)
      names << consentDocumentLabel(kind);
  return names;
}

// Treatments without an id are skipped, and repeated ones collapse into one entry.
QSet<qint64> consentTreatmentIds(const AppointmentWithDetails& item) {
  QSet<qint64> ids;
  for (const Treatment& t : item.treatments)
    if (t.id) ids.insert(*t.id);
  return ids;
}

int openHintCount(const OpenHintInputs& inputs, const DateTime& now) {
  int count = inputs.therapistUser ? 0 : inputs.criticalHints;
  const bool pastPlanned = isPastPlannedAppointment(inputs.appointment, now);
  const bool completed = appointmentStatusFromStored(inputs.appointment.status) == AppointmentStatus::completed;
  // A planned appointment in the past without a report counts here and again on the next line. For
  // a viewer who is no therapist, with 2 critical hints and an outstanding anamnesis, the total is
  // 2 + 1 + 1 + 1 = 5.
  if (inputs.ownAppointment && inputs.reportText.trimmed().isEmpty() && (pastPlanned || completed)) ++count;
  if (inputs.ownAppointment && pastPlanned) ++count;
  if (!inputs.therapistUser && inputs.anamnesisOutstanding) ++count;
  return count;
}

// Missing consents add a single item however many there are: two missing ones still add 1.
int openItemCount(const OpenHintInputs& inputs, const DateTime& now) {
  return openHintCount(inputs, now) + (!inputs.therapistUser && inputs.missingConsents > 0 ? 1 : 0);
}

QList<AppointmentIndicator> detailHints(const AppointmentWithDetails& appointment, const DateTime& now,
                                        bool scanComplete, const std::optional<QStringList>& prescriptionMissingFields) {
  QList<AppointmentIndicator> hints;
  for (const auto& indicator : appointmentIndicators(appointment, now)) {
    // Inside this switch, continue moves on to the next indicator and so drops the hint, while
    // break only leaves the switch and lets the hint be appended below.
    switch (indicator.kind) {
      case AppointmentIndicatorKind::statusMissing:
      case AppointmentIndicatorKind::reportMissing:
      case AppointmentIndicatorKind::anamnesisMissing:
      case AppointmentIndicatorKind::documentsUnsigned: continue;
      case AppointmentIndicatorKind::prescriptionIncomplete:
        if (scanComplete) continue;
        break;
      case AppointmentIndicatorKind::missingBeforeStart:
        // An unset list means the prescription's fields are unknown, so the hint stays. Only a
        // list that is set and empty drops it.
        if (prescriptionMissingFields && prescriptionMissingFields->isEmpty()) continue;
        break;
      default: break;
    }
    hints << indicator;
  }
  return hints;
}

// Builds an indicator by hand with just kind and priority set, so the urgency rule of
// isUrgentIndicator is reused rather than repeated.
bool unsignedDocumentsUrgent(const AppointmentWithDetails& appointment, const IndicatorViewer& viewer) {
  AppointmentIndicator documents;
  documents.kind = AppointmentIndicatorKind::documentsUnsigned;
  documents.priority = AppointmentIndicatorPriority::critical;
  return isUrgentIndicator(appointment, documents, viewer);
}

QSet<qint64> invoicedPrescriptionIds(const QList<Invoice>& invoices) {
  QSet<qint64> ids;
  for (const auto& invoice : invoices)
    if (invoice.prescriptionId && invoice.isIssuedOrPaid()) ids.insert(*invoice.prescriptionId);
  return ids;
}

std::optional<Invoice> noShowInvoiceOf(const QList<Invoice>& invoices, std::optional<qint64> appointmentId) {
  if (!appointmentId) return std::nullopt;
  for (const auto& invoice : invoices) {
    if (invoice.deleted || invoice.isCancelled()) continue;
    if (invoice.type.trimmed().toLower() != QLatin1String("no_show")) continue;
    // The whole list is compared: for appointment 7, links of 7 and 9 do not match. The cheaper
    // checks above run before the notes are parsed.
    if (InvoiceLinks::parse(invoice.notes).appointmentIds == QList<qint64>{*appointmentId}) return invoice;
  }
  return std::nullopt;
}

std::optional<AppointmentWithDetails> nextPatientAppointment(const QList<AppointmentWithDetails>& patientAppointments,
                                                             std::optional<qint64> shownId, const DateTime& start) {
  // Points into the caller's list, which is not changed during the loop; the entry is copied only
  // on return.
  const AppointmentWithDetails* next = nullptr;
  for (const auto& item : patientAppointments) {
    const Appointment& row = item.appointment;
    // Two empty ids compare equal, so without a shown id, rows that have no id are skipped as
    // well.
    if (row.id == shownId || row.deleted || isCanceledStatus(row) || !row.start.isAfter(start)) continue;
    // The strict comparison keeps the first listed entry when two start at the same time.
    if (!next || row.start.isBefore(next->appointment->start)) next = &item;
  }
  if (!next) return std::nullopt;
  return *next;
}

QList<AppointmentWithDetails> todayAppointmentsOf(const QList<AppointmentWithDetails>& appointments,
                                                  qint64 therapistId, const DateTime& now) {
  const DateTime dayStart = now.toLocal().dateOnly();
  const DateTime dayEnd = dayStart.addDays(1);
  QList<AppointmentWithDetails> today;
  for (const auto& item : appointments) {
    const Appointment& row = item.appointment;
    if (row.therapistId != therapistId || row.deleted || row.blocker || isCanceledStatus(row)) continue;
    // The day includes its first moment and excludes the next day's. Appointments earlier today
    // than `now` stay in.
    if (row.start.isBefore(dayStart) || !row.start.isBefore(dayEnd)) continue;
    today << item;
  }
  // The stable sort keeps the incoming order for equal starts.
  std::stable_sort(today.begin(), today.end(), [](const auto& a, const auto& b) {
    return a.appointment->start.isBefore(b.appointment->start);
  });
  return today;
}

// The index functions below expect this result, since their neighbours are simply the adjacent
// entries.
QList<AppointmentWithDetails> prescriptionSequence(const QList<AppointmentWithDetails>& prescriptionAppointments) {
  QList<AppointmentWithDetails> sequence;
  for (const auto& item : prescriptionAppointments)
    if (!item.appointment->deleted && !isCanceledStatus(item.appointment)) sequence << item;
  std::stable_sort(sequence.begin(), sequence.end(), [](const auto& a, const auto& b) {
    return a.appointment->start.compareInstant(b.appointment->start) < 0;
  });
  return sequence;
}

int prescriptionIndex(const QList<AppointmentWithDetails>& sequence, std::optional<qint64> shownId) {
  // Needed because an empty id would otherwise equal the first row that has no id.
  if (!shownId) return -1;
  for (int i = 0; i < sequence.size(); ++i)
    if (sequence[i].appointment->id == shownId) return i;
  return -1;
}

// The first entry, and the -1 that stands for not found, have no predecessor.
std::optional<AppointmentWithDetails> previousInPrescription(const QList<AppointmentWithDetails>& sequence,
                                                             int index) {
  if (index < 1 || index > sequence.size()) return std::nullopt;
  return sequence[index - 1];
}

// The lower bound matters: with -1, index + 1 would be 0 and the first entry would pass as the
// next one.
std::optional<AppointmentWithDetails> nextInPrescription(const QList<AppointmentWithDetails>& sequence, int index) {
  if (index < 0 || index + 1 >= sequence.size()) return std::nullopt;
  return sequence[index + 1];
}

// Only negative indexes are sorted out, so the index should come from prescriptionIndex on the
// same sequence. It counts from 0, the label from 1: index 1 of 5 reads "2. von 5 Terminen".
std::optional<QString> prescriptionPositionLabel(const QList<AppointmentWithDetails>& sequence, int index) {
  if (index < 0 || sequence.size() < 2) return std::nullopt;
  return QString::number(index + 1) + QStringLiteral(". von ") + QString::number(sequence.size()) +
         QStringLiteral(" Terminen");
}

}  // namespace tolvane
