#pragma once
// Texts the help assistant sends must not carry the names of the
// practice's patients: the guard refuses a typed message that names one,
// the anonymiser puts "der Patient" in place of the usual written forms of
// a name (first and last name either way round, initial and last name,
// title and last name). A last name alone is left. Pure functions.
#include <QList>
#include <QString>

namespace tolvane::help {

struct PatientName {
  QString firstName;
  QString lastName;
  bool operator==(const PatientName&) const = default;
};

QString anonymisePatientNames(const QString& text, const QList<PatientName>& names);
bool containsPatientName(const QString& text, const QList<PatientName>& names);

// Tol's answer instead of sending a message that names a patient.
QString patientNameWarning();
// The question sent in place of one on the user's behalf that still names a patient.
QString neutralFollowUpQuestion();

}  // namespace tolvane::help
