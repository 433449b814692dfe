#pragma once
// The remote procedures (POST /rest/v1/rpc/<name>): a registry of named
// handlers, filled by one file per domain (Rpc<Domain>.cpp), each adding
// its procedures with one line. A procedure runs after the call right of
// Tables.h `rightRules` ("rpc/<name>") was checked, throws ApiError in the
// protocol's form, and writes its rows through the engine's row writer, so
// that every row passes the policy and leaves its history.

#include "rest/Request.h"

#include <QHash>
#include <QString>

#include <functional>

namespace tolvane::backend {

class Engine;

using Procedure = std::function<HttpReply(Engine& engine, const Request& request, const Json& params)>;

class ProcedureRegistry {
 public:
  void add(const QString& name, Procedure procedure);
  // Nothing for an unknown name.
  const Procedure* find(const QString& name) const;

 private:
  QHash<QString, Procedure> procedures_;
};

// Each domain's procedures; a new domain adds its function here and in
// addAllProcedures.
void addAppointmentProcedures(ProcedureRegistry& procedures);  // RpcAppointments.cpp
void addCatalogueProcedures(ProcedureRegistry& procedures);    // RpcCatalogue.cpp
void addPatientProcedures(ProcedureRegistry& procedures);      // RpcPatients.cpp
void addPracticeProcedures(ProcedureRegistry& procedures);     // RpcPractice.cpp
void addPrescriptionProcedures(ProcedureRegistry& procedures); // RpcPrescriptions.cpp
void addStaffProcedures(ProcedureRegistry& procedures);        // RpcStaff.cpp
void addInvoiceProcedures(ProcedureRegistry& procedures);      // RpcInvoices.cpp
void addInvoiceCancellationProcedures(ProcedureRegistry& procedures);  // InvoiceFunctions.cpp
void addFormQrSessionProcedures(ProcedureRegistry& procedures);  // FormSessions.cpp
void addPracticeKeyProcedures(ProcedureRegistry& procedures);    // PracticeKeys.cpp
void addAllProcedures(ProcedureRegistry& procedures);

}  // namespace tolvane::backend
