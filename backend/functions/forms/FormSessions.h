#pragma once
// Questionnaire links for a patient's own phone, and the practice's printed
// QR code bound to one such link at a time.
//
// - function `create_form_token` {patient_id, purpose "questionnaire",
//   appointment_type, prescription_id|null}: for a patient (and prescription)
//   of the caller's practice, a random 256-bit token; only its SHA-256 is
//   stored (`patient_form_token`) with the patient, purpose, appointment
//   type, prescription and an expiry of kFormTokenLifetimeDays. Answers
//   {ok: true, url: "<web app>/?form_token=<token>", token}. Without a
//   configured web app 503 {"ok": false, "error":
//   "patient_app_not_configured"}.
// - rpc `claim_form_qr_session` {p_token, p_device_key, p_device_name}:
//   binds the practice's one `office_form_qr_session` row to a live token
//   of the practice. Another device's session heartbeated within
//   kFormQrLiveSeconds answers {ok: false, error: "active_elsewhere",
//   device_name}; an unknown or expired token {ok: false, error:
//   "invalid_token"}.
// - rpc `heartbeat_form_qr_session` / `release_form_qr_session`
//   {p_device_key}: touch or remove the caller's practice's session, and
//   only when that device holds it; {ok} tells whether one was.
//
// Members read both tables; only these calls write them. The session row
// keeps the token's hash, never the token.

#include "rest/Engine.h"

#include <QString>

namespace tolvane::backend {

class FunctionRegistry;
class ProcedureRegistry;

inline constexpr int kFormTokenLifetimeDays = 7;
inline constexpr int kFormQrLiveSeconds = 90;

// The SHA-256 of a token, as lower-case hex.
QString formTokenHash(const QString& token);
// "<web app>/?form_token=<token>", trailing slashes dropped; empty without
// a web app address.
QString formTokenUrl(const QString& patientWebApp, const QString& token);

void installFormTokenFunction(FunctionRegistry& functions, Engine& engine, QString patientWebApp);
void addFormQrSessionProcedures(ProcedureRegistry& procedures);

}  // namespace tolvane::backend
