/*
 * Stores what the figure should show and announces each change. State setters stay silent when the
 * value is unchanged, while the counters and requests notify on repeats too. Values are stored
 * before the signal goes out, so a directly connected slot reads the new one.
 */
#include "help/figure/TolFigureSignals.h"

namespace tolvane::help {

void TolFigureSignals::setMood(TolMood mood) {
  if (mood_ == mood) return;
  mood_ = mood;
  Q_EMIT moodChanged();
}
void TolFigureSignals::setPointer(std::optional<QPointF> pointer) {
  if (pointer_ == pointer) return;
  pointer_ = pointer;
  Q_EMIT pointerChanged();
}
void TolFigureSignals::bumpActivity() {
  ++activity_;
  Q_EMIT activityChanged();
}
void TolFigureSignals::bumpWink() {
  ++wink_;
  Q_EMIT winkChanged();
}
void TolFigureSignals::requestMotion(TolMotion motion) {
  // Motions and massages draw numbers from the same counter, so a later request has the higher
  // number whatever its kind.
  motion_ = TolMotionRequest{++sequence_, motion};
  Q_EMIT motionRequestChanged();
}
void TolFigureSignals::requestMassage(std::optional<TolMassageStyle> style, bool rightSide) {
  // An empty style ends the massage; with none stored there is nothing to announce.
  if (!style && !massage_) return;
  massage_ = style ? std::optional(TolMassageRequest{rightSide, ++sequence_, *style}) : std::nullopt;
  Q_EMIT massageRequestChanged();
}
void TolFigureSignals::setDragStyle(std::optional<TolDragStyle> style) {
  if (drag_ == style) return;
  drag_ = style;
  Q_EMIT dragStyleChanged();
}
void TolFigureSignals::setOffline(bool offline) {
  if (offline_ == offline) return;
  offline_ = offline;
  Q_EMIT offlineChanged();
}
void TolFigureSignals::startUtterance() {
  ++utterance_;
  Q_EMIT utteranceChanged();
}

}  // namespace tolvane::help
