#pragma once
// The toasts an office-documents test sees, each as "kind: text" in the
// order shown ("info", "warning", "error", "denied"; a toast with an action
// counts as "info").

#include "ui/feedback/Toast.h"

#include <QStringList>

namespace tolvane::officedocs {

class RecordedKindToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown << "info: " + t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown << "warning: " + t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown << "error: " + t; }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown << "denied: " + t; }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown << "info: " + t;
  }
  QStringList shown;
};

}  // namespace tolvane::officedocs
