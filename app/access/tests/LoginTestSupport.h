#pragma once
// Shared set-up of the sign-in page tests: the local backend in-process, an
// auth client of the test's own on it, a locator with a toast service that
// records what it was asked to show, a page widget as the view models'
// context and a clock the test moves.

#include "access/login/LoginViewModel.h"

#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "LocalBackendFixture.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/SessionStore.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::access::logintest {

struct ShownToast {
  QString kind;  // "info", "warning", "error", "denied"
  QString text;
  bool withCause = false;
  bool operator==(const ShownToast&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ShownToast& t) {
  return os << t.kind.toStdString() << ": " << t.text.toStdString() << (t.withCause ? " (cause)" : "");
}

class RecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { shown.push_back({"info", text}); }
  void showWarning(QPointer<QWidget>, const QString& text) override { shown.push_back({"warning", text}); }
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr cause) override {
    shown.push_back({"error", text, cause != nullptr});
  }
  void showPermissionDenied(QPointer<QWidget>, const QString& text) override { shown.push_back({"denied", text}); }
  void showInfoWithAction(QPointer<QWidget>, const QString& text, const QString& label, std::function<void()> onAction,
                          std::optional<QString>, std::function<void()>) override {
    shown.push_back({"info", text});
    lastActionLabel = label;
    lastAction = std::move(onAction);
  }
  std::vector<ShownToast> shown;
  QString lastActionLabel;
  std::function<void()> lastAction;
};

inline bool runUntil(const std::function<bool()>& done, int limitMs = 10000) {
  return ::tolvane::testing::processEventsUntil(done, limitMs);
}

class SignInTest : public ::testing::Test {
 protected:
  explicit SignInTest(const backend::AuthOptions& auth = {})
      : fx(auth),
        store(std::make_shared<MemorySessionStore>()),
        client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}, store),
        toasts(std::make_shared<RecordingToasts>()) {
    locator.registerSingleton<ui::ToastService>(toasts);
    fx.backend().setAuthClock([this] { return nowMs; });
  }

  AuthClient& auth() { return client.auth(); }
  std::unique_ptr<LoginViewModel> makeViewModel(LoginViewModelOptions options = {}) {
    options.now = [this] { return DateTime::fromMillisecondsSinceEpoch(nowMs); };
    auto viewModel = std::make_unique<LoginViewModel>(locator, auth(), std::move(options));
    viewModel->setContext(&page);
    return viewModel;
  }
  static void type(LoginViewModel& viewModel, const QString& email, const QString& password = {}) {
    viewModel.emailController().setText(email);
    viewModel.passwordController().setText(password);
  }
  void advance(qint64 ms) { nowMs += ms; }
  DateTime at(qint64 offsetMs) const { return DateTime::fromMillisecondsSinceEpoch(startMs + offsetMs); }

  backend::LocalBackendFixture fx;
  std::shared_ptr<MemorySessionStore> store;
  BackendClient client;
  std::shared_ptr<RecordingToasts> toasts;
  ServiceLocator locator;
  QWidget page;
  // The clock of the view model and of the backend's mail limits: it
  // starts at the real time (tokens are checked against it) and moves only
  // when the test says so.
  const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
  qint64 nowMs = startMs;
};

}  // namespace tolvane::access::logintest
