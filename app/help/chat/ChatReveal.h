#pragma once
// Tol types a reply out: a fixed number of UTF-16 units every 30 ms
// (a long reply takes 3.5 s, a short one runs at 80 characters a second),
// the list following along while it is near its end; a reveal stopped
// whole brings the list to its end and again after 300, 900 and 1800 ms,
// when late tiles and buttons have been laid out. Timers and the list are
// given from outside. UI thread only.
#include "help/chat/HelpAssistantService.h"

#include <QList>

#include <functional>

namespace tolvane::help {

class ChatReveal {
 public:
  // Starts a timer (repeating or once) and answers the way to cancel it.
  using Cancel = std::function<void()>;
  using StartTimer = std::function<Cancel(int ms, bool repeating, std::function<void()> fire)>;
  struct Hooks {
    StartTimer startTimer;
    std::function<void()> changed;         // redraw
    std::function<bool()> nearEnd;         // within 120 px of the end, or no position yet
    std::function<void()> jumpToEnd;       // after the next frame
    std::function<void()> startedTalking;  // Tol's mood: talking
    std::function<void()> stoppedTalking;  // talking → idle (other moods stay)
    // A reply shown whole at once: Tol is idle, whatever it was (thinking
    // while the reply was awaited). None: stoppedTalking.
    std::function<void()> shownWhole;
  };
  explicit ChatReveal(Hooks hooks) : hooks_(std::move(hooks)) {}
  ~ChatReveal() { dispose(); }
  ChatReveal(const ChatReveal&) = delete;
  ChatReveal& operator=(const ChatReveal&) = delete;

  // `length`: the message's display text in UTF-16 units.
  void start(HelpChatMessagePtr message, qsizetype length, bool reduceMotion);
  void stop(bool complete = true);
  // The panel goes away: every timer stops, nothing more is drawn.
  void dispose();

  const HelpChatMessagePtr& typingMessage() const { return typing_; }
  qsizetype shownChars() const { return shown_; }
  qsizetype totalChars() const { return total_; }
  int charsPerTick() const { return perTick_; }

 private:
  void tick();
  void cancelFollowUps();

  Hooks hooks_;
  HelpChatMessagePtr typing_;
  qsizetype shown_ = 0;
  qsizetype total_ = 0;
  int perTick_ = 1;
  bool disposed_ = false;
  Cancel tickTimer_;
  QList<Cancel> followUps_;
};

}  // namespace tolvane::help
