/*
 * Counts milliseconds from the first call on, and writes colours for style sheets with the alpha
 * as 0 to 1.
 */
#include "ui/fields/FieldSupport.h"

#include <QElapsedTimer>

namespace tolvane::ui {

qint64 fieldSteadyNowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

QString cssColor(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace tolvane::ui
