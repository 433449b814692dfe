#pragma once
// The state of the bubble that shows one utterance of the guide figure: it
// counts itself in and out with the signals, appears in 260 ms, vanishes in
// 560 ms, ignores the pointer until fully shown, and ends the utterance only
// once it is fully hidden. The bubble's look belongs to the overlay.
#include "help/figure/TolClock.h"
#include "help/figure/TolFigureSignals.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tolvane::help {

class TolSpeechBubble : public QObject {
  Q_OBJECT
 public:
  explicit TolSpeechBubble(TolFigureSignals* inputs, QObject* parent = nullptr,
                           TolTimeSource time = TolTimeSource::system());
  ~TolSpeechBubble() override;

  double progress() const { return clock_ ? clock_->value() : 0.0; }  // 0 hidden, 1 shown
  bool ignoresPointer() const { return ignoresPointer_; }
  bool ticking() const { return ticker_ && ticker_->isActive(); }
  bool animationCreated() const { return clock_ != nullptr; }

  // Advances the show/hide clock to the time source's present.
  void tick();

 Q_SIGNALS:
  void progressChanged();
  void ignoresPointerChanged();

 private:
  TolClock& clock();
  void onUtterance();
  void onClosing();
  void closeAfterFrame();
  void setIgnoresPointer(bool ignore);
  void reschedule();

  QPointer<TolFigureSignals> signals_;
  TolTimeSource time_;
  std::unique_ptr<TolClock> clock_;
  QTimer* ticker_ = nullptr;
  bool ignoresPointer_ = true;
  bool counted_ = false;
};

}  // namespace tolvane::help
