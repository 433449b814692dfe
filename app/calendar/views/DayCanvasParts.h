#pragma once
// What the day canvas's source files share inside the calendar: the local
// midnight of a day, the jobs run side by side on the application's pool,
// and a tile's edge being resized.

#include "calendar/ResizeRules.h"
#include "calendar/views/CalendarGridMetrics.h"
#include "core/DateTime.h"

#include <QDate>
#include <QRectF>

#include <functional>
#include <vector>

namespace tolvane::daycanvas {

inline DateTime localMidnight(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

enum class Jobs { building, painting };

// Runs the jobs side by side and waits for them: a helper per job, each
// taking the next job left, and the UI thread, so that a busy pool cannot
// stall a frame. Painting jobs the UI thread takes only when no helper took
// them in time.
void runSideBySide(const std::vector<std::function<void()>>& work, Jobs kind);

// The resize of a tile's top or bottom edge in steps of `step` minutes,
// within the bounds of its neighbours.
ResizeEdge edgeOf(const AppointmentWithDetails& item, const TileResizeBounds& bounds, bool top, int step);

// The tile's rectangle with an edge moved by `delta` minutes.
QRectF resizedRect(QRectF r, bool top, int delta, double ppm);

}  // namespace tolvane::daycanvas
