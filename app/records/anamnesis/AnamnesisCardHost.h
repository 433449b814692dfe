#pragma once
// The answers card as the record views hand it to a host page: fed by the
// patient's signature rows on the device, saved through the host's action
// or, without one, as a new anamnesis row of the practice.

#include "shell/PatientRecordViews.h"

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::records {

QWidget* createAnamnesisCardFor(ServiceLocator& locator, shell::AnamnesisCardParams params);

}  // namespace tolvane::records
