// The registry of open popovers that the device lock hides.

#include "ui/feedback/Popovers.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::ui {
namespace {

TEST(OpenPopovers, APopoverIsInTheRegistryWhileShownAndHidingThemEmptiesIt) {
  QWidget window;
  window.show();
  auto* first = new QWidget(&window);
  auto* second = new QWidget(&window);
  first->hide();
  second->hide();
  joinPopoverRegistryWhileShown(first);
  joinPopoverRegistryWhileShown(first);  // once only
  joinPopoverRegistryWhileShown(second);
  EXPECT_TRUE(openPopovers().isEmpty());

  first->show();
  second->show();
  EXPECT_EQ(openPopovers(), (QList<QWidget*>{first, second}));
  second->hide();
  EXPECT_EQ(openPopovers(), QList<QWidget*>{first});
  second->show();
  delete first;
  EXPECT_EQ(openPopovers(), QList<QWidget*>{second});

  hideOpenPopovers();
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(openPopovers().isEmpty());
  second->show();  // shown again later, it joins again
  EXPECT_EQ(openPopovers(), QList<QWidget*>{second});
  hideOpenPopovers();
}

}  // namespace
}  // namespace tolvane::ui
