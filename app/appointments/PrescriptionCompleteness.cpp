/*
 * A prescription is reduced to the values that matter for completeness, and these then become a
 * list of required fields, each marked as filled or not. The first step also settles which
 * conditional requirements apply, so the second needs nothing but the stored values. A requirement
 * that does not apply is left out of the list rather than reported as filled.
 */
#include "appointments/PrescriptionCompleteness.h"

#include "model/DomainRules.h"

namespace tolvane {

bool isFilledText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// A form type that can be read decides alone, and the insurance is then not looked at. Only a
// missing or unreadable one falls back to the insurance type, where an unknown insurance counts as
// not statutory.
bool completenessChecksStatutory(const std::optional<QString>& formType, std::optional<InsuranceType> insuranceType,
                                 bool withStatutoryFields) {
  if (!withStatutoryFields) return false;
  if (const auto type = prescriptionFormTypeFromText(formType)) return isStatutoryFormType(type);
  return insuranceType == InsuranceType::law;
}

// An unreadable form type demands the code, the stricter choice. The answer has an effect only
// where the statutory checks apply.
bool completenessNeedsIcd10(const std::optional<QString>& formType) {
  const auto type = prescriptionFormTypeFromText(formType);
  if (!type) return true;
  return *type == PrescriptionFormType::statutory || *type == PrescriptionFormType::statutoryBlanko ||
         *type == PrescriptionFormType::dischargeManagement;
}

PrescriptionCompleteness PrescriptionCompleteness::of(const Prescription& p, bool withStatutoryFields) {
  PrescriptionCompleteness c;
  c.hasScan = isFilledText(p.scanImageUrl) || isFilledText(p.scanImagePath);
  // The issue date takes precedence; the general date only stands in for it.
  c.date = p.issueDate ? p.issueDate : p.date;
  c.numberOfAppointments = p.numberOfAppointments;
  c.insuranceType = p.insuredType ? insuranceTypeFromText(*p.insuredType) : std::nullopt;
  c.insuranceCompany = p.insuranceCompany;
  c.diagnosis = p.diagnosis;
  c.firstName = p.firstName;
  c.lastName = p.lastName;
  c.birthDate = p.birthDate;
  c.street = p.patientStreet;
  c.houseNumber = p.patientHouseNumber;
  c.zipCode = p.patientZipCode;
  c.city = p.patientCity;
  c.doctor = p.doctor;
  c.doctorPhone = p.officePhone;
  c.doctorStreet = p.officeStreet;
  c.doctorHouseNumber = p.officeHouseNumber;
  c.doctorZipCode = p.officeZipCode;
  c.doctorCity = p.officeCity;
  // Reads the insurance type set above, so it has to stay after that assignment.
  c.statutoryChecks = completenessChecksStatutory(p.formType, c.insuranceType, withStatutoryFields);
  c.hasCategory = p.prescriptionCategory.has_value();
  c.hasCoPaymentStatus = p.coPaymentStatus.has_value();
  c.bsnr = p.doctorBsnr;
  c.lanr = p.doctorLanr;
  c.icd10Code = p.icd10Code;
  c.indicationKey = p.indicationKey;
  c.icd10Required = completenessNeedsIcd10(p.formType);
  return c;
}

QList<PrescriptionFieldState> PrescriptionCompleteness::fields() const {
  using F = PrescriptionRequiredField;
  QList<PrescriptionFieldState> out;
  out.append({F::scan, hasScan});
  out.append({F::date, date.has_value()});
  // A count of zero or less is treated like a missing one.
  out.append({F::numberOfAppointments, numberOfAppointments.value_or(0) > 0});
  out.append({F::insuranceType, insuranceType.has_value()});
  // The insurer is asked for only with statutory insurance, so the length of the list varies
  // between prescriptions.
  if (insuranceType == InsuranceType::law) out.append({F::insuranceCompany, isFilledText(insuranceCompany)});
  out.append({F::diagnosis, isFilledText(diagnosis)});
  out.append({F::patientName, isFilledText(firstName) && isFilledText(lastName)});
  out.append({F::birthDate, birthDate.has_value()});
  // One entry stands for all four parts: a missing house number alone marks the whole address as
  // not filled.
  out.append({F::patientAddress,
              isFilledText(street) && isFilledText(houseNumber) && isFilledText(zipCode) && isFilledText(city)});
  out.append({F::doctor, isFilledText(doctor)});
  out.append({F::doctorPhone, isFilledText(doctorPhone)});
  out.append({F::doctorAddress, isFilledText(doctorStreet) && isFilledText(doctorHouseNumber) &&
                                    isFilledText(doctorZipCode) && isFilledText(doctorCity)});
  if (statutoryChecks) {
    out.append({F::gkvPrescriptionCategory, hasCategory});
    out.append({F::gkvCoPayment, hasCoPaymentStatus});
    out.append({F::gkvBsnr, isFilledText(bsnr)});
    out.append({F::gkvLanr, isFilledText(lanr)});
    // Nested on purpose: an unreadable form type with private insurance requires the code by its
    // own rule, yet it is not listed because the statutory checks are off.
    if (icd10Required) out.append({F::gkvIcd10, isFilledText(icd10Code)});
    out.append({F::gkvDiagnosisGroup, isFilledText(indicationKey)});
  }
  return out;
}

PrescriptionFieldCheck prescriptionFieldCheck(const Prescription& prescription, bool gkvEnabled) {
  const PrescriptionCompleteness completeness = PrescriptionCompleteness::of(prescription, gkvEnabled);
  return PrescriptionFieldCheck{completeness.statutoryChecks, completeness.fields()};
}

}  // namespace tolvane
