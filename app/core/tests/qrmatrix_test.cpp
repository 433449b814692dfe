#include "core/QrMatrix.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The 15 format bits beside the top-left finder pattern, unmasked: the two
// error-level bits, the three mask bits and ten bits of their BCH code.
// Reading them back is how a scanner learns the level.
int formatBits(const QrMatrix& m) {
  int bits = 0;
  const auto set = [&](int bit, int x, int y) {
    if (m.isDark(x, y)) bits |= 1 << bit;
  };
  for (int i = 0; i <= 5; ++i) set(i, 8, i);
  set(6, 8, 7);
  set(7, 8, 8);
  set(8, 7, 8);
  for (int i = 9; i < 15; ++i) set(i, 14 - i, 8);
  return bits ^ 0x5412;
}

int withBch(int data) {
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return data << 10 | (rem & 0x3FF);
}

TEST(QrMatrix, CarriesTheAskedErrorLevelInItsFormatBits) {
  struct Case {
    QrErrorLevel level;
    int levelBits;  // as the standard writes them
  };
  const QByteArray payload = "BCD\n002\n1\nSCT\n\nPraxis am Markt\nDE02120300000000202051\nEUR12.50\n\n\nRE-2025-0042";
  for (const Case& c : {Case{QrErrorLevel::L, 1}, Case{QrErrorLevel::M, 0}, Case{QrErrorLevel::Q, 3},
                        Case{QrErrorLevel::H, 2}}) {
    const QrMatrix m = QrMatrix::encode(payload, c.level);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ((m.size() - 17) % 4, 0) << "a version's side is 17 + 4 v";
    const int bits = formatBits(m);
    EXPECT_EQ(withBch(bits >> 10), bits) << "format bits read back intact";
    EXPECT_EQ(bits >> 13, c.levelBits) << "level " << int(c.level);
  }
  // More correction needs more modules for the same data.
  EXPECT_LT(QrMatrix::encode(payload, QrErrorLevel::L).size(), QrMatrix::encode(payload, QrErrorLevel::H).size());
}

TEST(QrMatrix, FinderPatternsSitInThreeCornersAndOutsideIsLight) {
  const QrMatrix m = QrMatrix::encode(QStringLiteral("https://praxis.example/ü"), QrErrorLevel::M);
  ASSERT_EQ(m.size(), 25);  // version 2
  const int far = m.size() - 1;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{far, 0}, std::pair{0, far}}) {
    EXPECT_TRUE(m.isDark(x, y));
    EXPECT_TRUE(m.isDark(x == 0 ? 3 : far - 3, y == 0 ? 3 : far - 3)) << "centre of the finder";
  }
  EXPECT_FALSE(m.isDark(1, 1)) << "the finder's light ring";
  EXPECT_FALSE(m.isDark(-1, 0));
  EXPECT_FALSE(m.isDark(0, m.size()));
}

TEST(QrMatrix, DataThatFitsNoCodeGivesAnEmptyMatrix) {
  EXPECT_TRUE(QrMatrix::encode(QByteArray(), QrErrorLevel::M).isEmpty());
  EXPECT_TRUE(QrMatrix::encode(QByteArray(3000, 'x'), QrErrorLevel::H).isEmpty());
  EXPECT_FALSE(QrMatrix::encode(QByteArray(1000, 'x'), QrErrorLevel::L).isEmpty());
}

}  // namespace
}  // namespace tolvane
