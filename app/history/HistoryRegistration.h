#pragma once
// The change history's entry in the start-up: fills the hooks through
// which the record pages place their "Historie" button and the practice
// settings show the practice's history.

#include "shell/AreaRegistration.h"

namespace tolvane::history {

shell::AreaRegistration historyArea();

}  // namespace tolvane::history
