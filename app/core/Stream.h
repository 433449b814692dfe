#pragma once
// Streams: our own small reactive streams on the Qt event loop, the way
// values that change over time (states, query results, connection status)
// travel from the data layer and the logic to the views.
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

template <class T>
class Stream;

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

// Callbacks that pass an error, or the end, on to `onError` / `onDone` of a
// downstream sink that `owner` keeps alive (as Sink::error and Sink::done:
// an error without a handler is reported as uncaught). Untyped, so that an
// operator instantiates only its data callback per type.
std::function<void(std::exception_ptr)> errorTo(std::shared_ptr<const void> owner,
                                                const std::function<void(std::exception_ptr)>& onError);
std::function<void()> doneTo(std::shared_ptr<const void> owner, const std::function<void()>& onDone);

// Forwards errors and the end of an upstream to a downstream sink.
template <class T, class U>
Sink<T> forwardingSink(std::function<void(const T&)> onData, const SinkPtr<U>& out) {
  return Sink<T>{std::move(onData), errorTo(out, out->onError), doneTo(out, out->onDone)};
}

// ---- The untyped core ----
// Queues, controllers, debounce and combine state run once, untyped, in
// Stream.cpp; the typed shells below only convert at the edge. A value on
// its way through the untyped parts is owned and immutable, of the type the
// typed shell around it knows.
using AnyValue = std::shared_ptr<const void>;

// The value behind an AnyValue made from a T.
template <class T>
const T& valueOf(const AnyValue& value) {
  return *static_cast<const T*>(value.get());
}

// The three callbacks of one listener, untyped: the value is the owned one
// the typed shell made.
using AnySink = Sink<AnyValue>;

// A typed sink behind an untyped one that carries T values.
template <class T>
AnySink eraseSink(Sink<T> sink) {
  AnySink out{nullptr, std::move(sink.onError), std::move(sink.onDone)};
  if (sink.onData)
    out.onData = [f = std::move(sink.onData)](const AnyValue& v) { f(valueOf<T>(v)); };
  return out;
}

// Subscribes an untyped sink to a typed stream: each value is copied once
// into an owned one.
using AnySource = std::function<Subscription(AnySink)>;
template <class T>
AnySource anySource(Stream<T> stream);

// One listener's queue: events wait here until the event loop delivers them.
class ListenerCore : public std::enable_shared_from_this<ListenerCore> {
 public:
  ListenerCore(AnySink sink, ContextPtr context);
  ~ListenerCore();
  ListenerCore(const ListenerCore&) = delete;
  ListenerCore& operator=(const ListenerCore&) = delete;

  void pushData(AnyValue value);
  void pushError(std::exception_ptr error);
  void pushDone();
  void cancel();
  // Still wants events: not cancelled and not ended.
  bool accepting() const { return active_ && !ended_; }

 private:
  struct Event {
    AnyValue value;            // data when set
    std::exception_ptr error;  // error when set; neither: done
  };

  void push(Event e);
  void schedule();
  void flush();

  AnySink sink_;
  ContextPtr context_;
  std::deque<Event> pending_;
  bool active_ = true;
  bool ended_ = false;
  bool scheduled_ = false;
  bool delivering_ = false;
};

class ControllerCore : public std::enable_shared_from_this<ControllerCore> {
 public:
  explicit ControllerCore(bool replay);
  ~ControllerCore();
  ControllerCore(const ControllerCore&) = delete;
  ControllerCore& operator=(const ControllerCore&) = delete;

  Subscription listen(AnySink sink);
  void add(AnyValue value);
  void addError(std::exception_ptr error);
  void close();

  bool closed() const { return closed_; }
  std::size_t listenerCount() const { return listeners_.size(); }
  const AnyValue& latest() const { return latest_; }
  void setOnFirst(std::function<void()> f);
  void setOnLast(std::function<void()> f);

 private:
  void remove(const ListenerCore* listener);

  bool replay_;
  ContextPtr context_;
  bool closed_ = false;
  AnyValue latest_;
  std::vector<std::shared_ptr<ListenerCore>> listeners_;
  std::function<void()> onFirst_;
  std::function<void()> onLast_;
};

// The run of one listener of `Stream<T>::create`: a queue of its own, handed
// to `start`; the subscription cancels both.
Subscription listenCreated(AnySink sink, const std::function<Subscription(std::shared_ptr<ListenerCore>)>& start);
// The debounce of one listener over `upstream`.
Subscription listenDebounced(AnySink out, std::function<std::chrono::milliseconds()> window,
                             const AnySource& upstream);
// The values of `source` through `f`; an exception thrown by `f` becomes an
// error event, and the stream goes on (as `Stream::map`).
AnySource mapSource(AnySource source, std::function<AnyValue(const AnyValue&)> f);
// Combine latest of one listener: the latest value of every source as one
// AnyValue holding a std::vector<AnyValue>, in the sources' order.
Subscription listenCombined(const std::vector<AnySource>& sources, AnySink out);

}  // namespace detail

// ---------------------------------------------------------------------------
// StreamSink: what a producer of `Stream<T>::create` writes into.

// Safe to call at any time, also synchronously inside the listen call: the
// events are queued and delivered from the event loop, and dropped once the
// listener cancelled or the sink was closed.
template <class T>
class StreamSink {
 public:
  explicit StreamSink(std::shared_ptr<detail::ListenerCore> listener) : listener_(std::move(listener)) {}
  void add(T value) const { listener_->pushData(std::make_shared<const T>(std::move(value))); }
  void addError(std::exception_ptr error) const { listener_->pushError(std::move(error)); }
  void close() const { listener_->pushDone(); }
  // False once the listener cancelled or the sink was closed: work for it
  // can stop.
  bool isActive() const { return listener_->accepting(); }

 private:
  std::shared_ptr<detail::ListenerCore> listener_;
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
    auto start = std::make_shared<const std::function<Subscription(std::shared_ptr<detail::ListenerCore>)>>(
        [onListen = std::move(onListen)](std::shared_ptr<detail::ListenerCore> listener) {
          return onListen(StreamSink<T>(std::move(listener)));
        });
    return Stream([start](detail::Sink<T> sink) { return detail::listenCreated(detail::eraseSink(std::move(sink)), *start); });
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
      : core_(std::make_shared<detail::ControllerCore>(replay == Replay::Latest)) {}
  // Destroying the controller closes it (listeners get onDone).
  ~StreamController() {
    if (core_) core_->close();
  }
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  Stream<T> stream() const {
    return Stream<T>([core = core_](detail::Sink<T> sink) { return core->listen(detail::eraseSink(std::move(sink))); });
  }

  // Ignored after close.
  void add(T value) { core_->add(std::make_shared<const T>(std::move(value))); }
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
    return l ? std::optional<T>(detail::valueOf<T>(l)) : std::nullopt;
  }

  // Called synchronously inside `listen` when the listener count goes from 0
  // to 1, and inside the cancel when it goes back to 0 (not on close). An
  // exception from a hook is reported as uncaught.
  void setOnFirstListener(std::function<void()> hook) { core_->setOnFirst(std::move(hook)); }
  void setOnLastListenerLeft(std::function<void()> hook) { core_->setOnLast(std::move(hook)); }

 private:
  std::shared_ptr<detail::ControllerCore> core_;
};

// ---------------------------------------------------------------------------
// Operator implementations

namespace detail {

template <class T>
AnySource anySource(Stream<T> stream) {
  return [stream = std::move(stream)](AnySink sink) {
    auto out = std::make_shared<const AnySink>(std::move(sink));
    return stream.listenSink(Sink<T>{[out](const T& v) { out->data(std::make_shared<const T>(v)); },
                                     errorTo(out, out->onError), doneTo(out, out->onDone)});
  };
}

// The typed stream over an untyped source whose values are T.
template <class T>
Stream<T> fromAnySource(AnySource source) {
  auto shared = std::make_shared<const AnySource>(std::move(source));
  return Stream<T>([shared](Sink<T> sink) { return (*shared)(eraseSink(std::move(sink))); });
}

template <class... Ts, std::size_t... I>
std::tuple<Ts...> tupleOf(const std::vector<AnyValue>& values, std::index_sequence<I...>) {
  return std::tuple<Ts...>(valueOf<Ts>(values[I])...);
}

}  // namespace detail

template <class T>
Stream<T> Stream<T>::debounce(std::function<std::chrono::milliseconds()> window) const {
  auto win = std::make_shared<const std::function<std::chrono::milliseconds()>>(std::move(window));
  auto upstream = std::make_shared<const detail::AnySource>(detail::anySource(*this));
  return Stream([upstream, win](detail::Sink<T> sink) {
    return detail::listenDebounced(detail::eraseSink(std::move(sink)), [win] { return (*win)(); }, *upstream);
  });
}

// Combine latest: nothing until every stream has delivered; then, on every
// delivery of any of them, the tuple of the latest value of each. Errors of
// any source are passed on; the result ends when all sources have ended, or
// at once when a source ends without having delivered.
template <class... Ts>
  requires(sizeof...(Ts) >= 2)
Stream<std::tuple<Ts...>> combineLatest(const Stream<Ts>&... streams) {
  using Tuple = std::tuple<Ts...>;
  auto sources = std::make_shared<const std::vector<detail::AnySource>>(
      std::vector<detail::AnySource>{detail::anySource(streams)...});
  return Stream<Tuple>([sources](detail::Sink<Tuple> sink) {
    auto out = std::make_shared<const detail::Sink<Tuple>>(std::move(sink));
    return detail::listenCombined(
        *sources, detail::AnySink{[out](const detail::AnyValue& v) {
                                    out->data(detail::tupleOf<Ts...>(detail::valueOf<std::vector<detail::AnyValue>>(v),
                                                                     std::index_sequence_for<Ts...>{}));
                                  },
                                  detail::errorTo(out, out->onError), detail::doneTo(out, out->onDone)});
  });
}

// The same over a list of streams of one type, giving the latest values in
// the list's order. An empty list gives one empty list, then the end.
template <class T>
Stream<QList<T>> combineLatest(const QList<Stream<T>>& streams) {
  if (streams.isEmpty()) return Stream<QList<T>>::value(QList<T>{});
  auto sources = std::make_shared<std::vector<detail::AnySource>>();
  sources->reserve(std::size_t(streams.size()));
  for (const Stream<T>& s : streams) sources->push_back(detail::anySource(s));
  return Stream<QList<T>>([sources = std::shared_ptr<const std::vector<detail::AnySource>>(sources)](
                              detail::Sink<QList<T>> sink) {
    auto out = std::make_shared<const detail::Sink<QList<T>>>(std::move(sink));
    return detail::listenCombined(*sources, detail::AnySink{[out](const detail::AnyValue& v) {
                                                              const auto& values =
                                                                  detail::valueOf<std::vector<detail::AnyValue>>(v);
                                                              QList<T> list;
                                                              list.reserve(qsizetype(values.size()));
                                                              for (const auto& value : values)
                                                                list.append(detail::valueOf<T>(value));
                                                              out->data(list);
                                                            },
                                                            detail::errorTo(out, out->onError),
                                                            detail::doneTo(out, out->onDone)});
  });
}

}  // namespace tolvane
