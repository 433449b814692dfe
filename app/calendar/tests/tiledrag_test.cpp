// Dragging and resizing tiles of the week view with synthetic mouse events.

#include "calendar/DragController.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include "calendar/tests/GridEvents.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 4 March 2026, 10:00; the week shows Monday to Friday.
DateTime dragNow() { return at(2026, 3, 4, 10, 0); }

// Synthetic pointer and key events, sent as the window would deliver them.
void dragPress(QWidget* w, const QPoint& at) { sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
void moveTo(QWidget* w, const QPoint& at) { sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void dragRelease(QWidget* w, const QPoint& at) {
  sendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void escape(QWidget* w) {
  QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct Moved {
  qint64 id = 0;
  DateTime start;
  std::optional<qint64> therapist;
};

struct DragFixture {
  AppointmentEventStore store;
  CalendarNotifiers notifiers;
  CalendarViewInputs inputs;
  QList<Moved> moved;
  QStringList refused;
  QList<std::pair<DateTime, DateTime>> resized;
  QWidget window;
  CalendarTimeGridView* view = nullptr;

  explicit DragFixture(CalendarTimeGridView::Span span = CalendarTimeGridView::Span::week) {
    ui::loadApplicationFonts();
    store.replaceAll({appointmentEventOf(gridItem(1, at(2026, 3, 4, 9, 0), 60, 1)),
                      appointmentEventOf(gridItem(2, at(2026, 3, 4, 9, 0), 30, 2))});
    inputs = gridViewInputs(store, notifiers, dragNow);
    inputs.onMove = [this](const AppointmentWithDetails& a, const DateTime& start, const Therapist& t) {
      moved.append({a.appointment->id.value_or(0), start, t.id});
    };
    inputs.onDropRefused = [this](const QString& sentence, const std::optional<QString>& person) {
      refused.append(person ? QString(sentence).replace(QStringLiteral("%1"), *person) : sentence);
    };
    inputs.onResize = [this](const AppointmentWithDetails&, const DateTime& s, const DateTime& e) {
      resized.append({s, e});
    };
    view = showGridView(window, span, inputs);
  }
  CalendarDayCanvas* canvas() { return view->currentBody()->canvas(); }
  // The first tile of a day, in canvas coordinates.
  QRectF tileRect(int day) {
    return canvas()->dayModel(day).tiles.front().painter.model.rect.translated(canvas()->columnLeft(day), 0);
  }
  double yOf(int hour, int minute = 0) { return ((hour - 8) * 60 + minute) * view->pixelsPerMinute(); }
  // The middle of a therapist's third of a day column.
  double xOf(int day, int therapistIndex) {
    return canvas()->columnLeft(day) + canvas()->columnWidth() * (therapistIndex + 0.5) / 3;
  }
  void saveRender(const QString& name) { saveTestRender(window, name); }
};

TEST(TileDrag, ATileDraggedToAnotherTherapistAndDayMovesThere) {
  DragFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const QRectF tile = f.tileRect(2);  // Wednesday, Anna Berg, 09:00
  const QPoint grab = tile.center().toPoint();
  const QPointF anchor = QPointF(grab) - tile.topLeft();
  dragPress(canvas, grab);
  moveTo(canvas, grab + QPoint(0, 20));
  ASSERT_TRUE(f.notifiers.tileDragActive.state());
  ASSERT_TRUE(canvas->dragController()->overlay());
  EXPECT_EQ(f.notifiers.tileDragAnchor.state(), std::optional<QPointF>(anchor));

  // Thursday's 17:00 lies after the working time: refused, red.
  const auto pointerFor = [&](int day, int therapist, int hour, int minute) {
    return QPoint(int(f.xOf(day, therapist)), int(std::lround(f.yOf(hour, minute) + anchor.y() + 2)));
  };
  moveTo(canvas, pointerFor(3, 1, 17, 0));
  EXPECT_TRUE(f.notifiers.calendarDragState.state().blocked);
  EXPECT_TRUE(canvas->dragController()->overlay()->state().blocked);
  f.saveRender(QStringLiteral("tile-drag-refused.png"));

  // Thursday 11:00 in Jonas's column (the second of three) is free.
  const QPoint target = pointerFor(3, 1, 11, 0);
  moveTo(canvas, target);
  EXPECT_FALSE(f.notifiers.calendarDragState.state().blocked);
  f.saveRender(QStringLiteral("tile-drag.png"));
  dragRelease(canvas, target);

  ASSERT_EQ(f.moved.size(), 1);
  EXPECT_EQ(f.moved.front().id, 1);
  EXPECT_EQ(f.moved.front().start, at(2026, 3, 5, 11, 0));
  EXPECT_EQ(f.moved.front().therapist, 2);
  EXPECT_FALSE(f.notifiers.tileDragActive.state());
  EXPECT_EQ(f.notifiers.tileDragAnchor.state(), std::nullopt);
  EXPECT_EQ(f.notifiers.calendarDragState.state(), CalendarDragState{});
  EXPECT_TRUE(f.refused.isEmpty());
}

TEST(TileDrag, EscapeDuringADragMovesNothing) {
  DragFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const QPoint grab = f.tileRect(2).center().toPoint();
  dragPress(canvas, grab);
  moveTo(canvas, grab + QPoint(0, 20));
  moveTo(canvas, QPoint(int(f.xOf(3, 1)), int(f.yOf(11))));
  ASSERT_TRUE(f.notifiers.tileDragActive.state());
  escape(&f.window);
  EXPECT_FALSE(f.notifiers.tileDragActive.state());
  EXPECT_EQ(f.notifiers.calendarDragState.state(), CalendarDragState{});
  dragRelease(canvas, QPoint(int(f.xOf(3, 1)), int(f.yOf(11))));
  EXPECT_TRUE(f.moved.isEmpty());
  EXPECT_TRUE(f.refused.isEmpty());
}

TEST(TileDrag, ADropOnARefusedPlaceShowsItsSentence) {
  DragFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const QRectF tile = f.tileRect(2);
  const QPoint grab = tile.center().toPoint();
  const double anchorY = grab.y() - tile.top();
  dragPress(canvas, grab);
  moveTo(canvas, grab + QPoint(0, 20));
  const QPoint target(int(f.xOf(1, 0)), int(std::lround(f.yOf(17) + anchorY + 2)));
  moveTo(canvas, target);
  dragRelease(canvas, target);
  EXPECT_TRUE(f.moved.isEmpty());
  EXPECT_EQ(f.refused, QStringList{QStringLiteral("Außerhalb der Arbeitszeit von Anna Berg.")});
}

TEST(TileDrag, TheBottomEdgeLengthensByWholeSlots) {
  DragFixture f;
  CalendarDayCanvas* canvas = f.canvas();
  const QRectF tile = f.tileRect(2);  // 09:00–10:00
  const QPoint edge(int(tile.center().x()), int(tile.bottom()) - 2);
  dragPress(canvas, edge);
  // Just over one slot's worth of pixels down: +30 minutes.
  moveTo(canvas, edge + QPoint(0, int(std::ceil(30 * f.view->pixelsPerMinute()))));
  EXPECT_FALSE(f.notifiers.tileDragActive.state());
  f.saveRender(QStringLiteral("tile-resize.png"));
  dragRelease(canvas, edge + QPoint(0, int(std::ceil(30 * f.view->pixelsPerMinute()))));
  ASSERT_EQ(f.resized.size(), 1);
  EXPECT_EQ(f.resized.front().first, at(2026, 3, 4, 9, 0));
  EXPECT_EQ(f.resized.front().second, at(2026, 3, 4, 10, 30));
  EXPECT_TRUE(f.moved.isEmpty());
}


// The day view's pager turns to the next day while a tile is held (a
// sideways wheel over the grid, or the arrow keys through the page's date):
// the drag goes on, the resting pointer finds its place on the new day at
// once, and the release lands there. The page rebuilds its grid on the date
// change, as the calendar page does, so the page that took the press is gone.
TEST(TileDrag, ADragSurvivesTheDayPagerTurningAndLandsOnTheNextDay) {
  ui::setReduceMotionOverride(true);
  enum class Turn { wheel, date };
  for (Turn turn : {Turn::wheel, Turn::date}) {
    SCOPED_TRACE(turn == Turn::wheel ? "wheel" : "date");
    DragFixture f(CalendarTimeGridView::Span::day);
    f.inputs.onPageChanged = [&f](const DateTime& first) {
      f.inputs.selectedDate = first;
      f.view->setInputs(f.inputs);
    };
    f.view->setInputs(f.inputs);
    QApplication::processEvents();
    QPointer<CalendarDayCanvas> first = f.canvas();
    const QRectF tile = f.tileRect(0);  // Wednesday, Anna Berg, 09:00
    const QPoint grab = tile.center().toPoint();
    const QPointF anchor = QPointF(grab) - tile.topLeft();
    dragPress(first, grab);
    moveTo(first, grab + QPoint(0, 20));
    ASSERT_TRUE(f.notifiers.tileDragActive.state());
    const QPoint target(int(f.xOf(0, 1)), int(std::lround(f.yOf(11) + anchor.y() + 2)));
    moveTo(first, target);
    const QPoint global = first->mapToGlobal(target);

    if (turn == Turn::wheel) {
      // A real wheel over the page travels up to the pager; a sent one stays
      // where it is sent, so it goes to the pager itself.
      ui::WeekTimeGrid* pager = f.view->grid();
      QWheelEvent wheel(QPointF(pager->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(-120, 0),
                        Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(pager, &wheel);
    } else {
      f.view->goToDate(at(2026, 3, 5));
    }
    QApplication::processEvents();
    QApplication::processEvents();

    CalendarDayCanvas* next = f.canvas();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(f.inputs.selectedDate, at(2026, 3, 5));
    ASSERT_TRUE(f.notifiers.tileDragActive.state());
    TileDragController* drag = TileDragController::running();
    ASSERT_NE(drag, nullptr);
    ASSERT_TRUE(drag->candidate().has_value());
    EXPECT_EQ(drag->candidate()->start, at(2026, 3, 5, 11, 0));
    dragRelease(next, next->mapFromGlobal(global));

    ASSERT_EQ(f.moved.size(), 1);
    EXPECT_EQ(f.moved.front().id, 1);
    EXPECT_EQ(f.moved.front().start, at(2026, 3, 5, 11, 0));
    EXPECT_EQ(f.moved.front().therapist, 2);
    EXPECT_FALSE(f.notifiers.tileDragActive.state());
    EXPECT_TRUE(f.refused.isEmpty());
  }
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane
