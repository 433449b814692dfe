#pragma once
// How an invoice is named where a person reads it: its public number once it
// has one, else a number made from its creation month and id, so a draft can
// still be told apart in lists, notices and booking texts.

#include <QString>

namespace tolvane {

struct Invoice;

// The trimmed public number when not empty; "-" for an invoice without id;
// else "R" + yy + MM of `created_at` (local time) + "-0" + the last four
// digits of |id|, zero-padded (id 123 in March 2025: "R2503-00123").
QString invoiceDisplayNumber(const Invoice& invoice);

}  // namespace tolvane
