#pragma once
// The personal data a patient checks on the practice's device, as plain
// rules: the answers filled from the stored patient, the proposal the
// practice reviews (18 keys; nothing goes straight into the record) and
// the optional recommendation.
// Pure and thread-safe.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

struct MasterDataAnswers {
  // The stored texts: a known value name, or a stored text that names no
  // known value, kept as it is (never guessed into another value).
  std::optional<QString> title;
  std::optional<QString> gender;
  QString firstName;
  QString lastName;
  std::optional<QDate> birthDate;
  QString street;
  QString houseNumber;
  QString zip;
  QString city;
  QString phone;
  QString email;
  QString doctor;
  QString availability;
  std::optional<QString> insuranceType;
  QString insuranceCompany;
  QString insuranceNumber;
  bool beihilfe = false;
  QString insuredPerson;
  bool operator==(const MasterDataAnswers&) const = default;
};

// The answers as the stored patient gives them ("" for a missing text; a
// gender that names no value is none).
MasterDataAnswers masterDataAnswersOf(const Patient& patient);

// The proposal: title, gender, first_name, last_name, birth_date
// (yyyy-MM-dd or null), street, house_number, zip, city, phone_number,
// email, doctor, availability, insurance_type, insurance_company,
// insurance_number, beihilfe, insured_person; texts trimmed, an emptied
// text as "".
Json masterDataProposal(const MasterDataAnswers& answers);

// The fields a patient may empty in the proposal (the names, the coded
// values, the birth date and Beihilfe cannot be emptied this way): an
// emptied one is a proposed change that clears the stored value.
bool isClearableProposalField(const QString& key);

// The recommendation row; none for a blank name. Phone and e-mail
// trimmed, none when blank.
std::optional<PatientReferral> referralRow(qint64 officeId, qint64 patientId, const QString& name,
                                           const QString& phone, const QString& email);

// The title a first name suggests when none is set: Herr for a male name
// (also when it is in both lists), Frau for a female one.
std::optional<TitleType> titleForFirstName(bool male, bool female);

}  // namespace tolvane
