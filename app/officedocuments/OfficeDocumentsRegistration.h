#pragma once
// The pages of the practice's own documents that other areas open by route.

namespace tolvane::officedocs {

void installOfficeDocumentsRegistrations();

}  // namespace tolvane::officedocs
