/*
 * Holds two independent slots, the demo banner and the list body, each filled by a register call
 * and read back by reference. The getters do not call the factory, so callers test it for
 * emptiness first.
 */
#include "hooks/CalendarHooks.h"

namespace tolvane {

namespace {

CalendarDemoBannerFactory& demoBannerFactory() {
  static CalendarDemoBannerFactory factory;
  return factory;
}

CalendarListBodyFactory& listBodyFactory() {
  static CalendarListBodyFactory factory;
  return factory;
}

}  // namespace

void registerCalendarDemoBanner(CalendarDemoBannerFactory factory) { demoBannerFactory() = std::move(factory); }

const CalendarDemoBannerFactory& calendarDemoBanner() { return demoBannerFactory(); }

void registerCalendarListBodyFactory(CalendarListBodyFactory factory) { listBodyFactory() = std::move(factory); }

const CalendarListBodyFactory& calendarListBodyFactory() { return listBodyFactory(); }

}  // namespace tolvane
