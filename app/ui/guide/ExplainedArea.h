#pragma once
// A wrapper that carries a title and an explanation of the area it holds,
// for the guide character to read later. It draws only its child.
#include <QWidget>

namespace tolvane::ui {

class ExplainedArea : public QWidget {
  Q_OBJECT
 public:
  ExplainedArea(QString title, QString explanation, QWidget* child, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QString explanation() const { return explanation_; }
  QWidget* child() const { return child_; }

 private:
  QString title_;
  QString explanation_;
  QWidget* child_;
};

}  // namespace tolvane::ui
