#pragma once
// The check digits of the numbers a practice types in: a bank account's
// IBAN, an institution code (IK) and the statutory health insurance
// number. Pure functions on the text as given (callers trim); a blank text
// is no number. The rules are the published ones, so a typing error in one
// digit (and most swaps of two) is caught where the number is entered and
// again where it would be billed.
#include <QString>

#include <optional>

namespace tolvane {

// The IBAN without its blanks, in upper case ("de89 3704 …" → "DE893704…").
QString compactIban(const QString& text);
// Two letters, two check digits, then 11 to 30 letters or digits (blanks
// allowed anywhere), the length of its country where that is known (DE 22,
// AT 20, CH 21 …), and the ISO 7064 MOD 97-10 rule: the number read with
// its first four characters moved to the end and letters as 10 … 35 leaves
// 1 when divided by 97.
bool isValidIban(const QString& text);

// Nine digits whose last is the check digit of digits three to eight:
// weighted 2, 1, 2, 1, 2, 1, the digit sums of the products added, the sum
// modulo 10.
bool isValidInstitutionCode(const QString& text);

// The unchangeable part of the statutory health insurance number: one
// letter and nine digits, the last the check digit of the letter as its
// two-digit place in the alphabet (A = 01 … Z = 26) and the next eight
// digits: weighted 1, 2, 1, 2 …, the digit sums of the products added, the
// sum modulo 10.
bool isValidHealthInsuranceNumber(const QString& text);

// The message shown at a field whose (trimmed) text fails the rule above;
// none for an empty text or a valid one.
std::optional<QString> ibanMessage(const QString& text);
std::optional<QString> institutionCodeMessage(const QString& text);
std::optional<QString> healthInsuranceNumberMessage(const QString& text);

}  // namespace tolvane
