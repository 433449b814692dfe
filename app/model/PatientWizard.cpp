#include "model/PatientWizard.h"

#include "model/EnumInfo.h"

#include <QStringList>

namespace tolvane {

QString insuranceTypeToText(InsuranceType type) { return storedName(type); }

std::optional<QString> trimToNull(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

namespace {

template <class E>
QString optionalEnumText(const std::optional<E>& value) {
  return value ? enumText(*value) : QStringLiteral("null");
}

QString optionalIdText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("null"); }

template <class E>
QString enumListText(const QList<E>& values) {
  QStringList parts;
  for (const E v : values) parts << enumText(v);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Rows by id and name: enough to tell entries apart in a log line.
template <class Row, class NameOf>
QString rowListText(const QList<Row>& rows, NameOf nameOf) {
  QStringList parts;
  for (const Row& r : rows) parts << optionalIdText(r.id) + QLatin1Char(' ') + nameOf(r);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString treatmentsText(const QList<Treatment>& rows) {
  return rowListText(rows, [](const Treatment& t) { return t.name; });
}

QString therapistsText(const QList<Therapist>& rows) {
  return rowListText(rows, [](const Therapist& t) { return t.firstName; });
}

}  // namespace

QString PatientWizardPrescription::toString() const {
  return QStringLiteral("PatientWizardPrescription(key: %1, existingId: %2, therapyType: %3, appointmentCount: %4, "
                        "treatments: %5, therapists: %6, formType: %7)")
      .arg(QString::number(key), optionalIdText(existingId), enumText(therapyType), appointmentCount,
           treatmentsText(treatmentList), therapistsText(therapists), optionalEnumText(formType));
}

QString PatientWizardState::toString() const {
  QStringList entries;
  for (const PatientWizardPrescription& p : prescriptions) entries << p.toString();
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("PatientWizardState(step: %1, steps: %2, saving: %3, withoutPrescription: %4, "
                        "insuranceType: %5, insuranceTypes: %6, gkvEnabled: %7, therapyTypes: %8, ")
             .arg(enumText(step), enumListText(steps), flag(saving), flag(withoutPrescription),
                  optionalEnumText(insuranceType), enumListText(insuranceTypes), flag(gkvEnabled),
                  enumListText(therapyTypes)) +
         QStringLiteral("prescriptions: [%1], allTreatments: %2, treatmentSearch: %3, allTherapists: %4)")
             .arg(entries.join(QStringLiteral(", ")), treatmentsText(allTreatments), treatmentSearch,
                  therapistsText(therapistList));
}

PatientWizardState PatientWizardState::copyWith(const Changes& c) const {
  PatientWizardState out = *this;
  if (c.step) out.step = *c.step;
  if (c.steps) out.steps = *c.steps;
  if (c.saving) out.saving = *c.saving;
  if (c.withoutPrescription) out.withoutPrescription = *c.withoutPrescription;
  if (c.insuranceType) out.insuranceType = *c.insuranceType;
  if (c.insuranceTypes) out.insuranceTypes = *c.insuranceTypes;
  if (c.gkvEnabled) out.gkvEnabled = *c.gkvEnabled;
  if (c.therapyTypes) out.therapyTypes = *c.therapyTypes;
  if (c.prescriptions) out.prescriptions = *c.prescriptions;
  if (c.allTreatments) out.allTreatments = *c.allTreatments;
  if (c.treatmentSearch) out.treatmentSearch = *c.treatmentSearch;
  if (c.allTherapists) out.therapistList = *c.allTherapists;
  return out;
}

}  // namespace tolvane
