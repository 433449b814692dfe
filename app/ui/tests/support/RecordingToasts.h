#pragma once
// A toast service for the tests of every area: keeps what it was asked to
// show, in order, with the labels and the action of the toasts that offered
// one; the plain toasts can go on to a second service as well.
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tolvane::testing {

struct Shown {
  QString kind;  // "info", "warning", "error", "denied"
  QString text;
  bool operator==(const Shown&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << s.kind.toStdString() << ": " << s.text.toStdString();
}

class RecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor> colour) override {
    shown.push_back({"info", t});
    if (also) also->showInfo(c, t, colour);
  }
  void showWarning(QPointer<QWidget> c, const QString& t) override {
    shown.push_back({"warning", t});
    if (also) also->showWarning(c, t);
  }
  void showError(QPointer<QWidget> c, const QString& t, std::exception_ptr e) override {
    shown.push_back({"error", t});
    if (also) also->showError(c, t, e);
  }
  void showPermissionDenied(QPointer<QWidget> c, const QString& t) override {
    shown.push_back({"denied", t});
    if (also) also->showPermissionDenied(c, t);
  }
  // Counts as "info".
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString& label, std::function<void()> action,
                          std::optional<QString> secondary, std::function<void()>) override {
    shown.push_back({"info", t});
    actionLabels.append(label);
    secondaryLabels.append(secondary.value_or(QString()));
    lastAction = std::move(action);
  }
  Shown last() const { return shown.empty() ? Shown{} : shown.back(); }
  bool contains(const QString& text) const {
    for (const Shown& s : shown)
      if (s.text == text) return true;
    return false;
  }
  // The texts alone, in order.
  QStringList texts() const {
    QStringList out;
    for (const Shown& s : shown) out.append(s.text);
    return out;
  }
  std::vector<Shown> shown;
  QStringList actionLabels;
  QStringList secondaryLabels;  // empty where a toast offered no second action
  // The action of the last toast that offered one.
  std::function<void()> lastAction;
  // The plain toasts also go here (the kit's own service, for its log lines).
  std::shared_ptr<ui::ToastService> also;
};

// Keeps what it was asked to show, in order; only the info toasts go on to
// a second service as well (the kit's own, for its log lines).
class InfoForwardingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor> colour) override {
    shown.push_back({"info", t});
    if (alsoInfo) alsoInfo->showInfo(c, t, colour);
  }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.push_back({"warning", t}); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.push_back({"error", t}); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.push_back({"denied", t}); }
  // Counts as "info".
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown.push_back({"info", t});
  }
  std::vector<Shown> shown;
  std::shared_ptr<ui::ToastService> alsoInfo;
};

// The toasts as "kind: text", in the order shown, for tests that compare the
// whole list ("info", "warning", "error", "denied"; a toast with an action
// counts as "info").
class KindTextToasts : public ui::ToastService {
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

// The toasts' texts alone, whatever their kind, in the order shown.
class TextToasts : public ui::ToastService {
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

// Shows nothing and keeps nothing: for tests that only need a toast service.
class SilentToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

// The info and error toasts' texts, each kind in its own list; the other
// kinds are dropped.
class InfoErrorToasts : public ui::ToastService {
 public:
  QStringList infos, errors;
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos << text; }
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { errors << text; }
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

}  // namespace tolvane::testing
