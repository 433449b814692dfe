/*
 * Answers a practice user's request for its QR link: the registered handler checks caller, action
 * and configured address in that order, and only then reads the office row and has practiceQrUrl
 * build the link.
 */
#include "server/PracticeQr.h"

#include "server/LocalBackend.h"

#include "rest/FunctionArgs.h"
#include "rest/Functions.h"

#include <QUrl>

#ifndef TOLVANE_PATIENT_WEB_APP_URL
#define TOLVANE_PATIENT_WEB_APP_URL ""
#endif

namespace tolvane::backend {

QString defaultPatientWebAppUrl() { return QString::fromUtf8(TOLVANE_PATIENT_WEB_APP_URL); }

namespace {

HttpReply practiceQrError(int status, const char* error) {
  return FunctionRegistry::jsonReply(status, Json{{"ok", false}, {"error", error}});
}

}  // namespace

QString practiceQrUrl(const QString& patientWebApp, const QString& publicId) {
  // Trimmed before the slashes are cut, since a trailing blank would hide them from endsWith.
  QString base = patientWebApp.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QString id = publicId.trimmed();
  if (base.isEmpty() || id.isEmpty()) return {};
  // Encoding keeps the id a single query value: "a&b" becomes "a%26b" and cannot start a second
  // parameter. The result is pure ASCII, so fromLatin1 loses nothing.
  return base + QStringLiteral("/?office=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void installPracticeQrFunction(FunctionRegistry& functions, Engine& engine, QString patientWebApp) {
  // The engine is captured by reference and must outlive the registered entry; the address is
  // copied.
  functions.add(QStringLiteral("practice_qr"), FunctionEntry{[&engine, patientWebApp](const FunctionCall& call) {
                  // This check also makes the dereference of officeId below valid.
                  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
                    return functionargs::refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
                  if (functionargs::textOf(call.body, "action") != QLatin1String("info"))
                    return functionargs::refused(400, "invalid_request", "Die Anfrage nennt nicht die Aktion info.");
                  if (patientWebApp.trimmed().isEmpty()) return practiceQrError(503, "patient_app_not_configured");
                  const Json office = engine.serviceRow(QStringLiteral("office"), *call.caller.officeId);
                  const QString url = practiceQrUrl(patientWebApp, functionargs::textOf(office, "public_id"));
                  if (url.isEmpty()) return practiceQrError(409, "public_id_missing");
                  return functionargs::ok(Json{{"ok", true}, {"url", toStd(url)}});
                }});
}

}  // namespace tolvane::backend
