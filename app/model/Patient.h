#pragma once
// The master record of one patient, and the read model that pairs it with
// the assigned therapist and the next planned appointment.

#include "core/CommonText.h"
#include "core/CompactOptional.h"
#include "core/DateTime.h"
#include "core/PackedText.h"
#include "core/Json.h"
#include "model/FeatureEnums.h"
#include "model/Staff.h"

#include <QString>
#include <memory>
#include <optional>

namespace tolvane {

struct Appointment;

struct Patient {
  static constexpr const char* kTable = "patient";

  // The codes of a few values each (title, gender, insurance type, insured
  // status, preferred gender, salutation) are CommonOptionalText and the
  // texts most patients leave unset (insured person, picture, previous
  // names) RareText: 8 bytes each instead of 24 in every one of a
  // practice's tens of thousands of patients. The other optional texts
  // (address, contact, notes, insurance, doctor) are PackedText: 8 bytes,
  // their characters in a block of their own, one byte each where they can
  // be, a repeated one shared within the result it was read with. The names
  // the calendar paints and the lists sort by stay QString.

  CompactOptional<qint64> id;
  CommonOptionalText title;
  CommonOptionalText gender;  // stored code of GenderType
  PackedText location;  // as geocode_zip returns it for the postal code
  QString firstName;
  QString lastName;
  PackedText street;
  PackedText houseNumber;
  PackedText zip;
  PackedText city;
  PackedText phoneNumber;
  PackedText email;
  PackedText notes;
  CommonOptionalText insuranceType;  // value name of InsuranceType
  PackedText availability;
  CompactOptional<qint64> therapistId;
  CompactOptional<DateTime> birthDate;  // local midnight
  qint64 officeId = 0;
  PackedText doctor;
  PackedText insuranceCompany;
  PackedText insuranceNumber;
  CompactOptional<qint64> insurerId;
  PackedText insurerIk;
  CommonOptionalText insuredStatus;  // stored code of GkvInsuredStatus
  bool coPaymentExempt = false;
  CompactOptional<DateTime> coPaymentExemptUntil;  // local midnight of the last exempt day
  bool beihilfe = false;
  RareText insuredPerson;
  RareText imageUrl;
  // JSON text of the earlier names: [{first_name, last_name, changed_at}, …].
  RareText previousNames;
  CompactOptional<DateTime> createdAt;  // set by the backend, never written
  CommonOptionalText preferredTherapistGender;  // "female", "male" or no preference
  bool birthdayGreetingsEnabled = true;
  bool appointmentRemindersEnabled = true;
  bool reviewRequestsEnabled = true;
  bool recallEmailsEnabled = true;
  bool newsletterEnabled = true;
  bool postalDispatch = false;
  bool deceased = false;
  CompactOptional<qint64> anamnesisFormId;
  CommonOptionalText salutation;  // "formal", "informal" or the practice's policy
  bool deleted = false;

  static Patient fromJson(const Json& row);
  // With `encrypt` false the plain map, only for comparing two patients
  // inside the application; every backend write uses the encrypted form.
  Json toJson(bool encrypt = true) const;

  // Overrides for copyWith. firstName, lastName and the flags: a value
  // replaces, nothing keeps. The doubly optional fields: outer empty keeps,
  // an inner empty clears. id, officeId, insurerId, createdAt and deleted
  // cannot be replaced by a copy.
  struct Changes {
    std::optional<std::optional<QString>> title;
    std::optional<std::optional<QString>> gender;
    std::optional<std::optional<QString>> location;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<std::optional<QString>> street;
    std::optional<std::optional<QString>> houseNumber;
    std::optional<std::optional<QString>> zip;
    std::optional<std::optional<QString>> city;
    std::optional<std::optional<QString>> phoneNumber;
    std::optional<std::optional<QString>> email;
    std::optional<std::optional<QString>> notes;
    std::optional<std::optional<QString>> insuranceType;
    std::optional<std::optional<QString>> availability;
    std::optional<std::optional<qint64>> therapistId;
    std::optional<std::optional<DateTime>> birthDate;
    std::optional<std::optional<QString>> doctor;
    std::optional<std::optional<QString>> insuranceCompany;
    std::optional<std::optional<QString>> insuranceNumber;
    std::optional<std::optional<QString>> insurerIk;
    std::optional<std::optional<QString>> insuredStatus;
    std::optional<bool> coPaymentExempt;
    std::optional<std::optional<DateTime>> coPaymentExemptUntil;
    std::optional<bool> beihilfe;
    std::optional<std::optional<QString>> insuredPerson;
    std::optional<std::optional<QString>> imageUrl;
    std::optional<std::optional<QString>> previousNames;
    std::optional<std::optional<QString>> preferredTherapistGender;
    std::optional<bool> birthdayGreetingsEnabled;
    std::optional<bool> appointmentRemindersEnabled;
    std::optional<bool> reviewRequestsEnabled;
    std::optional<bool> recallEmailsEnabled;
    std::optional<bool> newsletterEnabled;
    std::optional<bool> postalDispatch;
    std::optional<bool> deceased;
    std::optional<std::optional<qint64>> anamnesisFormId;
    std::optional<std::optional<QString>> salutation;
  };
  Patient copyWith(const Changes& changes) const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Patient&) const = default;
};

// A patient with the assigned therapist (none when unassigned) and the next
// planned appointment (none when there is none).
struct PatientWithDetails {
  Patient patient;
  std::shared_ptr<const Therapist> therapist;
  std::shared_ptr<const Appointment> nextAppointment;

  // The new patient; a given therapist replaces the current one, none keeps
  // it. The next appointment is always kept.
  PatientWithDetails copyWith(Patient newPatient, std::shared_ptr<const Therapist> newTherapist = nullptr) const;
};

// The patient's name by variant, wherever an appointment shows whose it is;
// the initial of a name is its first character, `initialsStacked` puts the
// two initials on two lines. A missing patient gives an empty text.
QString appointmentDisplayName(const Patient* patient, AppointmentNameVariant variant);

}  // namespace tolvane
