#include "model/BankLinkState.h"

#include "model/Office.h"

namespace tolvane {

bool isBankConnectionPending(const Office* office, const DateTime& now) {
  if (!office || office->bankConnectionStatus != QStringLiteral("pending") || !office->bankConnectionStartedAt)
    return false;
  return now.isBefore(office->bankConnectionStartedAt->addSeconds(kBankConnectionPendingSeconds));
}

// Trimmed and in lower case: the stored status is the bank link's text.
bool isBankConnected(const Office* office) {
  return office && office->bankConnectionStatus &&
         office->bankConnectionStatus->trimmed().toLower() == QLatin1String("connected");
}

}  // namespace tolvane
