#pragma once
// The tolerant readers of a recognised prescription scan: each turns one
// loosely typed value of the scan map (text, number, boolean, list) into a
// form value, or gives none when it does not fit a strict format. Also the
// matching of a scanned accident insurer and the correction of two-digit
// birth years. Pure; the callers decide which key feeds which reader.
//
// The text of a value is its text form trimmed; null and absent give the
// empty text. Readers marked "statutory" answer only for a statutory form
// type or none yet.

#include "core/Json.h"
#include "model/Catalogue.h"
#include "model/StoredEnums.h"
#include "scanreading/ScanValueRules.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct ScannedTreatment {
  int count = 1;  // 1 to 999
  QString name;   // lower case
  bool operator==(const ScannedTreatment&) const = default;
};

// The trimmed text form; empty for null.
QString scanText(const Json& value);

// The status digit (1, 3, 5, alone or with six or seven digits, blanks,
// "/", "." and "-" ignored), else the words "familie", "rentner", "mitglied".
std::optional<GkvInsuredStatus> parseInsuredStatus(const Json& value);
std::optional<GkvInsuredStatus> scannedInsuredStatus(const Json& value, std::optional<PrescriptionFormType> formType);
// A boolean, or "yes", "ja", "true".
bool isScanYes(const Json& value);
// "doctor_signature_present" is false, "no", "false" or "nein".
bool isSignatureMissing(const Json& scan);
// Statutory: "liable"/"pfl…" or "exempt"/"frei"/"befreit", reversed by a
// standing negation ("nicht", "kein…", "not", "non").
std::optional<GkvCoPaymentStatus> parseScannedCoPaymentStatus(const Json& value,
                                                              std::optional<PrescriptionFormType> formType);
// Statutory: a boolean, or "true", "yes", "ja".
bool parseDoubleTreatment(const Json& value, std::optional<PrescriptionFormType> formType);
// Statutory: "2" for a yes.
std::optional<QString> scannedAccidentMark(const Json& value, std::optional<PrescriptionFormType> formType);
// Nine digits once the blanks are removed.
std::optional<QString> normalizeInsurerIk(const Json& value);
// One letter and nine digits once the blanks are removed, upper case.
std::optional<QString> normalizeInsuranceNumber(const Json& value);
// "personnel_number", else "insurance_number": six digits, a letter, five digits.
std::optional<QString> scannedPersonnelNumber(const Json& scan);

// The "treatments" of the scan: maps with a short name and a count, texts
// read by `parseTreatmentEntry`, or one text split at ",". The default
// count is "number_of_appointments", else 1.
QList<ScannedTreatment> parseScannedTreatments(const Json& scan);
// "KG: 6", "6x KG", "2 x 1234"; anything else is the name with the default
// count. Entries longer than 200 characters are not matched against the
// patterns; a count that does not fit an int takes the default; counts
// clamp to 999.
std::optional<ScannedTreatment> parseTreatmentEntry(const QString& text, int defaultCount);

// An exact form type name, else the first keyword rule ("blanko", "zahn",
// "entlass", "bg", "privat", "kasse"/"muster 13", "bundeswehr", "sonstig").
std::optional<PrescriptionFormType> formTypeFromScanText(const Json& value);
// A set form type other than `other` stays; otherwise the Bundeswehr words
// in the insurer, insurance and doctor fields give `bundeswehr`.
std::optional<PrescriptionFormType> detectBundeswehr(std::optional<PrescriptionFormType> formType, const Json& scan);

}  // namespace tolvane
