// The finder's week sections keep the still parts of their picture (week
// head, hours, bands) and copy them on later paints: whatever is shown must
// equal, pixel for pixel, the week drawn afresh without kept pictures, for
// whole and partly exposed weeks, after new inputs, a new size or colours,
// and under a hovered slot.
#include "planning/finder/FinderWeekView.h"

#include "absences/HolidayService.h"
#include "ui/theme/Theme.h"

#include "../../data/tests/ReadModelRows.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QSet>
#include <gtest/gtest.h>

namespace tolvane {
namespace {
namespace weekpictures {

DateTime pictureOn(QDate day, int hour, int minute = 0) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

PlannerEvent pictureEvent(CalendarEntryType type, QDate day, int fromHour, int toHour, std::optional<qint64> therapist,
                          std::optional<qint64> plan = std::nullopt) {
  PlannerEvent e;
  e.date = pictureOn(day, 0);
  e.start = pictureOn(day, fromHour);
  e.end = pictureOn(day, toHour);
  e.payload = PlannerEventInfo{therapist, type, plan};
  return e;
}

Therapist colouredTherapist(qint64 id, const char* name, qint64 colour) {
  Therapist t = testing::therapistRow(id, QString::fromUtf8(name));
  t.color = colour;
  return t;
}

// Two weeks from Monday 30 March 2026 (Good Friday on 3 April): patient time
// in the mornings and afternoons, blocked time per therapist, one proposal,
// one existing and one selected appointment in the first week.
QList<PlannerEvent> twoWeeks(std::optional<qint64> plan = std::nullopt) {
  QList<PlannerEvent> events;
  const QDate monday(2026, 3, 30);
  for (int d = 0; d < 14; ++d) {
    const QDate day = monday.addDays(d);
    events << pictureEvent(CalendarEntryType::patientAvailable, day, 9, 12, std::nullopt, plan)
           << pictureEvent(CalendarEntryType::patientAvailable, day, 14, 17, std::nullopt, plan)
           << pictureEvent(CalendarEntryType::therapistBlocked, day, 7, 8, 1)
           << pictureEvent(CalendarEntryType::therapistBlocked, day, 12, 13 + d % 3, 2);
  }
  events << pictureEvent(CalendarEntryType::appointmentSuggestion, monday.addDays(1), 9, 10, 1, plan)
         << pictureEvent(CalendarEntryType::patientOld, monday.addDays(2), 10, 11, 2)
         << pictureEvent(CalendarEntryType::patientNew, monday.addDays(3), 15, 16, 1, plan);
  return events;
}

struct Look {
  const char* name;
  int opening;
  int closing;
  int duration;
  double zoom;
  bool weekend;
  bool lanes;
  int width;
};

// A view whose sections keep their pictures and one whose sections draw
// afresh, over the same inputs.
class TwoViews {
 public:
  TwoViews(const Look& look, HolidayService& holidays) {
    const Therapist ina = colouredTherapist(1, "Ina", 1);
    const Therapist ben = colouredTherapist(2, "Ben", 12);  // past the palette: its last colour
    inputs.store = &store;
    inputs.today = QDate(2026, 4, 1);
    inputs.openingHour = look.opening;
    inputs.closingHour = look.closing;
    inputs.duration = look.duration;
    inputs.zoom = look.zoom;
    inputs.slotStep = 15;
    inputs.showWeekend = look.weekend;
    inputs.therapists = {ina, ben};
    inputs.selectedTherapist = ina;
    inputs.selectedTherapists = {ina, ben};
    inputs.postcode = QStringLiteral("10115");
    inputs.holidays = &holidays;
    inputs.blockReason = [](std::optional<qint64>, std::optional<qint64>, const TimeRange&) {
      return TherapistBlockReason::outsideWorkingHours;
    };
    if (look.lanes) {
      inputs.lanes = {FinderLane{7, ina, {ben}, look.duration}, FinderLane{8, ben, {}, 30}};
    }
    store.replaceAll(twoWeeks(look.lanes ? std::optional<qint64>(7) : std::nullopt));
    width = look.width;
    // Shown (off screen), so that a new size lays the weeks out at once.
    for (FinderWeekView* view : {&kept, &fresh}) {
      view->setAttribute(Qt::WA_DontShowOnScreen);
      view->show();
    }
    apply();
    for (FinderWeekSection* section : fresh.sections()) section->setStillPicturesKept(false);
  }

  void apply() {
    for (FinderWeekView* view : {&kept, &fresh}) {
      view->setInputs(inputs, 2, QDate(2026, 3, 30), {});
      view->resize(width, view->heightForWidth(width));
    }
  }

  FinderWeekInputs inputs;
  PlannerEventStore store;
  int width = 1100;
  FinderWeekView kept;
  FinderWeekView fresh;
};

QImage rendered(QWidget& widget, const QRegion& region = {}) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x20, 0x40, 0x60));
  if (region.isEmpty()) {
    widget.render(&image);
  } else {
    widget.render(&image, region.boundingRect().topLeft(), region);
  }
  return image;
}

// Where the two differ first inside `region` (all when empty), with both
// pixels; empty when they are equal.
std::string firstDifference(const QImage& a, const QImage& b, const QRegion& region = {}) {
  if (a.size() != b.size()) return "sizes differ";
  const QRegion where = (region.isEmpty() ? QRegion(a.rect()) : region) & a.rect();
  for (const QRect& r : where) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y)) {
          return QStringLiteral("at %1,%2: %3 instead of %4")
              .arg(x)
              .arg(y)
              .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
              .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'))
              .toStdString();
        }
      }
    }
  }
  return {};
}

void expectSamePictures(TwoViews& views, const char* when) {
  for (int i = 0; i < views.kept.sections().size(); ++i) {
    FinderWeekSection& kept = *views.kept.sections()[i];
    FinderWeekSection& fresh = *views.fresh.sections()[i];
    ASSERT_EQ(kept.size(), fresh.size());
    const QImage want = rendered(fresh);
    // The first paint draws straight, the second keeps the picture, the
    // third copies it.
    EXPECT_EQ(firstDifference(rendered(kept), want), "") << when << ", week " << i << ", first paint";
    EXPECT_EQ(firstDifference(rendered(kept), want), "") << when << ", week " << i << ", picture kept";
    EXPECT_EQ(firstDifference(rendered(kept), want), "") << when << ", week " << i << ", picture copied";
    // Partly exposed: across strip borders, the right edge and two corners.
    const int w = kept.width();
    const int h = kept.height();
    const QRegion part = QRegion(w - 70, 100, 70, 300) + QRegion(0, h - 45, 90, 45) + QRegion(w / 3, 0, 40, 60) +
                         QRegion(10, 120, w - 20, 20);
    EXPECT_EQ(firstDifference(rendered(kept, part), want, part), "") << when << ", week " << i << ", part";
    EXPECT_EQ(firstDifference(rendered(fresh, part), want, part), "")
        << when << ", week " << i << ", part drawn afresh";
  }
}

void hoverAt(QWidget& widget, QPointF point) {
  QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

class FinderWeekPictures : public ::testing::TestWithParam<Look> {
 protected:
  HolidayService holidays;
};

TEST_P(FinderWeekPictures, KeptPicturesShowWhatAFreshPaintShows) {
  TwoViews views(GetParam(), holidays);
  ASSERT_EQ(views.kept.sections().size(), 2);
  expectSamePictures(views, "opened");

  // A new proposal in the second week, then the other colour for Ina.
  QList<PlannerEvent> events = twoWeeks(views.inputs.lanes.isEmpty() ? std::nullopt : std::optional<qint64>(7));
  events << pictureEvent(CalendarEntryType::appointmentSuggestion, QDate(2026, 4, 7), 14, 15, 1,
                         views.inputs.lanes.isEmpty() ? std::nullopt : std::optional<qint64>(7));
  views.store.replaceAll(events);
  views.apply();
  ASSERT_TRUE(views.kept.sections()[1]->changedByLastInputs());
  ASSERT_FALSE(views.kept.sections()[0]->changedByLastInputs());
  expectSamePictures(views, "a new proposal");
  views.inputs.therapists[0].color = 4;
  views.inputs.selectedTherapist->color = 4;
  views.inputs.selectedTherapists[0].color = 4;
  if (!views.inputs.lanes.isEmpty()) views.inputs.lanes[0].therapist.color = 4;
  views.apply();
  expectSamePictures(views, "another colour");
  // Only the colour of Ben's bands (he has 7–8 where Ina is blocked).
  if (views.inputs.lanes.isEmpty()) {
    views.inputs.selectedTherapists[1].color = 6;
  } else {
    views.inputs.lanes[0].otherTherapists[0].color = 6;
  }
  views.apply();
  expectSamePictures(views, "another colour for the second therapist");

  // Narrower, and another palette.
  views.width = 760;
  views.apply();
  expectSamePictures(views, "narrower");
  for (FinderWeekView* view : {&views.kept, &views.fresh}) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF0, 0xE0));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x30, 0x10));
    view->setPalette(palette);
  }
  expectSamePictures(views, "another palette");

  // A hovered slot is drawn over the kept strips.
  for (FinderWeekView* view : {&views.kept, &views.fresh}) {
    FinderWeekSection& week = *view->sections()[0];
    const auto column = week.columns().value(1);
    hoverAt(week, column.rect.topLeft() + QPointF(column.rect.width() / 2, 130));
  }
  expectSamePictures(views, "hovered");
}

// Under the pointer an existing appointment names its therapist and a
// proposal says what a click does.
TEST(FinderWeekTiles, TheTooltipSaysWhatLiesUnderThePointer) {
  HolidayService holidays;
  TwoViews views(Look{"one_therapist", 7, 18, 60, 1.0, false, false, 1100}, holidays);
  FinderWeekSection& week = *views.kept.sections()[0];
  const auto tipsOfColumn = [&week](int index) {
    QSet<QString> tips;
    const QRectF column = week.columns().value(index).rect;
    for (double y = column.top(); y < column.bottom(); y += 4) {
      hoverAt(week, QPointF(column.center().x(), y));
      tips.insert(week.toolTip());
    }
    return tips;
  };
  // Wednesday holds Ben's existing appointment, Tuesday Ina's proposal.
  EXPECT_TRUE(tipsOfColumn(2).contains(QStringLiteral("Bestehender Termin bei Ben Berg"))) << "Wednesday";
  EXPECT_TRUE(tipsOfColumn(1).contains(QStringLiteral("Vorgeschlagenen Termin übernehmen"))) << "Tuesday";
  EXPECT_TRUE(tipsOfColumn(1).contains(QString())) << "beside the tiles no tooltip";
}

// A week's head writes the weekday and the week number in the theme's
// secondary body style and the day of the month in its small title style
// (in the on-secondary colour on today's filled circle): each box shows what
// those styles draw there, pixel for pixel.
TEST(FinderWeekHeads, TheWeekdayWeekNumberAndDayTakeTheThemesStyles) {
  HolidayService holidays;
  TwoViews views(Look{"one_therapist", 7, 18, 60, 1.0, false, false, 1100}, holidays);
  FinderWeekSection& week = *views.fresh.sections()[0];
  const QImage shown = rendered(week);

  QImage want(week.size(), QImage::Format_ARGB32_Premultiplied);
  want.fill(ui::primaryContainerOf(&week));
  QList<QRectF> boxes;
  {
    QPainter p(&want);
    p.setRenderHint(QPainter::Antialiasing, true);
    const ui::TextStyle body = ui::themeSecondaryBodyStyle(&week);
    const ui::TextStyle title = ui::smallTitleTextStyle(&week);
    const QRectF weekNumber(8, 8 + 21, 50, 21);
    p.setFont(body.font());
    p.setPen(body.color);
    p.drawText(weekNumber, Qt::AlignCenter, QStringLiteral("KW 14"));
    boxes << weekNumber;
    // Monday 30 March, and Wednesday 1 April, the inputs' today.
    const struct {
      int column;
      const char* weekday;
      int day;
      bool today;
    } days[] = {{0, "Mo", 30, false}, {2, "Mi", 1, true}};
    for (const auto& d : days) {
      const QRectF column = week.columns().value(d.column).rect;
      const QRectF head(column.left(), 8, column.width(), 42);
      p.setFont(body.font());
      p.setPen(body.color);
      p.drawText(finderWeekdayLabelBox(head), Qt::AlignCenter, QString::fromUtf8(d.weekday));
      const QRectF circle = finderDayCircle(head);
      p.setPen(Qt::NoPen);
      p.setBrush(d.today ? ui::primaryColor(&week) : ui::onSecondaryColorOf(&week));
      p.drawEllipse(circle);
      p.setFont(title.font());
      p.setPen(d.today ? ui::onSecondaryColorOf(&week) : title.color);
      p.drawText(circle, Qt::AlignCenter, QString::number(d.day));
      boxes << finderWeekdayLabelBox(head) << circle;
    }
  }
  for (const QRectF& box : boxes) {
    // Less the last row and column: the grid's first line, antialiased,
    // reaches into the week number's corner.
    const QRect pixels = box.toAlignedRect().adjusted(0, 0, -1, -1);
    EXPECT_EQ(shown.copy(pixels), want.copy(pixels)) << "the head's box at " << pixels.x() << ", " << pixels.y();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, FinderWeekPictures,
    ::testing::Values(Look{"one_therapist", 7, 18, 60, 1.0, false, false, 1100},
                      // Taller than its section: the bands reach the bottom corners.
                      Look{"two_lanes_weekend_tall", 6, 20, 20, 1.0, true, true, 1100},
                      Look{"zoomed_half_hours", 8, 17, 30, 1.5, false, true, 1600}),
    [](const ::testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

}  // namespace weekpictures
}  // namespace
}  // namespace tolvane
