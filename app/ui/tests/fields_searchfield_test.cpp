// The search field widget: the completion bubble and its keys, the submit
// guard, Ctrl+F and the repeated-search timer, on the offscreen platform.
#include "FakeServices.h"
#include "UiTestSupport.h"
#include "ui/KitServices.h"
#include "ui/fields/AppSearchField.h"
#include "ui/guide/ExplainedArea.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Here a name counts as known only if the whole text equals an entry, ignoring case. That is
// enough for these tests: an accepted "Manfred" is known, so no new completion is offered for it
// and the next Enter can reach the submit guard.
class Names : public FirstNameSource {
 public:
  QStringList male{QStringLiteral("Manfred"), QStringLiteral("Max")};
  QStringList female{QStringLiteral("Maria")};
  const QStringList& maleFirstNames() const override { return male; }
  const QStringList& femaleFirstNames() const override { return female; }
  bool isMaleFirstName(const QString& n) const override { return male.contains(n, Qt::CaseInsensitive); }
  bool isFemaleFirstName(const QString& n) const override { return female.contains(n, Qt::CaseInsensitive); }
};

struct SearchFieldFixture : ::testing::Test {
  QWidget window;
  TextController controller;
  Names names;
  NameSuggestions suggestions{names};
  // The clock the field reads for its submit guard. It stands still until a test moves it, so the
  // guard does not depend on how fast the test runs.
  qint64 now = 10000;
  QStringList submitted;
  AppSearchField* field = nullptr;
  QLineEdit* other = nullptr;

  // To be called once, before anything else touches the field. The layout hands the field and the
  // second line edit over to the window, which then owns them; a widget can hold just one layout,
  // so a second call would not work.
  void build(bool withCompleter) {
    auto* col = new QVBoxLayout(&window);
    AppSearchFieldParams p;
    p.controller = &controller;
    p.onSubmitted = [this](const QString& t) { submitted << t; };
    if (withCompleter) p.completer = [this](const QString& t) { return suggestions.completeLastWord(t); };
    p.nowMs = [this] { return now; };
    p.explanation = QStringLiteral("Findet Patienten nach Name.");
    field = new AppSearchField(p);
    col->addWidget(field);
    other = new QLineEdit();
    col->addWidget(other);
    col->addStretch();
    window.resize(420, 260);
    window.show();
    // A widget has the keyboard focus only while its window is active, so the window is activated
    // before the focus is set.
    QApplication::setActiveWindow(&window);
    field->lineEdit()->setFocus(Qt::OtherFocusReason);
    drainEvents();
  }
  // Sends one key press per character straight to the line edit. The key code is 0, so it is the
  // event's text that inserts the character and not a special key.
  void type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field->lineEdit(), &press);
    }
    drainEvents();
  }
  // Returns whether the key was consumed. Qt passes an unaccepted key event on to the parent
  // widgets, so false means that none of them took it.
  bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(field->lineEdit(), &press);
    drainEvents();
    return press.isAccepted();
  }
};

TEST_F(SearchFieldFixture, TheBubbleFollowsTheFieldAndTabTakesIt) {
  build(true);
  type(QStringLiteral("Berg ma"));
  ASSERT_NE(field->bubble(), nullptr);
  CompletionBubble* bubble = field->bubble();
  // The bubble is a child of the window and not of the field, because Qt clips children to their
  // parent and the bubble lies below the field.
  EXPECT_EQ(bubble->parentWidget(), &window);
  EXPECT_EQ(bubble->text(), QStringLiteral("Berg Manfred"));
  EXPECT_EQ(bubble->row()->objectName(), QStringLiteral("search_completion"));
  // The field's position is converted to window coordinates, the ones the bubble's geometry uses.
  const QRect fieldRect(field->mapTo(&window, QPoint(0, 0)), field->size());
  // QRect::bottom() is the last row inside the rectangle, so the + 1 leads to the first row below
  // the field and the 8 is the gap.
  EXPECT_EQ(bubble->geometry().top(), fieldRect.bottom() + 1 + 8);
  EXPECT_EQ(bubble->width(), field->width());
  // Jumps to the end of the fade instead of waiting; a half transparent bubble would mix its
  // colour with the background in the image below.
  bubble->fade()->setCurrentTime(CompletionBubble::kFadeMs);  // fully faded in
  const QImage image = renderWidget(window);
  maybeSaveImage(image, QStringLiteral("search_field_bubble"));
  const QPoint inBubble = bubble->geometry().topLeft() + QPoint(bubble->width() / 2, CompletionBubble::kHeight / 2);
  EXPECT_LT(colorDistance(image.pixelColor(inBubble), secondaryColor(&window)), 40);

  key(Qt::Key_Tab);
  EXPECT_EQ(controller.text(), QStringLiteral("Berg Manfred"));
  // The cursor stands at the end: "Berg Manfred" has 12 characters.
  EXPECT_EQ(field->lineEdit()->cursorPosition(), 12);
  EXPECT_TRUE(field->lineEdit()->hasFocus());  // the Tab did not move the focus
  EXPECT_EQ(field->bubble(), nullptr);
  EXPECT_TRUE(submitted.isEmpty());
}

// The completion is taken at 10000. The Enter at 10100 falls inside the guard and is dropped; the
// one at 10300 comes 300 ms after the acceptance and submits.
TEST_F(SearchFieldFixture, EnterAcceptsWithoutSubmittingThenSubmitsAfterTheGuard) {
  build(true);
  type(QStringLiteral("ma"));
  ASSERT_NE(field->bubble(), nullptr);
  key(Qt::Key_Return);
  EXPECT_EQ(controller.text(), QStringLiteral("Manfred"));
  EXPECT_TRUE(submitted.isEmpty());
  now += 100;
  key(Qt::Key_Enter);  // numpad Enter shortly after: the same press, ignored
  EXPECT_TRUE(submitted.isEmpty());
  now += 200;
  key(Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{QStringLiteral("Manfred")});
}

TEST_F(SearchFieldFixture, EscapeHidesAndOneMoreLetterOffersAgain) {
  build(true);
  type(QStringLiteral("ma"));
  ASSERT_NE(field->bubble(), nullptr);
  // Escape is consumed while the bubble is open, so it does not reach the page as well.
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(field->bubble(), nullptr);
  EXPECT_EQ(controller.text(), QStringLiteral("ma"));
  type(QStringLiteral("r"));
  ASSERT_NE(field->bubble(), nullptr);
  EXPECT_EQ(field->bubble()->text(), QStringLiteral("Maria"));
}

TEST_F(SearchFieldFixture, TheBubbleFadesInAndOutOverTwoHundredMilliseconds) {
  build(true);
  type(QStringLiteral("ma"));
  // A QPointer turns null when its object is deleted, which is how the test later sees that the
  // bubble is really gone.
  QPointer<CompletionBubble> bubble = field->bubble();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->fade()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(bubble->fade()->duration(), CompletionBubble::kFadeMs);
  // Halfway through, the opacity is just required to lie between the ends, so the curve of the
  // fade is left open.
  bubble->fade()->setCurrentTime(CompletionBubble::kFadeMs / 2);
  EXPECT_GT(bubble->opacity(), 0.0);
  EXPECT_LT(bubble->opacity(), 1.0);
  bubble->fade()->setCurrentTime(CompletionBubble::kFadeMs);
  EXPECT_DOUBLE_EQ(bubble->opacity(), 1.0);

  // Closing: the field lets go at once; the fading bubble takes no taps and
  // goes when its fade has run out.
  EXPECT_TRUE(key(Qt::Key_Escape));
  // The field already reports no bubble while the object itself still exists and fades out, so the
  // two have to be checked separately.
  EXPECT_EQ(field->bubble(), nullptr);
  ASSERT_NE(bubble, nullptr);
  EXPECT_TRUE(bubble->closing());
  EXPECT_TRUE(bubble->row()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(bubble->fade()->state(), QAbstractAnimation::Running);
  // Runs the closing fade to its end; the events are drained before the pointer is read, so that a
  // deletion queued at that point has taken place.
  bubble->fade()->setCurrentTime(bubble->fade()->duration());
  drainEvents();
  EXPECT_EQ(bubble, nullptr);
  EXPECT_EQ(controller.text(), QStringLiteral("ma"));
}

// The setting has to be in force before the bubble is created and lasts until the end of the test.
// The bubble is then fully opaque from the start, without a running fade, and is gone right after
// Escape.
TEST_F(SearchFieldFixture, UnderReduceMotionTheBubbleAppearsAndGoesAtOnce) {
  ReducedMotion reduced;
  build(true);
  type(QStringLiteral("ma"));
  QPointer<CompletionBubble> bubble = field->bubble();
  ASSERT_NE(bubble, nullptr);
  EXPECT_DOUBLE_EQ(bubble->opacity(), 1.0);
  EXPECT_NE(bubble->fade()->state(), QAbstractAnimation::Running);
  key(Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(bubble, nullptr);
}

// A click on the bubble may take the focus from the line edit first. If losing the focus closed
// the bubble at once, the row would be gone before the mouse button is released and the click
// would be lost.
TEST_F(SearchFieldFixture, AClickWithinTheFocusLossDelayStillAccepts) {
  build(true);
  type(QStringLiteral("ma"));
  other->setFocus(Qt::OtherFocusReason);
  drainEvents();
  ASSERT_NE(field->bubble(), nullptr);  // still there until the delay ran out
  QWidget* row = field->bubble()->row();
  // The centre of the row in its own coordinates, as a mouse event expects; the global position is
  // derived from it.
  const QPointF c(row->width() / 2.0, row->height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, c, row->mapToGlobal(c), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(row, &release);
  drainEvents();
  EXPECT_EQ(controller.text(), QStringLiteral("Manfred"));
}

TEST_F(SearchFieldFixture, TheFocusLossDelayClosesTheBubble) {
  build(true);
  type(QStringLiteral("ma"));
  other->setFocus(Qt::OtherFocusReason);
  drainEvents();
  // Called directly in place of waiting for the delay, which keeps the test independent of real
  // time.
  field->focusLossDelayElapsed();
  drainEvents();
  EXPECT_EQ(field->bubble(), nullptr);
}

// No completion was accepted, so no guard is running and the first Enter submits the text as
// typed.
TEST_F(SearchFieldFixture, WithoutCompleterNoHintAndKeysPass) {
  build(false);
  type(QStringLiteral("ma"));
  EXPECT_EQ(field->bubble(), nullptr);
  key(Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList{QStringLiteral("ma")});
  EXPECT_FALSE(key(Qt::Key_Escape));  // not consumed: the page may use it
}

TEST_F(SearchFieldFixture, CtrlFFocusesAndSelectsAll) {
  build(false);
  type(QStringLiteral("Berg"));
  // The focus is moved away first; otherwise the check below would pass without the shortcut doing
  // anything.
  other->setFocus(Qt::OtherFocusReason);
  drainEvents();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  // The event goes straight to the registry and not to a widget, so this tests the field's
  // registration there.
  EXPECT_TRUE(ShortcutRegistry::instance().handleKeyEvent(press));
  EXPECT_TRUE(field->lineEdit()->hasFocus());
  EXPECT_EQ(field->lineEdit()->selectedText(), QStringLiteral("Berg"));
  auto* area = field->findChild<ExplainedArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->title(), QStringLiteral("Suchen"));
}

TEST_F(SearchFieldFixture, TheRepeatedSearchTimerReportsToTheHintService) {
  // Shared with the kit, so the test can still read what was reported.
  auto hints = std::make_shared<FakeHintService>();
  // Set up before the field is built and kept until the end of the test, so the fake service is in
  // place whenever the field looks for it.
  KitServicesScope kit({.hints = hints});
  build(false);
  for (const char* q : {"ab", "cd", "ef", "gh"}) {
    controller.setText(QString::fromUtf8(q));
    EXPECT_TRUE(field->searchHintPending());
    // Stands in for the timer running out. The four searches are 1000 ms apart on the test clock
    // and unrelated to each other, so the fourth one raises the single hint expected below.
    field->searchHintDelayElapsed();
    now += 1000;
  }
  EXPECT_EQ(hints->shown.size(), 1);
  controller.setText(QStringLiteral("gh "));  // the reported text, trimmed: no new timer
  EXPECT_FALSE(field->searchHintPending());
}

}  // namespace
