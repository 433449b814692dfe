#include "access/session/DataWindowSwitch.h"

#include "access/session/SessionHandling.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/InvoiceReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/DataWindowState.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "shell/ErrorSurface.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::access {

namespace {

template <class T>
std::shared_ptr<T> switchRegistered(ServiceLocator& locator) {
  return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}

std::optional<int> normalised(std::optional<int> years) {
  if (!years || *years < 1) return std::nullopt;
  return years;
}

}  // namespace

std::optional<int> dataWindowOfSetting(std::optional<qint64> setting) {
  if (!setting) return kDefaultDataWindowYears;
  if (*setting < 1) return std::nullopt;
  return int(*setting);
}

DataScopeWatcher::DataScopeWatcher(ServiceLocator& locator, QObject* parent)
    : QObject(parent), locator_(locator), generation_(SyncSession::generation()) {}

DataScopeWatcher::~DataScopeWatcher() = default;

void DataScopeWatcher::start() {
  stop();
  auto entities = switchRegistered<EntityRepository>(locator_);
  if (!entities) return;
  QPointer<DataScopeWatcher> self(this);
  offices_ = entities->watchAll<Office>().listen(
      [self](const QList<Office>& offices) {
        if (self) self->onOffices(offices);
      },
      [](std::exception_ptr) {});
}

void DataScopeWatcher::stop() { offices_.cancel(); }

void DataScopeWatcher::clearPendingAndPrompted() {
  pendingYears_.reset();
  pending_ = false;
  promptedYears_.reset();
  prompted_ = false;
}

void DataScopeWatcher::onOffices(const QList<Office>& offices) {
  if (generation_ != SyncSession::generation()) {
    generation_ = SyncSession::generation();
    clearPendingAndPrompted();
  }
  if (offices.isEmpty()) return;
  const std::optional<int> years = dataWindowOfSetting(offices.first().appointmentWindowYears);
  if (years == dataWindowYears()) {
    clearPendingAndPrompted();
    return;
  }
  pendingYears_ = years;
  pending_ = true;
  if (prompted_ && promptedYears_ == years) return;
  promptedYears_ = years;
  prompted_ = true;
  launch(offerReload(), this);
}

QCoro::Task<void> DataScopeWatcher::waitForRunningLoad() {
  auto manager = switchRegistered<SyncManager>(locator_);
  if (!manager) co_return;
  try {
    QCoro::Task<void> waiting = manager->waitForRunningLoad();
    co_await std::move(waiting);
  } catch (...) {
    // Nothing is lost: the load reports its own failure; only its end matters here.
  }
}

QCoro::Task<void> DataScopeWatcher::offerReload() {
  QPointer<DataScopeWatcher> self(this);
  QCoro::Task<void> waiting = waitForRunningLoad();
  co_await std::move(waiting);
  if (!self) co_return;
  if (pending_ && pendingYears_ != dataWindowYears()) showReloadPrompt();
}

void DataScopeWatcher::showReloadPrompt() {
  QWidget* context = sessionHooks().currentContext ? sessionHooks().currentContext() : nullptr;
  auto toasts = switchRegistered<ui::ToastService>(locator_);
  if (!context || !toasts) {
    // Nobody saw it: the next change may prompt again.
    promptedYears_.reset();
    prompted_ = false;
    return;
  }
  QPointer<DataScopeWatcher> self(this);
  toasts->showInfoWithAction(QPointer<QWidget>(context), kDataWindowChangedText, kDataWindowReloadLabel, [self] {
    // What is pending at the tap, not what was pending at the prompt.
    if (self && self->pending_) launch(self->reloadWithWindow(self->pendingYears_), self);
  });
}

QCoro::Task<void> DataScopeWatcher::reloadWithWindow(std::optional<int> requested) {
  if (running_) co_return;
  running_ = true;
  QPointer<DataScopeWatcher> self(this);
  const std::optional<int> years = normalised(requested);
  try {
    QCoro::Task<void> waiting = waitForRunningLoad();
    co_await std::move(waiting);
    if (!self) co_return;
    if (years == dataWindowYears()) {
      clearPendingAndPrompted();
      running_ = false;
      co_return;
    }
    log(QStringLiteral("🪟 DataWindow: Wechsel auf ") +
        (years ? QString::number(*years) + QStringLiteral(" Jahre") : QStringLiteral("aus")) +
        QStringLiteral(" — Anwendung wird neu geladen."));
    setDataWindowYears(years);
    clearPendingAndPrompted();
    if (auto r = switchRegistered<EntityRepository>(locator_)) r->resetStreams();
    if (auto r = switchRegistered<JoinTableRepository>(locator_)) r->resetStreams();
    if (auto r = switchRegistered<ChildTableRepository>(locator_)) r->resetStreams();
    // The patient-attention values join here with that service.
    if (auto r = switchRegistered<PrescriptionRepository>(locator_)) r->resetStreams();
    if (auto r = switchRegistered<InvoiceReadModel>(locator_)) r->resetStreams();
    if (auto r = switchRegistered<AppointmentRepository>(locator_)) r->resetStreams();
    if (restart_) {
      restart_();
    } else {
      shell::restartApplication();
    }
  } catch (...) {
    if (self) self->running_ = false;
    throw;
  }
  if (self) self->running_ = false;
}

}  // namespace tolvane::access
