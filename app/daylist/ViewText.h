#pragma once
// Small helpers of the calendar views: the body font of the theme at a
// size and weight for their painted texts, and the frosted panel under a
// page's header row. The panel lives here because the UI kit's card header
// and the slot grid's painters each declare a `ui::CornerRadii`, so no file
// may include both.

#include <QFont>

class QWidget;

namespace tolvane {

QFont calendarViewFont(const QWidget* context, int pixelSize, int weight);

// A white, slightly translucent panel holding `row`; the grid scrolls under it.
QWidget* frostedHeaderPanel(QWidget* row, QWidget* parent);

}  // namespace tolvane
