#pragma once
// The base of every view model whose screen shows data: one immutable state
// value in a StateHolder, the stream subscriptions the view model opened
// (they end with its screen), and the toast service.
//
// - `emit` lets the holder skip a state equal to the current one, but the
//   page is told in both cases (one `changed()` per emit). After `dispose`
//   the value still changes and nobody is told.
// - `listen` keeps every subscription, twice for the same stream if asked.
//   Without `onError`, an error goes to the uncaught-error handler of
//   core/Stream.h and the subscription goes on delivering.
// - `dispose` cancels the kept subscriptions in the order they were added,
//   then marks the view model disposed. The destructor disposes when nobody
//   did. A subclass releases its own resources before the base: its
//   destructor runs before this one anyway; a subclass that overrides
//   `dispose` does its own part first and calls the base's last.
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

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolvane {
class ServiceLocator;
}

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

 Q_SIGNALS:
  void changed();

 protected:
  // Looks the toast service up in `locator`; throws ServiceNotRegistered
  // when it is missing (the view model is then not created).
  explicit ViewModelBase(ServiceLocator& locator);

  ToastService& toast() const { return *toast_; }
  // Tells the page, unless disposed.
  void notifyListeners();

  template <class T>
  void listen(const Stream<T>& stream, std::function<void(const T&)> onData,
              std::function<void(std::exception_ptr)> onError = {}) {
    keep(stream.listen(std::move(onData), std::move(onError)));
  }

 private:
  void keep(Subscription subscription);

  std::shared_ptr<ToastService> toast_;
  std::vector<Subscription> subscriptions_;
  bool disposed_ = false;
  bool disposing_ = false;
  QPointer<QWidget> page_;
};

template <class S>
class BaseViewModel : public ViewModelBase {
 public:
  const S& state() const { return holder_.state(); }

 protected:
  explicit BaseViewModel(S initial, ServiceLocator& locator) : ViewModelBase(locator), holder_(std::move(initial)) {}

  void emit(S next) {
    holder_.emit(std::move(next));
    notifyListeners();
  }

 private:
  StateHolder<S> holder_;
};

}  // namespace tolvane::ui
