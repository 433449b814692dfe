// The PIN entry dialog on the offscreen platform: digits only, the steps
// after the frame, the confirmation phase, the caller's error, cancelling,
// and the painted cells.

#include "access/pin/PinEntryDialog.h"
#include "access/pin/UnlockPin.h"

#include "AccessTestSupport.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QFrame>
#include <QScrollArea>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using testing::drainEvents;

// Each test drives a PinEntryPanel opened over an 800 by 600 host window. open() creates the panel
// and records its finished signal, type() feeds it digits, and drainEvents() lets the work the
// panel puts off past the current call run before anything is checked. How a dialog ended lands in
// results as one string, so an empty list means that it has not finished yet.
class PinEntryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    // A widget gets the keyboard focus only in the active window, so the hasFocus() expectations
    // depend on this call.
    QApplication::setActiveWindow(&window);
  }
  ui::PinEntryPanel* open(ui::PinEntryParams p) {
    ui::PinEntryPanel* d = ui::PinEntryPanel::open(&window, std::move(p));
    QObject::connect(d, &ui::PinEntryPanel::finished, &window, [this](bool accepted, const QString& pin) {
      results << (accepted ? pin : QStringLiteral("<none>"));
    });
    drainEvents();
    return d;
  }
  // No length is set, and the tests rely on the default of four: "1234" is judged as soon as its
  // fourth digit is in.
  static ui::PinEntryParams setPinParams() {
    ui::PinEntryParams p;
    p.title = QStringLiteral("PIN vergeben");
    p.subtitle = choosePinSubtitle(4);
    // The validator's text is the refusal itself: "1234" gets one, "4821" passes.
    p.validator = [](const QString& pin) { return weakPinValidatorText(pin); };
    // The confirmation texts give the dialog its second phase. Parameters without them and without
    // a validator finish at the last digit.
    p.confirmTitle = QStringLiteral("PIN bestätigen");
    p.confirmText = QStringLiteral("Gib denselben PIN erneut ein.");
    return p;
  }
  void type(ui::PinEntryPanel* d, const QString& digits) {
    // One insert per digit takes the field through each partial length, as typing does. The events
    // run once, after the last digit.
    for (QChar c : digits) d->input()->insert(QString(c));
    drainEvents();
  }

  QWidget window;
  QStringList results;
};

TEST_F(PinEntryDialogTest, AWeakPinIsRefusedThenTheSamePinIsAskedForAgain) {
  ui::PinEntryPanel* d = open(setPinParams());
  EXPECT_TRUE(d->input()->hasFocus());
  type(d, QStringLiteral("1234"));
  EXPECT_EQ(d->shownError(), QStringLiteral("PIN zu einfach. Keine fortlaufende Zahlenfolge."));
  EXPECT_EQ(d->controller().text(), QString());
  EXPECT_FALSE(d->inConfirmation());

  // Nothing is deleted first: the refusal has emptied the field, so these four digits form a whole
  // new PIN.
  type(d, QStringLiteral("4821"));
  EXPECT_TRUE(d->inConfirmation());
  EXPECT_EQ(d->titleText(), QStringLiteral("PIN bestätigen"));
  EXPECT_EQ(d->subtitleText(), QStringLiteral("Gib denselben PIN erneut ein."));
  EXPECT_EQ(d->shownError(), std::nullopt);

  // Differs from the first entry in its last digit only. The mismatch clears the field but keeps
  // the confirmation phase and the remembered 4821, so entering 4821 once more is enough to
  // finish.
  type(d, QStringLiteral("4822"));
  EXPECT_EQ(d->shownError(), QStringLiteral("Die PINs stimmen nicht überein."));
  EXPECT_EQ(d->controller().text(), QString());
  EXPECT_TRUE(results.isEmpty());

  // The events run inside type() may delete the closed dialog. The QPointer turns null in that
  // case, so a deleted dialog and a closed one both pass below.
  QPointer<ui::AppDialog> dialog = d->dialog();
  type(d, QStringLiteral("4821"));
  EXPECT_EQ(results, QStringList{"4821"});
  EXPECT_TRUE(!dialog || dialog->isClosed());
}

// The refusal under the cells grows the dialog: it lies inside the visible
// part of the dialog's content, for the own check and for the caller's.
TEST_F(PinEntryDialogTest, ARefusalIsInsideTheVisiblePartOfTheDialog) {
  // Returns an AssertionResult so that a failure names its cause: no such text, no scroll area, or
  // the position that did not fit.
  auto visible = [&](ui::PinEntryPanel* d, const QString& text) {
    QWidget* shown = nullptr;
    for (auto* t : d->findChildren<ui::ThemedText*>())
      if (t->text() == text && t->isVisible()) shown = t;
    if (!shown) return ::testing::AssertionFailure() << "no visible text " << text.toStdString();
    auto* scroll = d->dialog()->card()->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    if (!scroll) return ::testing::AssertionFailure() << "no scroll area";
    // isVisible() stays true for a text scrolled out of sight, so its rectangle is compared in the
    // viewport's coordinates. A text at y 300 with height 20 in a viewport 310 high ends at 320
    // and fails with "at 300+20 of 310".
    const QRect at(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size());
    if (!scroll->viewport()->rect().contains(at))
      return ::testing::AssertionFailure() << "at " << at.y() << "+" << at.height() << " of "
                                           << scroll->viewport()->height();
    return ::testing::AssertionSuccess();
  };
  ui::PinEntryPanel* weak = open(setPinParams());
  type(weak, QStringLiteral("1234"));
  EXPECT_TRUE(visible(weak, QStringLiteral("PIN zu einfach. Keine fortlaufende Zahlenfolge.")));
  // Closed before the second panel opens, so that the two dialogs do not lie over the window
  // together.
  weak->dialog()->closeWith(std::nullopt);
  drainEvents();

  ui::PinEntryParams unlock;
  unlock.title = QStringLiteral("PIN eingeben");
  unlock.subtitle = QStringLiteral("Gib deinen PIN ein.");
  ui::PinEntryPanel* wrong = open(unlock);
  // No digit has been typed and no validator is set, so this refusal comes from the caller alone.
  wrong->setError(QStringLiteral("PIN ist nicht korrekt."));
  drainEvents();
  EXPECT_TRUE(visible(wrong, QStringLiteral("PIN ist nicht korrekt.")));
  // The error in a rounded box of the error colour, its text white.
  auto* box = wrong->findChild<QFrame*>(QStringLiteral("PinErrorBox"));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  QImage boxImage(box->size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels until it is filled.
  boxImage.fill(Qt::transparent);
  box->render(&boxImage);
  // The middle of the top edge, two pixels down, keeps clear of the rounded corners.
  const QColor corner = boxImage.pixelColor(box->width() / 2, 2);
  // White and grey have equal red and green, so a box without its colour fails here.
  EXPECT_GT(corner.red(), corner.green() + 60) << "the error colour behind the text";
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/pin_refusal.png"));
}

TEST_F(PinEntryDialogTest, OnlyDigitsEnterAlsoWhenPasted) {
  ui::PinEntryParams p;
  p.length = 6;
  ui::PinEntryPanel* d = open(p);
  // The letter, the space and the hyphen fall out, which leaves 1234 in four of the six cells.
  QApplication::clipboard()->setText(QStringLiteral("12a 3-4"));
  d->input()->paste();
  drainEvents();
  EXPECT_EQ(d->controller().text(), QStringLiteral("1234"));
  EXPECT_EQ(d->cells()->filled(), 4);
  // Only two places are free: 5 and 6 go in, 789 is dropped.
  d->input()->insert(QStringLiteral("56789"));
  drainEvents();
  // Six digits without validator or confirmation: the dialog closes with them.
  EXPECT_EQ(results, QStringList{"123456"});
}

TEST_F(PinEntryDialogTest, TheEarlyCheckRunsAtTheShortLengthAndTheCompletionAtTheFull) {
  QStringList early, completed;
  ui::PinEntryParams p;
  p.length = 6;
  p.shortLength = 4;
  p.onEarlyCheck = [&early](const QString& pin) { early << pin; };
  p.onCompleted = [&completed](const QString& pin) { completed << pin; };
  ui::PinEntryPanel* d = open(p);
  // Inserted directly, because type() would run the events and the check that nothing has happened
  // yet would come too late.
  d->input()->insert(QStringLiteral("4821"));
  // Not before the frame.
  EXPECT_TRUE(early.isEmpty());
  drainEvents();
  EXPECT_EQ(early, QStringList{"4821"});
  // Brings the four digits to six. The completion gets the whole PIN, not just the two new digits.
  type(d, QStringLiteral("59"));
  EXPECT_EQ(completed, QStringList{"482159"});
  EXPECT_TRUE(results.isEmpty());  // the completion action decides

  // The caller's refusal empties the field and leaves the focus there, so the next attempt can be
  // typed at once.
  d->setError(QStringLiteral("Falscher PIN."));
  EXPECT_EQ(d->controller().text(), QString());
  EXPECT_EQ(d->shownError(), QStringLiteral("Falscher PIN."));
  EXPECT_TRUE(d->input()->hasFocus());
}

TEST_F(PinEntryDialogTest, TheFieldTakesTheFocusAfterTheFirstFrame) {
  // The fixture's open() runs the events before it returns, by which time the focus has already
  // moved, so the panel is opened directly.
  ui::PinEntryPanel* shown = ui::PinEntryPanel::open(&window, setPinParams());
  EXPECT_FALSE(shown->input()->hasFocus());  // not inside the opening call
  drainEvents();
  EXPECT_TRUE(shown->input()->hasFocus());
}

TEST_F(PinEntryDialogTest, CancelEndsWithoutPin) {
  bool cancelled = false;
  ui::PinEntryParams p = setPinParams();
  p.onCancel = [&cancelled] { cancelled = true; };
  ui::PinEntryPanel* d = open(p);
  ASSERT_NE(d->dialog()->buttonFor(ui::DialogButtonRole::cancel), nullptr);
  d->dialog()->cancel();
  drainEvents();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(results, QStringList{"<none>"});
}

TEST_F(PinEntryDialogTest, TheCellsShowADotForEachTypedDigit) {
  ui::PinEntryParams p = setPinParams();
  // The accent's red is 8, so a dot stands out clearly in the red channel that is measured below.
  p.accent = QColor(0x08, 0x81, 0x77);
  ui::PinEntryPanel* d = open(p);
  type(d, QStringLiteral("48"));
  QImage image(d->cells()->sizeHint(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  d->cells()->render(&image);
  const QPoint filled = d->cells()->cellRect(0).center();
  const QPoint empty = d->cells()->cellRect(3).center();
  // Takes the lowest red value in the 13 by 13 pixels around a cell's centre, so the digit or dot
  // need not cover the exact centre pixel.
  const auto darkest = [&image](QPoint c) {
    int red = 255;
    for (int dx = -6; dx <= 6; ++dx)
      for (int dy = -6; dy <= 6; ++dy) red = std::min(red, image.pixelColor(c + QPoint(dx, dy)).red());
    return red;
  };
  EXPECT_LT(darkest(filled), 120) << "the dot in the accent colour";
  EXPECT_LT(darkest(empty), 250) << "a faint 0 in a box still to fill";
  EXPECT_GT(darkest(empty), darkest(filled)) << "fainter than the dot";
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/pin_entry_dialog.png"));
}

}  // namespace
}  // namespace tolvane::access
