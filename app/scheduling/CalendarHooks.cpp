/*
 * Holds one replaceable banner factory for the process; a later registration overwrites the
 * earlier one.
 */
#include "scheduling/CalendarHooks.h"

namespace tolvane {

namespace {

CalendarDemoBannerFactory& demoBannerFactory() {
  // Created on first use, so registration needs no start-up order.
  static CalendarDemoBannerFactory factory;
  return factory;
}

}  // namespace

void registerCalendarDemoBanner(CalendarDemoBannerFactory factory) { demoBannerFactory() = std::move(factory); }

const CalendarDemoBannerFactory& calendarDemoBanner() { return demoBannerFactory(); }

}  // namespace tolvane
