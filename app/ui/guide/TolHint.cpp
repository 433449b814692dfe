/*
 * Picks a hint's key and hands out the installed service as a pointer that does not keep it alive.
 */
#include "ui/guide/TolHint.h"

#include "ui/KitServices.h"

namespace tolvane::ui {

QString TolHint::key() const { return id ? *id : storedName(kind); }

TolHintService* tolHintServiceOrNull() { return installedKitServices().hints.lock().get(); }

}  // namespace tolvane::ui
