#pragma once
// The two things the screen framework (view models, ViewModelPage, the
// breadcrumb registration) needs of the UI kit and the shell, as narrow
// interfaces registered in the service locator:
//
// - ToastSink: the kit's toast service, looked up by every view model at
//   construction. Its calls take the page as context; with no live page a
//   toast is not shown (the service may still log and report).
// - ScreenRouter: the shell's navigator as pages see it: its depth, and a
//   pop of the current page that asks the page's own pop check first and
//   may be refused.
//
// UI thread only.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

namespace tolvane::ui {

class ToastSink {
 public:
  virtual ~ToastSink() = default;
  virtual void showInfo(QPointer<QWidget> context, const QString& text, std::optional<QColor> color = std::nullopt) = 0;
  virtual void showWarning(QPointer<QWidget> context, const QString& text) = 0;
  virtual void showError(QPointer<QWidget> context, const QString& text, std::exception_ptr cause = nullptr) = 0;
  virtual void showPermissionDenied(QPointer<QWidget> context, const QString& text) = 0;
};

class ScreenRouter {
 public:
  virtual ~ScreenRouter() = default;
  // The number of pages on the navigator's stack.
  virtual int depth() const = 0;
  // Leaves the current page when its pop check allows it; false when
  // refused or when there is nothing to leave.
  virtual bool maybePop() = 0;
};

}  // namespace tolvane::ui
