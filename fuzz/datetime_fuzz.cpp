// DateTime's text forms as they come from the backend (ISO-8601 with or
// without offset, date-only, PostgreSQL's space form): parsing must refuse
// or succeed, and what it accepts must read back as the same instant from
// the text it writes.
#include "core/DateTime.h"

#include "FuzzSupport.h"

#include <cstdlib>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QString text = QString::fromUtf8(fuzz::bytes(data, size));
  const std::optional<DateTime> parsed = DateTime::tryParse(text);
  (void)parseTimeOfDay(text);
  if (!parsed) return 0;
  const QString written = parsed->toUtc().toIso8601String();
  const std::optional<DateTime> again = DateTime::tryParse(written);
  if (!again || again->toUtc().toIso8601String() != written) {
    std::fprintf(stderr, "DateTime does not read back its own text: %s\n", written.toUtf8().constData());
    std::abort();
  }
  return 0;
}
