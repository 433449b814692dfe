/*
 * Builds one fixed working day with three appointments and checks what the day grid tells the
 * pointer: why a slot is blocked, which cursor it gets, which preview is drawn and when a tile
 * turns narrow. StatusDay holds the schedule, the pointer state and the settings, and a test that
 * needs one makes its own, so a changed hover or selection stays inside that test. The preview
 * tests build the grid model once and hand the state over by pointer, so they set the state first
 * and then ask for the previews again. The grid starts at 08:00 with one pixel per minute, so the
 * expected rectangles can be worked out by hand.
 */
#include "calendar/SlotGridStatus.h"

#include "appointments/tests/TestRows.h"
#include "tiles/AppointmentTileModel.h"
#include "slotgrid/TherapistFilterChip.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 7 January 2026, therapist 1 works 08:00–17:00, absent 15–16.
struct StatusDay {
  std::shared_ptr<TherapistWithDetails> schedule = std::make_shared<TherapistWithDetails>(weekdaySchedule(1));
  SlotDay day{at(2026, 1, 7), SchedulingMode::fixed, false};
  GridPointerState state;
  SlotSettings settings{30, 20};

  StatusDay() {
    // The tests expect therapistCalendarColor(4) for previews in the therapist's own colour, so
    // this number and theirs must change together.
    schedule->therapist.color = 4;
    schedule->absences = {absence(at(2026, 1, 7, 15), at(2026, 1, 7, 16))};
    Appointment visit = appointment(1, at(2026, 1, 7, 10), at(2026, 1, 7, 10, 40));
    // A home visit has travel time on both sides. That is why 09:30 and 10:45 answer "Fahrzeit"
    // although neither slot overlaps 10:00–10:40 itself.
    visit.homeVisit = true;
    Appointment plain = appointment(2, at(2026, 1, 7, 12), at(2026, 1, 7, 12, 50));
    Appointment cancelled = appointment(3, at(2026, 1, 7, 13), at(2026, 1, 7, 14), QStringLiteral("canceledByPatient"));
    // The order matters: items[1] is the plain 12:00–12:50 appointment, which the drop test picks
    // by its index.
    for (const Appointment& a : {visit, plain, cancelled}) state.items.append(std::make_shared<AppointmentWithDetails>(detailsOf(a)));
    state.defaultAppointmentMinutes = 30;
  }
  // Reduces the reason to its text so that a case can be compared in one line; std::nullopt means
  // the slot is free.
  std::optional<QString> reasonAt(int h, int m, SlotBlockOptions options = {}) const {
    const auto r = slotBlockReason(day, state, schedule.get(), at(2026, 1, 7, h, m), settings, options);
    return r ? std::optional<QString>(r->text) : std::nullopt;
  }
  SlotGridInputs grid() const {
    SlotGridInputs in;
    in.date = day.date;
    in.width = 200;
    in.height = 600;
    in.openingHour = 8;
    // The schedule is copied here, so a change to it after grid() no longer reaches the inputs or
    // a model built from them.
    in.schedules = {*schedule};
    return in;
  }
};

TEST(SlotGridStatus, BlockReasonsInTheirOrder) {
  StatusDay d;
  struct Case {
    int h, m;
    SlotBlockOptions options;
    std::optional<QString> reason;
  };
  // The two 11:30 cases show that touching is allowed: 30 minutes end at 12:00, just where the
  // plain appointment starts. With the home visit options the same slot is refused, because the
  // travel after it would run into that appointment.
  const Case cases[] = {
      {7, 0, {}, QStringLiteral("Keine Arbeitszeit")},
      {15, 0, {}, QStringLiteral("Urlaub")},
      {9, 0, {}, std::nullopt},
      {10, 20, {}, QStringLiteral("Belegt")},
      {9, 30, {}, QStringLiteral("Fahrzeit")},   // ends in the travel time before the visit
      {10, 45, {}, QStringLiteral("Fahrzeit")},  // inside the travel time after it
      {11, 0, {}, std::nullopt},                 // travel over, 11:00 is a grid line
      {12, 50, {}, QStringLiteral("Pause")},     // the break up to 13:00
      {13, 0, {}, std::nullopt},                 // the cancelled appointment does not count
      {11, 30, {std::nullopt, true, true}, QStringLiteral("Fahrzeit")},  // a new home visit needs its own travel
      {11, 30, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(d.reasonAt(c.h, c.m, c.options), c.reason) << c.h << ":" << c.m;
  EXPECT_TRUE(isBreakReason(BlockReason::of(BlockReasonKind::breakTime)));
  EXPECT_TRUE(isBreakReason(BlockReason::of(BlockReasonKind::travel)));
  EXPECT_FALSE(isBreakReason(BlockReason::meeting(QStringLiteral("Pause"))));  // decided by the kind
}

// The inputs are ranked. A moved selection wins over everything, even a blocked drop. Next a
// running drop decides by dropBlocked alone, whatever is hovered. Without either, the hovered
// reason decides: absence, occupied, break and travel forbid the click, while the remaining kinds
// and a free slot still allow it.
TEST(SlotGridStatus, CursorRule) {
  struct Case {
    bool moved, drop, dropBlocked;
    std::optional<BlockReasonKind> hover;
    GridCursor cursor;
  };
  const Case cases[] = {
      {true, true, true, BlockReasonKind::absence, GridCursor::resizeVertical},
      {false, true, false, BlockReasonKind::absence, GridCursor::click},
      {false, true, true, std::nullopt, GridCursor::forbidden},
      {false, false, false, BlockReasonKind::absence, GridCursor::forbidden},
      {false, false, false, BlockReasonKind::occupied, GridCursor::forbidden},
      {false, false, false, BlockReasonKind::breakTime, GridCursor::forbidden},
      {false, false, false, BlockReasonKind::travel, GridCursor::forbidden},
      {false, false, false, BlockReasonKind::outsideWorkingTime, GridCursor::click},
      {false, false, false, BlockReasonKind::holiday, GridCursor::click},
      {false, false, false, BlockReasonKind::noShift, GridCursor::click},
      {false, false, false, BlockReasonKind::noWorkingHours, GridCursor::click},
      {false, false, false, BlockReasonKind::meeting, GridCursor::click},
      {false, false, false, std::nullopt, GridCursor::click},
  };
  for (const Case& c : cases) {
    // The kind has to be wrapped into a reason first, and an empty hover must stay empty, since it
    // stands for a free slot.
    const auto reason = c.hover ? std::optional<BlockReason>(BlockReason::of(*c.hover)) : std::nullopt;
    EXPECT_EQ(gridCursorFor(c.moved, c.drop, c.dropBlocked, reason), c.cursor);
  }
}

// A free slot previews the therapist's name in a light tint of the calendar colour, a blocked one
// its reason in grey. At 10:00 the visit itself lies under the pointer, so no preview is drawn at
// all.
TEST(SlotGridStatus, HoverPreviewsFreeBlockedAndOverAnAppointment) {
  StatusDay d;
  const SlotGridInputs grid = d.grid();
  const DaySlotGridModel model = buildDaySlotGrid(grid);
  const QColor c = therapistCalendarColor(4);
  struct Case {
    int h, m;
    bool shown;
    QString label;
    QColor fill;
  };
  const Case cases[] = {
      {9, 0, true, QStringLiteral("Anna Berg"), QColor(c.red(), c.green(), c.blue(), 60)},
      {12, 50, true, QStringLiteral("Pause"), QColor(0x9E, 0x9E, 0x9E, 50)},
      {7, 0, true, QStringLiteral("Keine Arbeitszeit"), QColor(0x9E, 0x9E, 0x9E, 50)},
      {10, 0, false, {}, {}},
  };
  for (const Case& k : cases) {
    d.state.hoveredSlot = at(2026, 1, 7, k.h, k.m);
    d.state.hoveredTherapist = d.schedule;
    const auto previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}});
    // An assertion rather than an expectation, because previews[0] below must not be read from an
    // empty list.
    ASSERT_EQ(previews.size(), k.shown ? 1 : 0) << k.h << ":" << k.m;
    if (!k.shown) continue;
    EXPECT_EQ(previews[0].label, k.label);
    EXPECT_EQ(previews[0].fill, k.fill);
    // The add glyph belongs to the free preview; a blocked one carries no glyph, which is the
    // value 0.
    EXPECT_EQ(previews[0].glyph, k.label == QStringLiteral("Anna Berg") ? kAddGlyph : 0);
  }
  // The free preview at 09:00 takes the default length with the 1-px outer insets.
  d.state.hoveredSlot = at(2026, 1, 7, 9);
  // 09:00 is 60 minutes after opening, so y is 60, and 30 minutes give a height of 30. The 200 px
  // column loses one pixel on each side, which leaves 198. value(0) gives a default preview when
  // the list is empty, so the comparison fails instead of reading out of range.
  EXPECT_EQ(slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}}).value(0).rect, QRectF(1, 60, 198, 30));
}

TEST(SlotGridStatus, PullOpenAndDropPreviews) {
  StatusDay d;
  const SlotGridInputs grid = d.grid();
  const DaySlotGridModel model = buildDaySlotGrid(grid);
  // The fields are start, therapist, minutes and whether the pointer has moved. 08:00 plus 90
  // minutes gives the 09:30 in the label.
  d.state.selection = NewAppointmentSelection{at(2026, 1, 7, 8), d.schedule, 90, true};
  auto previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}});
  ASSERT_EQ(previews.size(), 1);
  EXPECT_EQ(previews[0].kind, SlotGridPreview::Kind::pullOpen);
  EXPECT_EQ(previews[0].label, QStringLiteral("08:00 – 09:30\n90 Min."));
  EXPECT_EQ(previews[0].text, therapistCalendarColor(4));
  // Into the visit: occupied is a hard block.
  d.state.selection = NewAppointmentSelection{at(2026, 1, 7, 9), d.schedule, 90, true};
  previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}});
  EXPECT_EQ(previews.value(0).text, QColor(0x9E, 0x9E, 0x9E, 220));
  EXPECT_EQ(previews.value(0).label, QStringLiteral("09:00 – 10:30\n90 Min."));
  // Outside working time only asks first: still the therapist's colour.
  d.state.selection = NewAppointmentSelection{at(2026, 1, 7, 16, 30), d.schedule, 60, true};
  previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}});
  EXPECT_EQ(previews.value(0).text, therapistCalendarColor(4));
  // 14:30 to 15:30 starts in free time, but its second half lies in the absence from 15:00, and
  // that is enough to turn the whole preview grey.
  d.state.selection = NewAppointmentSelection{at(2026, 1, 7, 14, 30), d.schedule, 60, true};
  previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, {}});
  EXPECT_EQ(previews.value(0).fill, QColor(0x9E, 0x9E, 0x9E, 50));  // across the absence

  // With the selection cleared and nothing hovered, the single preview expected below can come
  // from the drop alone.
  d.state.selection.reset();
  // The dragged item lasts 50 minutes but the drop says 45, so the height of 45 below shows that
  // the drop's own length is used.
  SlotGridDrop drop{at(2026, 1, 7, 15), std::nullopt, 45, QStringLiteral("Urlaub"), *d.state.items[1]};
  previews = slotGridPreviews(model, grid, {d.day, &d.state, d.settings, drop});
  ASSERT_EQ(previews.size(), 1);
  EXPECT_EQ(previews[0].border, kRequestRed);
  EXPECT_EQ(previews[0].glyph, kRefuseGlyph);
  // 15:00 is seven hours after opening, so y is 7 × 60 = 420.
  EXPECT_EQ(previews[0].rect, QRectF(1, 420, 198, 45));
}

Appointment statusLaterToday() { return appointment(1, at(2026, 1, 7, 14), at(2026, 1, 7, 14, 30)); }

// The first flag needs the held key and an appointment that allows a parallel one, here sport
// therapy or a no-show. The second also needs a preview for the same therapist that overlaps in
// time: 14:15–14:45 shares 15 minutes with 14:00–14:30.
TEST(SlotGridStatus, ParallelBookingNarrowing) {
  Appointment sport = statusLaterToday();  // 14:00–14:30, therapist 1
  // The leading space is deliberate input: the type must be recognised in spite of it.
  sport.type = QStringLiteral(" Sporttherapie");
  Appointment noShow = statusLaterToday();
  noShow.status = QStringLiteral("didNotShowUp");
  const ParallelSlotPreview overlapping{at(2026, 1, 7, 14, 15), at(2026, 1, 7, 14, 45), 1};
  // Starts at the very minute the appointment ends. Ends are exclusive, so this is no overlap and
  // the second flag stays false.
  const ParallelSlotPreview touching{at(2026, 1, 7, 14, 30), at(2026, 1, 7, 15), 1};
  const ParallelSlotPreview otherTherapist{at(2026, 1, 7, 14, 15), at(2026, 1, 7, 14, 45), 2};
  struct Case {
    const char* name;
    Appointment appointment;
    bool modifier;
    std::optional<ParallelSlotPreview> preview;
    TileNarrowing narrowing;
  };
  const Case cases[] = {
      {"sport, overlapping", sport, true, overlapping, {true, true}},
      {"no-show, overlapping", noShow, true, overlapping, {true, true}},
      {"sport, key up", sport, false, overlapping, {false, false}},
      {"sport, touching", sport, true, touching, {true, false}},
      {"sport, other therapist", sport, true, otherTherapist, {true, false}},
      {"sport, no preview", sport, true, std::nullopt, {true, false}},
      {"plain", statusLaterToday(), true, overlapping, {false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(tileNarrowing(c.appointment, c.modifier, c.preview), c.narrowing) << c.name;
}

}  // namespace
}  // namespace tolvane
