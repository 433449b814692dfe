#pragma once
// How an invoice's positions fall onto A4 sheets: the editor draws its
// sheets with this split and the printed invoice breaks its table at the
// same lines, so what the practice sees on screen ends where the paper
// does. Pure, any thread.

#include <QList>
#include <QString>

namespace tolvane::documents {

// One sheet's share of the positions.
struct InvoiceLinePage {
  int firstIndex = 0;  // index of its first position in the whole list
  int count = 0;
  bool isLast = false;  // the last sheet also carries the totals
  bool operator==(const InvoiceLinePage&) const = default;
};

// Positions on every sheet after the first.
inline constexpr int kInvoiceLinesPerPage = 20;

// The first sheet's room: 9 positions (8 when the header prints an extra
// line: a prescribing doctor or prescription dates), minus one for every
// started 45 characters by which the service-date line (as printed,
// trimmed) exceeds 40; never below 4 or above 10.
int invoiceFirstPageCapacity(const QString& serviceDateLine, bool headerHasExtraLine);

// Five positions or fewer: one sheet, the last. More: the first sheet
// takes its capacity, then sheets of 20 while more than 20 remain, then
// the last sheet with the rest (possibly none).
QList<InvoiceLinePage> splitInvoiceLines(int lineCount, int firstPageCapacity);

// The sheet (from 0) on which one more position would appear.
int invoicePageOfNewLine(int lineCount, int firstPageCapacity);

}  // namespace tolvane::documents
