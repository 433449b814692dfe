/*
 * Turns stored title and gender choices into German labels through plain switches and supplies the
 * lists of choices for the input fields.
 */
#include "patients/detail/PatientSectionTexts.h"

namespace tolvane::patients {

QString titleLabel(TitleType title) {
  switch (title) {
    case TitleType::herr: return QStringLiteral("Herr");
    case TitleType::frau: return QStringLiteral("Frau");
    case TitleType::dr: return QStringLiteral("Dr.");
    case TitleType::profDr: return QStringLiteral("Prof. Dr.");
    case TitleType::drMed: return QStringLiteral("Dr. med.");
    case TitleType::prof: return QStringLiteral("Prof.");
    case TitleType::empty: return QStringLiteral("Keine Angaben");
  }
  // Reached by a value that none of the cases names; the label is then a null QString.
  return {};
}

QString genderLabel(GenderType gender) {
  switch (gender) {
    case GenderType::male: return QStringLiteral("männlich");
    case GenderType::female: return QStringLiteral("weiblich");
    case GenderType::diverse: return QStringLiteral("divers");
    case GenderType::notSpecified: return QStringLiteral("Keine Angabe");
  }
  return {};
}

// The title field of the person section takes its items from here, so this order is the order of
// its choices, with "Keine Angaben" at the end.
QList<TitleType> allTitles() {
  return {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed, TitleType::prof,
          TitleType::empty};
}

QList<GenderType> editableGenders() { return {GenderType::male, GenderType::female, GenderType::diverse}; }

}  // namespace tolvane::patients
