/*
 * Reveals a reply step by step: start() sets the counters and a repeating timer, tick() advances
 * them, and stop() ends the typing. A set typing_ marks a reveal in progress, so the end of
 * talking is reported once per reveal. After dispose() neither start() nor tick() does anything.
 */
#include "help/chat/ChatReveal.h"

#include "help/chat/HelpReplyParts.h"

namespace tolvane::help {

namespace {
void call(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

void ChatReveal::start(HelpChatMessagePtr message, qsizetype length, bool reduceMotion) {
  if (disposed_) return;
  stop(false);
  if (reduceMotion || length <= 0 || !message || !hooks_.startTimer) {
    call(hooks_.shownWhole ? hooks_.shownWhole : hooks_.stoppedTalking);
    return;
  }
  perTick_ = typewriterCharsPerTick(length);
  typing_ = std::move(message);
  shown_ = 0;
  total_ = length;
  call(hooks_.startedTalking);
  call(hooks_.changed);
  tickTimer_ = hooks_.startTimer(kTypewriterTickMs, true, [this] { tick(); });
}

void ChatReveal::tick() {
  if (disposed_ || !typing_) return;
  const qsizetype next = shown_ + perTick_;
  // With 3 units a tick and a length of 7, the ticks show 3 and 6; the third would reach 9, so
  // stop(true) ends the reveal and shown_ stays at 6.
  if (next < total_) {
    shown_ = next;
    call(hooks_.changed);
  } else {
    stop(true);
    return;
  }
  if (hooks_.nearEnd && hooks_.nearEnd()) call(hooks_.jumpToEnd);
}

void ChatReveal::stop(bool complete) {
  if (Cancel cancel = std::exchange(tickTimer_, {})) cancel();
  if (!typing_) return;
  typing_.reset();
  call(hooks_.stoppedTalking);
  if (!complete || disposed_) return;
  // Asked before the redraw: the whole text can make the list longer, and its end would then seem
  // far away.
  const bool near = !hooks_.nearEnd || hooks_.nearEnd();
  call(hooks_.changed);
  if (!near) return;
  call(hooks_.jumpToEnd);
  cancelFollowUps();
  if (!hooks_.startTimer) return;
  for (int ms : {300, 900, 1800})
    followUps_.append(hooks_.startTimer(ms, false, [this] {
      if (!disposed_) call(hooks_.jumpToEnd);
    }));
}

void ChatReveal::cancelFollowUps() {
  for (const Cancel& cancel : std::exchange(followUps_, {}))
    if (cancel) cancel();
}

void ChatReveal::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (Cancel cancel = std::exchange(tickTimer_, {})) cancel();
  cancelFollowUps();
  if (typing_) {
    typing_.reset();
    call(hooks_.stoppedTalking);
  }
}

}  // namespace tolvane::help
