#include "data/repositories/StreamCombiner.h"

#include "core/Log.h"
#include "core/QuietWindow.h"
#include "core/OwnedCoroutine.h"
#include "data/services/UsageEvents.h"

#include <QSet>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

namespace tolvane {

namespace {

// Process-wide, touched only on the UI thread.
std::chrono::milliseconds gDebounceWindow = StreamCombiner::kDefaultDebounceWindow;
// What the load holding the window puts back instead of what it found.
std::optional<std::chrono::milliseconds> gWindowAfterLoad;

QSet<QString>& slowKeys() {
  static QSet<QString> keys;  // never cleared: one slow report per key and run
  return keys;
}

// Runs the waiting value lists one after the other through `step`; a list
// that arrives while a step runs waits in the queue. A step's outcome is a
// value to deliver, or nothing (the list is skipped).
class SerialStepState : public std::enable_shared_from_this<SerialStepState> {
 public:
  using Values = std::vector<detail::AnyValue>;
  using Step = std::function<QCoro::Task<std::optional<detail::AnyValue>>(Values)>;

  SerialStepState(StreamSink<detail::AnyValue> sink, Step step) : sink_(std::move(sink)), step_(std::move(step)) {}

  void attach(Subscription upstream) { upstream_ = std::move(upstream); }

  void onData(const Values& value) {
    if (!sink_.isActive()) return;
    queue_.push_back(value);
    if (!running_) drain(shared_from_this());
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
  // Holds the state until it is done.
  static QCoro::Task<void> drain(std::shared_ptr<SerialStepState> self) {
    self->running_ = true;
    while (!self->queue_.empty() && self->sink_.isActive()) {
      Values value = std::move(self->queue_.front());
      self->queue_.pop_front();
      std::optional<detail::AnyValue> out;
      try {
        out = co_await self->step_(std::move(value));
      } catch (...) {
        // The steps handle their own failures; anything left costs the list.
        reportUncaughtError(std::current_exception());
      }
      if (out && self->sink_.isActive()) self->sink_.add(std::move(*out));
    }
    self->running_ = false;
    if (self->upstreamDone_) self->sink_.close();
  }

  StreamSink<detail::AnyValue> sink_;
  Step step_;
  Subscription upstream_;
  std::deque<Values> queue_;
  bool running_ = false;
  bool upstreamDone_ = false;
};

Stream<detail::AnyValue> serialSteps(Stream<std::vector<detail::AnyValue>> source, SerialStepState::Step step) {
  using Values = SerialStepState::Values;
  return Stream<detail::AnyValue>::create(
      [source = std::move(source), step = std::move(step)](StreamSink<detail::AnyValue> sink) {
        auto state = std::make_shared<SerialStepState>(std::move(sink), step);
        std::weak_ptr<SerialStepState> weak = state;
        state->attach(source.listen(
            [weak](const Values& v) {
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

// Combine latest over the sources: every source's latest value, in order.
Stream<std::vector<detail::AnyValue>> combinedSources(std::vector<detail::AnySource> sources) {
  using Values = std::vector<detail::AnyValue>;
  auto shared = std::make_shared<const std::vector<detail::AnySource>>(std::move(sources));
  return Stream<Values>([shared](detail::Sink<Values> sink) {
    return detail::listenCombined(*shared, detail::eraseSink(std::move(sink)));
  });
}

qint64 steadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

QString relatedCountsText(const QList<qint64>& counts) {
  QStringList parts;
  for (qint64 c : counts) parts << QString::number(c);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

qint64 StreamCombiner::Core::nowMicros() const {
  return collaborators.clockMicros ? collaborators.clockMicros() : steadyMicros();
}

StreamCombiner::StreamCombiner(Collaborators collaborators)
    : core_(std::make_shared<const Core>(Core{std::move(collaborators)})) {}

std::chrono::milliseconds StreamCombiner::debounceWindow() { return gDebounceWindow; }

void StreamCombiner::setDebounceWindow(std::chrono::milliseconds window) {
  const bool narrower = window < gDebounceWindow;
  gDebounceWindow = window;
  // A list held by the wider window (a load's, as the load ends) goes as
  // the narrower one says: held on, it came up to two seconds after the
  // load, with nothing left to wait for.
  if (narrower) quietWindowsNarrowed();
}

void StreamCombiner::putBackAfterLoad(std::chrono::milliseconds window) { gWindowAfterLoad = window; }

StreamCombiner::LoadDebounceScope::LoadDebounceScope() : previous_(debounceWindow()) {
  holds_ = previous_ != kLoadDebounceWindow;
  if (holds_) {
    gWindowAfterLoad.reset();
    setDebounceWindow(kLoadDebounceWindow);
  }
}

StreamCombiner::LoadDebounceScope::~LoadDebounceScope() {
  // A scope inside another load's leaves the window to that load.
  if (!holds_) return;
  setDebounceWindow(std::exchange(gWindowAfterLoad, std::nullopt).value_or(previous_));
}

bool StreamCombiner::wasReportedSlow(const QString& key) { return slowKeys().contains(key); }

void StreamCombiner::logListStart(const QString& key) {
  log(QStringLiteral("📦 Combining streams to build list '") + key + QStringLiteral("'."));
}

void StreamCombiner::logListDone(const CombineStats& s) {
  log(QStringLiteral("✅ Successfully combined list of %1 '%2' items in %3 ms (primary %4, related %5).")
          .arg(QString::number(s.resultCount), s.key, QString::number(s.milliseconds()),
               QString::number(s.primaryCount), relatedCountsText(s.relatedCounts)));
}

void StreamCombiner::logListFailed(const QString& key, const std::exception_ptr& error) {
  log(QStringLiteral("❌ Kombinierer fuer Liste '") + key + QStringLiteral("' fehlgeschlagen: ") +
      exceptionText(error));
}

void StreamCombiner::logSingleStart(const QString& key) {
  log(QStringLiteral("📦 Combining streams to build single item '") + key + QStringLiteral("'."));
}

void StreamCombiner::logSingleDone(const QString& key, bool isNone) {
  if (isNone)
    log(QStringLiteral("✅ Successfully combined streams, resulting in a null '") + key + QStringLiteral("' item."));
  else
    log(QStringLiteral("✅ Successfully combined single '") + key + QStringLiteral("' item."));
}

void StreamCombiner::logSingleFailed(const QString& key, const std::exception_ptr& error) {
  log(QStringLiteral("❌ Kombinierer fuer '") + key + QStringLiteral("' fehlgeschlagen: ") + exceptionText(error));
}

void StreamCombiner::noteSlow(const std::shared_ptr<const Core>& core, const CombineStats& stats) {
  if (stats.elapsed < kSlowThreshold) return;
  if (slowKeys().contains(stats.key)) return;
  slowKeys().insert(stats.key);
  sendSlow(core, stats);  // not awaited: the task runs on by itself
}

void StreamCombiner::startFailureReport(const std::shared_ptr<const Core>& core, const QString& key,
                                        std::exception_ptr error) {
  // C++ exceptions carry no stack trace; the report goes without one.
  sendFailure(core, key, std::move(error), QString());
}

QCoro::Task<void> StreamCombiner::sendFailure(std::shared_ptr<const Core> core, QString key,
                                              std::exception_ptr error, QString stackTrace) {
  const auto reporter = core->collaborators.reporter;
  if (!reporter) co_return;
  try {
    Json hint = Json::object();
    hint["detailType"] = toStd(key);
    co_await reporter->captureException(std::move(error), std::move(stackTrace), std::move(hint));
  } catch (...) {
    log(QStringLiteral("⚠️ Combine failure not reported: ") + exceptionText(std::current_exception()));
    // A failing report must not disturb the combination.
  }
}

QCoro::Task<void> StreamCombiner::sendSlow(std::shared_ptr<const Core> core, CombineStats stats) {
  const auto reporter = core->collaborators.reporter;
  if (!reporter) co_return;
  try {
    Json related = Json::array();
    for (qint64 c : stats.relatedCounts) related.push_back(c);
    Json context = Json::object();
    context["detail_type"] = toStd(stats.key);
    context["duration_ms"] = stats.milliseconds();
    context["primary_count"] = stats.primaryCount;
    context["result_count"] = stats.resultCount;
    context["related_counts"] = related;
    context["platform"] = toStd(buildPlatformName());
    context["data_window_years"] = core->collaborators.dataWindowYears ? core->collaborators.dataWindowYears() : 0;
    const QString message = QStringLiteral("Langsamer Kombinierer: %1 (%2 ms, %3 Zeilen)")
                                .arg(stats.key, QString::number(stats.milliseconds()),
                                     QString::number(stats.primaryCount));
    co_await reporter->captureMessage(message, QStringLiteral("info"), QStringLiteral("combine"),
                                      std::move(context));
  } catch (...) {
    log(QStringLiteral("⚠️ Slow combine not reported: ") + exceptionText(std::current_exception()));
    // A failing report must not disturb the combination.
  }
}

Stream<detail::AnyValue> StreamCombiner::combineListErased(QString key, std::vector<detail::AnySource> sources,
                                                           std::vector<SizeFn> sizes, ErasedMapping mapping,
                                                           FirstTuple first) const {
  struct StepContext {
    std::shared_ptr<const Core> core;
    QString key;
    std::vector<SizeFn> sizes;
    ErasedMapping mapping;
  };
  auto context = std::make_shared<const StepContext>(StepContext{core_, std::move(key), std::move(sizes), std::move(mapping)});
  SerialStepState::Step step = ownedCoroutine([context](ValueList values) -> QCoro::Task<std::optional<AnyValue>> {
    // Everything the run needs is copied into parameters of the inner
    // coroutine, which outlives this closure's call.
    return [](std::shared_ptr<const StepContext> context, ValueList values) -> QCoro::Task<std::optional<AnyValue>> {
      const std::shared_ptr<const Core>& core = context->core;
      const QString& key = context->key;
      try {
        logListStart(key);
        const qint64 primaryCount = context->sizes[0](values[0]);
        QList<qint64> relatedCounts;
        for (std::size_t i = 1; i < values.size(); ++i) relatedCounts.append(context->sizes[i](values[i]));
        const qint64 started = core->nowMicros();
        Outcome result = co_await context->mapping(values);
        const qint64 elapsed = core->nowMicros() - started;
        CombineStats stats{key, std::chrono::microseconds(elapsed), primaryCount, result.count, relatedCounts};
        logListDone(stats);
        noteSlow(core, stats);
        co_return std::move(result.value);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logListFailed(key, error);
        startFailureReport(core, key, error);
      }
      co_return std::nullopt;
    }(context, std::move(values));
  });
  // The first tuple whose primary list has rows goes in the next turn even
  // when another input came just before it: there is no earlier list with
  // rows to fold it into. After a first load the windows' lists arrive
  // together a moment after an unrelated change (the practice's own row
  // written back), and the quiet window held the calendar's first whole
  // list for its 150 ms with the cores idle. Later tuples are held as ever.
  struct FirstRows {
    SizeFn primarySize;
    bool seen = false;     // a tuple with primary rows has come
    bool passes = false;   // the tuple just come is that first one
  };
  // Per listener, as the rest of the pipeline.
  auto combined = Stream<ValueList>([source = combinedSources(std::move(sources)),
                                     primarySize = context->sizes[0], first](detail::Sink<ValueList> sink) {
    auto firstRows = std::make_shared<FirstRows>(FirstRows{primarySize});
    auto noted = source.map([firstRows](const ValueList& values) {
      firstRows->passes = !firstRows->seen && firstRows->primarySize(values[0]) > 0;
      if (firstRows->passes) firstRows->seen = true;
      return values;
    });
    return quietWindow(noted, std::function<std::chrono::milliseconds()>([firstRows] {
                         return std::exchange(firstRows->passes, false) ? std::chrono::milliseconds(0)
                                                                        : StreamCombiner::debounceWindow();
                       }),
                       first == FirstTuple::atOnce ? QuietStart::firstAtOnce : QuietStart::quiet)
        .listenSink(std::move(sink));
  });
  return serialSteps(std::move(combined), std::move(step));
}

Stream<detail::AnyValue> StreamCombiner::combineSingleErased(QString key, std::vector<detail::AnySource> sources,
                                                             ErasedMapping mapping) const {
  struct StepContext {
    std::shared_ptr<const Core> core;
    QString key;
    ErasedMapping mapping;
  };
  auto context = std::make_shared<const StepContext>(StepContext{core_, std::move(key), std::move(mapping)});
  SerialStepState::Step step = ownedCoroutine([context](ValueList values) -> QCoro::Task<std::optional<AnyValue>> {
    return [](std::shared_ptr<const StepContext> context, ValueList values) -> QCoro::Task<std::optional<AnyValue>> {
      try {
        logSingleStart(context->key);
        Outcome result = co_await context->mapping(values);
        logSingleDone(context->key, result.count == 0);
        co_return std::move(result.value);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logSingleFailed(context->key, error);
        startFailureReport(context->core, context->key, error);
      }
      co_return std::nullopt;  // the skip marker: dropped before the listeners
    }(context, std::move(values));
  });
  auto combined = combinedSources(std::move(sources)).debounce(kSingleDebounceWindow);
  return serialSteps(std::move(combined), std::move(step));
}

namespace {

struct SharedLatestState {
  std::shared_ptr<detail::ControllerCore> controller = std::make_shared<detail::ControllerCore>(true);
  Subscription source;
  bool started = false;
  ~SharedLatestState() {
    source.cancel();
    controller->close();
  }
};

}  // namespace

detail::AnySource StreamCombiner::shareLatestSource(detail::AnySource source) {
  auto state = std::make_shared<SharedLatestState>();
  std::weak_ptr<SharedLatestState> weak = state;
  state->controller->setOnFirst([weak, source = std::move(source)] {
    auto s = weak.lock();
    if (!s || s->started) return;
    s->started = true;
    s->source = source(detail::AnySink{
        [weak](const AnyValue& v) {
          if (auto st = weak.lock()) st->controller->add(v);
        },
        [weak](std::exception_ptr e) {
          if (auto st = weak.lock()) st->controller->addError(std::move(e));
        },
        [weak] {
          if (auto st = weak.lock()) st->controller->close();
        }});
  });
  state->controller->setOnLast([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->source.cancel();
    s->controller->close();
  });
  // Every listener holds the state, so the shared stream lives as long as
  // someone listens, whether or not the handle is kept.
  return [state](detail::AnySink sink) {
    auto inner = std::make_shared<Subscription>(state->controller->listen(std::move(sink)));
    return Subscription([state, inner] { inner->cancel(); });
  };
}

QCoro::Task<void> StreamCombiner::reportFailure(QString key, std::exception_ptr error, QString stackTrace) const {
  co_await sendFailure(core_, std::move(key), std::move(error), std::move(stackTrace));
}

QCoro::Task<void> StreamCombiner::reportSlowCombine(CombineStats stats) const {
  co_await sendSlow(core_, std::move(stats));
}

}  // namespace tolvane
