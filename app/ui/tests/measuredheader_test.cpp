// The header panel over a page body: the body is told the panel's height,
// and only a new height calls its builder again.
#include "ui/layout/MeasuredHeaderLayout.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(MeasuredHeaderLayoutTest, TheBodyLearnsThePanelsHeightAndAnEqualHeightRebuildsNothing) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* block = new QWidget(content);
  block->setFixedHeight(60);
  column->addWidget(block);
  QList<int> told;
  QWidget* body = nullptr;
  MeasuredHeaderLayout layout(content, [&](QWidget* parent, int height) {
    told << height;
    if (!body) body = new QWidget(parent);
    return body;
  });
  layout.resize(400, 300);
  layout.show();
  QApplication::processEvents();
  EXPECT_EQ(layout.panelHeight(), 60);
  EXPECT_EQ(told, (QList<int>{0, 60}));
  EXPECT_EQ(body->geometry(), QRect(0, 0, 400, 300)) << "the body lies beneath the panel";
  layout.resize(500, 300);
  QApplication::processEvents();
  EXPECT_EQ(told.size(), 2) << "the same height again";
  block->setFixedHeight(90);
  QApplication::processEvents();  // the content's layout takes the new height
  layout.remeasure();
  EXPECT_EQ(told.last(), 90);
  EXPECT_EQ(layout.panel()->geometry().height(), 90);
}

}  // namespace
}  // namespace tolvane::ui
