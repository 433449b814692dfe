/*
 * Turns a position count and the header's room into sheets; the lookup for a new line runs the
 * same split, so both agree on the breaks.
 */
#include "documents/invoice/InvoicePageSplit.h"

#include <algorithm>

namespace tolvane::documents {

int invoiceFirstPageCapacity(const QString& serviceDateLine, bool headerHasExtraLine) {
  const int length = int(serviceDateLine.trimmed().size());
  // Integer division rounded up: 41 to 85 characters cost one position, 86 cost two.
  const int extra = length <= 40 ? 0 : (length - 40 + 44) / 45;
  const int base = headerHasExtraLine ? 8 : 9;
  return std::clamp(base - extra, 4, 10);
}

QList<InvoiceLinePage> splitInvoiceLines(int lineCount, int firstPageCapacity) {
  const int count = std::max(lineCount, 0);
  if (count <= 5) return {InvoiceLinePage{0, count, true}};
  QList<InvoiceLinePage> pages;
  const int first = std::min(std::clamp(firstPageCapacity, 4, 10), count);
  pages.append(InvoiceLinePage{0, first, false});
  int next = first;
  // Strictly greater, so exactly 20 left fill the last sheet. Six positions at capacity 9 give {0,
  // 6}, then an empty last sheet {6, 0}.
  while (count - next > kInvoiceLinesPerPage) {
    pages.append(InvoiceLinePage{next, kInvoiceLinesPerPage, false});
    next += kInvoiceLinesPerPage;
  }
  pages.append(InvoiceLinePage{next, count - next, true});
  return pages;
}

int invoicePageOfNewLine(int lineCount, int firstPageCapacity) {
  const int placeholder = std::max(lineCount, 0);
  // The new line's index is the old count, hence one more position is split.
  const QList<InvoiceLinePage> pages = splitInvoiceLines(placeholder + 1, firstPageCapacity);
  for (int i = 0; i < pages.size(); ++i)
    if (placeholder >= pages[i].firstIndex && placeholder < pages[i].firstIndex + pages[i].count) return i;
  return int(pages.size()) - 1;
}

}  // namespace tolvane::documents
