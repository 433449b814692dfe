#include "data/repositories/StreamCombiner.h"

#include "core/Log.h"
#include "data/services/UsageEvents.h"

#include <QSet>

#include <chrono>

namespace tolvane {

namespace {

// Process-wide, touched only on the UI thread.
std::chrono::milliseconds gDebounceWindow = StreamCombiner::kDefaultDebounceWindow;

QSet<QString>& slowKeys() {
  static QSet<QString> keys;  // never cleared: one slow report per key and run
  return keys;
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

void StreamCombiner::setDebounceWindow(std::chrono::milliseconds window) { gDebounceWindow = window; }

StreamCombiner::LoadDebounceScope::LoadDebounceScope() : previous_(debounceWindow()) {
  if (previous_ != kLoadDebounceWindow) setDebounceWindow(kLoadDebounceWindow);
}

StreamCombiner::LoadDebounceScope::~LoadDebounceScope() { setDebounceWindow(previous_); }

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
    // A failing report must not disturb the combination.
  }
}

QCoro::Task<void> StreamCombiner::reportFailure(QString key, std::exception_ptr error, QString stackTrace) const {
  co_await sendFailure(core_, std::move(key), std::move(error), std::move(stackTrace));
}

QCoro::Task<void> StreamCombiner::reportSlowCombine(CombineStats stats) const {
  co_await sendSlow(core_, std::move(stats));
}

}  // namespace tolvane
