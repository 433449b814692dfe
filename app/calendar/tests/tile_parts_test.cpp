// What the calendar adds to its tiles: the busy and billed marks, the help
// texts of a tile's parts, the tooltips shown over a tile.

#include "tiles/AppointmentTileModel.h"

#include "appointments/tests/TestRows.h"
#include "tiles/tests/TileRows.h"
#include "calendar/CalendarHelpDescriber.h"
#include "calendar/TileTooltips.h"
#include "ui/components/AppTooltip.h"
#include "ui/theme/Fonts.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Builds the same tile twice and reads its first button each time, so the changed icon and the
// busy mark come from the id lists filled in between.
TEST(TileBody, BusyAndBilledMarkTheStatusButton) {
  Appointment completed = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30), QStringLiteral("completed"));
  completed.prescriptionId = 70;
  AppointmentTileInputs in = bodyTileOf(completed, QRectF(0, 0, 120, 80));
  in.hasStatusTap = true;
  EXPECT_EQ(buildAppointmentTile(in).body.buttons.value(0).icon, ui::IconGlyph{58984});
  // Billing is matched by the prescription id (70), busy by the appointment id (7), so the two
  // lists hold different kinds of ids.
  in.billedPrescriptionIds = {70};
  in.busyIds = {7};
  const TileCircleButton b = buildAppointmentTile(in).body.buttons.value(0);
  EXPECT_EQ(b.icon, ui::IconGlyph{61294});
  EXPECT_TRUE(b.busy);
}

TEST(TileBody, TooltipsOfBadgesPositionAndCounter) {
  Appointment a = bodyLaterToday();
  a.note = QStringLiteral("Klingel defekt");
  // Ten minutes old, which still counts as recently created and gives the tile the counter checked
  // below.
  a.createdAt = bodyNow().addSeconds(-600);
  AppointmentTileInputs in = bodyTileOf(a, QRectF(0, 0, 140, 90));
  // First and last unit are both 3, so the text says "3." instead of a range, and without a
  // prescription date it ends after "Rezepts".
  in.item.unitPosition = UnitPosition{3, 3, 10, std::nullopt};
  const AppointmentTileModel m = buildAppointmentTile(in);
  ASSERT_EQ(m.badges.size(), 1);
  const std::optional<TileTooltipRegion> note = m.tooltipAt(m.badges[0].rect.center());
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text, QStringLiteral("Klingel defekt"));
  EXPECT_EQ(note->background, m.accent);
  ASSERT_FALSE(m.body.tooltips.isEmpty());
  const TileTooltipRegion& position = m.body.tooltips[0];
  EXPECT_EQ(position.text, QStringLiteral("3. von 10 Terminen des Rezepts"));
  EXPECT_EQ(position.helpName, QStringLiteral("Termin im Rezept"));
  ASSERT_TRUE(m.counter);
  EXPECT_EQ(m.counter->tooltip, QStringLiteral("Termin wurde vor kurzem erstellt"));
  EXPECT_TRUE(m.hoverZone().contains(m.counter->rect));

  // Help texts on request: the counter, the badge, the tile.
  const DescribedTile described{m, in.item, TileFacts{}};
  EXPECT_EQ(tileHelpAt(described, m.counter->rect.center(), bodyNow()).title, QStringLiteral("Hinweis-Zähler"));
  EXPECT_EQ(tileHelpAt(described, m.badges[0].rect.center(), bodyNow()).title, QStringLiteral("Notiz am Termin"));
  // This point lies inside the 140 by 90 tile but on neither the counter nor the badge, so the
  // help falls back to the tile as a whole.
  EXPECT_EQ(tileHelpAt(described, QPointF(20, 80), bodyNow()).title, QStringLiteral("Terminkachel"));
}

TEST(TileTooltips, CounterOpensAfterTheWaitAndPartsAtOnce) {
  QWidget host;
  host.resize(300, 200);
  host.show();
  Appointment a = bodyLaterToday();
  a.note = QStringLiteral("Klingel defekt");
  a.createdAt = bodyNow().addSeconds(-600);
  const AppointmentTileModel m = buildAppointmentTile(bodyTileOf(a, QRectF(10, 10, 140, 90)));
  ASSERT_TRUE(m.counter);
  TileTooltips tips(&host);
  qint64 clock = 1000;
  // The test owns the clock and calls counterWaitOver() itself, so no result depends on real time.
  // The lambda captures by reference, so each later step of the clock is seen at once.
  tips.clockMs = [&] { return clock; };
  bool dragging = false;
  tips.busyWithGesture = [&] { return dragging; };

  const QPointF inZone = m.counter->rect.center() + QPointF(0, 6);
  tips.pointerMoved(&m, 7, inZone, false);
  // The zone was entered at 1000 and the wait is asked about at 1149, one millisecond short of the
  // 150 it needs.
  clock += 149;
  tips.counterWaitOver();
  EXPECT_FALSE(tips.isShowing());  // too early
  tips.pointerMoved(&m, 7, QPointF(30, 80), false);  // left before the wait was over
  // Coming back starts a new wait at 1149. The 149 ms before the pointer left do not count, so the
  // tooltip may open at 1299.
  tips.pointerMoved(&m, 7, inZone, false);
  clock += 150;
  tips.counterWaitOver();
  EXPECT_TRUE(tips.isShowing());
  EXPECT_EQ(tips.shownText(), QStringLiteral("Termin wurde vor kurzem erstellt"));
  tips.pointerMoved(&m, 7, QPointF(30, 80), false);
  EXPECT_FALSE(tips.isShowing());

  // Never during a drag.
  dragging = true;
  tips.pointerMoved(&m, 7, inZone, false);
  // 200 ms would be long enough, so it is busyWithGesture that keeps the tooltip shut.
  clock += 200;
  tips.counterWaitOver();
  EXPECT_FALSE(tips.isShowing());
  dragging = false;

  // A badge opens its tooltip at once; another tile closes it.
  tips.pointerMoved(&m, 7, m.badges[0].rect.center(), false);
  // The clock has not moved since the pointer reached the badge: only the counter has a wait.
  EXPECT_TRUE(tips.isShowing());
  EXPECT_EQ(tips.shownKey(), QStringLiteral("note_badge"));
  EXPECT_EQ(ui::AppTooltip::of(host.findChild<QWidget*>(QStringLiteral("tile_tooltip_anchor")))->options().showMs,
            TileTooltips::kKeepOpenMs);
  // A null model with id 0 reports a pointer that is over no tile.
  tips.pointerMoved(nullptr, 0, QPointF(250, 150), false);
  EXPECT_FALSE(tips.isShowing());
}

}  // namespace
}  // namespace tolvane
