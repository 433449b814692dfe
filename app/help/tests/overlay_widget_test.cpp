// The overlay over a real window: the figure only with a host, at its home
// corner, let through everywhere else; dragging and dropping it (near home
// it goes back and forgets its place); the hint bubble's buttons, of which
// only the action acts on the hint; its reactions to warnings, done
// signals and key presses during a walk.

#include "HelpTestSupport.h"
#include "UiTestSupport.h"
#include "help/assistant/HelpOpening.h"
#include "help/figure/TolFigure.h"
#include "help/overlay/HelpChatWindow.h"
#include "help/overlay/TolHintBubbleView.h"
#include "help/hints/HintRules.h"
#include "help/overlay/TolOverlay.h"
#include "ui/components/AppTooltip.h"
#include "ui/fields/Choices.h"
#include "ui/components/AppTooltip.h"
#include "ui/guide/FeatureHint.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "shell/scaffold/QuickActions.h"
#include "ui/Launch.h"
#include "shell/scaffold/ScaffoldServices.h"

#include <QApplication>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using testing::hintOf;
using testing::HintRig;
using ::tolvane::ui::testing::drainEvents;
using ::tolvane::ui::testing::ReducedMotion;

struct OverlayRig {
  HintRig hints;
  AssistantController controller;
  QWidget window;
  TolOverlay* overlay = nullptr;
  int opened = 0;
  std::optional<TolFigureHostId> host;

  explicit OverlayRig(bool show = true) {
    controller.setClock([this] { return hints.now; });
    controller.setPreferenceStore([this] { return hints.store.get(); });
    controller.setStartTimer(hints.timers.start());
    window.resize(1280, 800);
    overlay = new TolOverlay(controller, hints.service.get(), &window);
    overlay->setGeometry(window.rect());
    overlay->setClock([this] { return hints.now; });
    overlay->setRandom([] { return 0.5; });
    if (!show) return;
    window.show();
    drainEvents();
  }
  void addHost() {
    TolFigureHost h;
    h.openHelp = [this](const HelpPanelRequest&) { ++opened; };
    host = controller.registerHost(std::move(h));
    drainEvents();
  }
  QPushButton* button(const char* key) { return overlay->bubble()->findChild<QPushButton*>(QString::fromLatin1(key)); }
};

TEST(OverlayWidget, FigureShowsOnlyWithAHostAndTakesOnlyItsOwnPixels) {
  OverlayRig rig;
  EXPECT_FALSE(rig.overlay->figure()->isVisible());
  EXPECT_FALSE(rig.overlay->mask().contains(QPoint(30, 760)));

  rig.addHost();
  EXPECT_TRUE(rig.overlay->figure()->isVisible());
  EXPECT_EQ(rig.overlay->figureRect(), QRectF(12, 732, 56, 56));
  EXPECT_TRUE(rig.overlay->mask().contains(QPoint(30, 760)));
  EXPECT_FALSE(rig.overlay->mask().contains(QPoint(640, 400)));
  EXPECT_EQ(rig.controller.figureAnchor(), QPointF(12, 732));

  rig.controller.unregisterHost(*rig.host);
  drainEvents();
  EXPECT_FALSE(rig.overlay->figure()->isVisible());
}

// Types the text into whatever holds the focus, as the keyboard would.
void typeIntoFocus(const QString& text) {
  for (const QChar c : text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

// A left click at a window point, handed to the native window as the
// platform would: the window finds the widget there (masks count) and
// gives it the focus.
void clickAt(QWidget& window, QPoint at) {
  static quint64 clock = 1000;  // each click a moment of its own, as the platform stamps them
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

// The layer lies over the page the user types in: whatever it shows by
// itself (figure, bubble, chat window) leaves the focus where it is, keys
// typed go to the page's field, a click beside the pieces reaches the
// page, and the page's Tab chain never runs into the layer.
TEST(OverlayWidget, ThePageKeepsItsFocusKeysAndClicks) {
  OverlayRig rig(false);
  auto* first = new QLineEdit(&rig.window);
  auto* last = new QLineEdit(&rig.window);
  first->setGeometry(400, 300, 300, 30);
  last->setGeometry(400, 360, 300, 30);
  rig.overlay->raise();
  rig.window.show();
  QApplication::setActiveWindow(&rig.window);
  first->setFocus();
  drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), first);

  rig.addHost();
  ui::TolHint hint = hintOf(ui::TolHintKind::explanation, QStringLiteral("focus_case"));
  hint.actionLabel = QStringLiteral("Zeigen");
  ASSERT_TRUE(rig.hints.service->showNow(hint));
  drainEvents();
  ASSERT_TRUE(rig.overlay->bubble()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), first);
  typeIntoFocus(QStringLiteral("Lea"));
  EXPECT_EQ(first->text(), QStringLiteral("Lea"));

  // A click on the next field is the field's, not the layer's.
  const QPoint onLast = last->geometry().center();
  EXPECT_EQ(rig.window.childAt(onLast), last);
  clickAt(rig.window, onLast);
  drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), last);
  rig.controller.showHelpPanel({});
  drainEvents();
  ASSERT_NE(rig.overlay->chatWindow(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), last);
  typeIntoFocus(QStringLiteral("Sommer"));
  EXPECT_EQ(last->text(), QStringLiteral("Sommer"));
  EXPECT_EQ(first->text(), QStringLiteral("Lea"));

  // No piece of the layer is reached by Tab.
  for (QWidget* w : rig.overlay->findChildren<QWidget*>())
    EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
  EXPECT_FALSE(rig.overlay->focusPolicy() & Qt::TabFocus);
}

// A screen that must not be covered (the set-up wizard with its privacy
// step) holds the hints back: the bubble goes while it is there and comes
// back when it has gone.
TEST(OverlayWidget, HeldBackHintsShowNoBubbleUntilReleased) {
  OverlayRig rig(false);
  rig.window.show();
  drainEvents();
  rig.addHost();
  ASSERT_TRUE(rig.hints.service->showNow(hintOf(ui::TolHintKind::explanation, QStringLiteral("held_case"))));
  drainEvents();
  ASSERT_TRUE(rig.overlay->bubble()->isVisible());
  ui::FeatureHints::instance().suppress();
  drainEvents();
  EXPECT_FALSE(rig.overlay->bubble()->isVisible()) << "the bubble covers the held-back screen";
  rig.overlay->relayout();
  EXPECT_FALSE(rig.overlay->bubble()->isVisible());
  ui::FeatureHints::instance().release();
  drainEvents();
  EXPECT_TRUE(rig.overlay->bubble()->isVisible());
}

// Four quick clicks on one spot of the page make Tol offer help in its
// bubble; clicks on the figure itself are never counted.
TEST(OverlayWidget, RepeatedClicksOnOneSpotOfferHelpInTheBubble) {
  OverlayRig rig;
  rig.addHost();
  const QPoint onFigure = rig.overlay->figureRect().center().toPoint();
  for (int i = 0; i < 4; ++i) clickAt(rig.window, onFigure);
  drainEvents();
  EXPECT_TRUE(rig.hints.service->rageClicks().isEmpty());
  EXPECT_FALSE(rig.hints.service->current());

  for (int i = 0; i < 3; ++i) clickAt(rig.window, QPoint(640, 400));
  drainEvents();
  EXPECT_FALSE(rig.hints.service->current());  // three are not yet a pattern
  clickAt(rig.window, QPoint(642, 401));
  drainEvents();
  ASSERT_TRUE(rig.hints.service->current());
  EXPECT_EQ(rig.hints.service->current()->kind, ui::TolHintKind::rageClick);
  ASSERT_TRUE(rig.overlay->bubble()->isVisible());
  EXPECT_EQ(rig.overlay->bubble()->text(), QStringLiteral("Klappt etwas nicht?"));
}

// The drag tip waits while the figure is carried or a conversation is
// open, and shows once.
TEST(OverlayWidget, TheDragTipWaitsForAFreeFigureAndShowsOnce) {
  OverlayRig rig;
  rig.addHost();
  rig.overlay->beginDrag();
  EXPECT_FALSE(rig.overlay->runDragTipCheck());
  rig.overlay->drop();
  rig.controller.showHelpPanel({});
  drainEvents();
  EXPECT_FALSE(rig.overlay->runDragTipCheck());
  rig.controller.stopUtterance();
  drainEvents();
  ASSERT_TRUE(rig.overlay->runDragTipCheck());
  EXPECT_EQ(rig.hints.service->current()->id, QString::fromLatin1(kDragTipId));
  rig.hints.service->hide();
  rig.hints.advanceSeconds(3600);
  EXPECT_FALSE(rig.overlay->runDragTipCheck());
}

// A host appearing greets the day after a short delay; a host gone before
// it has passed greets nobody.
TEST(OverlayWidget, AHostAppearingGreetsTheDayAfterTheDelay) {
  OverlayRig rig;
  EXPECT_FALSE(rig.overlay->hostGreetingPending());
  rig.addHost();
  ASSERT_TRUE(rig.overlay->hostGreetingPending());
  rig.controller.unregisterHost(*rig.host);
  drainEvents();
  EXPECT_FALSE(rig.overlay->hostGreetingPending());

  rig.addHost();
  ASSERT_TRUE(rig.overlay->hostGreetingPending());
  rig.overlay->greetAppearedHost();
  ASSERT_TRUE(rig.controller.figure().motionRequest());
  const TolMotion m = rig.controller.figure().motionRequest()->motion;
  EXPECT_TRUE(m == TolMotion::yawnStretch || m == TolMotion::yawnSleepy) << int(m);
  EXPECT_EQ(rig.hints.store->text(QString::fromLatin1(kTolMorningDayKey)), assistantDayKey(rig.hints.now));
}

// Unlocking the device after the figure was moved brings it home.
TEST(OverlayWidget, UnlockingBringsAMovedFigureHome) {
  OverlayRig rig;
  rig.addHost();
  rig.controller.setPosition(QPointF(0.5, 0.5));
  drainEvents();
  ASSERT_NE(rig.overlay->figureRect(), QRectF(12, 732, 56, 56));
  rig.controller.onLockChanged(true);
  rig.controller.onLockChanged(false);
  drainEvents();
  EXPECT_EQ(rig.overlay->figureRect(), QRectF(12, 732, 56, 56));
  EXPECT_FALSE(rig.controller.position());
}

TEST(OverlayWidget, DropNearHomeForgetsThePlaceAndFarAwayKeepsIt) {
  OverlayRig rig;
  rig.addHost();
  rig.overlay->beginDrag();
  rig.overlay->dragBy({600, -400});
  rig.overlay->drop();
  ASSERT_TRUE(rig.controller.position());
  EXPECT_EQ(rig.overlay->figureRect().topLeft(), QPointF(612, 332));
  EXPECT_EQ(rig.hints.store->text(QString::fromLatin1(kTolPositionKey)), std::optional<QString>(QStringLiteral("0.5000,0.4462")));
  EXPECT_FALSE(rig.controller.figure().dragStyle());

  // Back within 96 of the corner: home again, nothing remembered.
  rig.overlay->beginDrag();
  rig.overlay->dragBy(rig.overlay->cornerPosition() - QPointF(612, 332) + QPointF(40, -40));
  rig.overlay->drop();
  EXPECT_FALSE(rig.controller.position());
  EXPECT_FALSE(rig.hints.store->text(QString::fromLatin1(kTolPositionKey)));
  EXPECT_EQ(rig.overlay->figureRect().topLeft(), QPointF(12, 732));

  // A drag cannot carry the figure out of the window.
  rig.overlay->beginDrag();
  rig.overlay->dragBy({5000, -5000});
  EXPECT_EQ(rig.overlay->figureRect().topLeft(), QPointF(1224, 0));
  rig.overlay->drop();
}

TEST(OverlayWidget, BubbleButtons) {
  struct Case {
    const char* key;
    bool acts;
    bool muted;
    const char* label;  // set for the round icon buttons
  };
  const Case cases[] = {
      {"tol_hint_accept_button", true, false, nullptr},
      {"tol_hint_mute", false, true, "Nicht mehr fragen"},
      {"tol_hint_dismiss", false, false, "Schließen"},
  };
  for (const Case& c : cases) {
    OverlayRig rig;
    rig.addHost();
    int acted = 0;
    ui::TolHint hint = hintOf(ui::TolHintKind::explanation, QStringLiteral("bubble_case"));
    hint.actionLabel = QStringLiteral("Zeigen");
    hint.action = [&acted] { ++acted; };
    ASSERT_TRUE(rig.hints.service->showNow(hint));
    drainEvents();
    ASSERT_TRUE(rig.overlay->bubble()->isVisible()) << c.key;
    EXPECT_EQ(rig.overlay->bubble()->text(), QStringLiteral("Ein Hinweis"));
    EXPECT_TRUE(rig.overlay->timersRunning());
    // The bubble stands 6 above the figure and takes the pointer.
    EXPECT_EQ(rig.overlay->bubble()->geometry().bottom() + 1, 732 - 6);
    EXPECT_TRUE(rig.overlay->mask().contains(rig.overlay->bubble()->geometry().center()));

    QPushButton* b = rig.button(c.key);
    ASSERT_NE(b, nullptr) << c.key;
    if (c.label) {
      // The ways out are small round icon buttons: the label is their tooltip, not their text.
      EXPECT_EQ(b->size(), QSize(21, 21)) << c.key;
      EXPECT_NE(b->text(), QString::fromUtf8(c.label)) << c.key;
      ASSERT_NE(ui::AppTooltip::of(b), nullptr) << c.key;
      EXPECT_EQ(ui::AppTooltip::of(b)->message(), QString::fromUtf8(c.label)) << c.key;
      EXPECT_EQ(b->accessibleName(), QString::fromUtf8(c.label)) << c.key;
      // Drawn in the icon font also under the bubble's style sheet, which
      // sets the text font for all in it (else the glyph is an empty box).
      b->ensurePolished();
      EXPECT_EQ(b->font().family(), ui::iconFont(ui::IconStyle::outlined, 15).family()) << c.key;
    }
    b->click();
    drainEvents();
    EXPECT_EQ(acted, c.acts ? 1 : 0) << c.key;
    EXPECT_FALSE(rig.hints.service->current()) << c.key;
    EXPECT_EQ(rig.hints.service->isSuppressed(QStringLiteral("bubble_case")), c.muted) << c.key;
    EXPECT_FALSE(rig.overlay->bubble()->isVisible()) << c.key;
  }
}

// The figure's tooltip is the application's own (rounded 24), shown only
// while the figure rests at its corner; picking the figure up closes every
// open tooltip.
TEST(OverlayWidget, TheFigureTooltipOnlyAtRestAndADragClosesOpenTooltips) {
  OverlayRig rig;
  rig.addHost();
  auto* grip = rig.overlay->findChild<QWidget*>(QStringLiteral("tol_figure"));
  ASSERT_NE(grip, nullptr);
  ASSERT_NE(ui::AppTooltip::of(grip), nullptr);
  EXPECT_EQ(ui::AppTooltip::of(grip)->message(), QStringLiteral("Tol KI-Hilfe"));
  EXPECT_EQ(ui::AppTooltip::of(grip)->options().radius, 24);

  auto* other = new QLabel(QStringLiteral("Termine"), &rig.window);
  other->setGeometry(600, 300, 120, 30);
  other->show();
  ui::AppTooltip* open = ui::AppTooltip::attach(other, QStringLiteral("Zum Kalender"));
  open->showNow();
  ASSERT_TRUE(open->isShowing());

  rig.overlay->beginDrag();
  EXPECT_FALSE(open->isShowing());
  EXPECT_TRUE(ui::AppTooltip::of(grip)->message().isEmpty()) << "none while carried";
  rig.overlay->dragBy({600, -400});
  rig.overlay->drop();
  drainEvents();
  ASSERT_TRUE(rig.controller.position());
  EXPECT_TRUE(ui::AppTooltip::of(grip)->message().isEmpty()) << "none away from its corner";

  rig.controller.resetPosition();
  drainEvents();
  EXPECT_EQ(ui::AppTooltip::of(grip)->message(), QStringLiteral("Tol KI-Hilfe"));
}

TEST(OverlayWidget, TapWithoutAHintOpensTheAssistant) {
  OverlayRig rig;
  rig.addHost();
  rig.overlay->tapFigure();
  EXPECT_EQ(rig.opened, 1);
  ASSERT_TRUE(rig.controller.figure().motionRequest());
  EXPECT_EQ(rig.controller.figure().motionRequest()->motion, TolMotion::openBulb);
}

TEST(OverlayWidget, BubbleGrowsWithOvershootAndClampedOpacity) {
  EXPECT_DOUBLE_EQ(tolBubbleScale(0), 0.7);
  EXPECT_DOUBLE_EQ(tolBubbleScale(1), 1.0);
  EXPECT_GT(tolBubbleScale(1.1), 1.0);
  EXPECT_EQ(tolBubbleOpacity(1.1), 1.0);
  EXPECT_EQ(tolBubbleOpacity(-0.1), 0.0);
}

// A new hint's bubble grows in; under reduced motion it stands at once.
TEST(OverlayWidget, ANewHintsBubbleGrowsInUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    std::optional<ReducedMotion> still;
    if (reduced) still.emplace();
    OverlayRig rig;
    rig.addHost();
    ASSERT_TRUE(rig.hints.service->showNow(hintOf(ui::TolHintKind::explanation, QStringLiteral("grow_case"))));
    drainEvents();
    ASSERT_TRUE(rig.overlay->bubble()->isVisible());
    EXPECT_EQ(rig.overlay->bubble()->growing(), !reduced);
    // The buttons stay where they are for the clicks that follow.
    EXPECT_NE(rig.button("tol_hint_dismiss"), nullptr);
  }
}

TEST(OverlayWidget, BuildsWithoutARunningTimer) {
  OverlayRig rig(false);
  EXPECT_FALSE(rig.overlay->timersRunning());
  EXPECT_FALSE(rig.overlay->periodicChecksRunning());
  rig.window.show();
  drainEvents();
  EXPECT_TRUE(rig.overlay->periodicChecksRunning());
}

TEST(OverlayWidget, WarningsStartleAtMostOnceInTenSeconds) {
  OverlayRig rig;
  rig.addHost();
  QList<TolMotion> motions;
  QObject::connect(&rig.controller.figure(), &TolFigureSignals::motionRequestChanged, [&] {
    if (const auto r = rig.controller.figure().motionRequest()) motions << r->motion;
  });
  rig.hints.service->countWarning();
  rig.hints.advanceSeconds(5);
  rig.hints.service->countWarning();
  ASSERT_EQ(motions.size(), 1);
  rig.hints.advanceSeconds(6);
  rig.hints.service->countWarning();
  ASSERT_EQ(motions.size(), 2);
  EXPECT_NE(motions[0], motions[1]);
  const QList<TolMotion> startles = {TolMotion::errorStartle, TolMotion::errorFlinch, TolMotion::errorScratch};
  EXPECT_TRUE(startles.contains(motions[0]));
  EXPECT_TRUE(startles.contains(motions[1]));
}

TEST(OverlayWidget, DoneSignalFliesToTheMiddleUnlessMotionIsReduced) {
  {
    OverlayRig rig;
    rig.addHost();
    rig.controller.bumpDoneCounter();
    drainEvents();
    EXPECT_TRUE(rig.overlay->celebrating());
    EXPECT_EQ(rig.overlay->target(), std::optional<QPointF>(QPointF(612, 372)));
  }
  {
    ReducedMotion reduced;
    OverlayRig rig;
    rig.addHost();
    rig.controller.bumpDoneCounter();
    drainEvents();
    EXPECT_FALSE(rig.overlay->celebrating());
    EXPECT_FALSE(rig.overlay->target());
    ASSERT_TRUE(rig.controller.figure().motionRequest());
    const TolMotion m = rig.controller.figure().motionRequest()->motion;
    EXPECT_TRUE(m == TolMotion::doneConfetti || m == TolMotion::doneCheck);
  }
}

// The page's label and input in the figure's home corner: the figure stands
// beside them, inside the window, and moves on when a label appears later
// where it stands.
TEST(OverlayWidget, AtRestTheFigureCoversNoLabelOrInputOfThePage) {
  ReducedMotion still;  // the figure moves at once
  OverlayRig rig;
  auto* label = new QLabel(QStringLiteral("Beschreibung"), &rig.window);
  label->setGeometry(16, 742, 240, 20);
  auto* input = new QLineEdit(&rig.window);
  input->setGeometry(16, 764, 240, 30);
  // The kit's own text and icon above them.
  auto* heading = new ui::AppText(QStringLiteral("Notizen"), {}, &rig.window);
  heading->setGeometry(40, 714, 120, 24);
  auto* icon = new ui::AppIcon(ui::icons::close, 20, std::nullopt, &rig.window);
  icon->setGeometry(16, 716, 20, 20);
  for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(input), static_cast<QWidget*>(heading),
                     static_cast<QWidget*>(icon)})
    w->show();
  rig.overlay->raise();
  rig.addHost();
  auto textOf = [](const QLabel* l) {
    return l->style()->itemTextRect(l->fontMetrics(), l->geometry(), int(l->alignment()), true, l->text());
  };
  auto covers = [&](const QRect& r) { return rig.overlay->figureRect().intersects(QRectF(r)); };
  ASSERT_TRUE(rig.overlay->figure()->isVisible());
  EXPECT_FALSE(covers(textOf(label)));
  EXPECT_FALSE(covers(input->geometry()));
  EXPECT_FALSE(covers(heading->geometry()));
  EXPECT_FALSE(covers(icon->geometry()));
  EXPECT_TRUE(QRectF(rig.window.rect()).contains(rig.overlay->figureRect()));
  EXPECT_EQ(rig.overlay->figure()->parentWidget()->geometry(), rig.overlay->figureRect().toRect());

  auto* later = new QLabel(QStringLiteral("Beruf"), &rig.window);
  const QRect standing = rig.overlay->figureRect().toRect();
  later->setGeometry(standing.left(), standing.center().y(), 200, 20);
  later->show();
  EXPECT_TRUE(rig.overlay->roomCheckPending());
  EXPECT_TRUE(ui::testing::waitUntil([&] { return !covers(textOf(later)); }));
  EXPECT_FALSE(covers(textOf(label)));
  EXPECT_FALSE(covers(input->geometry()));
}

// The kit's choice chips ("Normal", "Hoch") and other painted controls that
// take a click count as controls: the figure stands beside them, not on one.
TEST(OverlayWidget, AtRestTheFigureCoversNoChoiceChip) {
  ReducedMotion still;  // the figure moves at once
  OverlayRig rig;
  QList<QWidget*> chips;
  int left = 16;
  for (const char* label : {"Normal", "Hoch"}) {
    auto* chip = new ui::ChoiceChip(ui::ChoiceChip::Kind::plain, QString::fromUtf8(label), false, [] {}, &rig.window);
    chip->setGeometry(left, 730, 64, 32);
    chip->show();
    chips << chip;
    left += 72;
  }
  rig.overlay->raise();
  rig.addHost();
  ASSERT_TRUE(rig.overlay->figure()->isVisible());
  for (const QWidget* chip : chips)
    EXPECT_FALSE(rig.overlay->figureRect().intersects(QRectF(chip->geometry())))
        << "the figure stands on \"" << static_cast<const ui::ChoiceChip*>(chip)->label().toStdString() << "\"";
  EXPECT_TRUE(QRectF(rig.window.rect()).contains(rig.overlay->figureRect()));
}

// The mouse moving anywhere in the window, heard by the native window as
// the platform hands it over, turns the figure's eyes towards it.
TEST(OverlayWidget, TheFigureLooksAtTheMouseMovingOverThePage) {
  OverlayRig rig;
  rig.addHost();
  QWindow* native = rig.window.windowHandle();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(rig.overlay->figure()->gaze(), QPointF());
  const QPoint at(1000, 100);  // far up and to the right of the figure in its corner
  const QPointF global = rig.window.mapToGlobal(QPointF(at));
  QMouseEvent move(QEvent::MouseMove, QPointF(at), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(native, &move);
  drainEvents();
  EXPECT_EQ(rig.controller.figure().pointer(), std::optional<QPointF>(global));
  const QPointF gaze = rig.overlay->figure()->gaze();
  EXPECT_GT(gaze.x(), 1.0);
  EXPECT_LT(gaze.y(), -1.0);
}

// Two massages in a row never play the same style, also with the same
// draw of the random source (the first walk's request is gone by then).
TEST(OverlayWidget, ASecondMassageTakesAnotherStyleThanTheFirst) {
  OverlayRig rig;
  rig.addHost();
  QList<TolMassageStyle> played;
  for (int walk = 0; walk < 2; ++walk) {
    rig.overlay->startMassageWalk();
    ASSERT_TRUE(rig.overlay->target());
    // The massage begins once the figure has walked up (650 ms).
    ::tolvane::testing::runEventsUntil([&] { return rig.controller.figure().massageRequest().has_value(); }, 5000);
    ASSERT_TRUE(rig.controller.figure().massageRequest()) << "walk " << walk;
    played << rig.controller.figure().massageRequest()->style;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&rig.window, &press);
    ASSERT_FALSE(rig.controller.figure().massageRequest());
  }
  EXPECT_NE(played[0], played[1]);
}

TEST(OverlayWidget, KeyPressEndsAMassageWalk) {
  OverlayRig rig;
  rig.addHost();
  rig.overlay->startMassageWalk();
  ASSERT_TRUE(rig.overlay->target());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&rig.window, &press);
  EXPECT_FALSE(rig.overlay->target());
  EXPECT_FALSE(rig.controller.figure().massageRequest());
}

}  // namespace
}  // namespace tolvane::help

namespace tolvane::help {
namespace {

// The drawn layer over a plain window: the figure's pixels in its corner,
// the bubble's primary card above it, nothing painted elsewhere.
TEST(OverlayWidget, DrawsFigureAndBubble) {
  ReducedMotion still;  // the bubble as it stands once grown in
  OverlayRig rig;
  rig.addHost();
  ui::TolHint hint = hintOf(ui::TolHintKind::explanation, QStringLiteral("drawn_case"));
  hint.text = QStringLiteral("Hier legst du neue Termine an.");
  ASSERT_TRUE(rig.hints.service->showNow(hint));
  drainEvents();
  QPalette palette = rig.window.palette();
  palette.setColor(QPalette::Window, Qt::white);
  rig.window.setPalette(palette);
  rig.window.setAutoFillBackground(true);
  const QImage image = rig.window.grab().toImage();
  ui::testing::maybeSaveImage(image, QStringLiteral("guide_overlay"));
  const QColor primary = ui::themeOf(&rig.window).colors.primary;
  const QRect bubble = rig.overlay->bubble()->geometry();
  EXPECT_LT(ui::testing::colorDistance(image.pixelColor(bubble.left() + TolHintBubbleView::kShadow + 4, bubble.center().y()), primary), 30);
  const QRect figure = rig.overlay->figureRect().toRect();
  int inked = 0;
  for (int y = figure.top(); y <= figure.bottom(); ++y)
    for (int x = figure.left(); x <= figure.right(); ++x)
      if (ui::testing::colorDistance(image.pixelColor(x, y), Qt::white) > 40) ++inked;
  EXPECT_GT(inked, figure.width() * figure.height() / 5);
  EXPECT_LT(ui::testing::colorDistance(image.pixelColor(640, 300), Qt::white), 5);
}

}  // namespace
}  // namespace tolvane::help

namespace tolvane::help {
namespace {

// An opening while the panel shows (the feedback entry of a page, say)
// brings a panel of its own: the window holds what the new request asks for.
TEST(OverlayWidget, AnOpeningWhileThePanelShowsFillsTheWindowAnew) {
  OverlayRig rig;
  rig.addHost();
  QList<HelpPanelRequest> built;
  rig.overlay->setChatContentFactory([&built](const HelpPanelRequest& request) -> QWidget* {
    built << request;
    auto* page = new QLabel(request.opensFeedback ? QStringLiteral("feedback") : QStringLiteral("chat"));
    page->setObjectName(QStringLiteral("panel_content"));
    return page;
  });
  installHelpOpener(rig.controller);
  const auto openerGone = qScopeGuard([] {
    shell::setHelpAssistantOpener({});
    shell::setHelpPanelPresence({});
  });
  QWidget screen;
  ui::launch(shell::openHelpWithContext(&screen), &screen);
  drainEvents();
  ASSERT_NE(rig.overlay->chatWindow(), nullptr);
  ASSERT_EQ(built.size(), 1);
  shell::HelpOptions feedback;
  feedback.flag = true;
  ui::launch(shell::openHelpWithContext(&screen, feedback), &screen);
  drainEvents();
  ASSERT_NE(rig.overlay->chatWindow(), nullptr);
  ASSERT_EQ(built.size(), 2) << "the second opening gets a panel of its own";
  EXPECT_TRUE(built.last().opensFeedback);
  const QList<QLabel*> shown = rig.overlay->chatWindow()->findChildren<QLabel*>(QStringLiteral("panel_content"));
  QStringList texts;
  for (QLabel* label : shown) texts << label->text();
  EXPECT_EQ(texts, QStringList{QStringLiteral("feedback")}) << texts.join(QStringLiteral(", ")).toStdString();
  rig.controller.stopUtterance();
  drainEvents();
}

TEST(OverlayWidget, OpenPanelShowsTheChatWindowAboveTheFigure) {
  OverlayRig rig;
  rig.addHost();
  rig.controller.showHelpPanel({});
  drainEvents();
  ASSERT_NE(rig.overlay->chatWindow(), nullptr);
  EXPECT_FALSE(rig.overlay->chatWindow()->docked());
  EXPECT_EQ(rig.overlay->chatWindow()->geometry(), QRect(12, 80, 420, 640));
  EXPECT_TRUE(rig.overlay->mask().contains(QPoint(200, 400)));
  EXPECT_TRUE(rig.overlay->figure()->isVisible());  // a wide window keeps the figure
  rig.controller.stopUtterance();
  drainEvents();
  EXPECT_EQ(rig.overlay->chatWindow(), nullptr);
  EXPECT_FALSE(rig.overlay->mask().contains(QPoint(200, 400)));
}

}  // namespace
}  // namespace tolvane::help

namespace tolvane::help {
namespace {

TEST(OverlayWidget, ScrollingDownInANarrowWindowHidesTheFigure) {
  OverlayRig rig;
  rig.window.resize(400, 800);
  auto* area = new QScrollArea(&rig.window);
  auto* tall = new QWidget;
  tall->setMinimumSize(380, 3000);
  area->setWidget(tall);
  area->setGeometry(0, 0, 400, 800);
  area->show();
  rig.overlay->setGeometry(rig.window.rect());
  rig.overlay->raise();
  rig.addHost();
  ASSERT_TRUE(rig.overlay->figure()->isVisible());

  auto wheel = [&](int dy) {
    QWheelEvent e(QPointF(200, 400), QPointF(200, 400), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &e);
    drainEvents();
  };
  wheel(-120);  // towards the end
  EXPECT_TRUE(rig.controller.hiddenByScroll());
  EXPECT_FALSE(rig.overlay->figure()->isVisible());
  wheel(120);
  EXPECT_FALSE(rig.controller.hiddenByScroll());
  EXPECT_TRUE(rig.overlay->figure()->isVisible());

  // Back up at the very end of the content: it stays hidden.
  wheel(-120);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  wheel(120);
  EXPECT_TRUE(rig.controller.hiddenByScroll());

  // A wide window never hides it.
  rig.controller.setHiddenByScroll(false);
  rig.window.resize(1280, 800);
  rig.overlay->setGeometry(rig.window.rect());
  area->setGeometry(0, 0, 1280, 800);
  wheel(-120);
  EXPECT_FALSE(rig.controller.hiddenByScroll());
}

}  // namespace
}  // namespace tolvane::help
