/*
 * Applies the practice's data window once from an injected reader, and polls the backend for a
 * running import. In the monitor, watch() and the repeating timer both start refreshFromBackend(),
 * which turns the row's mark into an optional time, drops it when isFresh() refuses it and hands
 * the rest to setRunningSince(). That method holds the state and decides whether listeners hear of
 * it. Refreshes are coroutines that may outlive the monitor, so they check a QPointer after
 * suspending.
 */
#include "data/sync/DataWindow.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"

#include <exception>

namespace tolvane {

// The reader is taken by value so that it lives in the coroutine frame across the suspension.
QCoro::Task<void> applyDataWindowSetting(DataWindowSettingReader reader) {
  std::optional<int> years = kDefaultDataWindowYears;
  try {
    if (!reader) throw std::runtime_error("no reader");
    QCoro::Task<std::optional<int>> reading = reader();
    const std::optional<int> setting = co_await std::move(reading);
    years = setting ? *setting : kDefaultDataWindowYears;
  } catch (...) {
    log(QStringLiteral("⚠️ DataWindow: Einstellung nicht lesbar (") + exceptionText(std::current_exception()) +
        QStringLiteral(") — Standard."));
    years = kDefaultDataWindowYears;
  }
  setDataWindowYears(years);
  if (const auto start = dataWindowStart()) {
    log(QStringLiteral("🪟 DataWindow: ") + QString::number(*dataWindowYears()) + QStringLiteral(" Jahre, ab ") +
        start->toIso8601String().left(10) + QStringLiteral("."));
  }
}

// ---------------------------------------------------------------------------

DataImportMonitor::DataImportMonitor(BackendClient* client, QObject* parent)
    : DataImportMonitor(client, Options{}, parent) {}

DataImportMonitor::DataImportMonitor(BackendClient* client, Options options, QObject* parent)
    : QObject(parent), client_(client), options_(std::move(options)) {
  timer_.setSingleShot(false);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (officeId_) refreshFromBackend(*officeId_);  // not awaited: the task runs on by itself
  });
}

DataImportMonitor::~DataImportMonitor() = default;

DateTime DataImportMonitor::now() const { return options_.clock ? options_.clock() : DateTime::now(); }

void DataImportMonitor::watch(qint64 officeId) {
  if (officeId_ == officeId && timer_.isActive()) return;
  stop();
  officeId_ = officeId;
  refreshFromBackend(officeId);  // not awaited
  timer_.start(options_.refreshInterval);
}

// Leaves runningSince_ as it is, so isImportRunning() goes on answering from the last reading.
void DataImportMonitor::stop() {
  timer_.stop();
  officeId_.reset();
}

QCoro::Task<bool> DataImportMonitor::refreshFromBackend(qint64 officeId) {
  QPointer<DataImportMonitor> self(this);
  // Counts down on every way out, exceptions included, and skips the count when the monitor was
  // destroyed during the wait.
  struct InFlight {
    QPointer<DataImportMonitor> monitor;
    ~InFlight() {
      if (monitor) --monitor->inFlight_;
    }
  } inFlight{self};
  ++inFlight_;
  try {
    if (!client_) throw std::runtime_error("no backend client");
    const PostgrestQuery query = client_->from(QStringLiteral("office"))
                                     .select(QStringLiteral("import_running_since"))
                                     .eq(QStringLiteral("id"), officeId)
                                     .maybeSingle();
    QCoro::Task<Json> reading = query.execute();
    const Json row = co_await std::move(reading);
    // Members may be touched after the wait only once this check has passed.
    if (!self) co_return false;
    std::optional<DateTime> since;
    if (row.is_object()) {
      const auto it = row.find("import_running_since");
      if (it != row.end() && it->is_string()) {
        if (auto parsed = DateTime::tryParse(QString::fromStdString(it->get<std::string>()))) since = parsed->toUtc();
      }
    }
    // A missing row, an unset or unparsable mark and a stale one all end as "no import"; only an
    // exception keeps the old state.
    if (!isFresh(since)) since.reset();
    setRunningSince(since);
  } catch (...) {
    // The previous state stays; a load then goes on as if no import ran.
    log(QStringLiteral("⚠️ Import-Status nicht abrufbar: ") + exceptionText(std::current_exception()));
  }
  co_return self && self->isImportRunning();
}

bool DataImportMonitor::isFresh(const std::optional<DateTime>& since) const {
  if (!since) return false;
  // With the default limit of 600000 ms, a mark 599 s old is fresh and one exactly 600 s old is
  // not. A mark ahead of the local clock gives a negative age and counts as fresh.
  const qint64 ageUs = now().microsecondsSinceEpoch() - since->microsecondsSinceEpoch();
  return ageUs < qint64(options_.staleLimit.count()) * 1000;
}

void DataImportMonitor::setRunningSince(std::optional<DateTime> since) {
  if (runningSince_ == since) return;
  const bool wasRunning = runningSince_.has_value();
  runningSince_ = since;
  if (since)
    log(QStringLiteral("📥 Datenimport laeuft — Oberflaeche und Sync pausieren."));
  else
    log(QStringLiteral("📥 Datenimport beendet — Daten werden frisch geladen."));
  // Emitted after the store, so slots already read the new state.
  if (wasRunning != since.has_value()) Q_EMIT runningChanged();
}

}  // namespace tolvane
