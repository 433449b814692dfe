#pragma once
// Pointer and key input for the kit's tests, delivered as the toolkit would.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace tolvane::ui::testing {

// A left-button press and release at `at` (the centre when none is given).
inline void tap(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
  const QPointF p = at ? QPointF(*at) : QPointF(widget->rect().center());
  const QPointF global = widget->mapToGlobal(p);
  QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// A left-button press and release at `at` of `widget` (its centre when none
// is given), handed to its shown window as the window system hands them:
// the toolkit finds the widget under the point, passes an unaccepted press
// on to the parents and sends the release to the widget the press hit.
inline void tapInWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
  QWindow* window = widget->window()->windowHandle();
  if (!window) return;
  const QPoint inWidget = at ? *at : widget->rect().center();
  const QPointF p = widget->mapTo(widget->window(), inWidget);
  const QPointF global = widget->mapToGlobal(inWidget);
  QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &release);
}

// A left-button click at `at` of the shown top-level `window`, stamped with
// `timestamp` (milliseconds) as the window system stamps its events. With
// `secondOfDouble` it is the second click of a double click: the toolkit
// follows its press with the double-click event.
inline void stampedTapInWindow(QWidget* window, QPoint at, ulong timestamp, bool secondOfDouble = false) {
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  const QPointF p(at);
  const QPointF global = window->mapToGlobal(p);
  QMouseEvent press(QEvent::MouseButtonPress, p, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  press.setTimestamp(timestamp);
  QApplication::sendEvent(handle, &press);
  if (secondOfDouble) {
    QMouseEvent twice(QEvent::MouseButtonDblClick, p, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    twice.setTimestamp(timestamp);
    QApplication::sendEvent(handle, &twice);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, p, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  release.setTimestamp(timestamp);
  QApplication::sendEvent(handle, &release);
}

// A key press and release delivered to `widget`.
inline void pressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

}  // namespace tolvane::ui::testing
