/*
 * Holds the kit's service pointers in one function-local static, created on first use.
 */
#include "ui/KitServices.h"

#include <utility>

namespace tolvane::ui {

KitServices& installedKitServices() {
  static KitServices services;
  return services;
}

void installKitServices(KitServices services) { installedKitServices() = std::move(services); }

// Replaces every field, so a service left out of `services` reads as absent, not inherited.
KitServicesScope::KitServicesScope(KitServices services) : previous_(std::move(installedKitServices())) {
  installKitServices(std::move(services));
}

KitServicesScope::~KitServicesScope() { installKitServices(std::move(previous_)); }

}  // namespace tolvane::ui
