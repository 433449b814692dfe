/*
 * Checks personal data texts and answers the German message to show, or nullopt when there is
 * nothing to object to. The functions keep no state apart from their compiled patterns, and the
 * birth date checks take today's date from the caller. personalDataMessage joins the single checks
 * for a whole form; the birth date is not among them and has to be checked separately.
 */
#include "ui/fields/PersonalDataRules.h"

#include "core/CheckDigits.h"
#include "ui/fields/InputSyntax.h"

#include <QRegularExpression>

namespace tolvane::ui {

std::optional<QString> lastNameMessage(const QString& text) {
  if (!text.trimmed().isEmpty()) return std::nullopt;
  return QStringLiteral("Bitte einen Nachnamen eingeben.");
}

// Does not trim, so " 12345" fails here, while postalCodeMessage trims first. Only the form
// counts: "00000" passes.
bool isValidPostalCode(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^\\d{5}$"));
  return re.match(text).hasMatch();
}

std::optional<QString> postalCodeMessage(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || isValidPostalCode(t)) return std::nullopt;
  return QStringLiteral("Bitte eine gültige Postleitzahl eingeben (5 Ziffern).");
}

std::optional<QDate> parseBirthDate(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
  const QRegularExpressionMatch m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  // QDate takes year, month, day, hence the reversed groups: "1.2.1977" gives 1 February 1977.
  const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<QString> birthDateMessage(const QDate& date, const QDate& today) {
  // 01.01.1900 is the earliest date accepted, and today the latest.
  if (!date.isValid() || date.year() < 1900)
    return QStringLiteral("Bitte ein gültiges Geburtsdatum eingeben (TT.MM.JJJJ).");
  if (date > today) return QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen.");
  return std::nullopt;
}

std::optional<QString> birthDateMessage(const QString& text, const QDate& today) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  const std::optional<QDate> date = parseBirthDate(text);
  // A text that names no date goes on as an invalid QDate and so gets the format message.
  return birthDateMessage(date.value_or(QDate()), today);
}

std::optional<QString> insuranceNumberMessage(const QString& text, bool statutory) {
  if (!statutory) return std::nullopt;
  return healthInsuranceNumberMessage(text);
}

std::optional<QString> personalDataMessage(const PersonalDataTexts& texts) {
  // All five checks run while the list is built; the loop then picks the first message.
  for (const std::optional<QString>& message :
       {lastNameMessage(texts.lastName), postalCodeMessage(texts.zip), emailSyntaxMessage(texts.email),
        phoneSyntaxMessage(texts.phone), insuranceNumberMessage(texts.insuranceNumber, texts.statutory)})
    if (message) return message;
  return std::nullopt;
}

}  // namespace tolvane::ui
