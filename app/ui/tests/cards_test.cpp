/*
 * Checks cards, notice rows, pills, badges, progress bars and panels, mostly through functions
 * that compute a look from parameters without painting. Where the drawing itself matters, the
 * widget is rendered onto black and single pixels are read, so whatever it leaves unpainted stays
 * black. A scope object created as a child of a widget changes the theme or surface for the
 * widgets below it, and several tests compare results with and without one. The override for
 * reduced motion is global, so the test that sets it also puts it back.
 */
#include "UiTestSupport.h"
#include "ui/cards/Cards.h"
#include "ui/components/AppTooltip.h"
#include "ui/components/Badges.h"
#include "ui/components/Components.h"
#include "ui/text/ThemedText.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Motion.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

// The radii are listed top pair first, then bottom pair, with the end side second in each pair.
// Without a round top the first two are 0; without a round end the second and fourth are.
TEST(AppCardTest, CornersFollowTheRoundFlagsAndTheLevel) {
  AppCardParams p;
  EXPECT_EQ(appCardLook(p, nullptr).corners, (CardCornerRadii{32, 32, 32, 32}));
  p.level = 2;
  EXPECT_EQ(appCardLook(p, nullptr).corners, (CardCornerRadii{16, 16, 16, 16}));
  // The level goes back to 1, so the 32 px corners apply again in the cases that follow.
  p.level = 1;
  p.roundTop = false;
  EXPECT_EQ(appCardLook(p, nullptr).corners, (CardCornerRadii{0, 0, 32, 32}));
  p.roundTop = true;
  p.roundEnd = false;
  EXPECT_EQ(appCardLook(p, nullptr).corners, (CardCornerRadii{32, 0, 32, 0}));
  // A radius of its own replaces the one from the level. roundEnd is still off here, so only a
  // corner on the start side can show it.
  p.radius = 10;
  EXPECT_EQ(appCardLook(p, nullptr).corners.topLeft, 10);
}

// Without glass, blur or a colour the card is plain white and counts as a light surface. With a
// colour, the colour decides: the light yellow gives a light surface with a dark header, the dark
// teal a dark surface with a white header.
TEST(AppCardTest, BackgroundsByLevelAndKind) {
  AppCardParams frosted;
  EXPECT_EQ(appCardLook(frosted, nullptr).background, QColor(255, 255, 255, 26));
  EXPECT_EQ(appCardLook(frosted, nullptr).blurSigma, 12);
  frosted.level = 2;
  EXPECT_EQ(appCardLook(frosted, nullptr).background, QColor(0, 0, 0, 38));
  AppCardParams alpha;
  // An alpha turns the fill into the teal with just that alpha, in place of the translucent white.
  alpha.alpha = 100;
  EXPECT_EQ(appCardLook(alpha, nullptr).background, QColor(0x07, 0x7A, 0x6F, 100));
  AppCardParams opaque;
  opaque.glass = false;
  opaque.blur = false;
  const AppCardLook o = appCardLook(opaque, nullptr);
  EXPECT_EQ(o.background, QColor(Qt::white));
  EXPECT_EQ(o.surface, Surface::light);
  EXPECT_EQ(o.headerColor, QColor(0x055D55));
  AppCardParams coloured;
  coloured.color = QColor(0xFFC75F);
  coloured.blur = false;
  const AppCardLook c = appCardLook(coloured, nullptr);
  EXPECT_EQ(c.surface, Surface::light);
  EXPECT_EQ(c.headerColor, QColor(0x055D55));
  coloured.color = QColor(0x06675F);
  EXPECT_EQ(appCardLook(coloured, nullptr).surface, Surface::dark);
  EXPECT_EQ(appCardLook(coloured, nullptr).headerColor, QColor(Qt::white));
}

TEST(AppCardTest, BadgeOnlyAboveZeroAndFlatInsideThePaperForm) {
  AppCardParams p;
  p.title = QStringLiteral("Rezepte");
  // A count of 0 is treated like no count, so no badge widget is created.
  p.badgeCount = 0;
  AppCard none(p, new QWidget());
  EXPECT_EQ(none.badge(), nullptr);
  p.badgeCount = 2;
  AppCard two(p, new QWidget());
  EXPECT_NE(two.badge(), nullptr);

  QWidget form;
  // Cards inside a paper form are flat by default, but a card that is given a colour remains a
  // real card.
  new PaperFormScope(&form);
  AppCardParams plain;
  plain.title = QStringLiteral("Kopf");
  auto* flat = new AppCard(plain, new QWidget(), nullptr, &form);
  EXPECT_TRUE(flat->look().flat);
  AppCardParams coloured = plain;
  coloured.color = Qt::white;
  auto* card = new AppCard(coloured, new QWidget(), nullptr, &form);
  EXPECT_FALSE(card->look().flat);
  // The card tells its subtree what it is.
  EXPECT_EQ(AppSurface(card->child()), Surface::light);
}

TEST(AppCardTest, PaintsItsCornersAndFill) {
  AppCardParams p;
  // White, with blur and outline off, so the pixels can be compared with exact colours.
  p.color = QColor(Qt::white);
  p.blur = false;
  p.outlined = false;
  p.roundTop = false;
  AppCard card(p, nullptr);
  card.resize(120, 80);
  const QImage image = renderWidget(card, Qt::black);
  maybeSaveImage(image, QStringLiteral("appcard_square_top"));
  // Both corner points lie 1 px inside the 120 × 80 card. The square corner covers its point,
  // while the 32 px rounding leaves the other one to the black background.
  const QPoint topLeftCorner(1, 1), bottomLeftCorner(1, 78), centre(60, 40);
  EXPECT_EQ(image.pixelColor(centre), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(topLeftCorner), QColor(Qt::white));    // square
  EXPECT_EQ(image.pixelColor(bottomLeftCorner), QColor(Qt::black));  // rounded away
}

TEST(NoticeListTest, ResolvedRowsGoLastInTheirOrder) {
  // The flags say which rows are resolved, and the result lists row indexes: open rows 1 and 3
  // first, then resolved rows 0 and 2, each group in its original order.
  EXPECT_EQ(noticeListOrder({true, false, true, false}), QList<int>({1, 3, 0, 2}));
  NoticeRowParams green;
  green.color = kSuccessGreen;
  EXPECT_TRUE(noticeRowResolved(green));
  // By default the success green alone marks a row as resolved. An explicit flag overrides the
  // colour.
  green.resolved = false;
  EXPECT_FALSE(noticeRowResolved(green));
  NoticeRowParams red;
  red.color = QColor(0xC34A36);
  EXPECT_FALSE(noticeRowResolved(red));

  auto row = [](const char* title, QColor color) {
    NoticeRowParams p;
    p.title = QString::fromUtf8(title);
    p.color = color;
    p.icon = icons::info;
    return new NoticeRow(p);
  };
  QWidget* done = row("Datenschutz & Einwilligungen", kSuccessGreen);
  QWidget* open = row("Falsches Rezept", QColor(0xC34A36));
  // A widget that is not a notice row counts as open, so it stays ahead of the resolved one.
  QWidget* other = new QWidget();
  NoticeList list({done, open, other}, true);
  EXPECT_EQ(list.orderedRows(), QList<QWidget*>({open, other, done}));
}

TEST(NoticeListTest, OnlyTheFirstActionShowsItsLabel) {
  NoticeRowParams p;
  p.title = QStringLiteral("Ausfallhonorar offen");
  p.color = QColor(0xC34A36);
  p.icon = icons::warning;
  for (const char* l : {"Erstellen", "Behalten", "Verwerfen"}) p.actions.append({QString::fromUtf8(l), icons::check, [] {}, {}});
  NoticeRow row(p);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(row.actionPills().size(), 3);
  EXPECT_FALSE(row.actionPills()[0]->params().iconOnly);
  EXPECT_TRUE(row.actionPills()[1]->params().iconOnly);
  EXPECT_TRUE(row.actionPills()[2]->params().iconOnly);
  EXPECT_EQ(row.actionPills()[1]->sizeHint(), QSize(32, 32));
}

// A chip's white label reads on its fill: a fill too light for it (the
// invoice lists' teal and green) is darkened just enough, one dark enough
// already (the red) is kept as given.
TEST(PillTest, AChipsLabelReadsOnItsFill) {
  struct Case {
    QColor chip;
    bool kept;
  };
  const Case cases[] = {
      {QColor(0x00, 0x8E, 0xA8), false},
      {QColor(0x31, 0x88, 0x43), false},
      {QColor(0xFF, 0xC7, 0x5F), false},
      {QColor(0xC3, 0x4A, 0x36), true},
      {QColor(0x06, 0x67, 0x5F), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip.name().toStdString());
    PillParams chip;
    chip.label = QStringLiteral("Offen");
    chip.chipColor = c.chip;
    const PillLook l = pillLook(chip, nullptr);
    // 4.5 is the minimum contrast WCAG asks for normal text.
    EXPECT_GE(contrastRatio(l.foreground, l.fill), 4.5);
    // The upper bound keeps a fill from being darkened too far; the hue check below makes sure
    // that it only gets darker and does not turn into another colour.
    if (!c.kept) EXPECT_LT(contrastRatio(l.foreground, l.fill), 5.0) << "darkened more than needed";
    EXPECT_EQ(l.fill == c.chip, c.kept);
    EXPECT_NEAR(l.fill.hueF(), c.chip.hueF(), 0.02);
  }
}

TEST(PillTest, ChipAndButtonForms) {
  PillParams chip;
  chip.label = QStringLiteral("Offen");
  chip.chipColor = QColor(0x318843);
  PillLook l = pillLook(chip, nullptr);
  EXPECT_EQ(l.foreground, QColor(Qt::white));
  EXPECT_EQ(l.border, QColor(0x79B285));
  EXPECT_FALSE(l.mayShrink);
  chip.chipColor = QColor(0xC34A36);
  EXPECT_EQ(pillLook(chip, nullptr).border, mixWithWhite(QColor(0xC34A36), 0.30));
  // An outlined chip has no fill, so its label takes the chip colour in place of white.
  chip.outlined = true;
  l = pillLook(chip, nullptr);
  EXPECT_EQ(l.fill.alpha(), 0);
  EXPECT_EQ(l.foreground, QColor(0xC34A36));
  chip.outlined = false;
  chip.ellipsis = true;
  EXPECT_TRUE(pillLook(chip, nullptr).mayShrink);

  PillParams button;
  button.isButton = true;
  button.label = QStringLiteral("Erstellen");
  l = pillLook(button, nullptr);
  EXPECT_EQ(l.fill, QColor(0x06675F));
  EXPECT_EQ(l.height, 32);
  EXPECT_FALSE(l.border);
  // The last argument is the enabled state. Disabled, the fill is at about half (128 of 255) and
  // the label at 80 % (204 of 255).
  l = pillLook(button, nullptr, false);
  EXPECT_EQ(l.fill.alpha(), 128);
  EXPECT_EQ(l.foreground.alpha(), 204);
  button.onDarkSurface = true;
  l = pillLook(button, nullptr);
  EXPECT_EQ(l.fill.alpha(), 0);
  EXPECT_EQ(l.border, QColor(255, 255, 255, 128));
  int pressed = 0;
  button.onPressed = [&] { ++pressed; };
  Pill pill(button);
  EXPECT_TRUE(pill.isEnabled());
}

namespace {
// The runs of pixel rows in which a white label is drawn, between the
// chip's side paddings (the white fill border and the teal fill are darker).
QList<std::pair<int, int>> whiteTextBands(const QImage& image) {
  // Each band is a first and last row, both included. White text in rows 5 to 15 and 21 to 31
  // gives {5, 15} and {21, 31}. A row counts as soon as one pixel is nearly white.
  QList<std::pair<int, int>> bands;
  for (int y = 0; y < image.height(); ++y) {
    bool white = false;
    for (int x = 8; x < image.width() - 8 && !white; ++x) {
      const QColor c = image.pixelColor(x, y);
      white = c.red() > 230 && c.green() > 230 && c.blue() > 230;
    }
    if (!white) continue;
    // The row directly after the last band extends it; any gap starts a new band.
    if (!bands.isEmpty() && bands.last().second == y - 1) {
      bands.last().second = y;
    } else {
      bands.append({y, y});
    }
  }
  return bands;
}
}  // namespace

// A pill keeps its label's width for its font: under another theme its
// hint is a new pill's there.
TEST(PillTest, ItsHintFollowsTheThemeItStandsIn) {
  QWidget page;
  auto* pill = makeStatusChip(QStringLiteral("Teilweise bezahlt"), QColor(0xF5, 0x9E, 0x0B), std::nullopt, false, false,
                              std::nullopt, 1, &page);
  // The hint has to be read before the theme changes. That way the pill has already measured its
  // label in the old font, and a stale width would show below.
  const QSize before = pill->sizeHint();
  Theme larger = currentAppTheme();
  larger.text.bodyMedium.pixelSize += 6;
  new ThemeScope(&page, larger);
  // This pill is first measured under the larger theme, so it gives the size the older pill must
  // arrive at.
  auto* fresh = makeStatusChip(QStringLiteral("Teilweise bezahlt"), QColor(0xF5, 0x9E, 0x0B), std::nullopt, false,
                               false, std::nullopt, 1, &page);
  EXPECT_EQ(pill->sizeHint(), fresh->sizeHint());
  // Makes sure the larger font has an effect at all; otherwise two unchanged hints would also be
  // equal.
  EXPECT_GT(pill->sizeHint().width(), before.width());
  EXPECT_EQ(pill->labelLines(pill->sizeHint().width()), fresh->labelLines(fresh->sizeHint().width()));
}

TEST(PillTest, AChipOfTwoLinesWrapsItsLabelInsideAndGrowsOnlyWhenItWraps) {
  PillParams chip;
  chip.label = QStringLiteral("Warten auf Geldeingang");
  chip.chipColor = QColor(0x00, 0x8E, 0xA8);
  chip.maxLines = 2;
  Pill pill(chip);
  const QSize oneLine = pill.sizeHint();
  ASSERT_TRUE(pill.hasHeightForWidth());
  EXPECT_EQ(pill.heightForWidth(oneLine.width()), oneLine.height()) << "wide enough: one line, as before";
  EXPECT_EQ(pill.labelLines(oneLine.width()), QStringList{chip.label});

  // Two thirds of the one-line width is too narrow for the whole label but enough for either half.
  const int narrow = oneLine.width() * 2 / 3;
  EXPECT_EQ(pill.labelLines(narrow), (QStringList{"Warten auf", "Geldeingang"})) << "broken at the word, not elided";
  const int tall = pill.heightForWidth(narrow);
  EXPECT_GT(tall, oneLine.height() + 8);
  pill.resize(narrow, tall);
  const QImage image = renderWidget(pill, Qt::black);
  maybeSaveImage(image, QStringLiteral("pill_two_lines"));
  const QList<std::pair<int, int>> bands = whiteTextBands(image);
  // The bands are separate only if rows without white lie between the lines, so two bands also
  // mean that the lines do not overlap.
  ASSERT_EQ(bands.size(), 2) << "both lines drawn";
  EXPECT_GE(bands.first().first, 4) << "the first line below the top padding";
  EXPECT_LE(bands.last().second, tall - 4) << "the second line inside the chip";

  // A label left over past the last line ends in an ellipsis there.
  chip.label = QStringLiteral("Warten auf Geldeingang seit dem ersten Mahnlauf");
  const Pill longer(chip);
  const QStringList cut = longer.labelLines(narrow);
  ASSERT_EQ(cut.size(), 2);
  EXPECT_EQ(cut[0], QStringLiteral("Warten auf"));
  EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();

  // A short label of a two-line chip and any one-line chip keep their height.
  chip.label = QStringLiteral("Aktiv");
  // Two lines are only the maximum: a label that fits on one adds no height, even at the narrow
  // width.
  const Pill shortChip(chip);
  EXPECT_EQ(shortChip.heightForWidth(narrow), shortChip.sizeHint().height());
  chip.label = QStringLiteral("Warten auf Geldeingang");
  chip.maxLines = 1;
  const Pill single(chip);
  EXPECT_FALSE(single.hasHeightForWidth());
  EXPECT_EQ(single.sizeHint().height(), oneLine.height());
  EXPECT_EQ(single.labelLines(narrow).size(), 1);
}

TEST(CountBadgeTest, CapsAt99Plus) {
  EXPECT_EQ(countBadgeText(0), QStringLiteral("0"));
  EXPECT_EQ(countBadgeText(99), QStringLiteral("99"));
  EXPECT_EQ(countBadgeText(100), QStringLiteral("99+"));
  CountBadge badge(100, Qt::red);
  EXPECT_EQ(badge.text(), QStringLiteral("99+"));
  EXPECT_GE(badge.width(), 18);
  StatusDot dot(Qt::red);
  EXPECT_EQ(dot.size(), QSize(8, 8));
  StatusDot ringed(Qt::red, Qt::white);
  // The ring adds 2 px on each side: 8 + 2 × 2 = 12.
  EXPECT_EQ(ringed.size(), QSize(12, 12));
}

TEST(BadgedIconTest, DotAndCountWithTheirOffsets) {
  // A count of 0 gives a dot, and so does a missing count further down. Only the badge with a
  // count of 3 becomes a CountBadge.
  NavBadge dotBadge{MainNavBadgeTone::success, 0, std::nullopt};
  const BadgeMark dot = badgeMarkFor(nullptr, dotBadge, std::nullopt);
  EXPECT_TRUE(dot.dot);
  EXPECT_EQ(dot.ring, QColor(0x79B285));
  auto* icon = new QWidget();
  icon->setFixedSize(24, 24);
  BadgedIcon withDot(dotBadge, icon);
  // No layout or window sizes the widget here, so it is resized by hand before the position of the
  // mark is read.
  withDot.resize(withDot.sizeHint());
  ASSERT_NE(withDot.mark(), nullptr);
  const QRect c = icon->geometry();
  EXPECT_EQ(withDot.mark()->geometry().right(), c.right() + 2);
  EXPECT_EQ(withDot.mark()->geometry().top(), c.top() - 2);
  EXPECT_EQ(AppTooltip::of(&withDot), nullptr);

  NavBadge countBadge{MainNavBadgeTone::error, 3, QStringLiteral("3 neue")};
  auto* icon2 = new QWidget();
  icon2->setFixedSize(24, 24);
  BadgedIcon withCount(countBadge, icon2);
  withCount.resize(withCount.sizeHint());
  ASSERT_NE(qobject_cast<CountBadge*>(withCount.mark()), nullptr);
  // The count reaches further out than the dot: 8 px right and 6 px up, compared with 2 px each
  // way.
  EXPECT_EQ(withCount.mark()->geometry().right(), icon2->geometry().right() + 8);
  EXPECT_EQ(withCount.mark()->geometry().top(), icon2->geometry().top() - 6);
  // Only a badge with a text gets a tooltip. No text and an empty text both leave it out.
  EXPECT_NE(AppTooltip::of(&withCount), nullptr);

  BadgedIcon alone(NavBadge{MainNavBadgeTone::medium, std::nullopt, QString()});
  EXPECT_EQ(alone.sizeHint(), QSize(8, 8));
  EXPECT_EQ(AppTooltip::of(&alone), nullptr);
  // With neither badge nor icon the widget takes no space.
  BadgedIcon nothing(std::nullopt);
  EXPECT_EQ(nothing.sizeHint(), QSize(0, 0));
  EXPECT_EQ(badgeToneColor(nullptr, MainNavBadgeTone::medium), QColor(0x008EA8));
}

TEST(AnimatedProgressBarTest, ClampsItsFraction) {
  // With reduced motion the bar shows its target at once, so the clamped values can be read
  // without waiting: 1.4 becomes 1.0 and -0.2 becomes 0.0.
  setReduceMotionOverride(true);
  AnimatedProgressBar full(1.4, QStringLiteral("140 %"));
  full.resize(300, 20);
  EXPECT_EQ(full.target(), 1.0);
  EXPECT_EQ(full.shownValue(), 1.0);
  AnimatedProgressBar empty(-0.2, QStringLiteral("0 %"));
  empty.resize(300, 20);
  EXPECT_EQ(empty.shownValue(), 0.0);
  const QImage fullImage = renderWidget(full, Qt::black);
  const QImage emptyImage = renderWidget(empty, Qt::black);
  maybeSaveImage(fullImage, QStringLiteral("progress_full"));
  const QRect bar = full.barRect();
  // A point 4 px inside the right end is covered only when the bar is nearly full, and it keeps
  // clear of the edge itself.
  const QPoint nearEnd(bar.right() - 4, bar.center().y());
  EXPECT_EQ(fullImage.pixelColor(nearEnd), QColor(Qt::white));
  EXPECT_NE(emptyImage.pixelColor(nearEnd), QColor(Qt::white));
  // Put back before the last bar is built, which has to animate, and so that later tests do not
  // inherit the override.
  setReduceMotionOverride(false);
  AnimatedProgressBar animated(0.5, QString());
  EXPECT_EQ(animated.shownValue(), 0.0);  // the first build animates from 0
  EXPECT_EQ(animated.animation()->duration(), 400);
}

TEST(FrostedPanelTest, FillRules) {
  FrostedPanelParams p;
  p.alpha = 200;
  EXPECT_EQ(frostedPanelFill(p, nullptr), QColor(0x06, 0x67, 0x5F, 200));
  p.darken = true;
  EXPECT_EQ(frostedPanelFill(p, nullptr), QColor(0x05, 0x5D, 0x56, 200));
  // darken is still set, so this also shows that transparent wins over it and over the alpha of
  // 200.
  p.transparent = true;
  EXPECT_EQ(frostedPanelFill(p, nullptr).alpha(), 0);
}

TEST(AppCardTest, AShortTitleStaysOnOneLineBesideItsSubtitleAndALongBody) {
  // A hyphenated title broke at its hyphen although the card had room.
  AppCardParams p;
  p.title = QStringLiteral("App-Feedback");
  p.subtitle = QStringLiteral("Hilf uns, besser zu werden");
  p.titleIcon = IconGlyph{};
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->addWidget(new BodyText(QStringLiteral("Etwas funktioniert nicht oder könnte besser sein? Schreib es uns "
                                                "kurz auf — auf Wunsch mit Screenshot des aktuellen Screens.")));
  QWidget page;
  auto* pageColumn = new QVBoxLayout(&page);
  pageColumn->addWidget(new AppCard(p, body));
  pageColumn->addStretch(1);
  page.resize(1000, 600);
  // The title gets its real width only once the page is shown and the events are processed.
  page.show();
  QCoreApplication::processEvents();
  SubtitleText* title = nullptr;
  // The title is found by its text, since the page may hold other texts of the same type.
  for (auto* text : page.findChildren<SubtitleText*>())
    if (text->text() == QStringLiteral("App-Feedback")) title = text;
  ASSERT_NE(title, nullptr);
  // One line at the width it was given (the icon beside it may make the row taller).
  EXPECT_EQ(title->heightForWidth(title->width()), title->sizeHint().height());
}
