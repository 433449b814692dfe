#pragma once
// Sets the process's clock zone (TZ) for one test and puts the earlier zone
// back afterwards.

#include "core/DateTimeParsing.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolvane::testing {

class ZoneForTest {
 public:
  // `told`: DateTime is told that the zone changed.
  explicit ZoneForTest(const char* zone, bool told = true) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
    if (told) detail::forgetZoneOffsets();
  }
  ~ZoneForTest() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    detail::forgetZoneOffsets();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace tolvane::testing
