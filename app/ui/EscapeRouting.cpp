#include "ui/EscapeRouting.h"

#include "ui/ScreenSeams.h"

#include <QKeyEvent>

namespace tolvane::ui {

bool routeEscapeKey(const QKeyEvent& event, const std::function<bool()>& handleEscape, ScreenRouter* router) {
  if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Escape) return false;
  const bool taken = handleEscape && handleEscape();
  if (!taken && router) router->maybePop();
  return true;
}

}  // namespace tolvane::ui
