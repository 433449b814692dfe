#pragma once
// The "Hinweise" box: a card titled "Hinweise" with the number of hints as
// its count, at most 920 wide, one row per hint text in the given order
// with a warning icon (the theme's tertiary amber) and the action
// "Zum Rezept", which runs the caller's callback. No hints: no rows, count
// 0. UI thread only.

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace tolvane::ui {

class HintsBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 920;

  HintsBox(QStringList hints, std::function<void()> onGoToPrescription, QWidget* parent = nullptr);
  const QStringList& hints() const { return hints_; }
  QList<QPushButton*> actions() const { return actions_; }

 private:
  QStringList hints_;
  QList<QPushButton*> actions_;
};

}  // namespace tolvane::ui
