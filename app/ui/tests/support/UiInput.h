#pragma once
// Pointer and key input for the kit's tests, delivered as the toolkit would.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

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

// A key press and release delivered to `widget`.
inline void pressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

}  // namespace tolvane::ui::testing
