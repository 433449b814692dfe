// The chat window frame: docked placement and its resize clamp, Escape
// and the close rules (at value 0 or with reduced motion the utterance
// ends at once; otherwise after the close animation), minimising only
// when docked, and a fresh key for every utterance.

#include "HelpTestSupport.h"
#include "UiTestSupport.h"
#include "help/overlay/HelpChatWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::drainEvents;
using ::tolvane::ui::testing::ReducedMotion;
using ::tolvane::ui::testing::waitUntil;

struct ChatRig {
  // Declared first and so destroyed last: the controller's clock, store and timers all reach into
  // it.
  testing::HintRig hints;
  AssistantController controller;
  QWidget overlay;
  ChatRig() {
    controller.setClock([this] { return hints.now; });
    controller.setPreferenceStore([this] { return hints.store.get(); });
    controller.setStartTimer(hints.timers.start());
    overlay.resize(1280, 800);
    // Starts the utterance whose sequence number names the window and whose end the close tests
    // wait for.
    controller.showHelpPanel({});
  }
  std::unique_ptr<HelpChatWindow> window(bool docked) {
    // The overlay is the Qt parent, yet the caller owns the window. Each test therefore declares
    // the rig first, so the window goes before the overlay and is not deleted twice.
    auto w = std::make_unique<HelpChatWindow>(controller, docked, &overlay);
    w->setContent(new QLabel(QStringLiteral("Wie kann ich helfen?")));
    w->place(overlay.size(), {}, 0, QRectF(12, 732, 56, 56), TolCorner::bottomLeft);
    // Passing the window as context ends the connection when it is destroyed.
    QObject::connect(&controller, &AssistantController::changed, w.get(), &HelpChatWindow::sync);
    overlay.show();
    return w;
  }
};

TEST(ChatWindow, DockedPlacementAndResizeClamp) {
  EXPECT_EQ(chatDockedRect({400, 800}, 0, 0.62), QRectF(0, 304, 400, 496));
  // The 300 is taken off the bottom first: half of the remaining 500 gives a height of 250, and
  // the top lands at 250.
  EXPECT_EQ(chatDockedRect({400, 800}, 300, 0.5), QRectF(0, 250, 400, 250));
  struct Case {
    double fraction, dy, height, expected;
  };
  const Case cases[] = {
      {0.62, -80, 800, 0.72},  // dragging the top edge up grows it
      {0.62, 400, 800, 0.35},
      {0.62, -800, 800, 0.92},
      {0.62, 50, 0, 0.62},     // no height: unchanged
  };
  // The result is fraction − dy / height, held between 0.35 and 0.92: 0.62 + 80 / 800 = 0.72,
  // whereas dragging down by 400 would give 0.12 and stops at 0.35.
  for (const Case& c : cases) EXPECT_NEAR(chatDockedFractionAfterDrag(c.fraction, c.dy, c.height), c.expected, 1e-9);

  ChatRig rig;
  auto w = rig.window(true);
  w->dragTopEdgeBy(-2000);
  EXPECT_DOUBLE_EQ(rig.controller.panelRatio(), 0.92);
}

TEST(ChatWindow, FreshKeyPerUtteranceAndMinimiseOnlyDocked) {
  ChatRig rig;
  auto floating = rig.window(false);
  EXPECT_EQ(floating->objectName(), QStringLiteral("help_chat_%1").arg(rig.controller.utteranceSequence()));
  // The bottom edge at 80 + 640 = 720 leaves 12 above the rectangle at 732 given to place(); both
  // left edges are at 12.
  EXPECT_EQ(floating->geometry(), QRect(12, 80, 420, 640));
  floating->minimise();
  EXPECT_FALSE(rig.controller.utteranceHidden());
  floating.reset();

  auto docked = rig.window(true);
  docked->minimise();
  EXPECT_TRUE(rig.controller.utteranceHidden());
  rig.controller.resumeUtterance();
  const int before = rig.controller.utteranceSequence();
  rig.controller.showHelpPanel({});
  drainEvents();
  EXPECT_NE(rig.controller.utteranceSequence(), before);
  // The same window object takes the new key; it isn't built again.
  EXPECT_EQ(docked->objectName(), QStringLiteral("help_chat_%1").arg(rig.controller.utteranceSequence()));
}

TEST(ChatWindow, FloatingDragKeepsInsideAndRemembers) {
  ChatRig rig;
  auto w = rig.window(false);
  w->dragBy({5000, 5000});
  ASSERT_TRUE(rig.controller.panelPosition());
  // 1280 − 420 = 860 and 800 − 640 = 160: the window stops with its lower right corner in the
  // overlay's.
  EXPECT_EQ(*rig.controller.panelPosition(), QPointF(860, 160));
}

TEST(ChatWindow, CloseRules) {
  {
    // With reduced motion Escape ends the utterance at once.
    ReducedMotion reduced;
    ChatRig rig;
    auto w = rig.window(false);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &esc);
    EXPECT_TRUE(esc.isAccepted());
    drainEvents();
    EXPECT_FALSE(rig.controller.utterance());
  }
  {
    ChatRig rig;
    auto w = rig.window(false);
    // The opening must be over first: at value 0 the close would end the utterance at once and
    // leave no closing state to see.
    ASSERT_TRUE(waitUntil([&] { return !w->animating(); }, 3000));
    EXPECT_DOUBLE_EQ(w->animationValue(), 1.0);
    rig.controller.finishUtterance();
    drainEvents();
    EXPECT_TRUE(w->closing());
    EXPECT_TRUE(rig.controller.utterance());  // still closing
    ASSERT_TRUE(waitUntil([&] { return !rig.controller.utterance(); }, 3000));
  }
  EXPECT_NEAR(chatOpenProgress(0.5), 0.5, 0.05);
  EXPECT_LT(chatCloseProgress(0.5), 0.5);  // slow start, fast end
}

}  // namespace
}  // namespace tolvane::help
