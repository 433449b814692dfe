/*
 * Turns the acting person into a name and a role text and sets both on the client's global headers
 * through apply(), which logs a standard exception instead of passing it on.
 */
#include "data/services/AuditActorService.h"

#include "data/client/BackendClient.h"

#include "core/Log.h"

#include <exception>

namespace tolvane {

QString auditActorName(const AuditActor& actor) {
  if (actor.therapistAccess && actor.selectedProfile) {
    // Trimming drops the gap left by a missing part: "" and "Meier" give "Meier". With both parts
    // empty the name is empty; the e-mail is not tried.
    return (actor.selectedProfile->firstName + QLatin1Char(' ') + actor.selectedProfile->lastName).trimmed();
  }
  return actor.profileEmail.value_or(QString());
}

QString encodeAuditActorName(const QString& name) {
  if (name.isEmpty()) return {};
  // Base64 keeps the header value plain ASCII: "Jörg" becomes "SsO2cmc=".
  return QString::fromLatin1(name.toUtf8().toBase64());
}

QString auditActorRole(int rolePosition) {
  if (rolePosition >= 2) return QStringLiteral("receptionist");
  if (rolePosition == 1) return QStringLiteral("therapist");
  return QStringLiteral("admin");
}

AuditActorService::AuditActorService(BackendClient& client) : client_(client) {}

void AuditActorService::apply(const AuditActor& actor) {
  try {
    HeaderMap headers = client_.globalHeaders();
    headers.insert(QString::fromLatin1(kNameHeader), encodeAuditActorName(auditActorName(actor)));
    headers.insert(QString::fromLatin1(kRoleHeader), auditActorRole(actor.rolePosition));
    client_.setGlobalHeaders(std::move(headers));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ AuditActorService: could not set headers: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace tolvane
