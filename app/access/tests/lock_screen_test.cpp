// The lock screen's tiles and layout, the blurred backdrop and the unlock's
// opening, painted into images.

#include "access/lock/LockBackdrop.h"
#include "access/lock/LockScreen.h"

#include "AccessTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

// The account has id 1, local users count from 10 and therapists from 20, so an id in a test tells
// which kind of person it belongs to.
ActiveAccess accessWith(int localUsers, int therapists) {
  ActiveAccess a;
  a.profile = testing::profileRow(1, QStringLiteral("u"), true, QStringLiteral("chef@praxis.de"), QStringLiteral("admin"));
  a.type = ActiveAccessType::authenticatedUser;
  a.userId = 1;
  a.locked = true;
  for (int i = 0; i < localUsers; ++i) {
    UserProfile u = testing::profileRow(10 + i, QString(), true, QString(), QStringLiteral("receptionist"));
    // The blanks are deliberate: the tile is expected to read Lea Kurz0, with the name trimmed.
    u.firstName = QStringLiteral("  Lea ");
    u.lastName = QStringLiteral("Kurz%1").arg(i);
    a.localUsers << u;
  }
  for (int i = 0; i < therapists; ++i) a.therapists << testing::therapistRow(20 + i);
  return a;
}

TEST(LockScreenTiles, OrderNamesRolesAndFailureLines) {
  ActiveAccess a = accessWith(1, 2);
  // Has neither a name nor an address, so the tile falls back to Benutzer.
  UserProfile nameless = testing::profileRow(12, QString(), true, QString(), QStringLiteral("therapist"));
  a.localUsers << nameless;
  a.therapists[1].active = false;
  // Type and id together choose the selected tile: local user 12 is marked, while the account with
  // id 1 is not.
  a.type = ActiveAccessType::localUser;
  a.userId = 12;
  LockAttemptInfos attempts;
  // Attempts are looked up by a key for each person. No end of a wait is given, so the tiles show
  // the number of failures and not a countdown.
  attempts.insert(accountAttemptKey(), LockAttemptInfo{3, std::nullopt});
  attempts.insert(localUserAttemptKey(10), LockAttemptInfo{1, std::nullopt});

  const QList<LockScreenTile> tiles = lockScreenTiles(a, attempts);
  // One account, two local users and one active therapist. This must stop the test on a mismatch,
  // since the loop below reads four entries by index.
  ASSERT_EQ(tiles.size(), 4) << "the inactive therapist is left out";
  struct Expect {
    LockTileKind kind;
    const char* name;
    const char* role;
    bool selected;
    const char* line;
  };
  const Expect expected[] = {
      {LockTileKind::account, "chef@praxis.de", "Admin", false, "3 Fehlgeschlagene Logins"},
      {LockTileKind::localUser, "Lea Kurz0", "Empfang", false, "1 Fehlgeschlagener Login"},
      {LockTileKind::localUser, "Benutzer", "Therapeut", true, "Therapeut"},
      {LockTileKind::therapist, "Tina Berg", "Therapeut", false, "Therapeut"},
  };
  const DateTime now = DateTime::local(2026, 12, 17, 10, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tiles[i].kind, expected[i].kind) << i;
    EXPECT_EQ(tiles[i].name, QString::fromUtf8(expected[i].name)) << i;
    EXPECT_EQ(tiles[i].roleLabel, QString::fromUtf8(expected[i].role)) << i;
    EXPECT_EQ(tiles[i].selected, expected[i].selected) << i;
    // The tile carries the attempt info and the role label, and the line is worked out from both:
    // two tiles without failures show their role.
    EXPECT_EQ(lockTileStatus(tiles[i].info, tiles[i].roleLabel, now).text, QString::fromUtf8(expected[i].line)) << i;
  }
  EXPECT_TRUE(tiles[3].tint.has_value());
  EXPECT_NEAR(tiles[3].tint->alphaF(), 0.18, 0.01);

  // Without a profile there is no account tile, and the list begins with the local users.
  ActiveAccess withoutProfile = a;
  withoutProfile.profile.reset();
  EXPECT_EQ(lockScreenTiles(withoutProfile, {}).first().kind, LockTileKind::localUser);
}

TEST(LockScreenLayout, ColumnsAndRowsFollowTheWindowWidth) {
  // The number of tiles is one more than both counts together, because the account has a tile too:
  // 3 local users and 3 therapists make 7.
  struct Case {
    int localUsers, therapists, width;
    int columns;
    QList<int> rows;
  };
  const Case cases[] = {
      {2, 2, 900, 4, {3, 2}},           // 5 in 4
      {4, 4, 1200, 4, {3, 3, 3}},       // 9 in 4
      {3, 3, 900, 4, {4, 3}},           // 7 on 900
      {3, 3, 500, 2, {2, 2, 2, 1}},     // 7 on 500
      {3, 3, 700, 3, {3, 2, 2}},        // 7 in 3
      {0, 0, 900, 4, {1}},              // only the account
  };
  for (const Case& c : cases) {
    LockScreen screen({}, [] { return DateTime::local(2026, 12, 17, 10, 0); });
    screen.resize(c.width, 700);
    screen.setInputs(accessWith(c.localUsers, c.therapists), {});
    EXPECT_EQ(screen.columns(), c.columns) << c.width;
    EXPECT_EQ(screen.rowSizes(), c.rows) << c.width;
    // Tiles of a row are 16 apart and centred; the aspect follows the width.
    const QList<LockTileWidget*> tiles = screen.tiles();
    const QRect first = tiles.first()->geometry();
    // Tiles have whole pixel sizes, so the ratio can only come close to the exact aspect.
    EXPECT_NEAR(double(first.width()) / first.height(), lockTileAspect(c.width), 0.02) << c.width;
    if (c.rows.first() > 1) {
      // QRect::right() is the last column inside the tile, hence the extra 1: a tile from 0 to 99
      // and a next one at 116 are 116 - 99 - 1 = 16 apart. A row of one tile has no neighbour to
      // measure.
      EXPECT_EQ(tiles[1]->geometry().left() - first.right() - 1, 16) << c.width;
    }
  }
}

// Left half white, right half black.
QImage halfWhiteHalfBlack(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  // For a width of 400 the last white column is 199 and the first black one 200, so the edge lies
  // at 200.
  p.fillRect(0, 0, w / 2, h, Qt::white);
  return img;
}

TEST(LockBackdrop, ThePictureIsBlurredAndDarkened) {
  const QImage source = halfWhiteHalfBlack(400, 200);
  const QImage blurred = blurredLockBackdrop(source);
  EXPECT_LT(blurred.width(), source.width()) << "blurred on a reduced copy";
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  // Starts out transparent, so the full alpha checked at the end can only come from the painted
  // backdrop.
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    paintLockBackdrop(p, out.rect(), blurred, kLockScreenDim);
  }
  // The picture is grey, so one channel is enough to read the brightness.
  const auto grey = [&out](int x) { return qRed(out.pixel(x, 100)); };
  // The outer points lie about 195 pixels from the edge, roughly eight deviations, where the blur
  // no longer mixes in the other half. The near points lie 12 pixels to either side of it.
  const int farLeft = grey(4), farRight = grey(395), edge = grey(200), nearLeft = grey(188), nearRight = grey(212);
  EXPECT_NEAR(farLeft, 255 * 0.65, 6) << "white under black at 35 %";
  EXPECT_LE(farRight, 4);
  // White dimmed to 65 % is about 166, so the edge should be near 83.
  EXPECT_NEAR(edge, 255 * 0.65 / 2, 14) << "the edge is half way";
  // 12 pixels from the edge with a deviation of 24: about 69 % and 31 % of the way.
  EXPECT_GT(nearLeft, edge + 15);
  // With 166 as the full value the left point comes to about 115 and the right one to about 51,
  // both well inside these margins. A hard edge would fail them, since each point would then equal
  // its far neighbour.
  EXPECT_LT(nearLeft, farLeft - 15);
  EXPECT_LT(nearRight, edge - 15);
  EXPECT_GT(nearRight, farRight + 15);
  EXPECT_EQ(qAlpha(out.pixel(200, 100)), 255);
}

// What lies behind the layer in the application's window: the page, under
// full-size transparent layers of which one is masked to a small piece.
TEST(LockBackdrop, TheGrabShowsThePageThroughTransparentLayersAndMaskedPiecesInPlace) {
  // Sets the palette only. A plain child widget paints this colour just when autoFillBackground is
  // on, which makes the difference between the page and the blue layer below.
  const auto windowColour = [](QWidget* w, QColor colour) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colour);
    w->setPalette(palette);
  };
  QWidget window;
  window.resize(400, 300);
  auto* page = new QWidget(&window);
  page->setGeometry(window.rect());
  page->setAutoFillBackground(true);
  windowColour(page, Qt::red);
  // A layer without a background of its own, whose palette would paint blue.
  auto* layerAbove = new QWidget(&window);
  // Siblings created later lie on top, so the order of creation here is the order of the layers,
  // with the lock above all of them.
  layerAbove->setGeometry(window.rect());
  windowColour(layerAbove, Qt::blue);
  // A masked layer with a green piece in its bottom-right corner.
  auto* masked = new QWidget(&window);
  masked->setGeometry(window.rect());
  auto* piece = new QWidget(masked);
  piece->setGeometry(300, 200, 80, 80);
  piece->setAutoFillBackground(true);
  windowColour(piece, Qt::green);
  // The mask is in the layer's own coordinates, and so is the geometry of the piece, its child.
  masked->setMask(QRegion(piece->geometry()));
  auto* lock = new QWidget(&window);
  lock->setGeometry(window.rect());
  window.show();

  // A deviation of 3 pixels blurs at full size.
  const QImage picture = grabLockBackdrop(lock, 3);
  ASSERT_EQ(picture.size(), window.size());
  // This point is outside the green piece but under both full-size layers. Blue here would mean
  // that a layer's palette was painted although it has no background.
  const QColor middle = picture.pixelColor(150, 100);
  EXPECT_GT(middle.red(), 240) << "the page shows through the layers";
  EXPECT_LT(middle.blue(), 15);
  // The middle of the piece, 40 pixels from its edges, where a blur of 3 pixels leaves the green
  // unmixed.
  const QColor corner = picture.pixelColor(340, 240);
  EXPECT_GT(corner.green(), 240) << "the masked piece stays where it is on the screen";
  // If the piece were drawn from the layer's origin, its middle would land exactly here: 340 - 300
  // = 40 and 240 - 200 = 40.
  EXPECT_LT(picture.pixelColor(40, 40).green(), 15) << "and is not drawn at the layer's corner";
}

TEST(LockBackdrop, TheUnlockOpensFromTheMiddle) {
  QImage layer(400, 300, QImage::Format_ARGB32_Premultiplied);
  layer.fill(QColor(0x06, 0x67, 0x5F));
  applyUnlockMask(layer, 0.5);
  // Half way, the opening has cleared the centre but not yet reached the corners, which lie about
  // 250 pixels away.
  EXPECT_EQ(qAlpha(layer.pixel(200, 150)), 0) << "transparent at the centre";
  for (const QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299)})
    EXPECT_EQ(qAlpha(layer.pixel(corner)), 255) << corner.x() << "," << corner.y();

  // The layer's look along the way.
  const LockLayerLook shown = lockLayerLook(1, true);
  // The first argument is how far the layer is there, the second whether it is coming or going.
  // Fully there it is opaque, in its natural size and closed.
  EXPECT_DOUBLE_EQ(shown.opacity, 1);
  EXPECT_DOUBLE_EQ(shown.scale, 1);
  EXPECT_DOUBLE_EQ(shown.opening, 0);
  const LockLayerLook coming = lockLayerLook(0, true);
  EXPECT_DOUBLE_EQ(coming.opacity, 0);
  // It comes in slightly enlarged and settles to 1.
  EXPECT_DOUBLE_EQ(coming.scale, 1.02);
  const LockLayerLook starting = lockLayerLook(1, false);
  // Going runs the same value from 1 down to 0. Its first look equals the fully shown one, so the
  // change of direction makes no jump.
  EXPECT_DOUBLE_EQ(starting.opening, 0);
  EXPECT_DOUBLE_EQ(starting.opacity, 1);
  const LockLayerLook early = lockLayerLook(0.95, false);
  EXPECT_GT(early.opening, 0);
  EXPECT_DOUBLE_EQ(early.opacity, 1) << "the fade begins once the opening passed 0.42";
  const LockLayerLook gone = lockLayerLook(0, false);
  EXPECT_NEAR(gone.opacity, 0, 1e-9);
  // It leaves slightly smaller than its natural size, whereas it arrived slightly larger.
  EXPECT_NEAR(gone.scale, 0.988, 1e-9);
}

}  // namespace
}  // namespace tolvane::access
