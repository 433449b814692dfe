#include "core/PracticeTime.h"
#include "core/DateTimeParsing.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolvane {
namespace {

long offsetAt(time_t utcSeconds) {
  struct tm fields {};
  if (!localtime_r(&utcSeconds, &fields)) return 0;
  return fields.tm_gmtoff;
}

}  // namespace

bool usePracticeTimeZone() {
  std::optional<std::string> previous;
  if (const char* zone = std::getenv("TZ")) previous = zone;
  setenv("TZ", kPracticeTimeZone, 1);
  tzset();
  // A machine without the zone's file would read the name as UTC: Berlin
  // is one hour ahead in winter and two in summer (4 January and 5 July 2027).
  const bool known = offsetAt(1799049600) == 3600 && offsetAt(1814770800) == 7200;
  if (!known) {
    if (previous) setenv("TZ", previous->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  detail::forgetZoneOffsets();
  return known;
}

}  // namespace tolvane
