#pragma once
// Small status predicates and the rules of the calendar's status changes:
// the one-click cycle, the copy a change writes, the reactivation limit,
// the no-show invoice offer, the bulk-status tip's counter and the day's
// bulk candidates. Pure functions with the time passed in.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

struct PrescriptionWithDetails;

// Still planned although its end lies before `now`: nobody entered whether
// it took place.
bool isPastPlannedAppointment(const Appointment& appointment, const DateTime& now);

// The one-click cycle: planned → completed → didNotShowUp (through the
// dialog) → planned; every other status → planned.
AppointmentStatus nextCycleStatus(AppointmentStatus current);

// The copy a status change writes: status and reason replaced (none clears
// the reason), nothing else.
Appointment withStatus(const Appointment& appointment, AppointmentStatus status,
                       const std::optional<QString>& reason = std::nullopt);

// Exactly one of the two statuses is in the cancelled group.
bool crossesCancelledBoundary(AppointmentStatus from, AppointmentStatus to);

// A cancelled appointment taken back out of the cancelled group onto a
// prescription with a number of appointments whose remaining count is
// smaller than the appointment's units.
bool reactivationExceedsPrescription(AppointmentStatus from, AppointmentStatus to, const Appointment& appointment,
                                     const PrescriptionWithDetails* prescription);
inline const QString kPrescriptionFullText =
    QStringLiteral("Das Rezept ist bereits voll — der abgesagte Termin kann nicht reaktiviert werden.");

// The no-show invoice is offered for a saved no-show or late cancellation
// of a billable appointment with an id, when the practice does not count
// no-shows as appointments, the user is no linked therapist, and no
// non-cancelled no-show invoice links the appointment yet.
bool shouldOfferNoShowInvoice(const Appointment& appointment, const QList<Invoice>& invoices,
                              bool noShowsAsAppointments, AppointmentStatus chosen, bool linkedTherapist);
// "Der Termin ist als „<label>" markiert. …"
QString noShowInvoiceOfferText(AppointmentStatus chosen);

// The refusal text for cancelling an appointment of this status; none when
// the status may be cancelled.
std::optional<QString> cancelRefusalByStatus(AppointmentStatus status);

// Consecutive status changes on past appointments of one day: at most 45
// seconds apart, each appointment counted once per run.
class BulkTipCounter {
 public:
  static constexpr qint64 kWindowSeconds = 45;
  // Counts a change on `day` at `now`; answers the count of the run, or
  // none when the appointment was counted in this run already.
  std::optional<int> count(const QDate& day, const DateTime& now, std::optional<qint64> appointmentId);
  void clear();
  const QSet<qint64>& ids() const { return ids_; }
  int current() const { return count_; }

 private:
  std::optional<QDate> day_;
  std::optional<DateTime> lastClick_;
  int count_ = 0;
  QSet<qint64> ids_;
};

// The appointments that the day's bulk status marks as completed: not
// deleted, no free slot, of a selected therapist, planned, on no billed
// prescription, starting after one second before `dayStart` and before
// `dayEnd`, and ended before `now`.
QList<Appointment> bulkCompletionCandidates(const QList<Appointment>& appointments, const DateTime& dayStart,
                                            const DateTime& dayEnd, const DateTime& now,
                                            const QSet<qint64>& selectedTherapistIds,
                                            const QSet<qint64>& billedPrescriptionIds);
// "1 Termin als stattgefunden markiert." / "2 Termine …"; and the failure's
// "1 Termin konnte nicht aktualisiert werden." / "2 Termine konnten …".
QString bulkCompletedText(int done);
QString bulkFailedText(int failed);

}  // namespace tolvane
