/*
 * Pure helpers that derive editor values from a stored prescription, its patient or typed text.
 * They keep no state and work on copies, so the caller's records stay unchanged, and a missing
 * value comes back as none or an empty list.
 */
#include "prescriptions/PrescriptionEditorRules.h"

#include "model/DomainRules.h"

namespace tolvane {

std::optional<InsuranceType> insuranceTypeOfPrescription(const Prescription& prescription) {
  if (const auto implied = insuranceTypeForFormType(prescriptionFormTypeFromText(prescription.formType)))
    return implied;
  return insuranceTypeFromText(prescription.insuredType.value_or(QString()));
}

// `insert` replaces an existing count and adds a missing one: a stored 3 becomes 1, while other
// treatments keep their counts.
QHash<qint64, qint64> treatmentCountsWithInitialConsultation(const QList<Treatment>& treatments,
                                                             const QHash<qint64, qint64>& counts) {
  QHash<qint64, qint64> out = counts;
  for (const auto& t : treatments)
    if (t.id && t.initialConsultation) out.insert(*t.id, 1);
  return out;
}

QString defaultNumberOfAppointments(std::optional<InsuranceType> type) {
  return type == InsuranceType::law ? QStringLiteral("6") : QStringLiteral("10");
}

QStringList leadSymptomLetters(const std::optional<QString>& normalized) {
  QStringList out;
  if (!normalized) return out;
  for (const QChar c : *normalized) out << QString(c);
  return out;
}

std::optional<QDate> calendarDayOf(const std::optional<DateTime>& date) {
  if (!date) return std::nullopt;
  return QDate(date->year(), date->month(), date->day());
}

// Signs are accepted: " 12 " gives 12 and "-3" gives -3, but "12,5" or a number beyond 64 bits
// gives none.
std::optional<qint64> wholeNumberOfText(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

Prescription withPatientFallback(const Prescription& prescription, const Patient& patient) {
  Prescription shown = prescription;
  // Whitespace counts as empty on both sides. Each field is judged alone, so a prescription's own
  // street can end up beside the patient's city.
  const auto fill = [](PackedText& field, const std::optional<QString>& own) {
    if (field.value_or(QString()).trimmed().isEmpty() && own && !own->trimmed().isEmpty()) field = own;
  };
  fill(shown.firstName, patient.firstName);
  fill(shown.lastName, patient.lastName);
  fill(shown.patientZipCode, patient.zip.toOptional());
  fill(shown.patientCity, patient.city.toOptional());
  fill(shown.patientStreet, patient.street.toOptional());
  fill(shown.patientHouseNumber, patient.houseNumber.toOptional());
  fill(shown.insuranceCompany, patient.insuranceCompany.toOptional());
  if (!shown.birthDate && patient.birthDate) shown.birthDate = patient.birthDate.toOptional();
  return shown;
}

}  // namespace tolvane
