// The help panel as drawn: the typing bubble while a question runs (its
// animation all white), "Senden" then disabled, bold runs between "**",
// a reply typed out without its buttons until it is whole, and the
// header's way back.
#include "help/centre/HelpCenterPanel.h"
#include "help/centre/HelpLoaderAnimation.h"
#include "help/chat/SmallTalk.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include "UiTestSupport.h"
#include "ui/tests/support/ToastsByKind.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using PanelToasts = tolvane::testing::ToastsByKind;

// Shows the real panel while the test plays its backend and its clock. open() hands the panel
// services that keep their callbacks here: a question leaves its reply in replies, a repeating
// timer its step in ticks, and nothing moves on until the test calls one of them. Widgets are
// built and changed through the event loop, so events are drained after a step before the tests
// look for a widget. The services point into the rig, which therefore has to be declared before
// the panel and outlive it.
struct PanelRig {
  AssistantController controller;
  // One callback per question sent, so its size also tells how many went out.
  QList<HelpConversation::Reply> replies;
  QList<std::function<void()>> ticks;
  // Read anew at each call; false lets replies be typed out.
  bool reduce = false;

  // Each call makes a new chat store, so a panel opened later in the same test starts without the
  // earlier chat.
  std::unique_ptr<HelpCenterPanel> open(HelpPanelRequest request = {}) {
    HelpCenterPanelViewModel::Services s;
    s.store = std::make_shared<HelpChatStore>();
    // No patient in this practice: the list is there and empty.
    s.patientList = [] { return std::optional<Stream<PatientItems>>(Stream<PatientItems>::value(PatientItems{})); };
    s.ask = [this](HelpAssistantQuestion, HelpConversation::Reply done) { replies.append(std::move(done)); };
    s.controller = &controller;
    s.reduceMotion = [this] { return reduce; };
    // The delay is ignored. Steps of repeating timers are kept for the test to call; a single-shot
    // callback is dropped and never fires.
    s.startTimer = [this](int, bool repeating, std::function<void()> fire) {
      if (repeating) ticks.append(std::move(fire));
      return ChatReveal::Cancel{};
    };
    auto panel = std::make_unique<HelpCenterPanel>(std::move(request), std::move(s), std::make_shared<PanelToasts>());
    panel->resize(420, 620);
    panel->show();
    ui::testing::drainEvents();
    return panel;
  }
  // sendMessage() takes no text, so the field has to be filled first. It is called directly, which
  // leaves the state of the send button out of it.
  void ask(HelpCenterPanel& panel, const QString& text) {
    panel.input()->setText(text);
    panel.state().sendMessage();
    ui::testing::drainEvents();
  }
};

// The help view's menu in the panel beside the figure (about 400 wide):
// every entry shows its whole label; where one row is too narrow for all
// three they stand one below the other.
TEST(HelpPanelTest, TheMenuEntriesShowTheirWholeLabels) {
  PanelRig rig;
  // The rig's own width, a narrower one and one with room to spare, each with a new panel.
  for (const int width : {420, 380, 700}) {
    auto panel = rig.open();
    panel->resize(width, 620);
    ui::testing::drainEvents();
    for (const char* key : {"help_entry_feedback", "help_entry_shortcuts", "help_entry_videos"}) {
      auto* entry = panel->findChild<QWidget*>(QString::fromLatin1(key));
      ASSERT_NE(entry, nullptr) << key;
      ASSERT_TRUE(entry->isVisible()) << key;
      // A widget narrower than its size hint has too little room for its label. The two checks
      // below map its left and right edge into the panel, so an entry that is wide enough but
      // sticks out fails too.
      EXPECT_GE(entry->width(), entry->sizeHint().width()) << key << " is cut at a panel of " << width;
      EXPECT_GE(entry->mapTo(panel.get(), QPoint(0, 0)).x(), 0) << key;
      EXPECT_LE(entry->mapTo(panel.get(), QPoint(entry->width(), 0)).x(), width) << key;
    }
  }
}

TEST(HelpPanelTest, WhileAQuestionRunsTheListEndsWithTheWhiteTypingBubble) {
  PanelRig rig;
  auto panel = rig.open();
  rig.ask(*panel, QStringLiteral("Wie drucke ich den Tagesplan?"));
  // The question is out at once because the patient list is there and empty; the bubble then stays
  // until the test calls the reply.
  ASSERT_EQ(rig.replies.size(), 1);
  EXPECT_TRUE(panel->showsBusyBubble());
  EXPECT_FALSE(panel->sendButton()->isEnabled());
  // No value stands for a question that got no answer: the chat then ends with the failure text
  // and can send again.
  rig.replies[0](std::nullopt);
  ui::testing::drainEvents();
  EXPECT_FALSE(panel->showsBusyBubble());
  EXPECT_TRUE(panel->sendButton()->isEnabled());
  EXPECT_EQ(panel->state().messages().last()->text, helpAssistantFailureText());

  HelpLoaderFrames frames;
  ASSERT_TRUE(frames.valid());
  ASSERT_GT(frames.frameCount(), 1);
  // The first frame, one a third of the way in and the last; of 60 frames these would be 0, 20 and
  // 59.
  for (int f : {0, frames.frameCount() / 3, frames.frameCount() - 1}) {
    const QImage image = frames.frame(f).convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Soft edges are left out: only pixels that are almost opaque have to be white.
        if (c.alpha() < 250) continue;
        ++drawn;
        EXPECT_EQ(c.rgb() & 0xFFFFFF, 0xFFFFFFu) << "frame " << f << " at " << x << "," << y;
        // The EXPECT above does not stop the test, so this ends it at the first wrong pixel
        // instead of reporting every one. QColor::rgb() always gives full alpha, so a white pixel
        // with alpha 252 passes as well.
        if (c.rgb() != 0xFFFFFFFF) return;
      }
    // Without a count of drawn pixels an empty frame would pass the colour check.
    EXPECT_GT(drawn, 50) << "frame " << f << " draws its dots";
  }
}

// The text falls into pieces at each "**" and every second one is bold. "a **b** c **d" gives a,
// b, c and d, so b is bold and so is d, whose run is never closed. Angle brackets are escaped, so
// markup in a reply shows as text.
TEST(HelpPanelTest, RunsBetweenDoubleAsterisksAreBold) {
  const struct {
    const char* text;
    const char* html;
  } cases[] = {
      {"Klick auf **Speichern**.", "Klick auf <span style=\"font-weight: 700\">Speichern</span>."},
      {"a **b** c **d", "a <span style=\"font-weight: 700\">b</span> c <span style=\"font-weight: 700\">d</span>"},
      {"<b>nicht</b>", "&lt;b&gt;nicht&lt;/b&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(bubbleHtml(QString::fromUtf8(c.text)), QString::fromUtf8(c.html)) << c.text;
}

TEST(HelpPanelTest, AReplyTypedOutShowsItsButtonOnlyWhenWhole) {
  PanelRig rig;
  auto panel = rig.open();
  rig.ask(*panel, QStringLiteral("Wo finde ich die Rechnungen?"));
  ASSERT_EQ(rig.replies.size(), 1);
  // The marker holds a target before the bar and the button's label after it.
  rig.replies[0](QStringLiteral("Unter **Abrechnung**. [[GOTO:abrechnung|Zur Abrechnung]]"));
  ui::testing::drainEvents();
  // Looks afresh at each call, since the button does not exist until the reply is whole.
  const auto gotoButton = [&] { return panel->findChild<QWidget*>(QStringLiteral("help_chat_goto")); };
  ASSERT_TRUE(panel->state().isTyping(panel->state().messages().last()));
  EXPECT_EQ(gotoButton(), nullptr);
  auto* reveal = panel->findChild<QLabel*>(QStringLiteral("help_chat_reveal"));
  ASSERT_NE(reveal, nullptr);
  ASSERT_FALSE(rig.ticks.isEmpty());
  // One step of the timer started last, called by hand, has to bring the first part of the text.
  rig.ticks.last()();
  ui::testing::drainEvents();
  EXPECT_FALSE(panel->state().shownText(panel->state().messages().last()).isEmpty());
  // A click on the bubble shows it whole, with its button.
  panel->state().stopTyping();
  ui::testing::drainEvents();
  EXPECT_NE(gotoButton(), nullptr);
}

TEST(HelpPanelTest, EscapeInTheQuestionFieldClosesThePanel) {
  PanelRig rig;
  int closed = 0;
  HelpChatWindowParams window;
  window.onClose = [&closed] { ++closed; };
  // Built by hand since open() takes no window parameters. Only the list and the controller are
  // set: nothing is asked or typed out here.
  HelpCenterPanelViewModel::Services s;
  s.patientList = [] { return std::optional<Stream<PatientItems>>(Stream<PatientItems>::value(PatientItems{})); };
  s.controller = &rig.controller;
  HelpCenterPanel panel({}, std::move(s), std::make_shared<PanelToasts>(), window);
  panel.show();
  ui::testing::drainEvents();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent() delivers before it returns and leaves the event with the caller, so it may live on
  // the stack and the count can be read right after.
  QApplication::sendEvent(panel.input(), &escape);
  EXPECT_EQ(closed, 1);
}

TEST(HelpPanelTest, TheWayBackLeadsFromTheVideosToTheChat) {
  PanelRig rig;
  auto panel = rig.open();
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("help_back")), nullptr);
  EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("help_header_tol")), nullptr);
  panel->state().showVideos();
  ui::testing::drainEvents();
  // Searched for after the events have run: the help view had no such button a moment ago.
  auto* back = panel->findChild<ui::IconActionButton*>(QStringLiteral("help_back"));
  ASSERT_NE(back, nullptr);
  back->click();
  ui::testing::drainEvents();
  EXPECT_EQ(panel->state().title(), QStringLiteral("Hilfe"));
  EXPECT_TRUE(panel->input()->isVisible());
}

// "Tastenkürzel": the panel Tol holds up steps aside while the overview is
// open and comes back after "Alles klar"; a panel already stepped aside
// stays so, and a panel without a guide only opens the overview. The
// overview takes the panel's fill.
TEST(HelpPanelTest, TheShortcutOverviewHidesTheUtteranceWhileItIsOpen) {
  // The state of the utterance before the panel's entry is clicked.
  enum class Before { up, hidden, none };
  const struct {
    Before before;
    bool hiddenWhileOpen;
    bool hiddenAfter;
  } cases[] = {{Before::up, true, false}, {Before::hidden, true, true}, {Before::none, false, false}};
  for (const auto& c : cases) {
    PanelRig rig;
    HelpPanelRequest request;
    // A colour unlikely to be anyone's default, so the dialog can have it only from the request.
    request.surface = QColor(0x12, 0x34, 0x56);
    if (c.before != Before::none) rig.controller.showHelpPanel(request);
    // Needs the call above: there has to be an utterance before it can be hidden.
    if (c.before == Before::hidden) rig.controller.suspendUtterance();
    auto panel = rig.open(request);
    auto* entry = panel->findChild<ui::AppButton*>(QStringLiteral("help_entry_shortcuts"));
    ASSERT_NE(entry, nullptr);
    entry->click();
    ui::testing::drainEvents();
    // Turns null when the dialog is deleted, so the check after confirm() holds whether it is
    // already gone or merely closed.
    QPointer<ui::AppDialog> dialog;
    for (auto* d : panel->findChildren<ui::AppDialog*>())
      if (!d->isClosed() && d->params().title == QStringLiteral("Tastenkürzel")) dialog = d;
    ASSERT_FALSE(dialog.isNull()) << int(c.before);
    EXPECT_EQ(dialog->params().backgroundColor, request.surface);
    EXPECT_EQ(rig.controller.utteranceHidden(), c.hiddenWhileOpen) << int(c.before);
    dialog->confirm();
    // The end is queued to the dialog ahead of its deletion: in order.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isNull() || dialog->isClosed());
    EXPECT_EQ(rig.controller.utteranceHidden(), c.hiddenAfter) << int(c.before);
    // Hiding is not ending: the utterance is still held, also where it stays hidden.
    EXPECT_EQ(rig.controller.utterance().has_value(), c.before != Before::none) << int(c.before);
  }
}

}  // namespace
}  // namespace tolvane::help
