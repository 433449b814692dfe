#pragma once
// The scrolling body of a view of the help centre.

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvane::help {

// Fills `owner` edge to edge with a scroll area that lets the panel's colour
// through, over a column with the centre's margins and `spacing`; answers
// the column.
inline QVBoxLayout* scrollingCentreColumn(QWidget* owner, int spacing) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(spacing);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  return column;
}

}  // namespace tolvane::help
