#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/views/DayColumnPictures.h"
#include "daylist/DayHeaderWidget.h"
#include "ui/guide/TolExplainRegion.h"
#include "calendar/CalendarNavigation.h"
#include "absences/HolidayService.h"

#include "calendar/tests/GridEvents.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 4 March 2026, 10:00.
DateTime kNow() { return at(2026, 3, 4, 10, 0); }

bool near(QRgb a, const QColor& b, int tolerance = 4) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

void saveRender(const QImage& image) {
  if (!qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR")) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  image.save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath(QString::fromLatin1(info->name()) + ".png"));
}

AppointmentPayload weekItem(qint64 id, const DateTime& start, int minutes, qint64 therapist,
                        const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails d = detailsOf(appointment(id, start, start.addSeconds(minutes * 60), status, therapist),
                                       QStringLiteral("Lena"), QStringLiteral("Böhm"));
  auto t = std::make_shared<Therapist>(therapist == 1 ? testrows::therapist(1, QStringLiteral("Anna"), QStringLiteral("Berg"))
                                       : therapist == 2 ? testrows::therapist(2, QStringLiteral("Jonas"), QStringLiteral("Keller"))
                                                        : testrows::therapist(3, QStringLiteral("Mira"), QStringLiteral("Vogt")));
  t->color = therapist * 3;
  d.therapist = t;
  return std::make_shared<const AppointmentWithDetails>(d);
}

struct WeekFixture {
  AppointmentEventStore store;
  CalendarNotifiers notifiers;
  CalendarViewInputs inputs;
  WeekFixture() {
    ui::loadApplicationFonts();
    QList<AppointmentEvent> events;
    events.append(appointmentEventOf(weekItem(1, at(2026, 3, 4, 9, 0), 60, 1)));
    events.append(appointmentEventOf(weekItem(2, at(2026, 3, 4, 9, 0), 30, 2)));
    events.append(appointmentEventOf(weekItem(3, at(2026, 3, 5, 13, 0), 45, 3)));
    events.append(appointmentEventOf(weekItem(4, at(2026, 3, 2, 8, 0), 30, 1)));  // Monday, past and still planned
    store.replaceAll(events);
    inputs = gridViewInputs(store, notifiers, kNow);
    for (TherapistWithDetails& s : inputs.schedules) s.therapist.color = *s.therapist.id * 3;
    inputs.dayHeaderFor = [this](const DateTime& day) {
      DayHeader h;
      h.date = day;
      h.isSelected = calendarDay(day) == calendarDay(inputs.selectedDate);
      int past = 0;
      for (const AppointmentPayload& a : store.appointmentsOnDay(calendarDayOf(day)))
        if (a->appointment->end.isBefore(kNow())) ++past;
      h.pastPlannedCount = past;
      return h;
    };
  }
};

// A view filling a shown window of the given size.
struct Shown {
  QWidget window;
  CalendarTimeGridView view;
  Shown(CalendarTimeGridView::Span span, const CalendarViewInputs& inputs, QSize size) : view(span, inputs, &window) {
    window.resize(size);
    view.setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
  }
};

TEST(CalendarWeekView, RendersTilesAndTodayCircle) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1400, 900));
  QWidget& window = shown.window;
  CalendarTimeGridView& view = shown.view;

  CalendarPageBody* body = view.currentBody();
  ASSERT_TRUE(body);
  CalendarDayCanvas* canvas = body->canvas();
  ASSERT_EQ(canvas->days().size(), 5);  // weekend hidden
  EXPECT_TRUE(body->hasDayTicks());
  EXPECT_DOUBLE_EQ(view.pixelsPerMinute(), std::max(1.5, (900 - 104 - 1) / 600.0));
  EXPECT_DOUBLE_EQ(view.grid()->params().timeColumnWidth, 73);

  const QImage image = window.grab().toImage();
  saveRender(image);

  // Wednesday (column 2): therapists 1 and 2 each in their own third of the column.
  const CalendarDayModel& wednesday = canvas->dayModel(2);
  ASSERT_EQ(wednesday.tiles.size(), 2);
  const AppointmentTileModel& first = wednesday.tiles[0].painter.model;
  const AppointmentTileModel& second = wednesday.tiles[1].painter.model;
  EXPECT_LT(first.rect.right(), canvas->columnWidth() / 3 + 1);
  EXPECT_GT(second.rect.left(), canvas->columnWidth() / 3 - 1);
  EXPECT_LT(second.rect.right(), 2 * canvas->columnWidth() / 3 + 1);
  // 09:00 lies one hour below the 08:00 top.
  EXPECT_NEAR(first.rect.top(), 60 * view.pixelsPerMinute(), 2);
  EXPECT_TRUE(wednesday.tiles[0].statusTap);  // started at 9:00, before now

  const QPoint inTile =
      canvas->mapTo(&window, QPointF(canvas->columnLeft(2) + first.rect.left() + 6, first.rect.bottom() - 6).toPoint());
  EXPECT_TRUE(near(image.pixel(inTile), first.background))
      << QColor(image.pixel(inTile)).name().toStdString() << " vs " << first.background.name().toStdString();

  // Today's header: the circle filled with the primary colour (below the number).
  auto* head = qobject_cast<DayHeaderWidget*>(view.grid()->page(view.grid()->currentPage())->dayHead(2));
  ASSERT_TRUE(head);
  const QRectF circle = head->circleRect();
  const QPoint inCircle = head->mapTo(&window, QPointF(circle.center().x(), circle.bottom() - 4).toPoint());
  EXPECT_TRUE(near(image.pixel(inCircle), ui::appTheme().colors.primary))
      << QColor(image.pixel(inCircle)).name().toStdString();
  // Tuesday's circle is not filled.
  auto* tuesday = qobject_cast<DayHeaderWidget*>(view.grid()->page(view.grid()->currentPage())->dayHead(1));
  ASSERT_TRUE(tuesday);
  const QPoint inPlain = tuesday->mapTo(&window, QPointF(circle.center().x(), circle.bottom() - 4).toPoint());
  EXPECT_FALSE(near(image.pixel(inPlain), ui::appTheme().colors.primary));
}

// The "KW" corner is painted and explains itself to the guide figure.
TEST(CalendarWeekView, TheWeekNumberCornerExplainsItselfToTheGuide) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1400, 900));
  const QList<WeekNumberCorner*> corners = shown.view.findChildren<WeekNumberCorner*>();
  ASSERT_FALSE(corners.isEmpty());
  const WeekNumberCorner* corner = corners.front();
  const ui::TolExplainRegion* region = ui::TolExplainRegion::of(corner);
  ASSERT_NE(region, nullptr);
  const auto answer = region->answerAt(QPoint(2, 2));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->label, QStringLiteral("Kalenderwoche"));
  EXPECT_EQ(answer->explanation, QStringLiteral("Kalenderwoche ") + QString::number(corner->week()) +
                                     QStringLiteral(": die Nummer der angezeigten Woche nach ISO (Woche beginnt am "
                                                    "Montag)."));
}

TEST(CalendarWeekView, OneChangedDayRebuildsThatDayOnly) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1400, 900));
  CalendarTimeGridView& view = shown.view;
  CalendarDayCanvas* canvas = view.currentBody()->canvas();
  for (int i = 0; i < canvas->days().size(); ++i) canvas->dayModel(i);
  const int before = canvas->dayModelBuilds();

  f.store.patch({3}, {appointmentEventOf(weekItem(3, at(2026, 3, 5, 14, 0), 45, 3))});
  EXPECT_FALSE(canvas->isCached(3));
  EXPECT_TRUE(canvas->isCached(2));
  canvas->dayModel(3);
  EXPECT_EQ(canvas->dayModelBuilds(), before + 1);
}

// A changed day takes over the tiles of its model before where nothing they
// show changed: what it shows is what a day built anew at the same time
// shows, also where the clock passed a start, an end or midnight since.
TEST(CalendarWeekView, AChangedDayShowsWhatADayBuiltAnewShows) {
  struct Case {
    const char* name;
    DateTime builtAt, changedAt;
    AppointmentPayload changed;  // replaces #2 on Wednesday
  };
  const Case cases[] = {
      {"the same time, #2 later", at(2026, 3, 4, 10, 0), at(2026, 3, 4, 10, 0), weekItem(2, at(2026, 3, 4, 11, 0), 30, 2)},
      {"#1 ended meanwhile", at(2026, 3, 4, 9, 30), at(2026, 3, 4, 10, 30), weekItem(2, at(2026, 3, 4, 12, 0), 30, 2)},
      {"#1 started meanwhile", at(2026, 3, 4, 8, 30), at(2026, 3, 4, 9, 15), weekItem(2, at(2026, 3, 4, 12, 0), 30, 2)},
      {"midnight passed", at(2026, 3, 3, 23, 50), at(2026, 3, 4, 0, 10), weekItem(2, at(2026, 3, 4, 12, 0), 30, 2)},
      {"#2 beside #1, its lane narrowed", at(2026, 3, 4, 10, 0), at(2026, 3, 4, 10, 0),
       weekItem(2, at(2026, 3, 4, 9, 30), 60, 1)},
      {"#2 completed", at(2026, 3, 4, 10, 0), at(2026, 3, 4, 10, 5),
       weekItem(2, at(2026, 3, 4, 9, 0), 30, 2, QStringLiteral("completed"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeekFixture f;
    DateTime clock = c.builtAt;
    f.inputs.now = [&clock] { return clock; };
    Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1400, 900));
    CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
    const int wednesday = 2;
    canvas->dayModel(wednesday);
    clock = c.changedAt;
    f.store.patch({2}, {appointmentEventOf(c.changed)});
    const CalendarDayModel changed = canvas->dayModel(wednesday);
    canvas->invalidateAll();
    const CalendarDayModel anew = canvas->dayModel(wednesday);
    ASSERT_EQ(changed.tiles.size(), anew.tiles.size());
    for (qsizetype i = 0; i < anew.tiles.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(changed.tiles[i].item, anew.tiles[i].item);
      EXPECT_TRUE(changed.tiles[i].painter.paintsSameAs(anew.tiles[i].painter));
      EXPECT_EQ(changed.tiles[i].painter.model.background, anew.tiles[i].painter.model.background);
      EXPECT_EQ(changed.tiles[i].resize, anew.tiles[i].resize);
      EXPECT_EQ(changed.tiles[i].statusTap, anew.tiles[i].statusTap);
    }
  }
}

TEST(CalendarWeekView, DayViewShowsOneDayWithACompactRulerWhenNarrow) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::day, f.inputs, QSize(760, 700));
  CalendarTimeGridView& view = shown.view;
  CalendarPageBody* body = view.currentBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->canvas()->days(), (QList<QDate>{QDate(2026, 3, 4)}));
  EXPECT_FALSE(body->hasDayTicks());
  EXPECT_DOUBLE_EQ(view.grid()->params().timeColumnWidth, 40);
  saveRender(shown.window.grab().toImage());
}

// The canvas as a frame shows it (through its kept layer), without the
// children laid over it.
QImage framed(CalendarDayCanvas& canvas) {
  QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// The canvas painted straight in one go, as it was painted before it kept
// a layer, with the pen and font a widget's painter starts with.
QImage direct(CalendarDayCanvas& canvas) {
  QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setPen(QPen(canvas.palette().brush(canvas.foregroundRole()), 1));
  p.setFont(canvas.font());
  canvas.paintContent(p, canvas.rect());
  return image;
}

// Where two pictures differ: how many pixels, the first one and its two values.
std::string differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  int count = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
        first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                QColor(a.pixel(x, y)).name().toStdString() + " vs " + QColor(b.pixel(x, y)).name().toStdString();
  return std::to_string(count) + " pixels" + first;
}

TEST(CalendarWeekView, KeptLayerShowsTheSamePixelsAndIsNotRepaintedForAnotherFrame) {
  WeekFixture f;
  // 1300 px: the day columns start and end between pixels.
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  ASSERT_NE(std::fmod(canvas->columnWidth(), 1.0), 0.0);
  const QImage first = framed(*canvas);
  saveRender(first);
  EXPECT_EQ(differences(first, direct(*canvas)), "0 pixels");
  const int paints = canvas->layerPaints();
  EXPECT_EQ(differences(framed(*canvas), first), "0 pixels");
  EXPECT_EQ(canvas->layerPaints(), paints);  // copied, not painted again
}

TEST(CalendarWeekView, OnePictureServesSurfacesWithAndWithoutAlpha) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  const auto renderedAs = [canvas](QImage::Format format) {
    QImage image(canvas->size(), format);
    image.fill(Qt::black);
    canvas->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QImage opaque = renderedAs(QImage::Format_RGB32);
  const int paints = canvas->layerPaints();
  // An image with alpha after one without, and back: the picture is copied.
  EXPECT_EQ(differences(renderedAs(QImage::Format_ARGB32_Premultiplied), opaque), "0 pixels");
  EXPECT_EQ(differences(renderedAs(QImage::Format_ARGB32), opaque), "0 pixels");
  EXPECT_EQ(differences(renderedAs(QImage::Format_RGB32), opaque), "0 pixels");
  EXPECT_EQ(canvas->layerPaints(), paints);
  EXPECT_EQ(differences(opaque, direct(*canvas)), "0 pixels");

  // A change painted for one surface shows on the other as painted straight.
  f.store.patch({3}, {appointmentEventOf(weekItem(3, at(2026, 3, 5, 15, 0), 45, 1, QStringLiteral("completed")))});
  renderedAs(QImage::Format_RGB32);
  EXPECT_GT(canvas->layerPaints(), paints);
  const int repainted = canvas->layerPaints();
  EXPECT_EQ(differences(renderedAs(QImage::Format_ARGB32_Premultiplied), direct(*canvas)), "0 pixels");
  EXPECT_EQ(canvas->layerPaints(), repainted);
}

TEST(CalendarWeekView, ChangedAppointmentRepaintsItsDayInTheKeptLayer) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  const QImage before = framed(*canvas);
  const int paints = canvas->layerPaints();

  // Another colour and lane: the appointment now belongs to therapist 1.
  f.store.patch({3}, {appointmentEventOf(weekItem(3, at(2026, 3, 5, 13, 0), 45, 1, QStringLiteral("completed")))});
  const QImage after = framed(*canvas);
  EXPECT_GT(canvas->layerPaints(), paints);
  EXPECT_EQ(differences(after, direct(*canvas)), "0 pixels");
  const AppointmentTileModel& moved = canvas->dayModel(3).tiles[0].painter.model;
  const QColor shownColour = moved.background;
  const QPoint inTile = QPointF(canvas->columnLeft(3) + moved.rect.left() + 6, moved.rect.bottom() - 6).toPoint();
  EXPECT_NE(before.pixel(inTile), after.pixel(inTile));
  EXPECT_TRUE(near(after.pixel(inTile), shownColour)) << QColor(after.pixel(inTile)).name().toStdString();
  // Only Thursday's column was painted anew: Monday's pixels are the ones before.
  const QRect monday(int(canvas->columnLeft(0)) + 2, 0, int(canvas->columnWidth()) - 4, canvas->height());
  EXPECT_EQ(differences(after.copy(monday), before.copy(monday)), "0 pixels");
}

TEST(CalendarWeekView, RefreshPaintsEveryDayAgain) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  framed(*canvas);
  const int builds = canvas->dayModelBuilds();
  canvas->invalidateAll();
  EXPECT_EQ(differences(framed(*canvas), direct(*canvas)), "0 pixels");
  EXPECT_EQ(canvas->dayModelBuilds(), builds + int(canvas->days().size()));
}

TEST(CalendarWeekView, LayerPaintedInPiecesShowsTheSamePixels) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  ASSERT_GT(canvas->height(), 3 * CalendarDayCanvas::kLayerBandHeight);
  // Pieces of odd heights, across and along the bands' borders, each painted
  // apart (the image's format is not the window's, so every band is new).
  QImage pieces(canvas->size(), QImage::Format_ARGB32_Premultiplied);
  pieces.fill(Qt::black);
  const int cuts[] = {0, 37, 255, 256, 300, 511, 513, 700, canvas->height()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    const QRect strip(0, cuts[i], canvas->width(), cuts[i + 1] - cuts[i]);
    canvas->render(&pieces, strip.topLeft(), QRegion(strip), QWidget::RenderFlags());
  }
  EXPECT_EQ(differences(pieces, direct(*canvas)), "0 pixels");
  const int paints = canvas->layerPaints();
  EXPECT_EQ(differences(framed(*canvas), pieces), "0 pixels");
  EXPECT_EQ(canvas->layerPaints(), paints);  // copied, not painted again
}

TEST(CalendarWeekView, LayerKeepsOnlyTheBandsNearTheShownPart) {
  WeekFixture f;
  f.inputs.openingHour = 0;
  f.inputs.closingHour = 24;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 700));
  CalendarPageBody* body = shown.view.currentBody();
  CalendarDayCanvas* canvas = body->canvas();
  constexpr int band = CalendarDayCanvas::kLayerBandHeight;
  ASSERT_GE(canvas->height(), 8 * band);
  QScrollBar* bar = body->scrollArea()->verticalScrollBar();
  const auto bandsShown = [&] {
    const QRect visible = canvas->visibleRegion().boundingRect();
    QList<int> bands;
    for (int b = visible.top() / band; b <= visible.bottom() / band; ++b) bands.append(b);
    return bands;
  };

  // A new canvas paints what is shown, not the whole day.
  EXPECT_EQ(canvas->layerBands(), bandsShown());
  bar->setValue(0);
  const QImage top = shown.window.grab().toImage();
  bar->setValue(bar->maximum());
  shown.window.grab();
  const QList<int> bottom = canvas->layerBands();
  ASSERT_FALSE(bottom.isEmpty());
  EXPECT_GE(bottom.first(), bandsShown().first() - 2);  // the top's bands are gone
  EXPECT_FALSE(bottom.contains(0));

  // Back at the top the dropped bands are painted again as they were.
  bar->setValue(0);
  EXPECT_EQ(differences(shown.window.grab().toImage(), top), "0 pixels");
  EXPECT_EQ(differences(framed(*canvas), direct(*canvas)), "0 pixels");
}

TEST(CalendarWeekView, AShownScrollBarLiesOverTheLastDayInsteadOfCuttingItOff) {
  WeekFixture f;
  f.inputs.openingHour = 0;
  f.inputs.closingHour = 24;
  // A phone-wide week: the day does not fit, so the bar shows.
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(390, 700));
  CalendarPageBody* body = shown.view.currentBody();
  QScrollArea* area = body->scrollArea();
  ASSERT_TRUE(area->verticalScrollBar()->isVisible());
  const QRect viewport = area->viewport()->geometry();
  EXPECT_EQ(viewport.left(), 0);
  EXPECT_GE(viewport.width(), body->canvas()->width());
  EXPECT_GE(area->verticalScrollBar()->parentWidget()->geometry().right(), area->width() - 1);
}

// New inputs that build the same day models keep the models: the same
// schedule items of the read model, the same holiday source and values.
TEST(CalendarWeekView, InputsThatBuildTheSameDaysKeepTheDayModels) {
  WeekFixture f;
  for (const TherapistWithDetails& schedule : f.inputs.schedules)
    f.inputs.scheduleItems.append(std::make_shared<const TherapistWithDetails>(schedule));
  HolidayService holidays;
  f.inputs.isHoliday = [](const DateTime&) { return false; };
  f.inputs.holidaySource = CalendarViewInputs::HolidaySource{&holidays, QStringLiteral("80331")};
  struct Case {
    const char* name;
    std::function<void(CalendarViewInputs&)> change;
    bool rebuilt;
  };
  const QList<Case> cases = {
      {"the same inputs", [](CalendarViewInputs&) {}, false},
      {"another selected date", [](CalendarViewInputs& in) { in.selectedDate = at(2026, 3, 5); }, false},
      {"a schedule item of equal content", [](CalendarViewInputs& in) {
         in.scheduleItems[1] = std::make_shared<const TherapistWithDetails>(*in.scheduleItems[1]);
       }, true},
      {"schedules without their items", [](CalendarViewInputs& in) { in.scheduleItems.clear(); }, true},
      {"another postal code", [](CalendarViewInputs& in) { in.holidaySource->zip = QStringLiteral("10115"); }, true},
      {"holidays of unknown source", [](CalendarViewInputs& in) { in.holidaySource.reset(); }, true},
      {"a highlighted appointment", [](CalendarViewInputs& in) { in.highlightedAppointmentId = 1; }, true},
      {"a held appointment", [](CalendarViewInputs& in) { in.heldAppointmentId = 2; }, true},
  };
  for (const Case& c : cases) {
    Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
    CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
    framed(*canvas);
    const int builds = canvas->dayModelBuilds();
    CalendarViewInputs next = f.inputs;
    c.change(next);
    shown.view.setInputs(next);
    ASSERT_EQ(shown.view.currentBody()->canvas(), canvas) << c.name;
    EXPECT_EQ(differences(framed(*canvas), direct(*canvas)), "0 pixels") << c.name;
    EXPECT_EQ(canvas->dayModelBuilds() > builds, c.rebuilt) << c.name;
  }
}

TEST(CalendarWeekView, NewInputsKeepTheCanvasAndRepaintWhatLooksDifferent) {
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
  const QImage before = framed(*canvas);
  const int builds = canvas->dayModelBuilds();

  // Another state of the page that the view shows alike: the same canvas,
  // every day built again, nothing painted anew.
  shown.view.setInputs(f.inputs);
  ASSERT_EQ(shown.view.currentBody()->canvas(), canvas);
  int paints = canvas->layerPaints();
  EXPECT_EQ(differences(framed(*canvas), before), "0 pixels");
  EXPECT_EQ(canvas->dayModelBuilds(), builds + int(canvas->days().size()));
  EXPECT_EQ(canvas->layerPaints(), paints);

  // One therapist fewer: the lanes change, and the picture with them.
  CalendarViewInputs fewer = f.inputs;
  fewer.schedules.removeLast();
  shown.view.setInputs(fewer);
  ASSERT_EQ(shown.view.currentBody()->canvas(), canvas);
  const QImage after = framed(*canvas);
  EXPECT_GT(canvas->layerPaints(), paints);
  EXPECT_NE(differences(after, before), "0 pixels");
  EXPECT_EQ(differences(after, direct(*canvas)), "0 pixels");

  // Another slot length draws other hour lines: the whole picture again.
  paints = canvas->layerPaints();
  CalendarViewInputs slots = fewer;
  slots.slotLength = 15;
  shown.view.setInputs(slots);
  EXPECT_EQ(differences(framed(*canvas), direct(*canvas)), "0 pixels");
  EXPECT_GT(canvas->layerPaints(), paints);
}

// The practice's hours and the compact ruler that come after the view was
// built (its schedules, its row, the window's width) keep the pager's page
// and its body: the page shows what a view built with them shows, and a
// week step finds the next week's page under them.
TEST(CalendarWeekView, ANewLayoutKeepsThePageAndShowsWhatAViewBuiltWithItShows) {
  ui::setReduceMotionOverride(true);
  auto motion = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  struct Case {
    const char* name;
    std::function<void(CalendarViewInputs&)> change;
    bool rulerMoves;
  };
  const QList<Case> cases = {
      {"other hours", [](CalendarViewInputs& in) { in.openingHour = 7; in.closingHour = 20; }, false},
      {"longer appointments", [](CalendarViewInputs& in) { in.appointmentDurationMinutes = 30; }, false},
      {"the compact ruler and other hours", [](CalendarViewInputs& in) { in.compact = true; in.closingHour = 19; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeekFixture f;
    CalendarViewInputs later = f.inputs;
    c.change(later);
    Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
    ui::WeekTimeGrid* grid = shown.view.grid();
    ui::TimeGridPage* page = grid->page(grid->currentPage());
    ASSERT_NE(page, nullptr);
    const QList<DayHeaderWidget*> heads = page->headerRow()->findChildren<DayHeaderWidget*>();
    CalendarPageBody* body = shown.view.currentBody();
    const CalendarDayCanvas* canvasBefore = body->canvas();
    const double firstColumn = body->canvas()->columnLeft(0);
    const int height = body->canvas()->height();
    framed(*body->canvas());
    shown.view.setInputs(later);
    QApplication::processEvents();
    ASSERT_EQ(grid->page(grid->currentPage()), page);
    EXPECT_EQ(page->headerRow()->findChildren<DayHeaderWidget*>(), heads);
    ASSERT_EQ(shown.view.currentBody(), body);
    EXPECT_EQ(body->canvas(), canvasBefore);
    EXPECT_NE(body->canvas()->height(), height);
    EXPECT_EQ(body->canvas()->columnLeft(0) != firstColumn, c.rulerMoves);

    Shown built(CalendarTimeGridView::Span::week, later, QSize(1301, 900));
    for (const int step : {0, 1}) {
      SCOPED_TRACE(step);
      if (step) {
        shown.view.goToDate(at(2026, 3, 11), false);
        built.view.goToDate(at(2026, 3, 11), false);
        QApplication::processEvents();
      }
      ui::WeekTimeGrid* other = built.view.grid();
      ASSERT_EQ(grid->currentPageDate(), other->currentPageDate());
      EXPECT_EQ(grid->page(grid->currentPage())->days(), other->page(other->currentPage())->days());
      CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
      CalendarDayCanvas* expected = built.view.currentBody()->canvas();
      EXPECT_EQ(canvas->size(), expected->size());
      EXPECT_EQ(differences(framed(*canvas), framed(*expected)), "0 pixels");
      EXPECT_EQ(differences(grid->page(grid->currentPage())->grab().toImage(),
                            other->page(other->currentPage())->grab().toImage()),
                "0 pixels");
    }
    EXPECT_EQ(grid->currentPageDate(), QDate(2026, 3, 9));

    // A hover holds a place of the layout it began under: such a canvas is
    // built anew for another one.
    CalendarDayCanvas* hovered = shown.view.currentBody()->canvas();
    sendMouse(hovered, QEvent::MouseMove, QPoint(int(hovered->columnLeft(1)) + 20, 30), Qt::NoButton, Qt::NoButton);
    ASSERT_GE(hovered->hoveredDay(), 0);
    CalendarViewInputs shorter = later;
    shorter.closingHour = 17;
    shown.view.setInputs(shorter);
    QApplication::processEvents();
    EXPECT_NE(shown.view.currentBody()->canvas(), hovered);
  }
}

// The same in a window not shown yet (the calendar's page is built before
// its window shows): once shown it scrolls and paints as a view built with
// the new layout.
TEST(CalendarWeekView, ANewLayoutBeforeTheWindowShowsScrollsAsAViewBuiltWithIt) {
  WeekFixture f;
  f.inputs.openingHour = 0;
  f.inputs.closingHour = 24;
  CalendarViewInputs later = f.inputs;
  later.appointmentDurationMinutes = 30;
  later.compact = true;
  QWidget window;
  CalendarTimeGridView view(CalendarTimeGridView::Span::week, f.inputs, &window);
  window.resize(1301, 700);
  view.setGeometry(window.rect());
  QApplication::processEvents();
  view.setInputs(later);
  QApplication::processEvents();
  window.show();
  QApplication::processEvents();
  QApplication::processEvents();
  Shown built(CalendarTimeGridView::Span::week, later, QSize(1301, 700));
  QList<QScrollBar*> bars = view.grid()->verticalScroll().positions();
  QList<QScrollBar*> expected = built.view.grid()->verticalScroll().positions();
  ASSERT_FALSE(bars.isEmpty());
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_GT(expected.first()->value(), 0);
  for (QScrollBar* bar : bars) if (bar->isVisible()) EXPECT_EQ(bar->value(), expected.first()->value());
  EXPECT_EQ(differences(view.grid()->page(view.grid()->currentPage())->grab().toImage(),
                        built.view.grid()->page(built.view.grid()->currentPage())->grab().toImage()),
            "0 pixels");
}

// The kept pictures give up the least recently used ones beyond their size.
TEST(DayColumnPictures, KeepsTheRecentlyUsedWithinItsSize) {
  DayColumnPictures& pictures = DayColumnPictures::instance();
  pictures.clear();
  const auto restore = qScopeGuard([&] {
    pictures.clear();
    pictures.setLimit(qint64(64) << 20);
  });
  DayColumnGeometry geometry;
  geometry.day = QDate(2026, 3, 4);
  geometry.canvas = QSize(1000, 600);
  geometry.format = QImage::Format_ARGB32_Premultiplied;
  const auto model = [](int tiles) {
    CalendarDayModel m;
    m.day = QDate(2026, 3, 4);
    for (int i = 0; i < tiles; ++i) {
      CalendarDayTile t;
      t.painter.model.rect = QRectF(0, 30 * i, 50, 25);
      m.tiles.append(t);
    }
    return m;
  };
  const auto rows = [] {
    QImage pixels(100, 100, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::white);
    return std::map<int, DayColumnPictures::Rows>{{0, DayColumnPictures::Rows{0, pixels}}};
  };
  const qint64 one = rows().at(0).pixels.sizeInBytes();
  pictures.setLimit(2 * one);
  pictures.keep(geometry, model(1), rows());
  pictures.keep(geometry, model(2), rows());
  EXPECT_TRUE(pictures.find(geometry, model(1)));  // now the more recent one
  pictures.keep(geometry, model(3), rows());
  EXPECT_EQ(pictures.bytes(), 2 * one);
  EXPECT_TRUE(pictures.find(geometry, model(1)));
  EXPECT_FALSE(pictures.find(geometry, model(2)));
  EXPECT_TRUE(pictures.find(geometry, model(3)));
  // Another geometry or a model that paints otherwise finds nothing.
  DayColumnGeometry wider = geometry;
  wider.columnWidth = 201;
  EXPECT_FALSE(pictures.find(wider, model(1)));
  CalendarDayModel moved = model(1);
  moved.tiles[0].painter.model.rect.translate(0, 1);
  EXPECT_FALSE(pictures.find(geometry, moved));
}

// A week whose columns reach their edges (tiles in the first and the last
// lane of every weekday, and what is added for a state), shown with its
// column pictures forgotten.
struct PicturedWeek : WeekFixture {
  QList<AppointmentEvent> events;
  std::unique_ptr<Shown> shown;
  CalendarDayCanvas* canvas = nullptr;

  PicturedWeek() {
    DayColumnPictures::instance().clear();
    qint64 id = 10;
    for (int day = 2; day <= 6; ++day) {
      events.append(appointmentEventOf(weekItem(id++, at(2026, 3, day, 8, 0), 90, 1)));
      events.append(appointmentEventOf(weekItem(id++, at(2026, 3, day, 10, 30), 60, 3, QStringLiteral("completed"))));
      events.append(appointmentEventOf(weekItem(id++, at(2026, 3, day, 14, 0), 30, 2)));
    }
    for (const AppointmentEvent& e : store.eventsOnDay(QDate(2026, 3, 4), false)) events.append(e);
    for (const AppointmentEvent& e : store.eventsOnDay(QDate(2026, 3, 5), false)) events.append(e);
    for (const AppointmentEvent& e : store.eventsOnDay(QDate(2026, 3, 2), false)) events.append(e);
    store.replaceAll(events);
    // 1301 px: the columns start and end between pixels.
    shown = std::make_unique<Shown>(CalendarTimeGridView::Span::week, inputs, QSize(1301, 900));
    canvas = shown->view.currentBody()->canvas();
  }
  ~PicturedWeek() { DayColumnPictures::instance().clear(); }
  void put(const AppointmentPayload& a) { store.patch({*a->appointment->id}, {appointmentEventOf(a)}); }
};

// Going back to a state shown before takes the kept pictures of its
// columns, and they show exactly what painting the canvas straight shows:
// a selected, a cancelled, a requested tile, a free slot, an absence's
// hatching, narrow lanes of more therapists, a hovered free slot (which is
// painted anew, never kept).
TEST(CalendarWeekView, AStateShownAgainTakesItsColumnPicturesPixelForPixel) {
  struct Case {
    const char* name;
    std::function<void(PicturedWeek&, CalendarViewInputs&)> change;
    std::function<void(PicturedWeek&)> undo = {};
    bool taken = true;  // columns come back from their pictures
  };
  const auto blocker = [] {
    AppointmentWithDetails d = *weekItem(30, at(2026, 3, 4, 15, 0), 60, 2);
    d.appointment.edit().blocker = true;
    d.appointment.edit().note = QStringLiteral("Teamrunde");
    return std::make_shared<const AppointmentWithDetails>(d);
  };
  const QList<Case> cases = {
      {"selected", [](PicturedWeek&, CalendarViewInputs& in) { in.highlightedAppointmentId = 11; }},
      {"cancelled", [](PicturedWeek& w, CalendarViewInputs&) {
         w.put(weekItem(24, at(2026, 3, 6, 14, 0), 30, 2, QStringLiteral("canceledLate")));
       }, [](PicturedWeek& w) { w.put(weekItem(24, at(2026, 3, 6, 14, 0), 30, 2)); }},
      {"requested", [](PicturedWeek& w, CalendarViewInputs&) {
         w.put(weekItem(14, at(2026, 3, 3, 10, 30), 60, 3, QStringLiteral("requested")));
       }, [](PicturedWeek& w) { w.put(weekItem(14, at(2026, 3, 3, 10, 30), 60, 3, QStringLiteral("completed"))); }},
      {"free slot", [blocker](PicturedWeek& w, CalendarViewInputs&) { w.put(blocker()); },
       [](PicturedWeek& w) { w.store.patch({30}, {}); }},
      {"absence hatching", [](PicturedWeek&, CalendarViewInputs& in) {
         in.schedules[0].absences.append(absence(at(2026, 3, 5, 9, 0), at(2026, 3, 5, 16, 0)));
         in.schedules[2].absences.append(absence(at(2026, 3, 4, 12, 0), at(2026, 3, 4, 16, 0)));
       }},
      {"narrow lanes", [](PicturedWeek& w, CalendarViewInputs& in) {
         for (qint64 id = 4; id <= 12; ++id) in.schedules.append(weekdaySchedule(id));
         for (qint64 id = 4; id <= 12; ++id) w.put(weekItem(40 + id, at(2026, 3, 4, 9, 0), 60, id));
       }, [](PicturedWeek& w) { w.store.replaceAll(w.events); }},
      {"hovered free slot", [](PicturedWeek& w, CalendarViewInputs&) {
         const QPoint slot(int(w.canvas->columnLeft(4) + 20), int(w.canvas->height() * 0.8));
         sendMouse(w.canvas, QEvent::MouseMove, slot, Qt::NoButton, Qt::NoButton);
       }, [](PicturedWeek& w) {
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(w.canvas, &leave);
       }, false},
  };
  for (const Case& c : cases) {
    PicturedWeek w;
    CalendarDayCanvas& canvas = *w.canvas;
    // The first frame paints every column, side by side on worker threads.
    const QImage before = framed(canvas);
    EXPECT_GE(canvas.columnsPaintedApart(), 5 * int(canvas.layerBands().size())) << c.name;
    EXPECT_EQ(differences(before, direct(canvas)), "0 pixels") << c.name;
    CalendarViewInputs changed = w.inputs;
    c.change(w, changed);
    w.shown->view.setInputs(changed);
    const QImage after = framed(canvas);
    saveRender(after);
    ASSERT_NE(differences(after, before), "0 pixels") << c.name;
    EXPECT_EQ(differences(after, direct(canvas)), "0 pixels") << c.name;
    // Back and forth again: the columns come from their pictures.
    for (int round = 0; round < 2; ++round) {
      const int taken = canvas.picturesTaken();
      if (c.undo) c.undo(w);
      w.shown->view.setInputs(w.inputs);
      EXPECT_EQ(differences(framed(canvas), before), "0 pixels") << c.name << " back";
      EXPECT_EQ(differences(framed(canvas), direct(canvas)), "0 pixels") << c.name << " back";
      CalendarViewInputs again = w.inputs;
      c.change(w, again);
      w.shown->view.setInputs(again);
      EXPECT_EQ(differences(framed(canvas), after), "0 pixels") << c.name << " again";
      EXPECT_EQ(differences(framed(canvas), direct(canvas)), "0 pixels") << c.name << " again";
      if (c.taken) {
        EXPECT_GT(canvas.picturesTaken(), taken) << c.name;
      }
    }
  }
}

// The days a first frame shows are built side by side on worker threads,
// and paint as the same days built one by one on the UI thread.
TEST(CalendarWeekView, DaysBuiltSideBySidePaintAsDaysBuiltOneByOne) {
  PicturedWeek w;
  CalendarDayCanvas& canvas = *w.canvas;
  framed(canvas);
  ASSERT_EQ(canvas.dayModelsBuiltApart(), 5);
  QList<CalendarDayModel> apart;
  for (int i = 0; i < 5; ++i) apart.append(canvas.dayModel(i));
  canvas.invalidateAll();
  for (int i = 0; i < 5; ++i) {
    const CalendarDayModel& alone = canvas.dayModel(i);
    EXPECT_FALSE(alone.tiles.isEmpty());
    EXPECT_TRUE(dayModelsPaintSame(apart[i], alone)) << i;
  }
  EXPECT_EQ(canvas.dayModelsBuiltApart(), 5);
}

// The pages of another week and of this week again are new canvases: the
// week shown before takes its columns' pictures.
TEST(CalendarWeekView, AWeekPagedBackToOnANewCanvasTakesItsColumnPictures) {
  PicturedWeek w;
  const QImage before = framed(*w.canvas);
  CalendarViewInputs later = w.inputs;
  later.selectedDate = at(2026, 3, 18);
  for (int round = 0; round < 2; ++round) {
    w.shown->view.setInputs(later);
    w.shown->view.goToDate(later.selectedDate, false);
    CalendarDayCanvas* other = w.shown->view.currentBody()->canvas();
    ASSERT_EQ(other->days().first(), QDate(2026, 3, 16));
    EXPECT_EQ(differences(framed(*other), direct(*other)), "0 pixels");
    w.shown->view.setInputs(w.inputs);
    w.shown->view.goToDate(w.inputs.selectedDate, false);
    CalendarDayCanvas* back = w.shown->view.currentBody()->canvas();
    ASSERT_EQ(back->days().first(), QDate(2026, 3, 2));
    const QImage again = framed(*back);
    EXPECT_EQ(back->picturesTaken(), 5 * int(back->layerBands().size())) << round;
    EXPECT_EQ(differences(again, before), "0 pixels");
    EXPECT_EQ(differences(again, direct(*back)), "0 pixels");
  }
}

// Each of the list's items made anew, as the whole list replaces the first
// view's at the start (equal items, other objects).
QList<AppointmentEvent> remade(const QList<AppointmentEvent>& events,
                               const std::function<void(AppointmentWithDetails&)>& change = {}) {
  QList<AppointmentEvent> out;
  for (const AppointmentEvent& e : events) {
    AppointmentWithDetails d = **e.payload;
    if (change) change(d);
    out.append(appointmentEventOf(std::make_shared<const AppointmentWithDetails>(d)));
  }
  return out;
}

int stillHeld(const QList<std::weak_ptr<const AppointmentWithDetails>>& items) {
  return int(std::count_if(items.begin(), items.end(), [](const auto& item) { return !item.expired(); }));
}

// A list that replaces the shown one with items that paint alike leaves the
// picture as it is, and the kept column pictures let the items of the list
// before go: they serve the new list (a week paged back to takes them).
// They held the first view's rows for the rest of the run.
TEST(CalendarWeekView, AListThatPaintsAlikeLetsTheItemsOfTheListBeforeGo) {
  PicturedWeek w;
  const QImage before = framed(*w.canvas);
  QList<std::weak_ptr<const AppointmentWithDetails>> old;
  for (const AppointmentEvent& e : w.events) old.append(*e.payload);
  w.events = remade(w.events);
  w.store.replaceAll(w.events);
  const int paints = w.canvas->layerPaints();
  EXPECT_EQ(differences(framed(*w.canvas), before), "0 pixels");
  EXPECT_EQ(w.canvas->layerPaints(), paints);
  EXPECT_EQ(stillHeld(old), 0) << "of " << old.size();

  CalendarViewInputs later = w.inputs;
  later.selectedDate = at(2026, 3, 18);
  w.shown->view.setInputs(later);
  w.shown->view.goToDate(later.selectedDate, false);
  framed(*w.shown->view.currentBody()->canvas());
  w.shown->view.setInputs(w.inputs);
  w.shown->view.goToDate(w.inputs.selectedDate, false);
  CalendarDayCanvas* back = w.shown->view.currentBody()->canvas();
  EXPECT_EQ(differences(framed(*back), before), "0 pixels");
  EXPECT_EQ(back->picturesTaken(), 5 * int(back->layerBands().size()));
}

// Pictures that no later frame shows are let go once the columns are
// painted from the list that replaced theirs: the empty week painted before
// its rows came (also at the hour height of a window not yet at its size),
// and a list whose every item was made anew and paints otherwise. What
// stays is what the same frames keep when the first list's pictures were
// forgotten before the second list's frame.
TEST(CalendarWeekView, ColumnPicturesOfAReplacedListGo) {
  DayColumnPictures& pictures = DayColumnPictures::instance();
  const auto empty = [](const QList<AppointmentEvent>&) { return QList<AppointmentEvent>{}; };
  struct Case {
    const char* name;
    // The list shown first, from the week's own.
    std::function<QList<AppointmentEvent>(const QList<AppointmentEvent>&)> first;
    // The window grows before the week's own list comes.
    bool grows = false;
  };
  const QList<Case> cases = {
      {"an empty week before its rows", empty},
      {"an empty week at another hour height before its rows", empty, true},
      {"every item made anew, painted otherwise",
       [](const QList<AppointmentEvent>& events) {
         return remade(events, [](AppointmentWithDetails& d) { d.appointment.edit().blocker = true; });
       }},
  };
  for (const Case& c : cases) {
    // The bytes kept after the week's own list replaced the first one.
    const auto kept = [&](bool forgetFirst) {
      PicturedWeek w;
      w.store.replaceAll(c.first(w.events));
      w.shown->view.setInputs(w.inputs);
      pictures.clear();
      w.canvas->invalidateAll();
      const QImage firstFrame = framed(*w.canvas);
      EXPECT_GT(pictures.bytes(), 0) << c.name;
      if (forgetFirst) pictures.clear();
      if (c.grows) {
        w.shown->window.resize(1301, 1400);
        w.shown->view.setGeometry(w.shown->window.rect());
        QApplication::processEvents();
      }
      w.store.replaceAll(w.events);
      CalendarDayCanvas& canvas = *w.shown->view.currentBody()->canvas();
      const QImage after = framed(canvas);
      EXPECT_NE(differences(after, firstFrame), "0 pixels") << c.name;
      EXPECT_EQ(differences(after, direct(canvas)), "0 pixels") << c.name;
      return pictures.bytes();
    };
    const qint64 alone = kept(true);
    EXPECT_GT(alone, 0) << c.name;
    EXPECT_EQ(kept(false), alone) << c.name;
  }
}

// A swipe that starts on an empty slot: the window delivers the moves and
// the release to the widget the press went to (the day canvas), and the
// canvas hands what it does not act on to the pager. A release the canvas
// kept left the pager between two weeks until an arrow was pressed.
TEST(CalendarWeekView, ASwipeFromAnEmptySlotSettlesOnAWeek) {
  ui::setReduceMotionOverride(true);
  auto motion = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  WeekFixture f;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1200, 800));
  ui::WeekTimeGrid* grid = shown.view.grid();
  const int first = grid->currentPage();
  struct Case {
    int dx;
    int pageStep;
  };
  for (const Case& c : {Case{500, -1}, Case{-150, 0}, Case{-500, 1}}) {
    const int before = grid->currentPage();
    CalendarDayCanvas* canvas = shown.view.currentBody()->canvas();
    // Wednesday evening: no tile there. The pointer's place is the grid's;
    // the canvas slides with its page under it.
    const QPointF from = canvas->mapTo(grid, QPointF(canvas->width() * 0.5, canvas->height() - 20.0));
    auto send = [&](QEvent::Type type, const QPointF& onGrid, Qt::MouseButton button, Qt::MouseButtons buttons) {
      const QPointF at = canvas->mapFrom(grid, onGrid);
      QMouseEvent e(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
      send(QEvent::MouseMove, from + QPointF(c.dx * i / 10.0, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(c.dx, 0), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(grid->currentPage(), before + c.pageStep) << c.dx;
    EXPECT_FALSE(grid->isSliding()) << c.dx;
    ASSERT_NE(grid->page(grid->currentPage()), nullptr);
    EXPECT_EQ(grid->page(grid->currentPage())->geometry().x(), 0) << c.dx;
  }
  EXPECT_EQ(grid->currentPage(), first);
}

// New inputs and a changed day give the day heads new headers. A head
// nobody points at shows its new header in place and paints as a head
// built with it; a head under the pointer is built anew.
TEST(CalendarWeekView, ADayHeadShowsItsNewHeaderInPlaceAsAHeadBuiltWithIt) {
  WeekFixture f;
  QMap<QDate, QString> notes;
  const auto headerFor = f.inputs.dayHeaderFor;
  f.inputs.dayHeaderFor = [&](const DateTime& day) {
    DayHeader h = headerFor(day);
    if (notes.contains(calendarDayOf(day))) h.noteText = notes.value(calendarDayOf(day));
    return h;
  };
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  const auto headOf = [&](int day) {
    return qobject_cast<DayHeaderWidget*>(shown.view.grid()->page(shown.view.grid()->currentPage())->dayHead(day));
  };
  const auto newInputs = [&](const std::function<void(CalendarViewInputs&)>& change) {
    CalendarViewInputs next = shown.view.inputs();
    change(next);
    shown.view.setInputs(next);
  };
  QList<AppointmentEvent> events;
  for (const AppointmentEvent& e : f.store.allEvents()) events.append(e);
  struct Step {
    const char* name;
    int day;
    bool pointed;
    std::function<void()> change;
    std::function<bool(const DayHeader&)> shows;
  };
  const QList<Step> steps = {
      {"another day selected", 1, false,
       [&] {
         f.inputs.selectedDate = at(2026, 3, 3);
         newInputs([&](CalendarViewInputs& in) { in.selectedDate = f.inputs.selectedDate; });
       },
       [](const DayHeader& h) { return h.isSelected; }},
      {"the day before no longer selected", 1, false,
       [&] {
         f.inputs.selectedDate = at(2026, 3, 5);
         newInputs([&](CalendarViewInputs& in) { in.selectedDate = f.inputs.selectedDate; });
       },
       [](const DayHeader& h) { return !h.isSelected; }},
      {"a note on the day", 1, false,
       [&] {
         notes.insert(QDate(2026, 3, 3), QStringLiteral("Fortbildung"));
         newInputs([](CalendarViewInputs&) {});
       },
       [](const DayHeader& h) { return h.noteText == QStringLiteral("Fortbildung"); }},
      {"a past planned appointment on the day, by its notifier", 1, false,
       [&] {
         events.append(appointmentEventOf(weekItem(9, at(2026, 3, 3, 8, 0), 30, 2)));
         f.store.replaceAll(events);
       },
       [](const DayHeader& h) { return h.pastPlannedCount == 1; }},
      {"the note changed under the pointer", 1, true,
       [&] {
         notes.insert(QDate(2026, 3, 3), QStringLiteral("Teamsitzung"));
         newInputs([](CalendarViewInputs&) {});
       },
       [](const DayHeader& h) { return h.noteText == QStringLiteral("Teamsitzung"); }},
  };
  for (const Step& step : steps) {
    const QPointer<DayHeaderWidget> before(headOf(step.day));
    ASSERT_TRUE(before) << step.name;
    before->setAttribute(Qt::WA_UnderMouse, step.pointed);
    step.change();
    QApplication::processEvents();
    DayHeaderWidget* after = headOf(step.day);
    ASSERT_TRUE(after) << step.name;
    EXPECT_EQ(after == before.data(), !step.pointed) << step.name;
    EXPECT_TRUE(step.shows(after->header())) << step.name;
    after->setAttribute(Qt::WA_UnderMouse, false);
    // A head built with the same header in the same place.
    DayHeaderWidget fresh(after->header(), kNow, after->parentWidget());
    fresh.setGeometry(after->geometry());
    EXPECT_EQ(after->grab().toImage(), fresh.grab().toImage()) << step.name;
  }
}

TEST(CalendarWeekView, AHeaderClickWhoseSelectionRefreshesTheViewLeavesTheOldHeaderClosed) {
  WeekFixture f;
  CalendarTimeGridView* target = nullptr;
  const auto headerFor = f.inputs.dayHeaderFor;
  f.inputs.dayHeaderFor = [&](const DateTime& day) {
    DayHeader h = headerFor(day);
    // As the calendar page does: a new selection gives the view new inputs.
    h.selectDate = [&](const DateTime& date) {
      CalendarViewInputs next = target->inputs();
      next.selectedDate = date;
      target->setInputs(next);
    };
    return h;
  };
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  target = &shown.view;
  ui::TimeGridPage* page = shown.view.grid()->page(shown.view.grid()->currentPage());
  const QPointer<DayHeaderWidget> clicked(qobject_cast<DayHeaderWidget*>(page->dayHead(1)));
  ASSERT_TRUE(clicked);

  const QPointF inside(clicked->width() / 2.0, clicked->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, inside, clicked->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, clicked->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(clicked.data(), &press);
  QApplication::sendEvent(clicked.data(), &release);
  // The replaced header is still there during its click, hidden, without a menu.
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->menu(), nullptr);
  EXPECT_NE(page->dayHead(1), clicked.data());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(clicked);
}

}  // namespace
// Counts the style changes a widget hears while it lives.
struct StyleChanges : QObject {
  explicit StyleChanges(QObject* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::StyleChange) ++count;
    return false;
  }
  int count = 0;
};

// Under the application's style sheet, a page whose body is built again
// (here: the drag wrapper comes and goes, twice in one turn, so the header
// row passes through a body that waits for its deletion) shows what the
// page of a view built with those inputs shows, and so does the week after.
TEST(CalendarPageBodyBuiltAgain, ShowsUnderTheStyleSheetWhatAFreshPageShows) {
  ui::setReduceMotionOverride(true);
  auto motion = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  const QString sheet = qApp->styleSheet();
  qApp->setStyleSheet(ui::appTheme().styleSheet());
  auto unstyled = qScopeGuard([sheet] { qApp->setStyleSheet(sheet); });
  WeekFixture f;
  ASSERT_NE(f.inputs.dragging, nullptr);
  CalendarViewInputs undragged = f.inputs;
  undragged.dragging = nullptr;
  Shown shown(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  ui::WeekTimeGrid* grid = shown.view.grid();
  ui::TimeGridPage* page = grid->page(grid->currentPage());
  ASSERT_NE(page, nullptr);
  QPointer<CalendarPageBody> first = shown.view.currentBody();
  const int builds = page->bodyBuilds();
  // Each move of a polished widget restyles it: the header row's heads go
  // once from body to body per build.
  const QList<DayHeaderWidget*> heads = page->headerRow()->findChildren<DayHeaderWidget*>();
  ASSERT_FALSE(heads.isEmpty());
  StyleChanges restyled(heads.front());

  shown.view.setInputs(undragged);
  QPointer<CalendarPageBody> second = shown.view.currentBody();
  shown.view.setInputs(f.inputs);
  EXPECT_EQ(restyled.count, 2);
  ASSERT_EQ(grid->page(grid->currentPage()), page);
  EXPECT_EQ(page->bodyBuilds(), builds + 2);
  CalendarPageBody* body = shown.view.currentBody();
  ASSERT_NE(body, second.data());
  EXPECT_EQ(body->parentWidget(), page);
  EXPECT_TRUE(body->isAncestorOf(page->headerRow()));
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());

  Shown built(CalendarTimeGridView::Span::week, f.inputs, QSize(1301, 900));
  for (const int step : {0, 1}) {
    SCOPED_TRACE(step);
    if (step) {
      shown.view.goToDate(at(2026, 3, 11), false);
      built.view.goToDate(at(2026, 3, 11), false);
      QApplication::processEvents();
    }
    ui::WeekTimeGrid* other = built.view.grid();
    ASSERT_EQ(grid->currentPageDate(), other->currentPageDate());
    EXPECT_EQ(differences(grid->page(grid->currentPage())->grab().toImage(),
                          other->page(other->currentPage())->grab().toImage()),
              "0 pixels");
  }
}

}  // namespace tolvane
