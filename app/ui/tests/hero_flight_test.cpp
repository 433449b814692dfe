/*
 * Renders single frames of the flight from a card to its detail page and compares pixels and frame
 * values with figures worked out by hand. Ends supplies the four views at both ends, each in a
 * colour of its own, so a pixel tells which layer was drawn there. Two numbers drive a frame: t,
 * the linear progress, sets the fades, and v, the eased value, sets positions and corner radii.
 * Most tests set them through setProgress(), and one lets the flight follow an animation. The
 * flight gets raw pointers to the views, so each test declares its Ends first and thereby destroys
 * it last.
 */
#include "UiTestSupport.h"
#include "ui/layout/Layout.h"
#include "ui/motion/DetailHeroFlight.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

const QColor kCardColor(0xC0, 0x20, 0x20);
const QColor kPageColor(Qt::white);
const QColor kDetailInk(0x20, 0x40, 0xC0);
const QColor kCardInk(0x10, 0xA0, 0x30);
const QColor kCardAvatarInk(0xF0, 0xC0, 0x10);
const QColor kDetailAvatarInk(0xA0, 0x10, 0xA0);
const QSize kBox(200, 120);

// A solid-colour view.
QWidget* solid(const QColor& color, QSize size) {
  auto* w = new QWidget;
  // Makes the widget fill itself with the palette's Window colour, which a plain child widget does
  // not do by itself.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, color);
  w->setPalette(pal);
  w->resize(size);
  // Returned without a parent, so the caller has to take ownership.
  return w;
}

// Owns the views, while the ends struct only points to them. Tests change the struct before they
// build the flight from it. Card and page share one size, so layers, corners and avatar are what
// change between frames.
struct Ends {
  std::unique_ptr<QWidget> detail{solid(kDetailInk, kBox)};
  std::unique_ptr<QWidget> card{solid(kCardInk, kBox)};
  std::unique_ptr<QWidget> cardAvatar{solid(kCardAvatarInk, {20, 20})};
  std::unique_ptr<QWidget> detailAvatar{solid(kDetailAvatarInk, {40, 40})};
  DetailHeroFlightEnds ends;

  Ends() {
    ends.detailContent = detail.get();
    ends.detailSize = QSizeF(kBox);
    ends.pageColor = kPageColor;
    ends.cardContent = card.get();
    ends.cardSize = QSizeF(kBox);
    ends.cardCornerRadius = {16, 16, 16, 16};
    ends.cardColor = kCardColor;
    // At 20 px wide with radius 10 the card's avatar is a circle; the detail's is a 40 px square
    // with corners of 4.
    ends.cardAvatar = HeroAvatarEnd{QRectF(10, 10, 20, 20), {10, 10, 10, 10}, cardAvatar.get()};
    ends.detailAvatar = HeroAvatarEnd{QRectF(80, 40, 40, 40), {4, 4, 4, 4}, detailAvatar.get()};
  }
};

// Sets the progress, then draws the flight at the shared size. The image starts transparent and
// the window background is left out of the render flags, so a pixel outside the rounded clip keeps
// alpha 0.
QImage renderFlight(DetailHeroFlight& flight, double t, double v, const QString& name = {}) {
  flight.setProgress(t, v);
  flight.resize(kBox);
  QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  flight.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (!name.isEmpty()) maybeSaveImage(image, name);
  return image;
}

// The opaque colour that results from one opaque colour laid over another, channel by channel. For
// example, 200 at opacity 0.25 over 100 gives 200 × 0.25 + 100 × 0.75 = 125.
QColor blendOver(const QColor& top, double opacity, const QColor& below) {
  auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
  return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

}  // namespace

TEST(DetailHeroFlightTest, IntervalsFollowTheEasedCurve) {
  EXPECT_DOUBLE_EQ(heroInterval(0.1, 0.2, 0.7), 0);
  EXPECT_DOUBLE_EQ(heroInterval(0.8, 0.2, 0.7), 1);
  // Inside the interval the share of the way is eased: 0.45 is (0.45 − 0.2) / 0.5 = 0.5 and stays
  // 0.5, while 0.5 is 0.6 of the way and becomes about 0.668.
  EXPECT_NEAR(heroInterval(0.45, 0.2, 0.7), 0.5, 1e-3);
  EXPECT_NEAR(heroInterval(0.5, 0.2, 0.7), 0.668, 0.003);
  EXPECT_NEAR(heroInterval(0.5, 0.25, 0.7), 0.595, 0.003);
}

TEST(DetailHeroFlightTest, FromCardToPage) {
  Ends e;
  DetailHeroFlight flight(e.ends);
  ASSERT_TRUE(flight.hasCardLayer());
  ASSERT_TRUE(flight.hasAvatarLayers());

  // t = 0: the card, its avatar at its card place, rounded corners.
  const QImage card = renderFlight(flight, 0, 0, "hero_t0");
  EXPECT_EQ(card.pixelColor(100, 100), kCardInk);
  EXPECT_EQ(card.pixelColor(20, 20), kCardAvatarInk);
  EXPECT_EQ(card.pixelColor(100, 60), kCardInk);  // no detail avatar yet
  // The corner pixel lies outside the 16 px arc of the card.
  EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0);
  HeroFlightFrame f = flight.frame();
  EXPECT_EQ(f.detailOpacity, 0);
  EXPECT_EQ(f.cardOpacity, 1);
  EXPECT_EQ(f.fillColor.alpha(), 0);

  // t = 0.5 on a linear transition.
  const QImage half = renderFlight(flight, 0.5, 0.5, "hero_t05");
  f = flight.frame();
  EXPECT_DOUBLE_EQ(f.cardOpacity, 0);
  EXPECT_NEAR(f.detailOpacity, 0.668, 0.003);
  EXPECT_NEAR(f.detailAvatarOpacity, 0.595, 0.003);
  EXPECT_DOUBLE_EQ(f.cardAvatarOpacity, 1);
  // Halfway between the two ends: x (10 + 80) / 2 = 45, y (10 + 40) / 2 = 25, side (20 + 40) / 2 =
  // 30. The radii go from 16 to 0 and stand at 8.
  EXPECT_EQ(f.avatarRect, QRectF(45, 25, 30, 30));
  EXPECT_EQ(f.clipRadii, (CornerRadii{8, 8, 8, 8}));
  const QColor fill = blendOver(kPageColor, f.detailOpacity, kCardColor);
  // The point is clear of the avatar. The card content is already gone here, so the detail lies
  // straight on the fill, which is itself the page colour over the card colour at the same
  // opacity.
  EXPECT_LE(colorDistance(half.pixelColor(180, 100), blendOver(kDetailInk, f.detailOpacity, fill)), 6);
  EXPECT_EQ(half.pixelColor(180, 100).alpha(), 255);
  // The avatar: the card's below, the detail's over it.
  EXPECT_LE(colorDistance(half.pixelColor(60, 40), blendOver(kDetailAvatarInk, f.detailAvatarOpacity, kCardAvatarInk)), 6);

  // t = 1: the page header, square corners, only the detail avatar.
  const QImage page = renderFlight(flight, 1, 1, "hero_t1");
  f = flight.frame();
  EXPECT_EQ(f.fillColor, kPageColor);
  EXPECT_EQ(page.pixelColor(0, 0), kDetailInk);
  EXPECT_EQ(page.pixelColor(100, 100), kDetailInk);
  EXPECT_EQ(page.pixelColor(100, 60), kDetailAvatarInk);
  EXPECT_DOUBLE_EQ(f.cardAvatarOpacity, 0);
}

TEST(DetailHeroFlightTest, ACurvedTransitionMovesByItsValueAndFadesByItsProgress) {
  Ends e;
  DetailHeroFlight flight(e.ends);
  QVariantAnimation transition;
  transition.setStartValue(0.0);
  transition.setEndValue(1.0);
  transition.setDuration(1000);
  transition.setEasingCurve(QEasingCurve::OutQuad);
  flight.follow(&transition);
  // Setting the time by hand moves the animation without an event loop. OutQuad at 0.5 gives 0.5 ×
  // (2 − 0.5) = 0.75.
  transition.setCurrentTime(500);
  EXPECT_DOUBLE_EQ(flight.linearProgress(), 0.5);
  EXPECT_DOUBLE_EQ(flight.value(), 0.75);
  const HeroFlightFrame f = flight.frame();
  // With v = 0.75 the radius is 16 × 0.25 = 4, the avatar's x is 10 + 70 × 0.75 = 62.5 and its
  // side is 20 + 20 × 0.75 = 35.
  EXPECT_EQ(f.clipRadii, (CornerRadii{4, 4, 4, 4}));
  EXPECT_EQ(f.avatarRect, QRectF(62.5, 32.5, 35, 35));
  EXPECT_NEAR(f.detailOpacity, 0.668, 0.003);  // from t, not v
  EXPECT_DOUBLE_EQ(f.cardOpacity, 0);

  // Played backwards the same t and v give the same frame.
  transition.setDirection(QAbstractAnimation::Backward);
  // Goes to another time first, so that 500 is a real change and the frame is worked out anew.
  transition.setCurrentTime(900);
  transition.setCurrentTime(500);
  const HeroFlightFrame back = flight.frame();
  EXPECT_EQ(back.avatarRect, f.avatarRect);
  EXPECT_EQ(back.detailOpacity, f.detailOpacity);
  EXPECT_EQ(back.fillColor, f.fillColor);
}

TEST(DetailHeroFlightTest, FillWithoutCardColourOrCardLayer) {
  {
    Ends e;
    e.ends.cardColor.reset();
    DetailHeroFlight flight(e.ends);
    for (const double t : {0.1, 0.3, 0.6}) {
      flight.setProgress(t);
      const QColor fill = flight.frame().fillColor;
      EXPECT_EQ(fill.rgb(), kPageColor.rgb()) << t;
      EXPECT_NEAR(fill.alphaF(), heroInterval(t, 0, 0.4), 0.01) << t;  // comes up as the card fades
    }
  }
  Ends e;
  // Both avatar ends are still set, but without card content the avatar layers go too.
  e.ends.cardContent = nullptr;
  DetailHeroFlight flight(e.ends);
  EXPECT_FALSE(flight.hasCardLayer());
  EXPECT_FALSE(flight.hasAvatarLayers());
  for (const double t : {0.0, 0.3, 0.6, 1.0}) {
    flight.setProgress(t);
    // With no card to fade out, the fill is opaque from the first frame; at t = 0 it is the plain
    // card colour.
    EXPECT_EQ(flight.frame().fillColor.alpha(), 255) << t;
    EXPECT_FALSE(flight.frame().avatar);
  }
  const QImage start = renderFlight(flight, 0, 0, "hero_no_card");
  EXPECT_EQ(start.pixelColor(100, 100), kCardColor);
}

TEST(DetailHeroFlightTest, NoAvatarWithoutBothEnds) {
  Ends e;
  e.ends.detailAvatar.reset();
  DetailHeroFlight flight(e.ends);
  EXPECT_FALSE(flight.hasAvatarLayers());
  const QImage image = renderFlight(flight, 0, 0);
  // One missing end drops both avatar layers, so the card content shows where its avatar would be.
  EXPECT_EQ(image.pixelColor(20, 20), kCardInk);
}

TEST(DetailHeroFlightTest, ASnapshotFadesLikeCardContentWithoutAvatar) {
  Ends e;
  e.ends.cardContent = nullptr;
  QImage snapshot(50, 30, QImage::Format_ARGB32_Premultiplied);
  snapshot.fill(QColor(0x30, 0x30, 0x30));
  e.ends.cardSnapshot = snapshot;
  DetailHeroFlight flight(e.ends);
  EXPECT_TRUE(flight.hasCardLayer());
  EXPECT_FALSE(flight.hasAvatarLayers());
  const QImage start = renderFlight(flight, 0, 0, "hero_snapshot");
  // The snapshot is only 50 × 30, so its colour at (100, 100) shows that it is stretched to the
  // card's size.
  EXPECT_EQ(start.pixelColor(100, 100), QColor(0x30, 0x30, 0x30));
  EXPECT_EQ(start.pixelColor(20, 20), QColor(0x30, 0x30, 0x30));  // no avatar drawn over it
  flight.setProgress(0.5);
  EXPECT_DOUBLE_EQ(flight.frame().cardOpacity, 0);
  // Without a card size there is no card layer.
  e.ends.cardSize.reset();
  EXPECT_FALSE(DetailHeroFlight(e.ends).hasCardLayer());
}

TEST(DetailHeroFlightTest, HideInScopeChildIsTransparentOnlyInTheFlight) {
  QWidget detail;
  detail.resize(kBox);
  detail.setAutoFillBackground(true);
  QPalette pal = detail.palette();
  pal.setColor(QPalette::Window, kDetailInk);
  detail.setPalette(pal);
  auto* avatar = new HideInScopeChild(solid(kDetailAvatarInk, {40, 40}), 0, false, &detail);
  avatar->setGeometry(80, 40, 40, 40);

  const QImage grabbed = grabHiddenInScope(&detail, kBox, 1.0);
  maybeSaveImage(grabbed, "hero_hidden_avatar");
  EXPECT_EQ(grabbed.pixelColor(100, 60), kDetailInk);
  // The hiding ends with the grab, so the widget is back in its normal state.
  EXPECT_FALSE(avatar->hidesChild());
  // Outside the flight the same view draws normally.
  const QImage normal = renderWidget(detail);
  EXPECT_EQ(normal.pixelColor(100, 60), kDetailAvatarInk);
}
