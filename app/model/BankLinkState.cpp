/*
 * Compares the practice row's status text with fixed words, and for a pending link also weighs its
 * start time against the given clock.
 */
#include "model/BankLinkState.h"

#include "model/Office.h"

namespace tolvane {

bool isBankConnectionPending(const Office* office, const DateTime& now) {
  if (!office || office->bankConnectionStatus != QStringLiteral("pending") || !office->bankConnectionStartedAt)
    return false;
  // Exactly 48 hours after the start the connection no longer counts as pending.
  return now.isBefore(office->bankConnectionStartedAt->addSeconds(kBankConnectionPendingSeconds));
}

bool isBankConnected(const Office* office) { return office && office->bankConnectionStatus == QStringLiteral("connected"); }

}  // namespace tolvane
