#include "ui/text/TextLine.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// An icon drawn from its kept layout shows the pixels the painter's own
// text drawing gives, for every glyph, size, colour and place, the first
// time and again; each case differs from its neighbour in one input, so a
// layout found for the wrong glyph, style or size shows.
TEST(IconPaint, AnIconDrawsThePixelsOfThePaintersOwnText) {
  ASSERT_FALSE(loadApplicationFonts().isEmpty()) << "assets/fonts is empty: run scripts/install-deps";
  struct Case {
    const char* name;
    IconGlyph glyph;
    int size;
    QColor color;
    QRectF box;
  };
  const QRectF box(10.4, 6.7, 24, 24);
  const IconGlyph roundedClose{icons::close.codePoint, IconStyle::rounded};
  const Case cases[] = {
      {"close", icons::close, 24, Qt::black, box},
      {"another glyph", icons::check, 24, Qt::black, box},
      {"the other style", roundedClose, 24, Qt::black, box},
      {"smaller", roundedClose, 16, Qt::black, box},
      {"another colour", roundedClose, 16, QColor(0x05, 0x5d, 0x55), box},
      {"moved", roundedClose, 16, QColor(0x05, 0x5d, 0x55), box.translated(17.35, 3.5)},
      {"a box smaller than the glyph", icons::chevronRight, 20, Qt::darkRed, QRectF(40.2, 30.6, 12.5, 9.3)},
      {"cake", icons::cake, 16, Qt::white, QRectF(60.5, 2.25, 16, 16)},
  };
  // A ground of changing colour under every glyph, which the glyph's edges blend with.
  const auto ground = [] {
    QImage image(QSize(96, 48), QImage::Format_ARGB32_Premultiplied);
    QLinearGradient shade(0, 0, 96, 48);
    shade.setColorAt(0, QColor(0xF4, 0xE8, 0xD0));
    shade.setColorAt(1, QColor(0x30, 0x90, 0xC0));
    QPainter(&image).fillRect(image.rect(), shade);
    return image;
  };
  for (const bool kept : {false, true}) {  // the second round draws from layouts kept in the first
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ""));
      QImage own = ground();
      {
        QPainter p(&own);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(iconFont(c.glyph.style, c.size));
        p.setPen(c.color);
        p.drawText(c.box, Qt::AlignCenter, iconText(c.glyph));
      }
      QImage drawn = ground();
      {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintIcon(p, c.box, c.glyph, c.size, c.color);
      }
      EXPECT_NE(own, ground());
      EXPECT_EQ(drawn, own);
    }
  }
  EXPECT_GT(keptTextLines(), 0);
}

}  // namespace
}  // namespace tolvane::ui
