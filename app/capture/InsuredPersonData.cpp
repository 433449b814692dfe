/*
 * Works on records in which any field may be missing: it joins the name parts, tells whether a
 * record identifies somebody, lays one record over another and prints which fields are set. Each
 * field is looked at on its own, so a half-filled record needs no special case.
 */
#include "capture/InsuredPersonData.h"

#include "model/TextForm.h"

#include <QStringList>

namespace tolvane::capture {

QString InsuredPersonData::displayName() const {
  QStringList parts;
  // Unset and blank parts are both skipped, so no double blank appears: prefix "Dr.", no first
  // name and last name "Muster" give "Dr. Muster".
  for (const auto* part : {&namePrefix, &firstName, &nameSuffix, &lastName})
    if (*part && !(*part)->trimmed().isEmpty()) parts << (*part)->trimmed();
  return parts.join(u' ');
}

bool InsuredPersonData::hasIdentity() const {
  return (lastName && !lastName->trimmed().isEmpty()) || (insuranceNumber && !insuranceNumber->trimmed().isEmpty());
}

InsuredPersonData InsuredPersonData::merge(const InsuredPersonData& insurance) const {
  InsuredPersonData out = *this;
  // Only presence is tested, so a set but empty text would still replace the older value. A field
  // added to the struct needs its own line below, or the argument's value for it is lost.
  const auto take = [](auto& target, const auto& value) {
    if (value) target = value;
  };
  take(out.firstName, insurance.firstName);
  take(out.lastName, insurance.lastName);
  take(out.namePrefix, insurance.namePrefix);
  take(out.nameSuffix, insurance.nameSuffix);
  take(out.birthDate, insurance.birthDate);
  take(out.sex, insurance.sex);
  take(out.street, insurance.street);
  take(out.houseNumber, insurance.houseNumber);
  take(out.postalCode, insurance.postalCode);
  take(out.city, insurance.city);
  take(out.countryCode, insurance.countryCode);
  take(out.insuranceNumber, insurance.insuranceNumber);
  take(out.insurerName, insurance.insurerName);
  take(out.insurerIk, insurance.insurerIk);
  take(out.insuredType, insurance.insuredType);
  take(out.coverageStart, insurance.coverageStart);
  take(out.coverageEnd, insurance.coverageEnd);
  return out;
}

QString InsuredPersonData::toString() const {
  // Which fields the card gave, never what they hold.
  const auto set = [](const auto& field) { return field.has_value(); };
  return records::TextForm("InsuredPersonData")
      .add("hasIdentity", hasIdentity())
      .add("birthDate", set(birthDate))
      .add("address", set(street) || set(postalCode) || set(city))
      .add("insuranceNumber", set(insuranceNumber))
      .add("insurer", set(insurerName) || set(insurerIk))
      .done();
}

}  // namespace tolvane::capture
