#pragma once
// The change history's entry in the start-up: fills the hooks through
// which the record pages place their "Historie" button and the practice
// settings show the practice's history.

namespace tolvane::history {

void installHistoryRegistrations();

}  // namespace tolvane::history
