// Import tables from any bytes, read as CSV text or, by the first byte, as
// an Excel workbook: a workbook may be refused with an exception of its
// own; whatever is read has a header of 1 to 100 cells without an empty
// last one and data rows exactly as wide.
#include "core/ImportTable.h"

#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  if (size == 0) return 0;
  const bool workbook = data[0] & 1;
  const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
  std::optional<ImportTable> table;
  try {
    table = readImportTable(bytes, workbook ? QStringLiteral("liste.xlsx") : QStringLiteral("liste.csv"));
  } catch (const std::runtime_error&) {
    if (!workbook) {
      std::fprintf(stderr, "a CSV text threw\n");
      std::abort();
    }
    return 0;
  }
  if (!table) return 0;
  if (table->headers.isEmpty() || table->headers.size() > kMaxImportColumns || table->headers.last().isEmpty() ||
      table->rows.isEmpty()) {
    std::fprintf(stderr, "a table with a header the rules refuse\n");
    std::abort();
  }
  for (const QStringList& row : table->rows) {
    if (row.size() != table->headers.size()) {
      std::fprintf(stderr, "a data row not as wide as the header\n");
      std::abort();
    }
  }
  return 0;
}
