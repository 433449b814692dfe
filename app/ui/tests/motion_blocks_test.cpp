/*
 * Drives the hop-in flight and the busy captions through hand-set clocks, so that neither waits
 * for real time. A test moves its own millisecond counter, calls tick() and then reads position,
 * progress or caption, which makes even the millisecond before a change testable. The plain
 * functions hopInOffset and busyCaptionIndex are checked apart from the widgets. Whether anything
 * moves depends on a shared override, which ReduceMotion sets for a scope. The clock has to be set
 * before the widget is shown, because its time counts from its appearance.
 */
#include "UiTestSupport.h"
#include "ui/motion/AnimationBlocks.h"
#include "ui/theme/Motion.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Holds the override for a scope. Its end sets the override to false, which forces motion on for
// the tests that follow and does not restore an earlier value.
struct ReduceMotion {
  explicit ReduceMotion(bool on) { setReduceMotionOverride(on); }
  ~ReduceMotion() { setReduceMotionOverride(false); }
};

// A window with the hop-in placed at (100, 200) inside it.
struct HopFixture {
  // The window owns the hop-in and, through it, the child, so both die with the fixture. The clock
  // lambda captures this, so a fixture must not be copied or moved.
  QWidget window;
  HopIn* hop = nullptr;
  QWidget* child = new QWidget;
  qint64 now = 0;

  explicit HopFixture(std::function<std::optional<QPoint>()> originOf) {
    window.resize(400, 400);
    child->setFixedSize(60, 40);
    hop = new HopIn(child, std::move(originOf), &window);
    hop->setGeometry(100, 200, 60, 40);
    hop->setClock([this] { return now; });
  }
  // Time and tick belong together: moving now alone changes nothing on screen until the hop-in
  // reads the clock again.
  void advance(qint64 ms) {
    now += ms;
    hop->tick();
  }
  // Where the child is drawn, in the window's coordinates.
  QPoint childAt() const { return child->mapTo(&window, QPoint(0, 0)); }
};

const QStringList kImportCaptions{QStringLiteral("Bogen wird gelesen …"), QStringLiteral("Fragen werden erkannt …"),
                                  QStringLiteral("Antwortfelder werden aufgebaut …"),
                                  QStringLiteral("Abschnitte werden sortiert …")};
const QStringList kAvatarCaptions{QStringLiteral("Skizze entsteht …"), QStringLiteral("Gesicht wird gezeichnet …"),
                                  QStringLiteral("Farben werden gesetzt …"), QStringLiteral("Letzter Schliff …")};

}  // namespace

TEST(HopInTest, OffsetFollowsTheArc) {
  // The start lies 80 to the left of the final place and 120 below it. Half-way the straight line
  // is at (-40, 60), and the arc lifts that to about (-40, 12).
  const QPointF start(-80, 120);
  EXPECT_EQ(hopInOffset(start, 0), start);
  EXPECT_NEAR(hopInOffset(start, 1).x(), 0, 1e-9);
  EXPECT_NEAR(hopInOffset(start, 1).y(), 0, 1e-9);
  // Half-way (e = 0.5 by the curve's symmetry, near enough): 48 above the
  // straight line.
  const QPointF mid = hopInOffset(start, 0.5);
  EXPECT_NEAR(mid.x(), -40, 2);
  EXPECT_NEAR(mid.y(), 60 - 48, 2);
  // Progress outside 0 to 1 is clamped, so a late tick cannot carry the child past its place.
  EXPECT_EQ(hopInOffset(start, -1), hopInOffset(start, 0));
  EXPECT_EQ(hopInOffset(start, 2), hopInOffset(start, 1));
}

TEST(HopInTest, ShowsAtOnceAtItsPlaceUnderReduceMotionOrWithoutAStartPoint) {
  struct Case {
    const char* name;
    bool reduce;
    std::optional<QPoint> origin;
  };
  for (const Case& c : {Case{"reduce motion", true, QPoint(5, 5)}, Case{"no start point", false, std::nullopt}}) {
    // Set before the fixture is built, so the hop-in already finds the override when it is
    // measured.
    ReduceMotion motion(c.reduce);
    HopFixture f([&] { return c.origin; });
    f.window.show();
    EXPECT_FALSE(f.child->isVisible()) << c.name;  // invisible until measured
    drainEvents();
    EXPECT_TRUE(f.hop->measured()) << c.name;
    EXPECT_TRUE(f.child->isVisible()) << c.name;
    EXPECT_EQ(f.child->parentWidget(), f.hop) << c.name;
    EXPECT_EQ(f.childAt(), QPoint(100, 200)) << c.name;
    EXPECT_FALSE(f.hop->running()) << c.name;
    EXPECT_DOUBLE_EQ(f.hop->progress(), 1) << c.name;
    f.hop->flyBack();  // nothing to fly back to, or no motion wanted
    EXPECT_FALSE(f.hop->running()) << c.name;
    EXPECT_EQ(f.childAt(), QPoint(100, 200)) << c.name;
  }
}

TEST(HopInTest, FliesInFromTheStartPointAndBack) {
  HopFixture f([] { return std::optional<QPoint>(QPoint(20, 380)); });
  int arrived = 0, back = 0;
  QObject::connect(f.hop, &HopIn::arrived, [&] { ++arrived; });
  QObject::connect(f.hop, &HopIn::flownBack, [&] { ++back; });
  f.window.show();
  drainEvents();
  // The start point is in screen coordinates, so the child's place has to be mapped as well. With
  // the window at the screen's origin the offset would be (20 - 100, 380 - 200) = (-80, 180).
  const QPoint global = f.window.mapToGlobal(QPoint(100, 200));
  EXPECT_EQ(f.hop->startOffset(), QPointF(QPoint(20, 380) - global));
  ASSERT_TRUE(f.hop->running());
  EXPECT_TRUE(f.child->isVisible());
  EXPECT_EQ(f.childAt(), QPoint(100, 200) + f.hop->startOffset().toPoint());

  // The flight lasts 650 ms, so this is progress 0.5, and the second step of 325 ms ends it.
  f.advance(325);
  const QPointF mid = hopInOffset(f.hop->startOffset(), 0.5);
  EXPECT_EQ(f.childAt(), QPoint(100, 200) + mid.toPoint());
  f.advance(325);
  EXPECT_FALSE(f.hop->running());
  EXPECT_EQ(arrived, 1);
  EXPECT_EQ(f.child->parentWidget(), f.hop);
  EXPECT_EQ(f.childAt(), QPoint(100, 200));

  f.hop->flyBack();
  EXPECT_TRUE(f.hop->running());
  // The way back takes the same 650 ms. Afterwards the child stands on the start point, here
  // converted from the screen to the window.
  f.advance(650);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(f.childAt(), QPoint(20, 380) - f.window.mapToGlobal(QPoint(0, 0)));
}

TEST(BusyCaptionsTest, CaptionIndexAdvancesAndHoldsTheLast) {
  struct Case {
    double elapsed, seconds;
    int count, index;
  };
  // The index is the number of whole intervals passed, held at count - 1: 11.999 s at 4 s gives 2,
  // and 60 s gives 3 instead of 15. At 9.6 s and 3.2 s the quotient in doubles falls just below 3,
  // so rounding it down without a tolerance would give 2 where 3 is expected. No captions give -1.
  for (const Case c : {Case{0, 4, 4, 0}, Case{3.999, 4, 4, 0}, Case{4, 4, 4, 1}, Case{11.999, 4, 4, 2},
                       Case{12, 4, 4, 3}, Case{60, 4, 4, 3}, Case{9.599, 3.2, 4, 2}, Case{9.6, 3.2, 4, 3},
                       Case{6.4, 3.2, 4, 2}, Case{5, 4, 0, -1}, Case{5, 4, 1, 0}}) {
    EXPECT_EQ(busyCaptionIndex(c.elapsed, c.seconds, c.count), c.index) << c.elapsed << " / " << c.seconds;
  }
}

TEST(BusyCaptionsTest, CountsFromItsOwnAppearance) {
  struct Case {
    QStringList captions;
    double seconds;
    qint64 lastFromMs;
  };
  // The last of four captions starts after three intervals: 3 * 4000 = 12000 ms and 3 * 3200 =
  // 9600 ms.
  for (const Case& c : {Case{kImportCaptions, 4, 12000}, Case{kAvatarCaptions, 3.2, 9600}}) {
    bool animateFlag = false;
    const ElapsedSeconds* given = nullptr;
    BusyCaptionsOptions options{Qt::white, c.captions, c.seconds,
                                [&](const ElapsedSeconds* elapsed, bool animate) {
                                  given = elapsed;
                                  animateFlag = animate;
                                  return new QWidget;
                                },
                                QSize(180, 220), 16, std::nullopt};
    BusyCaptions busy(options);
    qint64 now = 50'000;  // the task began long before
    busy.setClock([&] { return now; });
    busy.resize(300, 300);
    busy.show();
    EXPECT_EQ(given, busy.elapsed());
    EXPECT_TRUE(animateFlag);
    EXPECT_EQ(busy.caption(), c.captions[0]);
    // One millisecond before the change the third caption still stands, and the next millisecond
    // brings the last one.
    now += c.lastFromMs - 1;
    busy.tick();
    EXPECT_EQ(busy.captionIndex(), 2);
    now += 1;
    busy.tick();
    EXPECT_EQ(busy.caption(), c.captions[3]);
    EXPECT_DOUBLE_EQ(busy.elapsed()->value(), c.lastFromMs / 1000.0);
    now += 20'000;
    busy.tick();
    EXPECT_EQ(busy.caption(), c.captions[3]);
    EXPECT_EQ(busy.animationWidget()->size(), QSize(180, 220));
  }
}

TEST(BusyCaptionsTest, CrossFadesAndRendersItsCaption) {
  BusyCaptions busy({Qt::white, kImportCaptions, 4, [](const ElapsedSeconds*, bool) { return new QWidget; },
                     QSize(180, 220), 16, std::nullopt});
  qint64 now = 0;
  busy.setClock([&] { return now; });
  busy.resize(320, 280);
  busy.show();
  drainEvents();
  now = 4000;
  busy.tick();
  EXPECT_EQ(busy.captionIndex(), 1);
  // Half-way through the 380 ms: both captions faintly on screen.
  now = 4190;
  busy.tick();
  const QImage fading = renderWidget(busy, QColor(0x06, 0x67, 0x5F));
  maybeSaveImage(fading, "busy_captions_fading");
  // The fade that began at 4000 ms ends at 4380 ms, so only the new caption is left here.
  now = 4400;
  busy.tick();
  const QImage settled = renderWidget(busy, QColor(0x06, 0x67, 0x5F));
  maybeSaveImage(settled, "busy_captions");
  EXPECT_NE(fading, settled);
  const QRect line = busy.captionWidget()->geometry();
  EXPECT_EQ(line.top(), 220 + 16);
  // Antialiased glyphs need not contain pure white, so a pixel near it is enough. The loops stop
  // at the first one found.
  bool white = false;
  for (int x = line.left(); x <= line.right() && !white; ++x)
    for (int y = line.top(); y <= line.bottom() && !white; ++y) white = colorDistance(settled.pixelColor(x, y), Qt::white) < 60;
  EXPECT_TRUE(white);
}

TEST(BusyCaptionsTest, WithoutCaptionsOnlyTheAnimationAndTheGap) {
  ReduceMotion on(true);
  bool animateFlag = true;
  BusyCaptions busy({Qt::white, {}, 3.2, [&](const ElapsedSeconds*, bool animate) {
                       animateFlag = animate;
                       auto* w = new QWidget;
                       w->setFixedHeight(100);
                       return w;
                     },
                     std::nullopt, 10, std::nullopt});
  // The builder has already run in the constructor, so the flag can be read without showing the
  // widget.
  EXPECT_FALSE(animateFlag);
  EXPECT_EQ(busy.captionWidget(), nullptr);
  EXPECT_EQ(busy.captionIndex(), -1);
  // The animation's 100 plus the gap of 10: the gap stays although no caption follows it.
  EXPECT_EQ(busy.sizeHint().height(), 110);
}
