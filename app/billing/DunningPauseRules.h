#pragma once
// When the bank data cannot be trusted and a due dunning therefore waits:
// one body for the invoices overview and the invoice detail. Before the
// practice's fetch state is read it is unknown, and unknown counts as
// stale, so a dunning never goes out on data nobody checked. Pure.

#include "core/DateTime.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <optional>

namespace tolvane {

// What is known of the practice's last bank fetch.
struct BankSyncFacts {
  bool loaded = false;
  std::optional<DateTime> lastFetchAt;
  bool lastFetchFailed = false;
};

// Stale when unknown, never fetched or fetched more than 24 h ago.
bool isBankDataStale(const BankSyncFacts& sync, const DateTime& now);
// Stale, the last fetch failed, or no bank link is connected.
bool isBankDataUnreliable(const Office* office, const BankSyncFacts& sync, const DateTime& now);

// The invoice's messages and money as the pause reads them.
struct DunningPauseFacts {
  std::optional<DateTime> lastReminderAt;
  bool dunningSent = false;
  qint64 receivedCents = 0;
};

// A dunning would be due (automatic dunning on, an issued invoice reminded
// long enough ago, not dunned, not fully paid) but the bank data are
// unreliable.
bool isDunningPaused(const Invoice& invoice, const Office* office, const DunningPauseFacts& facts,
                     const BankSyncFacts& sync, const DateTime& now);

}  // namespace tolvane
