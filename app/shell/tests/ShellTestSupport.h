#pragma once
// Helpers of the shell tests: temporary XDG folders, a view host that only
// records, a gate a test opens by hand, and running tasks to their end.

#include "shell/TaskRace.h"
#include "shell/ViewHost.h"

#include "core/tests/TaskWait.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <vector>
#include <memory>

namespace tolvane::testing {

// The shell tests' own event-loop helpers. data/tests/RepositoryFixture.h has
// helpers of the same names and signatures with other bodies (a shorter
// limit; a loop over processEvents()): in a namespace of their own they stay
// two functions in a test binary that links files of both kinds, instead of
// the linker keeping one of them for every file.
inline namespace shellsupport {

inline bool runUntil(const std::function<bool()>& done, int limitMs = 20000) {
  return ::tolvane::testing::processEventsUntil(done, limitMs);
}

inline void drainEvents() { ::tolvane::testing::drainPostedEvents(); }

}  // namespace shellsupport

// HOME and the XDG folders in a temporary folder for the test's lifetime.
class TemporaryXdg {
 public:
  TemporaryXdg() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
      const QString folder = dir_.filePath(QString::fromLatin1(name).toLower());
      QDir().mkpath(folder);
      qputenv(name, folder.toUtf8());
    }
  }
  ~TemporaryXdg() {
    for (const auto& s : saved_) {
      if (s.wasSet) {
        qputenv(s.name, s.value);
      } else {
        qunsetenv(s.name);
      }
    }
  }
  QString path(const QString& sub = {}) const { return sub.isEmpty() ? dir_.path() : dir_.filePath(sub); }

 private:
  struct Saved {
    const char* name;
    QByteArray value;
    bool wasSet;
  };
  QTemporaryDir dir_;
  std::vector<Saved> saved_;
};

class RecordingHost : public shell::ViewHost {
 public:
  RecordingHost() : window_(std::make_unique<QWidget>()) { window_->resize(1280, 720); }
  QWidget* window() override { return window_.get(); }
  void putOnScreen(QWidget* view) override {
    if (view_) view_->deleteLater();
    view_ = view;
    view->setParent(window_.get());
    view->setGeometry(window_->rect());
    view->show();
    ++shown;
  }
  QWidget* view() const { return view_; }
  int shown = 0;

 private:
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> view_;
};

// A task that finishes when the test opens the gate.
class Gate {
 public:
  void open() {
    state_->open = true;
    for (auto h : std::exchange(state_->waiting, {}))
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
  bool isOpen() const { return state_->open; }
  shell::DelayTask waiter() {
    auto state = state_;
    return [state]() -> QCoro::Task<void> {
      Awaiter awaiter{state};
      co_await awaiter;
    };
  }

 private:
  struct State {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiting;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->open; }
    void await_suspend(std::coroutine_handle<> h) const { state->waiting.push_back(h); }
    void await_resume() const noexcept {}
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tolvane::testing
