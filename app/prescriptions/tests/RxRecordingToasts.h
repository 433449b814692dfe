#pragma once
// The toast service of the prescription editor tests: keeps what it was
// asked to show.
#include "ui/feedback/Toast.h"

#include <memory>
#include <ostream>
#include <vector>

namespace tolvane::rxtesting {

struct ShownToast {
  QString kind;  // "info", "warning", "error", "denied"
  QString text;
  bool operator==(const ShownToast&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ShownToast& s) {
  return os << s.kind.toStdString() << ": " << s.text.toStdString();
}

class RxRecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor> colour) override {
    shown.push_back({"info", t});
    if (alsoInfo) alsoInfo->showInfo(c, t, colour);
  }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.push_back({"warning", t}); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.push_back({"error", t}); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.push_back({"denied", t}); }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown.push_back({"info", t});
  }
  std::vector<ShownToast> shown;
  // Info toasts also go here (the kit's own service, for its log lines).
  std::shared_ptr<ui::ToastService> alsoInfo;
};

}  // namespace tolvane::rxtesting
