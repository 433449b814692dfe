// The drag action bar: in view only while a tile is dragged, its two zones
// hit-tested in global coordinates, and what a drop on each one does.

#include "calendar/DragActionBar.h"
#include "model/Appointment.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvane {
namespace {

using testing::drainPostedEvents;

shell::SharedAppointment barAppointment(qint64 id) {
  AppointmentWithDetails item;
  item.appointment.edit().id = id;
  return std::make_shared<const AppointmentWithDetails>(item);
}

class DragActionBarTest : public ::testing::Test {
 protected:
  // The motion override is set before the bar exists and before it is shown, so the tests can read
  // end positions straight after an event drain instead of waiting for a slide. The width of 1000
  // is what the zone coordinates in the tests are based on.
  void SetUp() override {
    ui::setReduceMotionOverride(true);  // slides and fades jump to their ends
    screen.resize(1000, 700);
    bar = new DragActionBar(
        dragging, [this](const shell::SharedAppointment& item) { cancelled << item->appointment->id.value_or(0); },
        &screen);
    screen.show();
    drainPostedEvents();
  }
  // The override is not part of the fixture object and would outlive it, so it is taken back here
  // for the tests that follow.
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }
  QPoint global(int x, int y) const { return screen.mapToGlobal(QPoint(x, y)); }
  // Emits the state and then drains the posted events, so that work the bar has queued is done
  // before the caller looks at geometry or zones.
  void setDragging(bool on) {
    dragging.emit(on);
    drainPostedEvents();
  }

  QWidget screen;
  StateHolder<bool> dragging{false};
  DragActionBar* bar = nullptr;
  QList<qint64> cancelled;
};

TEST_F(DragActionBarTest, OutOfViewAndTransparentUntilATileIsDragged) {
  EXPECT_FALSE(bar->isActive());
  // At rest the bar sits exactly its own height above the screen: top -64 plus height 64 ends at
  // 0, so no row of it is visible.
  EXPECT_EQ(bar->geometry(), QRect(0, -64, 1000, 64));
  EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(bar->zoneAt(global(100, 10)), std::nullopt);
  EXPECT_FALSE(bar->drop(global(100, 10), barAppointment(7)));

  setDragging(true);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 1000, 64));
  EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(bar->zoneAt(global(100, 10)), DragZone::dismiss);
  // The bar covers y 0 to 63 while dragging: 60 still hits a zone, 70 no longer does. By x, 100 of
  // 1000 falls to dismiss and 900 to cancel.
  EXPECT_EQ(bar->zoneAt(global(900, 60)), DragZone::cancelAppointment);
  EXPECT_EQ(bar->zoneAt(global(900, 70)), std::nullopt);  // below the bar

  setDragging(false);
  EXPECT_EQ(bar->y(), -64);
  EXPECT_EQ(bar->zoneAt(global(100, 10)), std::nullopt);
}

TEST_F(DragActionBarTest, DismissTakesTheDropAndCancelHandsItToTheCancelEntry) {
  setDragging(true);
  EXPECT_TRUE(bar->drop(global(100, 30), barAppointment(7)));
  EXPECT_TRUE(cancelled.isEmpty());  // the drag ends without a move
  // The return value says whether the bar took the drop, not whether something was cancelled: both
  // zones return true, but just this one runs the callback, which notes id 8.
  EXPECT_TRUE(bar->drop(global(800, 30), barAppointment(8)));
  EXPECT_EQ(cancelled, QList<qint64>{8});
  EXPECT_FALSE(bar->drop(global(800, 300), barAppointment(9)));  // on the grid: not the bar's
  EXPECT_EQ(cancelled, QList<qint64>{8});
}

TEST_F(DragActionBarTest, TheHoveredZoneTakesItsOwnColour) {
  setDragging(true);
  DragDropZone* dismiss = bar->zone(DragZone::dismiss);
  DragDropZone* cancel = bar->zone(DragZone::cancelAppointment);
  EXPECT_EQ(dismiss->background(), QColor(0, 0, 0, 175));
  // The mark moves with each call: hovering one zone gives the other its resting black with alpha
  // 175 back.
  bar->hover(DragZone::cancelAppointment);
  EXPECT_EQ(cancel->background(), ui::withAlpha(ui::errorColor(&screen), 230));
  EXPECT_EQ(dismiss->background(), QColor(0, 0, 0, 175));
  bar->hover(DragZone::dismiss);
  EXPECT_EQ(dismiss->background(), ui::withAlpha(ui::primaryColor(&screen), 230));
  EXPECT_FALSE(cancel->isHovered());
  setDragging(false);  // the drag ended: nothing stays marked
  EXPECT_FALSE(dismiss->isHovered());
}

}  // namespace
}  // namespace tolvane
