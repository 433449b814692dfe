#pragma once
// A toast service for the tests of every area: keeps what it was asked to
// show, in order.
#include "ui/feedback/Toast.h"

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
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown.push_back({"info", t}); }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.push_back({"warning", t}); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.push_back({"error", t}); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.push_back({"denied", t}); }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>, std::optional<QString>,
                          std::function<void()>) override {
    shown.push_back({"info", t});
  }
  Shown last() const { return shown.empty() ? Shown{} : shown.back(); }
  bool contains(const QString& text) const {
    for (const Shown& s : shown)
      if (s.text == text) return true;
    return false;
  }
  std::vector<Shown> shown;
};

}  // namespace tolvane::testing
