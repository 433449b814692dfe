#pragma once
// The base of every view model whose screen shows data: one immutable state
// value in a StateHolder, the stream subscriptions the view model opened
// (they end with its screen), the timers it owns, and the toast service.
//
// - `emit` takes the next state and tells the page (`changed()`) only when it
//   differs from the current one by the state's own equality (a record with
//   `TOLVANE_STATE_RECORD`, model/RecordEquality.h). Everything a page draws
//   lives in that one record: a value kept beside it would need a "render
//   anyway" and be drawn twice. After `dispose` the value still changes and
//   nobody is told.
// - An action that takes several steps (each with its own `emit`) runs them
//   inside one `Batch`: the page is told once at its end, when the state then
//   differs from the one at its start (or a step called `notifyListeners`).
//   The steps still see each other's states at once; only the telling waits.
// - `activate` runs once, at the page's first show (ViewModelPage): timers and
//   work that should not run for a page that was only built start there.
// - `ownTimer` makes a timer the view model's: a child of the view model, so
//   the lifecycle tests (`timers()`) see it and it stops with the model.
// - `listen` keeps every subscription, twice for the same stream if asked.
//   Without `onError`, an error goes to the uncaught-error handler of
//   core/Stream.h and the subscription goes on delivering.
// - `dispose` cancels the kept subscriptions in the order they were added,
//   stops the owned timers, then marks the view model disposed. The
//   destructor disposes when nobody did. A subclass releases its own
//   resources before the base: its destructor runs before this one anyway; a
//   subclass that overrides `dispose` does its own part first and calls the
//   base's last.
// - The screen's context is the page (`setContext`, done by ViewModelPage):
//   toasts after an await go out only while that page lives (`page()` is
//   null after it is gone); state changes happen regardless.
//
// Subclasses construct the base with a constant initial state, then open
// their subscriptions, and open none after `dispose`. UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QTimer;

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::ui {

class ToastService;

class ViewModelBase : public QObject {
  Q_OBJECT

 public:
  ~ViewModelBase() override;

  // Cancels the kept subscriptions in the order they were added, forgets
  // them, and silences `changed()` for good. Idempotent.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }

  // The page this view model serves; null once that page is gone.
  void setContext(QWidget* page) { page_ = page; }
  QWidget* page() const { return page_.data(); }

  std::size_t subscriptionCount() const { return subscriptions_.size(); }

  // Once, at the first show of the page (later calls do nothing); runs
  // `onActivate`. Not after dispose.
  void activate();
  bool isActive() const { return active_; }
  // The timers the view model owns (`ownTimer`), for the lifecycle checks.
  QList<QTimer*> timers() const;

 Q_SIGNALS:
  void changed();

 protected:
  // Takes the toast service itself, the one service the base uses; a view
  // model without one is not created (std::invalid_argument).
  explicit ViewModelBase(std::shared_ptr<ToastService> toast);

  ToastService& toast() const { return *toast_; }
  // Tells the page, unless disposed (inside a Batch: once at its end). Only
  // for a change the state cannot carry (a clock tick that moves the "now"
  // line); prefer `emit`.
  void notifyListeners();
  // Batches nest; the outermost one's end tells.
  void beginBatch() { ++batchDepth_; }
  // Ends one level; at the outermost, tells the page when `stateChanged` or a
  // call of notifyListeners waited.
  void endBatch(bool stateChanged);
  bool inBatch() const { return batchDepth_ > 0; }
  // What starts at the first show: timers, the first refresh.
  virtual void onActivate() {}
  // Makes `timer` a child of this view model (see `timers()`); returns it.
  QTimer* ownTimer(QTimer* timer);

  template <class T>
  void listen(const Stream<T>& stream, std::function<void(const T&)> onData,
              std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {}) {
    keep(stream.listen(std::move(onData), std::move(onError), std::move(onDone)));
  }

 private:
  void keep(Subscription subscription);

  std::shared_ptr<ToastService> toast_;
  std::vector<Subscription> subscriptions_;
  bool disposed_ = false;
  bool disposing_ = false;
  bool active_ = false;
  int batchDepth_ = 0;
  bool notifyWaiting_ = false;
  QPointer<QWidget> page_;
};

template <class S>
class BaseViewModel : public ViewModelBase {
 public:
  const S& state() const { return holder_.state(); }

 protected:
  BaseViewModel(S initial, std::shared_ptr<ToastService> toast)
      : ViewModelBase(std::move(toast)), holder_(std::move(initial)) {}

  // Returns whether the state changed (and the page was told, or will be at
  // the end of the batch).
  bool emit(S next) {
    if (!holder_.emit(std::move(next))) return false;
    if (!inBatch()) notifyListeners();
    return true;
  }

  // RAII form of one batch: `Batch batch(*this);` at the top of an action.
  class Batch {
   public:
    explicit Batch(BaseViewModel& model) : model_(model) {
      if (!model_.inBatch()) start_.emplace(model_.state());
      model_.beginBatch();
    }
    ~Batch() { model_.endBatch(start_ && !(*start_ == model_.state())); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    BaseViewModel& model_;
    std::optional<S> start_;  // only the outermost batch compares
  };

 private:
  StateHolder<S> holder_;
};

}  // namespace tolvane::ui
