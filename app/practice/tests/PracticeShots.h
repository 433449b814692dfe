#pragma once
// The pictures of the practice screens the tests keep for a look by eye, in
// the temporary folder's "tolvane-practice", once the posted events have
// laid the widget out.

#include "core/tests/EventDrain.h"

#include <QDir>
#include <QLatin1Char>
#include <QString>
#include <QWidget>

namespace tolvane::practice {

inline void shootPractice(QWidget& w, const QString& name) {
  const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
  QDir().mkpath(shots);
  tolvane::testing::drainPostedEvents();
  w.grab().save(shots + QLatin1Char('/') + name);
}

} // namespace tolvane::practice
