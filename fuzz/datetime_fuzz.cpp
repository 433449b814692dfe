// DateTime's text forms as they come from the backend (ISO-8601 with or
// without offset, date-only, PostgreSQL's space form): parsing must refuse
// or succeed, what it accepts must read back as the same instant from the
// text it writes, and the backend's form, read by hand, must read as the
// general pattern reads it, from the text as from the bytes it was made of.
#include "core/DateTime.h"
#include "core/DateTimeParsing.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <string_view>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QString text = QString::fromUtf8(fuzz::bytes(data, size));
  const std::optional<DateTime> parsed = DateTime::tryParse(text);
  (void)parseTimeOfDay(text);
  // The backend's form is read by hand; the general pattern must agree.
  const std::optional<DateTime> byPattern = detail::tryParseByPattern(text);
  if (parsed.has_value() != byPattern.has_value() || (parsed && !(*parsed == *byPattern))) {
    std::fprintf(stderr, "DateTime reads a text otherwise than its general pattern: %s\n", text.toUtf8().constData());
    std::abort();
  }
  const std::optional<DateTime> fromBytes =
      tryParseUtf8DateTime(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.has_value() != fromBytes.has_value() || (parsed && !(*parsed == *fromBytes))) {
    std::fprintf(stderr, "DateTime reads bytes otherwise than the text made of them: %s\n", text.toUtf8().constData());
    std::abort();
  }
  if (!parsed) return 0;
  const QString written = parsed->toUtc().toIso8601String();
  const std::optional<DateTime> again = DateTime::tryParse(written);
  if (!again || again->toUtc().toIso8601String() != written) {
    std::fprintf(stderr, "DateTime does not read back its own text: %s\n", written.toUtf8().constData());
    std::abort();
  }
  return 0;
}
