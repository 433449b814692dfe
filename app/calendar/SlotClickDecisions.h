#pragma once
// What a gesture on the empty calendar grid leads to, decided from plain
// facts: the slot click, the drop of a held appointment, the free-slot and
// paste paths, the empty-slot menu request, the move guards and whether an
// appointment may be picked up. Each answers one action value; the grid
// widget and the calendar page run it (a dialog, a refusal toast or one of
// the page's actions). Nothing here reads a stream or shows anything.
//
// Reasons are decided by their kind (BlockReasonKind), never by their text:
// a meeting titled "Urlaub" stays a meeting.

#include "slotgrid/Availability.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>

namespace tolvane {

enum class SlotActionKind {
  nothing,
  dropHeld,              // CalendarViewModel::dropHeldAppointment
  createAtSlot,          // CalendarViewModel::createAppointmentAtSlot
  createFreeSlot,        // CalendarViewModel::createFreeSlot
  paste,                 // CalendarViewModel::pasteCopiedAppointment
  missingWorkingHours,   // "Noch keine Arbeitszeiten"
  refuse,                // a permission-denied toast with `text`
  breakRefusal,          // the break refusal toast
  meetingDialog,         // "Meeting", continuing with `then`
  outsideWorkingTime,    // "Keine Arbeitszeit", continuing with `then`
  chooser,               // "Neu erstellen"
};

struct SlotAction {
  SlotActionKind kind = SlotActionKind::nothing;
  QString text;                       // refusal text, "%1" where it names `person`
  // The person a refusal names: shown on screen, never written to the log
  // (ui::showToastNamingPerson).
  std::optional<QString> person;
  std::optional<BlockReason> reason;  // for the dialogs and the chooser
  bool breakFlag = false;             // the chooser: a break only the grid line causes
  bool moveWording = false;           // the dialogs ask about a move
  // What a confirmed dialog continues with.
  SlotActionKind then = SlotActionKind::nothing;
  bool operator==(const SlotAction&) const = default;
  // The refusal as the screen shows it.
  QString shownText() const { return person ? QString(text).replace(QStringLiteral("%1"), *person) : text; }
};

inline const QString kVacationCreateRefusal =
    QStringLiteral("Während Urlaub oder Krankheit kann kein Termin angelegt werden.");
inline const QString kVacationMoveRefusal =
    QStringLiteral("Während Urlaub oder Krankheit kann kein Termin verschoben werden.");
inline const QString kOccupiedRefusal =
    QStringLiteral("Der Termin passt hier nicht hin — der Zeitraum ist bereits belegt.");
inline const QString kFreeSlotOccupiedRefusal =
    QStringLiteral("Der Freie Termin passt hier nicht hin — der Zeitraum ist bereits belegt.");

// The slot click. `reason` is the slot status with the click's minutes
// (sharing allowed with the modifier where the slot may be shared);
// `reasonWithoutGridBreak` the same without the break to the next grid line
// (asked only for a break or travel reason with the modifier).
struct SlotClickFacts {
  bool appointmentHeld = false;
  bool withModifier = false;
  std::optional<BlockReason> reason;
  std::optional<BlockReason> reasonWithoutGridBreak;
};
SlotAction decideSlotClick(const SlotClickFacts& facts);

// The drop of the held appointment on a slot: the availability reason for
// its length, whether another appointment of the therapist is too close,
// and the name of its patient when that patient has another appointment then.
struct HeldDropFacts {
  std::optional<BlockReason> availability;
  bool spacingConflict = false;
  std::optional<QString> doubleBookedPatientName;
};
SlotAction decideHeldDrop(const HeldDropFacts& facts);

// "Freier Termin erstellen": the slot status without the grid break.
SlotAction decideFreeSlot(const std::optional<BlockReason>& reason);
// "Einfügen" of the copied appointment: the slot status for its length.
SlotAction decidePaste(const std::optional<BlockReason>& reason);

// The empty-slot menu opens only when no tile is dragged, a slot and a
// therapist lie under the pointer and no active appointment covers it.
bool shouldOpenEmptySlotMenu(bool tileDragged, bool slotAndTherapistFound, bool overlapsActiveAppointment);

// Only planned and requested appointments move.
bool statusAllowsMove(AppointmentStatus status);
// The toast of a status that does not move; `withAdvice` appends the
// sentence "Erst den Status auf „Geplant“ setzen.".
QString moveStatusRefusalText(AppointmentStatus status, bool withAdvice);
// The guide's hint for such a status, informal and formal.
QString moveStatusHintInformal(AppointmentStatus status);
QString moveStatusHintFormal(AppointmentStatus status);

// Whether the calendar offers the pick-up: never for a free slot; else not
// cancelled, not completed, no-show or cancelled late, prescription not
// billed, and the role may change appointment times.
struct MovabilityFacts {
  bool blocker = false;
  AppointmentStatus status = AppointmentStatus::planned;
  bool prescriptionBilled = false;
  bool mayChangeTimes = false;
};
bool canMoveAppointment(const MovabilityFacts& facts);

// Why a held appointment, read again at drop time, may no longer move.
// `row` false: it was deleted meanwhile.
struct HeldReloadFacts {
  bool rowFound = false;
  bool deleted = false;
  AppointmentStatus status = AppointmentStatus::planned;
  bool prescriptionBilled = false;
};
std::optional<QString> heldReloadRefusal(const HeldReloadFacts& facts);

}  // namespace tolvane
