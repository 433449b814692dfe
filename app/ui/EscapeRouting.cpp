/*
 * Offers an Escape press to the page's handler first, then to its route, and reports it handled
 * even if the pop is refused.
 */
#include "ui/EscapeRouting.h"

#include "ui/routes/Routes.h"

#include <QKeyEvent>

namespace tolvane::ui {

bool routeEscapeKey(const QKeyEvent& event, const std::function<bool()>& handleEscape, const QWidget* page) {
  if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Escape) return false;
  const bool taken = handleEscape && handleEscape();
  if (!taken && page) maybePopCurrentRoute(page);
  return true;
}

}  // namespace tolvane::ui
