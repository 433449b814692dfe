/*
 * Runs event delivery inside a catch-all, so an exception ends that one delivery and not the
 * process; the override and the free function share one process-wide handler.
 */
#include "shell/ShellApplication.h"

#include "core/Log.h"

namespace tolvane::shell {

namespace {
ShellApplication::ToolkitErrorHandler& handler() {
  static ShellApplication::ToolkitErrorHandler h;
  return h;
}
}  // namespace

// Qt keeps using argc by reference, so it and argv must outlive the application object.
ShellApplication::ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ShellApplication::setToolkitErrorHandler(ToolkitErrorHandler h) { handler() = std::move(h); }

bool notifyGuarded(const std::function<bool()>& deliver, QObject* receiver, QEvent* event) {
  try {
    return deliver();
  } catch (...) {
    try {
      if (handler()) {
        handler()(receiver, event, std::current_exception());
      } else {
        try {
          // Rethrows what the outer catch still holds, to reach its what() text.
          throw;
        } catch (const std::exception& e) {
          logf(QStringLiteral("❌ Unbehandelter Fehler in der Ereignisbehandlung: %1"), e.what());
        } catch (...) {
          log(QStringLiteral("❌ Unbehandelter Fehler in der Ereignisbehandlung"));
        }
      }
    } catch (...) {
      // The handler itself must not take the process down.
    }
    // After a caught exception the sender is told the event was not handled.
    return false;
  }
}

bool ShellApplication::notify(QObject* receiver, QEvent* event) {
  return notifyGuarded([&] { return QApplication::notify(receiver, event); }, receiver, event);
}

}  // namespace tolvane::shell
