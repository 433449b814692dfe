#pragma once
// The planning tests' toast service: it keeps every text it is asked to show.
#include "ui/feedback/Toast.h"

#include <QStringList>

namespace tolvane::testing {

class PlanningToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown << t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown << t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown << t; }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown << t; }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown << t;
  }
  QStringList shown;
};

}  // namespace tolvane::testing
