#pragma once
// The small pure rules of the prescription editor: the insurance a stored
// prescription stands for, the counts of initial consultations, the default
// number of appointments, and the calendar day of a stored date.

#include "core/DateTime.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

// The insurance the form type implies, else the stored `insured_type`.
std::optional<InsuranceType> insuranceTypeOfPrescription(const Prescription& prescription);
// A copy of the counts in which every initial consultation of the list
// (with an id) counts 1.
QHash<qint64, qint64> treatmentCountsWithInitialConsultation(const QList<Treatment>& treatments,
                                                             const QHash<qint64, qint64>& counts);
// "6" for statutory insurance, "10" for every other type and for none.
QString defaultNumberOfAppointments(std::optional<InsuranceType> type);
// The letters of a normalised lead-symptom text; empty for none.
QStringList leadSymptomLetters(const std::optional<QString>& normalized);
// The calendar day of a date in its own zone.
std::optional<QDate> calendarDayOf(const std::optional<DateTime>& date);
// A whole number of the trimmed text; none for empty or no number.
std::optional<qint64> wholeNumberOfText(const QString& text);
// The prescription as the form shows it: where it names no patient name,
// birth date, address or insurer (a prescription made in the new-patient
// wizard carries none), the patient's own stored value, so the form never
// asks for what the patient already has.
Prescription withPatientFallback(const Prescription& prescription, const Patient& patient);

}  // namespace tolvane
