/*
 * Turns a patient row from the backend into a Patient and back, derives changed copies, and builds
 * the name that appointments show. Reading goes through FieldCipher first and a RowReader second;
 * writing builds a plain JSON object and, unless told otherwise, encrypts it as the last step.
 * Both directions name the table with the same constant and have to agree on the column keys.
 * Copies never touch the source: copyWith duplicates the record and lays the given changes over
 * it. The only state used beyond the arguments is the shared FieldCipher instance.
 */
#include "model/Patient.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

namespace tolvane {

namespace {

// Has the same text as Patient::kTable. openRow and encryptRow both receive it, so a change made
// for one direction alone would have rows written under a different name than they are read with.
const QString kPatient = QStringLiteral("patient");

// For fields whose type equals the type inside the change, such as QString with optional<QString>
// or bool with optional<bool>. T is deduced from both arguments, so a CompactOptional field paired
// with a std::optional change does not match here and falls to the overload below.
template <typename T>
void applyPatientChange(T& field, const std::optional<T>& change) {
  // Tests whether a change was given, not its value: a change holding false still overwrites a
  // flag that is true.
  if (change) field = *change;
}
// T is deduced from the field alone, because the nested Optional type cannot take part in
// deduction. For therapistId, a change holding 7 stores 7, a change holding an empty optional is
// still present and so clears the field, and an absent change leaves it as it was.
template <typename T>
void applyPatientChange(CompactOptional<T>& field,
                        const std::optional<typename CompactOptional<T>::Optional>& change) {
  if (change) field = *change;
}

}  // namespace

Patient Patient::fromJson(const Json& input) {
  // Stays a named local until the return: row is obtained by dereferencing it, and the reader
  // works on row down to the last column.
  const FieldCipher::OpenedRow opened = FieldCipher::instance().openRow(kPatient, input);
  const Json& row = *opened;
  const RowReader r(row, kPatient);
  Patient p;
  p.id = r.int2("id");
  p.title = r.textOrNull("title");
  p.gender = r.textOrNull("gender");
  p.location = r.lenientTextOrNull("location");
  // The two names are the texts read as required; the other texts may be null and then leave their
  // field unset.
  p.firstName = r.textRequired("first_name");
  p.lastName = r.textRequired("last_name");
  p.street = r.textOrNull("street");
  p.houseNumber = r.textOrNull("house_number");
  p.zip = r.textOrNull("zip");
  p.city = r.textOrNull("city");
  p.phoneNumber = r.textOrNull("phone_number");
  p.email = r.textOrNull("email");
  p.notes = r.textOrNull("notes");
  p.insuranceType = r.textOrNull("insurance_type");
  p.availability = r.textOrNull("availability");
  p.therapistId = r.int2("therapist_id");
  p.birthDate = r.dateOrNull("birth_date");
  // A plain number in the struct, unlike the other ids, so it goes through the reader call for
  // non-optional integers.
  p.officeId = r.int1("office_id");
  p.doctor = r.textOrNull("doctor");
  p.insuranceCompany = r.textOrNull("insurance_company");
  p.insuranceNumber = r.textOrNull("insurance_number");
  p.insurerId = r.int2("insurer_id");
  p.insurerIk = r.textOrNull("insurer_ik");
  p.insuredStatus = r.textOrNull("insured_status");
  p.coPaymentExempt = r.boolOr("co_payment_exempt", false);
  p.coPaymentExemptUntil = r.dateOrNull("co_payment_exempt_until");
  p.beihilfe = r.boolOr("beihilfe", false);
  p.insuredPerson = r.textOrNull("insured_person");
  p.imageUrl = r.textOrNull("image_url");
  // After decryption the earlier names are structured; the entity keeps their JSON text.
  if (!r.isNull("previous_names")) p.previousNames = jsonText(*r.find("previous_names"));
  p.createdAt = r.timestampOrNull("created_at", TimeConv::ToLocal);
  p.preferredTherapistGender = r.textOrNull("preferred_therapist_gender");
  // The contact switches fall back to true, while postal_dispatch, deceased and deleted fall back
  // to false. These fallbacks repeat the member defaults in the struct, so a patient built in code
  // and one read from a row without these values agree; change both together.
  p.birthdayGreetingsEnabled = r.boolOr("birthday_greetings_enabled", true);
  p.appointmentRemindersEnabled = r.boolOr("appointment_reminders_enabled", true);
  p.reviewRequestsEnabled = r.boolOr("review_requests_enabled", true);
  p.recallEmailsEnabled = r.boolOr("recall_emails_enabled", true);
  p.newsletterEnabled = r.boolOr("newsletter_enabled", true);
  p.postalDispatch = r.boolOr("postal_dispatch", false);
  p.deceased = r.boolOr("deceased", false);
  p.anamnesisFormId = r.int2("anamnesis_form_id");
  p.salutation = r.textOrNull("salutation");
  p.deleted = r.boolOr("deleted", false);
  return p;
}

// Mirrors fromJson key by key, with created_at as the one column left out. Unset optionals go out
// as an explicit null instead of being dropped, so a field cleared through copyWith shows up as
// cleared in the written row. A new column needs a line here, in fromJson and, if it may be
// edited, in Changes and copyWith.
Json Patient::toJson(bool encrypt) const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["title"] = jsonOrNull(title);
  m["gender"] = jsonOrNull(gender);
  m["location"] = jsonOrNull(location);
  m["first_name"] = toJsonValue(firstName);
  m["last_name"] = toJsonValue(lastName);
  m["street"] = jsonOrNull(street);
  m["house_number"] = jsonOrNull(houseNumber);
  m["zip"] = jsonOrNull(zip);
  m["city"] = jsonOrNull(city);
  m["phone_number"] = jsonOrNull(phoneNumber);
  m["email"] = jsonOrNull(email);
  m["notes"] = jsonOrNull(notes);
  m["insurance_type"] = jsonOrNull(insuranceType);
  m["availability"] = jsonOrNull(availability);
  m["therapist_id"] = jsonOrNull(therapistId);
  m["birth_date"] = writeDate(birthDate);
  m["office_id"] = officeId;
  m["doctor"] = jsonOrNull(doctor);
  m["insurance_company"] = jsonOrNull(insuranceCompany);
  m["insurance_number"] = jsonOrNull(insuranceNumber);
  m["insurer_id"] = jsonOrNull(insurerId);
  m["insurer_ik"] = jsonOrNull(insurerIk);
  m["insured_status"] = jsonOrNull(insuredStatus);
  m["co_payment_exempt"] = coPaymentExempt;
  // Local midnight in full ISO form without zone mark, as the backend column expects.
  m["co_payment_exempt_until"] =
      coPaymentExemptUntil ? Json(toStd(coPaymentExemptUntil->dateOnly().toIso8601String())) : Json(nullptr);
  m["beihilfe"] = beihilfe;
  m["insured_person"] = jsonOrNull(insuredPerson);
  m["image_url"] = jsonOrNull(imageUrl);
  // Unset and empty text both become an empty list, so a row read with null here is written back
  // with [] and not null. Other text is turned back into structure, the reverse of jsonText in
  // fromJson, with the empty list as fallback.
  m["previous_names"] = (previousNames && !previousNames->isEmpty())
                            ? writeJsonText(*previousNames, Json::array())
                            : Json::array();
  m["preferred_therapist_gender"] = jsonOrNull(preferredTherapistGender);
  m["birthday_greetings_enabled"] = birthdayGreetingsEnabled;
  m["appointment_reminders_enabled"] = appointmentRemindersEnabled;
  m["review_requests_enabled"] = reviewRequestsEnabled;
  m["recall_emails_enabled"] = recallEmailsEnabled;
  m["newsletter_enabled"] = newsletterEnabled;
  m["postal_dispatch"] = postalDispatch;
  m["deceased"] = deceased;
  m["anamnesis_form_id"] = jsonOrNull(anamnesisFormId);
  m["salutation"] = jsonOrNull(salutation);
  m["deleted"] = deleted;
  // Encryption comes last, on the complete object; a key added after this point would go out
  // unencrypted or not at all.
  if (!encrypt) return m;
  return FieldCipher::instance().encryptRow(kPatient, m);
}

// Starts from a full copy, so whatever has no line below, such as officeId or insurerId, carries
// over unchanged. A member added to Changes has no effect until it is applied here too.
Patient Patient::copyWith(const Changes& c) const {
  Patient p = *this;
  applyPatientChange(p.title, c.title);
  applyPatientChange(p.gender, c.gender);
  applyPatientChange(p.location, c.location);
  applyPatientChange(p.firstName, c.firstName);
  applyPatientChange(p.lastName, c.lastName);
  applyPatientChange(p.street, c.street);
  applyPatientChange(p.houseNumber, c.houseNumber);
  applyPatientChange(p.zip, c.zip);
  applyPatientChange(p.city, c.city);
  applyPatientChange(p.phoneNumber, c.phoneNumber);
  applyPatientChange(p.email, c.email);
  applyPatientChange(p.notes, c.notes);
  applyPatientChange(p.insuranceType, c.insuranceType);
  applyPatientChange(p.availability, c.availability);
  applyPatientChange(p.therapistId, c.therapistId);
  applyPatientChange(p.birthDate, c.birthDate);
  applyPatientChange(p.doctor, c.doctor);
  applyPatientChange(p.insuranceCompany, c.insuranceCompany);
  applyPatientChange(p.insuranceNumber, c.insuranceNumber);
  applyPatientChange(p.insurerIk, c.insurerIk);
  applyPatientChange(p.insuredStatus, c.insuredStatus);
  applyPatientChange(p.coPaymentExempt, c.coPaymentExempt);
  applyPatientChange(p.coPaymentExemptUntil, c.coPaymentExemptUntil);
  applyPatientChange(p.beihilfe, c.beihilfe);
  applyPatientChange(p.insuredPerson, c.insuredPerson);
  applyPatientChange(p.imageUrl, c.imageUrl);
  applyPatientChange(p.previousNames, c.previousNames);
  applyPatientChange(p.preferredTherapistGender, c.preferredTherapistGender);
  applyPatientChange(p.birthdayGreetingsEnabled, c.birthdayGreetingsEnabled);
  applyPatientChange(p.appointmentRemindersEnabled, c.appointmentRemindersEnabled);
  applyPatientChange(p.reviewRequestsEnabled, c.reviewRequestsEnabled);
  applyPatientChange(p.recallEmailsEnabled, c.recallEmailsEnabled);
  applyPatientChange(p.newsletterEnabled, c.newsletterEnabled);
  applyPatientChange(p.postalDispatch, c.postalDispatch);
  applyPatientChange(p.deceased, c.deceased);
  applyPatientChange(p.anamnesisFormId, c.anamnesisFormId);
  applyPatientChange(p.salutation, c.salutation);
  return p;
}

// Does not compare the new patient's therapistId with the therapist kept. A caller that changes
// the assignment has to pass the matching therapist, and since null means keep, an assigned
// therapist cannot be removed this way. The appointment is shared with the source object, not
// duplicated.
PatientWithDetails PatientWithDetails::copyWith(Patient newPatient,
                                                std::shared_ptr<const Therapist> newTherapist) const {
  PatientWithDetails d;
  d.patient = std::move(newPatient);
  d.therapist = newTherapist ? std::move(newTherapist) : therapist;
  d.nextAppointment = nextAppointment;
  return d;
}

// For first name "Eva" and last name "Berg" the variants give "Eva Berg", "E. Berg", "EB", and "E"
// above "B".
QString appointmentDisplayName(const Patient* patient, AppointmentNameVariant variant) {
  if (!patient) return QString();
  // left(1) of an empty name is empty, so a missing part simply drops out of the initials.
  const auto initialOf = [](const QString& name) { return name.left(1); };
  const QString& first = patient->firstName;
  const QString& last = patient->lastName;
  switch (variant) {
    case AppointmentNameVariant::full:
      // This is the one variant that marks a deleted patient; the shorter ones look the same for
      // deleted and current patients.
      return first + QLatin1Char(' ') + last + (patient->deleted ? QStringLiteral(" (gelöscht)") : QString());
    case AppointmentNameVariant::short_:
      // Without a first name the last name stands alone; otherwise the text would begin with a
      // stray ". ".
      return first.isEmpty() ? last : initialOf(first) + QStringLiteral(". ") + last;
    case AppointmentNameVariant::initials: return initialOf(first) + initialOf(last);
    case AppointmentNameVariant::initialsStacked: return initialOf(first) + QLatin1Char('\n') + initialOf(last);
  }
  // Reached when the variant matches none of the cases above.
  return QString();
}

}  // namespace tolvane
