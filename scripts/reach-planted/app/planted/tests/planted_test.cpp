/*
 * A single test calls the planted functions and widgets directly and compares their results with
 * fixed numbers.
 */
#include "planted/Planted.h"

#include <gtest/gtest.h>

TEST(Planted, CallsEverything) {
  planted::Page page;
  page.setCount(3);
  EXPECT_EQ(page.count(), 3);
  page.refresh();
  page.refreshOnlyInTests();
  emit page.neverEmitted();
  // The helper gives 1 * 2 = 2 and usedByTheProgram(1) adds 2.
  EXPECT_EQ(planted::onlyTested(1), 4);
  EXPECT_EQ(planted::usedByTheProgram(1), 2);
  EXPECT_EQ(planted::kept(1), 1);
  EXPECT_EQ(planted::tabled(1), 0);
  EXPECT_EQ(planted::initialCount(), 3);
  planted::OnlyInTests only;
  only.poke();
  EXPECT_EQ(only.answer(), 42);
  planted::FramedInTests framed;
  EXPECT_NE(framed.card(), nullptr);
}
