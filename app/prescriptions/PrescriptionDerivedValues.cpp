// The editor's derived values and the operations on them: edit entry with
// the billed lock, the statutory keys and the completeness input, the
// notices, the page values, the treatment selection with counts and roles,
// and the test for unsaved changes.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/GkvDeadlines.h"
#include "appointments/PrescriptionCompleteness.h"
#include "appointments/PrescriptionListRules.h"
#include "appointments/PrescriptionNotices.h"
#include "appointments/TherapistRoles.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {

// Makes an empty text equal to an unset one in the comparisons below. It does not trim, so callers
// that want blanks to count as empty trim first.
std::optional<QString> filledOrNone(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Drops inner white space as well as outer: "A 12 3" becomes "A123".
QString withoutWhiteSpace(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

}  // namespace

// ---- edit entry and the billed lock

void PrescriptionDetailViewModel::startEditing(bool highlightMissing) {
  // A billed prescription shows its notice and stays as it is: neither the marking, the edit mode
  // nor the focus changes.
  if (blockIfBilled()) return;
  // Lives to the end of the method, so the marking, the edit mode and the focus request fall into
  // one batch.
  Batch batch(*this);
  set(&PrescriptionEditorState::highlightMissingFields, highlightMissing);
  PrescriptionDetailState::Changes c;
  c.prescriptionEditMode = true;
  emitChanges(c);
  // The default place to start. A caller that wants another field, such as a chip of the
  // completeness card, has to ask for it after this call.
  requestFocus(RxField::numberOfAppointments);
}

// True means that the caller must stop, and that the user has already been told. A message given
// replaces the general text about editing, so other locked operations can name themselves.
bool PrescriptionDetailViewModel::blockIfBilled(std::optional<QString> message) {
  if (!state().hasBilledInvoice) return false;
  toast().showInfo(page(), message.value_or(BilledLockTexts::edit()));
  return true;
}

bool PrescriptionDetailViewModel::hasScan() const {
  // The rule is a function of the state in rxform. This method and the other one-line ones here
  // only pass the state on, so a change to such a rule belongs there.
  return rxform::hasScan(state());
}

bool PrescriptionDetailViewModel::isStatutoryPrescription() const {
  return rxform::isStatutoryPrescription(state());
}

bool PrescriptionDetailViewModel::appliesStatutoryDefaults() const {
  return rxform::appliesStatutoryDefaults(state());
}

std::optional<QString> PrescriptionDetailViewModel::coPaymentStatusKey() const {
  return rxform::coPaymentStatusKey(state());
}

std::optional<QString> PrescriptionDetailViewModel::prescriptionCategoryKey() const {
  return rxform::prescriptionCategoryKey(state());
}

// Reads the form as it stands, typed texts included, and not the stored row, so the result follows
// each edit before it is saved. The issue date is the one value taken from the shown prescription.
PrescriptionCompleteness PrescriptionDetailViewModel::currentCompleteness() const {
  const auto& s = state();
  const Prescription* shown = shownPrescription();
  PrescriptionCompleteness c;
  c.hasScan = hasScan();
  // An issue date wins over the form's date, so the date counts as present even while the form's
  // own is empty.
  c.date = shown && shown->issueDate ? shown->issueDate : s.date;
  c.numberOfAppointments = wholeNumberOfText(text(RxField::numberOfAppointments));
  c.insuranceType = s.insuranceType;
  c.insuranceCompany = text(RxField::insuranceCompany);
  c.diagnosis = text(RxField::diagnosis);
  c.firstName = text(RxField::firstName);
  c.lastName = text(RxField::lastName);
  c.birthDate = s.birthDate;
  c.street = text(RxField::patientStreet);
  c.houseNumber = text(RxField::patientHouseNumber);
  c.zipCode = text(RxField::patientZipCode);
  c.city = text(RxField::patientCity);
  c.doctor = text(RxField::doctor);
  c.doctorPhone = text(RxField::officePhone);
  c.doctorStreet = text(RxField::officeStreet);
  c.doctorHouseNumber = text(RxField::officeHouseNumber);
  c.doctorZipCode = text(RxField::officeZipCode);
  c.doctorCity = text(RxField::officeCity);
  c.statutoryChecks = isStatutoryPrescription();
  c.hasCategory = prescriptionCategoryKey().has_value();
  c.hasCoPaymentStatus = coPaymentStatusKey().has_value();
  c.bsnr = text(RxField::doctorBsnr);
  c.lanr = text(RxField::doctorLanr);
  c.icd10Code = text(RxField::icd10Code);
  c.indicationKey = text(RxField::indicationKey);
  // With no form type chosen the code is required, just as on a GKV form; choosing a type outside
  // that group lifts the requirement.
  c.icd10Required = !s.formType || isGkvFormType(s.formType);
  return c;
}

// Worked out anew from the draft at each call, so a field leaves the set as soon as it is filled.
// Which fields take part at all is decided by fields().
QSet<PrescriptionRequiredField> PrescriptionDetailViewModel::missingFieldsOfDraft() const {
  QSet<PrescriptionRequiredField> missing;
  for (const auto& pair : currentCompleteness().fields())
    if (!pair.filled) missing.insert(pair.field);
  return missing;
}

// Gathers what one section of the form needs to draw itself and to report back. The values are
// read at the time of the call, while the setters act on the editor whenever they are run later.
PrescriptionSectionInput PrescriptionDetailViewModel::sectionInput(PrescriptionDetailsPart part, bool showsCoPaymentPill) {
  PrescriptionSectionInput in;
  in.part = part;
  // Marks appear only when a single part is shown and editing was started with the marking on.
  // Otherwise markedFields keeps its default and the completeness is not worked out.
  if (part != PrescriptionDetailsPart::all && state().highlightMissingFields) in.markedFields = missingFieldsOfDraft();
  if (part == PrescriptionDetailsPart::sheetHeader && showsCoPaymentPill) in.coPaymentPill = headerCoPaymentPill();
  in.state = state();
  in.editor = this;
  // A text without a number gives 0. The clamp comes before the narrowing to int, so 3000000000
  // becomes 2147483647 instead of wrapping to some other number.
  in.numberOfAppointments = int(std::clamp<qint64>(
      wholeNumberOfText(text(RxField::numberOfAppointments)).value_or(0), 0, std::numeric_limits<int>::max()));
  in.selectableTherapyTypes = selectableTherapyTypes();
  in.showTherapyTypeChoice = showTherapyTypeChoice();
  in.unitsPerAppointmentShown = unitsPerAppointmentShown();
  in.isPhysiotherapy = isPhysiotherapy();
  in.gkvEnabled = state().gkvEnabled;
  in.privateInsuranceOffered = state().privateInsuranceOffered;
  in.isFollowUp = shownPrescription() && shownPrescription()->isFollowUp;
  in.showsValidUntil = showsValidUntil();
  in.validUntilShown = validUntilShown();
  in.validUntilMissing = !state().validUntil;
  // A section can keep these functions longer than the editor lives. The QPointer turns null when
  // the editor is destroyed, and each function then does nothing. Capturing this instead would
  // leave them with a dangling pointer.
  QPointer<PrescriptionDetailViewModel> self(this);
  in.setDate = [self](std::optional<DateTime> d) { if (self) self->setDate(d); };
  in.setBirthDate = [self](std::optional<DateTime> d) { if (self) self->setBirthDate(d); };
  in.setAccidentDate = [self](std::optional<DateTime> d) { if (self) self->setAccidentDate(d); };
  in.setValidUntil = [self](std::optional<DateTime> d) { if (self) self->setValidUntil(d); };
  in.setFormType = [self](std::optional<PrescriptionFormType> t) { if (self) self->setFormType(t); };
  in.setInsuranceType = [self](std::optional<InsuranceType> t) { if (self) self->setInsuranceType(t); };
  in.setTherapyType = [self](std::optional<AppointmentType> t) { if (self) self->setTherapyType(t); };
  in.setAccidentInsurer = [self](std::optional<qint64> id) { if (self) self->setAccidentInsurer(id); };
  in.setUnitsPerAppointment = [self](std::optional<qint64> u) { if (self) self->setUnitsPerAppointment(u); };
  in.startEditing = [self](bool highlight) { if (self) self->startEditing(highlight); };
  return in;
}

QList<PrescriptionNotice> PrescriptionDetailViewModel::prescriptionNotices() const {
  const Prescription* shown = shownPrescription();
  // Must stay ahead of the call below, which reads the patient without a test: a shown
  // prescription has to come with a loaded patient.
  if (!shown) return {};
  QList<Appointment> appointments;
  for (const auto& a : state().appointments) appointments << a->appointment;
  return prescriptionNoticesFor(*shown, appointments, state().patient->patient.coPaymentExemptUntil, state().gkvEnabled, now(),
                                state().therapyReportDates);
}

// ---- page values

std::optional<PrescriptionWithDetails> PrescriptionDetailViewModel::freshShownPrescription() const {
  // Looks up the shown prescription in the patient's list and prefers that copy, so that it agrees
  // with the list when a status is derived from both. Without a match the shown one itself is
  // returned.
  const auto& shown = state().prescription;
  if (!shown) return std::nullopt;
  // The test for an id comes first because two unset ids compare equal: without it, an unsaved
  // prescription would match the first row that has no id.
  for (const auto& item : state().patientPrescriptions)
    if (shown->prescription->id && item.prescription->id == shown->prescription->id) return item;
  return *shown;
}

// Each early return names a reason against collecting: nothing shown, not statutory, an orphan, a
// status other than "liable", or an exempt patient. The age is tested last, as it needs the date
// worked out just before.
bool PrescriptionDetailViewModel::isCoPaymentCollectible() const {
  const Prescription* shown = shownPrescription();
  if (!shown) return false;
  const Patient& patient = state().patient->patient;
  if (!isStatutoryPrescription() || isOrphanPrescription(*shown)) return false;
  if (coPaymentStatusKey() != QLatin1String("liable") || patient.coPaymentExempt) return false;
  // The age counts on the day of the prescription, with today only as the last resort. A patient
  // who was 17 on the issue date and is 18 now still owes nothing for it.
  const DateTime on = shown->issueDate ? *shown->issueDate : shown->date ? *shown->date : now();
  return !isUnder18On(patient.birthDate ? patient.birthDate : shown->birthDate, on);
}

QList<AppointmentType> PrescriptionDetailViewModel::selectableTherapyTypes() const {
  return rxform::selectableTherapyTypes(state());
}

bool PrescriptionDetailViewModel::showTherapyTypeChoice() const {
  return rxform::showTherapyTypeChoice(state());
}

QList<PrescriptionWithDetails> PrescriptionDetailViewModel::otherPrescriptionsOfPatient() const {
  const Prescription* shown = shownPrescription();
  QList<PrescriptionWithDetails> out;
  for (const auto& item : state().patientPrescriptions) {
    const Prescription& p = item.prescription;
    if (p.deleted) continue;
    // The shown prescription is left out by id. One without an id cannot be found in the list, so
    // then nothing is left out here.
    if (shown && shown->id && p.id == shown->id) continue;
    // An orphan is listed only while it has booked units; an empty one would offer nothing to look
    // at.
    if (isOrphanPrescription(p) && bookedUnitsOf(item) <= 0) continue;
    out << item;
  }
  // Stands in for an unset date, so that undated prescriptions come last in the order from newest
  // to oldest.
  const DateTime missing = DateTime::local(1900, 1, 1);
  // The stable sort keeps prescriptions of the same day, and the undated ones, in the order of the
  // patient's list.
  std::stable_sort(out.begin(), out.end(), [&missing](const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) {
    return a.prescription->date.value_or(missing).isAfter(b.prescription->date.value_or(missing));
  });
  return out;
}

int PrescriptionDetailViewModel::unitsPerAppointmentOfDraft() const {
  // A number chosen in the draft wins. Otherwise it follows from the shown prescription and the
  // office, either of which may be null here.
  if (state().unitsPerAppointment) return int(*state().unitsPerAppointment);
  return tolvane::unitsPerAppointment(shownPrescription(), state().office ? &*state().office : nullptr);
}

int PrescriptionDetailViewModel::unitsPerAppointmentShown() const {
  return rxform::unitsPerAppointmentShown(state());
}

std::optional<PrescriptionStatus> PrescriptionDetailViewModel::shownPrescriptionStatus() const {
  const auto fresh = freshShownPrescription();
  if (!fresh) return std::nullopt;
  // Takes all the patient's prescriptions and invoices along with the row itself, and the row
  // comes from that same list where possible.
  return derivePrescriptionStatus(state().patientPrescriptions, state().allInvoices, *fresh, now());
}

// A future prescription sets the first flag. A current one sets the second, but only if it carries
// an activation and would not be current without it. In all other cases both keep their defaults.
ActivationState PrescriptionDetailViewModel::activationState() const {
  const auto status = shownPrescriptionStatus();
  if (status == PrescriptionStatus::future) return {true, false};
  const Prescription* shown = shownPrescription();
  if (status == PrescriptionStatus::current && shown && shown->activatedAt)
    return {false, !wouldStayCurrentWithoutActivation()};
  return {};
}

// Answers by trial: takes the activation off a copy of the list, asks which prescriptions are then
// open per therapy type, and looks for this one among them. Without an id it could not be found
// again, so the answer is false.
bool PrescriptionDetailViewModel::wouldStayCurrentWithoutActivation() const {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id) return false;
  const qint64 id = *shown->id;
  // The trial goes through whole lists, so its answer is kept and used again while the id, the
  // prescriptions and the invoices are the ones it was worked out for.
  if (activationMemo_ && activationMemo_->prescriptionId == id &&
      records::sameList(activationMemo_->prescriptions, state().patientPrescriptions) &&
      records::sameList(activationMemo_->invoices, state().allInvoices))
    return activationMemo_->answer;
  ++activationComputations_;
  // Only this local list changes. The row is replaced by a changed copy, so the state keeps the
  // activation.
  QList<PrescriptionWithDetails> withoutActivation = state().patientPrescriptions;
  for (auto& item : withoutActivation) {
    if (item.prescription->id != id) continue;
    Prescription::Changes c;
    // An explicit empty optional clears the date; a change that is not set would leave it as it
    // is.
    c.activatedAt = std::optional<DateTime>();
    item.prescription = item.prescription->copyWith(c);
  }
  const auto open = openPrescriptionsPerTherapyType(state().allInvoices, withoutActivation, now());
  const bool answer = std::any_of(open.cbegin(), open.cend(),
                                  [id](const PrescriptionWithDetails& item) { return item.prescription->id == id; });
  // Stores the lists the answer rests on, not the altered copy, because the next call compares
  // them with the state.
  activationMemo_ = ActivationMemo{id, state().patientPrescriptions, state().allInvoices, answer};
  return answer;
}

std::optional<QDate> PrescriptionDetailViewModel::overdueValidityEnd() const {
  const auto fresh = freshShownPrescription();
  // The end date is given only once the validity is overdue, so no value means either that nothing
  // is shown or that there is nothing to warn about.
  if (!fresh || !statutoryValidityOverdue(*fresh, state().patientPrescriptions, state().allInvoices, now())) return std::nullopt;
  QList<DateTime> starts;
  // Only the counted appointments have a say in the end date, not all that belong to the
  // prescription.
  for (const auto& a : countedAppointmentsOf(*fresh)) starts << a.start;
  return prescriptionValidityEnd(fresh->prescription, starts);
}

std::optional<DateTime> PrescriptionDetailViewModel::validUntilShown() const {
  return rxform::validUntilShown(state());
}

bool PrescriptionDetailViewModel::showsValidUntil() const {
  return rxform::showsValidUntil(state());
}

bool PrescriptionDetailViewModel::showsRemedyRoles() const {
  return rxform::showsRemedyRoles(state());
}

RemedyRole PrescriptionDetailViewModel::remedyRoleOfTreatment(const Treatment& treatment) const {
  return rxform::remedyRoleOfTreatment(state(), treatment);
}

std::optional<QString> PrescriptionDetailViewModel::remedyRoleLabel(const Treatment& treatment) const {
  return rxform::remedyRoleLabel(state(), treatment);
}

std::optional<CoPaymentPillState> PrescriptionDetailViewModel::headerCoPaymentPill() const {
  return rxform::headerCoPaymentPill(state());
}

// ---- treatment selection, counts and roles

void PrescriptionDetailViewModel::toggleRemedyRole(const Treatment& treatment) {
  // Roles are kept by treatment id, so a treatment without one has no place to store its role.
  if (!treatment.id) return;
  QHash<qint64, QString> roles = state().remedyRoles;
  // Turns round the role in effect, not the stored entry: a treatment that has no entry yet but
  // counts as primary becomes supplementary on the first call. Every role other than primary turns
  // to primary.
  roles.insert(*treatment.id, remedyRoleOfTreatment(treatment) == RemedyRole::primary ? QStringLiteral("supplementary")
                                                                                        : QStringLiteral("primary"));
  set(&PrescriptionEditorState::remedyRoles, roles);
}

void PrescriptionDetailViewModel::setTreatmentCount(qint64 treatmentId, qint64 count) {
  const auto& selected = state().selectedTreatments;
  // An initial consultation stays at 1 whatever count is asked for; setSelectedTreatments keeps
  // the same rule.
  const bool initial = std::any_of(selected.cbegin(), selected.cend(), [treatmentId](const Treatment& t) {
    return t.id == treatmentId && t.initialConsultation;
  });
  QHash<qint64, qint64> counts = state().selectedTreatmentCounts;
  // The lowest count is 1, so asking for 0 does not remove a treatment. That goes through
  // setSelectedTreatments.
  counts.insert(treatmentId, initial ? 1 : std::max<qint64>(count, 1));
  Batch batch(*this);
  set(&PrescriptionEditorState::treatmentsTouched, true);
  // The touched mark set in this batch lets followTreatmentCounts replace the number of
  // appointments of an existing prescription.
  PrescriptionDetailState::Changes c;
  c.selectedTreatmentCounts = counts;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setSelectedTreatments(const QList<Treatment>& treatments) {
  const QHash<qint64, qint64>& present = state().selectedTreatmentCounts;
  // The starting count for newly chosen treatments, at least 1. With 6 in the field, a new
  // treatment gets 6, one already chosen with 4 keeps 4, and an initial consultation gets 1.
  const qint64 fromField = std::max<qint64>(wholeNumberOfText(text(RxField::numberOfAppointments)).value_or(1), 1);
  // Filled from nothing, so the counts of treatments no longer chosen drop out.
  QHash<qint64, qint64> counts;
  for (const auto& t : treatments) {
    // A treatment without an id stays selected but has no entry; followTreatmentCounts takes it as
    // 1.
    if (!t.id) continue;
    counts.insert(*t.id, t.initialConsultation ? 1 : present.value(*t.id, fromField));
  }
  Batch batch(*this);
  set(&PrescriptionEditorState::treatmentsTouched, true);
  // Treatments and counts go out in one change, so that the new selection is not seen with the old
  // counts.
  PrescriptionDetailState::Changes c;
  c.selectedTreatments = treatments;
  c.selectedTreatmentCounts = counts;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setTherapyType(std::optional<AppointmentType> type) {
  // Choosing the same type again must not emit a change or touch the treatments.
  if (type == state().therapyType) return;
  Batch batch(*this);
  PrescriptionDetailState::Changes c;
  c.therapyType = type;
  emitChanges(c);
  // No type counts as physiotherapy, the same reading hasUnsavedChanges uses.
  const AppointmentType kind = type.value_or(AppointmentType::physiotherapie);
  const QList<Treatment> ofKind = treatmentsOfKind(state().selectedTreatments, kind);
  // Treatments of another kind leave the selection. If none does, the call is skipped, since it
  // would mark the treatments as touched although they stayed the same.
  if (ofKind.size() != state().selectedTreatments.size()) setSelectedTreatments(ofKind);
}

void PrescriptionDetailViewModel::setAccidentInsurer(std::optional<qint64> id) {
  // Set on each call, so clearing the insurer counts as the user's choice too.
  accidentInsurerChosenByUser_ = true;
  PrescriptionDetailState::Changes c;
  c.accidentInsurerId = id;
  emitChanges(c);
}

void PrescriptionDetailViewModel::focusLastNameField(const QString&) { requestFocus(RxField::lastName); }

// Brings the number of appointments in line with the treatment counts. Orphan prescriptions and an
// empty selection leave the field alone.
void PrescriptionDetailViewModel::followTreatmentCounts() {
  const Prescription* shown = shownPrescription();
  if (shown && isOrphanPrescription(*shown)) return;
  const auto& selected = state().selectedTreatments;
  if (selected.isEmpty()) return;
  const auto typed = wholeNumberOfText(text(RxField::numberOfAppointments));
  // On an existing prescription a number of at least 1 stands until the treatments are touched. On
  // a new draft, or after a touch, the counts overwrite what was typed.
  if (shown && typed && *typed >= 1 && !state().treatmentsTouched) return;
  qint64 highest = 0;
  // The highest count decides, not the sum: 6 and 4 give 6.
  for (const auto& t : selected)
    highest = std::max(highest, t.id ? state().selectedTreatmentCounts.value(*t.id, 1) : 1);
  setText(RxField::numberOfAppointments, QString::number(highest));
}

// One row per treatment that has an id, with a count of 1 where none is held.
QHash<qint64, Json> PrescriptionDetailViewModel::treatmentLinkRows() const {
  QHash<qint64, Json> rows;
  for (const auto& t : state().selectedTreatments) {
    if (!t.id) continue;
    const auto role = state().remedyRoles.constFind(*t.id);
    // A treatment without a chosen role gets an explicit null, so the key is present in each row.
    rows.insert(*t.id, Json{{"count", state().selectedTreatmentCounts.value(*t.id, 1)},
                            {"remedy_role", role == state().remedyRoles.cend() ? Json() : Json(role->toStdString())}});
  }
  return rows;
}

// ---- unsaved changes

bool PrescriptionDetailViewModel::hasUnsavedChanges() const {
  // Compares group by group and stops at the first difference. For a stored prescription, a new
  // form field needs its own comparison here; otherwise editing it alone would report nothing
  // unsaved.
  const auto& s = state();
  // A new draft has no row to compare with, so its fingerprint is held against the one taken at
  // the start. Until that is taken, nothing counts as changed.
  if (!s.prescription) return state().initialFormFingerprint && formFingerprint() != *state().initialFormFingerprint;
  const PrescriptionWithDetails& stored = *s.prescription;
  const Patient& patient = s.patient->patient;
  // As the form was filled: the patient's values where the row names none.
  const Prescription p = withPatientFallback(stored.prescription, patient);

  // Patient insurance.
  if (patient.insuranceNumber.value_or(QString()).trimmed() != text(RxField::insuranceNumber).trimmed()) return true;
  // The parser takes JSON, so the stored text is wrapped and an unset one becomes null. Comparing
  // the parsed values means that only a different status counts, not a different spelling of it.
  if (state().insuredStatus != parseInsuredStatus(patient.insuredStatus ? Json(patient.insuredStatus->toStdString()) : Json()))
    return true;
  // Unset and empty count as the same here.
  if (state().insurerIk.value_or(QString()) != patient.insurerIk.value_or(QString())) return true;
  // Kind of prescription.
  if (calendarDayOf(s.date) != calendarDayOf(p.date) || calendarDayOf(s.birthDate) != calendarDayOf(p.birthDate) ||
      calendarDayOf(s.accidentDate) != calendarDayOf(p.accidentDate) ||
      calendarDayOf(s.validUntil) != calendarDayOf(p.validUntil))
    return true;
  if (s.insuranceType != insuranceTypeOfPrescription(p)) return true;
  if (s.formType != prescriptionFormTypeFromText(p.formType)) return true;
  // A draft without a type equals a stored physiotherapy, so leaving the choice open on such a row
  // is no change.
  if (s.therapyType.value_or(AppointmentType::physiotherapie) != therapyKindFromText(p.therapyType)) return true;
  // Treatments: ids, counts (as the form holds them) and roles.
  QSet<qint64> storedIds, chosenIds;
  // Sets, so the order of the treatments does not matter. Those without an id are not compared.
  for (const auto& t : stored.treatments)
    if (t.id) storedIds.insert(*t.id);
  for (const auto& t : s.selectedTreatments)
    if (t.id) chosenIds.insert(*t.id);
  // Has to come before the loop, which visits only the chosen ids: once both sets are equal, it
  // covers the stored ones too.
  if (storedIds != chosenIds) return true;
  // The setters hold initial consultations at 1, so the stored counts go through the same rule
  // first. Otherwise a row that stores another count could look changed without any edit.
  const auto storedCounts = treatmentCountsWithInitialConsultation(stored.treatments, stored.treatmentCounts);
  for (const qint64 id : chosenIds) {
    // A missing count reads as 1 on both sides, so a row without counts equals a form showing 1.
    if (storedCounts.value(id, 1) != s.selectedTreatmentCounts.value(id, 1)) return true;
    if (stored.remedyRoles.value(id) != state().remedyRoles.value(id)) return true;
  }
  // A captured image not yet saved.
  if (state().scanImageBytes) return true;
  // Whole numbers.
  if (wholeNumberOfText(text(RxField::numberOfAppointments)) != p.numberOfAppointments ||
      wholeNumberOfText(text(RxField::frequencyMin)) != p.frequencyPerWeekMin ||
      wholeNumberOfText(text(RxField::frequencyMax)) != p.frequencyPerWeekMax)
    return true;
  // Texts as typed (an unset text reads as the null string); read by value,
  // as the packed ones give them.
  const std::pair<RxField, QString> typed[] = {
      {RxField::insuranceCompany, *p.insuranceCompany}, {RxField::diagnosis, *p.diagnosis},
      {RxField::firstName, *p.firstName},               {RxField::lastName, *p.lastName},
      {RxField::patientZipCode, *p.patientZipCode},     {RxField::patientCity, *p.patientCity},
      {RxField::patientStreet, *p.patientStreet},       {RxField::patientHouseNumber, *p.patientHouseNumber},
      {RxField::doctor, *p.doctor},                     {RxField::additionalDoctor, *p.additionalDoctor},
      {RxField::officePhone, *p.officePhone},           {RxField::officeFax, *p.officeFax},
      {RxField::officeName, *p.officeName},             {RxField::officeZipCode, *p.officeZipCode},
      {RxField::officeCity, *p.officeCity},             {RxField::officeStreet, *p.officeStreet},
      {RxField::officeHouseNumber, *p.officeHouseNumber}};
  // Compared without trimming: a trailing space typed after a name counts as a change, unlike in
  // the codes below. Qt treats the null and the empty string as equal, so an unset column matches
  // an empty field.
  for (const auto& [key, column] : typed)
    if (column != text(key)) return true;
  // Codes, trimmed on the form.
  const std::pair<RxField, QString> codes[] = {
      {RxField::doctorBsnr, *p.doctorBsnr},     {RxField::doctorLanr, *p.doctorLanr},
      {RxField::icd10Code, *p.icd10Code},       {RxField::indicationKey, *p.indicationKey},
      {RxField::approvalMark, *p.approvalMark}, {RxField::caseNumber, *p.caseNumber}};
  for (const auto& [key, column] : codes)
    if (column != text(key).trimmed()) return true;
  // Choices and switches.
  if (state().prescriptionCategory != p.prescriptionCategory || state().coPaymentStatus != p.coPaymentStatus || state().urgent != p.urgent ||
      state().interruptionMark != p.interruptionMark || state().therapyReportRequested != p.therapyReportRequested ||
      state().homeVisit != p.homeVisit || state().accidentMark != p.accidentMark || state().bvgSer != p.bvgSer ||
      state().extendedOutpatientPhysio != p.extendedOutpatientPhysio || state().selfPayTreatmentId != p.selfPayTreatmentId ||
      state().selfPayCount != p.selfPayCount || state().unitsPerAppointment != p.unitsPerAppointment)
    return true;
  if (calendarDayOf(approvalDateIfMarked()) != calendarDayOf(p.approvalDate)) return true;
  // Normalised texts.
  if (normalizedLeadSymptoms() != normalizeLeadSymptoms(p.leadSymptoms)) return true;
  // Both sides are trimmed and then emptied to no value, so unset, empty and blank texts are all
  // the same.
  if (leadSymptomTextOrNull() != filledOrNone(p.leadSymptomText.value_or(QString()).trimmed())) return true;
  if (filledOrNone(text(RxField::therapyGoals).trimmed()) != filledOrNone(p.therapyGoals.value_or(QString()).trimmed()))
    return true;
  // The typed number is compared without white space and in capitals: typing "ab 12" over a stored
  // "AB12" is no change.
  if (filledOrNone(withoutWhiteSpace(text(RxField::personnelNumber)).toUpper()) !=
      filledOrNone(p.personnelNumber.value_or(QString())))
    return true;
  return false;
}

}  // namespace tolvane
