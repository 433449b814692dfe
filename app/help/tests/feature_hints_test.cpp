// The one-time feature hints over a real window: the side a card takes
// and where it stands, one card at a time in turn, held back while the
// first synchronisation runs or the device is locked and back afterwards
// unless seen, the small Tol making the big figure step back, a click on
// the element closing the card and still reaching the element, and the
// figure's own introduction card.

#include "HelpTestSupport.h"
#include "UiTestSupport.h"
#include "help/figure/TolFigure.h"
#include "help/overlay/FeatureHintCards.h"
#include "help/overlay/HelpChatWindow.h"
#include "help/overlay/HintBubble.h"
#include "help/overlay/TolHintBubbleView.h"
#include "help/overlay/TolOverlay.h"
#include "ui/motion/AnimationBlocks.h"

#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QWindow>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::drainEvents;
using ui::HintBubbleSide;

TEST(FeatureHintPlacement, SidesSwitchOnlyWhenTheOtherSideHasRoom) {
  struct Case {
    HintBubbleSide side;
    QRect target;
    bool byTol;
    HintBubbleSide expected;
  };
  const Case cases[] = {
      {HintBubbleSide::rightOfTarget, QRect(900, 100, 80, 40), false, HintBubbleSide::leftOfTarget},  // at the right edge
      {HintBubbleSide::rightOfTarget, QRect(600, 100, 80, 40), false, HintBubbleSide::rightOfTarget},  // 680 + 306 fits
      {HintBubbleSide::rightOfTarget, QRect(640, 100, 80, 40), true, HintBubbleSide::leftOfTarget},  // + 52 with Tol
      {HintBubbleSide::leftOfTarget, QRect(100, 100, 80, 40), false, HintBubbleSide::rightOfTarget},
      {HintBubbleSide::leftOfTarget, QRect(400, 100, 80, 40), false, HintBubbleSide::leftOfTarget},
      {HintBubbleSide::belowTarget, QRect(900, 100, 80, 40), false, HintBubbleSide::belowTarget},
      {HintBubbleSide::rightOfTarget, QRect(), false, HintBubbleSide::rightOfTarget},  // not laid out
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveFeatureHintSide(c.side, c.target, 1000, c.byTol), c.expected) << c.target.x() << " " << c.byTol;

  const QSize card(200, 100);
  const QRectF target(100, 100, 80, 40);
  EXPECT_EQ(featureHintCardRect(HintBubbleSide::rightOfTarget, target, card, false), QRect(184, 70, 200, 100));
  EXPECT_EQ(featureHintCardRect(HintBubbleSide::belowTarget, target, card, false), QRect(40, 144, 200, 100));
  EXPECT_EQ(featureHintCardRect(HintBubbleSide::rightOfTarget, target, card, true), QRect(168, 114, 200, 100));
  EXPECT_EQ(featureHintSmallTolAt(target), QPointF(116, 138.25));
}

void clickAt(QWidget& window, QPoint at) {
  static quint64 clock = 5000;
  QWindow* native = window.windowHandle();
  ASSERT_NE(native, nullptr);
  const QPointF global = window.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  press.setTimestamp(clock += 50);
  QGuiApplication::sendEvent(native, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  release.setTimestamp(clock += 20);
  QGuiApplication::sendEvent(native, &release);
}

struct CardRig {
  testing::HintRig hints;
  AssistantController controller;
  QWidget window;
  QWidget* content = nullptr;
  TolOverlay* overlay = nullptr;
  QSet<QString> seen;

  CardRig() {
    controller.setClock([this] { return hints.now; });
    controller.setPreferenceStore([this] { return hints.store.get(); });
    controller.setStartTimer(hints.timers.start());
    window.resize(1280, 800);
    content = new QWidget(&window);
    content->setGeometry(window.rect());
    overlay = new TolOverlay(controller, hints.service.get(), &window);
    overlay->setGeometry(window.rect());
  }
  QPushButton* button(const QString& label, QRect at, ui::FeatureHintSetup setup) {
    auto* b = new QPushButton(label, content);
    b->setGeometry(at);
    ui::FeatureHint::attach(b, std::move(setup));
    return b;
  }
  void start() {
    FeatureHintCards::Seen marks;
    marks.wasSeen = [this](const QString& id) { return seen.contains(id); };
    marks.markSeen = [this](const QString& id) { seen.insert(id); };
    overlay->featureHintCards().setSeen(std::move(marks));
    window.show();
    drainEvents();
  }
  // A page that shows the figure, which introduces itself.
  void addIntroducingHost() {
    TolFigureHost host;
    host.showIntroHint = true;
    host.openHelp = [](const HelpPanelRequest&) {};
    controller.registerHost(std::move(host));
  }
  FeatureHintCards& cards() { return overlay->featureHintCards(); }
  QString currentId() { return cards().current() ? cards().current()->setup().id : QString(); }
};

ui::FeatureHintSetup setupOf(const char* id, bool markSeenOnShow, bool withTol = false) {
  ui::FeatureHintSetup setup;
  setup.id = QString::fromLatin1(id);
  setup.title = QStringLiteral("Titel");
  setup.text = QStringLiteral("Text");
  setup.side = HintBubbleSide::rightOfTarget;
  setup.markSeenOnShow = markSeenOnShow;
  setup.withTol = withTol;
  return setup;
}

TEST(FeatureHintCards, OneCardAtATimeHeldBackBySyncAndLockAndBackUnlessSeen) {
  CardRig rig;
  int acknowledged = 0;
  ui::FeatureHintSetup first = setupOf("first_hint", false);
  // This screen records its hint itself once the card was closed.
  first.onAcknowledged = [&acknowledged, &rig] {
    ++acknowledged;
    rig.seen.insert(QStringLiteral("first_hint"));
  };
  rig.button(QStringLiteral("Eins"), QRect(200, 200, 120, 40), first);
  rig.button(QStringLiteral("Zwei"), QRect(200, 400, 120, 40), setupOf("second_hint", true));
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("first_hint"));
  ASSERT_NE(rig.cards().layer(), nullptr);
  // The dimmed window takes the pointer, the element does not.
  EXPECT_TRUE(rig.overlay->mask().contains(QPoint(900, 600)));
  EXPECT_FALSE(rig.overlay->mask().contains(QPoint(260, 220)));

  // The first synchronisation takes the card down; its end brings it back
  // (it is not recorded as seen yet).
  rig.cards().setSyncing(true);
  EXPECT_EQ(rig.cards().current(), nullptr);
  drainEvents();
  EXPECT_EQ(rig.cards().current(), nullptr);
  rig.cards().setSyncing(false);
  drainEvents();
  ASSERT_EQ(rig.currentId(), QStringLiteral("first_hint"));

  // Locked: nothing; unlocked: after a second, back.
  rig.cards().setLocked(true);
  drainEvents();
  EXPECT_EQ(rig.cards().current(), nullptr);
  rig.cards().setLocked(false);
  drainEvents();
  EXPECT_EQ(rig.cards().current(), nullptr);
  rig.cards().tryAll();  // what the second's timer runs
  ASSERT_EQ(rig.currentId(), QStringLiteral("first_hint"));

  // "Verstanden": the first goes, the second takes its turn and is seen at once.
  QPushButton* ok = rig.cards().card()->findChild<QPushButton*>();
  ASSERT_NE(ok, nullptr);
  ok->click();
  drainEvents();
  EXPECT_EQ(acknowledged, 1);
  ASSERT_EQ(rig.currentId(), QStringLiteral("second_hint"));
  EXPECT_TRUE(rig.seen.contains(QStringLiteral("second_hint")));
}

// The dimmed window leaves the element in a hole with rounded corners: its
// middle is clear, its very corner dimmed like the rest of the window.
TEST(FeatureHintCards, TheDimmedWindowCutsOutTheElementWithRoundedCorners) {
  CardRig rig;
  rig.button(QStringLiteral("Eins"), QRect(200, 200, 120, 40), setupOf("hole_hint", false));
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("hole_hint"));
  QWidget* layer = rig.cards().layer();
  ASSERT_NE(layer, nullptr);
  QImage shown(layer->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  layer->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
  const QPoint hole = layer->mapFrom(&rig.window, QPoint(200, 200));
  const int dimmed = int(0.35 * 255);
  EXPECT_NEAR(qAlpha(shown.pixel(layer->mapFrom(&rig.window, QPoint(900, 600)))), dimmed, 1);
  EXPECT_EQ(qAlpha(shown.pixel(hole + QPoint(60, 20))), 0) << "the element stays clear";
  EXPECT_NEAR(qAlpha(shown.pixel(hole)), dimmed, 2) << "the hole's corner is rounded";
}

TEST(FeatureHintCards, AClickOnTheElementClosesTheCardAndReachesTheElement) {
  CardRig rig;
  QPushButton* target = rig.button(QStringLiteral("Eins"), QRect(200, 200, 120, 40), setupOf("click_hint", true));
  int clicks = 0;
  QObject::connect(target, &QPushButton::clicked, [&clicks] { ++clicks; });
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("click_hint"));
  clickAt(rig.window, QPoint(260, 220));
  drainEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(rig.cards().current(), nullptr);
  EXPECT_EQ(rig.cards().layer(), nullptr);
  // Seen: it does not come back.
  rig.cards().tryAll();
  EXPECT_EQ(rig.cards().current(), nullptr);
}

TEST(FeatureHintCards, TheSmallTolPresentsTheCardWhileTheBigFigureStepsBack) {
  ui::testing::ReducedMotion still;
  CardRig rig;
  rig.button(QStringLiteral("Eins"), QRect(400, 200, 120, 40), setupOf("tol_hint", true, true));
  TolFigureHost host;
  host.openHelp = [](const HelpPanelRequest&) {};
  rig.controller.registerHost(std::move(host));
  rig.seen.insert(QString::fromLatin1(TolOverlay::kIntroHintId));
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("tol_hint"));
  EXPECT_TRUE(rig.cards().presentedByTol());
  EXPECT_EQ(rig.controller.bubblesByTol(), 1);
  EXPECT_EQ(rig.hints.sounds, 1);
  EXPECT_FALSE(rig.overlay->figure()->isVisible());
  // The small Tol is a still copy looking up at the element: idle, no dot,
  // neither breathing nor blinking.
  auto* small = rig.cards().layer()->findChild<TolFigure*>(QStringLiteral("feature_hint_small_tol"));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->params().size, 48);
  EXPECT_EQ(small->params().mood, TolMood::idle);
  EXPECT_FALSE(small->params().showDot);
  EXPECT_FALSE(small->params().animate);
  EXPECT_EQ(small->params().lookOverride, std::optional<QPointF>(QPointF(0, -2.2)));
  rig.cards().acknowledge();
  drainEvents();
  EXPECT_EQ(rig.controller.bubblesByTol(), 0);
  EXPECT_TRUE(rig.overlay->figure()->isVisible());
}

// With motion on, the small Tol hops in on its arc from the big figure and,
// once the card is acknowledged, hops back to it before the card goes.
TEST(FeatureHintCards, TheSmallTolHopsInFromTheBigFigureAndBackBeforeTheCardGoes) {
  CardRig rig;
  rig.button(QStringLiteral("Eins"), QRect(400, 200, 120, 40), setupOf("tol_hop_hint", true, true));
  TolFigureHost host;
  host.openHelp = [](const HelpPanelRequest&) {};
  rig.controller.registerHost(std::move(host));
  rig.seen.insert(QString::fromLatin1(TolOverlay::kIntroHintId));
  rig.controller.setFigureAnchor(QPointF(12, 732));
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("tol_hop_hint"));
  auto* hop = rig.cards().layer()->findChild<ui::HopIn*>();
  ASSERT_NE(hop, nullptr);
  auto* small = qobject_cast<TolFigure*>(hop->child());
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->objectName(), QStringLiteral("feature_hint_small_tol"));
  EXPECT_TRUE(hop->measured());
  EXPECT_TRUE(hop->running());
  // It started at the big figure: its offset is the way from there.
  const QPointF from = QPointF(rig.window.mapToGlobal(rig.controller.figureAnchor().toPoint()) -
                               hop->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(hop->startOffset(), from);

  qint64 now = 1'000'000;
  hop->setClock([&now] { return now; });
  hop->tick();
  EXPECT_FALSE(hop->running());
  EXPECT_EQ(small->parentWidget(), hop);  // landed in its place

  rig.cards().acknowledge();
  EXPECT_TRUE(hop->running());
  EXPECT_NE(rig.cards().current(), nullptr);  // the card waits for the hop back
  now += ui::HopIn::kDurationMs;
  hop->tick();
  drainEvents();
  EXPECT_EQ(rig.cards().current(), nullptr);
  EXPECT_EQ(rig.cards().layer(), nullptr);
  EXPECT_EQ(rig.controller.bubblesByTol(), 0);
}

// Two overlays over one window (a root rebuilt while the old one goes):
// still one card.
TEST(FeatureHintCards, TwoLayersShowOneCard) {
  CardRig rig;
  rig.button(QStringLiteral("Eins"), QRect(200, 200, 120, 40), setupOf("twice_hint", true));
  auto* second = new TolOverlay(rig.controller, rig.hints.service.get(), &rig.window);
  second->setGeometry(rig.window.rect());
  FeatureHintCards::Seen marks;
  marks.wasSeen = [&rig](const QString& id) { return rig.seen.contains(id); };
  marks.markSeen = [](const QString&) {};
  second->featureHintCards().setSeen(std::move(marks));
  rig.start();
  const int shown = (rig.cards().current() ? 1 : 0) + (second->featureHintCards().current() ? 1 : 0);
  EXPECT_EQ(shown, 1);
}

TEST(FeatureHintCards, TheFigureIntroducesItselfOnce) {
  CardRig rig;
  rig.addIntroducingHost();
  rig.start();
  drainEvents();
  ASSERT_EQ(rig.currentId(), QStringLiteral("ki_help"));
  auto* card = qobject_cast<HintBubble*>(rig.cards().card());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->side(), HintBubbleSide::rightOfTarget);  // the figure sits in a left corner
  EXPECT_TRUE(card->hasIcon()) << "the introduction's title has the sparkles beside it";
  auto* icon = card->findChild<ui::AppIcon*>(QStringLiteral("hint_bubble_icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->glyph(), (ui::IconGlyph{0xE65F}));
  EXPECT_TRUE(rig.seen.contains(QStringLiteral("ki_help")));
}

// At a first start the figure's introduction card and the drag tip came
// up together, the tip's bubble over the card. The tip waits until the
// card is closed; a hint already shown steps aside while a card is shown.
TEST(FeatureHintCards, TolsBubbleNeverLiesOverACard) {
  CardRig rig;
  rig.addIntroducingHost();
  rig.start();
  ASSERT_EQ(rig.currentId(), QStringLiteral("ki_help"));
  EXPECT_FALSE(rig.overlay->runDragTipCheck()) << "the drag tip came up over the introduction";
  EXPECT_FALSE(rig.overlay->bubble()->isVisible());
  rig.cards().acknowledge();
  drainEvents();
  ASSERT_EQ(rig.cards().current(), nullptr);
  ASSERT_TRUE(rig.overlay->runDragTipCheck()) << "the drag tip is still to come once the card is closed";
  drainEvents();
  EXPECT_TRUE(rig.overlay->bubble()->isVisible());

  // A card coming up while the tip is shown: the bubble steps aside and
  // comes back when the card is closed.
  rig.button(QStringLiteral("Eins"), QRect(400, 200, 120, 40), setupOf("later_hint", true))->show();
  rig.cards().tryAll();
  drainEvents();
  ASSERT_EQ(rig.currentId(), QStringLiteral("later_hint"));
  EXPECT_FALSE(rig.overlay->bubble()->isVisible()) << "Tol's bubble lies over the card";
  rig.cards().acknowledge();
  drainEvents();
  EXPECT_TRUE(rig.overlay->bubble()->isVisible());
}

}  // namespace
}  // namespace tolvane::help
