#pragma once
// The planning of an absence's hand-over: which booked appointments an
// absence strands, which colleague of the same role can take each of them
// automatically, which of them do not fit a colleague chosen by hand, and
// the texts of the hand-over's three questions. Pure functions over the
// lists handed in (the data window's appointments, the therapists with
// their schedules); the clock is passed in.
//
// Planning looks at many appointments for few affected ones, so each call
// indexes the data window once by therapist and day.

#include "core/DateTime.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The affected appointments with an automatic target (`assigned`, in the
// order of the affected list, with their target in `targets` by
// appointment id) and those without (`unassigned`).
struct HandoverPlan {
  QList<AppointmentWithDetails> assigned;
  QHash<qint64, Therapist> targets;
  QList<AppointmentWithDetails> unassigned;
};

// The end of an absence period as it covers appointments: an end at 00:00
// means the whole of that day, up to 23:59:59.
DateTime handoverPeriodEnd(const DateTime& end);

// The therapist's appointments of the list that still need the therapist:
// not deleted, not cancelled (by the office, the patient or late), not a
// free slot, ending after `now`; in list order.
QList<AppointmentWithDetails> futureAppointmentsOf(const AppointmentItems& window, qint64 therapistId,
                                                   const DateTime& now);
// Those of them overlapping [start, handoverPeriodEnd(end)).
QList<AppointmentWithDetails> appointmentsInPeriod(const AppointmentItems& window, qint64 therapistId,
                                                   const DateTime& start, const DateTime& end, const DateTime& now);

// Colleagues who may take a hand-over chosen by hand: active, not deleted,
// with an id other than the absent therapist's, in list order.
QList<Therapist> handoverCandidates(const TherapistItems& therapists, qint64 absentId);

// The first free colleague of the same role for each affected appointment:
// active, not deleted, another id, holding one of the absent therapist's
// roles (any colleague when the absent one has none), offering every
// treatment of the appointment, of the gender the patient prefers, and free
// at that time (working window, no absence, no meeting, no appointment of
// the window). A colleague who receives one appointment is busy for the
// next ones of the same time.
HandoverPlan planHandover(const QList<AppointmentWithDetails>& affected, qint64 absentId,
                          const TherapistItems& therapists, const AppointmentItems& window,
                          SchedulingMode mode);

// The given appointments, in order, the chosen colleague is not free for;
// the appointments being handed over (the plan's and the given ones) do
// not block each other, but a planned target's new appointments block the
// chosen colleague. None when the colleague is not in the list.
QList<AppointmentWithDetails> appointmentsNotFitting(const QList<AppointmentWithDetails>& appointments,
                                                     qint64 chosenId, const HandoverPlan& plan,
                                                     const TherapistItems& therapists,
                                                     const AppointmentItems& window, SchedulingMode mode);

// ---- the questions' texts ----

// "Termine betroffen": the lines of the text, joined by blank lines.
QString handoverChoiceText(const Therapist& absent, const HandoverPlan& plan);
// "An andere übergeben" when nothing is handed over automatically, else
// "An andere übertragen".
QString handoverTransferLabel(const HandoverPlan& plan);
// "Termine übergeben an…": the sentence above the colleagues.
QString transferTherapistText(const Therapist& absent, int count);
// "Termine passen nicht".
QString handoverMisfitText(const Therapist& chosen, int misfits, int handedOver);

}  // namespace tolvane
