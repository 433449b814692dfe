/*
 * Decides from values passed in whether a due dunning has to wait for better bank data.
 * isDunningPaused() first checks that a dunning would be due at all, then asks
 * isBankDataUnreliable(), which includes the staleness check.
 */
#include "billing/DunningPauseRules.h"

#include "model/BankLinkState.h"

namespace tolvane {

namespace {

// 86,400,000,000, beyond 32 bits, hence the 64-bit first factor.
constexpr qint64 kMicrosPerDay = qint64(24) * 3600 * 1000000;

QString folded(const std::optional<QString>& text) { return text.value_or(QString()).trimmed().toLower(); }

}  // namespace

bool isBankDataStale(const BankSyncFacts& sync, const DateTime& now) {
  if (!sync.loaded || !sync.lastFetchAt) return true;
  // Exactly 24 hours still counts as fresh.
  return now.microsecondsSinceEpoch() - sync.lastFetchAt->microsecondsSinceEpoch() > kMicrosPerDay;
}

bool isBankDataUnreliable(const Office* office, const BankSyncFacts& sync, const DateTime& now) {
  return !isBankConnected(office) || (sync.loaded && sync.lastFetchFailed) || isBankDataStale(sync, now);
}

bool isDunningPaused(const Invoice& invoice, const Office* office, const DunningPauseFacts& facts,
                     const BankSyncFacts& sync, const DateTime& now) {
  // An unset switch counts as off.
  if (!office || office->autoSendDunning != std::optional<bool>(true)) return false;
  if (folded(invoice.status) != QLatin1String("issued") || facts.dunningSent || !facts.lastReminderAt) return false;
  if (facts.receivedCents >= invoice.totalCents) return false;
  const qint64 us = now.microsecondsSinceEpoch() - facts.lastReminderAt->microsecondsSinceEpoch();
  // Whole elapsed days: 13 days and 23 hours give 13, which is below the default of 14. A reminder
  // time in the future gives 0.
  const qint64 days = us <= 0 ? 0 : us / kMicrosPerDay;
  if (days < office->dunningAfterReminderDays.value_or(14)) return false;
  return isBankDataUnreliable(office, sync, now);
}

}  // namespace tolvane
