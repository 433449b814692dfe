// The synchronisation progress card: rendered into an image with fixed
// values and checked at named points; its host shows and removes it with
// the notifier, and nothing below it takes input while it shows.

#include "access/session/SyncProgressCard.h"

#include "data/sync/SyncProgress.h"
#include "ui/layout/Layout.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::access {
namespace {

// Mixes channel by channel as top * alpha + below * (1 - alpha) and rounds, which gives the colour
// a translucent layer should have over an opaque one. A top channel of 0 at 0.4 over white gives
// 255 * 0.6 = 153. The alpha of both arguments is ignored and the result is opaque.
QColor blend(const QColor& top, double alpha, const QColor& below) {
  auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
  return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

// The channels are compared one by one, so a difference of 3 in red, green and blue together still
// passes, while 4 in a single one fails. The slack absorbs rounding in the painter. Alpha is not
// compared.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

::testing::AssertionResult pixelIs(const QImage& image, QPoint at, const QColor& expected) {
  const QColor got = image.pixelColor(at);
  if (near(got, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << at.x() << "," << at.y() << ") got " << got.name().toStdString()
                                       << ", expected " << expected.name().toStdString();
}

// The image has the size of the card, so positions from cardRect(), barRect() and titleRect() can
// be used directly as pixel positions.
QImage render(SyncProgressCard& card) {
  QImage image(card.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);  // the routed content below
  // DrawChildren without DrawWindowBackground leaves the white fill in place where the card paints
  // nothing or paints translucently. With the window background drawn, the scrim would mix with
  // the palette colour and the expected blends would no longer match.
  card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The card is driven through the notifier alone: a test calls start, update or advance and then
// reads the card's texts or pixels. The fixed size of 1000 x 700 is what the literal coordinates
// in the tests rest on.
class ProgressCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card = std::make_unique<SyncProgressCard>(notifier);
    card->resize(1000, 700);
  }
  QColor primary() const { return ui::primaryColor(card.get()); }
  QColor onPrimary() const { return ui::onPrimaryColor(card.get()); }
  // The unfilled part of the bar is onPrimary at 30 percent over the card body, so it has to be
  // calculated from both theme colours.
  QColor track() const { return blend(onPrimary(), 0.3, primary()); }

  // Declared before the card, which refers to it, so that the card is destroyed first.
  SyncProgressNotifier notifier;
  std::unique_ptr<SyncProgressCard> card;
};

TEST_F(ProgressCardTest, CountingRecordsShowsTheScrimTheCardAndTheRecordCount) {
  notifier.start(QStringLiteral("Datenmenge wird ermittelt…"), 41);
  // The total passed here replaces the 41 from start in the counts line, which then speaks of
  // records and groups the digits in the German way: 25000 becomes 25.000.
  notifier.update(QStringLiteral("Daten werden geladen…"), 25000);
  const QImage image = render(*card);
  const QRect c = card->cardRect();
  EXPECT_EQ(c.width(), SyncProgressCard::kMaxCardWidth);
  // The card is centred: half of the window width of 1000 is 500.
  EXPECT_EQ(c.left() + c.width() / 2, 500);

  EXPECT_TRUE(pixelIs(image, QPoint(5, 5), blend(primary(), 0.4, Qt::white)));           // scrim, top left
  EXPECT_TRUE(pixelIs(image, QPoint(995, 695), blend(primary(), 0.4, Qt::white)));       // scrim, bottom right
  EXPECT_TRUE(pixelIs(image, QPoint(c.left() + 8, c.center().y()), primary()));          // card body
  EXPECT_TRUE(pixelIs(image, card->barRect().center(), track()));                         // nothing loaded yet
  EXPECT_EQ(card->titleText(), QStringLiteral("Synchronisiere Daten"));
  EXPECT_EQ(card->detailText(), QStringLiteral("Daten werden geladen…"));
  EXPECT_EQ(card->countsText(), QStringLiteral("0 von 25.000 Datensätzen"));
  // Some text is drawn in the title line.
  bool titleDrawn = false;
  const QRect t = card->titleRect();
  // Walks along the middle of the title line until a pixel comes close to the text colour. One
  // fixed point would depend on the font and could fall between two letters. The wide tolerance of
  // 40 accepts antialiased strokes that are partly mixed with the card body.
  for (int x = t.left(); x < t.right() && !titleDrawn; ++x)
    titleDrawn = near(image.pixelColor(x, t.center().y()), onPrimary(), 40);
  EXPECT_TRUE(titleDrawn);
}

TEST_F(ProgressCardTest, CountingLoadersFillsTheBarByTheirShare) {
  notifier.start(QStringLiteral("Datenmenge wird ermittelt…"), 40);
  // 20 of 40 fills half the bar, so the point at a quarter of its width must be filled and the one
  // at three quarters must still show the track.
  notifier.advance(20, QStringLiteral("Patienten"));
  const QImage image = render(*card);
  const QRect bar = card->barRect();
  EXPECT_EQ(card->countsText(), QStringLiteral("20 / 40"));
  EXPECT_EQ(card->detailText(), QStringLiteral("Patienten"));
  EXPECT_TRUE(pixelIs(image, QPoint(bar.left() + bar.width() / 4, bar.center().y()), onPrimary()));
  EXPECT_TRUE(pixelIs(image, QPoint(bar.left() + 3 * bar.width() / 4, bar.center().y()), track()));

  // A second start begins a new count: after advance(3) the text is 3 / 41, not 23 / 41. Without a
  // text of its own the card falls back to its default detail line, and "Patienten" from the
  // earlier run is gone.
  notifier.start(std::nullopt, 41);
  notifier.advance(3);
  EXPECT_EQ(card->countsText(), QStringLiteral("3 / 41"));
  EXPECT_EQ(card->detailText(), QStringLiteral("Daten werden synchronisiert..."));
}

TEST_F(ProgressCardTest, WithNothingCountedTheBarRunsWithoutAValue) {
  // A total of zero has no share to calculate, so barValue() is empty and the bar shows a moving
  // segment instead. The phase is set by hand below, which makes its position independent of time.
  notifier.start(std::nullopt, 0);
  EXPECT_EQ(card->countsText(), QStringLiteral("0 / 0"));
  EXPECT_FALSE(card->barValue().has_value());
  const QRect bar = card->barRect();
  card->setIndeterminatePhase(0.5);  // the segment covers the middle third
  QImage image = render(*card);
  EXPECT_TRUE(pixelIs(image, bar.center(), onPrimary()));
  EXPECT_TRUE(pixelIs(image, QPoint(bar.left() + 10, bar.center().y()), track()));
  card->setIndeterminatePhase(0.0);  // the segment has not entered yet
  image = render(*card);
  EXPECT_TRUE(pixelIs(image, bar.center(), track()));
  // The result of save is not checked, so the test does not depend on the picture being written.
  image.save(QStringLiteral("/tmp/sync_progress_card.png"));
}

TEST_F(ProgressCardTest, TheCardNarrowsInASmallWindow) {
  card->resize(400, 500);
  // At 400 wide the margin on both sides decides the width, no longer kMaxCardWidth. The height of
  // 500 puts the centre at 250.
  EXPECT_EQ(card->cardRect().width(), 400 - 2 * SyncProgressCard::kMargin);
  EXPECT_EQ(card->cardRect().top() + card->cardRect().height() / 2, 250);
}

TEST(ProgressCardHost, TheHostShowsTheCardWhileActiveAndNothingBelowTakesInput) {
  // Registers the card with the host class, not with one host object. The registration outlives
  // this test unless it is cleared, which the last line does.
  SyncProgressCard::install();
  SyncProgressNotifier notifier;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* button = new QPushButton(QStringLiteral("Termin"));
  auto* field = new QLineEdit;
  layout->addWidget(button);
  layout->addWidget(field);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QWidget window;
  window.resize(800, 600);
  // The host belongs to the window, and the window is declared after the notifier, so the host is
  // gone before the notifier it was given.
  auto& host = *new ui::SyncProgressHost(content, &notifier, &window);
  host.resize(800, 600);
  // A layer above the card (like the toasts) stays usable.
  auto* above = new QPushButton(QStringLiteral("Schließen"), &window);
  int aboveClicks = 0;
  QObject::connect(above, &QPushButton::clicked, [&] { ++aboveClicks; });
  window.show();

  // Sends press and release straight to the target and so skips the search for the widget under
  // the pointer. A card that merely covers the button would not stop such a click; the input has
  // to be held back as well. The childAt check below covers the ordinary way through the window.
  auto clickOn = [](QPushButton* target) {
    const QPointF at(target->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  };
  auto click = [&] {
    const QPointF at(button->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
  };
  // Goes to the field whether or not it has the focus, so an empty field afterwards shows that the
  // key itself was stopped.
  auto type = [&] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &key);
  };

  EXPECT_EQ(host.card(), nullptr);
  notifier.start(QStringLiteral("Datenmenge wird ermittelt…"), 41);
  ASSERT_NE(qobject_cast<SyncProgressCard*>(host.card()), nullptr);
  EXPECT_EQ(host.card()->geometry(), host.rect());
  click();
  type();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(field->text().isEmpty());
  clickOn(above);
  EXPECT_EQ(aboveClicks, 1);
  // The point in the middle of the window belongs to the card.
  EXPECT_EQ(host.childAt(400, 300), host.card());

  notifier.finish();
  EXPECT_EQ(host.card(), nullptr);
  click();
  type();
  // Exactly one click: the one made while the card showed was dropped, not kept for later.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(field->text(), QStringLiteral("a"));
  ui::SyncProgressHost::setCardFactory({});
}

// A synchronisation that runs long shows the card while someone types: it
// takes the keys while it shows, and when it goes, the field typed in has
// them again (they used to go nowhere, and the next words were lost).
TEST(ProgressCardHost, TheFieldTypedInHasTheKeysAgainWhenTheCardGoes) {
  SyncProgressCard::install();
  SyncProgressNotifier notifier;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* other = new QLineEdit;
  auto* phone = new QLineEdit;
  layout->addWidget(other);
  layout->addWidget(phone);
  QWidget window;
  window.resize(800, 600);
  auto& host = *new ui::SyncProgressHost(content, &notifier, &window);
  host.resize(800, 600);
  window.show();
  // The application has a focus widget only in its active window. Without this, setFocus would
  // merely be remembered by the window and the assertion below would stop the test.
  QApplication::setActiveWindow(&window);
  phone->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), phone);
  // Typed as the keyboard does: to whatever holds the focus.
  auto type = [](const QString& text) {
    QWidget* target = QApplication::focusWidget();
    // Without a focus widget the key goes nowhere, as it would for a user.
    if (!target) return;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &key);
  };

  type(QStringLiteral("030"));
  notifier.start(QStringLiteral("Daten werden synchronisiert..."), 41);
  ASSERT_NE(host.card(), nullptr);
  type(QStringLiteral("9"));
  EXPECT_EQ(phone->text(), QStringLiteral("030")) << "a key reached the field under the card";

  notifier.finish();
  EXPECT_EQ(QApplication::focusWidget(), phone);
  type(QStringLiteral("1112233"));
  // The 9 typed under the card is missing, and the new digits follow 030, so the cursor position
  // survived too.
  EXPECT_EQ(phone->text(), QStringLiteral("0301112233"));
  EXPECT_TRUE(other->text().isEmpty());

  // A field that went while the card showed leaves the focus to no one
  // else's field.
  notifier.start(std::nullopt, 41);
  // The field that had the focus before the card is destroyed while the card shows, so finish must
  // cope with a field that no longer exists.
  delete phone;
  notifier.finish();
  EXPECT_NE(QApplication::focusWidget(), other);
  ui::SyncProgressHost::setCardFactory({});
}

}  // namespace
}  // namespace tolvane::access
