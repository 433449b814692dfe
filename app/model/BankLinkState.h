#pragma once
// Where the practice's bank link stands, read from its practice row: linked,
// or a connection started and still waiting for the bank's sign-in. The
// practice page, the invoice screens and the bank link service ask the same
// questions, so the 48 hours live in one place.

#include "core/DateTime.h"

namespace tolvane {

struct Office;

// How long a started connection counts as pending.
inline constexpr qint64 kBankConnectionPendingSeconds = 48 * 3600;

// "pending" with a start less than 48 hours before `now` (a start in the
// future counts too); false without a practice or a start time.
bool isBankConnectionPending(const Office* office, const DateTime& now);
bool isBankConnected(const Office* office);

}  // namespace tolvane
