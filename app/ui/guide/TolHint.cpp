#include "ui/guide/TolHint.h"

#include "core/ServiceLocator.h"

namespace tolvane::ui {

TolHintService* tolHintServiceOrNull() {
  try {
    ServiceLocator& locator = ServiceLocator::instance();
    if (!locator.isRegistered<TolHintService>()) return nullptr;
    return locator.get<TolHintService>().get();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tolvane::ui
