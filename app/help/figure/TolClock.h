#pragma once
// The figure's clocks: values that run linearly from 0 to 1 (or back) over a
// duration, read from one time source. Nothing here ticks by itself; the
// owner advances its clocks from one timer, so a test can drive them with a
// time source of its own and get exact values.
#include <QtGlobal>

#include <functional>

namespace tolvane::help {

// Milliseconds of a monotonic clock, and a uniform whole number in [0, bound).
struct TolTimeSource {
  std::function<qint64()> nowMs;
  std::function<int(int)> uniform;
  // The steady clock of the process and the system's random generator.
  static TolTimeSource system();
};

class TolClock {
 public:
  TolClock(double forwardMs, bool repeating, double backwardMs = 0)
      : forwardMs_(forwardMs), backwardMs_(backwardMs > 0 ? backwardMs : forwardMs), repeating_(repeating) {}

  double value() const { return value_; }
  bool running() const { return running_; }
  bool forward() const { return direction_ > 0; }
  double durationMs() const { return forwardMs_; }
  void setDuration(double ms) { forwardMs_ = backwardMs_ = ms > 0 ? ms : 1; }

  // Runs from `from` (the present value when not given) in one direction.
  void run(qint64 now, bool forward = true);
  void runFrom(qint64 now, double from, bool forward = true);
  void stop(qint64 now);  // stays where it is
  void reset() {          // stopped at 0
    running_ = false;
    value_ = 0;
  }
  // Brings the value to `now`; true when a one-way run has just ended.
  bool advance(qint64 now);

 private:
  double forwardMs_;
  double backwardMs_;
  bool repeating_;
  bool running_ = false;
  int direction_ = 1;
  double value_ = 0;
  double from_ = 0;
  qint64 startMs_ = 0;
};

}  // namespace tolvane::help
