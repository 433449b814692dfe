/*
 * Carries a patient's personal data from the stored record to a proposal in JSON and keeps the
 * small rules around it. masterDataAnswersOf fills the form's answers without trimming;
 * masterDataProposal trims them as it writes the keys. Coded values and the birth date use null
 * for "none", plain texts use "".
 */
#include "model/MasterDataProposal.h"


namespace tolvane {

namespace {

std::string proposalStd(const QString& text) { return text.toStdString(); }

QString proposalText(const std::optional<QString>& v) { return v.value_or(QString()); }

// Blank counts as none here, so a title of "  " is written as null, while a blank street becomes
// "".
Json proposalOptionalText(const std::optional<QString>& v) {
  if (!v || v->trimmed().isEmpty()) return Json();
  return proposalStd(v->trimmed());
}

}  // namespace

MasterDataAnswers masterDataAnswersOf(const Patient& p) {
  MasterDataAnswers a;
  if (p.title) a.title = *p.title;
  // The gender passes through its enumeration and comes back as the stored name; the title above
  // is copied even when it names no known value.
  if (p.gender && genderTypeFromStored(p.gender)) a.gender = storedName(*genderTypeFromStored(p.gender));
  a.firstName = p.firstName;
  a.lastName = p.lastName;
  // Only the calendar day is taken over; the time of day is dropped.
  if (p.birthDate) a.birthDate = QDate(p.birthDate->year(), p.birthDate->month(), p.birthDate->day());
  a.street = proposalText(p.street);
  a.houseNumber = proposalText(p.houseNumber);
  a.zip = proposalText(p.zip);
  a.city = proposalText(p.city);
  a.phone = proposalText(p.phoneNumber);
  a.email = proposalText(p.email);
  a.doctor = proposalText(p.doctor);
  a.availability = proposalText(p.availability);
  if (p.insuranceType) a.insuranceType = *p.insuranceType;
  a.insuranceCompany = proposalText(p.insuranceCompany);
  a.insuranceNumber = proposalText(p.insuranceNumber);
  a.beihilfe = p.beihilfe;
  a.insuredPerson = proposalText(p.insuredPerson);
  return a;
}

Json masterDataProposal(const MasterDataAnswers& a) {
  Json out = Json::object();
  out["title"] = proposalOptionalText(a.title);
  out["gender"] = proposalOptionalText(a.gender);
  out["first_name"] = proposalStd(a.firstName.trimmed());
  out["last_name"] = proposalStd(a.lastName.trimmed());
  // An invalid date is written as null like a missing one, so no empty text gets in where a reader
  // expects yyyy-MM-dd.
  out["birth_date"] = a.birthDate && a.birthDate->isValid() ? Json(proposalStd(a.birthDate->toString(Qt::ISODate))) : Json();
  out["street"] = proposalStd(a.street.trimmed());
  out["house_number"] = proposalStd(a.houseNumber.trimmed());
  out["zip"] = proposalStd(a.zip.trimmed());
  out["city"] = proposalStd(a.city.trimmed());
  out["phone_number"] = proposalStd(a.phone.trimmed());
  out["email"] = proposalStd(a.email.trimmed());
  out["doctor"] = proposalStd(a.doctor.trimmed());
  out["availability"] = proposalStd(a.availability.trimmed());
  out["insurance_type"] = proposalOptionalText(a.insuranceType);
  out["insurance_company"] = proposalStd(a.insuranceCompany.trimmed());
  out["insurance_number"] = proposalStd(a.insuranceNumber.trimmed());
  out["beihilfe"] = a.beihilfe;
  out["insured_person"] = proposalStd(a.insuredPerson.trimmed());
  return out;
}

bool isClearableProposalField(const QString& key) {
  // These are the JSON keys written by masterDataProposal, not member names: "phone_number"
  // matches, "phone" does not. A key renamed there must be renamed here too.
  static const QStringList keys = {"street",           "house_number",      "zip",
                                   "city",             "phone_number",      "email",
                                   "doctor",           "insurance_company", "insurance_number",
                                   "insured_person"};
  return keys.contains(key);
}

std::optional<PatientReferral> referralRow(qint64 officeId, qint64 patientId, const QString& name,
                                           const QString& phone, const QString& email) {
  // The name decides alone: without one, a given phone or e-mail is dropped as well.
  if (name.trimmed().isEmpty()) return std::nullopt;
  PatientReferral r;
  r.officeId = officeId;
  r.patientId = patientId;
  r.name = name.trimmed();
  if (!phone.trimmed().isEmpty()) r.phone = phone.trimmed();
  if (!email.trimmed().isEmpty()) r.email = email.trimmed();
  return r;
}

std::optional<TitleType> titleForFirstName(bool male, bool female) {
  // The order matters: with both flags set the male test wins. With neither set there is no
  // suggestion.
  if (male) return TitleType::herr;
  if (female) return TitleType::frau;
  return std::nullopt;
}

}  // namespace tolvane
