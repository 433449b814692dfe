#pragma once
// What the breadcrumb registration needs of the shell, as a narrow interface
// registered in the service locator (pages leave through the kit's route
// interface, ui/routes/Routes.h; view models look up the kit's ToastService,
// ui/feedback/Toast.h):
//
// - ScreenRouter: the shell's navigator as pages see it: its depth, and a
//   pop of the current page that asks the page's own pop check first and
//   may be refused.
//
// UI thread only.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

namespace tolvane::ui {

class ScreenRouter {
 public:
  virtual ~ScreenRouter() = default;
  // The number of pages on the navigator's stack.
  virtual int depth() const = 0;
  // Leaves the current page when its pop check allows it; false when
  // refused or when there is nothing to leave.
  virtual bool maybePop() = 0;
};

}  // namespace tolvane::ui
