#pragma once
// What the start-up needs of the main window the host created: the window
// itself (hidden until the first view is put on screen) and the operation
// that makes a view its only content and shows it.

class QWidget;

namespace tolvane::shell {

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual QWidget* window() = 0;
  // Takes ownership of `view`, replaces the current one, and shows the
  // window the first time.
  virtual void putOnScreen(QWidget* view) = 0;
};

}  // namespace tolvane::shell
