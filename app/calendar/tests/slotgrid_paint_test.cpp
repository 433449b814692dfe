#include "tiles/AppointmentTilePainter.h"
#include "calendar/SlotGridPainter.h"

#include "appointments/tests/TestRows.h"
#include "slotgrid/TherapistFilterChip.h"
#include "ui/theme/Fonts.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

const DateTime kPaintWednesday = at(2026, 1, 7);

bool paintNear(QRgb a, const QColor& b, int tolerance = 3) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QColor paintOver(const QColor& c, int alpha) { return overWhite(c, alpha); }

TherapistWithDetails paintWorker(qint64 id, qint64 color, QList<std::pair<int, int>> hours, const QString& first,
                            const QString& last) {
  TherapistWithDetails s;
  s.therapist = therapist(id, first, last);
  s.therapist.color = color;
  for (const auto& [from, to] : hours) s.workingHours.append(weekly(2, hm(from / 60, from % 60), hm(to / 60, to % 60)));
  return s;
}

bool reddish(QRgb px) { return qRed(px) - qGreen(px) > 60 && qRed(px) - qBlue(px) > 60; }

QImage paintRender(const DaySlotGridPainter& painter, const QSize& size, const QList<AppointmentTilePainter>& tiles = {}) {
  ui::loadApplicationFonts();
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  for (const AppointmentTilePainter& t : tiles) t.paint(p, QSizeF(size));
  p.end();
  if (qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR")) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    image.save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath(QString::fromLatin1(info->name()) + ".png"));
  }
  return image;
}

struct DayFixture {
  SlotGridInputs in;
  DayFixture() {
    in.date = kPaintWednesday;
    in.width = 300;
    in.height = 600;
    in.openingHour = 8;
    in.now = kPaintWednesday.addDays(-1);
    TherapistWithDetails a = paintWorker(1, 0, {{480, 720}, {720, 900}}, QStringLiteral("Anna"), QStringLiteral("Berg"));
    a.absences = {absence(at(2026, 1, 7, 13), at(2026, 1, 7, 14))};
    TherapistWithDetails b = paintWorker(2, 5, {{480, 600}, {660, 960}}, QStringLiteral("Jonas"), QStringLiteral("Keller"));
    TherapistMeeting team = meeting(QStringLiteral("Teambesprechung"), 2, hm(16), hm(17));
    team.id = 1;
    a.meetings = b.meetings = {team};
    in.schedules = {a, b};
    in.brandColor = QStringLiteral("#FFD040");
  }
  DaySlotGridPainter painter(QList<SlotGridPreview> previews = {}) const {
    return DaySlotGridPainter{std::make_shared<const DaySlotGridModel>(buildDaySlotGrid(in)), previews};
  }
};

// y of a minute of the day at one pixel per minute from 08:00.
int yAt(int h, int m = 0) { return (h - 8) * 60 + m; }

TEST(SlotGridPaint, WorkingTimeAbsencesBreaksAndMeetings) {
  DayFixture f;
  const QColor a = therapistCalendarColor(0), b = therapistCalendarColor(5);
  const QImage plain = paintRender(f.painter(), QSize(300, 600));
  // The working fill inside a window.
  EXPECT_TRUE(paintNear(plain.pixel(75, yAt(9)), paintOver(a, 30))) << QColor(plain.pixel(75, yAt(9))).name().toStdString();
  EXPECT_TRUE(paintNear(plain.pixel(225, yAt(9)), paintOver(b, 30)));
  // Square corners where 08–12 meets 12–15 (the outer left column edge).
  EXPECT_TRUE(paintNear(plain.pixel(0, yAt(12) - 1), paintOver(a, 30)));
  EXPECT_TRUE(paintNear(plain.pixel(0, yAt(12) + 1), paintOver(a, 30)));
  // The second column's top-right corner faces no working time: rounded, white in the very corner.
  EXPECT_TRUE(paintNear(plain.pixel(299, yAt(8)), Qt::white));
  EXPECT_TRUE(paintNear(plain.pixel(151, yAt(8)), paintOver(b, 30)));  // square where the first column works too
  // White between 10:00 and 11:00 of the second therapist without the break setting.
  EXPECT_TRUE(paintNear(plain.pixel(225, yAt(10, 30)), Qt::white));
  // Hatch lines alternate with white inside the absence 13–14.
  const auto alternates = [](const QImage& image, int y, int from, int to) {
    int light = 0, dark = 0;
    for (int x = from; x < to; ++x) (qRed(image.pixel(x, y)) > 245 && qGreen(image.pixel(x, y)) > 245 ? light : dark)++;
    return light > 0 && dark > 0;
  };
  EXPECT_TRUE(alternates(plain, yAt(13, 10), 20, 60));
  EXPECT_FALSE(alternates(plain, yAt(10, 30), 170, 280));
  // The meeting across both columns in the darkened brand colour.
  const QColor meeting = darkenForWhiteText(QColor(0xFF, 0xD0, 0x40), f.in.primaryColor);
  int meetingPixels = 0;
  for (int x = 20; x < 280; ++x) meetingPixels += paintNear(plain.pixel(x, yAt(16, 5)), meeting, 4) ? 1 : 0;
  EXPECT_GT(meetingPixels, 100);

  f.in.showBreaksAsAbsence = true;
  const QImage breaks = paintRender(f.painter(), QSize(300, 600));
  EXPECT_TRUE(alternates(breaks, yAt(10, 30), 170, 280));
}

TEST(SlotGridPaint, ThePreviews) {
  DayFixture f;
  const DaySlotGridModel model = buildDaySlotGrid(f.in);
  const QColor a = therapistCalendarColor(0);
  SlotGridPreview free{SlotGridPreview::Kind::hover, QRectF(1, yAt(9), 149, 30), QColor(a.red(), a.green(), a.blue(), 60),
                       QColor(a.red(), a.green(), a.blue(), 180), QColor(a.red(), a.green(), a.blue(), 220),
                       QStringLiteral("Anna Berg"), kAddGlyph, 2};
  SlotGridPreview pause{SlotGridPreview::Kind::hover, QRectF(150, yAt(10), 149, 30), QColor(0x9E, 0x9E, 0x9E, 50),
                        QColor(0x9E, 0x9E, 0x9E, 150), QColor(0x9E, 0x9E, 0x9E, 200), QStringLiteral("Pause"), 0, 4};
  SlotGridPreview drop{SlotGridPreview::Kind::drop, QRectF(1, yAt(13), 149, 60), QColor(0xC3, 0x4A, 0x36, 40),
                       QColor(0xC3, 0x4A, 0x36), QColor(0xC3, 0x4A, 0x36), {}, kRefuseGlyph, 1};
  const QImage image = paintRender(DaySlotGridPainter{std::make_shared<const DaySlotGridModel>(model), {free, pause, drop}},
                              QSize(300, 600));
  // The free slot is tinted in the therapist's colour, darker than the working fill alone.
  const QRgb freeInside = image.pixel(10, yAt(9) + 15);
  EXPECT_LT(qGray(freeInside), qGray(paintOver(a, 30).rgb()));
  // The pause preview is grey over white.
  EXPECT_TRUE(paintNear(image.pixel(160, yAt(10) + 15), paintOver(QColor(0x9E, 0x9E, 0x9E), 50), 4));
  // The drop frame's border is request red.
  EXPECT_TRUE(reddish(image.pixel(75, yAt(13) + 1)));
  EXPECT_FALSE(reddish(image.pixel(75, yAt(13) + 10)));
  // Something is drawn in the centre of the free preview (plus and name) and of the drop frame.
  const auto inkIn = [&](const QRect& box, const QColor& ink) {
    int hits = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) hits += paintNear(image.pixel(x, y), ink, 60) ? 1 : 0;
    return hits;
  };
  EXPECT_GT(inkIn(QRect(60, yAt(13) + 20, 30, 20), QColor(0xC3, 0x4A, 0x36)), 5);
  // The plus glyph above the therapist's name in the free slot, and "Pause" in grey.
  const auto darkerIn = [&](const QRect& box, QRgb reference, int by) {
    int hits = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) hits += qGray(image.pixel(x, y)) < qGray(reference) - by ? 1 : 0;
    return hits;
  };
  EXPECT_GT(darkerIn(QRect(65, yAt(9) + 1, 20, 12), freeInside, 30), 5);
  EXPECT_GT(darkerIn(QRect(170, yAt(10) + 8, 110, 14), paintOver(QColor(0x9E, 0x9E, 0x9E), 50).rgb(), 30), 5);
}

TEST(SlotGridPaint, TilesPastBlockerRequestAndFrame) {
  DayFixture f;
  const auto tileAt = [&](Appointment a, QRectF slot, bool highlighted = false) {
    AppointmentTileInputs in;
    in.item = detailsOf(a);
    auto t = std::make_shared<Therapist>(therapist(a.therapistId));
    t->color = a.therapistId == 1 ? 0 : 5;
    in.item.therapist = t;
    in.slot = slot;
    in.now = at(2026, 1, 7, 11, 0);
    in.highlighted = highlighted;
    in.scope = InsuranceScope::both;
    return AppointmentTilePainter{buildAppointmentTile(in), QStringLiteral("Lena Böhm")};
  };
  Appointment past = appointment(1, at(2026, 1, 7, 8, 30), at(2026, 1, 7, 9, 30));
  Appointment blocker = appointment(2, at(2026, 1, 7, 10), at(2026, 1, 7, 11));
  blocker.blocker = true;
  Appointment request = appointment(3, at(2026, 1, 7, 11, 30), at(2026, 1, 7, 12, 30), QStringLiteral("requested"), 2);
  Appointment highlighted = appointment(4, at(2026, 1, 7, 14), at(2026, 1, 7, 15), QStringLiteral("planned"), 2);
  highlighted.homeVisit = true;
  highlighted.note = QStringLiteral("Klingel defekt");
  const QList<AppointmentTilePainter> tiles = {
      tileAt(past, QRectF(0, yAt(8, 30), 150, 60)), tileAt(blocker, QRectF(0, yAt(10), 150, 60)),
      tileAt(request, QRectF(150, yAt(11, 30), 150, 60)), tileAt(highlighted, QRectF(150, yAt(14), 150, 60), true)};
  const QImage image = paintRender(f.painter(), QSize(300, 600), tiles);
  const QColor a = therapistCalendarColor(0), b = therapistCalendarColor(5);
  EXPECT_TRUE(paintNear(image.pixel(100, yAt(9, 15)), paintOver(a, 125)));  // past: alpha 125 over white
  EXPECT_TRUE(paintNear(image.pixel(250, yAt(12, 20)), QColor(0xC3, 0x4A, 0x36)));  // request red
  // The blocker: its background with the hatching's darker lines in between.
  int background = 0, lines = 0;
  for (int x = 40; x < 140; ++x) {
    const QRgb px = image.pixel(x, yAt(10, 45));
    if (paintNear(px, paintOver(a, 70))) ++background;
    else if (qGray(px) < qGray(paintOver(a, 70).rgb())) ++lines;
  }
  EXPECT_GT(background, 20);
  EXPECT_GT(lines, 5);
  // The highlight frame: the accent colour 2 px inside the tile's edge.
  EXPECT_TRUE(paintNear(image.pixel(225, yAt(14) + 2), therapistCalendarColor(5, true), 30));
  EXPECT_TRUE(paintNear(image.pixel(165, yAt(14) + 30), b));  // beside the body's texts
}

}  // namespace
}  // namespace tolvane
