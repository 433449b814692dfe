#pragma once
// Taking over the future appointments of the calendar a practice used
// before: the events of its .ics file assigned to patients by the names in
// their titles, and the saving as appointments, one new prescription per
// patient. The file never leaves the device. The rules are pure; the saving
// writes through the repository. UI thread only.

#include "core/DateTime.h"
#include "core/IcsReader.h"
#include "model/Patient.h"
#include "onboarding/OnboardingState.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace tolvane {
class EntityRepository;
struct Therapist;
}  // namespace tolvane

namespace tolvane::onboarding {

struct CalendarMatchResult {
  QList<MatchedCalendarEvent> matched;
  // Future events without a matching patient.
  int skipped = 0;
  // Future events that are neither all-day nor cancelled.
  int futureEvents() const { return int(matched.size()) + skipped; }
};

// Lower case; ä ö ü ß as ae oe ue ss; other characters outside a-z and 0-9
// as blanks; runs of blanks as one; trimmed.
QString normalizeNameForMatch(const QString& text);
// The patient whose last name (and, scoring higher, first name) stands in
// the title as whole words; the longest match wins, the first met on a tie.
std::optional<Patient> findPatientForSummary(const QString& summary, const QList<Patient>& patients);
// Events from today's midnight on; all-day and cancelled events are left
// out without being counted. A missing or not later end: 30 minutes.
CalendarMatchResult matchCalendarEvents(const QList<IcsEvent>& events, const QList<Patient>& patients,
                                        DateTime now = DateTime::now());
CalendarMatchResult readCalendarFile(const QByteArray& bytes, const QList<Patient>& patients,
                                     DateTime now = DateTime::now());

// The labels of the therapist choice: the practice's therapists, then the
// team members of the wizard.
QStringList calendarTherapistOptions(const QList<Therapist>& existing, const QList<OnboardingTherapistDraft>& members);

// Saves the events as planned appointments of the therapist, each
// patient's under one new "orphan" prescription (a failed prescription is
// logged and its appointments saved without); batches of 100; reloads the
// prescription and appointment tables once when any was saved. Answers the
// number saved; a failing batch raises its error.
QCoro::Task<int> importCalendarAppointments(EntityRepository& repository, QList<MatchedCalendarEvent> events,
                                            qint64 officeId, qint64 therapistId);
// The same for the completion run, which needs no count.
QCoro::Task<void> saveImportedCalendar(EntityRepository* repository, QList<MatchedCalendarEvent> events,
                                       qint64 officeId, qint64 therapistId);

}  // namespace tolvane::onboarding
