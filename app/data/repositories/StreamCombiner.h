#pragma once
// StreamCombiner: turns several live table streams into one derived stream
// for a screen. The repositories supply which streams to combine and the
// mapping; the combiner owns everything around it:
//
//   - combine latest: nothing until every input has delivered once (an empty
//     list counts), then the latest list of each input on every change;
//   - a quiet window (core/QuietWindow.h): a change after quiet is combined
//     in the next turn of the event loop; bursts of table changes (a load
//     writes many tables in a row) collapse into one combination of the
//     final state once they pause;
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

  // The quiet window of a list combination: a tuple after this much quiet
  // is combined at once, one within it waits until the inputs have been
  // quiet this long. The window in force when a tuple arrives applies to it.
  static std::chrono::milliseconds debounceWindow();
  static void setDebounceWindow(std::chrono::milliseconds window);

  // A window that ended while a load held its own: the load puts this one
  // back as it ends instead of the one it found. The start's short window
  // may end while the first load holds its long one; put back as found it
  // stayed for the rest of the session in place of the usual window.
  static void putBackAfterLoad(std::chrono::milliseconds window);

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
    bool holds_ = false;  // whether this scope set the load window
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

  // When the first tuple of a list combination is combined: like any tuple
  // after quiet, in the next turn of the event loop; or in the turn its last
  // input came, for a list a frame waits for whose inputs come together (the
  // tuples after it keep the quiet window).
  enum class FirstTuple { nextTurn, atOnce };

  // Like combineList for lists of any type with size() (such as a
  // SharedList, which also says what changed), in and out: the mapping
  // takes (PL primary, RelL... related) and returns QCoro::Task<L>.
  template <class L, class PL, class... RelL, class F>
  Stream<L> combineInto(QString key, Stream<PL> primary, std::tuple<Stream<RelL>...> related, F mapping,
                        FirstTuple first = FirstTuple::nextTurn) const;

  // One item from a primary value (none when, say, the row was deleted)
  // and related lists; `mapping(std::optional<P>, QList<Rel>...)` returns
  // QCoro::Task<std::optional<R>>. None results are delivered.
  template <class R, class P, class... RelL, class F>
  Stream<std::optional<R>> combineSingle(QString key, Stream<std::optional<P>> primary,
                                         std::tuple<Stream<RelL>...> related, F mapping) const;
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

  // The untyped shareLatest: the same sharing over an untyped source.
  static detail::AnySource shareLatestSource(detail::AnySource source);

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
  // The untyped pipeline behind combineInto and combineSingle
  // (StreamCombiner.cpp): combine latest over the sources (the primary
  // first), debounce, the mapping one value list at a time, the logs, the
  // timing and the reports. The results are AnyValues holding the typed
  // result. `sizes` gives the row count of each source's value (lists only).
  using AnyValue = detail::AnyValue;
  using ValueList = std::vector<AnyValue>;
  struct Outcome {
    AnyValue value;     // the typed result
    qint64 count = 0;   // its size; for a single item 1, or 0 for none
  };
  using ErasedMapping = std::function<QCoro::Task<Outcome>(const ValueList&)>;
  using SizeFn = qint64 (*)(const AnyValue&);
  Stream<AnyValue> combineListErased(QString key, std::vector<detail::AnySource> sources, std::vector<SizeFn> sizes,
                                     ErasedMapping mapping, FirstTuple first) const;
  Stream<AnyValue> combineSingleErased(QString key, std::vector<detail::AnySource> sources,
                                       ErasedMapping mapping) const;

  template <class L>
  static qint64 sizeOf(const AnyValue& value) {
    return qint64(detail::valueOf<L>(value).size());
  }
  template <class L>
  static QCoro::Task<Outcome> eraseList(QCoro::Task<L> task) {
    L result = co_await std::move(task);
    const qint64 count = qint64(result.size());
    co_return Outcome{std::make_shared<const L>(std::move(result)), count};
  }
  template <class R>
  static QCoro::Task<Outcome> eraseSingle(QCoro::Task<std::optional<R>> task) {
    std::optional<R> result = co_await std::move(task);
    const qint64 count = result ? 1 : 0;
    co_return Outcome{std::make_shared<const std::optional<R>>(std::move(result)), count};
  }
  template <class... Args, class F, std::size_t... I>
  static auto callWith(F& fn, const ValueList& values, std::index_sequence<I...>) {
    return fn(detail::valueOf<Args>(values[I])...);
  }
  template <class First, class... Rest>
  static std::vector<detail::AnySource> sourcesOf(Stream<First> first, std::tuple<Stream<Rest>...> rest) {
    std::vector<detail::AnySource> sources;
    sources.reserve(1 + sizeof...(Rest));
    sources.push_back(detail::anySource(std::move(first)));
    std::apply([&sources](auto&... r) { (sources.push_back(detail::anySource(std::move(r))), ...); }, rest);
    return sources;
  }
  // The typed results of an untyped pipeline, passed on without a copy.
  template <class T>
  static Stream<T> typedResults(Stream<AnyValue> results) {
    return Stream<T>([results = std::move(results)](detail::Sink<T> sink) {
      auto out = std::make_shared<const detail::Sink<T>>(std::move(sink));
      return results.listenSink(detail::Sink<AnyValue>{[out](const AnyValue& v) { out->data(detail::valueOf<T>(v)); },
                                                       detail::errorTo(out, out->onError),
                                                       detail::doneTo(out, out->onDone)});
    });
  }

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

template <class L, class PL, class... RelL, class F>
Stream<L> StreamCombiner::combineInto(QString key, Stream<PL> primary, std::tuple<Stream<RelL>...> related,
                                      F mapping, FirstTuple first) const {
  static_assert(std::is_same_v<std::invoke_result_t<F&, PL, RelL...>, QCoro::Task<L>>,
                "the mapping takes (PL, RelL...) and returns QCoro::Task<L>");
  auto fn = std::make_shared<F>(std::move(mapping));
  return typedResults<L>(combineListErased(std::move(key), sourcesOf(std::move(primary), std::move(related)),
                                           {&sizeOf<PL>, &sizeOf<RelL>...}, [fn](const ValueList& values) {
                                             return eraseList<L>(callWith<PL, RelL...>(
                                                 *fn, values, std::index_sequence_for<PL, RelL...>{}));
                                           },
                                           first));
}

template <class R, class P, class... RelL, class F>
Stream<std::optional<R>> StreamCombiner::combineSingle(QString key, Stream<std::optional<P>> primary,
                                                       std::tuple<Stream<RelL>...> related, F mapping) const {
  static_assert(std::is_same_v<std::invoke_result_t<F&, std::optional<P>, RelL...>, QCoro::Task<std::optional<R>>>,
                "the mapping takes (std::optional<P>, RelL...) and returns QCoro::Task<std::optional<R>>");
  auto fn = std::make_shared<F>(std::move(mapping));
  return typedResults<std::optional<R>>(combineSingleErased(
      std::move(key), sourcesOf(std::move(primary), std::move(related)), [fn](const ValueList& values) {
        return eraseSingle<R>(callWith<std::optional<P>, RelL...>(*fn, values, std::index_sequence_for<P, RelL...>{}));
      }));
}

template <class T>
Stream<T> StreamCombiner::shareLatest(Stream<T> source) {
  return detail::fromAnySource<T>(shareLatestSource(detail::anySource(std::move(source))));
}

}  // namespace tolvane
