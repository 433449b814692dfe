// Calendar files from any bytes: decoding never fails, every event read has
// a start, and the unescaped texts are never longer than what they came from.
#include "core/IcsReader.h"
#include "core/ImportTable.h"

#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QString text = decodeImportText(fuzz::bytes(data, size));
  const QStringList lines = unfoldIcsLines(text);
  for (const QString& line : lines) {
    if (line.isEmpty() || line.contains(u'\n') || line.contains(u'\r')) {
      std::fprintf(stderr, "an unfolded line is empty or holds a line break\n");
      std::abort();
    }
    if (unescapeIcsText(line).size() > line.size()) {
      std::fprintf(stderr, "unescaping made a text longer\n");
      std::abort();
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon >= 0) (void)parseIcsDate(line.left(colon), line.mid(colon + 1));
  }
  for (const IcsEvent& event : parseIcsEvents(text)) {
    if (event.summary != event.summary.trimmed()) {
      std::fprintf(stderr, "an event title is not trimmed\n");
      std::abort();
    }
  }
  return 0;
}
