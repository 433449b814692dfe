#include "hooks/PrescriptionTab.h"

namespace tolvane {

namespace {

PrescriptionTabFactory& factory() {
  static PrescriptionTabFactory registered;
  return registered;
}

}  // namespace

void registerPrescriptionTabFactory(PrescriptionTabFactory f) { factory() = std::move(f); }

const PrescriptionTabFactory& prescriptionTabFactory() { return factory(); }

}  // namespace tolvane
