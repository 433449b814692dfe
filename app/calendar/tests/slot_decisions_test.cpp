/*
 * Checks the decisions behind slot clicks and appointment moves as tables of facts and expected
 * results, with no widget or backend involved. The first tests pass block reasons to the click,
 * drop, free-slot and paste decisions and compare the action that comes back: its kind, its text
 * and, where the user is asked first, the action that follows a yes. The later ones cover the
 * guards around a move, from the statuses that allow it to the texts that end a hold after a
 * reload. Facts are filled in by position, so a new field in the middle of a facts type would
 * shift the rows.
 */
#include "calendar/SlotClickDecisions.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using K = BlockReasonKind;
using ActionKind = SlotActionKind;

std::optional<BlockReason> reasonOf(K kind) { return BlockReason::of(kind); }
// The title is the German word for vacation on purpose: a decision that went by the text and not
// by the kind would take this meeting for an absence.
std::optional<BlockReason> meetingReason() { return BlockReason::meeting(QStringLiteral("Urlaub")); }

TEST(SlotClickDecision, FirstMatchWins) {
  // The defaults mean no text, no break flag and nothing to follow, so a row that names just a
  // kind also checks that the rest stays empty.
  struct Case {
    const char* what;
    SlotClickFacts facts;
    ActionKind kind;
    QString text = {};
    bool breakFlag = false;
    ActionKind then = ActionKind::nothing;
  };
  // The facts are, in order: an appointment is held, Ctrl is down, the block reason, and the
  // reason that remains without the grid's break. Earlier facts win: a held appointment is dropped
  // even on an absence, but with Ctrl the chooser comes first. With Ctrl on a break, the last fact
  // decides: if nothing remains, the chooser opens with breakFlag set, while travel that still
  // blocks is refused like a break.
  const Case cases[] = {
      {"free working time", {false, false, std::nullopt, std::nullopt}, ActionKind::createAtSlot},
      {"held: the click drops it", {true, false, reasonOf(K::absence), std::nullopt}, ActionKind::dropHeld},
      {"held with Ctrl: the chooser, the hold stays", {true, true, std::nullopt, std::nullopt}, ActionKind::chooser},
      {"Ctrl on a free slot", {false, true, std::nullopt, std::nullopt}, ActionKind::chooser},
      {"no working hours yet", {false, false, reasonOf(K::noWorkingHours), std::nullopt}, ActionKind::missingWorkingHours},
      {"vacation", {false, false, reasonOf(K::absence), std::nullopt}, ActionKind::refuse, kVacationCreateRefusal},
      {"occupied does nothing", {false, false, reasonOf(K::occupied), std::nullopt}, ActionKind::nothing},
      {"a break", {false, false, reasonOf(K::breakTime), std::nullopt}, ActionKind::breakRefusal},
      {"travel with Ctrl, still blocked without the grid break",
       {false, true, reasonOf(K::travel), reasonOf(K::travel)}, ActionKind::breakRefusal},
      {"a break only the grid line causes, with Ctrl", {false, true, reasonOf(K::breakTime), std::nullopt}, ActionKind::chooser, {},
       true},
      {"a meeting titled like a vacation stays a meeting", {false, false, meetingReason(), std::nullopt}, ActionKind::meetingDialog,
       {}, false, ActionKind::createAtSlot},
      {"outside working time", {false, false, reasonOf(K::outsideWorkingTime), std::nullopt}, ActionKind::outsideWorkingTime, {},
       false, ActionKind::createAtSlot},
      {"a holiday", {false, false, reasonOf(K::holiday), std::nullopt}, ActionKind::outsideWorkingTime, {}, false, ActionKind::createAtSlot},
      {"no shift with Ctrl", {false, true, reasonOf(K::noShift), std::nullopt}, ActionKind::chooser},
  };
  for (const Case& c : cases) {
    const SlotAction a = decideSlotClick(c.facts);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.text, c.text) << c.what;
    EXPECT_EQ(a.breakFlag, c.breakFlag) << c.what;
    EXPECT_EQ(a.then, c.then) << c.what;
    // A click that creates something never speaks of moving; the held drop further down is where
    // the move wording belongs.
    EXPECT_FALSE(a.moveWording) << c.what;
  }
  // The table does not carry the reason, so it is checked here for the two kinds of outcome that
  // hand it on: the chooser and the question about working time.
  EXPECT_EQ(decideSlotClick({false, true, reasonOf(K::noShift), std::nullopt}).reason, reasonOf(K::noShift));
  EXPECT_EQ(decideSlotClick({false, false, reasonOf(K::holiday), std::nullopt}).reason, reasonOf(K::holiday));
}

TEST(SlotClickDecision, HeldDropPath) {
  struct Case {
    const char* what;
    HeldDropFacts facts;
    ActionKind kind;
    QString text = {};
    ActionKind then = ActionKind::nothing;
  };
  // The facts are the block reason, a conflict with another appointment, and the name of a patient
  // already booked at that time. The rows fix the order of the checks: an absence with a conflict
  // gives the vacation refusal, so the absence comes first, while a holiday with a conflict is
  // refused as occupied, so the conflict comes before the question. Nobody is asked about a drop
  // that would be refused anyway.
  const Case cases[] = {
      {"a free place", {std::nullopt, false, std::nullopt}, ActionKind::dropHeld},
      {"no working hours yet", {reasonOf(K::noWorkingHours), false, std::nullopt}, ActionKind::missingWorkingHours},
      {"vacation, in move wording", {reasonOf(K::absence), true, std::nullopt}, ActionKind::refuse, kVacationMoveRefusal},
      {"too close to another appointment", {std::nullopt, true, std::nullopt}, ActionKind::refuse, kOccupiedRefusal},
      {"the patient is booked then",
       {std::nullopt, false, QStringLiteral("Lena Böhm")},
       ActionKind::refuse,
       QStringLiteral("Lena Böhm hat zu dieser Zeit schon einen Termin.")},
      {"a meeting asks, then drops", {meetingReason(), false, std::nullopt}, ActionKind::meetingDialog, {}, ActionKind::dropHeld},
      {"outside working time asks, then drops", {reasonOf(K::outsideWorkingTime), false, std::nullopt}, ActionKind::outsideWorkingTime,
       {}, ActionKind::dropHeld},
      {"the conflict comes before the question", {reasonOf(K::holiday), true, std::nullopt}, ActionKind::refuse, kOccupiedRefusal},
  };
  for (const Case& c : cases) {
    const SlotAction a = decideHeldDrop(c.facts);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    // Compares shownText(), which has the patient's name put in, and not `text` as the click test
    // does. For the booked patient the two differ, since the name is kept apart in `person`.
    EXPECT_EQ(a.shownText(), c.text) << c.what;
    // A name is the screen's only, never part of the text that is logged.
    if (c.facts.doubleBookedPatientName) {
      EXPECT_EQ(a.person, c.facts.doubleBookedPatientName) << c.what;
      EXPECT_FALSE(a.text.contains(*c.facts.doubleBookedPatientName)) << c.what;
    }
    EXPECT_EQ(a.then, c.then) << c.what;
    // Both questions can be reached from a click as well as from a drop, so the flag has to tell
    // them which wording to use.
    if (a.kind == ActionKind::meetingDialog || a.kind == ActionKind::outsideWorkingTime) {
      EXPECT_TRUE(a.moveWording) << c.what;
    }
  }
}

// Sends every reason through both decisions side by side, because they agree on most reasons and
// the differences are what a change could lose.
TEST(SlotClickDecision, FreeSlotAndPastePaths) {
  struct Case {
    std::optional<BlockReason> reason;
    ActionKind freeSlot;
    ActionKind paste;
    QString freeSlotText = {};
    QString pasteText = {};
  };
  // Outside working time, on a holiday or without a shift, a free slot is created at once, while a
  // paste asks first. On an occupied slot both refuse, but each with its own text. The other
  // reasons lead both to the same kind of action.
  const Case cases[] = {
      {std::nullopt, ActionKind::createFreeSlot, ActionKind::paste},
      {reasonOf(K::outsideWorkingTime), ActionKind::createFreeSlot, ActionKind::outsideWorkingTime},
      {reasonOf(K::holiday), ActionKind::createFreeSlot, ActionKind::outsideWorkingTime},
      {reasonOf(K::noShift), ActionKind::createFreeSlot, ActionKind::outsideWorkingTime},
      {reasonOf(K::noWorkingHours), ActionKind::missingWorkingHours, ActionKind::missingWorkingHours},
      {reasonOf(K::absence), ActionKind::refuse, ActionKind::refuse, kVacationCreateRefusal, kVacationCreateRefusal},
      {reasonOf(K::occupied), ActionKind::refuse, ActionKind::refuse, kFreeSlotOccupiedRefusal, kOccupiedRefusal},
      {reasonOf(K::breakTime), ActionKind::breakRefusal, ActionKind::breakRefusal},
      {reasonOf(K::travel), ActionKind::breakRefusal, ActionKind::breakRefusal},
      {meetingReason(), ActionKind::meetingDialog, ActionKind::meetingDialog},
  };
  for (const Case& c : cases) {
    const QString what = c.reason ? c.reason->text : QStringLiteral("none");
    const SlotAction f = decideFreeSlot(c.reason);
    const SlotAction p = decidePaste(c.reason);
    EXPECT_EQ(f.kind, c.freeSlot) << what.toStdString();
    EXPECT_EQ(p.kind, c.paste) << what.toStdString();
    EXPECT_EQ(f.text, c.freeSlotText) << what.toStdString();
    EXPECT_EQ(p.text, c.pasteText) << what.toStdString();
  }
  // After a yes to the meeting question each path goes on with its own action, so `then` differs
  // although the question is the same.
  EXPECT_EQ(decideFreeSlot(meetingReason()).then, ActionKind::createFreeSlot);
  EXPECT_EQ(decidePaste(meetingReason()).then, ActionKind::paste);
  EXPECT_EQ(decidePaste(reasonOf(K::holiday)).then, ActionKind::paste);
}

TEST(SlotClickDecision, EmptySlotMenuRequest) {
  // The first call is the one combination that opens the menu. Each of the other three flips a
  // single flag of it, which shows that any one of them is enough to keep the menu shut.
  EXPECT_TRUE(shouldOpenEmptySlotMenu(false, true, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(true, true, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(false, false, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(false, true, true));
}

TEST(MoveGuards, StatusRefusalTextsWithAndWithoutAdvice) {
  struct Case {
    const char* what;
    AppointmentStatus status;
    bool withAdvice;
    QString expected;
  };
  // The advice is the closing sentence about setting the status back. It is dropped when the
  // guide's hint is shown, which already gives it. A cancelled appointment gets a sentence of its
  // own that does not quote the status.
  const Case cases[] = {
      {"completed, without the guide", AppointmentStatus::completed, true,
       QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden. "
                      "Erst den Status auf „Geplant“ setzen.")},
      {"completed, with the guide's hint shown", AppointmentStatus::completed, false,
       QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden.")},
      {"cancelled", AppointmentStatus::canceledByPatient, true,
       QStringLiteral("Abgesagte Termine können nicht verschoben werden. Erst den Status auf „Geplant“ setzen.")},
  };
  for (const Case& c : cases) EXPECT_EQ(moveStatusRefusalText(c.status, c.withAdvice), c.expected) << c.what;
  EXPECT_TRUE(statusAllowsMove(AppointmentStatus::planned));
  EXPECT_TRUE(statusAllowsMove(AppointmentStatus::requested));
  EXPECT_FALSE(statusAllowsMove(AppointmentStatus::completed));
  // The hint addresses the user with the informal "du" and holds the advice itself, unlike the
  // refusal text, where it is optional.
  EXPECT_EQ(moveStatusHintInformal(AppointmentStatus::completed),
            QStringLiteral("Dieser Termin hat den Status „Stattgefunden“. Wenn du ihn verschieben willst, setze den "
                           "Status erst auf „Geplant“."));
}

TEST(MoveGuards, CanMoveAppointment) {
  struct Case {
    const char* what;
    MovabilityFacts facts;
    bool movable;
  };
  // The facts are: a free slot, the status, billed, and the right to move. The first row meets all
  // conditions and each later row breaks exactly one, so a failure points at its guard. The billed
  // row uses `requested`, a status that would allow the move on its own.
  const Case cases[] = {
      {"planned with the right", {false, AppointmentStatus::planned, false, true}, true},
      {"a free slot never", {true, AppointmentStatus::planned, false, true}, false},
      {"without the right", {false, AppointmentStatus::planned, false, false}, false},
      {"billed", {false, AppointmentStatus::requested, true, true}, false},
      {"completed", {false, AppointmentStatus::completed, false, true}, false},
      {"no-show", {false, AppointmentStatus::didNotShowUp, false, true}, false},
      {"cancelled late", {false, AppointmentStatus::canceledLate, false, true}, false},
      {"cancelled by the office", {false, AppointmentStatus::canceledByOffice, false, true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(canMoveAppointment(c.facts), c.movable) << c.what;
}

TEST(MoveGuards, HeldReloadRefusals) {
  using S = AppointmentStatus;
  // The facts are: the row was found, it is deleted, its status, and its prescription is billed;
  // those left out keep their defaults. A row that is gone and a row marked as deleted give the
  // same text.
  EXPECT_EQ(heldReloadRefusal({false}), QStringLiteral("Der aufgenommene Termin wurde inzwischen gelöscht."));
  EXPECT_EQ(heldReloadRefusal({true, true}), QStringLiteral("Der aufgenommene Termin wurde inzwischen gelöscht."));
  EXPECT_EQ(heldReloadRefusal({true, false, S::canceledLate}),
            QStringLiteral("Der aufgenommene Termin wurde inzwischen abgesagt."));
  EXPECT_EQ(heldReloadRefusal({true, false, S::completed}),
            QStringLiteral("Der aufgenommene Termin hat inzwischen den Status \"Stattgefunden\" und kann nicht mehr "
                           "verschoben werden."));
  EXPECT_EQ(heldReloadRefusal({true, false, S::planned, true}),
            QStringLiteral("Das Rezept des aufgenommenen Termins wurde inzwischen abgerechnet — der Termin kann nicht "
                           "mehr verschoben werden."));
  // No objection is an empty optional and not an empty text, so callers have to test for presence.
  EXPECT_EQ(heldReloadRefusal({true, false, S::requested, false}), std::nullopt);
}

}  // namespace
}  // namespace tolvane
