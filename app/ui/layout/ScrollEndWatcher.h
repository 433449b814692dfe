#pragma once
// A vertical list that tells its owner whether the reader reached its end
// (within 24 px). Once reached the answer stays true while the reader
// scrolls back; it falls back to false only when the content grows by more
// than 24 past the extent at which the end was reached. Content that fits
// without scrolling counts as read after 1.5 s. UI thread only.
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace tolvane::ui {

// The decisions, without a widget.
class ScrollEndTracker {
 public:
  static constexpr double kTolerance = 24;
  static constexpr int kFitCheckMs = 1500;
  enum class Timer { keep, cancel, restart };
  struct Step {
    Timer timer = Timer::keep;
    bool changed = false;  // reachedEnd changed
  };
  // The list's current offset and maximum scroll extent.
  Step evaluate(double pixels, double maxExtent);
  // The fit check fired; maxExtent none when there is no scroll position.
  bool fitCheckFired(std::optional<double> maxExtent);
  bool reachedEnd() const { return reachedEnd_; }
  double endExtent() const { return endExtent_; }

 private:
  bool set(bool value);
  bool reachedEnd_ = false;
  double endExtent_ = 0;
};

// A one-shot delay; tests put their own in place to fire it by hand.
class DelayTimer {
 public:
  virtual ~DelayTimer() = default;
  virtual void start(int ms, std::function<void()> fire) = 0;
  virtual void cancel() = 0;
  virtual bool active() const = 0;
};
std::unique_ptr<DelayTimer> makeQtDelayTimer(QObject* owner);

class ScrollEndList : public QScrollArea {
  Q_OBJECT
 public:
  ScrollEndList(QList<QWidget*> children, std::function<void(bool)> onReachedEndChanged, QMargins padding = {},
                std::unique_ptr<DelayTimer> fitCheckTimer = nullptr, QWidget* parent = nullptr);
  ~ScrollEndList() override;
  // A new list of children keeps the state; the next change of the metrics
  // evaluates again.
  void setChildren(QList<QWidget*> children);
  bool reachedEnd() const { return tracker_.reachedEnd(); }
  DelayTimer* fitCheckTimer() const { return timer_.get(); }
  // Evaluates the current scroll metrics (also done on every scroll and
  // change of the content's size).
  void evaluate();

 private:
  void apply(const ScrollEndTracker::Step& step);
  void fitCheck();
  void notifyLater();
  std::function<void(bool)> onChanged_;
  ScrollEndTracker tracker_;
  std::unique_ptr<DelayTimer> timer_;
  QWidget* content_;
  QVBoxLayout* column_;
  bool notifyQueued_ = false;
  bool notifiedValue_ = false;
};

}  // namespace tolvane::ui
