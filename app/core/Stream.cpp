/*
 * Carries values, errors and ends from stream controllers to their listeners by way of the event
 * loop of the thread that made them. A controller queues each event on its listeners; the first
 * one queued posts a flush to that thread's dispatcher, and the flush calls the listener's sink.
 * The operators further down (debounce, combine, map) sit between a source and a sink and call the
 * sink directly, using the same dispatcher for their timers. They refer back to their state by
 * weak pointers, so the subscription handed to the listener is what keeps that state alive. What a
 * delivered callback throws ends at one process-wide handler for uncaught errors instead of in the
 * event loop.
 */
#include "core/Stream.h"
#include "core/HeldValue.h"

#include "core/Log.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QTimerEvent>

#include <mutex>
#include <unordered_map>

namespace tolvane {

// ---------------------------------------------------------------------------
// Uncaught errors

namespace {

std::mutex& handlerMutex() {
  static std::mutex m;
  return m;
}

UncaughtErrorHandler& handlerSlot() {
  static UncaughtErrorHandler handler;
  return handler;
}

void defaultHandler(const std::exception_ptr& error) {
  log(QStringLiteral("❌ Uncaught error: ") + exceptionText(error));
}

}  // namespace

// Returns the handler that was in place, so that a caller can put it back later; an empty one
// stands for the default, which logs.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
  std::lock_guard lock(handlerMutex());
  return std::exchange(handlerSlot(), std::move(handler));
}

void reportUncaughtError(std::exception_ptr error) noexcept {
  try {
    UncaughtErrorHandler handler;
    {
      // The handler is copied under the lock and called outside it: a handler that itself sets or
      // reports through the handler would otherwise block on a mutex this thread already holds.
      std::lock_guard lock(handlerMutex());
      handler = handlerSlot();
    }
    if (handler)
      handler(error);
    else
      defaultHandler(error);
  } catch (...) {
    // A failing handler must not take the event loop down.
  }
}

QString exceptionText(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so null is answered before the rethrow, which is
  // the way to read what the pointer holds.
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

UncaughtErrorCapture::UncaughtErrorCapture() : errors_(std::make_shared<std::vector<std::exception_ptr>>()) {
  // The handler shares ownership of the list, so a copy of it taken by a report that is still
  // running stays valid after the capture is gone.
  previous_ = setUncaughtErrorHandler([errors = errors_](std::exception_ptr e) { errors->push_back(std::move(e)); });
}

// Each capture restores what it replaced, so nested captures must end in reverse order of their
// making; otherwise the handler of a finished one comes back.
UncaughtErrorCapture::~UncaughtErrorCapture() { setUncaughtErrorHandler(std::move(previous_)); }

QStringList UncaughtErrorCapture::messages() const {
  QStringList out;
  for (const auto& e : *errors_) out.append(exceptionText(e));
  return out;
}

// ---------------------------------------------------------------------------
// The per-thread dispatcher behind queued deliveries and timers.

namespace detail {

namespace {

void runGuarded(const std::function<void()>& fn) {
  try {
    if (fn) fn();
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

// One-shot timers for one thread. The map has no lock and QObject timers belong to their object's
// thread, so start and stop must be called on that thread. An id of 0 means that no timer was
// started, and the callers keep 0 for "none".
class Dispatcher final : public QObject {
 public:
  int start(std::chrono::milliseconds delay, std::function<void()> fn) {
    const int id = QObject::startTimer(delay, Qt::PreciseTimer);
    if (id != 0) timers_.emplace(id, std::move(fn));
    return id;
  }
  void stop(int id) {
    // An id that has fired or was stopped before is no longer in the map, so stopping it again
    // does nothing.
    if (timers_.erase(id) > 0) QObject::killTimer(id);
  }
  bool hasTimers() const { return !timers_.empty(); }

 protected:
  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    auto it = timers_.find(id);
    QObject::killTimer(id);  // one-shot
    if (it == timers_.end()) return;
    // The function is taken out of the map before it runs: it may start or stop timers, which
    // changes the map and could invalidate the iterator.
    auto fn = std::move(it->second);
    timers_.erase(it);
    runGuarded(fn);
  }

 private:
  std::unordered_map<int, std::function<void()>> timers_;
};

}  // namespace

class ThreadContext {
 public:
  ThreadContext() : dispatcher_(new Dispatcher) {}
  Dispatcher* dispatcher() const { return dispatcher_; }
  // At the end of the owning thread.
  void shutdown() {
    // The pointer is cleared before the delete, so a callback's captures that reach this context
    // while they are destroyed find no dispatcher rather than one half torn down.
    Dispatcher* d = std::exchange(dispatcher_, nullptr);
    // Without the thread's event dispatcher (the application object is gone)
    // a QObject with timers cannot be torn down cleanly; it is left to the
    // end of the process.
    if (d && (!d->hasTimers() || QAbstractEventDispatcher::instance() != nullptr)) delete d;
  }

 private:
  Dispatcher* dispatcher_;
};

namespace {

// Ends the context with its thread. Controllers and listeners may hold the ContextPtr for longer;
// they then see a null dispatcher, and their posts and timers do nothing.
struct ContextHolder {
  ContextPtr context = std::make_shared<ThreadContext>();
  ~ContextHolder() { context->shutdown(); }
};

}  // namespace

ContextPtr currentThreadContext() {
  thread_local ContextHolder holder;
  return holder.context;
}

// Queued even when called on the context's own thread, so `fn` never runs inside post(). With a
// null or ended context it is dropped without running.
void post(const ContextPtr& context, std::function<void()> fn) {
  Dispatcher* d = context ? context->dispatcher() : nullptr;
  if (!d) return;
  QMetaObject::invokeMethod(d, [fn = std::move(fn)] { runGuarded(fn); }, Qt::QueuedConnection);
}

int startTimer(const ContextPtr& context, std::chrono::milliseconds delay, std::function<void()> fn) {
  Dispatcher* d = context ? context->dispatcher() : nullptr;
  if (!d) return 0;
  // A negative delay counts as 0, which still waits for the event loop: -5 ms fires on a coming
  // turn, not inside this call.
  return d->start(delay < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : delay, std::move(fn));
}

void stopTimer(const ContextPtr& context, int id) {
  if (id == 0) return;
  if (Dispatcher* d = context ? context->dispatcher() : nullptr) d->stop(id);
}

// ---------------------------------------------------------------------------
// The untyped core of listeners, controllers and operators.

namespace {

void callHook(const std::function<void()>& hook) {
  if (!hook) return;
  auto copy = hook;  // the hook may replace or drop itself
  try {
    copy();
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

}  // namespace

// The handler is held by address and read at each call, so one set or replaced later is the one
// used. `onError` must therefore live inside what `owner` keeps alive. An error with no handler
// goes to the uncaught error handler, while doneTo just ignores a missing one.
std::function<void(std::exception_ptr)> errorTo(std::shared_ptr<const void> owner,
                                                const std::function<void(std::exception_ptr)>& onError) {
  return [owner = std::move(owner), handler = &onError](std::exception_ptr e) {
    if (*handler)
      (*handler)(std::move(e));
    else
      reportUncaughtError(std::move(e));
  };
}

std::function<void()> doneTo(std::shared_ptr<const void> owner, const std::function<void()>& onDone) {
  return [owner = std::move(owner), handler = &onDone] {
    if (*handler) (*handler)();
  };
}

ListenerCore::ListenerCore(AnySink sink, ContextPtr context) : sink_(std::move(sink)), context_(std::move(context)) {}

ListenerCore::~ListenerCore() = default;

// flush() tells events apart by which field is set, and an event with neither is the end. Data
// must therefore be a non-null pointer, or it would be delivered as done.
void ListenerCore::pushData(AnyValue value) { push(Event{std::move(value), nullptr}); }

void ListenerCore::pushError(std::exception_ptr error) { push(Event{nullptr, std::move(error)}); }

void ListenerCore::pushDone() {
  if (!accepting()) return;
  ended_ = true;
  pending_.push_back(Event{});
  schedule();
}

void ListenerCore::cancel() {
  active_ = false;
  pending_.clear();
  // During a delivery the running callback lives in sink_, so freeing it here would destroy it
  // under itself; flush() releases it once the callback has returned.
  if (!delivering_) sink_ = {};
}

void ListenerCore::push(Event e) {
  if (!accepting()) return;
  pending_.push_back(std::move(e));
  schedule();
}

// At most one flush is posted at a time, however many events are queued before it runs. The post
// holds a weak pointer, so a listener that is gone by then is skipped.
void ListenerCore::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  post(context_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->flush();
  });
}

void ListenerCore::flush() {
  scheduled_ = false;
  // A callback that runs a nested event loop must not get the next event
  // inside itself; the outer flush goes on when the callback returns.
  if (delivering_) return;
  auto keep = shared_from_this();
  // Only what was queued before this flush: a value added by a callback
  // waits for the next turn of the event loop.
  std::size_t n = pending_.size();
  // With 3 events queued, and a fourth added by the first callback, this turn delivers 3 and the
  // fourth waits for the next. A cancel() inside a callback ends the loop through active_.
  while (n-- > 0 && active_ && !pending_.empty()) {
    Event e = std::move(pending_.front());
    pending_.pop_front();
    delivering_ = true;
    try {
      if (e.value) {
        sink_.data(e.value);
      } else if (e.error) {
        sink_.error(std::move(e.error));
      } else {
        // Cleared before the call so that done is the last event delivered, even if the callback
        // throws.
        active_ = false;
        sink_.done();
      }
    } catch (...) {
      // A throwing callback doesn't end the subscription: the error is reported and the loop goes
      // on with the next event.
      reportUncaughtError(std::current_exception());
    }
    delivering_ = false;
  }
  if (!active_) {
    pending_.clear();
    sink_ = {};  // releases the callbacks and what they hold
  } else if (!pending_.empty()) {
    schedule();
  }
}

ControllerCore::ControllerCore(bool replay) : replay_(replay), context_(currentThreadContext()) {}

ControllerCore::~ControllerCore() = default;

// With replay, a new listener is first queued the latest value, and on a closed controller then
// the end, so a late listener still gets both. Deliveries run on the thread that made the
// controller, not the one that listens.
Subscription ControllerCore::listen(AnySink sink) {
  auto listener = std::make_shared<ListenerCore>(std::move(sink), context_);
  if (replay_ && latest_) listener->pushData(latest_);
  if (closed_) {
    listener->pushDone();
    return Subscription([listener] { listener->cancel(); });
  }
  listeners_.push_back(listener);
  std::weak_ptr<ControllerCore> weak = weak_from_this();
  Subscription sub([listener, weak] {
    listener->cancel();
    if (auto core = weak.lock()) core->remove(listener.get());
  });
  // Called once the listener is in the list, so that values the hook adds reach it.
  if (listeners_.size() == 1) callHook(onFirst_);
  return sub;
}

void ControllerCore::add(AnyValue value) {
  if (closed_) return;
  if (replay_) latest_ = value;
  // pushData only queues, so no listener callback runs inside this loop and changes the list.
  for (const auto& l : listeners_) l->pushData(value);
}

void ControllerCore::addError(std::exception_ptr error) {
  if (closed_) return;
  for (const auto& l : listeners_) l->pushError(error);
}

void ControllerCore::close() {
  if (closed_) return;
  closed_ = true;
  // Both hooks go first: the listeners' later cancels must not report a last listener leaving a
  // closed controller.
  onFirst_ = nullptr;
  onLast_ = nullptr;
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (const auto& l : listeners) l->pushDone();
}

void ControllerCore::setOnFirst(std::function<void()> f) {
  if (!closed_) onFirst_ = std::move(f);
}

void ControllerCore::setOnLast(std::function<void()> f) {
  if (!closed_) onLast_ = std::move(f);
}

// A listener already removed is not found, so cancelling twice does not call the onLast hook
// twice.
void ControllerCore::remove(const ListenerCore* listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->get() == listener) {
      listeners_.erase(it);
      if (listeners_.empty() && !closed_) callHook(onLast_);
      return;
    }
  }
}

// A throw from `start` reaches the listener as an ordinary queued error, and `inner` stays an
// empty subscription. Cancelling silences the listener before it stops the source, so nothing sent
// during the teardown gets through.
Subscription listenCreated(AnySink sink, const std::function<Subscription(std::shared_ptr<ListenerCore>)>& start) {
  auto listener = std::make_shared<ListenerCore>(std::move(sink), currentThreadContext());
  auto inner = std::make_shared<Subscription>();
  try {
    *inner = start(listener);
  } catch (...) {
    listener->pushError(std::current_exception());
  }
  return Subscription([listener, inner] {
    listener->cancel();
    inner->cancel();
  });
}

namespace {

class DebounceState : public HeldValueState {
 public:
  DebounceState(AnySink out, std::function<std::chrono::milliseconds()> window)
      : HeldValueState(std::move(out), std::move(window)) {}
  // Each value replaces the held one and restarts the wait. With a window of 300 ms and values at
  // 0, 100 and 200 ms, only the third is sent, at 500 ms. The window is asked for anew for each
  // value, so it may change between them.
  void onData(const AnyValue& v) override {
    if (!active_) return;
    pending_ = v;
    stop();
    schedule(window_());
  }
};

// Joins the latest value of each source into one list. A null slot in latest_ marks a source that
// has not sent yet, and filled_ counts the slots that are set.
class CombineState : public std::enable_shared_from_this<CombineState> {
 public:
  CombineState(AnySink out, std::size_t n) : out_(std::move(out)), latest_(n) {}

  void start(const std::vector<AnySource>& sources) {
    std::weak_ptr<CombineState> weak = weak_from_this();
    for (std::size_t i = 0; i < sources.size(); ++i) {
      subs_.push_back(sources[i](AnySink{
          [weak, i](const AnyValue& v) {
            if (auto self = weak.lock()) self->onData(i, v);
          },
          [weak](std::exception_ptr e) {
            if (auto self = weak.lock())
              if (self->active_) self->out_.error(std::move(e));
          },
          [weak, i] {
            if (auto self = weak.lock()) self->onDone(bool(self->latest_[i]));
          }}));
    }
  }
  void cancel() {
    active_ = false;
    auto subs = std::move(subs_);
    subs_.clear();
    for (auto& s : subs) s.cancel();
  }

 private:
  // Nothing is sent until each source has a value. With two sources, a1, a2, b1, a3 gives (a2, b1)
  // and then (a3, b1); a1 is never seen. Each list is a fresh copy, so later values don't change
  // one already sent.
  void onData(std::size_t i, const AnyValue& v) {
    if (!active_) return;
    if (!latest_[i]) ++filled_;
    latest_[i] = v;
    if (filled_ == latest_.size()) out_.data(std::make_shared<const std::vector<AnyValue>>(latest_));
  }
  void onDone(bool hadValue) {
    if (!active_) return;
    ++ended_;
    // A source that ends without a value means the combination can never
    // be built.
    if (!hadValue || ended_ == latest_.size()) {
      auto keep = shared_from_this();
      // Cancelled before done is passed on, so the other sources can send nothing after the end.
      // `keep` holds the state in case the done callback drops its subscription.
      cancel();
      out_.done();
    }
  }

  AnySink out_;
  std::vector<AnyValue> latest_;
  std::vector<Subscription> subs_;
  std::size_t filled_ = 0;
  std::size_t ended_ = 0;
  bool active_ = true;
};

}  // namespace

HeldValueState::HeldValueState(AnySink out, std::function<std::chrono::milliseconds()> window)
    : window_(std::move(window)), out_(std::move(out)), context_(currentThreadContext()) {}

void HeldValueState::onError(std::exception_ptr e) {
  if (active_) out_.error(std::move(e));
}

// A value still waiting is sent at once, not lost and not left to its timer. That callback may
// cancel, so active_ is checked again before done is sent.
void HeldValueState::onDone() {
  if (!active_) return;
  stop();
  if (pending_) {
    AnyValue v = std::move(pending_);
    pending_.reset();
    out_.data(v);
  }
  if (active_) {
    active_ = false;
    out_.done();
  }
}

void HeldValueState::cancel() {
  active_ = false;
  stop();
  pending_.reset();
}

// Overwrites timer_ without stopping the old timer, so a caller with one running must call stop()
// first; otherwise the old one still fires and can no longer be stopped.
void HeldValueState::schedule(std::chrono::milliseconds delay) {
  timer_ = startTimer(context_, delay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->fire();
  });
}

// Drops the held value along with its timer, so that an older value can't arrive after this newer
// one.
void HeldValueState::passNow(const AnyValue& v) {
  stop();
  pending_.reset();
  if (!active_) return;
  auto keep = shared_from_this();
  out_.data(v);
}

void HeldValueState::stop() {
  if (timer_) stopTimer(context_, std::exchange(timer_, 0));
}

void HeldValueState::fire() {
  // This timer is used up. The id is cleared before fired(), so that a new timer started there
  // keeps its own id.
  timer_ = 0;
  fired();
  if (!active_ || !pending_) return;
  auto keep = shared_from_this();
  AnyValue v = std::move(pending_);
  pending_.reset();
  out_.data(v);
}

Subscription listenHeld(std::shared_ptr<HeldValueState> state, const AnySource& upstream) {
  std::weak_ptr<HeldValueState> weak = state;
  auto up = std::make_shared<Subscription>(upstream(AnySink{
      [weak](const AnyValue& v) {
        if (auto s = weak.lock()) s->onData(v);
      },
      [weak](std::exception_ptr e) {
        if (auto s = weak.lock()) s->onError(std::move(e));
      },
      [weak] {
        if (auto s = weak.lock()) s->onDone();
      }}));
  // The subscription owns the state, while the upstream sink holds it weakly; a strong pointer
  // there could form a cycle through the source.
  return Subscription([state, up] {
    state->cancel();
    up->cancel();
  });
}

Subscription listenDebounced(AnySink out, std::function<std::chrono::milliseconds()> window,
                             const AnySource& upstream) {
  return listenHeld(std::make_shared<DebounceState>(std::move(out), std::move(window)), upstream);
}

// The source and the function are shared, so the result can be listened to many times, each time
// with its own sink. A throw from `f` becomes an error event in place of that value, and later
// values still pass.
AnySource mapSource(AnySource source, std::function<AnyValue(const AnyValue&)> f) {
  auto src = std::make_shared<const AnySource>(std::move(source));
  auto fn = std::make_shared<const std::function<AnyValue(const AnyValue&)>>(std::move(f));
  return [src, fn](AnySink sink) {
    auto out = std::make_shared<const AnySink>(std::move(sink));
    return (*src)(AnySink{[fn, out](const AnyValue& v) {
                            AnyValue result;
                            try {
                              result = (*fn)(v);
                            } catch (...) {
                              out->error(std::current_exception());
                              return;
                            }
                            // Outside the try block, so that an exception thrown by the sink is
                            // not sent back to it as a failure of `f`.
                            out->data(result);
                          },
                          [out](std::exception_ptr e) { out->error(std::move(e)); }, [out] { out->done(); }});
  };
}

Subscription listenCombined(const std::vector<AnySource>& sources, AnySink out) {
  auto state = std::make_shared<CombineState>(std::move(out), sources.size());
  state->start(sources);
  return Subscription([state] { state->cancel(); });
}

}  // namespace detail
}  // namespace tolvane
