/*
 * Checks the text widgets, the column header label and the tooltips, mostly against a result
 * reached a second way: the line breaker layoutText, a freshly built widget, QPainter::drawText or
 * fixed coordinates. Heights are compared as a number of lines times the height of one line, which
 * a test reads from the widget at a width no text here fills. Painted output goes through
 * renderWidget and is read pixel by pixel. A widget is given its size before it is rendered, since
 * no window lays it out.
 */
#include "UiTestSupport.h"
#include "ui/components/AppTooltip.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/TextComponents.h"
#include "ui/text/ThemedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {
// Must stay long enough to wrap at the narrow widths used below: one test needs more than four
// lines of it at 120 pixels, another needs it cut at 60.
const QString kLong = QStringLiteral("Ein sehr langer Titel, der in keine schmale Spalte passt und umbrechen muss");
}

TEST(ThemedTextTest, StyleResolution) {
  const Theme& t = appTheme();
  TextOptions o;
  EXPECT_EQ(resolveTextStyle(baseStyleFor(TextRole::title, t), colouredStyleFor(TextRole::title, t), o),
            t.text.titleLarge);
  o.useColouredStyle = true;
  EXPECT_EQ(resolveTextStyle(baseStyleFor(TextRole::small, t), colouredStyleFor(TextRole::small, t), o).color,
            QColor(0x055D55));
  // The coloured flag set above is still on here, so this also shows that an explicit colour wins
  // over the coloured style.
  o.color = Qt::red;
  o.fontWeight = 700;
  o.decoration = TextDecoration::underline;
  const TextStyle s = resolveTextStyle(baseStyleFor(TextRole::app, t), colouredStyleFor(TextRole::app, t), o);
  EXPECT_EQ(s.color, QColor(Qt::red));
  EXPECT_EQ(s.weight, 700);
  EXPECT_TRUE(s.underline);
  EXPECT_EQ(resolveOverflow({}), TextOverflow::visible);
  // A line limit alone, with no overflow named, is enough to turn the default from visible to
  // ellipsis.
  TextOptions lines;
  lines.maxLines = 1;
  EXPECT_EQ(resolveOverflow(lines), TextOverflow::ellipsis);
}

TEST(ThemedTextTest, MaxLinesEndInAnEllipsisAndNoLimitWraps) {
  TextOptions one;
  one.maxLines = 1;
  TitleText cut(kLong, one);
  cut.resize(160, cut.heightForWidth(160));
  EXPECT_TRUE(cut.isCut());
  const TextLines lines = layoutText(kLong, cut.effectiveStyle().font(), 160, 1, TextOverflow::ellipsis);
  ASSERT_EQ(lines.lines.size(), 1);
  EXPECT_TRUE(lines.lines[0].endsWith(QChar(0x2026)));
  TitleText free(kLong);
  // Kept to one line, one line high at every width, as the line breaker keeps it.
  const int oneLine = free.heightForWidth(100000);
  for (int width : {1, 40, 160, 100000}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(cut.heightForWidth(width),
              int(layoutText(kLong, cut.effectiveStyle().font(), width, 1, TextOverflow::ellipsis).lines.size()) * oneLine);
  }
  // More than twice the height of the single cut line means that the unlimited text takes at least
  // three lines at 160 pixels.
  EXPECT_GT(free.heightForWidth(160), cut.heightForWidth(160) * 2);
  EXPECT_FALSE(layoutText(kLong, free.effectiveStyle().font(), 160, std::nullopt, TextOverflow::visible).cut);
}

// A text's height at any width is as many lines as the line breaker makes
// of it there, whether it fits on one line (answered from its width on one
// line) or wraps; and a new text is measured anew.
TEST(ThemedTextTest, HeightsAreTheLineBreakersLinesAtEveryWidth) {
  const QString shortText = QStringLiteral("App-Feedback senden");
  AppText text(shortText);
  // Reads the widget's text and style anew at each call, so it stays right after setText. Its unit
  // is the widget's own height at 100000 pixels, which is one line only for a text without a
  // forced break; the line separator text below would count double (2 lines times a height of 2
  // lines), so that check uses a height taken beforehand.
  const auto expected = [&](int width) {
    const TextStyle s = text.effectiveStyle();
    const int lines = int(layoutText(text.text(), s.font(), width, std::nullopt, TextOverflow::visible).lines.size());
    return lines * text.heightForWidth(100000);
  };
  const int natural = text.sizeHint().width();
  // The widths go pixel by pixel around the hint, where the answer passes from wrapping to one
  // line and a rounding difference of a single pixel would show; 1 is the narrowest and 4 *
  // natural lies well clear of the border.
  for (int width : {1, natural / 2, natural - 2, natural - 1, natural, natural + 1, natural + 2, 4 * natural}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(text.heightForWidth(width), expected(width));
  }
  // Makes sure the loop really covered both ways: at half its natural width this text does wrap.
  EXPECT_GT(text.heightForWidth(natural / 2), text.heightForWidth(natural));

  text.setText(kLong);
  // `natural` still belongs to the short text, so the long one must wrap there; a height kept from
  // before setText would be a single line and fail.
  EXPECT_GT(text.heightForWidth(natural), text.heightForWidth(100000));
  EXPECT_EQ(text.heightForWidth(natural), expected(natural));
  text.setText(shortText);
  EXPECT_EQ(text.heightForWidth(natural), expected(natural));

  // A Unicode line separator ends a line as a line break does: two lines
  // at any width, the height the line breaker gives.
  const int oneLine = text.heightForWidth(100000);
  // The separator is U+2028, not '\n', so code that looks only for '\n' would take this for a
  // one-line text.
  text.setText(QStringLiteral("Zeile eins") + QChar(QChar::LineSeparator) + QStringLiteral("Zeile zwei"));
  const TextStyle s = text.effectiveStyle();
  for (int width : {100000, 2000}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(layoutText(text.text(), s.font(), width, std::nullopt, TextOverflow::visible).lines.size(), 2);
    EXPECT_EQ(text.heightForWidth(width), 2 * oneLine);
  }
}

// A text kept to a few lines is the unlimited layout's first lines, the
// last of them ending in an ellipsis, in one paragraph or several.
TEST(ThemedTextTest, KeptLinesAreTheFirstLinesOfTheWholeLayout) {
  // The temporary widget serves only to resolve the font; the QFont is a copy and outlives it.
  const QFont font = AppText(kLong).effectiveStyle().font();
  const QString twoParagraphs = kLong + QStringLiteral("\n") + kLong;
  for (const QString& text : {kLong, twoParagraphs}) {
    const QStringList all = layoutText(text, font, 120, std::nullopt, TextOverflow::visible).lines;
    ASSERT_GT(all.size(), 4);
    // The last limit is one less than the full count, the smallest cut there can be. The assertion
    // above makes it at least 4, so it never repeats 1, 2 or 3.
    for (int limit : {1, 2, 3, int(all.size()) - 1}) {
      SCOPED_TRACE(limit);
      const TextLines kept = layoutText(text, font, 120, limit, TextOverflow::ellipsis);
      ASSERT_EQ(kept.lines.size(), limit);
      EXPECT_TRUE(kept.cut);
      // Stops before the last kept line, which ends in the ellipsis and so differs from the whole
      // layout; with a limit of 1 nothing is compared here.
      for (int i = 0; i + 1 < limit; ++i) EXPECT_EQ(kept.lines[i], all[i]);
      EXPECT_TRUE(kept.lines.last().endsWith(QChar(0x2026)));
    }
    // A limit equal to the number of lines is not exceeded, so no ellipsis may appear and the text
    // does not count as cut.
    const TextLines whole = layoutText(text, font, 120, int(all.size()), TextOverflow::ellipsis);
    EXPECT_EQ(whole.lines, all);
    EXPECT_FALSE(whole.cut);
  }
}

// The hints follow a new text and a new weight as a new widget's would.
TEST(ThemedTextTest, HintsFollowTheTextAndTheStyle) {
  AppText text(QStringLiteral("Kurz"));
  // Both hints are read before the text changes, so that a value kept from the first text would be
  // noticed afterwards.
  const QSize shortHint = text.sizeHint();
  const QSize shortMinimum = text.minimumSizeHint();
  text.setText(kLong);
  AppText fresh(kLong);
  EXPECT_EQ(text.sizeHint(), fresh.sizeHint());
  EXPECT_EQ(text.minimumSizeHint(), fresh.minimumSizeHint());
  EXPECT_GT(text.sizeHint().width(), shortHint.width());
  EXPECT_GT(text.minimumSizeHint().width(), shortMinimum.width());
  TextOptions bold;
  bold.fontWeight = 800;
  text.setOptions(bold);
  AppText freshBold(kLong, bold);
  EXPECT_EQ(text.sizeHint(), freshBold.sizeHint());
  EXPECT_EQ(text.minimumSizeHint(), freshBold.minimumSizeHint());
  // Gives the two comparisons above their force: if the heavier weight did not change the width, a
  // hint left over from the lighter one would pass as well.
  EXPECT_NE(text.sizeHint().width(), fresh.sizeHint().width());
}

// A text that fits its width paints what QPainter::drawText paints in its
// line box, also after a new text or after it was hidden, where it is
// aligned or its box is higher, and where drawText's own layout differs
// (right to left, a trailing space, a tab).
TEST(ThemedTextTest, AOneLineTextPaintsWhatDrawTextPaintsInItsBox) {
  struct Case {
    QString text;
    TextRole role;
    std::optional<Qt::Alignment> align;
    // Pixels added to the size hint: the text still fits on one line, and the alignment gets room
    // in which a wrong offset becomes visible.
    int extraWidth;
    int extraHeight;
  };
  const QList<Case> cases{
      {QStringLiteral("Müller, Anna"), TextRole::app, std::nullopt, 0, 0},
      {QStringLiteral("1.234,56 €"), TextRole::app, Qt::AlignRight | Qt::AlignVCenter, 37, 11},
      {QStringLiteral("Offizielle Häufigkeit"), TextRole::title, Qt::AlignHCenter, 23, 0},
      {QStringLiteral("DE12 •••• 7890"), TextRole::small, Qt::AlignHCenter | Qt::AlignBottom, 9, 7},
      {QStringLiteral("Termin ✓ → bestätigt"), TextRole::body, Qt::AlignVCenter, 5, 12},
      {QStringLiteral("Zahlung "), TextRole::app, Qt::AlignRight, 15, 0},
      {QStringLiteral("Spalte\tzwei"), TextRole::app, std::nullopt, 10, 0},
      {QStringLiteral("שלום עולם"), TextRole::app, Qt::AlignRight, 10, 0},
  };
  const QColor ground(0x06, 0x67, 0x5F);
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text.toStdString());
    ThemedText text(c.role, QStringLiteral("Vorher"), textOptions(QColor(0xFF, 0xF1, 0xDC), c.align));
    text.resize(text.sizeHint());
    (void)renderWidget(text, ground);  // painted once with another text
    text.setText(c.text);
    const QSize hint = text.sizeHint();
    text.resize(hint.width() + c.extraWidth, hint.height() + c.extraHeight);
    const QImage painted = renderWidget(text, ground);
    text.show();
    text.hide();  // gives its kept line back
    EXPECT_TRUE(renderWidget(text, ground) == painted);

    // Same format and ground as renderWidget uses, because the two images are compared as wholes
    // and any differing pixel fails.
    QImage expected(text.size(), QImage::Format_ARGB32);
    expected.fill(ground);
    QPainter p(&expected);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle s = text.effectiveStyle();
    p.setFont(s.font());
    p.setPen(s.color);
    // The size hint of a one-line text is one line high, so it serves as the height of the line
    // box.
    const int lh = hint.height();
    const Qt::Alignment v = c.align.value_or(Qt::AlignTop) & Qt::AlignVertical_Mask;
    // The vertical alignment moves the box as a whole. With 11 extra pixels a centred box starts
    // at 11 / 2 = 5, rounded down; with 7 extra pixels a bottom one starts at 7; without a
    // vertical flag it starts at 0.
    const int y = (v & Qt::AlignVCenter) ? (text.height() - lh) / 2 : (v & Qt::AlignBottom) ? text.height() - lh : 0;
    const Qt::Alignment h = c.align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
    // The vertical alignment is already spent in `y`, so inside the box the text is centred in
    // every case, and only the horizontal flag is passed on.
    p.drawText(QRect(0, y, text.width(), lh), int(h | Qt::AlignVCenter) | Qt::TextSingleLine, c.text);
    p.end();
    // Saved before the comparison, so the picture is there to look at when the check fails.
    maybeSaveImage(painted, QStringLiteral("text_one_line_") + QString::number(i));
    EXPECT_TRUE(painted == expected);
  }
}

TEST(ThemedTextTest, ARedUnderlineIsDrawnInRed) {
  TextOptions o;
  o.color = QColor(255, 0, 0);
  o.decoration = TextDecoration::underline;
  AppText text(QStringLiteral("mmmm"), o);  // no descenders: below the baseline only the line
  text.resize(text.sizeHint());
  const QImage image = renderWidget(text, Qt::white);
  maybeSaveImage(image, QStringLiteral("text_red_underline"));
  // The widget has the height of its hint, so its line starts at the top and the font's ascent
  // gives the row of the baseline.
  const int baseline = QFontMetrics(text.effectiveStyle().font()).ascent();
  // Counts pixels close to red below the baseline. On white, a blended (255, 39, 39) is 78 away
  // and counts, while (255, 40, 40) is 80 away and does not.
  int red = 0;
  for (int y = baseline + 1; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (colorDistance(image.pixelColor(x, y), QColor(255, 0, 0)) < 80) ++red;
  // One row of underline would give about as many pixels as the text is wide; half of that leaves
  // room for blended edges and side bearings.
  EXPECT_GT(red, text.width() / 2);
  // The counter-check: the same letters at the same size without a decoration must leave these
  // rows free of red, or the count above could have come from the letters.
  TextOptions noLine;
  noLine.color = QColor(255, 0, 0);
  AppText plain(QStringLiteral("mmmm"), noLine);
  plain.resize(text.size());
  const QImage none = renderWidget(plain, Qt::white);
  int below = 0;
  for (int y = baseline + 1; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x)
      if (colorDistance(none.pixelColor(x, y), QColor(255, 0, 0)) < 80) ++below;
  EXPECT_EQ(below, 0);
}

TEST(ThemedTextTest, IconMessageOnADarkSurfaceIsWhite) {
  QWidget page;
  IconMessage message(icons::info, QStringLiteral("Keine Termine"), std::nullopt, &page);
  EXPECT_EQ(message.icon()->effectiveColor(), QColor(Qt::white));
  EXPECT_EQ(message.text()->effectiveStyle().color, QColor(Qt::white));
  QWidget card;
  // The message below is handed `card`, not this SurfaceCard, so the light surface has to reach it
  // by way of `card`.
  new SurfaceCard(&card, Surface::light);
  IconMessage onLight(icons::info, QStringLiteral("Keine Termine"), std::nullopt, &card);
  EXPECT_EQ(onLight.icon()->effectiveColor(), QColor(0x055D55));
  EXPECT_TRUE(onLight.text()->options().useColouredStyle);
}

TEST(ColumnHeaderLabelTest, BadgeTooltipAndArrowSlot) {
  struct Case {
    std::optional<int> count;
    std::optional<QString> tooltip;
    bool badge;
    bool hasTooltip;
  };
  // A count of 0 gives no badge at all, and a tooltip made only of spaces leaves the badge without
  // one.
  const Case cases[] = {
      {0, std::nullopt, false, false},
      {1, std::nullopt, true, false},
      {3, QStringLiteral("   "), true, false},
      {3, QStringLiteral("3 offen"), true, true},
  };
  for (const Case& c : cases) {
    ColumnHeaderParams p;
    p.label = QStringLiteral("Status");
    p.count = c.count;
    p.countTooltip = c.tooltip;
    ColumnHeaderLabel label(p);
    EXPECT_EQ(label.badge() != nullptr, c.badge) << c.count.value_or(-1);
    // Only cases with a count expect a badge, so reading `*c.count` is valid in here.
    if (c.badge) {
      EXPECT_EQ(label.badgeText(), QString::number(*c.count));
      EXPECT_EQ(AppTooltip::of(label.badge()) != nullptr, c.hasTooltip);
    }
  }
  ColumnHeaderParams sortable;
  sortable.label = QStringLiteral("Name");
  sortable.sortable = true;
  sortable.sorted = false;
  ColumnHeaderLabel notSorted(sortable);
  // A sortable column keeps its 14 by 14 slot while it is not sorted; nothing is drawn in it, so
  // each pixel must still be the white ground.
  ASSERT_NE(notSorted.arrowSlot(), nullptr);
  notSorted.resize(200, 24);
  EXPECT_EQ(notSorted.arrowSlot()->size(), QSize(14, 14));
  const QImage empty = renderWidget(*notSorted.arrowSlot(), Qt::white);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) ASSERT_EQ(empty.pixelColor(x, y), QColor(Qt::white));
  sortable.sorted = true;
  ColumnHeaderLabel sorted(sortable);
  sorted.resize(200, 24);
  const QImage arrow = renderWidget(*sorted.arrowSlot(), Qt::white);
  int drawn = 0;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) drawn += arrow.pixelColor(x, y) != QColor(Qt::white);
  // Of the slot's 196 pixels more than 5 must differ from white: this shows that something is
  // drawn, not its shape or direction.
  EXPECT_GT(drawn, 5);
  EXPECT_EQ(columnHeaderArrowColor(sortable, nullptr), QColor(0x06675F));
  sortable.useColouredStyle = true;
  // Black at 222 of 255, about 87 % opaque; the alpha is part of the comparison.
  EXPECT_EQ(columnHeaderArrowColor(sortable, nullptr), QColor(0, 0, 0, 222));
}

TEST(AppTooltipTest, OnlyWhenClippedShowsJustForCutLabels) {
  TextOptions one;
  one.maxLines = 1;
  SmallText fits(QStringLiteral("Kurz"), one);
  fits.resize(200, 20);
  TooltipOptions o;
  o.onlyWhenClipped = true;
  o.waitMs = 300;
  auto* t1 = AppTooltip::attach(&fits, fits.text(), o);
  // The short text is not cut at 200 pixels, so the 300 ms asked for give way to the never value,
  // and the hover below must open nothing.
  EXPECT_EQ(t1->effectiveWaitMs(), kTooltipNeverMs);
  t1->hoverStarted();
  EXPECT_FALSE(t1->isShowing());

  SmallText cut(kLong, one);
  cut.resize(60, 20);
  auto* t2 = AppTooltip::attach(&cut, cut.text(), o);
  EXPECT_EQ(t2->effectiveWaitMs(), 300);
  // Opening by code skips the wait, yet the end of a hover still closes the tooltip.
  t2->showNow();  // opened at once by code
  EXPECT_TRUE(t2->isShowing());
  t2->hoverEnded();
  EXPECT_FALSE(t2->isShowing());

  const QFont f = fits.effectiveStyle().font();
  // With the flag on, an empty text and a width of 0 both mean never, whatever wait is asked for;
  // with it off, the given 300 comes back.
  EXPECT_EQ(tooltipWaitMs(QString(), f, 100, true, 300), kTooltipNeverMs);
  EXPECT_EQ(tooltipWaitMs(QStringLiteral("x"), f, 0, true, 300), kTooltipNeverMs);
  EXPECT_EQ(tooltipWaitMs(kLong, f, 10, false, 300), 300);
}

// A tooltip stays inside its window: the side menu's badges sit at the
// window's left edge, where a centred tooltip was cut off.
TEST(AppTooltipTest, StaysInsideItsWindow) {
  const QRect window(100, 50, 1280, 800);  // x 100 … 1379, y 50 … 849
  const QSize size(300, 40);
  // The expected points follow from a gap of 4 to the target and a margin of 8 to the window.
  // Centred: 600 + 20 - 150 = 470, and below: 300 + 40 + 4 = 344. Left edge: 130 - 150 = -20 is
  // raised to 100 + 8 = 108. Right edge: 1200 is lowered to 1380 - 8 - 300 = 1072. Bottom: 834 +
  // 40 passes 842, so it goes above, to 790 - 4 - 40 = 746.
  const struct {
    QRect target;
    QPoint at;
  } cases[] = {
      {QRect(600, 300, 40, 40), QPoint(470, 344)},   // room everywhere: centred below
      {QRect(110, 300, 40, 40), QPoint(108, 344)},   // at the left edge
      {QRect(1330, 300, 40, 40), QPoint(1072, 344)}, // at the right edge
      {QRect(600, 790, 40, 40), QPoint(470, 746)},   // at the bottom: above the target
  };
  for (const auto& c : cases) EXPECT_EQ(tooltipPosition(c.target, size, window), c.at) << c.target.x() << "," << c.target.y();
  // Wider than the window: from its left edge.
  EXPECT_EQ(tooltipPosition(QRect(600, 300, 40, 40), QSize(2000, 40), window).x(), 108);

  // Shown for real, the popup lies inside the window.
  QWidget host;
  host.resize(400, 300);
  auto* badge = new QWidget(&host);
  // At x 0 and 24 wide, the badge has its centre at 12, so a centred popup wider than 24 pixels
  // would start left of the window.
  badge->setGeometry(0, 100, 24, 24);
  host.show();
  auto* tip = AppTooltip::attach(badge, QStringLiteral("1 E-Mail · 1 offener Briefversand · 4 Nachrichten warten auf Freigabe"));
  tip->showNow();
  ASSERT_TRUE(tip->popup());
  const QRect shown = tip->popup()->geometry();
  // The host's left edge is mapped to the screen, where its position need not be 0.
  EXPECT_GE(shown.left(), host.mapToGlobal(QPoint(0, 0)).x()) << shown.left();
}
