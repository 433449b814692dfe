#pragma once
// What recognised patient values (a scanned prescription, an identity or
// business card) change in the patient form: names, title and gender,
// birth date (never for a child under 14), address, phone and insurance.
// Pure: the view model applies the result.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tolvane::ui {
class FirstNameSource;
}

namespace tolvane::patients {

struct ScanPrefill {
  // Form inputs to replace, by the scan's key ("first_name", "street", …),
  // with the value's text as given.
  QList<std::pair<QString, QString>> texts;
  std::optional<TitleType> title;
  std::optional<GenderType> gender;
  std::optional<DateTime> birthDate;
  std::optional<InsuranceType> insuranceType;
  // The log lines: the keys present and why a birth date was left out,
  // never a value (they are personal data).
  QStringList log;
};

// Full years on `today`.
int ageOn(const QDate& birth, const QDate& today);

// The birth-date picker: 1 January 1900 to today, starting at the current
// birth date or else at 1 January thirty years back.
struct BirthDatePickerBounds {
  QDate first, last, initial;
};
BirthDatePickerBounds birthDatePickerBounds(const QDate& today, const std::optional<QDate>& current);

// `title` and `gender` are the form's current choices (the guess only fills
// what is empty); `names` may be null (no guess from the first name).
ScanPrefill scanPrefillOf(const Json& values, std::optional<TitleType> title, std::optional<GenderType> gender,
                          const ui::FirstNameSource* names, const QDate& today);

}  // namespace tolvane::patients
