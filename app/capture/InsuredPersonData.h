#pragma once
// The insured person's master data as the electronic health card holds
// them: names, birth date, sex, address, insurance number and insurer. Every
// field is optional; texts are trimmed and never empty; dates are calendar
// dates. Its text form names which fields are set, never their values, so
// no card data reaches a log line.

#include <QDate>
#include <QString>

#include <optional>

namespace tolvane::capture {

struct InsuredPersonData {
  // From the personal-data file.
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> namePrefix;
  std::optional<QString> nameSuffix;
  std::optional<QDate> birthDate;
  std::optional<QString> sex;  // the card's code, unchanged
  std::optional<QString> street;
  std::optional<QString> houseNumber;
  std::optional<QString> postalCode;
  std::optional<QString> city;
  std::optional<QString> countryCode;
  std::optional<QString> insuranceNumber;
  // From the insurance-data file.
  std::optional<QString> insurerName;
  std::optional<QString> insurerIk;
  std::optional<QString> insuredType;
  std::optional<QDate> coverageStart;
  std::optional<QDate> coverageEnd;

  // Prefix, first name, suffix and last name, the set ones joined by blanks.
  QString displayName() const;
  // A last name or an insurance number.
  bool hasIdentity() const;
  // Every field of `insurance` where it is set, else this value's.
  InsuredPersonData merge(const InsuredPersonData& insurance) const;
  QString toString() const;
  bool operator==(const InsuredPersonData&) const = default;
};

}  // namespace tolvane::capture
