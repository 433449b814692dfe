#pragma once
// Who a captured document is about: the practice's patient with the same
// names (lower case, trimmed, exact texts) and birth date, strict first
// (a stored patient without birth date only when none was given), then
// lenient; each pass retried with the first word of the first name. And
// the new-patient form's values from a health card. Pure.

#include "capture/InsuredPersonData.h"
#include "core/Json.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/FeatureEnums.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane::capture {

std::shared_ptr<const PatientWithDetails> findPatientByIdentity(const PatientItems& patients, bool lenient,
                                                                const std::optional<QDate>& birthDate,
                                                                const QString& firstName, const QString& lastName);
// Nothing when a name is empty; else the strict pass, then the lenient one.
std::shared_ptr<const PatientWithDetails> matchPatient(const PatientItems& patients,
                                                       const std::optional<QDate>& birthDate,
                                                       const QString& firstName, const QString& lastName);

// The new-patient form from a health card: names, "yyyy-MM-dd" birth date
// (only when the card has one), address, insurer, insurance number, sex,
// and "gesetzlich". Keys whose card value is missing hold null.
Json healthCardPrefill(const InsuredPersonData& card);

// The toast of a failed card read.
QString cardReaderToastText(CardReaderError error);
inline constexpr const char* kCardReadFailedText = "Die Karte konnte nicht gelesen werden.";

}  // namespace tolvane::capture
