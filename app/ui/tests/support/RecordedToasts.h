#pragma once
// The toasts a calendar test sees, in the order they were shown.

#include "ui/feedback/Toast.h"

#include <QStringList>

#include <memory>

namespace tolvane::calendartest {

class RecordedToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor> colour) override {
    shown.append(t);
    if (also) also->showInfo(c, t, colour);
  }
  void showWarning(QPointer<QWidget> c, const QString& t) override {
    shown.append(t);
    if (also) also->showWarning(c, t);
  }
  void showError(QPointer<QWidget> c, const QString& t, std::exception_ptr e) override {
    shown.append(t);
    if (also) also->showError(c, t, e);
  }
  void showPermissionDenied(QPointer<QWidget> c, const QString& t) override {
    shown.append(t);
    if (also) also->showPermissionDenied(c, t);
  }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString& label, std::function<void()> action,
                          std::optional<QString> secondary, std::function<void()>) override {
    shown.append(t);
    actionLabels.append(label);
    secondaryLabels.append(secondary.value_or(QString()));
    lastAction = std::move(action);
  }
  QStringList shown;
  QStringList actionLabels;
  QStringList secondaryLabels;  // empty where a toast offered no second action
  // The action of the last toast that offered one.
  std::function<void()> lastAction;
  // The plain toasts also go here (the kit's own service, for its log lines).
  std::shared_ptr<ui::ToastService> also;
};

}  // namespace tolvane::calendartest
