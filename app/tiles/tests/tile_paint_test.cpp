#include "tiles/AppointmentTilePainter.h"
#include "ui/text/TextLines.h"

#include "appointments/tests/TestRows.h"
#include "tiles/tests/TileRows.h"
#include "ui/theme/Fonts.h"

#include <QImage>
#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Built on first use: the test main sets the time zone after static initialisation.
DateTime tilePaintNow() { return at(2026, 1, 7, 11, 0); }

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

TEST(TilePaint, ATileLeftUnclippedPaintsTheSamePixelsAsThroughItsShape) {
  ui::loadApplicationFonts();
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

}  // namespace
}  // namespace tolvane
