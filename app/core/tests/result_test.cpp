/*
 * Checks Result through two small producers, one that returns a number or a refusal and one that
 * returns plain success or a storage error. The tests read both sides, compare results, and expect
 * std::logic_error when the side that is absent is read.
 */
#include "core/Result.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

// Zero counts as refused too. Both returns rely on Result converting implicitly from an Error and
// from a value.
Result<int> parsePositive(int n) {
  if (n <= 0) return Error::refused(QStringLiteral("Bitte eine positive Zahl eingeben."));
  return n;
}

Result<void> save(bool works) {
  if (!works) return Error::storage(QStringLiteral("Speichern fehlgeschlagen."));
  return Result<void>::ok();
}

TEST(Result, CarriesAValueOrAnErrorWithItsKindAndText) {
  const Result<int> good = parsePositive(3);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 3);
  EXPECT_EQ(good.valueOr(0), 3);

  const Result<int> bad = parsePositive(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::refused);
  EXPECT_EQ(bad.error().text, QStringLiteral("Bitte eine positive Zahl eingeben."));
  EXPECT_EQ(bad.valueOr(0), 0);

  EXPECT_TRUE(save(true));
  ASSERT_FALSE(save(false));
  EXPECT_EQ(save(false).error().kind, ErrorKind::storage);
}

TEST(Result, ReadingWhatIsNotThereIsRefusedNotUndefined) {
  EXPECT_THROW((void)parsePositive(-1).value(), std::logic_error);
  EXPECT_THROW((void)parsePositive(2).error(), std::logic_error);
  EXPECT_THROW(save(false).value(), std::logic_error);
  EXPECT_THROW((void)save(true).error(), std::logic_error);
}

TEST(Result, EqualityComparesValueOrError) {
  EXPECT_EQ(parsePositive(2), Result<int>(2));
  EXPECT_NE(parsePositive(2), parsePositive(-2));
  // Two errors built separately are equal when their contents match.
  EXPECT_EQ(save(false), save(false));
  EXPECT_NE(save(true), save(false));
}

}  // namespace
}  // namespace tolvane
