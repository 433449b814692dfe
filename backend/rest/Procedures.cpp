/*
 * Maps procedure names to handlers and fills that map by calling each domain's add function in
 * turn.
 */
#include "rest/Procedures.h"

namespace tolvane::backend {

// A name added twice keeps the later handler.
void ProcedureRegistry::add(const QString& name, Procedure procedure) {
  procedures_.insert(name, std::move(procedure));
}

const Procedure* ProcedureRegistry::find(const QString& name) const {
  const auto it = procedures_.constFind(name);
  // The pointer leads into the hash, so use it before any further add.
  return it == procedures_.constEnd() ? nullptr : &*it;
}

void addAllProcedures(ProcedureRegistry& procedures) {
  addAppointmentProcedures(procedures);
  addCatalogueProcedures(procedures);
  addPatientProcedures(procedures);
  addPracticeProcedures(procedures);
  addPrescriptionProcedures(procedures);
  addStaffProcedures(procedures);
  addInvoiceProcedures(procedures);
  addInvoiceCancellationProcedures(procedures);
  addFormQrSessionProcedures(procedures);
  addPracticeKeyProcedures(procedures);
}

}  // namespace tolvane::backend
