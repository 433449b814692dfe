#pragma once
// Small helpers the field widgets share: a steady clock for tap and reopen
// windows, and colours in style-sheet form.
#include <QColor>
#include <QString>

namespace tolvane::ui {

// Milliseconds of a steady clock (not the wall clock).
qint64 fieldSteadyNowMs();
// "rgba(r,g,b,a)" for style sheets, keeping the alpha.
QString cssColor(const QColor& c);

}  // namespace tolvane::ui
