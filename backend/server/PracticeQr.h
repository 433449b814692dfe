#pragma once
// `practice_qr` {"action": "info"}: the practice's fixed address for the QR
// code at its counter, the patients' web app with the practice's public
// id ("<web app>/?office=<public_id>"). Every user of the practice may ask;
// the practice is always the caller's.
//
// - Without a web app address (the local set-up names none) it answers 503
//   {"ok": false, "error": "patient_app_not_configured"}: no made-up link.
// - A practice without a public id answers 409 {"ok": false, "error":
//   "public_id_missing"}; another action 400.
// - Otherwise {"ok": true, "url": …}.

#include "rest/Engine.h"

#include <QString>

namespace tolvane::backend {

class FunctionRegistry;

// The web app's address, trailing slashes dropped, and the trimmed public
// id; empty when either is empty.
QString practiceQrUrl(const QString& patientWebApp, const QString& publicId);

void installPracticeQrFunction(FunctionRegistry& functions, Engine& engine, QString patientWebApp);

}  // namespace tolvane::backend
