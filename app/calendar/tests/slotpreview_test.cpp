/*
 * Checks the preview for booking a parallel appointment into an occupied slot, and the helpers
 * around it. The pointer state says what is hovered, held, dragged or drawn; SlotPreview derives a
 * preview from it, and CalendarNotifiers holds the result and tells listeners when it changes.
 * GridModifierKeys turns key presses into the held flag and refreshes that preview, while
 * GridKeyFilter reports raw key events. Tests that count notifications drain the posted events
 * first. The remaining tests cover the notifiers' registration and settings, month paging,
 * scrolling to a row, and joining therapists with their treatments and meetings.
 */
#include "calendar/SlotPreview.h"

#include "appointments/tests/TestRows.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/GridInput.h"
#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane {
namespace {

using namespace testrows;
using testing::drainPostedEvents;

// A function rather than a constant, so the date is built while a test runs and not during static
// initialisation.
DateTime tenOClock() { return at(2026, 3, 2, 10); }

// The roles are one comma-separated string, so a therapist with two roles is written as
// "physiotherapist,sport_therapist".
std::shared_ptr<const TherapistWithDetails> therapistWithRoles(qint64 id, const QString& roles) {
  auto t = std::make_shared<TherapistWithDetails>();
  t->therapist = therapist(id, QStringLiteral("Anna"), QStringLiteral("Berg"), roles);
  return t;
}

std::shared_ptr<const AppointmentWithDetails> previewItem(qint64 id, qint64 therapistId, const DateTime& start, int minutes,
                                                   const QString& status = QStringLiteral("planned"),
                                                   const QString& type = QStringLiteral("physiotherapie"),
                                                   bool deleted = false) {
  // The end is derived from the start in seconds, so 30 minutes from 10:00 give 10:30.
  Appointment a = appointment(id, start, start.addSeconds(minutes * 60), status, therapistId);
  a.type = type;
  a.deleted = deleted;
  return std::make_shared<const AppointmentWithDetails>(detailsOf(a));
}

// Hovering the 10:00 slot of `hovered` with the modifier held.
GridPointerState hoveringTen(std::shared_ptr<const TherapistWithDetails> hovered,
                             QList<std::shared_ptr<const AppointmentWithDetails>> items) {
  GridPointerState s;
  s.hoveredSlot = tenOClock();
  s.hoveredTherapist = std::move(hovered);
  s.items = std::move(items);
  s.modifierHeld = true;
  s.defaultAppointmentMinutes = 30;
  return s;
}

// The slot must already be taken by the hovered therapist's own appointments, and the roles decide
// which of them may be doubled. A physiotherapist may book beside a no-show, but a planned
// appointment in the same slot rules that out. With both roles the existing appointment must be
// sport therapy, and with the sport role alone a planned appointment of another type will do.
TEST(SlotPreview, ShowsOnlyOverAnOccupiedSlotOpenForAParallelAppointment) {
  const auto physio = therapistWithRoles(1, QStringLiteral("physiotherapist"));
  const auto physioSport = therapistWithRoles(2, QStringLiteral("physiotherapist,sport_therapist"));
  const auto sportOnly = therapistWithRoles(3, QStringLiteral("sport_therapist"));
  const DateTime nineThirty = at(2026, 3, 2, 9, 30);

  struct Case {
    const char* what;
    GridPointerState state;
    bool preview;
  };
  // The five named cases start from the same no-show, which does give a preview. Each changes one
  // thing in the state, so a different answer can be put down to that change.
  Case notHeld{"no modifier held", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}), false};
  notHeld.state.modifierHeld = false;
  Case dragging{"an appointment is dragged", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}),
                false};
  dragging.state.draggedAppointment = dragging.state.items[0];
  Case drawnMoved{"a selection is drawn and moved",
                  hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}), false};
  drawnMoved.state.selection = NewAppointmentSelection{tenOClock(), physio, 30, true};
  Case drawnStill{"a selection that has not moved",
                  hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}), true};
  // Pressing without moving does not yet count as drawing a selection, so the preview stays.
  drawnStill.state.selection = NewAppointmentSelection{tenOClock(), physio, 30, false};
  Case noSlot{"no slot hovered", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}), false};
  noSlot.state.hoveredSlot.reset();

  // The touching case ends at 10:00 exactly and so does not occupy the 10:00 slot. Cancelled and
  // deleted rows do not occupy it either, which leaves nothing to book beside. The type "
  // Sporttherapie " is padded on both sides and must still be recognised.
  const QList<Case> cases = {
      {"touching: 9:30-10:00 against the 10:00 slot", hoveringTen(physio, {previewItem(1, 1, nineThirty, 30, "didNotShowUp")}),
       false},
      {"only canceledByPatient", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "canceledByPatient")}), false},
      {"only canceledLate", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "canceledLate")}), false},
      {"only didNotShowUp", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")}), true},
      {"didNotShowUp beside a cancelled one",
       hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp"), previewItem(2, 1, tenOClock(), 30, "canceledLate")}),
       true},
      {"didNotShowUp beside a planned one",
       hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp"), previewItem(2, 1, tenOClock(), 30, "planned")}),
       false},
      {"a planned appointment", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30)}), false},
      {"a deleted didNotShowUp", hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp", "x", true)}), false},
      {"another therapist's appointment", hoveringTen(physio, {previewItem(1, 9, tenOClock(), 30, "didNotShowUp")}), false},
      {"physio and sport, over physiotherapy", hoveringTen(physioSport, {previewItem(1, 2, tenOClock(), 30)}), false},
      {"physio and sport, over sport therapy",
       hoveringTen(physioSport, {previewItem(1, 2, tenOClock(), 30, "planned", " Sporttherapie ")}), true},
      {"only sport therapist, over any appointment", hoveringTen(sportOnly, {previewItem(1, 3, tenOClock(), 30)}), true},
      {"only sport therapist, over a free slot", hoveringTen(sportOnly, {}), false},
      notHeld,
      dragging,
      drawnMoved,
      drawnStill,
      noSlot,
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto preview = SlotPreview::previewFor(c.state);
    ASSERT_EQ(preview.has_value(), c.preview);
    if (preview) {
      EXPECT_EQ(preview->start, tenOClock());
      // Nothing is picked for moving, so the length is the default: 10:00 plus 30 minutes.
      EXPECT_EQ(preview->end, at(2026, 3, 2, 10, 30));
      EXPECT_EQ(preview->therapistId, *c.state.hoveredTherapist->therapist.id);
    }
  }
}

TEST(SlotPreview, APickedAppointmentGivesThePreviewItsLength) {
  const auto physio = therapistWithRoles(1, QStringLiteral("physiotherapist"));
  GridPointerState s = hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")});
  // The picked appointment lies on the next day and is not among the items, so it can affect the
  // result through its length alone.
  auto picked = previewItem(7, 1, at(2026, 3, 3, 8), 45);
  s.pickedForMoving = picked;
  EXPECT_EQ(SlotPreview::durationMinutes(s), 45);
  const auto preview = SlotPreview::previewFor(s);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->end, at(2026, 3, 2, 10, 45));

  // A 45-minute slot from 9:30 reaches into the 10:00 appointment.
  EXPECT_TRUE(SlotPreview::isOccupied(s, *physio, at(2026, 3, 2, 9, 30)));
  // A length given explicitly wins over the picked 45 minutes. From 9:30, 30 minutes end at 10:00
  // and merely touch the appointment, whereas 45 would reach 10:15.
  EXPECT_FALSE(SlotPreview::isOccupied(s, *physio, at(2026, 3, 2, 9, 30), 30));
}

TEST(SlotPreview, UpdateTellsListenersOnlyOnChange) {
  CalendarNotifiers notifiers;
  int told = 0;
  auto sub = notifiers.parallelSlotPreview.changes().listen([&](const auto&) { ++told; });
  const auto physio = therapistWithRoles(1, QStringLiteral("physiotherapist"));
  const GridPointerState s = hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")});
  SlotPreview::update(s, notifiers);
  // The same state gives an equal preview, so this second call must not notify again.
  SlotPreview::update(s, notifiers);
  // Drained before counting, so that notices still waiting in the event queue are included.
  drainPostedEvents();
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(notifiers.parallelSlotPreview.state());
  // Going from a preview to none is a change as well, which makes the second notice.
  notifiers.reset();
  drainPostedEvents();
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(notifiers.parallelSlotPreview.state());
}

TEST(GridModifierKeys, ControlOrMetaHeldRunsOneUpdatePerChange) {
  CalendarNotifiers notifiers;
  const auto physio = therapistWithRoles(1, QStringLiteral("physiotherapist"));
  GridPointerState s = hoveringTen(physio, {previewItem(1, 1, tenOClock(), 30, "didNotShowUp")});
  // hoveringTen starts with the modifier held; the steps below need it up.
  s.modifierHeld = false;
  // Remembers the pressed keys from one call to the next, so the steps form one sequence and
  // cannot be reordered or run alone.
  GridModifierKeys keys;

  struct Step {
    int key;
    bool pressed;
    bool updated;
    bool held;
  };
  // The flag turns on with the first of Control and Meta and off with the last. Meta pressed
  // during Control changes nothing, and releasing Control while Meta is down keeps the flag set.
  // Shift and Alt are ignored.
  const QList<Step> steps = {
      {Qt::Key_Shift, true, false, false},   {Qt::Key_Alt, true, false, false},
      {Qt::Key_Shift, false, false, false},  {Qt::Key_Control, true, true, true},
      {Qt::Key_Meta, true, false, true},     {Qt::Key_Control, true, false, true},  // auto-repeat
      {Qt::Key_Control, false, false, true}, {Qt::Key_Meta, false, true, false},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    const auto outcome = keys.handleKey(step.key, step.pressed, s, notifiers);
    EXPECT_EQ(outcome.updated, step.updated);
    EXPECT_EQ(outcome.rebuild, step.updated);  // slot and therapist are hovered
    EXPECT_EQ(s.modifierHeld, step.held);
    EXPECT_EQ(notifiers.modifierHeld.state(), step.held);
    // handleKey refreshes the preview together with the flag: the hovered slot holds a no-show, so
    // a preview exists exactly while the key is held.
    EXPECT_EQ(notifiers.parallelSlotPreview.state().has_value(), step.held);
  }

  keys.handleKey(Qt::Key_Control, true, s, notifiers);
  // Without a hovered slot there is no preview to redraw: the flag still changes, so updated is
  // true, but rebuild is false.
  s.hoveredSlot.reset();
  // Drops the held state without a key release event, for the case where that event never arrives.
  const auto lost = keys.releaseAll(s, notifiers);
  EXPECT_TRUE(lost.updated);
  EXPECT_FALSE(lost.rebuild);
  EXPECT_FALSE(s.modifierHeld);
}

TEST(GridKeyFilter, ReportsKeysWithoutConsumingThem) {
  QList<std::pair<int, bool>> seen;
  int lost = 0;
  // The test installs nothing itself: constructing the filter is enough for it to see events sent
  // to other objects.
  GridKeyFilter filter([&](int key, bool pressed) { seen.append({key, pressed}); }, [&] { ++lost; });
  QWidget target;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(&target, &press);
  QApplication::sendEvent(&target, &release);
  // The same key event may be reported more than once on its way, so the count is a lower bound
  // and just the first and last reports are compared.
  ASSERT_GE(seen.size(), 2);
  EXPECT_EQ(seen.first(), std::make_pair(int(Qt::Key_Control), true));
  EXPECT_EQ(seen.last(), std::make_pair(int(Qt::Key_Control), false));
  QEvent deactivate(QEvent::ApplicationDeactivate);
  // While another application is in front, a key release is not delivered here. Deactivation is
  // therefore reported through the second callback, so the owner can drop its held keys.
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_EQ(lost, 1);
}

TEST(CalendarNotifiers, OneObjectForTheRun) {
  ServiceLocator locator;
  registerCalendarNotifiers(locator);
  // Registration must not create the object. This has to be checked before the first get, which
  // does create it.
  EXPECT_FALSE(locator.isCreated<CalendarNotifiers>());
  const auto first = locator.get<CalendarNotifiers>();
  EXPECT_EQ(first, locator.get<CalendarNotifiers>());
  EXPECT_EQ(first->slotSettings.state(), SlotSettings{});
  EXPECT_FALSE(first->practiceColor.state());
  EXPECT_FALSE(first->pickedForMoving.state());
  EXPECT_FALSE(first->modifierHeld.state());
}

TEST(CalendarNotifiers, SlotSettingsCompareAndHashByBothFields) {
  const SlotSettings a{15, 10};
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ(a, (SlotSettings{15, 10}));
  EXPECT_EQ(a.hash(), (SlotSettings{15, 10}.hash()));
  // The same two numbers swapped, which a comparison by sum or in any order would wrongly take as
  // equal.
  EXPECT_NE(a, (SlotSettings{10, 15}));
  EXPECT_NE(a, (SlotSettings{15, 0}));
}

// The index is the number of months since the first page, and the day of the month plays no part.
// From March 2025, February 2026 is 12 + 2 − 3 = 11, the last of the 12 pages. June 2027 would be
// 27 and is held at 11; January 2025 would be −2 and is held at 0.
TEST(MonthPager, IndexIsClampedToThePages) {
  const MonthPager pager{at(2025, 3, 1), 12};
  struct Case {
    DateTime date;
    int index;
  };
  const QList<Case> cases = {
      {at(2025, 1, 15), 0}, {at(2025, 3, 31), 0}, {at(2025, 6, 1), 3}, {at(2026, 2, 28), 11}, {at(2027, 6, 1), 11},
  };
  for (const Case& c : cases) EXPECT_EQ(pager.indexOf(c.date), c.index) << c.date.toString().toStdString();
}

TEST(ScrollRowToAlignment, PutsTheRowAtThirtyPercent) {
  QScrollArea area;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QList<QWidget*> rows;
  for (int i = 0; i < 20; ++i) {
    auto* row = new QWidget;
    row->setFixedHeight(40);
    // The layout hands the row to the content widget, which the scroll area takes over in
    // setWidget, so nothing here is deleted by hand.
    layout->addWidget(row);
    rows.append(row);
  }
  area.setWidget(content);
  area.setWidgetResizable(true);
  area.setFrameShape(QFrame::NoFrame);
  area.resize(300, 200);
  // The rows have no final positions until the area is shown and its pending layout events have
  // run, so both must come before scrolling.
  area.show();
  drainPostedEvents();
  // Read from the viewport instead of assuming the 200 set above, since a style or platform may
  // leave less room.
  const int visible = area.viewport()->height();

  ASSERT_TRUE(scrollRowToAlignment(area, rows[10]));
  // Row 10 starts at 10 × 40 = 400. With a viewport of 200 px the free space beside the row is
  // 160, 30 percent of it is 48, and the bar stands at 352.
  EXPECT_EQ(area.verticalScrollBar()->value(), 400 - int(std::lround(0.3 * (visible - 40))));
  ASSERT_TRUE(scrollRowToAlignment(area, rows[0]));
  EXPECT_EQ(area.verticalScrollBar()->value(), 0);  // clamped at the top

  // A widget that is not inside the area has no position to scroll to, so the call answers false,
  // as it does for a null row.
  QWidget outside;
  EXPECT_FALSE(scrollRowToAlignment(area, &outside));
  EXPECT_FALSE(scrollRowToAlignment(area, nullptr));
}

// Links are joined to treatments by id. Treatment 99 has no row, so therapist 1 ends up with
// treatment 11 alone instead of an empty entry for the other. Therapist 2 has no links and gets
// empty lists.
TEST(TherapistDetails, LinksWithoutTreatmentRowsAreSkippedMeetingsShared) {
  Treatment massage;
  massage.id = 11;
  TherapistTreatment known;
  known.therapistId = 1;
  known.treatmentId = 11;
  TherapistTreatment missing;
  missing.therapistId = 1;
  missing.treatmentId = 99;
  const QList<TherapistMeeting> meetings = {meeting(QStringLiteral("Team"), 0, hm(8), hm(9))};
  const auto built = buildTherapistsWithDetails(
      {therapist(1), therapist(2)}, {}, {known, missing}, {}, {massage}, {}, meetings);
  ASSERT_EQ(built.size(), 2);
  ASSERT_EQ(built[0]->treatments.size(), 1);
  EXPECT_EQ(built[0]->treatments[0].id.value_or(0), 11);
  EXPECT_TRUE(built[1]->treatments.isEmpty());
  EXPECT_TRUE(built[1]->absences.isEmpty());
  // Both therapists point to the same list data, because meetings apply to the whole team.
  // Changing one list per therapist while building would detach it and end the sharing.
  EXPECT_TRUE(built[0]->meetings.isSharedWith(built[1]->meetings));
}

}  // namespace
}  // namespace tolvane
