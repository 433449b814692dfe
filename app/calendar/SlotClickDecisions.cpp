/*
 * Maps the facts of a gesture to one SlotAction and carries nothing out itself. Small builders
 * (act, refuse, ask) fill the action, and the decide functions choose among them by testing the
 * reasons in a fixed order. Where a dialog is needed, the action also names the step that follows
 * a yes. The later functions judge by status, role and billing whether an appointment may be
 * picked up or, once held, still be moved.
 */
#include "calendar/SlotClickDecisions.h"

#include "model/DomainRules.h"

namespace tolvane {

namespace {

using K = BlockReasonKind;

SlotAction act(SlotActionKind kind) {
  SlotAction a;
  a.kind = kind;
  return a;
}

SlotAction refuse(const QString& text) {
  SlotAction a = act(SlotActionKind::refuse);
  a.text = text;
  return a;
}

// `dialog` is what opens first, `then` what its confirmation runs. The reason travels along so
// that the dialog can describe it.
SlotAction ask(SlotActionKind dialog, const BlockReason& reason, bool moveWording, SlotActionKind then) {
  SlotAction a = act(dialog);
  a.reason = reason;
  a.moveWording = moveWording;
  a.then = then;
  return a;
}

bool isOutsideKind(K kind) { return kind == K::outsideWorkingTime || kind == K::holiday || kind == K::noShift; }

}  // namespace

SlotAction decideSlotClick(const SlotClickFacts& f) {
  // A plain click with a held appointment is a drop whatever the slot's reason says;
  // decideHeldDrop weighs the reasons for that. With the modifier the held appointment is ignored
  // and the click is judged as a creation.
  if (f.appointmentHeld && !f.withModifier) return act(SlotActionKind::dropHeld);
  if (!f.reason) {
    if (f.withModifier) return act(SlotActionKind::chooser);
    return act(SlotActionKind::createAtSlot);
  }
  const BlockReason& r = *f.reason;
  switch (r.kind) {
    case K::noWorkingHours:
      return act(SlotActionKind::missingWorkingHours);
    case K::absence:
      return refuse(kVacationCreateRefusal);
    case K::occupied:
      return act(SlotActionKind::nothing);
    case K::breakTime:
    case K::travel:
      // The modifier gets past a break only when the reason vanishes without the stretch to the
      // next grid line. If a reason remains there too, the break is real and the refusal below
      // applies.
      if (f.withModifier && !f.reasonWithoutGridBreak) {
        SlotAction a = act(SlotActionKind::chooser);
        a.breakFlag = true;
        return a;
      }
      return act(SlotActionKind::breakRefusal);
    // The modifier makes no difference here: a meeting leads to its question rather than to the
    // chooser.
    case K::meeting:
      return ask(SlotActionKind::meetingDialog, r, false, SlotActionKind::createAtSlot);
    // These three leave the switch and share the ending below: the chooser with the modifier, a
    // question without it.
    case K::outsideWorkingTime:
    case K::holiday:
    case K::noShift:
      break;
  }
  if (f.withModifier) {
    SlotAction a = act(SlotActionKind::chooser);
    a.reason = r;
    return a;
  }
  return ask(SlotActionKind::outsideWorkingTime, r, false, SlotActionKind::createAtSlot);
}

SlotAction decideHeldDrop(const HeldDropFacts& f) {
  // Outright refusals come before the questions further down, so nobody confirms a dialog only to
  // be turned away afterwards. A slot that is both in a meeting and too close to another
  // appointment is therefore refused as occupied.
  if (f.availability) {
    if (f.availability->kind == K::noWorkingHours) return act(SlotActionKind::missingWorkingHours);
    if (f.availability->kind == K::absence) return refuse(kVacationMoveRefusal);
  }
  if (f.spacingConflict) return refuse(kOccupiedRefusal);
  if (f.doubleBookedPatientName) {
    // The placeholder stays in the text and the name goes into `person`; shownText joins the two
    // for the screen.
    SlotAction a = refuse(QStringLiteral("%1 hat zu dieser Zeit schon einen Termin."));
    a.person = *f.doubleBookedPatientName;
    return a;
  }
  if (!f.availability) return act(SlotActionKind::dropHeld);
  if (f.availability->kind == K::meeting)
    return ask(SlotActionKind::meetingDialog, *f.availability, true, SlotActionKind::dropHeld);
  if (isOutsideKind(f.availability->kind))
    return ask(SlotActionKind::outsideWorkingTime, *f.availability, true, SlotActionKind::dropHeld);
  // Availability gives no slot-status reasons; drop as the backend decides.
  return act(SlotActionKind::dropHeld);
}

namespace {

// The refusals and questions the free-slot and paste paths share; `then` is
// what a confirmed meeting question continues with.
SlotAction blockedCreation(const BlockReason& reason, const QString& occupiedText, SlotActionKind then) {
  switch (reason.kind) {
    case K::noWorkingHours: return act(SlotActionKind::missingWorkingHours);
    case K::absence: return refuse(kVacationCreateRefusal);
    case K::occupied: return refuse(occupiedText);
    case K::meeting: return ask(SlotActionKind::meetingDialog, reason, false, then);
    // Both callers deal with the outside-hours kinds beforehand, so break and travel reasons
    // arrive here.
    default: return act(SlotActionKind::breakRefusal);
  }
}

}  // namespace

SlotAction decideFreeSlot(const std::optional<BlockReason>& reason) {
  // A free slot may lie outside working time.
  if (!reason || isOutsideKind(reason->kind)) return act(SlotActionKind::createFreeSlot);
  return blockedCreation(*reason, kFreeSlotOccupiedRefusal, SlotActionKind::createFreeSlot);
}

SlotAction decidePaste(const std::optional<BlockReason>& reason) {
  if (!reason) return act(SlotActionKind::paste);
  // Unlike a free slot, a pasted appointment outside working time needs a confirmation first.
  if (isOutsideKind(reason->kind)) return ask(SlotActionKind::outsideWorkingTime, *reason, false, SlotActionKind::paste);
  return blockedCreation(*reason, kOccupiedRefusal, SlotActionKind::paste);
}

bool shouldOpenEmptySlotMenu(bool tileDragged, bool slotAndTherapistFound, bool overlapsActiveAppointment) {
  return !tileDragged && slotAndTherapistFound && !overlapsActiveAppointment;
}

bool statusAllowsMove(AppointmentStatus status) {
  return status == AppointmentStatus::planned || status == AppointmentStatus::requested;
}

QString moveStatusRefusalText(AppointmentStatus status, bool withAdvice) {
  // Cancelled statuses share one sentence without the status name; the other statuses are quoted
  // by their label.
  QString text = isCanceledStatus(status)
                     ? QStringLiteral("Abgesagte Termine können nicht verschoben werden.")
                     : QStringLiteral("Termine mit Status \"") + label(status) +
                           QStringLiteral("\" können nicht verschoben werden.");
  if (withAdvice) text += QStringLiteral(" Erst den Status auf „Geplant“ setzen.");
  return text;
}

QString moveStatusHintInformal(AppointmentStatus status) {
  return QStringLiteral("Dieser Termin hat den Status „") + label(status) +
         QStringLiteral("“. Wenn du ihn verschieben willst, setze den Status erst auf „Geplant“.");
}

QString moveStatusHintFormal(AppointmentStatus status) {
  return QStringLiteral("Dieser Termin hat den Status „") + label(status) +
         QStringLiteral("“. Wenn Sie ihn verschieben wollen, setzen Sie den Status erst auf „Geplant“.");
}

// A blocker fails before its status is looked at. The status test is a list of exclusions, whereas
// statusAllowsMove is a list of the two that pass, so extending one does not extend the other.
bool canMoveAppointment(const MovabilityFacts& f) {
  if (f.blocker) return false;
  if (isCanceledStatus(f.status) || f.status == AppointmentStatus::completed ||
      f.status == AppointmentStatus::didNotShowUp)
    return false;
  return !f.prescriptionBilled && f.mayChangeTimes;
}

std::optional<QString> heldReloadRefusal(const HeldReloadFacts& f) {
  // Must stay first: for a row that was not found, the status is merely the default `planned` and
  // would pass the checks below.
  if (!f.rowFound || f.deleted) return QStringLiteral("Der aufgenommene Termin wurde inzwischen gelöscht.");
  if (isCanceledStatus(f.status)) return QStringLiteral("Der aufgenommene Termin wurde inzwischen abgesagt.");
  if (f.status == AppointmentStatus::completed || f.status == AppointmentStatus::didNotShowUp)
    return QStringLiteral("Der aufgenommene Termin hat inzwischen den Status \"") + label(f.status) +
           QStringLiteral("\" und kann nicht mehr verschoben werden.");
  if (f.prescriptionBilled)
    return QStringLiteral(
        "Das Rezept des aufgenommenen Termins wurde inzwischen abgerechnet — der Termin kann nicht mehr verschoben "
        "werden.");
  return std::nullopt;
}

}  // namespace tolvane
