#include "tiles/AppointmentTilePainter.h"
#include "calendar/SlotGridPainter.h"
#include "ui/text/TextLines.h"
#include "calendar/TileMenu.h"

#include "appointments/tests/TestRows.h"
#include "calendar/tests/TileRows.h"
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
    in.item.prescriptionFormType = QStringLiteral("private");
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

// The tile painted on a striped background (so that any difference in how
// its edges or contents blend shows), at a fractional offset.
QImage paintedOver(const AppointmentTilePainter& tile, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int x = 0; x < size.width(); x += 3) p.fillRect(QRect(x, 0, 1, size.height()), QColor(0x30, 0x90, 0xC0, 90));
  tile.paint(p, QSizeF(size));
  return image;
}

int differingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return count;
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

TEST(TilePaint, ATileLeftUnclippedPaintsTheSamePixelsAsThroughItsShape) {
  DayWithTiles day;
  struct Case {
    const char* name;
    Appointment appointment;
    QRectF slot;
    bool clipped;  // expected
    std::function<void(AppointmentTileInputs&)> more{};
  };
  const auto planned = [](int id, int h, int m, int minutes, const char* status = "planned") {
    const DateTime start = at(2026, 1, 7, h, m);
    return appointment(id, start, start.addSeconds(minutes * 60), status, 2);
  };
  Appointment free = planned(9, 15, 0, 60);
  free.blocker = true;
  const QList<Case> cases = {
      // Lanes of a full week: the stacked initials inside the tile; in a
      // lane narrower than they are, cut by their own boxes (whose edges
      // blend differently through the tile's clip).
      {"lane of 16 px", planned(1, 13, 0, 60), QRectF(10.37, 20.6, 16.47, 97.5), false},
      {"lane of 7 px", planned(2, 13, 0, 60), QRectF(40.7, 20.6, 7.24, 97.5), true},
      // Half an hour in a 9-px lane: the initials reach into the corners' curves.
      {"short lane of 9 px", planned(10, 13, 0, 30), QRectF(55.7, 20.6, 9.2, 48.75), true},
      {"small", planned(3, 13, 0, 45), QRectF(70.2, 10.3, 44.6, 73.1), false},
      {"medium with two name lines", planned(4, 13, 0, 60), QRectF(120.5, 5.5, 66.3, 97.5), false},
      {"large with its time row", planned(5, 13, 0, 60), QRectF(195.25, 5.5, 180.5, 97.5), false},
      // The counter and the status circle reach into the corners: the shape cuts them.
      {"counter of a past planned one", planned(6, 9, 0, 30), QRectF(10.5, 120.5, 60.3, 48.75), true},
      {"status circle", planned(7, 13, 0, 30), QRectF(80.5, 120.5, 120.3, 48.75), true,
       [](AppointmentTileInputs& in) { in.hasStatusTap = true; }},
      {"highlighted", planned(8, 13, 0, 30), QRectF(210.5, 120.5, 120.3, 48.75), true,
       [](AppointmentTileInputs& in) { in.highlighted = true; }},
      {"free slot", free, QRectF(10.5, 190.5, 120.3, 60), true},
  };
  for (const Case& c : cases) {
    AppointmentTileInputs in = tileInputsOf(c.appointment, c.slot, tilePaintNow(), 3);
    // Capitals with accents and a long name: the ink reaches the line box's top and its end.
    auto patient = std::make_shared<Patient>(*in.item.patient);
    patient->firstName = QStringLiteral("Ägidius");
    patient->lastName = QStringLiteral("Jäger-Wolff");
    in.item.patient = patient;
    if (c.more) c.more(in);
    const AppointmentTilePainter tile{buildAppointmentTile(in)};
    EXPECT_EQ(tile.clipsToShape(), c.clipped) << c.name;
    // The same tile made to clip: its ink bounds grown into the corners.
    AppointmentTilePainter clipped = tile;
    clipped.model.body.inkBounds = tile.model.rect;
    ASSERT_TRUE(clipped.clipsToShape()) << c.name;
    const QSize size(400, 280);
    EXPECT_EQ(differingPixels(paintedOver(tile, size), paintedOver(clipped, size)), 0) << c.name;
  }
}

// One text line drawn from the kept layouts against QPainter::drawText, in
// sequence on one image each, so that a layout kept for an earlier case
// under too weak a key would show in a later one: the cases next to each
// other differ in one input (text, font, weight, size, colour, box,
// alignment, a clip or a moved painter).
TEST(TilePaint, AKeptTextLineDrawsThePixelsOfThePaintersOwnText) {
  ui::loadApplicationFonts();
  const auto roboto = [](int pixelSize, int weight) {
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
  };
  struct Case {
    const char* name;
    QString text;
    QFont font;
    QColor color;
    QRectF box;
    int flags;
    std::optional<QRectF> clip{};
    QPointF moved{};
    double opacity = 1;
  };
  const QFont name = roboto(12, 600);
  const QList<Case> cases = {
      {"name", QStringLiteral("Ägidius Jäger"), name, Qt::white, QRectF(10.37, 20.6, 120.5, 16), Qt::AlignCenter},
      {"another name", QStringLiteral("Ägidius Jägel"), name, Qt::white, QRectF(10.37, 20.6, 120.5, 16), Qt::AlignCenter},
      {"lighter", QStringLiteral("Ägidius Jägel"), roboto(12, 400), Qt::white, QRectF(10.37, 20.6, 120.5, 16),
       Qt::AlignCenter},
      {"larger", QStringLiteral("Ägidius Jägel"), roboto(13, 400), Qt::white, QRectF(10.37, 20.6, 120.5, 16),
       Qt::AlignCenter},
      {"another colour", QStringLiteral("Ägidius Jägel"), roboto(13, 400), QColor(0x05, 0x5d, 0x55),
       QRectF(10.37, 20.6, 120.5, 16), Qt::AlignCenter},
      {"left, lower", QStringLiteral("9:00 – 9:30"), roboto(11, 500), Qt::black, QRectF(3.25, 40.45, 90.2, 13.3),
       Qt::AlignLeft | Qt::AlignVCenter},
      {"right", QStringLiteral("9:00 – 9:30"), roboto(11, 500), Qt::black, QRectF(3.25, 40.45, 90.2, 13.3),
       Qt::AlignRight | Qt::AlignVCenter},
      {"top right", QStringLiteral("9:00 – 9:30"), roboto(11, 500), Qt::black, QRectF(3.25, 40.45, 90.2, 20),
       Qt::AlignRight | Qt::AlignTop},
      {"bottom", QStringLiteral("3–4/10"), roboto(10, 700), Qt::darkRed, QRectF(150.6, 60.1, 40.3, 19.7),
       Qt::AlignHCenter | Qt::AlignBottom},
      {"wider than its box", QStringLiteral("Jäger-Wolff, Ägidius…"), name, Qt::black, QRectF(20.5, 80.7, 50.2, 15),
       Qt::AlignCenter},
      {"lower than its font", QStringLiteral("Jäger"), name, Qt::black, QRectF(120.5, 80.7, 60, 8.4), Qt::AlignCenter},
      {"cut by the painter's clip", QStringLiteral("Keller"), name, Qt::black, QRectF(20.5, 100.3, 80, 16),
       Qt::AlignCenter, QRectF(30.7, 90, 40.4, 40)},
      {"moved painter", QStringLiteral("Keller"), name, Qt::black, QRectF(20.5, 100.3, 80, 16), Qt::AlignCenter,
       std::nullopt, QPointF(0.6, 20.25)},
      {"faint", QStringLiteral("Keller"), name, Qt::black, QRectF(20.5, 100.3, 80, 16), Qt::AlignCenter, std::nullopt,
       {}, 0.3},
      {"a digit", QStringLiteral("7"), roboto(11, 700), Qt::white, QRectF(180.4, 2.2, 18, 18), Qt::AlignCenter},
      {"an initial", QStringLiteral("H"), roboto(10, 700), Qt::white, QRectF(180.4, 2.2, 18, 18), Qt::AlignCenter},
  };
  const auto ground = [] {
    QImage image(QSize(240, 160), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int x = 0; x < image.width(); x += 3) p.fillRect(QRect(x, 0, 1, image.height()), QColor(0x30, 0x90, 0xC0, 90));
    return image;
  };
  for (const bool kept : {false, true}) {  // the second round draws from layouts kept in the first
    for (const Case& c : cases) {
      QImage own = ground();
      QImage drawn = ground();
      for (QImage* image : {&own, &drawn}) {
        QPainter p(image);
        p.translate(c.moved);
        p.setOpacity(c.opacity);
        if (c.clip) p.setClipRect(*c.clip);
        p.setFont(c.font);
        p.setPen(c.color);
        if (image == &own) p.drawText(c.box, c.flags, c.text);
        else drawTextLine(p, c.box, c.flags, c.text);
      }
      EXPECT_EQ(differingPixels(own, drawn), 0) << c.name << (kept ? ", kept" : "");
      EXPECT_NE(differingPixels(ground(), drawn), 0) << c.name;
    }
  }
  EXPECT_GE(keptTextLines(), 8);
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
