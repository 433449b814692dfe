/*
 * Watches the whole application's key events for the calendar and scrolls a row to a chosen
 * height, both without keeping any state of their own beyond the callbacks.
 */
#include "calendar/GridInput.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tolvane {

GridKeyFilter::GridKeyFilter(KeyHandler onKey, std::function<void()> onKeyboardLost, QObject* parent)
    : QObject(parent), onKey_(std::move(onKey)), onKeyboardLost_(std::move(onKeyboardLost)) {
  if (qApp) qApp->installEventFilter(this);
}

GridKeyFilter::~GridKeyFilter() {
  if (qApp) qApp->removeEventFilter(this);
}

bool GridKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    // An application-wide filter sees a key event again for each object it is delivered to, so one
    // press can be reported repeatedly.
    case QEvent::KeyRelease:
      if (onKey_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        onKey_(key->key(), event->type() == QEvent::KeyPress);
      }
      break;
    case QEvent::ApplicationDeactivate:
      if (onKeyboardLost_) onKeyboardLost_();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool scrollRowToAlignment(QScrollArea& area, const QWidget* row, double alignment) {
  QWidget* content = area.widget();
  // isAncestorOf is false for the widget itself, hence the separate comparison; mapTo below needs
  // a real ancestor.
  if (!row || !content || (row != content && !content->isAncestorOf(row))) return false;
  const int top = row->mapTo(content, QPoint(0, 0)).y();
  const int visible = area.viewport()->height();
  // For top 500, visible height 400, row height 100 and alignment 0.3 the target is 500 - 90 =
  // 410.
  const int target = top - int(std::lround(alignment * double(visible - row->height())));
  area.verticalScrollBar()->setValue(target);  // the bar clamps to its range
  return true;
}

}  // namespace tolvane
