/*
 * Checks buttons at three levels: plain functions that return texts, colours and outcomes, single
 * widgets, and widgets laid out in a window. Taps on locked buttons are tested with times passed
 * in or with a replaced clock, so no test waits for real seconds. Layout tests show a parent
 * widget, resize it and drain the events before they read any geometry, because sizes are settled
 * only then. The clock of LockedButton and the installed kit services are shared beyond a single
 * widget, so the fixture for locked buttons puts the clock back after each test.
 */
#include "FakeServices.h"
#include "UiTestSupport.h"
#include "ui/KitServices.h"
#include "ui/buttons/ActionBanner.h"
#include "ui/buttons/Buttons.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Takes the place of the choice between two forms of address and picks the first text each time,
// so the expected sentences below are fixed.
QString addressedInformal(const QString& informal, const QString&) { return informal; }

// recordLockedTap keeps its history in the list it is given, with times in milliseconds. The taps
// at 1000 and 5000 are 4 s apart and share a reason, so the second one offers the explanation.
TEST(LockedTapTest, TheSecondTapWithTheSameReasonWithinFiveSecondsOffers) {
  QList<LockedTap> taps;
  const QString reason = QStringLiteral("Nur Admins vergeben den Fragebogen-PIN.");
  EXPECT_FALSE(recordLockedTap(taps, 1000, reason, QStringLiteral("PIN"), addressedInformal).offerExplanation);
  const LockedTapOutcome second = recordLockedTap(taps, 5000, reason, QStringLiteral("PIN"), addressedInformal);
  EXPECT_TRUE(second.offerExplanation);
  // The offer empties the history, so the tap at 10000 below starts a new count and is not a third
  // tap.
  EXPECT_TRUE(taps.isEmpty());
  EXPECT_EQ(second.hintText, QString::fromUtf8("„PIN\" geht gerade nicht: ") + reason);
  EXPECT_EQ(second.bubbleText, QString::fromUtf8("„PIN\" ist gerade gesperrt. Der Grund: ") + reason +
                                   QStringLiteral("\n\nFrag mich gern, wie du das löst."));
  EXPECT_EQ(second.assistantContext, QString::fromUtf8("Gesperrter Knopf „PIN\" — Grund: ") + reason);

  // After 6 s the first tap is gone.
  recordLockedTap(taps, 10000, reason, std::nullopt, addressedInformal);
  EXPECT_FALSE(recordLockedTap(taps, 16000, reason, std::nullopt, addressedInformal).offerExplanation);
  // Another reason does not count.
  taps.clear();
  recordLockedTap(taps, 0, QStringLiteral("A"), std::nullopt, addressedInformal);
  // Only 100 ms apart, well inside the time window, so it is the different reason alone that
  // prevents the offer.
  EXPECT_FALSE(recordLockedTap(taps, 100, QStringLiteral("B"), std::nullopt, addressedInformal).offerExplanation);
}

// A label of spaces is treated like no label: the texts fall back to wording that does not quote a
// name.
TEST(LockedTapTest, TextsForLongReasonsAndBlankLabels) {
  QList<LockedTap> taps;
  const QString reason(200, QLatin1Char('r'));
  recordLockedTap(taps, 0, reason, QStringLiteral("   "), addressedInformal);
  const LockedTapOutcome out = recordLockedTap(taps, 1, reason, QStringLiteral("   "), addressedInformal);
  ASSERT_TRUE(out.offerExplanation);
  // A reason of 200 characters is cut to 139 plus the ellipsis, 140 in all. Only the short hint is
  // cut; the bubble and the assistant context carry the whole reason.
  EXPECT_EQ(out.hintText, QStringLiteral("Gesperrt: ") + QString(139, QLatin1Char('r')) + QChar(0x2026));
  EXPECT_TRUE(out.bubbleText.startsWith(QStringLiteral("Der Knopf ist gerade gesperrt. Der Grund: ") + reason));
  EXPECT_EQ(out.assistantContext, QString::fromUtf8("Gesperrter Knopf — Grund: ") + reason);
  taps.clear();
  // Exactly 140 characters still fit, so the limit is inclusive and no ellipsis is added.
  const QString exact(140, QLatin1Char('x'));
  recordLockedTap(taps, 0, exact, std::nullopt, addressedInformal);
  EXPECT_EQ(recordLockedTap(taps, 1, exact, std::nullopt, addressedInformal).hintText, QStringLiteral("Gesperrt: ") + exact);
}

class LockedButtonTest : public ::testing::Test {
 protected:
  // The test below installs a clock that refers to one of its local variables. Without this reset
  // the clock would outlive that variable and be read by later taps.
  void TearDown() override { LockedButton::setClock({}); }
  KitServicesScope kit{{}};
};

TEST_F(LockedButtonTest, ALockedFilledButtonHasNoHandlerAndRecordsTaps) {
  int pressed = 0;
  ButtonParams p;
  p.label = QStringLiteral("PIN vergeben");
  // A handler is given together with a lock reason on purpose. The count of 0 further down shows
  // that the lock wins.
  p.onPressed = [&] { ++pressed; };
  p.lockReason = QStringLiteral("Nur Admins vergeben den Fragebogen-PIN.");
  QWidget* w = makeFilledButton(p);
  // With a lock reason the factory returns a wrapper, and the real button is its child. The
  // wrapper takes the taps; the child only supplies the look.
  auto* locked = qobject_cast<LockedButton*>(w);
  ASSERT_NE(locked, nullptr);
  auto* button = qobject_cast<AppButton*>(locked->child());
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  button->click();
  EXPECT_EQ(pressed, 0);
  // Qt passes mouse events by a widget with this attribute, so a tap on the disabled button
  // reaches the wrapper around it.
  EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
  ASSERT_NE(dim, nullptr);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.45);
  // Disabled look: background at 72 %, text at 92 %.
  EXPECT_EQ(button->look().background.alpha(), 184);
  EXPECT_EQ(button->look().foreground.alpha(), 235);

  locked->tap();  // no hint service: only the tooltip
  auto hints = std::make_shared<FakeHintService>();
  installedKitServices().hints = hints;
  qint64 now = 1000;
  LockedButton::setClock([&] { return now; });
  // The two taps are at 1000 and 3000, so 2 s apart, and only the second one shows a hint.
  locked->tap();
  now = 3000;
  locked->tap();
  ASSERT_EQ(hints->shown.size(), 1);
  EXPECT_EQ(hints->shown[0].kind, TolHintKind::disabledButton);
  EXPECT_EQ(hints->shown[0].displayMs, 120000);
  EXPECT_TRUE(hints->taps.isEmpty());
  // The button was made without a parent, so the test has to delete it.
  delete w;
}

TEST(ButtonsTest, ALabelShrinksOneFontStepBeforeItIsCut) {
  const QString label = QStringLiteral("Bestätigungs-E-Mail erneut senden");
  ButtonParams p;
  p.label = label;
  p.onPressed = [] {};
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = qobject_cast<AppButton*>(makeOutlineButton(p, &column));
  ASSERT_NE(button, nullptr);
  layout->addWidget(button);
  const int natural = button->sizeHint().width();
  // The column starts wider than the button needs, so the font read below is the full one that the
  // cases are compared with.
  column.resize(natural + 40, 60);
  column.show();
  drainEvents();
  const QFont full = button->shownLabelFont();
  struct Case {
    const char* what;
    int width;
    bool whole;
    bool smaller;
  };
  // The widths are relative to the button's own hint, so the cases hold for whatever font is
  // installed. 16 px too little is made up by the smaller font; at half the width even that font
  // has to cut the label.
  const Case cases[] = {
      {"room to spare: the whole label in its font", natural + 40, true, false},
      {"a little short: the whole label one step smaller", natural - 16, true, true},
      {"far too narrow: cut, in the smaller font", natural / 2, false, true},
  };
  for (const Case& c : cases) {
    column.resize(c.width, 60);
    drainEvents();
    EXPECT_GE(button->width(), std::min(c.width, natural)) << c.what;
    EXPECT_EQ(button->shownLabel() == label, c.whole) << c.what << ": " << button->shownLabel().toStdString();
    // Font height stands for font size here: one line of the shrunken label is lower than one of
    // the full label.
    EXPECT_EQ(QFontMetricsF(button->shownLabelFont()).height() < QFontMetricsF(full).height(), c.smaller) << c.what;
  }
}

// A row of buttons in a card whose width varies: side by side while every
// label stays whole there, else one under the other, each whole again.
TEST(ButtonsTest, AButtonRowStandsItsButtonsOneUnderTheOtherWhereARowWouldCutALabel) {
  QWidget card;
  auto* column = new QVBoxLayout(&card);
  column->setContentsMargins(0, 0, 0, 0);
  auto* row = new ButtonRow(12);
  QList<AppButton*> buttons;
  for (const char* label : {"Historie", "Abschluss aufheben", "Löschen"}) {
    ButtonParams p;
    p.label = QString::fromUtf8(label);
    p.icon = icons::info;
    p.compact = true;
    p.onPressed = [] {};
    buttons << qobject_cast<AppButton*>(makeOutlineButton(p, row));
    row->addButton(buttons.last());
  }
  column->addWidget(row);
  // The stretch takes up the spare height of the card, so the row is not pulled taller than it
  // needs to be.
  column->addStretch(1);
  int whole = 0, widest = 0;
  for (const AppButton* b : buttons) {
    whole += b->wholeLabelWidth();
    widest = std::max(widest, b->wholeLabelWidth());
  }
  // Three buttons have two gaps of 12 px between them. The sum is the narrowest row in which each
  // label is still whole.
  whole += 2 * 12;
  EXPECT_EQ(row->minimumSizeHint().width(), widest);
  // Read before the card is shown, as the reference for the hint in each arrangement.
  const int sideBySide = row->sizeHint().width();
  card.resize(sideBySide + 40, 200);
  card.show();
  drainEvents();
  struct Case {
    const char* what;
    int width;
    bool stacked;
  };
  // The cases at whole + 2 and whole - 2 lie just either side of the point where the row has to
  // stack. Between whole and sideBySide the buttons give up spare width but no letters. The last
  // case checks that the row also returns from the stack.
  const Case cases[] = {
      {"room to spare", sideBySide + 40, false},
      {"short of the buttons' own widths, not of their whole labels", whole + 2, false},
      {"too narrow for the labels side by side", whole - 2, true},
      {"as narrow as the widest button", widest, true},
      {"wide again", sideBySide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card.resize(c.width, 200);
    drainEvents();
    EXPECT_EQ(row->stacked(), c.stacked);
    // If the hint changed with the arrangement, stacking would alter the very width the layout
    // works with.
    EXPECT_EQ(row->sizeHint().width(), sideBySide) << "whichever way it stands";
    int top = -1;
    for (const AppButton* b : buttons) {
      EXPECT_EQ(b->shownLabel(), b->params().label);
      EXPECT_LE(b->mapTo(&card, QPoint(b->width(), 0)).x(), c.width);
      const int y = b->mapTo(&card, QPoint(0, 0)).y();
      // The first button has nothing above it to compare with, hence the start at -1. After that
      // each button is lower than the one before exactly when the row is stacked.
      if (top >= 0) EXPECT_EQ(y > top, c.stacked) << b->params().label.toStdString();
      top = y;
    }
    // The row stands clear of what follows it in the card.
    EXPECT_GE(row->height(), buttons.last()->geometry().bottom());
  }
}

// The look depends on the surface the widget stands on. A bare widget counts as dark; a
// SurfaceCard created as its child marks it as light.
TEST(ButtonsTest, OutlineColoursFollowTheSurface) {
  ButtonParams p;
  p.label = QStringLiteral("Abbrechen");
  QWidget dark;
  ButtonLook l = outlineButtonLook(p, &dark);
  EXPECT_EQ(l.border, QColor(255, 255, 255, 64));
  EXPECT_EQ(l.foreground, QColor(Qt::white));
  EXPECT_EQ(l.pressedFill, QColor(0x088177));
  QWidget light;
  new SurfaceCard(&light, ui::Surface::light);
  l = outlineButtonLook(p, &light);
  EXPECT_EQ(l.border, QColor(0x06675F));
  EXPECT_EQ(l.foreground, QColor(0x06675F));
  // A border colour given by the caller replaces the theme's, and the pressed fill follows it.
  p.borderColor = Qt::red;
  EXPECT_EQ(outlineButtonLook(p, &light).pressedFill, QColor(Qt::red));
  ButtonParams f;
  f.destructive = true;
  EXPECT_EQ(filledButtonLook(f, nullptr, true).background, QColor(0xC34A36));
}

// A route container that counts what is asked of it. asked rises only through maybePopTopRoute,
// closed through either method, so the two together show which way a route was left.
class OneRoute : public QWidget, public RouteContainer {
 public:
  void closeTopRoute() override { ++closed; }
  bool maybePopTopRoute() override {
    ++asked;
    if (!pageAllows) return false;
    ++closed;
    return true;
  }
  bool pageAllows = true;
  int asked = 0;
  int closed = 0;
};

// Back without a handler asks the page first: an editor with unsaved
// changes keeps the route (and asks), any other page goes.
TEST(ButtonsTest, BackWithoutAHandlerPopsTheRouteWhenThePageAllowsIt) {
  OneRoute route;
  auto* back = new BackIconButton({}, &route);
  back->click();
  EXPECT_EQ(route.asked, 1);
  EXPECT_EQ(route.closed, 1);
  route.pageAllows = false;
  back->click();
  EXPECT_EQ(route.asked, 2);
  EXPECT_EQ(route.closed, 1) << "a refusing page stays";
  int own = 0;
  // A handler of its own replaces the route logic altogether: the page is not even asked, so both
  // counts stay as they were.
  auto* custom = new BackIconButton([&] { ++own; }, &route);
  custom->click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(route.asked, 2);
  EXPECT_EQ(route.closed, 1);
  IconActionButton plain(IconButtonParams{.icon = icons::close});
  EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
}


TEST(ButtonsTest, TextLinkButtonsFollowTheSurfaceOrTheirColour) {
  QWidget dark;
  auto* link = makeTextLinkButton(QStringLiteral("Fertig"), [] {}, icons::close, std::nullopt, &dark);
  EXPECT_EQ(link->look().foreground, QColor(Qt::white));  // on-primary on a dark surface
  EXPECT_EQ(link->look().background, QColor(Qt::transparent));
  EXPECT_GE(link->sizeHint().height(), 32);
  QWidget light;
  new SurfaceCard(&light, ui::Surface::light);
  auto* lightLink = makeTextLinkButton(QStringLiteral("Neu"), [] {}, std::nullopt, std::nullopt, &light);
  EXPECT_EQ(lightLink->look().foreground, QColor(0x06675F));
  // The colour passed in wins over the one the light surface would give.
  auto* red = makeTextLinkButton(QStringLiteral("Neu"), [] {}, std::nullopt, QColor(Qt::red), &light);
  EXPECT_EQ(red->look().foreground, QColor(Qt::red));
}

TEST(ButtonsTest, TheBannerIsTappableOnlyWithAHandler) {
  int taps = 0;
  ActionBanner banner(ActionBannerParams{icons::close, QStringLiteral("Neue Version verfügbar – jetzt herunterladen"),
                                         std::nullopt, false, [&] { ++taps; }});
  EXPECT_EQ(banner.background(), QColor(0x06675F));
  EXPECT_EQ(banner.cursor().shape(), Qt::PointingHandCursor);
  banner.tap();
  EXPECT_EQ(taps, 1);
  // setParams replaces the handler as well. The new one is empty, so the cursor goes back to the
  // arrow and the next tap leaves the count at 1.
  banner.setParams(ActionBannerParams{icons::close, QStringLiteral("Download gestartet"), QColor(Qt::red), true, {}});
  EXPECT_EQ(banner.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(banner.background(), QColor(Qt::red));
  banner.tap();
  EXPECT_EQ(taps, 1);
  banner.resize(600, banner.sizeHint().height());
  maybeSaveImage(banner.grab().toImage(), QStringLiteral("action_banner_busy"));
}

}  // namespace
