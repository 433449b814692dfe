#include "ui/text/TextLines.h"

#include <QFontMetricsF>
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

}  // namespace
}  // namespace tolvane
