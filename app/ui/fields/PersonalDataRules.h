#pragma once
// The checks of a patient's personal data, the one rule of every form that
// takes them: the practice's patient page, the new-patient wizard and the
// questionnaire the patient fills in on the practice's device. Each check
// answers the message shown for the (trimmed) text, or none when it is
// fine; an empty optional field is fine.
#include <QDate>
#include <QString>

#include <optional>

namespace tolvane::ui {

// A patient is filed by the last name: it must not be empty.
std::optional<QString> lastNameMessage(const QString& text);

// A German postal code: five digits.
bool isValidPostalCode(const QString& text);
std::optional<QString> postalCodeMessage(const QString& text);

// A birth date typed as "TT.MM.JJJJ" (one-digit day and month allowed):
// the date, or none when the text names no day of the calendar
// ("31.02.1977").
std::optional<QDate> parseBirthDate(const QString& text);
// The date must exist, lie after 1900 and not after today.
std::optional<QString> birthDateMessage(const QString& text, const QDate& today);
std::optional<QString> birthDateMessage(const QDate& date, const QDate& today);

// The statutory insurance number's check digit, for a statutory patient
// only (other insurers number their people their own way).
std::optional<QString> insuranceNumberMessage(const QString& text, bool statutory);

struct PersonalDataTexts {
  QString lastName;
  QString zip;
  QString email;
  QString phone;
  QString insuranceNumber;
  bool statutory = false;
};
// The first failing check, in the order of the form: last name, postal
// code, e-mail, phone, insurance number.
std::optional<QString> personalDataMessage(const PersonalDataTexts& texts);

}  // namespace tolvane::ui
