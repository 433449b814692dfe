#include "ui/guide/TolHint.h"

#include "ui/KitServices.h"

namespace tolvane::ui {

TolHintService* tolHintServiceOrNull() { return installedKitServices().hints.lock().get(); }

}  // namespace tolvane::ui
