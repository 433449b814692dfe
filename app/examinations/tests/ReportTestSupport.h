#pragma once
// What the report tests share: the toasts in the order they were shown.

#include "ui/feedback/Toast.h"

#include <QStringList>

namespace tolvane::examinations::testing {

class ShownToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown.append(t); }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.append(t); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.append(t); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.append(t); }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown.append(t);
  }
  QStringList shown;
};

}  // namespace tolvane::examinations::testing
