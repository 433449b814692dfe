/*
 * Wraps one child widget without margins and stores two texts about it.
 */
#include "ui/guide/ExplainedArea.h"

#include <QVBoxLayout>

namespace tolvane::ui {

ExplainedArea::ExplainedArea(QString title, QString explanation, QWidget* child, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), explanation_(std::move(explanation)), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding it to the layout makes this area the child's parent.
  if (child_) layout->addWidget(child_);
}

}  // namespace tolvane::ui
