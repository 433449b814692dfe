/*
 * Checks IBANs, institution codes and health insurance numbers by shape first and check digit
 * second, and turns a failure into a German message. The shape tests have to come first, because
 * the arithmetic reads fixed positions and subtracts character codes without checking them again.
 * The message functions call the validators and stay silent on blank text, which the validators
 * themselves refuse.
 */
#include "core/CheckDigits.h"

#include <QHash>

namespace tolvane {

namespace {

// True for an empty text, so callers test the length as well. Only ASCII digits pass, which keeps
// a later subtraction of '0' within 0 to 9.
bool allDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

int crossSum(int n) { return n / 10 + n % 10; }

// The IBAN lengths of the countries of the SEPA area.
int ibanLengthOf(QStringView country) {
  static const QHash<QString, int> lengths = {
      {"AD", 24}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DK", 18},
      {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23}, {"GR", 27}, {"HR", 21}, {"HU", 28},
      {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MT", 31},
      {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27},
      {"VA", 22},
  };
  // 0 marks a country outside the table, for which isValidIban skips the exact length.
  return lengths.value(country.toString(), 0);
}

}  // namespace

QString compactIban(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!c.isSpace()) out += c.toUpper();
  return out;
}

bool isValidIban(const QString& text) {
  const QString iban = compactIban(text);
  if (iban.size() < 15 || iban.size() > 34) return false;
  for (int i = 0; i < iban.size(); ++i) {
    const QChar c = iban[i];
    const bool letter = c >= u'A' && c <= u'Z';
    const bool digit = c >= u'0' && c <= u'9';
    if (i < 2 ? !letter : i < 4 ? !digit : !(letter || digit)) return false;
  }
  if (const int length = ibanLengthOf(QStringView(iban).left(2)); length != 0 && iban.size() != length) return false;
  const QString moved = iban.mid(4) + iban.left(4);
  int remainder = 0;
  for (const QChar c : moved) {
    const int value = c.isDigit() ? c.unicode() - u'0' : c.unicode() - u'A' + 10;
    // Reducing at each character keeps the number small: no step exceeds 96 * 100 + 35. A letter
    // stands for two decimal digits, hence the factor 100.
    remainder = (value < 10 ? remainder * 10 + value : remainder * 100 + value) % 97;
  }
  return remainder == 1;
}

bool isValidInstitutionCode(const QString& text) {
  if (text.size() != 9 || !allDigits(text)) return false;
  int sum = 0;
  // Digits 1 2 3 4 5 6 at these places give 2 + 2 + 6 + 4 + 1 + 6 = 21, so the last digit must be
  // 1.
  for (int i = 2; i < 8; ++i) sum += crossSum((text[i].unicode() - u'0') * (i % 2 == 0 ? 2 : 1));
  return sum % 10 == text[8].unicode() - u'0';
}

bool isValidHealthInsuranceNumber(const QString& text) {
  if (text.size() != 10) return false;
  const QChar letter = text[0].toUpper();
  if (letter < u'A' || letter > u'Z' || !allDigits(QStringView(text).mid(1))) return false;
  const int place = letter.unicode() - u'A' + 1;
  // The letter fills two places, so text[1] lands at index 2 and has weight 1. For A123456780 the
  // sum is 40, which matches the final 0.
  QList<int> digits = {place / 10, place % 10};
  for (int i = 1; i < 9; ++i) digits << text[i].unicode() - u'0';
  int sum = 0;
  for (int i = 0; i < digits.size(); ++i) sum += crossSum(digits[i] * (i % 2 == 0 ? 1 : 2));
  return sum % 10 == text[9].unicode() - u'0';
}

std::optional<QString> ibanMessage(const QString& text) {
  if (text.trimmed().isEmpty() || isValidIban(text)) return std::nullopt;
  return QStringLiteral("Bitte eine gültige IBAN eingeben (Länge oder Prüfziffer stimmt nicht).");
}

std::optional<QString> institutionCodeMessage(const QString& text) {
  const QString t = text.trimmed();
  // The validator counts characters exactly, so it needs the trimmed text; isValidIban drops
  // blanks itself.
  if (t.isEmpty() || isValidInstitutionCode(t)) return std::nullopt;
  if (t.size() != 9 || !allDigits(t)) return QStringLiteral("Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen.");
  return QStringLiteral("Das Institutionskennzeichen (IK) ist ungültig: Die Prüfziffer stimmt nicht.");
}

std::optional<QString> healthInsuranceNumberMessage(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || isValidHealthInsuranceNumber(t)) return std::nullopt;
  return QStringLiteral(
      "Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die letzte ist die Prüfziffer.");
}

}  // namespace tolvane
