#pragma once
// The practice's master data as the wizard and the demo write it: only the
// fields given are written, in one office update; a postal code also
// writes the federal state derived from it (none when the code places no
// state).

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {
class OfficeService;
}

namespace tolvane::onboarding {

struct PracticeDataFields {
  std::optional<QString> name, street, houseNumber, zip, city, phoneNumber, email, website;
  bool isEmpty() const {
    return !name && !street && !houseNumber && !zip && !city && !phoneNumber && !email && !website;
  }
  bool operator==(const PracticeDataFields&) const = default;
};

// Nothing is written (nor logged) when no field is given. Without a practice row:
// NoCurrentOfficeError; a write that changes no row: OfficeNotUpdatedError;
// backend errors are raised unchanged.
QCoro::Task<void> updatePracticeData(OfficeService& office, PracticeDataFields fields);

}  // namespace tolvane::onboarding
