#pragma once
// A ring turning while something waits, in the on-primary colour unless
// told otherwise. UI thread only.
#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvane::shell {

class Spinner : public QWidget {
 public:
  explicit Spinner(int size = 32, double stroke = 3, std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
  int angle() const { return angle_; }

 protected:
  void timerEvent(QTimerEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  double stroke_;
  std::optional<QColor> colour_;
  int angle_ = 0;
};

}  // namespace tolvane::shell
