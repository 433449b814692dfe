// The day canvas's pointer handling with synthetic events: the hover and
// pull-open previews, the parallel-booking key, the empty-slot menu, touch
// holds and taps, and a drag that crosses to another day of the day view.

#include "calendar/DragController.h"
#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/tests/GridEvents.h"
#include "ui/drag/HoldRecognizer.h"
#include "ui/guide/TolExplainRegion.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 4 March 2026, 07:00: the whole working day lies ahead.
DateTime pointerNow() { return at(2026, 3, 4, 7, 0); }

void pointerMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held,
           bool touch = false) {
  sendMouse(w, type, at, button, held, touch);
}
void pointerPress(QWidget* w, const QPoint& at, bool touch = false) {
  pointerMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, touch);
}
void pointerDrag(QWidget* w, const QPoint& at, bool touch = false) {
  pointerMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, touch);
}
void pointerHover(QWidget* w, const QPoint& at) { pointerMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
void pointerRelease(QWidget* w, const QPoint& at, bool touch = false) {
  pointerMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, touch);
}
void pointerRightClick(QWidget* w, const QPoint& at) {
  pointerMouse(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  pointerMouse(w, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
}
void pointerKey(QWidget* w, int k, bool down) {
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, k, down ? Qt::ControlModifier : Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void fireTimer(const QTimer& timer) {
  ASSERT_TRUE(timer.isActive());
  QMetaObject::invokeMethod(const_cast<QTimer*>(&timer), "timeout");
}

struct SlotCall {
  DateTime start;
  std::optional<qint64> therapist;
  int minutes = 0;
};

struct GridFixture {
  AppointmentEventStore store;
  CalendarNotifiers notifiers;
  CalendarViewInputs inputs;
  QList<SlotCall> slotActions;
  QList<SlotCall> slotMenus;
  QList<SlotCall> moved;
  QWidget window;
  CalendarTimeGridView* view = nullptr;

  explicit GridFixture(CalendarTimeGridView::Span span = CalendarTimeGridView::Span::week) {
    ui::loadApplicationFonts();
    // Anna Berg (1): a planned hour at 09:00; Jonas (2): a no-show at 09:00.
    store.replaceAll({appointmentEventOf(gridItem(1, at(2026, 3, 4, 9, 0), 60, 1)),
                      appointmentEventOf(gridItem(2, at(2026, 3, 4, 9, 0), 30, 2, QStringLiteral("didNotShowUp")))});
    inputs = gridViewInputs(store, notifiers, pointerNow);
    inputs.onSlotAction = [this](const DateTime& start, const Therapist& t, int minutes, bool) {
      slotActions.append({start, t.id, minutes});
    };
    inputs.onSlotMenu = [this](const QPoint&, const DateTime& start, const Therapist& t) {
      slotMenus.append({start, t.id, 0});
    };
    inputs.onMove = [this](const AppointmentWithDetails&, const DateTime& start, const Therapist& t) {
      moved.append({start, t.id, 0});
    };
    inputs.onResize = [](const AppointmentWithDetails&, const DateTime&, const DateTime&) {};
    view = showGridView(window, span, inputs);
  }
  CalendarDayCanvas* canvas() { return view->currentBody()->canvas(); }
  // Wednesday is the third day of the week view and the only one of the day view.
  int wednesday() { return view->span() == CalendarTimeGridView::Span::week ? 2 : 0; }
  double yOf(int hour, int minute = 0) { return ((hour - 8) * 60 + minute) * view->pixelsPerMinute(); }
  // Inside a therapist's third of a day column, a little below the slot's top.
  QPoint slotPoint(int day, int therapistIndex, int hour, int minute = 0) {
    const double x = canvas()->columnLeft(day) + canvas()->columnWidth() * (therapistIndex + 0.5) / 3;
    return QPoint(int(x), int(std::lround(yOf(hour, minute) + 4)));
  }
  QList<SlotGridPreview> previews(int day) { return canvas()->previewsOf(day); }
  void saveRender(const QString& name) { saveTestRender(window, name); }
};

TEST(GridPointer, HoveringAFreeSlotPreviewsTheTherapistAndAnOccupiedOneShowsNothing) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  pointerHover(canvas, f.slotPoint(day, 0, 11));
  EXPECT_EQ(canvas->hoveredDay(), day);
  QList<SlotGridPreview> shown = f.previews(day);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().kind, SlotGridPreview::Kind::hover);
  EXPECT_EQ(shown.front().glyph, kAddGlyph);
  EXPECT_EQ(shown.front().label, QStringLiteral("Anna Berg"));
  EXPECT_EQ(canvas->gridCursor(), GridCursor::click);
  f.saveRender(QStringLiteral("grid-hover.png"));

  // An hour from 08:30 reaches into the planned hour at 09:00: nothing, and the forbidden sign.
  pointerHover(canvas, f.slotPoint(day, 0, 8, 30));
  EXPECT_TRUE(f.previews(day).isEmpty());
  EXPECT_EQ(canvas->gridCursor(), GridCursor::forbidden);

  // After the working time: the grey reason, the click pointer.
  pointerHover(canvas, f.slotPoint(day, 0, 17, 30));
  shown = f.previews(day);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().label, QStringLiteral("Keine Arbeitszeit"));
  EXPECT_EQ(shown.front().glyph, 0u);
  EXPECT_EQ(canvas->gridCursor(), GridCursor::click);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(canvas, &leave);
  EXPECT_EQ(canvas->hoveredDay(), -1);
  EXPECT_TRUE(f.previews(day).isEmpty());
}

TEST(GridPointer, AHeldControlKeyPreviewsAParallelBookingBesideANoShow) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  pointerHover(canvas, f.slotPoint(day, 1, 9));  // on Jonas's no-show: the tile's
  EXPECT_EQ(canvas->hoveredDay(), -1);
  EXPECT_FALSE(f.notifiers.parallelSlotPreview.state());

  pointerKey(&f.window, Qt::Key_Control, true);
  EXPECT_TRUE(f.notifiers.modifierHeld.state());
  // The tile lets the pointer through to the slot below it.
  pointerHover(canvas, f.slotPoint(day, 1, 9));
  EXPECT_EQ(canvas->hoveredDay(), day);
  ASSERT_TRUE(f.notifiers.parallelSlotPreview.state());
  EXPECT_EQ(f.notifiers.parallelSlotPreview.state()->therapistId, 2);
  EXPECT_EQ(f.notifiers.parallelSlotPreview.state()->start, at(2026, 3, 4, 9, 0));
  // The preview takes the right half of the column.
  const QList<SlotGridPreview> shown = f.previews(day);
  ASSERT_EQ(shown.size(), 1);
  const double columnLeft = f.canvas()->columnWidth() / 3;
  EXPECT_GT(shown.front().rect.left(), columnLeft + f.canvas()->columnWidth() / 6 - 2);
  f.saveRender(QStringLiteral("grid-parallel.png"));

  pointerKey(&f.window, Qt::Key_Control, false);
  EXPECT_FALSE(f.notifiers.modifierHeld.state());
  EXPECT_FALSE(f.notifiers.parallelSlotPreview.state());
}

TEST(GridPointer, PullingAPressOpenPreviewsItsTimesAndLength) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  pointerPress(canvas, f.slotPoint(day, 2, 11));
  pointerDrag(canvas, f.slotPoint(day, 2, 12));
  const QList<SlotGridPreview> shown = f.previews(day);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.front().kind, SlotGridPreview::Kind::pullOpen);
  EXPECT_EQ(shown.front().label, QStringLiteral("11:00 – 12:30\n90 Min."));
  EXPECT_EQ(canvas->gridCursor(), GridCursor::resizeVertical);
  f.saveRender(QStringLiteral("grid-pull-open.png"));
  pointerRelease(canvas, f.slotPoint(day, 2, 12));
  QApplication::processEvents();
  ASSERT_EQ(f.slotActions.size(), 1);
  EXPECT_EQ(f.slotActions.front().start, at(2026, 3, 4, 11, 0));
  EXPECT_EQ(f.slotActions.front().minutes, 90);
  EXPECT_TRUE(f.previews(day).isEmpty());
}

TEST(GridPointer, TheSecondaryButtonOpensTheMenuOfAnEmptySlotOnly) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  pointerRightClick(canvas, f.slotPoint(day, 2, 14));
  ASSERT_EQ(f.slotMenus.size(), 1);
  EXPECT_EQ(f.slotMenus.front().start, at(2026, 3, 4, 14, 0));
  EXPECT_EQ(f.slotMenus.front().therapist, 3);
  // The free half hour before Anna's appointment is empty; the no-show's slot is not.
  pointerRightClick(canvas, f.slotPoint(day, 0, 8, 30));
  EXPECT_EQ(f.slotMenus.size(), 2);
  pointerRightClick(canvas, f.slotPoint(day, 1, 9, 10));
  EXPECT_EQ(f.slotMenus.size(), 2);
}

TEST(GridPointer, ATouchTapCreatesAndALongPressOpensTheMenuWithoutATap) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  const QPoint slot = f.slotPoint(day, 2, 14);
  pointerPress(canvas, slot, true);
  pointerRelease(canvas, slot, true);
  QApplication::processEvents();
  ASSERT_EQ(f.slotActions.size(), 1);
  EXPECT_EQ(f.slotActions.front().minutes, 60);
  EXPECT_TRUE(f.slotMenus.isEmpty());

  pointerPress(canvas, slot, true);
  fireTimer(canvas->holdRecognizer()->holdTimer());
  ASSERT_EQ(f.slotMenus.size(), 1);
  pointerRelease(canvas, slot, true);
  QApplication::processEvents();
  EXPECT_EQ(f.slotActions.size(), 1);  // the release after the hold is no tap

  // A touch that moves away before the hold is a swipe: nothing.
  pointerPress(canvas, slot, true);
  pointerDrag(canvas, slot + QPoint(0, 40), true);
  EXPECT_FALSE(canvas->holdRecognizer()->holdTimer().isActive());
  pointerRelease(canvas, slot + QPoint(0, 40), true);
  QApplication::processEvents();
  EXPECT_EQ(f.slotActions.size(), 1);
  EXPECT_EQ(f.slotMenus.size(), 1);
}

TEST(GridPointer, ATouchDragsATileOnlyAfterTheHold) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const int day = f.wednesday();
  const QRectF tile = canvas->dayModel(day).tiles.front().painter.model.rect.translated(canvas->columnLeft(day), 0);
  const QPoint grab = tile.center().toPoint();
  pointerPress(canvas, grab, true);
  pointerDrag(canvas, grab + QPoint(0, 6), true);
  EXPECT_FALSE(f.notifiers.tileDragActive.state());  // resting within the slop
  fireTimer(canvas->holdRecognizer()->holdTimer());
  ASSERT_TRUE(f.notifiers.tileDragActive.state());
  const double anchorY = grab.y() - tile.top();
  const QPoint target(int(canvas->columnLeft(day) + canvas->columnWidth() * 2.5 / 3),
                      int(std::lround(f.yOf(11) + anchorY + 2)));
  pointerDrag(canvas, target, true);
  // The landing place shows on the grid while the tile is dragged.
  bool dropShown = false;
  for (const SlotGridPreview& p : f.previews(day)) dropShown = dropShown || p.kind == SlotGridPreview::Kind::drop;
  EXPECT_TRUE(dropShown);
  pointerRelease(canvas, target, true);
  ASSERT_EQ(f.moved.size(), 1);
  EXPECT_EQ(f.moved.front().start, at(2026, 3, 4, 11, 0));
  EXPECT_EQ(f.moved.front().therapist, 3);
  EXPECT_TRUE(f.previews(day).isEmpty());
}

// The tiles are painted: the guide figure dropped on one learns from the
// canvas's region what the tile is, framed to that tile alone; dropped on
// the free grid, what the grid there is.
TEST(GridPointer, TheGuideFigureDroppedOnATileExplainsThatTile) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const ui::TolExplainRegion* region = ui::TolExplainRegion::of(canvas);
  ASSERT_TRUE(region) << "the canvas explains nothing to the guide figure";
  const int day = f.wednesday();
  const QRectF tile = canvas->dayModel(day).tiles.front().painter.model.rect.translated(canvas->columnLeft(day), 0);
  const std::optional<ui::TolExplainAnswer> onTile = region->answerAt(QPoint(int(tile.left()) + 6, int(tile.center().y())));
  ASSERT_TRUE(onTile);
  EXPECT_EQ(onTile->label, QStringLiteral("Terminkachel"));
  EXPECT_TRUE(onTile->explanation.startsWith(QStringLiteral("Termin von Lena Böhm"))) << onTile->explanation.toStdString();
  EXPECT_TRUE(onTile->explanation.contains(QStringLiteral("Ziehen verschiebt ihn"))) << onTile->explanation.toStdString();
  ASSERT_TRUE(onTile->rect);
  EXPECT_EQ(*onTile->rect, tile.toAlignedRect());
  const std::optional<ui::TolExplainAnswer> free = region->answerAt(f.slotPoint(day, 2, 14));
  ASSERT_TRUE(free);
  EXPECT_NE(free->label, QStringLiteral("Terminkachel"));
  EXPECT_FALSE(free->explanation.isEmpty());
}

// The time ruler is painted on the canvas too: the figure dropped on it
// learns the hour under it, framed to that hour's band of the ruler.
TEST(GridPointer, TheGuideFigureDroppedOnTheRulerExplainsThatHour) {
  GridFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const ui::TolExplainRegion* region = ui::TolExplainRegion::of(canvas);
  ASSERT_TRUE(region);
  const double hour = 60 * f.view->pixelsPerMinute();
  const std::optional<ui::TolExplainAnswer> answer = region->answerAt(QPoint(4, int(hour * 1.5)));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->label, QStringLiteral("Uhrzeit-Leiste"));
  const int first = f.view->grid()->params().startHour + 1;
  EXPECT_EQ(answer->explanation,
            QStringLiteral("Uhrzeit-Leiste: %1 bis %2 Uhr. Jede Zeile im Raster daneben ist eine Stunde, die rote "
                           "Linie zeigt die aktuelle Uhrzeit. Welche Stunden der Kalender zeigt, steht unter "
                           "Praxis › Einstellungen › Kalender.")
                .arg(first)
                .arg(first + 1));
  ASSERT_TRUE(answer->rect);
  EXPECT_EQ(answer->rect->top(), int(std::lround(hour)));
  EXPECT_LT(answer->rect->right(), canvas->columnLeft(0));
}

TEST(GridPointer, ADragInTheDayViewLandsOnTheDayThePagerTurnedTo) {
  GridFixture f(CalendarTimeGridView::Span::day);
  CalendarDayCanvas* source = f.canvas();
  const QRectF tile = source->dayModel(0).tiles.front().painter.model.rect.translated(source->columnLeft(0), 0);
  const QPoint grab = tile.center().toPoint();
  const double anchorY = grab.y() - tile.top();
  pointerPress(source, grab);
  pointerDrag(source, grab + QPoint(0, 20));
  ASSERT_TRUE(f.notifiers.tileDragActive.state());

  // The keyboard turns the day while the tile is held.
  f.view->goToDate(at(2026, 3, 5), false);
  QApplication::processEvents();
  CalendarDayCanvas* next = f.canvas();
  ASSERT_NE(next, source);
  ASSERT_EQ(next->days().front(), QDate(2026, 3, 5));
  const QPoint target(int(next->columnLeft(0) + next->columnWidth() * 1.5 / 3),
                      int(std::lround(f.yOf(11) + anchorY + 2)));
  // Whichever widget the events now reach, the drag follows them.
  pointerDrag(next, target);
  EXPECT_FALSE(f.notifiers.calendarDragState.state().blocked);
  f.saveRender(QStringLiteral("day-view-drag-next-day.png"));
  pointerRelease(next, target);
  ASSERT_EQ(f.moved.size(), 1);
  EXPECT_EQ(f.moved.front().start, at(2026, 3, 5, 11, 0));
  EXPECT_EQ(f.moved.front().therapist, 2);
  EXPECT_FALSE(f.notifiers.tileDragActive.state());
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(GridPointer, AClickOnThePastAppointmentsStatusCircleChangesItsStatusElsewhereItOpens) {
  // The circle sits at the tile's bottom right; the click was once tested
  // against the top-left corner, so a click on the circle opened the tile.
  AppointmentEventStore store;
  CalendarNotifiers notifiers;
  store.replaceAll({appointmentEventOf(gridItem(1, at(2026, 3, 4, 9, 0), 60, 1))});
  CalendarViewInputs inputs = gridViewInputs(store, notifiers, [] { return at(2026, 3, 4, 12, 0); });
  QList<qint64> statusTaps, opened;
  inputs.onStatusTap = [&](const AppointmentWithDetails& a) { statusTaps.append(a.appointment->id.value_or(0)); };
  inputs.onOpen = [&](const AppointmentWithDetails& a) { opened.append(a.appointment->id.value_or(0)); };
  ui::loadApplicationFonts();
  QWidget window;
  CalendarTimeGridView* view = showGridView(window, CalendarTimeGridView::Span::week, inputs);
  CalendarDayCanvas* canvas = view->currentBody()->canvas();
  const int wednesday = 2;
  const CalendarDayModel& model = canvas->dayModel(wednesday);
  ASSERT_EQ(model.tiles.size(), 1);
  const AppointmentTileModel& tile = model.tiles.front().painter.model;
  const TileCircleButton* circle = nullptr;
  for (const TileCircleButton& b : tile.body.buttons)
    if (b.key == QStringLiteral("status_circle")) circle = &b;
  ASSERT_NE(circle, nullptr);
  EXPECT_GT(circle->rect.center().y(), tile.rect.center().y());  // in the lower half

  const QPointF offset(canvas->columnLeft(wednesday), 0);
  const QPoint onCircle = (circle->rect.center() + offset).toPoint();
  pointerPress(canvas, onCircle);
  pointerRelease(canvas, onCircle);
  QApplication::processEvents();
  EXPECT_EQ(statusTaps, QList<qint64>{1});
  EXPECT_TRUE(opened.isEmpty());

  const QPoint topLeft = (tile.rect.topLeft() + QPointF(10, 10) + offset).toPoint();
  pointerPress(canvas, topLeft);
  pointerRelease(canvas, topLeft);
  QApplication::processEvents();
  EXPECT_EQ(statusTaps, QList<qint64>{1});
  EXPECT_EQ(opened, QList<qint64>{1});
}

}  // namespace
}  // namespace tolvane
