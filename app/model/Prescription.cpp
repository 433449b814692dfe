/*
 * Translates prescription rows and their treatment links between the backend's JSON and the
 * in-memory structs, and derives form type, category and co-payment status. Reading a prescription
 * opens the encrypted row first, then three helpers fill separate groups of fields through one
 * shared column reader. Writing runs three matching helpers over the same groups and encrypts the
 * finished object last. A new column therefore needs a line in a read helper and in its write
 * twin, or its value is lost on the round trip. Edits go through copyWith, which takes values as
 * given; the lead symptoms and the accident mark are normalised on reading and again on writing.
 */
#include "model/Prescription.h"

#include "core/JsonRead.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"

#include <tuple>

namespace tolvane {

namespace {

// One name serves opening the row, reading it and encrypting it, so both directions address the
// cipher under the same table.
const QString kPrescription = QStringLiteral("prescription");
// Goes to the row reader only: the link rows pass through no cipher.
const QString kPrescriptionTreatment = QStringLiteral("prescription_treatment");

// For members without an empty state, such as the booleans and the key list. T is deduced from
// both arguments, so the field and the value inside the change must have exactly the same type.
template <typename T>
void applyPrescriptionChange(T& field, const std::optional<T>& change) {
  // Presence is tested, not the value: a change holding false or an empty list still overwrites
  // the field.
  if (change) field = *change;
}
// The row's optional members are compact (no room beside their value): the
// practice's 40,000 rows are held as shared rows and once more in the
// prescriptions' list with their details.
template <typename T>
void applyPrescriptionChange(CompactOptional<T>& field,
                             const std::optional<typename CompactOptional<T>::Optional>& change) {
  // Only the outer optional is tested. What it holds is an optional itself, so an empty inner one
  // is assigned and clears the field. A caller who wants to clear must build that inner empty
  // value: assigning std::nullopt to the change empties the outer level, which means keep.
  if (change) field = *change;
}

// A missing or unrecognised text parses to an empty optional, which equals no enum value, so the
// answer is false without a check of its own.
bool namesFormType(const std::optional<QString>& text, PrescriptionFormType wanted) {
  return prescriptionFormTypeFromText(text) == wanted;
}

// A list gives the text form of each element; anything else nothing.
QStringList textsOfList(const Json* v) {
  QStringList out;
  // A null pointer, a JSON null and a value that is no list all end as the empty list. The
  // difference is not kept: toJson writes [] for each of them.
  if (v == nullptr || !v->is_array()) return out;
  for (const Json& e : *v) out << jsonValueText(e);
  return out;
}

Json textList(const QStringList& list) {
  // Made an array explicitly, because a default-constructed Json is null and an empty list would
  // then go out as null instead of [].
  Json out = Json::array();
  for (const QString& s : list) out.push_back(toStd(s));
  return out;
}

}  // namespace

// Collects the accepted letters first, then rebuilds them in fixed order: "B, a+b" is collected as
// "bab" and returned as "ab". The result normalises to itself, so applying this on reading and
// again on writing does no harm.
std::optional<QString> normalizeLeadSymptoms(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString letters;
  for (const QChar c : text->toLower()) {
    if (c.isSpace()) continue;
    if (c == u',' || c == u';' || c == u'+' || c == u'/' || c == u'&') continue;
    // One foreign character rejects the whole text, not just itself: "a, x" gives nothing rather
    // than "a".
    if (c != u'a' && c != u'b' && c != u'c') return std::nullopt;
    letters += c;
  }
  // A text of separators only, such as " , ", counts as unset, so callers never receive an empty
  // string.
  if (letters.isEmpty()) return std::nullopt;
  QString out;
  // Walking the alphabet instead of the input gives the order and removes duplicates in one pass.
  for (const QChar c : {QChar(u'a'), QChar(u'b'), QChar(u'c')}) {
    if (letters.contains(c)) out += c;
  }
  return out;
}

// Only surrounding blanks are forgiven: " 2 " gives "2", while "02", "4" and an empty text give
// nothing.
std::optional<QString> normalizeAccidentMark(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  if (t == u"1" || t == u"2" || t == u"3") return t;
  return std::nullopt;
}

// ------------------------------------------------------------ Prescription

namespace {

// Kinds: A = int6, N = int3, T = lenient text, S = lenient timestamp in
// local time, D = lenient date, B = boolean (absent false), B1 = exactly true.
struct PrescriptionColumns {
  // Held by reference, so the reader must outlive this helper; fromJson keeps both as locals until
  // the last column is read.
  const RowReader& r;
  auto T(const char* key) const { return r.lenientTextOrNull(key); }
  auto S(const char* key) const { return r.timestampOrNull(key, TimeConv::ToLocal); }
  auto D(const char* key) const { return r.dateOrNull(key); }
  auto B(const char* key) const { return r.boolOr(key, false); }
};

// The insured, the doctors and the practice as the form names them.
void readPrescriptionParties(const PrescriptionColumns& c, Prescription& p) {
  // Name and address are the prescription's own copy from the row; nothing is looked up through
  // patient_id.
  p.insuredType = c.T("insured_type");
  p.insuranceCompany = c.T("insurance_company");
  p.firstName = c.T("first_name");
  p.lastName = c.T("last_name");
  // Read as a date, without the conversion to local time that the timestamps get; writeDate is its
  // counterpart on the way out.
  p.birthDate = c.D("birth_date");
  p.patientStreet = c.T("patient_street");
  p.patientHouseNumber = c.T("patient_house_number");
  p.patientZipCode = c.T("patient_zip_code");
  p.patientCity = c.T("patient_city");
  p.diagnosis = c.T("diagnosis");
  p.doctor = c.T("doctor");
  p.additionalDoctor = c.T("additional_doctor");
  p.officeName = c.T("office_name");
  p.officeStreet = c.T("office_street");
  p.officeHouseNumber = c.T("office_house_number");
  p.officeZipCode = c.T("office_zip_code");
  p.officeCity = c.T("office_city");
  p.officePhone = c.T("office_phone");
  p.officeFax = c.T("office_fax");
}

// The scan, the row's state and the form's codes.
void readPrescriptionForm(const PrescriptionColumns& c, Prescription& p) {
  p.scanImagePath = c.T("scan_image_path");
  p.scanImageUrl = c.T("scan_image_url");
  p.deleted = c.B("deleted");
  p.manuallyBillable = c.B("manually_billable");
  // Fetched as the raw element, since the column holds a list and the single-value readers do not
  // fit.
  p.dismissedPatientDiffKeys = textsOfList(c.r.find("dismissed_patient_diff_keys"));
  p.noMoreAppointmentsConfirmedAt = c.S("no_more_appointments_confirmed_at");
  p.confirmNoAppointmentsToken = c.T("confirm_no_appointments_token");
  p.anamnesisCompletedAt = c.S("anamnesis_completed_at");
  p.billingClosedAt = c.S("billing_closed_at");
  p.type = c.T("type");
  p.prescriptionCategory = c.T("prescription_category");
  p.issueDate = c.D("issue_date");
  p.doctorBsnr = c.T("doctor_bsnr");
  p.doctorLanr = c.T("doctor_lanr");
  p.indicationKey = c.T("indication_key");
  p.icd10Code = c.T("icd10_code");
  p.approvalMark = c.T("approval_mark");
  p.coPaymentStatus = c.T("co_payment_status");
  p.unitsPerAppointment = c.r.int3("units_per_appointment");
  {
    // Both columns are needed before the form type is known: the backend spreads one in-memory
    // value over the two.
    const auto formType = c.T("form_type");
    const auto formVariant = c.T("form_variant");
    // Only the pair "other" and "bundeswehr" is folded into one value. "other" with no variant
    // stays "other", and any further variant is not kept: the row is written back with
    // form_variant null.
    if (namesFormType(formType, PrescriptionFormType::other) &&
        namesFormType(formVariant, PrescriptionFormType::bundeswehr)) {
      p.formType = storedName(PrescriptionFormType::bundeswehr);
    } else {
      // The text is kept as it came, even when no form type matches it, so an unknown key survives
      // a round trip. isStatutoryForm then falls back to the patient's insurance.
      p.formType = formType;
    }
  }
}

// The therapy, the accident, the co-payment and the course of the treatment.
void readPrescriptionTherapy(const PrescriptionColumns& c, Prescription& p) {
  p.therapyType = c.T("therapy_type");
  p.accidentDate = c.D("accident_date");
  p.caseNumber = c.T("case_number");
  p.accidentInsurerId = c.r.int3("accident_insurer_id");
  p.isFollowUp = c.B("is_follow_up");
  p.urgent = c.B("urgent");
  p.interruptionMark = c.T("interruption_mark");
  p.frequencyPerWeekMin = c.r.int6("frequency_per_week_min");
  p.frequencyPerWeekMax = c.r.int6("frequency_per_week_max");
  p.validUntil = c.D("valid_until");
  p.coPaymentCollectedCents = c.r.int6("co_payment_collected_cents");
  p.coPaymentCollectedAt = c.S("co_payment_collected_at");
  p.coPaymentClarifiedAt = c.S("co_payment_clarified_at");
  p.activatedAt = c.S("activated_at");
  p.selfPayTreatmentId = c.r.int3("self_pay_treatment_id");
  p.selfPayCount = c.r.int3("self_pay_count");
  p.coPaymentReceiptNumber = c.T("co_payment_receipt_number");
  p.coPaymentReminderSentAt = c.S("co_payment_reminder_sent_at");
  p.coPaymentAttempts = c.T("co_payment_attempts");
  p.treatmentAbortedAt = c.S("treatment_aborted_at");
  p.abortReason = c.T("abort_reason");
  p.imported = c.r.exactlyTrue("imported");
  // Normalised here so that a row just read holds either nothing or ordered letters: "c,a" becomes
  // "ac". A stored text with a foreign character reads as unset, and the next toJson writes null
  // for it.
  p.leadSymptoms = normalizeLeadSymptoms(c.T("lead_symptoms"));
  p.leadSymptomText = c.T("lead_symptom_text");
  p.therapyReportRequested = c.r.exactlyTrue("therapy_report_requested");
  p.homeVisit = c.r.exactlyTrue("home_visit");
  p.approvalDate = c.D("approval_date");
  p.accidentMark = normalizeAccidentMark(c.T("accident_mark"));
  p.bvgSer = c.r.exactlyTrue("bvg_ser");
  p.therapyGoals = c.T("therapy_goals");
  p.doctorConsultFrequencyAt = c.D("doctor_consult_frequency_at");
  p.doctorConsultFrequencyNote = c.T("doctor_consult_frequency_note");
  p.doctorConsultGroupAt = c.D("doctor_consult_group_at");
  p.doctorConsultGroupNote = c.T("doctor_consult_group_note");
  p.correctionLog = c.T("correction_log");
  p.videoTherapyExcluded = c.r.exactlyTrue("video_therapy_excluded");
  p.extendedOutpatientPhysio = c.r.exactlyTrue("extended_outpatient_physio");
  p.personnelNumber = c.T("personnel_number");
  p.gkvBundleHandedOverAt = c.S("gkv_bundle_handed_over_at");
}

// Every key is set even when its field is empty, so a cleared value reaches the backend as null
// instead of being left out.
void writePrescriptionParties(const Prescription& p, Json& m) {
  m["insured_type"] = jsonOrNull(p.insuredType);
  m["insurance_company"] = jsonOrNull(p.insuranceCompany);
  m["first_name"] = jsonOrNull(p.firstName);
  m["last_name"] = jsonOrNull(p.lastName);
  m["birth_date"] = writeDate(p.birthDate);
  m["patient_street"] = jsonOrNull(p.patientStreet);
  m["patient_house_number"] = jsonOrNull(p.patientHouseNumber);
  m["patient_zip_code"] = jsonOrNull(p.patientZipCode);
  m["patient_city"] = jsonOrNull(p.patientCity);
  m["diagnosis"] = jsonOrNull(p.diagnosis);
  m["doctor"] = jsonOrNull(p.doctor);
  m["additional_doctor"] = jsonOrNull(p.additionalDoctor);
  m["office_name"] = jsonOrNull(p.officeName);
  m["office_street"] = jsonOrNull(p.officeStreet);
  m["office_house_number"] = jsonOrNull(p.officeHouseNumber);
  m["office_zip_code"] = jsonOrNull(p.officeZipCode);
  m["office_city"] = jsonOrNull(p.officeCity);
  m["office_phone"] = jsonOrNull(p.officePhone);
  m["office_fax"] = jsonOrNull(p.officeFax);
}

// issue_date goes out as the full text of its local midnight, without zone.
Json localMidnight(const std::optional<DateTime>& d) {
  if (!d) return nullptr;
  // The time of day is cut before formatting: a value of 5 March 2024, 14:30 goes out as midnight
  // of 5 March 2024.
  return toStd(d->dateOnly().toIso8601String());
}

void writePrescriptionForm(const Prescription& p, Json& m) {
  // Judged from the parsed name once, because the answer decides both form_type and form_variant
  // below.
  const bool bundeswehr = namesFormType(p.formType, PrescriptionFormType::bundeswehr);
  m["scan_image_path"] = jsonOrNull(p.scanImagePath);
  m["scan_image_url"] = jsonOrNull(p.scanImageUrl);
  m["deleted"] = p.deleted;
  m["manually_billable"] = p.manuallyBillable;
  m["dismissed_patient_diff_keys"] = textList(p.dismissedPatientDiffKeys);
  m["no_more_appointments_confirmed_at"] = writeTimestamp(p.noMoreAppointmentsConfirmedAt);
  m["confirm_no_appointments_token"] = jsonOrNull(p.confirmNoAppointmentsToken);
  m["anamnesis_completed_at"] = writeTimestamp(p.anamnesisCompletedAt);
  m["billing_closed_at"] = writeTimestamp(p.billingClosedAt);
  m["type"] = jsonOrNull(p.type);
  m["prescription_category"] = jsonOrNull(p.prescriptionCategory);
  m["issue_date"] = localMidnight(p.issueDate);
  m["doctor_bsnr"] = jsonOrNull(p.doctorBsnr);
  m["doctor_lanr"] = jsonOrNull(p.doctorLanr);
  m["indication_key"] = jsonOrNull(p.indicationKey);
  m["icd10_code"] = jsonOrNull(p.icd10Code);
  m["approval_mark"] = jsonOrNull(p.approvalMark);
  m["co_payment_status"] = jsonOrNull(p.coPaymentStatus);
  m["units_per_appointment"] = jsonOrNull(p.unitsPerAppointment);
  // Reverses the folding in readPrescriptionForm: "bundeswehr" in memory leaves as "other" plus
  // the variant "bundeswehr".
  if (bundeswehr) {
    m["form_type"] = toStd(storedName(PrescriptionFormType::other));
    m["form_variant"] = toStd(storedName(PrescriptionFormType::bundeswehr));
  } else {
    m["form_type"] = jsonOrNull(p.formType);
    // Must be written as null, not skipped. If a prescription changed from "bundeswehr" to "other"
    // kept its former variant on the row, the next read would turn it back into "bundeswehr".
    m["form_variant"] = nullptr;
  }
}

void writePrescriptionTherapy(const Prescription& p, Json& m) {
  m["therapy_type"] = jsonOrNull(p.therapyType);
  m["accident_date"] = writeDate(p.accidentDate);
  m["case_number"] = jsonOrNull(p.caseNumber);
  m["accident_insurer_id"] = jsonOrNull(p.accidentInsurerId);
  m["is_follow_up"] = p.isFollowUp;
  m["urgent"] = p.urgent;
  m["interruption_mark"] = jsonOrNull(p.interruptionMark);
  m["frequency_per_week_min"] = jsonOrNull(p.frequencyPerWeekMin);
  m["frequency_per_week_max"] = jsonOrNull(p.frequencyPerWeekMax);
  m["valid_until"] = writeDate(p.validUntil);
  m["co_payment_collected_cents"] = jsonOrNull(p.coPaymentCollectedCents);
  m["co_payment_collected_at"] = writeTimestamp(p.coPaymentCollectedAt);
  m["co_payment_clarified_at"] = writeTimestamp(p.coPaymentClarifiedAt);
  m["activated_at"] = writeTimestamp(p.activatedAt);
  m["self_pay_treatment_id"] = jsonOrNull(p.selfPayTreatmentId);
  m["self_pay_count"] = jsonOrNull(p.selfPayCount);
  m["co_payment_receipt_number"] = jsonOrNull(p.coPaymentReceiptNumber);
  m["co_payment_reminder_sent_at"] = writeTimestamp(p.coPaymentReminderSentAt);
  m["co_payment_attempts"] = jsonOrNull(p.coPaymentAttempts);
  m["treatment_aborted_at"] = writeTimestamp(p.treatmentAbortedAt);
  m["abort_reason"] = jsonOrNull(p.abortReason);
  m["imported"] = p.imported;
  // Normalised again because copyWith stores the caller's text as given; "B, a" in the field is
  // written as "ab".
  m["lead_symptoms"] = jsonOrNull(normalizeLeadSymptoms(p.leadSymptoms));
  m["lead_symptom_text"] = jsonOrNull(p.leadSymptomText);
  m["therapy_report_requested"] = p.therapyReportRequested;
  m["home_visit"] = p.homeVisit;
  m["approval_date"] = writeDate(p.approvalDate);
  // Same reason as for the lead symptoms: a mark set through copyWith has not been checked before
  // this point.
  m["accident_mark"] = jsonOrNull(normalizeAccidentMark(p.accidentMark));
  m["bvg_ser"] = p.bvgSer;
  m["therapy_goals"] = jsonOrNull(p.therapyGoals);
  m["doctor_consult_frequency_at"] = writeDate(p.doctorConsultFrequencyAt);
  m["doctor_consult_frequency_note"] = jsonOrNull(p.doctorConsultFrequencyNote);
  m["doctor_consult_group_at"] = writeDate(p.doctorConsultGroupAt);
  m["doctor_consult_group_note"] = jsonOrNull(p.doctorConsultGroupNote);
  m["correction_log"] = jsonOrNull(p.correctionLog);
  m["video_therapy_excluded"] = p.videoTherapyExcluded;
  m["extended_outpatient_physio"] = p.extendedOutpatientPhysio;
  m["personnel_number"] = jsonOrNull(p.personnelNumber);
  m["gkv_bundle_handed_over_at"] = writeTimestamp(p.gkvBundleHandedOverAt);
}

}  // namespace

Prescription Prescription::fromJson(const Json& input) {
  // Stays a named local because row is bound to what it yields, and the reader and the columns are
  // built on row in turn. All of them must live until the three helpers have returned.
  const FieldCipher::OpenedRow opened = FieldCipher::instance().openRow(kPrescription, input);
  const Json& row = *opened;
  const RowReader r(row, kPrescription);
  const PrescriptionColumns c{r};
  Prescription p;
  p.id = r.int6("id");
  // createdAt has no empty state, so a row without a usable value takes the current time. Two
  // reads of such a row can then differ under operator==.
  p.createdAt = r.timestampOrNow("created_at", TimeConv::ToLocal);
  p.date = c.S("date");
  p.patientId = r.int6("patient_id");
  p.officeId = r.int6("office_id");
  p.numberOfAppointments = r.int6("number_of_appointments");
  // The three helpers fill disjoint fields and read none that another has set, so their order is
  // free.
  readPrescriptionParties(c, p);
  readPrescriptionForm(c, p);
  readPrescriptionTherapy(c, p);
  return p;
}

Json Prescription::toJson() const {
  Json m = Json::object();
  // A prescription without an id yet sends null here.
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  m["date"] = writeTimestamp(date);
  m["patient_id"] = jsonOrNull(patientId);
  m["office_id"] = jsonOrNull(officeId);
  m["number_of_appointments"] = jsonOrNull(numberOfAppointments);
  // The 6 keys set above, 19 from the parties, 21 from the form and 39 from the therapy make up
  // the 85 the header states; adding a column changes that sum.
  writePrescriptionParties(*this, m);
  writePrescriptionForm(*this, m);
  writePrescriptionTherapy(*this, m);
  // Has to stay the last step: a key put into the object after this call would go out without
  // having passed the cipher.
  return FieldCipher::instance().encryptRow(kPrescription, m);
}

Prescription Prescription::copyWith(const Changes& c) const {
  // Starting from a full copy keeps whatever Changes does not offer, such as id, createdAt,
  // deleted and imported. Each member of Changes needs its own line below; one without a line
  // would compile and be ignored silently.
  Prescription p = *this;
  applyPrescriptionChange(p.manuallyBillable, c.manuallyBillable);
  applyPrescriptionChange(p.dismissedPatientDiffKeys, c.dismissedPatientDiffKeys);
  applyPrescriptionChange(p.isFollowUp, c.isFollowUp);
  applyPrescriptionChange(p.videoTherapyExcluded, c.videoTherapyExcluded);
  applyPrescriptionChange(p.date, c.date);
  applyPrescriptionChange(p.numberOfAppointments, c.numberOfAppointments);
  applyPrescriptionChange(p.diagnosis, c.diagnosis);
  applyPrescriptionChange(p.doctor, c.doctor);
  applyPrescriptionChange(p.billingClosedAt, c.billingClosedAt);
  applyPrescriptionChange(p.prescriptionCategory, c.prescriptionCategory);
  applyPrescriptionChange(p.coPaymentStatus, c.coPaymentStatus);
  applyPrescriptionChange(p.unitsPerAppointment, c.unitsPerAppointment);
  // Takes the in-memory key, so "bundeswehr" is passed directly; the split into two columns
  // happens in toJson alone.
  applyPrescriptionChange(p.formType, c.formType);
  applyPrescriptionChange(p.frequencyPerWeekMin, c.frequencyPerWeekMin);
  applyPrescriptionChange(p.frequencyPerWeekMax, c.frequencyPerWeekMax);
  applyPrescriptionChange(p.validUntil, c.validUntil);
  applyPrescriptionChange(p.coPaymentCollectedCents, c.coPaymentCollectedCents);
  applyPrescriptionChange(p.coPaymentCollectedAt, c.coPaymentCollectedAt);
  applyPrescriptionChange(p.activatedAt, c.activatedAt);
  applyPrescriptionChange(p.coPaymentReceiptNumber, c.coPaymentReceiptNumber);
  applyPrescriptionChange(p.coPaymentReminderSentAt, c.coPaymentReminderSentAt);
  applyPrescriptionChange(p.coPaymentAttempts, c.coPaymentAttempts);
  // Related fields are not coupled: clearing treatmentAbortedAt leaves abortReason standing unless
  // the caller clears that as well.
  applyPrescriptionChange(p.treatmentAbortedAt, c.treatmentAbortedAt);
  applyPrescriptionChange(p.abortReason, c.abortReason);
  applyPrescriptionChange(p.doctorConsultFrequencyAt, c.doctorConsultFrequencyAt);
  applyPrescriptionChange(p.doctorConsultFrequencyNote, c.doctorConsultFrequencyNote);
  applyPrescriptionChange(p.doctorConsultGroupAt, c.doctorConsultGroupAt);
  applyPrescriptionChange(p.doctorConsultGroupNote, c.doctorConsultGroupNote);
  applyPrescriptionChange(p.correctionLog, c.correctionLog);
  applyPrescriptionChange(p.urgent, c.urgent);
  applyPrescriptionChange(p.therapyReportRequested, c.therapyReportRequested);
  applyPrescriptionChange(p.homeVisit, c.homeVisit);
  applyPrescriptionChange(p.bvgSer, c.bvgSer);
  applyPrescriptionChange(p.extendedOutpatientPhysio, c.extendedOutpatientPhysio);
  applyPrescriptionChange(p.insuredType, c.insuredType);
  applyPrescriptionChange(p.insuranceCompany, c.insuranceCompany);
  applyPrescriptionChange(p.firstName, c.firstName);
  applyPrescriptionChange(p.lastName, c.lastName);
  applyPrescriptionChange(p.birthDate, c.birthDate);
  applyPrescriptionChange(p.patientStreet, c.patientStreet);
  applyPrescriptionChange(p.patientHouseNumber, c.patientHouseNumber);
  applyPrescriptionChange(p.patientZipCode, c.patientZipCode);
  applyPrescriptionChange(p.patientCity, c.patientCity);
  applyPrescriptionChange(p.additionalDoctor, c.additionalDoctor);
  applyPrescriptionChange(p.officeName, c.officeName);
  applyPrescriptionChange(p.officeStreet, c.officeStreet);
  applyPrescriptionChange(p.officeHouseNumber, c.officeHouseNumber);
  applyPrescriptionChange(p.officeZipCode, c.officeZipCode);
  applyPrescriptionChange(p.officeCity, c.officeCity);
  applyPrescriptionChange(p.officePhone, c.officePhone);
  applyPrescriptionChange(p.officeFax, c.officeFax);
  applyPrescriptionChange(p.scanImagePath, c.scanImagePath);
  applyPrescriptionChange(p.scanImageUrl, c.scanImageUrl);
  applyPrescriptionChange(p.issueDate, c.issueDate);
  applyPrescriptionChange(p.doctorBsnr, c.doctorBsnr);
  applyPrescriptionChange(p.doctorLanr, c.doctorLanr);
  applyPrescriptionChange(p.indicationKey, c.indicationKey);
  applyPrescriptionChange(p.icd10Code, c.icd10Code);
  applyPrescriptionChange(p.approvalMark, c.approvalMark);
  applyPrescriptionChange(p.therapyType, c.therapyType);
  applyPrescriptionChange(p.accidentDate, c.accidentDate);
  applyPrescriptionChange(p.caseNumber, c.caseNumber);
  applyPrescriptionChange(p.accidentInsurerId, c.accidentInsurerId);
  applyPrescriptionChange(p.interruptionMark, c.interruptionMark);
  applyPrescriptionChange(p.selfPayTreatmentId, c.selfPayTreatmentId);
  applyPrescriptionChange(p.selfPayCount, c.selfPayCount);
  // Not normalised here, unlike in fromJson. Until it is written and read again, a copy may hold
  // "B, a" where the read row holds "ab", and operator== then reports them as different.
  applyPrescriptionChange(p.leadSymptoms, c.leadSymptoms);
  applyPrescriptionChange(p.leadSymptomText, c.leadSymptomText);
  applyPrescriptionChange(p.approvalDate, c.approvalDate);
  applyPrescriptionChange(p.accidentMark, c.accidentMark);
  applyPrescriptionChange(p.therapyGoals, c.therapyGoals);
  applyPrescriptionChange(p.personnelNumber, c.personnelNumber);
  return p;
}

// A recognised form type decides alone, whatever the patient's insurance says; the insurance is
// only the fallback.
bool Prescription::isStatutoryForm(const Patient& patient) const {
  const auto kind = prescriptionFormTypeFromText(formType);
  // Reached for an unset form type as well as for a text that names no known one.
  if (!kind) return isStatutoryInsurance(patient.insuranceType);
  return isStatutoryFormType(kind);
}

// ------------------------------------------------- Prescription treatment

PrescriptionTreatment PrescriptionTreatment::fromJson(const Json& row) {
  const RowReader r(row, kPrescriptionTreatment);
  PrescriptionTreatment t;
  t.id = r.int2("id");
  // Keeps the zone the text states instead of converting to local time as the prescription does.
  // toJson relies on that to write the value back as held.
  t.createdAt = r.timestampStrict("created_at", TimeConv::AsParsed);
  t.officeId = r.int1("office_id");
  t.prescriptionId = r.int1("prescription_id");
  t.treatmentId = r.int1("treatment_id");
  // A link without a count stands for one treatment, the same default the struct has.
  t.count = r.int3("count", 1);
  t.remedyRole = r.textOrNull("remedy_role");
  return t;
}

// Returned as built, without encryption, matching fromJson, which reads the row directly.
Json PrescriptionTreatment::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  // The three ids and the count are plain integers without an empty state, so they are written as
  // numbers, never as null.
  m["office_id"] = officeId;
  m["prescription_id"] = prescriptionId;
  m["treatment_id"] = treatmentId;
  m["count"] = count;
  m["remedy_role"] = jsonOrNull(remedyRole);
  return m;
}

// -------------------------------------------------------- Form-type rules

bool isStatutoryInsurance(const std::optional<QString>& insuranceType) {
  // The presence check comes first, so an unset insurance is never dereferenced. The comparison is
  // exact: "Law" or "law " would not count.
  return insuranceType && *insuranceType == storedName(InsuranceType::law);
}

// The answer depends on the current date, so it can turn from "exempt" to "liable" overnight
// without any change to the patient.
QString coPaymentStatusOf(const Patient& patient) {
  static const QString liable = QStringLiteral("liable");
  static const QString exempt = QStringLiteral("exempt");
  if (!patient.coPaymentExempt) return liable;
  // An exemption without an end date is taken as open-ended.
  if (!patient.coPaymentExemptUntil) return exempt;
  const DateTime& until = *patient.coPaymentExemptUntil;
  const DateTime today = DateTime::today();
  // Year, month and day are compared in that order and the time of day is left out. An end of 31
  // December 2024 against 1 January 2025 is settled by the year, 2024 < 2025, although its month
  // and day are larger.
  const auto untilDay = std::make_tuple(until.year(), until.month(), until.day());
  const auto todayDay = std::make_tuple(today.year(), today.month(), today.day());
  // Strictly less, so the last day itself still counts: until 30 June and today 30 June gives
  // "exempt", 1 July gives "liable".
  return untilDay < todayDay ? liable : exempt;
}

QString gkvPrescriptionCategoryOf(std::optional<PrescriptionFormType> formType) {
  // An empty optional equals no enum value, so a missing form type lands on "initial" without a
  // separate check.
  return formType == PrescriptionFormType::statutoryBlanko ? QStringLiteral("blanko") : QStringLiteral("initial");
}

// Never proposes the blank statutory or the Bundeswehr form; no insurance type leads to them, so
// they have to be set in another way.
std::optional<PrescriptionFormType> prescriptionFormTypeForInsurance(std::optional<InsuranceType> insuranceType) {
  if (!insuranceType) return std::nullopt;
  // Without a default branch, a compiler that checks switches over enums can point here when an
  // insurance type is added.
  switch (*insuranceType) {
    case InsuranceType::law: return PrescriptionFormType::statutory;
    case InsuranceType::private_: return PrescriptionFormType::private_;
    case InsuranceType::professionalAssociation: return PrescriptionFormType::professionalAssociation;
    // Self-payers have no form type of their own here and share "other".
    case InsuranceType::selfPayer:
    case InsuranceType::other: return PrescriptionFormType::other;
  }
  // Reached only by a value outside the listed cases; it gives the same answer as an unset
  // insurance.
  return std::nullopt;
}

}  // namespace tolvane
