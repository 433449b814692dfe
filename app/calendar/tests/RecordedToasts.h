#pragma once
// The toasts a calendar test sees, in the order they were shown.

#include "ui/feedback/Toast.h"

#include <QStringList>

namespace tolvane::calendartest {

class RecordedToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown.append(t); }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.append(t); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.append(t); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.append(t); }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString& label, std::function<void()> action,
                          std::optional<QString>, std::function<void()>) override {
    shown.append(t);
    actionLabels.append(label);
    lastAction = std::move(action);
  }
  QStringList shown;
  QStringList actionLabels;
  // The action of the last toast that offered one.
  std::function<void()> lastAction;
};

}  // namespace tolvane::calendartest
