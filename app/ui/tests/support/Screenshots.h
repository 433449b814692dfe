#pragma once
// The pictures the tests keep for a look by eye: with TOLVANE_SCREENSHOTS
// naming a folder, what a widget shows is saved there as a PNG; without it
// nothing is written and the test runs the same. Header only, for the tests
// of every area.

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tolvane::testing {

// Saves `widget` (none: nothing) as `<folder>/<name>`, ".png" added unless
// `name` ends in it.
inline void keepScreenshot(QWidget* widget, const QString& name) {
  const QByteArray folder = qgetenv("TOLVANE_SCREENSHOTS");
  if (folder.isEmpty() || !widget) return;
  const QString file = name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png");
  widget->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + file);
}

inline void keepScreenshot(QWidget& widget, const QString& name) { keepScreenshot(&widget, name); }

}  // namespace tolvane::testing
