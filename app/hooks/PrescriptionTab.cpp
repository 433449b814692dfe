/*
 * Stores one factory and hands it out by reference, so a later registration shows through a
 * reference already held.
 */
#include "hooks/PrescriptionTab.h"

namespace tolvane {

namespace {

PrescriptionTabFactory& tabFactory() {
  static PrescriptionTabFactory registered;
  return registered;
}

}  // namespace

void registerPrescriptionTabFactory(PrescriptionTabFactory f) { tabFactory() = std::move(f); }

const PrescriptionTabFactory& prescriptionTabFactory() { return tabFactory(); }

}  // namespace tolvane
