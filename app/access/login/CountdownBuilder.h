#pragma once
// A part of a page that shows a countdown: given an end time (or none), it
// hands the time left (0 without an end or once it has passed) to its build
// callback at once and again every second while time is left, and stops
// its one-second timer when the time is up or the part is removed. The
// timer starts no earlier than the part's first show: a part that is built
// and never shown runs nothing. The clock is injected; `tick()` is what the
// timer runs. UI thread only.

#include "core/DateTime.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane::access {

class CountdownBuilder : public QWidget {
  Q_OBJECT
 public:
  using Build = std::function<void(std::chrono::milliseconds left)>;
  CountdownBuilder(std::function<DateTime()> now, Build build, QWidget* parent = nullptr);

  // A new end (or none): builds at once, ticking while time is left. The
  // same end again changes nothing: the ticker keeps its beat.
  void setEnd(std::optional<DateTime> end);
  const std::optional<DateTime>& end() const { return end_; }
  std::chrono::milliseconds left() const;
  bool isTicking() const { return timer_.isActive(); }
  void tick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<DateTime()> now_;
  Build build_;
  std::optional<DateTime> end_;
  bool endGiven_ = false;
  bool shown_ = false;
  QTimer timer_{this};
};

}  // namespace tolvane::access
