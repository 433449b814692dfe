#pragma once
// The calendar page's actions at a slot: a click on it (with a held
// appointment it drops it; otherwise the slot's status decides between
// creating, a question, the chooser "Neu erstellen" and a refusal), the
// menu of an empty slot, and the free slots: create and paste (backend
// first, with the repository's optimistic placeholder), relabel (backend
// first) and delete (optimistic, reverted on refusal). A part of the
// calendar's view model (CalendarPart.h). UI thread only.

#include "calendar/CalendarPart.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "model/Appointment.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QString>

#include <functional>
#include <tuple>

namespace tolvane {

struct GridPointerState;
struct SlotAction;
struct SlotDay;

struct CalendarSlotState {
  // A new free slot is being stored; another meanwhile is not started.
  bool writing = false;
  auto fields() const { return std::tie(writing); }
  TOLVANE_STATE_RECORD(CalendarSlotState)
};

class CalendarSlotActions : public CalendarPart<CalendarSlotState> {
 public:
  explicit CalendarSlotActions(const CalendarPartContext& context);

  // A click on a slot (a pulled-open press gives its minutes).
  QCoro::Task<void> handleSlotAction(DateTime start, Therapist therapist, int minutes, bool withModifier);
  // A click on a free slot: the right, the units and other-therapist
  // questions, then the patient selection.
  QCoro::Task<void> createAppointmentAtSlot(DateTime start, Therapist therapist, int minutes);

  QCoro::Task<void> createFreeSlot(DateTime start, Therapist therapist, int minutes);
  QCoro::Task<void> pasteFreeSlot(Appointment copied, DateTime start, Therapist therapist);
  QCoro::Task<void> pasteCopiedAppointment(DateTime start, Therapist therapist);
  QCoro::Task<void> editFreeSlotLabel(const AppointmentWithDetails& item);
  void deleteFreeSlot(const AppointmentWithDetails& item);
  bool freeSlotWriteInFlight() const { return state().writing; }
  // The menu of an empty slot at a global point: "Einfügen" (enabled while
  // an appointment is held or copied; a held one wins) and "Freier Termin
  // erstellen". Each choice runs its path's slot checks first.
  QCoro::Task<void> showEmptySlotMenu(QPoint anchor, DateTime start, Therapist therapist);
  // "Freier Termin erstellen" at a slot: its checks, then createFreeSlot
  // with the default (or the held appointment's) length.
  QCoro::Task<void> createFreeSlotAtSlot(DateTime start, Therapist therapist);
  // "Einfügen" of the copied appointment at a slot: its checks, then
  // pasteCopiedAppointment. Nothing without a copy.
  QCoro::Task<void> pasteAtSlot(DateTime start, Therapist therapist);
  // "Noch keine Arbeitszeiten"; after "OK" the therapist's page on its
  // working hours (the therapists loaded within 5 seconds, else nothing).
  QCoro::Task<void> askForMissingWorkingHours(Therapist therapist);
  // "Meeting" before a creation or move into a meeting: `proceed` after
  // "Termin trotzdem …", the practice settings after "Meetings verwalten".
  QCoro::Task<void> askAboutMeeting(Therapist therapist, QString reason, bool moveWording,
                                    std::function<void()> proceed);

 private:
  // The slot facts the checks of a slot gesture read: the day with its
  // holiday, and the day's appointments with the modifier as given.
  SlotDay slotDayOf(const DateTime& start) const;
  GridPointerState slotPointerOf(const DateTime& start, bool withModifier) const;
  // Runs a decided slot action: the page action, or the refusal or the
  // question that continues with it.
  QCoro::Task<void> runSlotAction(SlotAction action, DateTime start, Therapist therapist, int minutes);
  // Adds a new free slot with the repository's placeholder and reports it;
  // `freeSlotWriteInFlight` holds meanwhile.
  QCoro::Task<void> storeFreeSlot(Appointment slot, QString successText, QString failureText);
};

}  // namespace tolvane
