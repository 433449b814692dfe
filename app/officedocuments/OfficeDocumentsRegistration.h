#pragma once
// The pages of the practice's own documents that other areas open by route.

#include "shell/AreaRegistration.h"

namespace tolvane::officedocs {

shell::AreaRegistration officeDocumentsArea();

}  // namespace tolvane::officedocs
