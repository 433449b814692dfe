/*
 * Reads the loosely typed JSON of a scanned prescription into form values: insured status,
 * co-payment, numbers, treatments and form type. Most readers go through keyOf and scanText, so
 * that a missing key, a null and a blank text look alike, and then compare in lower case. What
 * cannot be read becomes none, false or a default count instead of an error. Several readers also
 * take the form type and give nothing for forms that are not statutory.
 */
#include "prescriptions/ScanReaders.h"
#include "scanreading/ScanTextRules.h"

#include "model/DomainRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr int kMaxCount = 999;
constexpr qsizetype kMaxTreatmentEntry = 200;

// An unset form type passes as statutory, so values are still read while the kind of form is
// unknown.
bool statutoryOrUnset(std::optional<PrescriptionFormType> formType) {
  return !formType || isStatutoryFormType(formType);
}

QString lowerText(const Json& value) { return scanText(value).toLower(); }

// Gives a reference to a shared null for a missing key or a scan that is no object, so callers
// need no check of their own. A found value is a reference into the scan and lives no longer than
// it.
const Json& keyOf(const Json& scan, const char* key) {
  static const Json absent;
  if (!scan.is_object()) return absent;
  const auto it = scan.find(key);
  return it == scan.end() ? absent : *it;
}

QString scanWithoutWhiteSpace(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!c.isSpace()) out += c;
  }
  return out;
}

// A whole number that fits an int; none otherwise.
std::optional<int> intOf(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// Missing, zero and negative counts take the fallback, and larger ones are capped: 0 with fallback
// 6 gives 6, 5000 gives 999. The fallback is not raised to 1 here, so callers pass one that is at
// least 1.
int countOr(std::optional<int> count, int fallback) {
  return std::min(count && *count >= 1 ? *count : fallback, kMaxCount);
}

}  // namespace

QString scanText(const Json& value) {
  if (value.is_null()) return {};
  return jsonValueText(value).trimmed();
}

std::optional<GkvInsuredStatus> parseInsuredStatus(const Json& value) {
  return scanreading::insuredStatusFromText(scanText(value));
}

std::optional<GkvInsuredStatus> scannedInsuredStatus(const Json& value, std::optional<PrescriptionFormType> formType) {
  return statutoryOrUnset(formType) ? parseInsuredStatus(value) : std::nullopt;
}

bool isScanYes(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  const QString lower = lowerText(value);
  return lower == QLatin1String("yes") || lower == QLatin1String("ja") || lower == QLatin1String("true");
}

// Only a clear denial reports a missing signature. An absent key, a null or an unexpected word
// gives false.
bool isSignatureMissing(const Json& scan) {
  if (!scan.is_object() || !scan.contains("doctor_signature_present")) return false;
  const Json& value = scan.at("doctor_signature_present");
  if (value.is_boolean()) return !value.get<bool>();
  const QString lower = lowerText(value);
  return lower == QLatin1String("no") || lower == QLatin1String("false") || lower == QLatin1String("nein");
}

std::optional<GkvCoPaymentStatus> parseScannedCoPaymentStatus(const Json& value,
                                                              std::optional<PrescriptionFormType> formType) {
  if (!statutoryOrUnset(formType)) return std::nullopt;
  const QString lower = lowerText(value);
  if (lower.isEmpty()) return std::nullopt;
  std::optional<GkvCoPaymentStatus> status;
  // Fragments cover the inflected forms: "zuzahlungspflichtig" holds "pfl", "gebührenfrei" holds
  // "frei". Text with neither kind leaves the status unset, and a negation alone does not set it.
  if (lower.contains(QLatin1String("liable")) || lower.contains(QLatin1String("pfl"))) {
    status = GkvCoPaymentStatus::liable;
  } else if (lower.contains(QLatin1String("exempt")) || lower.contains(QLatin1String("frei")) ||
             lower.contains(QLatin1String("befreit"))) {
    status = GkvCoPaymentStatus::exempt;
  }
  // The negation must stand as a word of its own, with a non-letter or the text's edge on both
  // sides. "nicht befreit" is first read as exempt and then turned to liable; "keine
  // zuzahlungspflicht" ends as exempt. In "notiert" the "not" is followed by a letter and does not
  // count.
  static const QRegularExpression negation(
      QStringLiteral("(^|[^a-zäöüß])(nicht|kein\\w*|not|non)([^a-zäöüß]|$)"), kUnicode);
  if (status && negation.match(lower).hasMatch()) {
    status = *status == GkvCoPaymentStatus::liable ? GkvCoPaymentStatus::exempt : GkvCoPaymentStatus::liable;
  }
  return status;
}

bool parseDoubleTreatment(const Json& value, std::optional<PrescriptionFormType> formType) {
  if (!statutoryOrUnset(formType)) return false;
  if (value.is_boolean()) return value.get<bool>();
  const QString lower = lowerText(value);
  return lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("ja");
}

std::optional<QString> scannedAccidentMark(const Json& value, std::optional<PrescriptionFormType> formType) {
  // A "no", an unreadable answer and a form that is not statutory all give none, so no mark is set
  // for them.
  if (!statutoryOrUnset(formType) || !isScanYes(value)) return std::nullopt;
  return QStringLiteral("2");
}

// White space inside the number is dropped as well, so "12 3456 789" becomes "123456789". Any
// other character or length gives none.
std::optional<QString> normalizeInsurerIk(const Json& value) {
  const QString compact = scanWithoutWhiteSpace(value.is_null() ? QString() : jsonValueText(value));
  static const QRegularExpression nineDigits(QStringLiteral("^\\d{9}$"));
  if (!nineDigits.match(compact).hasMatch()) return std::nullopt;
  return compact;
}

namespace {
// Upper case is applied before the match, so the patterns need only capitals: "a 123 456 789"
// passes as "A123456789". The pattern must be anchored at both ends, since hasMatch() is also
// satisfied by a part of the text.
std::optional<QString> compactUpper(const Json& value, const QRegularExpression& pattern) {
  const QString compact = scanWithoutWhiteSpace(value.is_null() ? QString() : jsonValueText(value)).toUpper();
  if (!pattern.match(compact).hasMatch()) return std::nullopt;
  return compact;
}
}  // namespace

std::optional<QString> normalizeInsuranceNumber(const Json& value) {
  static const QRegularExpression number(QStringLiteral("^[A-Z][0-9]{9}$"));
  return compactUpper(value, number);
}

std::optional<QString> scannedPersonnelNumber(const Json& scan) {
  static const QRegularExpression personnel(QStringLiteral("^[0-9]{6}[A-Z][0-9]{5}$"));
  // The number's own key comes first, then the insurance number's field. The pattern asks for 12
  // characters and normalizeInsuranceNumber for 10, so one text cannot pass as both.
  for (const char* key : {"personnel_number", "insurance_number"}) {
    if (auto found = compactUpper(keyOf(scan, key), personnel)) return found;
  }
  return std::nullopt;
}

std::optional<ScannedTreatment> parseTreatmentEntry(const QString& entry, int defaultCount) {
  const QString text = entry.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // With the fallback held within 1 to 999, each count returned below lies in that range too.
  const int fallback = std::clamp(defaultCount, 1, kMaxCount);
  // Longer text skips the patterns and is kept whole as a name with the fallback count.
  if (text.size() <= kMaxTreatmentEntry) {
    static const QRegularExpression nameThenCount(
        QStringLiteral("^(\\d{4}[A-Za-z]?|[A-Za-zÄÖÜäöüß\\-/ ]+)\\s*[:=]\\s*(\\d+)$"), kUnicode);
    static const QRegularExpression countThenName(QStringLiteral("^(\\d+)\\s*[x×]?\\s*([A-Za-zÄÖÜäöüß\\-/ ]+)$"),
                                                  kUnicode);
    // A separator is required because count and position are both digits: "6 x 1234" gives 6 of
    // "1234", whereas "61234" is not split.
    static const QRegularExpression countThenPosition(QStringLiteral("^(\\d+)(?:\\s*[x×]\\s*|\\s+)(\\d{4}[A-Za-z]?)$"),
                                                      kUnicode);
    // The three shapes are tried in turn: "KG: 6", then "6 x KG", then "6 x 1234". A count that is
    // 0 or too large for an int takes the fallback.
    if (const auto m = nameThenCount.match(text); m.hasMatch()) {
      return ScannedTreatment{countOr(intOf(m.captured(2)), fallback), m.captured(1).trimmed().toLower()};
    }
    if (const auto m = countThenName.match(text); m.hasMatch()) {
      return ScannedTreatment{countOr(intOf(m.captured(1)), fallback), m.captured(2).trimmed().toLower()};
    }
    if (const auto m = countThenPosition.match(text); m.hasMatch()) {
      return ScannedTreatment{countOr(intOf(m.captured(1)), fallback), m.captured(2).trimmed().toLower()};
    }
  }
  // Unmatched text is kept instead of dropped: "KG 6" has no colon and becomes the name "kg 6"
  // with the fallback count.
  return ScannedTreatment{fallback, text.toLower()};
}

QList<ScannedTreatment> parseScannedTreatments(const Json& scan) {
  // The number of appointments stands in for entries without a count, and is 1 when it is no plain
  // whole number. With "6" there, the text "KG, 3 x MT" gives 6 of "kg" and 3 of "mt".
  const int defaultCount = countOr(intOf(scanText(keyOf(scan, "number_of_appointments"))), 1);
  const Json& treatments = keyOf(scan, "treatments");
  QList<ScannedTreatment> out;
  if (treatments.is_null()) return out;
  if (treatments.is_array()) {
    for (const Json& element : treatments) {
      if (element.is_object()) {
        // "shortName" is read only when "short_name" is absent; a null "short_name" leaves the
        // name empty and the entry is skipped.
        const Json& shortName = element.contains("short_name") ? element.at("short_name") : keyOf(element, "shortName");
        const QString name = lowerText(shortName);
        if (name.isEmpty()) continue;
        out.append({countOr(intOf(scanText(keyOf(element, "count"))), defaultCount), name});
      } else if (element.is_string()) {
        if (auto entry = parseTreatmentEntry(scanText(element), defaultCount)) out.append(*entry);
      }
    }
    return out;
  }
  // Anything but an array is read as comma-separated text, and blank pieces between commas drop
  // out.
  for (const QString& piece : jsonValueText(treatments).split(QLatin1Char(','))) {
    if (auto entry = parseTreatmentEntry(piece, defaultCount)) out.append(*entry);
  }
  return out;
}

std::optional<PrescriptionFormType> formTypeFromScanText(const Json& value) {
  const QString lower = lowerText(value);
  if (lower.isEmpty()) return std::nullopt;
  if (const auto exact = prescriptionFormTypeFromText(lower)) return exact;
  // The words hold umlauts as UTF-8, so they are decoded as such before the search.
  const auto has = [&](const char* word) { return lower.contains(QString::fromUtf8(word)); };
  // The first hit decides, so the order matters: "Zahnarzt Kasse" is a dentist's form, and
  // "private Unfallversicherung" is caught before "privat".
  if (has("blanko")) return PrescriptionFormType::statutoryBlanko;
  if (has("zahn")) return PrescriptionFormType::dentist;
  if (has("entlass")) return PrescriptionFormType::dischargeManagement;
  if (has("berufsgenossenschaft") || has("unfallversicherung") || has("bg")) {
    return PrescriptionFormType::professionalAssociation;
  }
  if (has("privat")) return PrescriptionFormType::private_;
  if (has("kasse") || has("gesetzlich") || has("muster 13")) return PrescriptionFormType::statutory;
  if (has("bundeswehr") || has("truppenarzt") || has("truppenärzt")) return PrescriptionFormType::bundeswehr;
  if (has("sonstig")) return PrescriptionFormType::other;
  return std::nullopt;
}

std::optional<PrescriptionFormType> detectBundeswehr(std::optional<PrescriptionFormType> formType, const Json& scan) {
  // A type already settled is kept; only an unset type or "other" can become bundeswehr.
  if (formType && *formType != PrescriptionFormType::other) return formType;
  for (const char* key : {"insurance_company", "insurance_type", "insured_type"}) {
    if (lowerText(keyOf(scan, key)).contains(QLatin1String("bundeswehr"))) return PrescriptionFormType::bundeswehr;
  }
  // The second pass also looks at the office and the doctors, but for narrower words. The word
  // "bundeswehr" in an office name alone does not change the type.
  for (const char* key : {"insurance_company", "insurance_type", "insured_type", "office_name", "doctor",
                          "additional_doctor"}) {
    const QString lower = lowerText(keyOf(scan, key));
    for (const char* word : {"sanversz", "sanitätsversorgungszentrum", "truppenarzt", "truppenärzt"}) {
      if (lower.contains(QString::fromUtf8(word))) return PrescriptionFormType::bundeswehr;
    }
  }
  return formType;
}

}  // namespace tolvane
