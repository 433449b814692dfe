/*
 * Derives from the editor's state what the prescription form shows. Most answers follow one order:
 * the value chosen in the state, then the stored prescription or a default for a new statutory
 * one, then none. isStatutoryPrescription is the gate behind those defaults and behind the remedy
 * roles. overviewFormShape calls the other rules and joins their answers into one comparable key.
 */
#include "prescriptions/PrescriptionFormRules.h"

#include "appointments/GkvDeadlines.h"
#include "model/DomainRules.h"
#include "model/Prescription.h"
#include "prescriptions/PrescriptionEditorRules.h"

#include <QStringList>

#include <algorithm>

namespace tolvane::rxform {

namespace {

// The local calendar day, as the form's date fields show it.
QString dayKey(const std::optional<DateTime>& value) {
  // A missing day gets its own mark, so setting or clearing a date changes the key.
  if (!value) return QStringLiteral("-");
  // Converted before the day is taken: 23:30 UTC in a zone one hour ahead belongs to the next day.
  const DateTime local = value->toLocal();
  return QDate(local.year(), local.month(), local.day()).toString(Qt::ISODate);
}

}  // namespace

// The pointer is borrowed from the state's record; the caller does not own it.
const Prescription* shownRow(const PrescriptionEditorState& s) {
  return s.prescription ? s.prescription->prescription.get() : nullptr;
}

bool hasScan(const PrescriptionEditorState& s) {
  if (s.scanImageBytes) return true;
  const Prescription* p = shownRow(s);
  if (!p) return false;
  // An address or path made of blanks counts as no scan.
  return !p->scanImageUrl.value_or(QString()).trimmed().isEmpty() ||
         !p->scanImagePath.value_or(QString()).trimmed().isEmpty();
}

bool isPhysiotherapy(const PrescriptionEditorState& s) {
  // Without a chosen type the prescription counts as physiotherapy.
  return s.therapyType.value_or(AppointmentType::physiotherapie) == AppointmentType::physiotherapie;
}

bool isStatutoryPrescription(const PrescriptionEditorState& s) {
  if (!s.gkvEnabled) return false;
  // The insurance type is asked only while no form type is chosen. Once there is one it decides
  // alone, so a statutory insurance with a form type of another kind gives false.
  if (!s.formType) return s.insuranceType == InsuranceType::law;
  return isStatutoryFormType(s.formType);
}

bool appliesStatutoryDefaults(const PrescriptionEditorState& s) { return !s.prescription && isStatutoryPrescription(s); }

std::optional<QString> coPaymentStatusKey(const PrescriptionEditorState& s) {
  // A chosen status wins. A stored prescription without one gives none here, since the patient's
  // status is a default for new prescriptions only.
  if (s.coPaymentStatus) return s.coPaymentStatus;
  if (appliesStatutoryDefaults(s)) return coPaymentStatusOf(s.patient->patient);
  return std::nullopt;
}

std::optional<QString> prescriptionCategoryKey(const PrescriptionEditorState& s) {
  if (s.prescriptionCategory) return s.prescriptionCategory;
  if (appliesStatutoryDefaults(s)) return gkvPrescriptionCategoryOf(s.formType);
  return std::nullopt;
}

QList<AppointmentType> selectableTherapyTypes(const PrescriptionEditorState& s) {
  QList<AppointmentType> types = offeredTherapyTypes(s.teamProfessions);
  if (s.therapyType && !types.contains(*s.therapyType)) types << *s.therapyType;
  return types;
}

bool showTherapyTypeChoice(const PrescriptionEditorState& s) {
  const qsizetype offered = offeredTherapyTypes(s.teamProfessions).size();
  // The second test catches a chosen kind the team does not offer. One offered kind that is also
  // the chosen one gives 1 and 1, so no choice; one offered and another chosen gives 2 against 1,
  // so the choice is shown.
  return offered >= 2 || selectableTherapyTypes(s).size() > offered;
}

int unitsPerAppointmentShown(const PrescriptionEditorState& s) {
  if (s.unitsPerAppointment) return int(*s.unitsPerAppointment);
  const Prescription* shown = shownRow(s);
  const qint64 units = shown && shown->unitsPerAppointment ? *shown->unitsPerAppointment : 1;
  // Limits the stored units: 0 becomes 1 and 7 becomes 4; without a stored number the result is 1.
  return int(std::clamp<qint64>(units, 1, 4));
}

std::optional<DateTime> validUntilShown(const PrescriptionEditorState& s) {
  if (s.validUntil) return s.validUntil;
  const Prescription* shown = shownRow(s);
  // The stored issue day goes before the day in the form's state.
  const auto issue = calendarDayOf(shown && shown->issueDate ? shown->issueDate : s.date);
  const auto end = fixedValidityEnd(s.formType, issue);
  if (!end) return std::nullopt;
  // Local midnight, so that reading the local day back gives the same date.
  return DateTime::local(end->year(), end->month(), end->day());
}

bool showsValidUntil(const PrescriptionEditorState& s) {
  // This form type shows the field even while it is empty; the others need a date that is set.
  return s.formType == PrescriptionFormType::statutoryBlanko || s.validUntil.has_value();
}

bool showsRemedyRoles(const PrescriptionEditorState& s) {
  // The second test is not covered by the first: without a form type a statutory insurance is
  // enough for the first, but roles need a statutory form type.
  return isStatutoryPrescription(s) && isStatutoryFormType(s.formType);
}

RemedyRole remedyRoleOfTreatment(const PrescriptionEditorState& s, const Treatment& treatment) {
  return remedyRoleOf(treatment, s.remedyRoles);
}

std::optional<QString> remedyRoleLabel(const PrescriptionEditorState& s, const Treatment& treatment) {
  // No label at all, rather than a supplementary one, where roles do not apply.
  if (!showsRemedyRoles(s) || !isRemedyTreatment(treatment)) return std::nullopt;
  return remedyRoleOfTreatment(s, treatment) == RemedyRole::primary ? QStringLiteral("vorrangig")
                                                                    : QStringLiteral("ergänzend");
}

std::optional<CoPaymentPillState> headerCoPaymentPill(const PrescriptionEditorState& s) {
  const Prescription* shown = shownRow(s);
  // The pill needs a prescription that has an id, so a new one gets none.
  if (!shown || !shown->id || s.prescriptionEditMode) return std::nullopt;
  return coPaymentPillStateOf(s.gkvEnabled, s.patient->patient, shown);
}

// A group or field that starts to depend on another part of the state needs that part in this key;
// otherwise a change of it alone leaves the key, and whatever is compared by it, as before.
QString overviewFormShape(const PrescriptionEditorState& s) {
  QStringList parts;
  parts << (s.prescriptionEditMode ? QStringLiteral("edit") : QStringLiteral("view"));
  parts << (s.prescription && s.prescription->prescription->id ? QString::number(*s.prescription->prescription->id)
                                                              : QStringLiteral("new"));
  parts << (s.formType ? storedName(*s.formType) : QStringLiteral("-"));
  parts << (s.insuranceType ? storedName(*s.insuranceType) : QStringLiteral("-"));
  parts << (s.therapyType ? storedName(*s.therapyType) : QStringLiteral("-"));
  parts << dayKey(s.date) << dayKey(s.birthDate) << dayKey(s.validUntil);
  parts << (showsValidUntil(s) ? QStringLiteral("v") : QString()) << dayKey(validUntilShown(s));
  parts << (s.urgent ? QStringLiteral("u") : QString());
  parts << (showTherapyTypeChoice(s) ? QStringLiteral("t") : QString());
  for (const Treatment& t : s.selectedTreatments) {
    // A treatment without an id is looked up under -1, and a missing count reads as 1. Id 12 with
    // count 2 as a primary remedy gives "12x2vorrangig".
    const qint64 id = t.id.value_or(-1);
    parts << QString::number(id) + QLatin1Char('x') + QString::number(s.selectedTreatmentCounts.value(id, 1)) +
                 remedyRoleLabel(s, t).value_or(QString());
  }
  if (s.prescription) {
    const Prescription& p = s.prescription->prescription;
    parts << dayKey(p.doctorConsultFrequencyAt) << p.doctorConsultFrequencyNote.value_or(QString())
          << dayKey(p.doctorConsultGroupAt) << p.doctorConsultGroupNote.value_or(QString())
          << dayKey(p.treatmentAbortedAt) << p.abortReason.value_or(QString())
          << (p.videoTherapyExcluded ? QStringLiteral("vx") : QString());
  }
  return parts.join(QLatin1Char('|'));
}

}  // namespace tolvane::rxform
