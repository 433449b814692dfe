#pragma once
// Streams: our own small reactive streams on the Qt event loop (DESIGN.md §3).
//
// - `StreamController<T>` is the source: `add`, `addError`, `close`; it has
//   several listeners, replays its latest value to a new listener only when
//   built with `Replay::Latest`, and calls a hook when its first listener
//   arrives and when its last one leaves.
// - `Stream<T>` is a cheap, copyable handle to listen to; `listen` returns a
//   `Subscription` that cancels on destruction (keep it: a dropped one has
//   cancelled at once). `Stream<T>::create` builds a stream whose every
//   listener gets a producer run of its own (a deferred stream).
// - Every event is delivered from the event loop of the thread that owns the
//   source (queued), never inside the call that emitted it, in emission order
//   per listener, and never to a listener whose subscription was cancelled,
//   even when it was already queued.
// - An error goes to the listener's `onError`; a listener without one hands
//   it to the uncaught-error handler (`setUncaughtErrorHandler`) and the
//   stream goes on. An exception thrown by a listener's callback goes to the
//   same handler; nothing throws through the event loop.
// - Operators (`map`, `distinct`, `debounce`, `combineLatest`) build a
//   pipeline per listener: each listener of a mapped stream subscribes to the
//   source on its own (the source's runs are shared by its controller).
//
// Thread-affine: a controller, its listeners and its operators are used on
// the thread that created the controller (the UI thread).

#include <QList>
#include <QString>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvane {

// ---------------------------------------------------------------------------
// Uncaught errors

using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Installs the process-wide handler of errors that no listener handles and of
// exceptions thrown by listener callbacks; returns the previous one. An empty
// handler restores the default, which logs "❌ Uncaught error: <message>".
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Hands an error to the current handler; never throws.
void reportUncaughtError(std::exception_ptr error) noexcept;
// The message of an error: `what()` of a std::exception, else "unknown error".
QString exceptionText(const std::exception_ptr& error);

// Test helper: collects the uncaught errors while it lives, then puts the
// previous handler back.
class UncaughtErrorCapture {
 public:
  UncaughtErrorCapture();
  ~UncaughtErrorCapture();
  UncaughtErrorCapture(const UncaughtErrorCapture&) = delete;
  UncaughtErrorCapture& operator=(const UncaughtErrorCapture&) = delete;
  const std::vector<std::exception_ptr>& errors() const { return *errors_; }
  QStringList messages() const;

 private:
  std::shared_ptr<std::vector<std::exception_ptr>> errors_;
  UncaughtErrorHandler previous_;
};

// ---------------------------------------------------------------------------
// Subscription

// The handle of one listener. Cancels on destruction; movable; `cancel()` is
// idempotent. A moved-to handle cancels what it held before.
class [[nodiscard]] Subscription {
 public:
  Subscription() noexcept = default;
  explicit Subscription(std::function<void()> onCancel) noexcept : cancel_(std::move(onCancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() noexcept {
    if (auto f = std::exchange(cancel_, nullptr)) f();
  }
  // True until `cancel()` (also after the stream has ended).
  bool isActive() const noexcept { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// ---------------------------------------------------------------------------
// Internals shared by the templates below.

namespace detail {

class ThreadContext;  // the owning thread's dispatcher (Stream.cpp)
using ContextPtr = std::shared_ptr<ThreadContext>;

ContextPtr currentThreadContext();
// Runs `fn` later from the context's event loop; exceptions are reported.
void post(const ContextPtr& context, std::function<void()> fn);
// One-shot timer on the context's thread; returns its id (0: not started).
int startTimer(const ContextPtr& context, std::chrono::milliseconds delay, std::function<void()> fn);
void stopTimer(const ContextPtr& context, int id);

// The three callbacks of one listener, called synchronously.
template <class T>
struct Sink {
  std::function<void(const T&)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;

  void data(const T& v) const {
    if (onData) onData(v);
  }
  void error(std::exception_ptr e) const {
    if (onError)
      onError(std::move(e));
    else
      reportUncaughtError(std::move(e));
  }
  void done() const {
    if (onDone) onDone();
  }
};

template <class T>
using SinkPtr = std::shared_ptr<const Sink<T>>;

// Forwards errors and the end of an upstream to a downstream sink.
template <class T, class U>
Sink<T> forwardingSink(std::function<void(const T&)> onData, const SinkPtr<U>& out) {
  return Sink<T>{std::move(onData), [out](std::exception_ptr e) { out->error(std::move(e)); },
                 [out] { out->done(); }};
}

// One listener's queue: events wait here until the event loop delivers them.
template <class T>
class Listener : public std::enable_shared_from_this<Listener<T>> {
 public:
  Listener(Sink<T> sink, ContextPtr context) : sink_(std::move(sink)), context_(std::move(context)) {}

  void pushData(std::shared_ptr<const T> value) { push(Event{std::move(value), nullptr}); }
  void pushError(std::exception_ptr error) { push(Event{nullptr, std::move(error)}); }
  void pushDone() {
    if (!accepting()) return;
    ended_ = true;
    pending_.push_back(Event{});
    schedule();
  }
  void cancel() {
    active_ = false;
    pending_.clear();
    if (!delivering_) sink_ = {};
  }
  // Still wants events: not cancelled and not ended.
  bool accepting() const { return active_ && !ended_; }

 private:
  struct Event {
    std::shared_ptr<const T> value;  // data when set
    std::exception_ptr error;        // error when set; neither: done
  };

  void push(Event e) {
    if (!accepting()) return;
    pending_.push_back(std::move(e));
    schedule();
  }
  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    post(context_, [weak = this->weak_from_this()] {
      if (auto self = weak.lock()) self->flush();
    });
  }
  void flush() {
    scheduled_ = false;
    // A callback that runs a nested event loop must not get the next event
    // inside itself; the outer flush goes on when the callback returns.
    if (delivering_) return;
    auto keep = this->shared_from_this();
    // Only what was queued before this flush: a value added by a callback
    // waits for the next turn of the event loop.
    std::size_t n = pending_.size();
    while (n-- > 0 && active_ && !pending_.empty()) {
      Event e = std::move(pending_.front());
      pending_.pop_front();
      delivering_ = true;
      try {
        if (e.value) {
          sink_.data(*e.value);
        } else if (e.error) {
          sink_.error(std::move(e.error));
        } else {
          active_ = false;
          sink_.done();
        }
      } catch (...) {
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

  Sink<T> sink_;
  ContextPtr context_;
  std::deque<Event> pending_;
  bool active_ = true;
  bool ended_ = false;
  bool scheduled_ = false;
  bool delivering_ = false;
};

inline void callHook(const std::function<void()>& hook) {
  if (!hook) return;
  auto copy = hook;  // the hook may replace or drop itself
  try {
    copy();
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

template <class T>
class ControllerCore : public std::enable_shared_from_this<ControllerCore<T>> {
 public:
  explicit ControllerCore(bool replay) : replay_(replay), context_(currentThreadContext()) {}

  Subscription listen(Sink<T> sink) {
    auto listener = std::make_shared<Listener<T>>(std::move(sink), context_);
    if (replay_ && latest_) listener->pushData(latest_);
    if (closed_) {
      listener->pushDone();
      return Subscription([listener] { listener->cancel(); });
    }
    listeners_.push_back(listener);
    std::weak_ptr<ControllerCore> weak = this->weak_from_this();
    Subscription sub([listener, weak] {
      listener->cancel();
      if (auto core = weak.lock()) core->remove(listener.get());
    });
    if (listeners_.size() == 1) callHook(onFirst_);
    return sub;
  }

  void add(T value) {
    if (closed_) return;
    auto shared = std::make_shared<const T>(std::move(value));
    if (replay_) latest_ = shared;
    for (const auto& l : listeners_) l->pushData(shared);
  }
  void addError(std::exception_ptr error) {
    if (closed_) return;
    for (const auto& l : listeners_) l->pushError(error);
  }
  void close() {
    if (closed_) return;
    closed_ = true;
    onFirst_ = nullptr;
    onLast_ = nullptr;
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (const auto& l : listeners) l->pushDone();
  }

  bool closed() const { return closed_; }
  std::size_t listenerCount() const { return listeners_.size(); }
  const std::shared_ptr<const T>& latest() const { return latest_; }
  void setOnFirst(std::function<void()> f) {
    if (!closed_) onFirst_ = std::move(f);
  }
  void setOnLast(std::function<void()> f) {
    if (!closed_) onLast_ = std::move(f);
  }

 private:
  void remove(const Listener<T>* listener) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->get() == listener) {
        listeners_.erase(it);
        if (listeners_.empty() && !closed_) callHook(onLast_);
        return;
      }
    }
  }

  bool replay_;
  ContextPtr context_;
  bool closed_ = false;
  std::shared_ptr<const T> latest_;
  std::vector<std::shared_ptr<Listener<T>>> listeners_;
  std::function<void()> onFirst_;
  std::function<void()> onLast_;
};

}  // namespace detail

// ---------------------------------------------------------------------------
// StreamSink: what a producer of `Stream<T>::create` writes into.

// Safe to call at any time, also synchronously inside the listen call: the
// events are queued and delivered from the event loop, and dropped once the
// listener cancelled or the sink was closed.
template <class T>
class StreamSink {
 public:
  explicit StreamSink(std::shared_ptr<detail::Listener<T>> listener) : listener_(std::move(listener)) {}
  void add(T value) const { listener_->pushData(std::make_shared<const T>(std::move(value))); }
  void addError(std::exception_ptr error) const { listener_->pushError(std::move(error)); }
  void close() const { listener_->pushDone(); }
  // False once the listener cancelled or the sink was closed: work for it
  // can stop.
  bool isActive() const { return listener_->accepting(); }

 private:
  std::shared_ptr<detail::Listener<T>> listener_;
};

// ---------------------------------------------------------------------------
// Stream

template <class T>
class Stream {
 public:
  using value_type = T;
  using DataFn = std::function<void(const T&)>;
  using ErrorFn = std::function<void(std::exception_ptr)>;
  using DoneFn = std::function<void()>;
  // Subscribes one synchronous sink (used by the operators in this header).
  using ListenFn = std::function<Subscription(detail::Sink<T>)>;

  // A stream that never emits anything.
  Stream() = default;
  explicit Stream(ListenFn listen) : listen_(std::make_shared<const ListenFn>(std::move(listen))) {}

  // A stream whose every listener runs `onListen` with a sink of its own; the
  // returned subscription is cancelled when the listener cancels.
  static Stream create(std::function<Subscription(StreamSink<T>)> onListen) {
    return Stream([onListen = std::move(onListen)](detail::Sink<T> sink) {
      auto listener = std::make_shared<detail::Listener<T>>(std::move(sink), detail::currentThreadContext());
      auto inner = std::make_shared<Subscription>();
      try {
        *inner = onListen(StreamSink<T>(listener));
      } catch (...) {
        listener->pushError(std::current_exception());
      }
      return Subscription([listener, inner] {
        listener->cancel();
        inner->cancel();
      });
    });
  }
  // One value, then the end.
  static Stream value(T v) {
    return create([v = std::move(v)](StreamSink<T> sink) {
      sink.add(v);
      sink.close();
      return Subscription();
    });
  }
  // Only the end.
  static Stream empty() {
    return create([](StreamSink<T> sink) {
      sink.close();
      return Subscription();
    });
  }
  // One error, then the end.
  static Stream fromError(std::exception_ptr error) {
    return create([error](StreamSink<T> sink) {
      sink.addError(error);
      sink.close();
      return Subscription();
    });
  }

  [[nodiscard]] Subscription listen(DataFn onData, ErrorFn onError = {}, DoneFn onDone = {}) const {
    return listenSink(detail::Sink<T>{std::move(onData), std::move(onError), std::move(onDone)});
  }
  [[nodiscard]] Subscription listenSink(detail::Sink<T> sink) const {
    return listen_ ? (*listen_)(std::move(sink)) : Subscription();
  }
  // Whether both handles are copies of one stream (not merely equal output).
  bool isSameStream(const Stream& other) const noexcept { return listen_ == other.listen_; }

  // Each value through `f`; an exception thrown by `f` becomes an error event
  // of the mapped stream, which goes on.
  template <class F>
  auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    auto fn = std::make_shared<F>(std::move(f));
    return Stream<U>([src = *this, fn](detail::Sink<U> sink) {
      auto out = std::make_shared<const detail::Sink<U>>(std::move(sink));
      return src.listenSink(detail::forwardingSink<T, U>(
          [fn, out](const T& v) {
            std::optional<U> result;
            try {
              result.emplace(std::invoke(*fn, v));
            } catch (...) {
              out->error(std::current_exception());
              return;
            }
            out->data(*result);
          },
          out));
    });
  }

  // Skips a value equal to the one passed on before it (per listener).
  Stream distinct() const
    requires std::equality_comparable<T>
  {
    return distinct([](const T& a, const T& b) { return a == b; });
  }
  Stream distinct(std::function<bool(const T&, const T&)> equal) const {
    auto eq = std::make_shared<const std::function<bool(const T&, const T&)>>(std::move(equal));
    return Stream([src = *this, eq](detail::Sink<T> sink) {
      auto out = std::make_shared<const detail::Sink<T>>(std::move(sink));
      auto last = std::make_shared<std::optional<T>>();
      return src.listenSink(detail::forwardingSink<T, T>(
          [eq, out, last](const T& v) {
            bool same = false;
            try {
              same = last->has_value() && (*eq)(**last, v);
            } catch (...) {
              out->error(std::current_exception());
              return;
            }
            if (same) return;
            *last = v;
            out->data(v);
          },
          out));
    });
  }

  // Passes a value on only after `window` has passed without a newer one;
  // of a burst only the newest arrives. Errors pass at once; at the end a
  // waiting value is passed on first.
  Stream debounce(std::chrono::milliseconds window) const {
    return debounce([window] { return window; });
  }
  // The window is asked for each arriving value (the one in force then
  // applies).
  Stream debounce(std::function<std::chrono::milliseconds()> window) const;

 private:
  std::shared_ptr<const ListenFn> listen_;
};

// ---------------------------------------------------------------------------
// StreamController

enum class Replay { None, Latest };

template <class T>
class StreamController {
 public:
  explicit StreamController(Replay replay = Replay::None)
      : core_(std::make_shared<detail::ControllerCore<T>>(replay == Replay::Latest)) {}
  // Destroying the controller closes it (listeners get onDone).
  ~StreamController() {
    if (core_) core_->close();
  }
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  Stream<T> stream() const {
    return Stream<T>([core = core_](detail::Sink<T> sink) { return core->listen(std::move(sink)); });
  }

  // Ignored after close.
  void add(T value) { core_->add(std::move(value)); }
  void addError(std::exception_ptr error) { core_->addError(std::move(error)); }
  template <class E>
    requires std::derived_from<std::decay_t<E>, std::exception>
  void addError(E&& error) {
    core_->addError(std::make_exception_ptr(std::forward<E>(error)));
  }
  // Ends the stream: every listener gets onDone, a later listener gets the
  // replayed value (when replaying) and onDone. The hooks are dropped.
  void close() { core_->close(); }

  bool isClosed() const { return core_->closed(); }
  bool hasListener() const { return core_->listenerCount() > 0; }
  std::size_t listenerCount() const { return core_->listenerCount(); }
  // The value a new listener would get replayed (Replay::Latest only).
  std::optional<T> latest() const {
    const auto& l = core_->latest();
    return l ? std::optional<T>(*l) : std::nullopt;
  }

  // Called synchronously inside `listen` when the listener count goes from 0
  // to 1, and inside the cancel when it goes back to 0 (not on close). An
  // exception from a hook is reported as uncaught.
  void setOnFirstListener(std::function<void()> hook) { core_->setOnFirst(std::move(hook)); }
  void setOnLastListenerLeft(std::function<void()> hook) { core_->setOnLast(std::move(hook)); }

 private:
  std::shared_ptr<detail::ControllerCore<T>> core_;
};

// ---------------------------------------------------------------------------
// Operator implementations

namespace detail {

template <class T>
class DebounceState : public std::enable_shared_from_this<DebounceState<T>> {
 public:
  DebounceState(Sink<T> out, std::function<std::chrono::milliseconds()> window)
      : out_(std::move(out)), window_(std::move(window)), context_(currentThreadContext()) {}

  void onData(const T& v) {
    if (!active_) return;
    pending_ = v;
    if (timer_) stopTimer(context_, timer_);
    timer_ = startTimer(context_, window_(), [weak = this->weak_from_this()] {
      if (auto self = weak.lock()) self->fire();
    });
  }
  void onError(std::exception_ptr e) {
    if (active_) out_.error(std::move(e));
  }
  void onDone() {
    if (!active_) return;
    stop();
    if (pending_) {
      T v = std::move(*pending_);
      pending_.reset();
      out_.data(v);
    }
    if (active_) {
      active_ = false;
      out_.done();
    }
  }
  void cancel() {
    active_ = false;
    stop();
    pending_.reset();
  }

 private:
  void stop() {
    if (timer_) stopTimer(context_, std::exchange(timer_, 0));
  }
  void fire() {
    timer_ = 0;
    if (!active_ || !pending_) return;
    auto keep = this->shared_from_this();
    T v = std::move(*pending_);
    pending_.reset();
    out_.data(v);
  }

  Sink<T> out_;
  std::function<std::chrono::milliseconds()> window_;
  ContextPtr context_;
  std::optional<T> pending_;
  int timer_ = 0;
  bool active_ = true;
};

template <class... Ts>
class CombineTupleState : public std::enable_shared_from_this<CombineTupleState<Ts...>> {
 public:
  using Tuple = std::tuple<Ts...>;
  static constexpr std::size_t N = sizeof...(Ts);

  explicit CombineTupleState(Sink<Tuple> out) : out_(std::move(out)) {}

  void start(const Stream<Ts>&... streams) { startAll(std::index_sequence_for<Ts...>{}, streams...); }
  void cancel() {
    active_ = false;
    auto subs = std::move(subs_);
    subs_.clear();
    for (auto& s : subs) s.cancel();
  }

 private:
  template <std::size_t... I>
  void startAll(std::index_sequence<I...>, const Stream<Ts>&... streams) {
    (subscribe<I>(streams), ...);
  }
  template <std::size_t I, class S>
  void subscribe(const Stream<S>& stream) {
    std::weak_ptr<CombineTupleState> weak = this->weak_from_this();
    subs_.push_back(stream.listenSink(Sink<S>{
        [weak](const S& v) {
          if (auto self = weak.lock()) self->template onData<I>(v);
        },
        [weak](std::exception_ptr e) {
          if (auto self = weak.lock())
            if (self->active_) self->out_.error(std::move(e));
        },
        [weak] {
          if (auto self = weak.lock()) self->onDone(std::get<I>(self->latest_).has_value());
        }}));
  }
  template <std::size_t I, class S>
  void onData(const S& v) {
    if (!active_) return;
    auto& slot = std::get<I>(latest_);
    if (!slot) ++filled_;
    slot = v;
    if (filled_ == N) {
      out_.data(std::apply([](const auto&... o) { return Tuple(*o...); }, latest_));
    }
  }
  void onDone(bool hadValue) {
    if (!active_) return;
    ++ended_;
    // A source that ends without a value means the tuple can never be built.
    if (!hadValue || ended_ == N) {
      auto keep = this->shared_from_this();
      cancel();
      out_.done();
    }
  }

  Sink<Tuple> out_;
  std::tuple<std::optional<Ts>...> latest_;
  std::vector<Subscription> subs_;
  std::size_t filled_ = 0;
  std::size_t ended_ = 0;
  bool active_ = true;
};

template <class T>
class CombineListState : public std::enable_shared_from_this<CombineListState<T>> {
 public:
  explicit CombineListState(Sink<QList<T>> out, std::size_t n) : out_(std::move(out)), latest_(n) {}

  void start(const QList<Stream<T>>& streams) {
    std::weak_ptr<CombineListState> weak = this->weak_from_this();
    for (std::size_t i = 0; i < std::size_t(streams.size()); ++i) {
      subs_.push_back(streams[qsizetype(i)].listenSink(Sink<T>{
          [weak, i](const T& v) {
            if (auto self = weak.lock()) self->onData(i, v);
          },
          [weak](std::exception_ptr e) {
            if (auto self = weak.lock())
              if (self->active_) self->out_.error(std::move(e));
          },
          [weak, i] {
            if (auto self = weak.lock()) self->onDone(self->latest_[i].has_value());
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
  void onData(std::size_t i, const T& v) {
    if (!active_) return;
    if (!latest_[i]) ++filled_;
    latest_[i] = v;
    if (filled_ == latest_.size()) {
      QList<T> list;
      list.reserve(qsizetype(latest_.size()));
      for (const auto& o : latest_) list.append(*o);
      out_.data(list);
    }
  }
  void onDone(bool hadValue) {
    if (!active_) return;
    ++ended_;
    if (!hadValue || ended_ == latest_.size()) {
      auto keep = this->shared_from_this();
      cancel();
      out_.done();
    }
  }

  Sink<QList<T>> out_;
  std::vector<std::optional<T>> latest_;
  std::vector<Subscription> subs_;
  std::size_t filled_ = 0;
  std::size_t ended_ = 0;
  bool active_ = true;
};

}  // namespace detail

template <class T>
Stream<T> Stream<T>::debounce(std::function<std::chrono::milliseconds()> window) const {
  auto win = std::make_shared<const std::function<std::chrono::milliseconds()>>(std::move(window));
  return Stream([src = *this, win](detail::Sink<T> sink) {
    auto state = std::make_shared<detail::DebounceState<T>>(std::move(sink), [win] { return (*win)(); });
    std::weak_ptr<detail::DebounceState<T>> weak = state;
    auto up = std::make_shared<Subscription>(src.listenSink(detail::Sink<T>{
        [weak](const T& v) {
          if (auto s = weak.lock()) s->onData(v);
        },
        [weak](std::exception_ptr e) {
          if (auto s = weak.lock()) s->onError(std::move(e));
        },
        [weak] {
          if (auto s = weak.lock()) s->onDone();
        }}));
    return Subscription([state, up] {
      state->cancel();
      up->cancel();
    });
  });
}

// Combine latest: nothing until every stream has delivered; then, on every
// delivery of any of them, the tuple of the latest value of each. Errors of
// any source are passed on; the result ends when all sources have ended, or
// at once when a source ends without having delivered.
template <class... Ts>
  requires(sizeof...(Ts) >= 2)
Stream<std::tuple<Ts...>> combineLatest(const Stream<Ts>&... streams) {
  return Stream<std::tuple<Ts...>>([streams...](detail::Sink<std::tuple<Ts...>> sink) {
    auto state = std::make_shared<detail::CombineTupleState<Ts...>>(std::move(sink));
    state->start(streams...);
    return Subscription([state] { state->cancel(); });
  });
}

// The same over a list of streams of one type, giving the latest values in
// the list's order. An empty list gives one empty list, then the end.
template <class T>
Stream<QList<T>> combineLatest(const QList<Stream<T>>& streams) {
  if (streams.isEmpty()) return Stream<QList<T>>::value(QList<T>{});
  return Stream<QList<T>>([streams](detail::Sink<QList<T>> sink) {
    auto state = std::make_shared<detail::CombineListState<T>>(std::move(sink), std::size_t(streams.size()));
    state->start(streams);
    return Subscription([state] { state->cancel(); });
  });
}

}  // namespace tolvane
