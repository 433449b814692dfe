#pragma once
// The practice of the first working day: as a newly registered practice
// looks once its first therapist is set up — named "Meine Praxis", one
// administrator, one therapist with working hours 8:00–18:00 on every day
// of the week (so that today always has a free slot), two treatments, no
// patients and no prescriptions. With `bookedAppointment`, one patient with
// one planned appointment of 30 minutes where the calendar shows it at the
// start (the next working day, in the current hour within working time).

#include "core/Json.h"
#include "server/LocalBackendFixture.h"

#include <QDate>

namespace tolvane::testing {

struct FirstDayPractice {
  qint64 therapistId = 0;
  QString therapistName;  // "Lea Sommer"
  qint64 patientId = 0;     // with bookedAppointment only
  qint64 appointmentId = 0;  // with bookedAppointment only
  QList<qint64> treatmentIds;  // "Krankengymnastik", "Manuelle Therapie"
};

// What the journey's patients are known by, which no log line may hold:
// "Karl Muster" (Lindenweg 12, 10781 Schöneberg, born 12.04.1961), seeded,
// and "Anna Beispiel", made by the patient wizard.
QStringList journeyPatientData();

// A patient who came before: "Karl Muster" with a running physiotherapy
// prescription of ten appointments, dated three days ago, that carries both
// of the practice's treatments.
struct ReturningPatient {
  qint64 patientId = 0;
  qint64 prescriptionId = 0;
  QDate prescriptionDate;
};

// The local wall time of `day` at hour:minute as the ISO text rows store.
QString isoAt(const QDate& day, int hour, int minute = 0);

// A planned physiotherapy appointment row of a therapist and a patient
// (start and end as ISO texts), as the calendar's practices book them.
Json plannedAppointmentRow(qint64 office, qint64 therapist, qint64 patient, const QString& start, const QString& end);

FirstDayPractice seedFirstDayPractice(backend::LocalBackendFixture& fx, bool bookedAppointment);

ReturningPatient seedReturningPatient(backend::LocalBackendFixture& fx, const QList<qint64>& treatmentIds);

}  // namespace tolvane::testing
