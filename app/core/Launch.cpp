#include "core/Launch.h"

#include "core/Stream.h"

namespace tolvane {

namespace {
EscapedTaskSink& sinkSlot() {
  static EscapedTaskSink sink;
  return sink;
}
}  // namespace

void setEscapedTaskSink(EscapedTaskSink sink) { sinkSlot() = std::move(sink); }

namespace launch_detail {

namespace {

QCoro::Task<void> reportingEnd(QCoro::Task<void> task) {
  try {
    co_await task;
  } catch (...) {
    reportEscapedTaskError(std::current_exception());
  }
}

}  // namespace

void reportEscapedTaskError(std::exception_ptr error) noexcept {
  reportUncaughtError(error);
  try {
    if (const EscapedTaskSink& sink = sinkSlot()) sink(error);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the error is logged above; a failing reporter has nobody to tell
  }
}

void startReported(QCoro::Task<void> task) {
  // A Task destroyed before its coroutine ends detaches it: the frame frees
  // itself at its end. `reportingEnd` catches what escapes, so the error
  // stored in the dropped promise is never the only copy.
  QCoro::Task<void> running = reportingEnd(std::move(task));
  (void)running;
}

}  // namespace launch_detail

}  // namespace tolvane
