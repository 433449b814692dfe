// The split of an invoice's positions onto sheets, shared by the editor's
// sheets and the printed invoice.

#include "documents/invoice/InvoicePageSplit.h"

#include <gtest/gtest.h>

namespace tolvane::documents {
namespace {

TEST(InvoicePageSplit, FirstPageCapacityFollowsTheHeader) {
  struct Case {
    int dateLineLength;
    bool extraLine;
    int capacity;
  };
  const Case cases[] = {
      {0, false, 9},   {40, false, 9}, {41, false, 8},  {85, false, 8}, {86, false, 7},
      {131, false, 6},  // 91 characters over: three started 45s
      {40, true, 8},   {131, true, 5}, {400, false, 4},  // never below 4
  };
  for (const Case& c : cases)
    EXPECT_EQ(invoiceFirstPageCapacity(QString(c.dateLineLength, QLatin1Char('x')), c.extraLine), c.capacity)
        << c.dateLineLength << " extra " << c.extraLine;
  // Blanks around the line are not printed and do not count.
  EXPECT_EQ(invoiceFirstPageCapacity(QStringLiteral("   ") + QString(40, QLatin1Char('x')) + QStringLiteral("  "), false), 9);
}

TEST(InvoicePageSplit, PagesOfPositions) {
  struct Case {
    int lines;
    int capacity;
    QList<InvoiceLinePage> pages;
  };
  const QList<Case> cases = {
      {0, 9, {{0, 0, true}}},
      {5, 4, {{0, 5, true}}},
      // Six fit on the first sheet; the totals follow on an empty last one.
      {6, 9, {{0, 6, false}, {6, 0, true}}},
      {9, 9, {{0, 9, false}, {9, 0, true}}},
      {10, 9, {{0, 9, false}, {9, 1, true}}},
      {29, 9, {{0, 9, false}, {9, 20, true}}},
      {30, 9, {{0, 9, false}, {9, 20, false}, {29, 1, true}}},
      {40, 9, {{0, 9, false}, {9, 20, false}, {29, 11, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitInvoiceLines(c.lines, c.capacity), c.pages) << c.lines;
}

TEST(InvoicePageSplit, PageOfANewPosition) {
  struct Case {
    int lines;
    int capacity;
    int page;
  };
  const Case cases[] = {{0, 9, 0}, {4, 9, 0}, {5, 9, 0}, {8, 9, 0}, {9, 9, 1}, {28, 9, 1}, {29, 9, 2}};
  for (const Case& c : cases) EXPECT_EQ(invoicePageOfNewLine(c.lines, c.capacity), c.page) << c.lines;
}

}  // namespace
}  // namespace tolvane::documents
