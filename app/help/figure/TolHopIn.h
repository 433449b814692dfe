#pragma once
// The hop of the guide figure from the element it explains to its place:
// after the first frame it measures where it has to fly from, then runs a
// 650 ms hop. The figure stays invisible until measured.
#include "help/figure/TolClock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::help {

class TolHopIn : public QObject {
  Q_OBJECT
 public:
  // `target`: the point (window coordinates) the hop starts from, or none.
  TolHopIn(QWidget* figure, std::function<std::optional<QPointF>()> target, QObject* parent = nullptr,
           TolTimeSource time = TolTimeSource::system());
  ~TolHopIn() override;

  // Measures after the present frame (queued, re-checked on arrival).
  void startAfterFrame();

  bool measured() const { return measured_; }
  QPointF startOffset() const { return startOffset_; }
  double progress() const { return clock_ ? clock_->value() : 0.0; }
  bool ticking() const { return ticker_ && ticker_->isActive(); }
  bool animationCreated() const { return clock_ != nullptr; }
  void tick();

 Q_SIGNALS:
  void changed();

 private:
  TolClock& clock();
  void measure();
  void reschedule();

  QPointer<QWidget> figure_;
  std::function<std::optional<QPointF>()> target_;
  TolTimeSource time_;
  std::unique_ptr<TolClock> clock_;
  QTimer* ticker_ = nullptr;
  QPointF startOffset_;
  bool measured_ = false;
};

}  // namespace tolvane::help
