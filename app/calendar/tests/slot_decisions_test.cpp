#include "calendar/SlotClickDecisions.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using K = BlockReasonKind;
using A = SlotActionKind;

std::optional<BlockReason> r(K kind) { return BlockReason::of(kind); }
std::optional<BlockReason> meeting() { return BlockReason::meeting(QStringLiteral("Urlaub")); }

TEST(SlotClickDecision, FirstMatchWins) {
  struct Case {
    const char* what;
    SlotClickFacts facts;
    A kind;
    QString text = {};
    bool breakFlag = false;
    A then = A::nothing;
  };
  const Case cases[] = {
      {"free working time", {false, false, std::nullopt, std::nullopt}, A::createAtSlot},
      {"held: the click drops it", {true, false, r(K::absence), std::nullopt}, A::dropHeld},
      {"held with Ctrl: the chooser, the hold stays", {true, true, std::nullopt, std::nullopt}, A::chooser},
      {"Ctrl on a free slot", {false, true, std::nullopt, std::nullopt}, A::chooser},
      {"no working hours yet", {false, false, r(K::noWorkingHours), std::nullopt}, A::missingWorkingHours},
      {"vacation", {false, false, r(K::absence), std::nullopt}, A::refuse, kVacationCreateRefusal},
      {"occupied does nothing", {false, false, r(K::occupied), std::nullopt}, A::nothing},
      {"a break", {false, false, r(K::breakTime), std::nullopt}, A::breakRefusal},
      {"travel with Ctrl, still blocked without the grid break",
       {false, true, r(K::travel), r(K::travel)}, A::breakRefusal},
      {"a break only the grid line causes, with Ctrl", {false, true, r(K::breakTime), std::nullopt}, A::chooser, {},
       true},
      {"a meeting titled like a vacation stays a meeting", {false, false, meeting(), std::nullopt}, A::meetingDialog,
       {}, false, A::createAtSlot},
      {"outside working time", {false, false, r(K::outsideWorkingTime), std::nullopt}, A::outsideWorkingTime, {},
       false, A::createAtSlot},
      {"a holiday", {false, false, r(K::holiday), std::nullopt}, A::outsideWorkingTime, {}, false, A::createAtSlot},
      {"no shift with Ctrl", {false, true, r(K::noShift), std::nullopt}, A::chooser},
  };
  for (const Case& c : cases) {
    const SlotAction a = decideSlotClick(c.facts);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.text, c.text) << c.what;
    EXPECT_EQ(a.breakFlag, c.breakFlag) << c.what;
    EXPECT_EQ(a.then, c.then) << c.what;
    EXPECT_FALSE(a.moveWording) << c.what;
  }
  EXPECT_EQ(decideSlotClick({false, true, r(K::noShift), std::nullopt}).reason, r(K::noShift));
  EXPECT_EQ(decideSlotClick({false, false, r(K::holiday), std::nullopt}).reason, r(K::holiday));
}

TEST(SlotClickDecision, HeldDropPath) {
  struct Case {
    const char* what;
    HeldDropFacts facts;
    A kind;
    QString text = {};
    A then = A::nothing;
  };
  const Case cases[] = {
      {"a free place", {std::nullopt, false, std::nullopt}, A::dropHeld},
      {"no working hours yet", {r(K::noWorkingHours), false, std::nullopt}, A::missingWorkingHours},
      {"vacation, in move wording", {r(K::absence), true, std::nullopt}, A::refuse, kVacationMoveRefusal},
      {"too close to another appointment", {std::nullopt, true, std::nullopt}, A::refuse, kOccupiedRefusal},
      {"the patient is booked then",
       {std::nullopt, false, QStringLiteral("Lena Böhm")},
       A::refuse,
       QStringLiteral("Lena Böhm hat zu dieser Zeit schon einen Termin.")},
      {"a meeting asks, then drops", {meeting(), false, std::nullopt}, A::meetingDialog, {}, A::dropHeld},
      {"outside working time asks, then drops", {r(K::outsideWorkingTime), false, std::nullopt}, A::outsideWorkingTime,
       {}, A::dropHeld},
      {"the conflict comes before the question", {r(K::holiday), true, std::nullopt}, A::refuse, kOccupiedRefusal},
  };
  for (const Case& c : cases) {
    const SlotAction a = decideHeldDrop(c.facts);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.text, c.text) << c.what;
    EXPECT_EQ(a.then, c.then) << c.what;
    if (a.kind == A::meetingDialog || a.kind == A::outsideWorkingTime) {
      EXPECT_TRUE(a.moveWording) << c.what;
    }
  }
}

TEST(SlotClickDecision, FreeSlotAndPastePaths) {
  struct Case {
    std::optional<BlockReason> reason;
    A freeSlot;
    A paste;
    QString freeSlotText = {};
    QString pasteText = {};
  };
  const Case cases[] = {
      {std::nullopt, A::createFreeSlot, A::paste},
      {r(K::outsideWorkingTime), A::createFreeSlot, A::outsideWorkingTime},
      {r(K::holiday), A::createFreeSlot, A::outsideWorkingTime},
      {r(K::noShift), A::createFreeSlot, A::outsideWorkingTime},
      {r(K::noWorkingHours), A::missingWorkingHours, A::missingWorkingHours},
      {r(K::absence), A::refuse, A::refuse, kVacationCreateRefusal, kVacationCreateRefusal},
      {r(K::occupied), A::refuse, A::refuse, kFreeSlotOccupiedRefusal, kOccupiedRefusal},
      {r(K::breakTime), A::breakRefusal, A::breakRefusal},
      {r(K::travel), A::breakRefusal, A::breakRefusal},
      {meeting(), A::meetingDialog, A::meetingDialog},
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
  EXPECT_EQ(decideFreeSlot(meeting()).then, A::createFreeSlot);
  EXPECT_EQ(decidePaste(meeting()).then, A::paste);
  EXPECT_EQ(decidePaste(r(K::holiday)).then, A::paste);
}

TEST(SlotClickDecision, EmptySlotMenuRequest) {
  EXPECT_TRUE(shouldOpenEmptySlotMenu(false, true, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(true, true, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(false, false, false));
  EXPECT_FALSE(shouldOpenEmptySlotMenu(false, true, true));
}

TEST(MoveGuards, StopAtTheFirstRefusal) {
  const QString right = QStringLiteral("Dafür fehlt dieser Rolle das Recht.");
  struct Case {
    const char* what;
    MoveGuardFacts facts;
    MoveGuard expected;
  };
  const Case cases[] = {
      {"planned moves", {std::nullopt, false, AppointmentStatus::planned}, {}},
      {"requested moves", {std::nullopt, false, AppointmentStatus::requested}, {}},
      {"the right first", {right, true, AppointmentStatus::completed}, {MoveGuardKind::right, right}},
      {"then the billed prescription", {std::nullopt, true, AppointmentStatus::completed},
       {MoveGuardKind::billed, kBilledRefusal}},
      {"completed, without the guide",
       {std::nullopt, false, AppointmentStatus::completed, false},
       {MoveGuardKind::status, QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden. "
                                              "Erst den Status auf „Geplant“ setzen.")}},
      {"completed, with the guide's hint shown",
       {std::nullopt, false, AppointmentStatus::completed, true},
       {MoveGuardKind::status, QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden.")}},
      {"cancelled", {std::nullopt, false, AppointmentStatus::canceledByPatient, false},
       {MoveGuardKind::status, QStringLiteral("Abgesagte Termine können nicht verschoben werden. Erst den Status auf "
                                              "„Geplant“ setzen.")}},
  };
  for (const Case& c : cases) EXPECT_EQ(decideMoveGuards(c.facts), c.expected) << c.what;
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
  EXPECT_EQ(heldReloadRefusal({true, false, S::requested, false}), std::nullopt);
}

}  // namespace
}  // namespace tolvane
