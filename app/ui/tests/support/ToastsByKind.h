#pragma once
// A toast service for the tests that only read what was told: the texts of
// the plain toasts, one list per kind. A toast with an action is dropped.
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <functional>

namespace tolvane::testing {

class ToastsByKind : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos << text; }
  void showWarning(QPointer<QWidget>, const QString& text) override { warnings << text; }
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { errors << text; }
  void showPermissionDenied(QPointer<QWidget>, const QString& text) override { refusals << text; }
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
  QStringList infos, warnings, errors, refusals;
};

}  // namespace tolvane::testing
