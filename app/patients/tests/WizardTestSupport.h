/*
 * Keeps the text of each toast in one list for the wizard tests to search, and builds therapists
 * and treatments with just the fields set here.
 */
#pragma once
// What the wizard tests share: a toast service that keeps what it was asked
// to show, and small row builders.
#include "model/Catalogue.h"
#include "model/Staff.h"
#include "ui/feedback/Toast.h"

#include <vector>

namespace tolvane::patients::wizardtest {

// The kind of toast is not kept, so a test cannot tell an error from an info by `shown`.
class RecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown.push_back(t); }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown.push_back(t); }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown.push_back(t); }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown.push_back(t); }
  // The action's label and callbacks are dropped; a test cannot press the action.
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown.push_back(t);
  }
  // Compares the whole text, not a part of it.
  bool contains(const QString& text) const {
    for (const QString& s : shown)
      if (s == text) return true;
    return false;
  }
  std::vector<QString> shown;
};

// The name comes from the id: 3 gives "T3".
inline Therapist therapist(qint64 id, const char* roles) {
  Therapist t;
  t.id = id;
  t.firstName = QStringLiteral("T%1").arg(id);
  t.roles = QString::fromUtf8(roles);
  return t;
}

inline Treatment treatment(qint64 id, const char* name) {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  return t;
}

}  // namespace tolvane::patients::wizardtest
