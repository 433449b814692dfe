#pragma once
// What other areas put into the calendar's pages without knowing them,
// registered at start-up by the area that owns the part.

#include <QWidget>
#include <functional>

namespace tolvane {

// The banner the calendar's side panel shows below its month while the
// practice is the demo practice; registered by the area that owns the demo.
using CalendarDemoBannerFactory = std::function<QWidget*(QWidget* parent)>;
void registerCalendarDemoBanner(CalendarDemoBannerFactory factory);
// The registered banner; empty: none.
const CalendarDemoBannerFactory& calendarDemoBanner();

}  // namespace tolvane
