#include "ui/text/TextLines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Fittings are kept by text, font and width: a font that differs in any
// way that changes the text's width gets its own fitting, before and after
// the other font's.
TEST(TextFit, AnotherFontOfTheSameTextAndWidthIsFittedAnew) {
  const QString text = QStringLiteral("Annemarie Weißenberger");
  QFont plain;
  plain.setPixelSize(12);
  auto changed = [&](const std::function<void(QFont&)>& change) {
    QFont f = plain;
    change(f);
    return f;
  };
  const struct {
    const char* name;
    QFont wider;
  } cases[] = {
      {"bold", changed([](QFont& f) { f.setBold(true); })},
      {"larger", changed([](QFont& f) { f.setPixelSize(14); })},
      {"letter spacing", changed([](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5); })},
      {"word spacing", changed([](QFont& f) { f.setWordSpacing(12); })},
      {"capitals", changed([](QFont& f) { f.setCapitalization(QFont::AllUppercase); })},
  };
  const double width = QFontMetricsF(plain).horizontalAdvance(text) + 0.5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(QFontMetricsF(c.wider).horizontalAdvance(text), width);
    for (int round = 0; round < 2; ++round) {
      const FittedLines fits = fitTextLines(text, plain, width, 1);
      EXPECT_EQ(fits.lines, QStringList{text});
      EXPECT_FALSE(fits.cut);
      const FittedLines cut = fitTextLines(text, c.wider, width, 1);
      ASSERT_EQ(cut.lines.size(), 1);
      EXPECT_TRUE(cut.cut);
      EXPECT_EQ(cut.lines.first(), QFontMetricsF(c.wider).elidedText(text, Qt::ElideRight, width));
    }
  }
}

// A fitting leaves a line whole exactly where QFontMetricsF::elidedText
// does, and the advance it keeps for the line is the one QFontMetricsF
// measures: around the line's own width (a 64th of a pixel either way, the
// unit Qt compares widths in), with and without wrapping, for a line of
// several paragraphs and one left over from the lines allowed.
TEST(TextFit, ALineIsLeftWholeAndMeasuredAsQtWouldElideAndMeasureIt) {
  QFont font;
  font.setPixelSize(13);
  font = measuredAsDrawn(font);
  const QFontMetricsF metrics(font);
  const QString name = QStringLiteral("Annemarie Weißenberger-Ilić");
  const double advance = metrics.horizontalAdvance(name);
  const struct {
    const char* name;
    QString text;
    double width;
    int maxLines;
    bool wrap;
  } cases[] = {
      {"exactly its width", name, advance, 1, false},
      {"a 128th wider", name, advance + 1.0 / 128, 1, false},
      {"a 128th narrower", name, advance - 1.0 / 128, 1, false},
      {"a 64th narrower", name, advance - 1.0 / 64, 1, false},
      {"half a pixel narrower", name, advance - 0.5, 1, false},
      {"much wider", name, advance + 40, 1, false},
      {"no width", name, 0, 1, false},
      {"wrapped, one line wide", name, advance, 2, true},
      {"wrapped to two", name, advance * 0.6, 2, true},
      {"wrapped, the rest cut", name, advance * 0.3, 2, true},
      {"paragraphs", QStringLiteral("Raum 2\nKrankengymnastik am Gerät"),
       metrics.horizontalAdvance(QStringLiteral("Raum 2")), 2, false},
      {"one letter", QStringLiteral("W"), 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fitting as laid out before anything was kept for it.
    QStringList expected;
    bool expectCut = false;
    for (const QString& paragraph : c.text.split(QLatin1Char('\n'))) {
      if (!c.wrap) {
        expected.append(paragraph);
        continue;
      }
      QTextLayout layout(paragraph, font);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, c.width));
        expected.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
      }
      layout.endLayout();
    }
    if (expected.size() > c.maxLines) {
      expectCut = true;
      const QString rest = expected.mid(c.maxLines - 1).join(QLatin1Char(' '));
      expected = expected.mid(0, c.maxLines);
      expected.last() = rest;
    }
    for (QString& line : expected) {
      const QString elided = metrics.elidedText(line, Qt::ElideRight, c.width);
      expectCut = expectCut || elided != line;
      line = elided;
    }
    const FittedLines fitted = fitTextLines(c.text, font, c.width, c.maxLines, c.wrap);
    EXPECT_EQ(fitted.lines, expected);
    EXPECT_EQ(fitted.cut, expectCut);
    for (const QString& line : fitted.lines)
      EXPECT_EQ(keptTextAdvance(font, line), metrics.horizontalAdvance(line)) << line.toStdString();
  }
}

}  // namespace
}  // namespace tolvane
