#pragma once
// The application object. Its `notify` is the toolkit's error hook: an
// exception escaping an event handler is caught there and handed to the
// toolkit error handler (plugged in by the error-reporting area), which
// runs inside the catch block, so it can still ask for the exception's
// type and the catching site's frames. Without a handler the error is
// logged. Nothing throws past notify.

#include <QApplication>

#include <exception>
#include <functional>

namespace tolvane::shell {

class ShellApplication : public QApplication {
  Q_OBJECT
 public:
  using ToolkitErrorHandler = std::function<void(QObject* receiver, QEvent* event, std::exception_ptr error)>;

  ShellApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  static void setToolkitErrorHandler(ToolkitErrorHandler handler);
};

// The same catching for any application object, so tests can drive it.
bool notifyGuarded(const std::function<bool()>& deliver, QObject* receiver, QEvent* event);

}  // namespace tolvane::shell
