/*
 * Runs the daily dunning and patient mails, either whole within one call or as a run cut into
 * slices so that the event loop gets its turn in between. A sliced run lives in dailyRun:
 * beginDailyRun makes it, runDailySlice steps it, and continueDailyRun arranges the next slice
 * through a reader thread, the writers' queues or a timer. Callbacks carry the generation their
 * run began with, so one that arrives after its run ended does nothing. Work on other threads
 * leaves dailyRun alone and comes back through queued calls.
 */
#include "server/LocalBackendPrivate.h"

#include "core/Log.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>

namespace tolvane::backend {

using namespace http;

// `mail` is looked up at each call, not when the callback is made; without it the callback returns
// false.
ReleaseHeldMail LocalBackendPrivate::releaseHeldMail() {
  return [this](qint64 office, qint64 id, const QString& to) {
    return mail && mail->releaseHeld(office, id, to,
                                     Actor{QStringLiteral("Patienten-Mails"), QStringLiteral("service"),
                                           QStringLiteral("patient_mails")},
                                     QStringLiteral("patient_mails"));
  };
}

PatientMailFiles LocalBackendPrivate::patientMailFiles() {
  return PatientMailFiles{
      [this](const QString& bucket, const QString& path, const QByteArray& bytes, const QString& type) {
        return storage && storage->storeOwnObject(bucket, path, bytes, type);
      },
      [this](const QString& bucket, const QString& path) {
        if (storage) storage->removeOwnObject(bucket, path);
      }};
}

// A std::exception ends here as a log line, so the patient mails still get their turn after a
// failed dunning.
void LocalBackendPrivate::runDailyDunning(const QDateTime& now, std::optional<qint64> onlyOffice) {
  try {
    runDunning(*engine, q->outboxDir(), options.auth.mailFrom, now, onlyOffice);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ daily run: the dunning failed: %1").arg(e.what()));
  }
}

// Blocks until both jobs are done; it uses no slices, writes no marker and emits no
// dailyJobsStepped.
void LocalBackend::runDailyJobs(const QDateTime& now) {
  if (!d->engine) return;
  d->runDailyDunning(now);
  try {
    runPatientMails(*d->engine, now, d->releaseHeldMail(), d->patientMailFiles());
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ daily run: the patient mails failed: %1").arg(e.what()));
  }
}

void LocalBackend::beginDailyJobs(const QDateTime& now) { d->beginDailyRun(now, std::nullopt, true); }

// The dunning and the first slice run inside this call, so a short run can already be over when it
// returns true.
bool LocalBackendPrivate::beginDailyRun(const QDateTime& now, std::optional<qint64> onlyOffice, bool withDunning) {
  if (!engine) return false;
  if (dailyRun) {
    log(QStringLiteral("⚠️ daily run: the last one is still under way; this one is left out"));
    return false;
  }
  {
    // A run taken up at the next start is the whole one: what this one
    // booked is not booked twice.
    QSaveFile marker(dailyRunMarker());
    // QSaveFile puts the marker in place only at commit(), so a failed step leaves no half-written
    // one; the run goes on regardless.
    if (!marker.open(QIODevice::WriteOnly) || !makePrivate(marker.handle()) ||
        marker.write(now.toUTC().toString(Qt::ISODateWithMs).toUtf8()) < 0 || !marker.commit())
      log(QStringLiteral("⚠️ daily run: cannot note its beginning in %1").arg(dailyRunMarker()));
  }
  if (withDunning) runDailyDunning(now, onlyOffice);
  dailyRun = std::make_unique<PatientMailRun>(*engine, now, releaseHeldMail(), patientMailFiles(), onlyOffice);
  runDailySlice(++dailyRunGeneration);
  return true;
}

HttpReply LocalBackendPrivate::runDailyMailsNow(const FunctionCall& call) {
  using functionargs::refused;
  if (call.caller.role != Caller::Role::User || !call.caller.officeId ||
      !engine->isAdminOf(call.caller, *call.caller.officeId))
    return functionargs::adminRequired();
  const qint64 office = *call.caller.officeId;
  if (dailyRun) return refused(409, "daily_run_running", "Der tägliche Versand läuft bereits.");
  logf(QStringLiteral("📮 daily run: started now for practice %1 by an administrator"), office);
  if (!beginDailyRun(dailyNow(), office, true))
    return refused(409, "daily_run_running", "Der tägliche Versand läuft bereits.");
  // `running` is false when the first slice already finished the run.
  return functionargs::ok(Json{{"ok", true}, {"running", dailyRun != nullptr}});
}

bool LocalBackend::dailyJobsRunning() const { return d->dailyRun != nullptr; }

// Values below 1 count as 1: 0 or -5 still asks each step for one occasion.
void LocalBackend::setDailyRunSlice(int occasions) { d->dailyRunSlice = std::max(1, occasions); }

void LocalBackendPrivate::runDailySlice(quint64 generation) {
  if (generation != dailyRunGeneration || !dailyRun) return;
  // Stays false when step() throws, so a failed slice ends the run and removes its marker like a
  // finished one.
  bool more = false;
  try {
    more = dailyRun->step(dailyRunSlice);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ daily run: the patient mails failed: %1").arg(e.what()));
  }
  if (!more) {
    dailyRun.reset();
    QFile::remove(dailyRunMarker());
  }
  // Emitted after the reset, so a directly connected slot sees dailyJobsRunning() as false on the
  // last slice.
  Q_EMIT q->dailyJobsStepped(!more);
  // A stop from the signal ended the run.
  if (more && generation == dailyRunGeneration && dailyRun) continueDailyRun(generation);
}

void LocalBackendPrivate::continueDailyRun(quint64 generation) {
  LocalBackend* backend = q;
  // A practice's plan is read and worked out on a reader's thread with its engine.
  if (const auto office = dailyRun->planWanted(); office && readers) {
    // `office` and `now` are copied because the run may be gone before the reader gets to the job.
    readers->post([this, backend, generation, office = *office, now = dailyRun->now()](
                      Engine* engine, const std::exception_ptr&) -> EnginePool::Then {
      std::optional<PracticeMailPlan> plan;
      try {
        if (engine) plan = practiceMailPlanOf(*engine, office, now);
      } catch (const std::exception& e) {
        // The slice works it out again on the server's thread.
        log(QStringLiteral("⚠️ daily run: the plan of practice %1 was not read beside: %2").arg(office).arg(e.what()));
      }
      // The slice is queued even without a plan; otherwise a failed read would stall the run.
      QMetaObject::invokeMethod(
          backend, [this, generation, office, plan = std::move(plan)]() mutable {
            if (generation != dailyRunGeneration || !dailyRun) return;
            if (plan) dailyRun->providePlan(office, std::move(*plan));
            runDailySlice(generation);
          },
          Qt::QueuedConnection);
      return {};
    });
    return;
  }
  if (writers.empty()) {
    QTimer::singleShot(0, q, [this, generation] { runDailySlice(generation); });
    return;
  }
  // A job through each writer's queue comes back once the writes queued
  // before it are done; requests that arrive meanwhile are taken in.
  auto waiting = std::make_shared<std::size_t>(writers.size());
  for (const auto& writer : writers)
    writer->post([this, backend, waiting, generation](Engine*, const std::exception_ptr&) -> EnginePool::Then {
      QMetaObject::invokeMethod(
          backend, [this, waiting, generation] {
            // Counted down on the backend's thread only, so a plain integer will do: with three
            // writers it goes 2, 1, 0 and the third return starts the slice.
            if (--*waiting == 0) runDailySlice(generation);
          },
          Qt::QueuedConnection);
      return {};
    });
}

}  // namespace tolvane::backend
