/*
 * Builds the displayed name of a patient from its two parts, in an order given by the caller or
 * read from the practice setting.
 */
#include "patients/PatientNames.h"

#include "shell/ProcessState.h"

namespace tolvane::patients {

QString formatPersonName(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                         bool lastNameFirst) {
  const QString first = firstName.value_or(QString()).trimmed();
  const QString last = lastName.value_or(QString()).trimmed();
  // With at least one part empty, the sum is the other part, or "" when both are.
  if (first.isEmpty() || last.isEmpty()) return first + last;
  return lastNameFirst ? last + QStringLiteral(", ") + first : first + QLatin1Char(' ') + last;
}

QString formatPersonName(const std::optional<QString>& firstName, const std::optional<QString>& lastName) {
  // The setting is read at each call, so a text formatted earlier keeps its old order.
  return formatPersonName(firstName, lastName, shell::lastNameFirst().state());
}

QList<PatientPreviousName> patientPreviousNames(const Patient& patient) { return previousNameEntries(patient); }

}  // namespace tolvane::patients
