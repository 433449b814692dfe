#pragma once
// The calendar page's moves: drag and drop and the held appointment
// (backend first, with undo), the pick-up and its three-minute watch, the
// copy that "Einfügen" books again, the cancel from the drop zone and the
// tile menu (optimistic, reverted on refusal), and the resize of a tile
// with its undo. A part of the calendar's view model (CalendarPart.h).
// UI thread only.

#include "calendar/CalendarPart.h"
#include "calendar/HeldAppointment.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace tolvane {

// The moves hold no state of their own: what they change is the
// appointment table and the calendar-wide held and copied appointment.
struct CalendarMovesState {
  bool operator==(const CalendarMovesState&) const = default;
};

class CalendarMoves : public CalendarPart<CalendarMovesState> {
 public:
  explicit CalendarMoves(const CalendarPartContext& context);
  ~CalendarMoves() override;

  // Ends the watch of the held appointment first.
  void dispose() override;

  // Backend first; the toast offers "Rückgängig". True when moved.
  QCoro::Task<bool> moveAppointment(AppointmentWithDetails item, DateTime newStart, Therapist target);
  // The held appointment, read again, to the slot; the hold ends on success
  // and on a refusal.
  QCoro::Task<void> dropHeldAppointment(DateTime start, Therapist target);
  // The local row again, or none with its refusal toast (the hold released).
  std::optional<AppointmentWithDetails> reloadHeldAppointment(const AppointmentWithDetails& held);
  // The move guards, then the hold (the quick view's "Termin verschieben").
  void pickUpAppointment(const AppointmentWithDetails& item);
  // "Kopieren": the copy that "Einfügen" books again, as often as wanted.
  void copyAppointment(const AppointmentWithDetails& item);
  bool canMoveAppointment(const AppointmentWithDetails& item) const;
  bool canChangeAppointmentTimes() const;
  // The status check of a move (true when refused), with the guide's hint.
  bool refuseMoveByStatus(const AppointmentWithDetails& item);
  // The time-change right, the billed prescription, then the status.
  bool refuseMove(const AppointmentWithDetails& item);
  // Cancelled by the patient, local at once, the backend after.
  void cancelAppointment(const AppointmentWithDetails& item);
  // The drop zone "Absagen": the cancel guards, then the cancel.
  void cancelAppointmentChecked(const AppointmentWithDetails& item);
  // The tile menu's "Absagen": asks, reads the row again, then cancels.
  QCoro::Task<void> confirmAndCancelAppointment(AppointmentWithDetails item);
  // A tile edge moved: checks, new units, backend first, "Rückgängig".
  QCoro::Task<void> adjustAppointmentDuration(AppointmentWithDetails item, DateTime newStart, DateTime newEnd);
  // Starts the three-minute watch of the held appointment (the calendar's
  // constructor does).
  void watchHeldAppointment(HeldAppointmentWatcher::StartTimer startTimer = {});

 private:
  // The calendar an undo checks its guards with; none once the moves are gone.
  static QPointer<CalendarViewModel> calendarOf(const QPointer<CalendarMoves>& moves);
  std::unique_ptr<HeldAppointmentWatcher> heldWatcher_;
};

}  // namespace tolvane
