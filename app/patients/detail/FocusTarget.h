#pragma once
// A focus request the patient page's view model makes without knowing the
// widget: the page binds each target to its input (`requested` → setFocus)
// and reports the input's focus back (`setHasFocus`), so the view model can
// react to a field being left. The view model never touches a widget.
// UI thread only.

#include <QObject>

class QWidget;

namespace tolvane::patients {

class FocusTarget : public QObject {
  Q_OBJECT

 public:
  explicit FocusTarget(QObject* parent = nullptr) : QObject(parent) {}

  // Asks the bound input to take the focus.
  void request() {
    ++requests_;
    Q_EMIT requested();
  }
  int requestCount() const { return requests_; }

  bool hasFocus() const { return hasFocus_; }
  // The page reports every focus change of the bound input.
  void setHasFocus(bool focused) {
    if (focused == hasFocus_) return;
    hasFocus_ = focused;
    Q_EMIT focusChanged(focused);
  }

 Q_SIGNALS:
  void requested();
  void focusChanged(bool focused);

 private:
  int requests_ = 0;
  bool hasFocus_ = false;
};

// Binds an input to its target: a request focuses it, and its focus
// changes are reported back. Nothing for a null input.
void bindFocusTarget(QWidget* input, FocusTarget& target);

}  // namespace tolvane::patients
