/*
 * Reads recognised values out of a JSON object and collects which form inputs they replace,
 * without touching the form. Each value passes through one reader that treats missing, null and
 * empty alike, so whatever the scan lacks stays unset in the result and leaves the form's input
 * alone. Title and gender are settled first, then the plain texts, the birth date, the phone
 * number and the insurance type, none of which depends on another.
 */
#include "patients/detail/ScanPrefill.h"

#include "scanreading/ScanValueRules.h"
#include "ui/fields/NameCompletion.h"

#include <QRegularExpression>

namespace tolvane::patients {

namespace {

// The value's text; none when missing or empty.
std::optional<QString> valueText(const Json& values, const char* key) {
  if (!values.is_object()) return std::nullopt;
  const auto it = values.find(key);
  if (it == values.end() || it->is_null()) return std::nullopt;
  const QString text = it->is_string() ? fromStd(it->get<std::string>()) : jsonValueText(*it);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Splits at hyphens and white space, so "Hans-Peter" is looked up as "Hans" and "Peter"; one known
// part is enough.
bool anyPart(const QString& name, const std::function<bool(const QString&)>& known) {
  for (const QString& part : name.split(QRegularExpression(QStringLiteral("[-\\s]+")), Qt::SkipEmptyParts))
    if (known(part)) return true;
  return false;
}

bool noTitle(std::optional<TitleType> t) { return !t || *t == TitleType::empty; }

}  // namespace

// The year difference counts one less before the birthday: born 15 June 2010, the age is 13 on 14
// June 2024 and 14 a day later. Someone born on 29 February gets older on 1 March in common years.
int ageOn(const QDate& birth, const QDate& today) {
  int age = today.year() - birth.year();
  if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --age;
  return age;
}

BirthDatePickerBounds birthDatePickerBounds(const QDate& today, const std::optional<QDate>& current) {
  return {QDate(1900, 1, 1), today, current.value_or(QDate(today.year() - 30, 1, 1))};
}

ScanPrefill scanPrefillOf(const Json& values, std::optional<TitleType> title, std::optional<GenderType> gender,
                          const ui::FirstNameSource* names, const QDate& today) {
  ScanPrefill out;
  QStringList keys;
  if (values.is_object())
    for (auto it = values.begin(); it != values.end(); ++it) keys << fromStd(it.key());
  out.log << QStringLiteral("Prefilling patient form from scan data: ") + keys.join(QStringLiteral(", "));

  const std::optional<QString> scannedTitle = valueText(values, "title");
  const std::optional<QString> firstName = valueText(values, "first_name");
  // The title is set in any case, the gender only when the form has none.
  const auto take = [&](TitleType t, GenderType g) {
    out.title = t;
    if (!gender) out.gender = g;
  };
  // A scanned title replaces the form's choice and rules out the guess, even when it is neither
  // "herr" nor "frau". The first name is consulted only when scan and form both lack a title; male
  // names are tried first, so a name with parts of both kinds counts as male.
  if (scannedTitle) {
    const QString lower = scannedTitle->toLower();
    if (lower == QLatin1String("herr"))
      take(TitleType::herr, GenderType::male);
    else if (lower == QLatin1String("frau"))
      take(TitleType::frau, GenderType::female);
  } else if (noTitle(title) && firstName && names) {
    if (anyPart(*firstName, [names](const QString& p) { return names->isMaleFirstName(p); }))
      take(TitleType::herr, GenderType::male);
    else if (anyPart(*firstName, [names](const QString& p) { return names->isFemaleFirstName(p); }))
      take(TitleType::frau, GenderType::female);
  }

  for (const char* key : {"first_name", "last_name", "street", "house_number", "zip_code", "city", "insurance_company",
                          "insurance_number"})
    if (const auto v = valueText(values, key)) out.texts.append({QString::fromLatin1(key), *v});

  if (const auto birth = valueText(values, "birth_date")) {
    // Takes year-month-day with an optional time after "T" or a space, which is ignored. Years of
    // one to four digits match, and fixScannedBirthYear turns them into the year used;
    // "03.05.1980" does not match and is logged as unreadable.
    static const QRegularExpression iso(QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:[T ].*)?$"));
    const QRegularExpressionMatch m = iso.match(*birth);
    const QDate date = m.hasMatch() ? QDate(fixScannedBirthYear(m.captured(1).toInt(), today.year()),
                                            m.captured(2).toInt(), m.captured(3).toInt())
                                    : QDate();
    // Also catches dates that match the pattern but do not exist, such as 1980-02-30.
    if (!date.isValid()) {
      out.log << QStringLiteral("Could not parse birth date");
    } else if (ageOn(date, today) < 14) {
      out.log << QStringLiteral("Birth date extracted indicates age < 14 years, skipping");
    } else {
      out.birthDate = DateTime::local(date.year(), date.month(), date.day());
    }
  }

  if (const auto phone = valueText(values, "phone_number")) {
    QString digits;
    // "+49 30 1234-5" becomes "+493012345"; a text without a digit or plus sign leaves the form's
    // number as it is.
    for (const QChar c : *phone)
      if (c.isDigit() || c == QLatin1Char('+')) digits += c;
    if (!digits.trimmed().isEmpty()) out.texts.append({QStringLiteral("phone_number"), digits.trimmed()});
  }

  if (const auto type = valueText(values, "insurance_type")) {
    const QString lower = type->trimmed().toLower();
    if (lower == QLatin1String("privat")) out.insuranceType = InsuranceType::private_;
    if (lower == QLatin1String("gesetzlich")) out.insuranceType = InsuranceType::law;
  }
  return out;
}

}  // namespace tolvane::patients
