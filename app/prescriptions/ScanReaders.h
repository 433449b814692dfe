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

// Lower case, umlauts spelt out, every run of other characters than a-z and
// 0-9 one blank, trimmed.
QString normalizeForMatch(const QString& text);
// By an IK of nine or more characters in the text, else the one insurer of
// that exact name, else the one whose name (6+ characters) is in the text or
// holds it; none when several fit.
std::optional<AccidentInsurer> findAccidentInsurer(const QString& text, const QList<AccidentInsurer>& insurers);

// The first date (by position) in a text: day, month and year separated by
// ".", "," or "/" (a two-digit year counts from 2000), or an ISO date
// "yyyy-MM-dd"; none when there is none.
std::optional<QDate> firstDateInText(const QString& text);

// The practice's treatment a scanned name (lower case) stands for: the
// live treatments whose short name or position number equals it ignoring
// case, else the one treatment whose name contains it. For a professional
// association prescription, treatments with a BG position number are
// preferred among several, and a BG position number also counts as a
// position number. None for an empty name or several name matches.
std::optional<Treatment> matchScannedTreatment(const QString& name, const QList<Treatment>& treatments,
                                               bool professionalAssociation);

// A year before 1900 or after `currentYear` is a misread two-digit year:
// 2000 + (year mod 100), or 1900 + it when that lies in the future.
QDate fixScannedBirthYear(const QDate& date, int currentYear);

}  // namespace tolvane
