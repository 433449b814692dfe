#pragma once
// Amounts of money as German text. Every area that shows or prints an
// amount writes it with `formatEuroCents`, so invoices, notices and billing
// papers never disagree on separators or spacing.

#include <QString>
#include <QtGlobal>

namespace tolvane {

// Exact integer formatting of an amount in cents: thousands dots, a comma,
// two cent digits, "-" before a negative amount and a plain space before
// the euro sign ("1.234,56 €", "-2,50 €", "0,05 €"). No rounding, and no
// locale: the locale's currency text uses other spaces.
QString formatEuroCents(qint64 cents);

}  // namespace tolvane
