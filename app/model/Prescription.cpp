#include "model/Prescription.h"

#include "core/JsonRead.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"

#include <tuple>

namespace tolvane {

namespace {

const QString kPrescription = QStringLiteral("prescription");
const QString kPrescriptionTreatment = QStringLiteral("prescription_treatment");

template <typename T>
void applyPrescriptionChange(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}
// The row's optional members are compact (no room beside their value): the
// practice's 40,000 rows are held as shared rows and once more in the
// prescriptions' list with their details.
template <typename T>
void applyPrescriptionChange(CompactOptional<T>& field, const std::optional<std::optional<T>>& change) {
  if (change) field = *change;
}

bool namesFormType(const std::optional<QString>& text, PrescriptionFormType wanted) {
  return prescriptionFormTypeFromText(text) == wanted;
}

// A list gives the text form of each element; anything else nothing.
QStringList textsOfList(const Json* v) {
  QStringList out;
  if (v == nullptr || !v->is_array()) return out;
  for (const Json& e : *v) out << jsonValueText(e);
  return out;
}

Json textList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(toStd(s));
  return out;
}

}  // namespace

std::optional<QString> normalizeLeadSymptoms(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString letters;
  for (const QChar c : text->toLower()) {
    if (c.isSpace()) continue;
    if (c == u',' || c == u';' || c == u'+' || c == u'/' || c == u'&') continue;
    if (c != u'a' && c != u'b' && c != u'c') return std::nullopt;
    letters += c;
  }
  if (letters.isEmpty()) return std::nullopt;
  QString out;
  for (const QChar c : {QChar(u'a'), QChar(u'b'), QChar(u'c')}) {
    if (letters.contains(c)) out += c;
  }
  return out;
}

std::optional<QString> normalizeAccidentMark(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  if (t == u"1" || t == u"2" || t == u"3") return t;
  return std::nullopt;
}

// ------------------------------------------------------------ Prescription

Prescription Prescription::fromJson(const Json& input) {
  const FieldCipher::OpenedRow opened = FieldCipher::instance().openRow(kPrescription, input);
  const Json& row = *opened;
  const RowReader r(row, kPrescription);
  // Kinds: A = int6, N = int3, T = lenient text, S = lenient timestamp in
  // local time, D = lenient date, B = boolean (absent false), B1 = exactly true.
  auto T = [&](const char* key) { return r.lenientTextOrNull(key); };
  auto S = [&](const char* key) { return r.timestampOrNull(key, TimeConv::ToLocal); };
  auto D = [&](const char* key) { return r.dateOrNull(key); };
  auto B = [&](const char* key) { return r.boolOr(key, false); };

  Prescription p;
  p.id = r.int6("id");
  p.createdAt = r.timestampOrNow("created_at", TimeConv::ToLocal);
  p.date = S("date");
  p.patientId = r.int6("patient_id");
  p.officeId = r.int6("office_id");
  p.numberOfAppointments = r.int6("number_of_appointments");
  p.insuredType = T("insured_type");
  p.insuranceCompany = T("insurance_company");
  p.firstName = T("first_name");
  p.lastName = T("last_name");
  p.birthDate = D("birth_date");
  p.patientStreet = T("patient_street");
  p.patientHouseNumber = T("patient_house_number");
  p.patientZipCode = T("patient_zip_code");
  p.patientCity = T("patient_city");
  p.diagnosis = T("diagnosis");
  p.doctor = T("doctor");
  p.additionalDoctor = T("additional_doctor");
  p.officeName = T("office_name");
  p.officeStreet = T("office_street");
  p.officeHouseNumber = T("office_house_number");
  p.officeZipCode = T("office_zip_code");
  p.officeCity = T("office_city");
  p.officePhone = T("office_phone");
  p.officeFax = T("office_fax");
  p.scanImagePath = T("scan_image_path");
  p.scanImageUrl = T("scan_image_url");
  p.deleted = B("deleted");
  p.manuallyBillable = B("manually_billable");
  p.dismissedPatientDiffKeys = textsOfList(r.find("dismissed_patient_diff_keys"));
  p.noMoreAppointmentsConfirmedAt = S("no_more_appointments_confirmed_at");
  p.confirmNoAppointmentsToken = T("confirm_no_appointments_token");
  p.anamnesisCompletedAt = S("anamnesis_completed_at");
  p.billingClosedAt = S("billing_closed_at");
  p.type = T("type");
  p.prescriptionCategory = T("prescription_category");
  p.issueDate = D("issue_date");
  p.doctorBsnr = T("doctor_bsnr");
  p.doctorLanr = T("doctor_lanr");
  p.indicationKey = T("indication_key");
  p.icd10Code = T("icd10_code");
  p.approvalMark = T("approval_mark");
  p.coPaymentStatus = T("co_payment_status");
  p.unitsPerAppointment = r.int3("units_per_appointment");
  {
    const auto formType = T("form_type");
    const auto formVariant = T("form_variant");
    if (namesFormType(formType, PrescriptionFormType::other) &&
        namesFormType(formVariant, PrescriptionFormType::bundeswehr)) {
      p.formType = storedName(PrescriptionFormType::bundeswehr);
    } else {
      p.formType = formType;
    }
  }
  p.therapyType = T("therapy_type");
  p.accidentDate = D("accident_date");
  p.caseNumber = T("case_number");
  p.accidentInsurerId = r.int3("accident_insurer_id");
  p.isFollowUp = B("is_follow_up");
  p.urgent = B("urgent");
  p.interruptionMark = T("interruption_mark");
  p.frequencyPerWeekMin = r.int6("frequency_per_week_min");
  p.frequencyPerWeekMax = r.int6("frequency_per_week_max");
  p.validUntil = D("valid_until");
  p.coPaymentCollectedCents = r.int6("co_payment_collected_cents");
  p.coPaymentCollectedAt = S("co_payment_collected_at");
  p.coPaymentClarifiedAt = S("co_payment_clarified_at");
  p.activatedAt = S("activated_at");
  p.selfPayTreatmentId = r.int3("self_pay_treatment_id");
  p.selfPayCount = r.int3("self_pay_count");
  p.coPaymentReceiptNumber = T("co_payment_receipt_number");
  p.coPaymentReminderSentAt = S("co_payment_reminder_sent_at");
  p.coPaymentAttempts = T("co_payment_attempts");
  p.treatmentAbortedAt = S("treatment_aborted_at");
  p.abortReason = T("abort_reason");
  p.imported = r.exactlyTrue("imported");
  p.leadSymptoms = normalizeLeadSymptoms(T("lead_symptoms"));
  p.leadSymptomText = T("lead_symptom_text");
  p.therapyReportRequested = r.exactlyTrue("therapy_report_requested");
  p.homeVisit = r.exactlyTrue("home_visit");
  p.approvalDate = D("approval_date");
  p.accidentMark = normalizeAccidentMark(T("accident_mark"));
  p.bvgSer = r.exactlyTrue("bvg_ser");
  p.therapyGoals = T("therapy_goals");
  p.doctorConsultFrequencyAt = D("doctor_consult_frequency_at");
  p.doctorConsultFrequencyNote = T("doctor_consult_frequency_note");
  p.doctorConsultGroupAt = D("doctor_consult_group_at");
  p.doctorConsultGroupNote = T("doctor_consult_group_note");
  p.correctionLog = T("correction_log");
  p.videoTherapyExcluded = r.exactlyTrue("video_therapy_excluded");
  p.extendedOutpatientPhysio = r.exactlyTrue("extended_outpatient_physio");
  p.personnelNumber = T("personnel_number");
  p.gkvBundleHandedOverAt = S("gkv_bundle_handed_over_at");
  return p;
}

Json Prescription::toJson() const {
  // issue_date goes out as the full text of its local midnight, without zone.
  auto localMidnight = [](const std::optional<DateTime>& d) -> Json {
    if (!d) return nullptr;
    return toStd(d->dateOnly().toIso8601String());
  };
  const bool bundeswehr = namesFormType(formType, PrescriptionFormType::bundeswehr);

  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  m["date"] = writeTimestamp(date);
  m["patient_id"] = jsonOrNull(patientId);
  m["office_id"] = jsonOrNull(officeId);
  m["number_of_appointments"] = jsonOrNull(numberOfAppointments);
  m["insured_type"] = jsonOrNull(insuredType);
  m["insurance_company"] = jsonOrNull(insuranceCompany);
  m["first_name"] = jsonOrNull(firstName);
  m["last_name"] = jsonOrNull(lastName);
  m["birth_date"] = writeDate(birthDate);
  m["patient_street"] = jsonOrNull(patientStreet);
  m["patient_house_number"] = jsonOrNull(patientHouseNumber);
  m["patient_zip_code"] = jsonOrNull(patientZipCode);
  m["patient_city"] = jsonOrNull(patientCity);
  m["diagnosis"] = jsonOrNull(diagnosis);
  m["doctor"] = jsonOrNull(doctor);
  m["additional_doctor"] = jsonOrNull(additionalDoctor);
  m["office_name"] = jsonOrNull(officeName);
  m["office_street"] = jsonOrNull(officeStreet);
  m["office_house_number"] = jsonOrNull(officeHouseNumber);
  m["office_zip_code"] = jsonOrNull(officeZipCode);
  m["office_city"] = jsonOrNull(officeCity);
  m["office_phone"] = jsonOrNull(officePhone);
  m["office_fax"] = jsonOrNull(officeFax);
  m["scan_image_path"] = jsonOrNull(scanImagePath);
  m["scan_image_url"] = jsonOrNull(scanImageUrl);
  m["deleted"] = deleted;
  m["manually_billable"] = manuallyBillable;
  m["dismissed_patient_diff_keys"] = textList(dismissedPatientDiffKeys);
  m["no_more_appointments_confirmed_at"] = writeTimestamp(noMoreAppointmentsConfirmedAt);
  m["confirm_no_appointments_token"] = jsonOrNull(confirmNoAppointmentsToken);
  m["anamnesis_completed_at"] = writeTimestamp(anamnesisCompletedAt);
  m["billing_closed_at"] = writeTimestamp(billingClosedAt);
  m["type"] = jsonOrNull(type);
  m["prescription_category"] = jsonOrNull(prescriptionCategory);
  m["issue_date"] = localMidnight(issueDate);
  m["doctor_bsnr"] = jsonOrNull(doctorBsnr);
  m["doctor_lanr"] = jsonOrNull(doctorLanr);
  m["indication_key"] = jsonOrNull(indicationKey);
  m["icd10_code"] = jsonOrNull(icd10Code);
  m["approval_mark"] = jsonOrNull(approvalMark);
  m["co_payment_status"] = jsonOrNull(coPaymentStatus);
  m["units_per_appointment"] = jsonOrNull(unitsPerAppointment);
  if (bundeswehr) {
    m["form_type"] = toStd(storedName(PrescriptionFormType::other));
    m["form_variant"] = toStd(storedName(PrescriptionFormType::bundeswehr));
  } else {
    m["form_type"] = jsonOrNull(formType);
    m["form_variant"] = nullptr;
  }
  m["therapy_type"] = jsonOrNull(therapyType);
  m["accident_date"] = writeDate(accidentDate);
  m["case_number"] = jsonOrNull(caseNumber);
  m["accident_insurer_id"] = jsonOrNull(accidentInsurerId);
  m["is_follow_up"] = isFollowUp;
  m["urgent"] = urgent;
  m["interruption_mark"] = jsonOrNull(interruptionMark);
  m["frequency_per_week_min"] = jsonOrNull(frequencyPerWeekMin);
  m["frequency_per_week_max"] = jsonOrNull(frequencyPerWeekMax);
  m["valid_until"] = writeDate(validUntil);
  m["co_payment_collected_cents"] = jsonOrNull(coPaymentCollectedCents);
  m["co_payment_collected_at"] = writeTimestamp(coPaymentCollectedAt);
  m["co_payment_clarified_at"] = writeTimestamp(coPaymentClarifiedAt);
  m["activated_at"] = writeTimestamp(activatedAt);
  m["self_pay_treatment_id"] = jsonOrNull(selfPayTreatmentId);
  m["self_pay_count"] = jsonOrNull(selfPayCount);
  m["co_payment_receipt_number"] = jsonOrNull(coPaymentReceiptNumber);
  m["co_payment_reminder_sent_at"] = writeTimestamp(coPaymentReminderSentAt);
  m["co_payment_attempts"] = jsonOrNull(coPaymentAttempts);
  m["treatment_aborted_at"] = writeTimestamp(treatmentAbortedAt);
  m["abort_reason"] = jsonOrNull(abortReason);
  m["imported"] = imported;
  m["lead_symptoms"] = jsonOrNull(normalizeLeadSymptoms(leadSymptoms));
  m["lead_symptom_text"] = jsonOrNull(leadSymptomText);
  m["therapy_report_requested"] = therapyReportRequested;
  m["home_visit"] = homeVisit;
  m["approval_date"] = writeDate(approvalDate);
  m["accident_mark"] = jsonOrNull(normalizeAccidentMark(accidentMark));
  m["bvg_ser"] = bvgSer;
  m["therapy_goals"] = jsonOrNull(therapyGoals);
  m["doctor_consult_frequency_at"] = writeDate(doctorConsultFrequencyAt);
  m["doctor_consult_frequency_note"] = jsonOrNull(doctorConsultFrequencyNote);
  m["doctor_consult_group_at"] = writeDate(doctorConsultGroupAt);
  m["doctor_consult_group_note"] = jsonOrNull(doctorConsultGroupNote);
  m["correction_log"] = jsonOrNull(correctionLog);
  m["video_therapy_excluded"] = videoTherapyExcluded;
  m["extended_outpatient_physio"] = extendedOutpatientPhysio;
  m["personnel_number"] = jsonOrNull(personnelNumber);
  m["gkv_bundle_handed_over_at"] = writeTimestamp(gkvBundleHandedOverAt);
  return FieldCipher::instance().encryptRow(kPrescription, m);
}

Prescription Prescription::copyWith(const Changes& c) const {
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
  applyPrescriptionChange(p.leadSymptoms, c.leadSymptoms);
  applyPrescriptionChange(p.leadSymptomText, c.leadSymptomText);
  applyPrescriptionChange(p.approvalDate, c.approvalDate);
  applyPrescriptionChange(p.accidentMark, c.accidentMark);
  applyPrescriptionChange(p.therapyGoals, c.therapyGoals);
  applyPrescriptionChange(p.personnelNumber, c.personnelNumber);
  return p;
}

bool Prescription::isStatutoryForm(const Patient& patient) const {
  const auto kind = prescriptionFormTypeFromText(formType);
  if (!kind) return isStatutoryInsurance(patient.insuranceType);
  return isStatutoryFormType(kind);
}

// ------------------------------------------------- Prescription treatment

PrescriptionTreatment PrescriptionTreatment::fromJson(const Json& row) {
  const RowReader r(row, kPrescriptionTreatment);
  PrescriptionTreatment t;
  t.id = r.int2("id");
  t.createdAt = r.timestampStrict("created_at", TimeConv::AsParsed);
  t.officeId = r.int1("office_id");
  t.prescriptionId = r.int1("prescription_id");
  t.treatmentId = r.int1("treatment_id");
  t.count = r.int3("count", 1);
  t.remedyRole = r.textOrNull("remedy_role");
  return t;
}

Json PrescriptionTreatment::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  m["office_id"] = officeId;
  m["prescription_id"] = prescriptionId;
  m["treatment_id"] = treatmentId;
  m["count"] = count;
  m["remedy_role"] = jsonOrNull(remedyRole);
  return m;
}

// -------------------------------------------------------- Form-type rules

bool isStatutoryInsurance(const std::optional<QString>& insuranceType) {
  return insuranceType && *insuranceType == storedName(InsuranceType::law);
}

QString coPaymentStatusOf(const Patient& patient) {
  static const QString liable = QStringLiteral("liable");
  static const QString exempt = QStringLiteral("exempt");
  if (!patient.coPaymentExempt) return liable;
  if (!patient.coPaymentExemptUntil) return exempt;
  const DateTime& until = *patient.coPaymentExemptUntil;
  const DateTime today = DateTime::today();
  const auto untilDay = std::make_tuple(until.year(), until.month(), until.day());
  const auto todayDay = std::make_tuple(today.year(), today.month(), today.day());
  return untilDay < todayDay ? liable : exempt;
}

QString gkvPrescriptionCategoryOf(std::optional<PrescriptionFormType> formType) {
  return formType == PrescriptionFormType::statutoryBlanko ? QStringLiteral("blanko") : QStringLiteral("initial");
}

std::optional<PrescriptionFormType> prescriptionFormTypeForInsurance(std::optional<InsuranceType> insuranceType) {
  if (!insuranceType) return std::nullopt;
  switch (*insuranceType) {
    case InsuranceType::law: return PrescriptionFormType::statutory;
    case InsuranceType::private_: return PrescriptionFormType::private_;
    case InsuranceType::professionalAssociation: return PrescriptionFormType::professionalAssociation;
    case InsuranceType::selfPayer:
    case InsuranceType::other: return PrescriptionFormType::other;
  }
  return std::nullopt;
}

}  // namespace tolvane
