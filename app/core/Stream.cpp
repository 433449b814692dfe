#include "core/Stream.h"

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

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
  std::lock_guard lock(handlerMutex());
  return std::exchange(handlerSlot(), std::move(handler));
}

void reportUncaughtError(std::exception_ptr error) noexcept {
  try {
    UncaughtErrorHandler handler;
    {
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
  previous_ = setUncaughtErrorHandler([errors = errors_](std::exception_ptr e) { errors->push_back(std::move(e)); });
}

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

class Dispatcher final : public QObject {
 public:
  int start(std::chrono::milliseconds delay, std::function<void()> fn) {
    const int id = QObject::startTimer(delay, Qt::PreciseTimer);
    if (id != 0) timers_.emplace(id, std::move(fn));
    return id;
  }
  void stop(int id) {
    if (timers_.erase(id) > 0) QObject::killTimer(id);
  }
  bool hasTimers() const { return !timers_.empty(); }

 protected:
  void timerEvent(QTimerEvent* event) override {
    const int id = event->timerId();
    auto it = timers_.find(id);
    QObject::killTimer(id);  // one-shot
    if (it == timers_.end()) return;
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

struct ContextHolder {
  ContextPtr context = std::make_shared<ThreadContext>();
  ~ContextHolder() { context->shutdown(); }
};

}  // namespace

ContextPtr currentThreadContext() {
  thread_local ContextHolder holder;
  return holder.context;
}

void post(const ContextPtr& context, std::function<void()> fn) {
  Dispatcher* d = context ? context->dispatcher() : nullptr;
  if (!d) return;
  QMetaObject::invokeMethod(d, [fn = std::move(fn)] { runGuarded(fn); }, Qt::QueuedConnection);
}

int startTimer(const ContextPtr& context, std::chrono::milliseconds delay, std::function<void()> fn) {
  Dispatcher* d = context ? context->dispatcher() : nullptr;
  if (!d) return 0;
  return d->start(delay < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : delay, std::move(fn));
}

void stopTimer(const ContextPtr& context, int id) {
  if (id == 0) return;
  if (Dispatcher* d = context ? context->dispatcher() : nullptr) d->stop(id);
}

}  // namespace detail
}  // namespace tolvane
