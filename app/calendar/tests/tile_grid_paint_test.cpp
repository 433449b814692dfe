// The tiles painted on the calendar's day grid: every size class with its
// body over the grid, the time line whole whatever the application's
// letter spacing, a right click on a painted tile opening its menu.

#include "tiles/AppointmentTilePainter.h"
#include "calendar/SlotGridPainter.h"
#include "calendar/TileMenu.h"

#include "appointments/tests/TestRows.h"
#include "tiles/tests/TileRows.h"
#include "slotgrid/TherapistFilterChip.h"
#include "ui/theme/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Built on first use: the test main sets the time zone after static initialisation.
DateTime tilePaintNow() { return at(2026, 1, 7, 11, 0); }

bool tileNear(QRgb a, const QColor& b, int tolerance = 4) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QColor blend(const QColor& under, const QColor& over) {
  const double a = over.alphaF();
  return QColor(int(std::lround(under.red() * (1 - a) + over.red() * a)),
                int(std::lround(under.green() * (1 - a) + over.green() * a)),
                int(std::lround(under.blue() * (1 - a) + over.blue() * a)));
}

int tileInkIn(const QImage& image, const QRectF& box, const std::function<bool(QRgb)>& ink) {
  int hits = 0;
  const QRect r = box.toAlignedRect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) hits += ink(image.pixel(x, y)) ? 1 : 0;
  return hits;
}

bool whiteInk(QRgb px) { return qRed(px) > 235 && qGreen(px) > 235 && qBlue(px) > 235; }

void saveForLooking(const QImage& image) {
  if (!qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR")) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  image.save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath(QString::fromLatin1(info->name()) + ".png"));
}

TherapistWithDetails tileWorker(qint64 id, qint64 color, const QString& first, const QString& last) {
  TherapistWithDetails s;
  s.therapist = therapist(id, first, last);
  s.therapist.color = color;
  s.workingHours = {weekly(2, hm(8), hm(12)), weekly(2, hm(13), hm(17))};
  return s;
}

struct DayWithTiles {
  SlotGridInputs grid;
  QList<AppointmentTilePainter> tiles;
  QList<AppointmentWithDetails> items;

  DayWithTiles() {
    ui::loadApplicationFonts();
    grid.date = at(2026, 1, 7);
    grid.width = 600;
    grid.height = 540;
    grid.openingHour = 8;
    grid.now = tilePaintNow();
    grid.schedules = {tileWorker(1, 0, QStringLiteral("Anna"), QStringLiteral("Berg")),
                      tileWorker(2, 3, QStringLiteral("Jonas"), QStringLiteral("Keller")),
                      tileWorker(3, 6, QStringLiteral("Mira"), QStringLiteral("Sommer"))};
  }

  static double y(int h, int m = 0) { return (h - 8) * 60 + m; }

  // Answers the tile's index.
  int add(Appointment a, const QRectF& slot, const std::function<void(AppointmentTileInputs&)>& more = {}) {
    AppointmentTileInputs in = tileInputsOf(a, slot, tilePaintNow(), a.therapistId == 1 ? 0 : a.therapistId == 2 ? 3 : 6);
    if (more) more(in);
    items.append(in.item);
    tiles.append(AppointmentTilePainter{buildAppointmentTile(in)});
    return int(tiles.size()) - 1;
  }

  QImage render() const {
    QImage image(QSize(int(grid.width), int(grid.height)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DaySlotGridPainter{std::make_shared<const DaySlotGridModel>(buildDaySlotGrid(grid)), {}}.paint(p, image.size());
    for (const AppointmentTilePainter& t : tiles) t.paint(p, image.size());
    p.end();
    saveForLooking(image);
    return image;
  }
};

TEST(TilePaint, EverySizeClassWithItsBody) {
  DayWithTiles day;
  // Large: room, position, private badge, a clickable planned circle.
  Appointment large = appointment(1, at(2026, 1, 7, 11, 30), at(2026, 1, 7, 12, 0));
  large.end = at(2026, 1, 7, 12, 30);
  const int il = day.add(large, QRectF(0, DayWithTiles::y(11, 30), 200, 60), [](AppointmentTileInputs& in) {
    in.item.room = Room{1, QStringLiteral("Raum 2")};
    in.item.unitPosition = UnitPosition{3, 4, 10, at(2025, 2, 1)};
    in.item.setPrescriptionValues(QStringLiteral("private"), std::nullopt);
    in.scope = InsuranceScope::both;
    in.hasStatusTap = true;
  });
  // Medium and small side by side (lanes), completed ones keep their circle.
  const int im = day.add(appointment(2, at(2026, 1, 7, 8), at(2026, 1, 7, 9, 30), "completed", 2), QRectF(200, 0, 60, 90));
  const int is = day.add(appointment(3, at(2026, 1, 7, 8), at(2026, 1, 7, 9), "didNotShowUp", 2), QRectF(260, 0, 40, 60));
  const int ixs = day.add(appointment(4, at(2026, 1, 7, 8), at(2026, 1, 7, 8, 45), "planned", 2), QRectF(300, 0, 25, 45));
  // A free slot and an online request; a busy circle.
  Appointment blocker = appointment(5, at(2026, 1, 7, 14), at(2026, 1, 7, 15), "planned", 3);
  blocker.blocker = true;
  blocker.note = QStringLiteral("Teamrunde");
  const int ifree = day.add(blocker, QRectF(400, DayWithTiles::y(14), 200, 60));
  day.add(appointment(6, at(2026, 1, 7, 15, 30), at(2026, 1, 7, 16, 30), "requested", 3),
          QRectF(400, DayWithTiles::y(15, 30), 200, 60));
  const int ibusy = day.add(appointment(7, at(2026, 1, 7, 13), at(2026, 1, 7, 14), "planned", 2),
                                             QRectF(200, DayWithTiles::y(13), 200, 60), [](AppointmentTileInputs& in) {
                                               in.hasStatusTap = true;
                                               in.busyIds = {7};
                                             });
  const QImage image = day.render();
  const AppointmentTileModel &l = day.tiles[il].model, &m = day.tiles[im].model, &s = day.tiles[is].model,
                             &xs = day.tiles[ixs].model, &free = day.tiles[ifree].model, &busy = day.tiles[ibusy].model;

  // Names in white on the tile colour, in every size class.
  for (const AppointmentTileModel* tile : {&l, &m, &s, &xs}) {
    ASSERT_FALSE(tile->body.texts.isEmpty());
    EXPECT_GT(tileInkIn(image, tile->body.texts[0].rect, whiteInk), 3) << int(tile->size);
  }
  // The planned circle: white at alpha 75 over the tile colour, no icon.
  const TileCircleButton& circle = l.body.buttons.value(0);
  EXPECT_TRUE(tileNear(image.pixel(circle.rect.center().toPoint()), blend(l.background, QColor(255, 255, 255, 75))));
  // The no-show's circle on the error colour.
  const TileCircleButton& noShow = s.body.buttons.value(0);
  EXPECT_TRUE(tileNear(image.pixel(noShow.rect.center().toPoint() + QPoint(0, 8)), QColor(0xC3, 0x4A, 0x36), 6));
  // The busy circle shows the ring instead of an icon: white on the rim, not in the middle.
  const TileCircleButton& ring = busy.body.buttons.value(0);
  EXPECT_TRUE(ring.busy);
  EXPECT_GT(tileInkIn(image, QRectF(ring.rect.center().x() - 1, ring.rect.top() + 3, 8, 5), whiteInk), 0);
  EXPECT_EQ(tileInkIn(image, QRectF(ring.rect.center() - QPointF(2, 2), QSizeF(4, 4)), whiteInk), 0);
  // The free slot's label in its accent colour.
  const QColor accent = therapistCalendarColor(6, true);
  EXPECT_GT(tileInkIn(image, free.body.texts[0].rect, [&](QRgb px) { return tileNear(px, accent, 40); }), 5);
  // The position badge's text on the large tile.
  bool position = false;
  for (const TileBodyText& t : l.body.texts) {
    if (t.lines == QStringList{QStringLiteral("3–4/10")}) position = tileInkIn(image, t.rect, [](QRgb px) { return qGray(px) > 200; }) > 3;
  }
  EXPECT_TRUE(position);
}

// The application's font carries a letter spacing that the tile fonts do
// not: painted, a tile's text keeps its own spacing, so the time line ends
// where its measure says and is not cut inside its last digits, narrow and
// wide tiles alike.
TEST(TilePaint, TheTimeLineIsDrawnWholeWhateverTheApplicationsLetterSpacing) {
  const QFont appFont = QApplication::font();
  QFont spaced = appFont;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  QApplication::setFont(spaced);
  for (const double width : {140.0, 220.0, 400.0}) {
    DayWithTiles day;
    const int i = day.add(appointment(1, at(2026, 1, 7, 9), at(2026, 1, 7, 10)), QRectF(0, 60, width, 60));
    const TileBody& body = day.tiles[i].model.body;
    const TileBodyText* time = nullptr;
    for (const TileBodyText& t : body.texts)
      if (t.lines.value(0).startsWith(QStringLiteral("09:00"))) time = &t;
    ASSERT_NE(time, nullptr) << width;
    ASSERT_EQ(time->lines, QStringList{QStringLiteral("09:00 – 10:00")}) << width;
    // Measured as the painter draws it: with the device's font under it.
    const double drawnAdvance =
        QFontMetricsF(time->font.resolve(QApplication::font())).horizontalAdvance(time->lines.first());
    EXPECT_GE(time->rect.width(), drawnAdvance) << width;
    const QImage image = day.render();
    // The rightmost white ink of the time line's row lies at the end of
    // its whole text, not at a cut before it.
    int rightmost = -1;
    const QRect row = time->rect.toAlignedRect().adjusted(0, 1, 0, -1);
    for (int x = int(width) - 1; x >= 0 && rightmost < 0; --x)
      for (int y = row.top(); y <= row.bottom(); ++y)
        if (whiteInk(image.pixel(x, y))) {
          rightmost = x;
          break;
        }
    EXPECT_GE(rightmost, int(time->rect.left() + drawnAdvance) - 2) << width;
    EXPECT_LE(rightmost, int(time->rect.left() + drawnAdvance) + 2) << width;
  }
  QApplication::setFont(appFont);
}

// Hosts painted tiles the way a day view does: one widget, the models hit
// tested, a right click opening the tile's menu.
class TileHost : public QWidget {
 public:
  QList<AppointmentTilePainter> tiles;
  QList<Appointment> appointments;
  TileMenuActions actions;
  std::optional<QCoro::Task<void>> menu;
  std::optional<int> recordedX;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (const AppointmentTilePainter& t : tiles) t.paint(p, size());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::RightButton) return;
    for (int i = int(tiles.size()) - 1; i >= 0; --i) {
      if (!tiles[i].model.rect.contains(event->position())) continue;
      if (!tileMenuHasEntries(appointments[i], actions, tilePaintNow())) return;
      menu = openTileMenu(this, event->globalPosition().toPoint(), appointments[i], actions, tilePaintNow(),
                          [this](int x) { recordedX = x; });
      return;
    }
  }
};

void tileRightClick(QWidget& widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

TEST(TilePaint, RightClickOnAPaintedTileOpensItsMenu) {
  DayWithTiles day;
  const Appointment upcoming = appointment(6, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  Appointment blocker = appointment(5, at(2026, 1, 8, 11), at(2026, 1, 8, 12));
  blocker.blocker = true;
  day.add(upcoming, QRectF(20, 20, 160, 60));
  day.add(blocker, QRectF(20, 120, 160, 60));
  TileHost host;
  host.resize(300, 220);
  host.tiles = day.tiles;
  host.appointments = {upcoming, blocker};
  QStringList ran;
  host.actions.onQuickView = [&] { ran.append(QStringLiteral("quickView")); };
  host.actions.onCopy = [&] { ran.append(QStringLiteral("copy")); };
  host.actions.onCancel = [&] { ran.append(QStringLiteral("cancel")); };
  host.show();
  saveForLooking(host.grab().toImage());

  // Beside the tiles: nothing.
  tileRightClick(host, QPoint(250, 100));
  EXPECT_TRUE(ui::openContextMenus().isEmpty());

  const auto labelsOfOpenMenu = [] {
    QStringList labels;
    if (ui::openContextMenus().size() != 1) return labels;
    for (QAction* action : ui::openContextMenus()[0]->actions()) labels.append(action->text());
    return labels;
  };
  tileRightClick(host, QPoint(100, 50));
  EXPECT_EQ(labelsOfOpenMenu(), (QStringList{"Schnellansicht", "Kopieren", "Absagen"}));
  EXPECT_EQ(host.recordedX, host.mapToGlobal(QPoint(100, 50)).x());
  ui::openContextMenus()[0]->close();  // dismissed
  QCoro::waitFor(std::move(*host.menu));
  EXPECT_TRUE(ran.isEmpty());

  // The free slot offers only what fits it.
  tileRightClick(host, QPoint(100, 150));
  EXPECT_EQ(labelsOfOpenMenu(), QStringList{"Kopieren"});
  ui::openContextMenus()[0]->actions()[0]->trigger();
  ui::openContextMenus()[0]->close();
  QCoro::waitFor(std::move(*host.menu));
  EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});

  // A tile without any given action opens nothing.
  host.actions = {};
  host.menu.reset();
  tileRightClick(host, QPoint(100, 50));
  EXPECT_TRUE(ui::openContextMenus().isEmpty());
  EXPECT_FALSE(host.menu.has_value());
}

}  // namespace
}  // namespace tolvane
