#pragma once
// StreamCombiner: turns several live table streams into one derived stream
// for a screen. The repositories supply which streams to combine and the
// mapping; the combiner owns everything around it:
//
//   - combine latest: nothing until every input has delivered once (an empty
//     list counts), then the latest list of each input on every change;
//   - debounce: bursts of table changes (a load writes many tables in a row)
//     collapse into one combination of the final state;
//   - the mapping runs asynchronously and one tuple at a time, in arrival
//     order;
//   - each run is logged and timed; slow runs (one second or more) are
//     reported once per key and run, failures on every attempt;
//   - a failing mapping costs only its tuple: nothing is delivered, no error
//     reaches the stream, the screens keep the last good list and the next
//     input change tries again.
//
// The combined streams are cold and every call builds a new pipeline; hand
// one pipeline to many listeners with `shareLatest`, and keep a listener of
// your own on a stream that must live for the whole run.
//
//   auto patients = combiner.combineList<PatientRow>(
//       QStringLiteral("patients"), patientRows, std::tuple{therapistRows, appointmentRows},
//       [](QList<Patient> p, QList<Therapist> t, QList<Appointment> a) -> QCoro::Task<QList<PatientRow>> {
//         co_return buildRows(p, t, a);
//       });
//
// UI thread only; the process-wide debounce window and the slow-key set are
// not locked.

#include "core/Json.h"
#include "core/Stream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tolvane {

// The record of one finished list combination.
struct CombineStats {
  QString key;                        // such as "appointments"
  std::chrono::microseconds elapsed{0};  // time spent in the mapping alone
  qint64 primaryCount = 0;
  qint64 resultCount = 0;
  QList<qint64> relatedCounts;  // in the order of the related streams

  // Whole milliseconds (the remainder is dropped).
  qint64 milliseconds() const { return elapsed.count() / 1000; }
  bool operator==(const CombineStats&) const = default;
};

// "[3, 0, 12]".
QString relatedCountsText(const QList<qint64>& counts);

class StreamCombiner {
 public:
  // Where combination failures and slow runs go: the error-reporting
  // service. Both calls may fail; the combiner ignores their failures.
  class Reporter {
   public:
    virtual ~Reporter() = default;
    // A captured exception with its stack trace and a hint such as
    // {"detailType": "appointments"}.
    virtual QCoro::Task<void> captureException(std::exception_ptr error, QString stackTrace, Json hint) = 0;
    // A message at the given level ("info") with one named context map.
    virtual QCoro::Task<void> captureMessage(QString message, QString level, QString contextName,
                                             Json context) = 0;
  };

  struct Collaborators {
    std::shared_ptr<Reporter> reporter;  // none: nothing is reported
    // The data window in years for the slow report; 0 when all data is kept.
    std::function<int()> dataWindowYears;
    // Monotonic stopwatch in microseconds; a steady clock when not given.
    std::function<qint64()> clockMicros;
  };

  static constexpr std::chrono::milliseconds kDefaultDebounceWindow{150};
  static constexpr std::chrono::milliseconds kLoadDebounceWindow{2000};
  static constexpr std::chrono::milliseconds kSingleDebounceWindow{16};
  static constexpr std::chrono::microseconds kSlowThreshold{1'000'000};

  explicit StreamCombiner(Collaborators collaborators = {});

  // The quiet time a list combination waits after the last input change.
  // The window in force when a tuple arrives applies to it.
  static std::chrono::milliseconds debounceWindow();
  static void setDebounceWindow(std::chrono::milliseconds window);

  // Holds the longer window of an initial load while it lives and puts the
  // previous one back afterwards (also when the load fails). A window that
  // already is the load window is left alone.
  class LoadDebounceScope {
   public:
    LoadDebounceScope();
    ~LoadDebounceScope();
    LoadDebounceScope(const LoadDebounceScope&) = delete;
    LoadDebounceScope& operator=(const LoadDebounceScope&) = delete;

   private:
    std::chrono::milliseconds previous_;
  };

  // Whether a key was already reported as slow in this run.
  static bool wasReportedSlow(const QString& key);

  // Combines a primary list stream with related list streams (any row
  // types, fixed order). `mapping(QList<P> primary, QList<Rel>... related)`
  // returns QCoro::Task<QList<R>>.
  template <class R, class P, class... Rel, class F>
  Stream<QList<R>> combineList(QString key, Stream<QList<P>> primary,
                               std::tuple<Stream<QList<Rel>>...> related, F mapping) const {
    return combineInto<QList<R>>(std::move(key), std::move(primary), std::move(related), std::move(mapping));
  }
  template <class R, class P, class F>
  Stream<QList<R>> combineList(QString key, Stream<QList<P>> primary, F mapping) const {
    return combineList<R>(std::move(key), std::move(primary), std::tuple<>{}, std::move(mapping));
  }

  // Like combineList for a result list of any type L with size() (such as
  // a list type that also says what changed); the mapping returns
  // QCoro::Task<L>.
  template <class L, class P, class... Rel, class F>
  Stream<L> combineInto(QString key, Stream<QList<P>> primary, std::tuple<Stream<QList<Rel>>...> related,
                        F mapping) const;

  // One item from a primary value (none when, say, the row was deleted)
  // and related lists; `mapping(std::optional<P>, QList<Rel>...)` returns
  // QCoro::Task<std::optional<R>>. None results are delivered.
  template <class R, class P, class... Rel, class F>
  Stream<std::optional<R>> combineSingle(QString key, Stream<std::optional<P>> primary,
                                         std::tuple<Stream<QList<Rel>>...> related, F mapping) const;
  template <class R, class P, class F>
  Stream<std::optional<R>> combineSingle(QString key, Stream<std::optional<P>> primary, F mapping) const {
    return combineSingle<R>(std::move(key), std::move(primary), std::tuple<>{}, std::move(mapping));
  }

  // A shared stream that replays its latest value: it subscribes to the
  // source when its first listener arrives and hands the latest value at
  // once to every later listener. When the last listener leaves it cancels
  // the source and ends for good: a later listener gets the last value (if
  // any) and the end; the source is never subscribed again.
  template <class T>
  static Stream<T> shareLatest(Stream<T> source);

  // Sends a failed combination to the error reporter with the hint
  // {"detailType": key}. Never fails.
  QCoro::Task<void> reportFailure(QString key, std::exception_ptr error, QString stackTrace) const;
  // Sends "Langsamer Kombinierer: …" at level info with the "combine"
  // context. Never fails.
  QCoro::Task<void> reportSlowCombine(CombineStats stats) const;

  // What the pipelines share with the combiner (kept alive by them).
  struct Core {
    Collaborators collaborators;
    qint64 nowMicros() const;
  };

 private:
  // A step's outcome: a value to deliver, or nothing (the tuple is skipped).
  template <class Out>
  using StepResult = std::optional<Out>;

  template <class In, class Out>
  static Stream<Out> serialSteps(Stream<In> source, std::function<QCoro::Task<StepResult<Out>>(In)> step);

  template <class First, class... Rest>
  static auto combineSources(Stream<First> first, std::tuple<Stream<Rest>...> rest)
      -> Stream<std::tuple<First, Rest...>>;

  // The parts of a combination that do not depend on the row types.
  static void logListStart(const QString& key);
  static void logListDone(const CombineStats& stats);
  static void logListFailed(const QString& key, const std::exception_ptr& error);
  static void logSingleStart(const QString& key);
  static void logSingleDone(const QString& key, bool isNone);
  static void logSingleFailed(const QString& key, const std::exception_ptr& error);
  // Records a slow run and starts its report, once per key and run.
  static void noteSlow(const std::shared_ptr<const Core>& core, const CombineStats& stats);
  static void startFailureReport(const std::shared_ptr<const Core>& core, const QString& key,
                                 std::exception_ptr error);
  static QCoro::Task<void> sendFailure(std::shared_ptr<const Core> core, QString key, std::exception_ptr error,
                                       QString stackTrace);
  static QCoro::Task<void> sendSlow(std::shared_ptr<const Core> core, CombineStats stats);

  std::shared_ptr<const Core> core_;
};

// ---------------------------------------------------------------------------
// Templates

namespace detail {

template <class In, class Out>
class SerialStepState : public std::enable_shared_from_this<SerialStepState<In, Out>> {
 public:
  using Step = std::function<QCoro::Task<std::optional<Out>>(In)>;

  SerialStepState(StreamSink<Out> sink, Step step) : sink_(std::move(sink)), step_(std::move(step)) {}

  void attach(Subscription upstream) { upstream_ = std::move(upstream); }

  void onData(const In& value) {
    if (!sink_.isActive()) return;
    queue_.push_back(value);
    if (!running_) drain(this->shared_from_this());
  }
  void onError(std::exception_ptr error) { sink_.addError(std::move(error)); }
  void onDone() {
    upstreamDone_ = true;
    if (!running_) sink_.close();
  }
  void cancel() {
    queue_.clear();
    upstream_.cancel();
  }

 private:
  // Runs the waiting tuples one after the other; a tuple that arrives while
  // a step runs waits in the queue. Holds the state until it is done.
  static QCoro::Task<void> drain(std::shared_ptr<SerialStepState> self) {
    self->running_ = true;
    while (!self->queue_.empty() && self->sink_.isActive()) {
      In value = std::move(self->queue_.front());
      self->queue_.pop_front();
      std::optional<Out> out;
      try {
        out = co_await self->step_(std::move(value));
      } catch (...) {
        // The steps handle their own failures; anything left costs the tuple.
        reportUncaughtError(std::current_exception());
      }
      if (out && self->sink_.isActive()) self->sink_.add(std::move(*out));
    }
    self->running_ = false;
    if (self->upstreamDone_) self->sink_.close();
  }

  StreamSink<Out> sink_;
  Step step_;
  Subscription upstream_;
  std::deque<In> queue_;
  bool running_ = false;
  bool upstreamDone_ = false;
};

}  // namespace detail

template <class In, class Out>
Stream<Out> StreamCombiner::serialSteps(Stream<In> source,
                                        std::function<QCoro::Task<StepResult<Out>>(In)> step) {
  return Stream<Out>::create([source = std::move(source), step = std::move(step)](StreamSink<Out> sink) {
    auto state = std::make_shared<detail::SerialStepState<In, Out>>(std::move(sink), step);
    std::weak_ptr<detail::SerialStepState<In, Out>> weak = state;
    state->attach(source.listen(
        [weak](const In& v) {
          if (auto s = weak.lock()) s->onData(v);
        },
        [weak](std::exception_ptr e) {
          if (auto s = weak.lock()) s->onError(std::move(e));
        },
        [weak] {
          if (auto s = weak.lock()) s->onDone();
        }));
    return Subscription([state] { state->cancel(); });
  });
}

template <class First, class... Rest>
auto StreamCombiner::combineSources(Stream<First> first, std::tuple<Stream<Rest>...> rest)
    -> Stream<std::tuple<First, Rest...>> {
  if constexpr (sizeof...(Rest) == 0) {
    return first.map([](const First& v) { return std::tuple<First>(v); });
  } else {
    return std::apply([&first](const auto&... r) { return combineLatest(first, r...); }, rest);
  }
}

template <class L, class P, class... Rel, class F>
Stream<L> StreamCombiner::combineInto(QString key, Stream<QList<P>> primary,
                                      std::tuple<Stream<QList<Rel>>...> related, F mapping) const {
  using Tuple = std::tuple<QList<P>, QList<Rel>...>;
  static_assert(std::is_same_v<std::invoke_result_t<F&, QList<P>, QList<Rel>...>, QCoro::Task<L>>,
                "the mapping takes (QList<P>, QList<Rel>...) and returns QCoro::Task<L>");
  auto fn = std::make_shared<F>(std::move(mapping));
  auto core = core_;
  std::function<QCoro::Task<StepResult<L>>(Tuple)> step =
      [core, key, fn](Tuple tuple) -> QCoro::Task<StepResult<L>> {
    // Coroutine lambda: everything it needs is copied into parameters of
    // the inner coroutine, which outlives this closure's call.
    return [](std::shared_ptr<const Core> core, QString key, std::shared_ptr<F> fn,
              Tuple tuple) -> QCoro::Task<StepResult<L>> {
      try {
        logListStart(key);
        const QList<P>& primaryRows = std::get<0>(tuple);
        QList<qint64> relatedCounts;
        std::apply([&relatedCounts](const auto&, const auto&... rest) { (relatedCounts.append(rest.size()), ...); },
                   tuple);
        const qint64 started = core->nowMicros();
        L result = co_await std::apply(
            [&fn](const QList<P>& p, const QList<Rel>&... rest) { return (*fn)(p, rest...); }, tuple);
        const qint64 elapsed = core->nowMicros() - started;
        CombineStats stats{key, std::chrono::microseconds(elapsed), qint64(primaryRows.size()),
                           qint64(result.size()), relatedCounts};
        logListDone(stats);
        noteSlow(core, stats);
        co_return result;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logListFailed(key, error);
        startFailureReport(core, key, error);
      }
      co_return std::nullopt;
    }(core, key, fn, std::move(tuple));
  };
  auto sources = combineSources(std::move(primary), std::move(related))
                     .debounce([] { return StreamCombiner::debounceWindow(); });
  return serialSteps<Tuple, L>(std::move(sources), std::move(step));
}

template <class R, class P, class... Rel, class F>
Stream<std::optional<R>> StreamCombiner::combineSingle(QString key, Stream<std::optional<P>> primary,
                                                       std::tuple<Stream<QList<Rel>>...> related,
                                                       F mapping) const {
  using Tuple = std::tuple<std::optional<P>, QList<Rel>...>;
  using Out = std::optional<R>;
  static_assert(std::is_same_v<std::invoke_result_t<F&, std::optional<P>, QList<Rel>...>, QCoro::Task<Out>>,
                "the mapping takes (std::optional<P>, QList<Rel>...) and returns QCoro::Task<std::optional<R>>");
  auto fn = std::make_shared<F>(std::move(mapping));
  auto core = core_;
  std::function<QCoro::Task<StepResult<Out>>(Tuple)> step = [core, key, fn](Tuple tuple) {
    return [](std::shared_ptr<const Core> core, QString key, std::shared_ptr<F> fn,
              Tuple tuple) -> QCoro::Task<StepResult<Out>> {
      try {
        logSingleStart(key);
        Out result = co_await std::apply(
            [&fn](const std::optional<P>& p, const QList<Rel>&... rest) { return (*fn)(p, rest...); }, tuple);
        logSingleDone(key, !result.has_value());
        co_return StepResult<Out>(std::move(result));
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logSingleFailed(key, error);
        startFailureReport(core, key, error);
      }
      co_return std::nullopt;  // the skip marker: dropped before the listeners
    }(core, key, fn, std::move(tuple));
  };
  auto sources = combineSources(std::move(primary), std::move(related)).debounce(kSingleDebounceWindow);
  return serialSteps<Tuple, Out>(std::move(sources), std::move(step));
}

namespace detail {

template <class T>
struct SharedLatestState {
  StreamController<T> controller{Replay::Latest};
  Subscription source;
  bool started = false;
};

}  // namespace detail

template <class T>
Stream<T> StreamCombiner::shareLatest(Stream<T> source) {
  auto state = std::make_shared<detail::SharedLatestState<T>>();
  std::weak_ptr<detail::SharedLatestState<T>> weak = state;
  state->controller.setOnFirstListener([weak, source] {
    auto s = weak.lock();
    if (!s || s->started) return;
    s->started = true;
    s->source = source.listen(
        [weak](const T& v) {
          if (auto st = weak.lock()) st->controller.add(v);
        },
        [weak](std::exception_ptr e) {
          if (auto st = weak.lock()) st->controller.addError(std::move(e));
        },
        [weak] {
          if (auto st = weak.lock()) st->controller.close();
        });
  });
  state->controller.setOnLastListenerLeft([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->source.cancel();
    s->controller.close();
  });
  // Every listener holds the state, so the shared stream lives as long as
  // someone listens, whether or not the handle is kept.
  return Stream<T>([state](detail::Sink<T> sink) {
    auto inner = std::make_shared<Subscription>(state->controller.stream().listenSink(std::move(sink)));
    return Subscription([state, inner] { inner->cancel(); });
  });
}

}  // namespace tolvane
