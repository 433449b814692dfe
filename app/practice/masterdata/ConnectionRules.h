#pragma once
// The practice's two outside connections as plain rules: the status of the
// bank link and of the own e-mail sender domain (chip label, tone and the
// sentence that explains it), the practice's own domain from its e-mail or
// web address, the reading of the one-click set-up answer and of the DNS
// records, and the texts the flow shows. No widgets, no services.
#include "core/DateTime.h"
#include "core/Json.h"
#include "model/BankLinkState.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {
struct Office;
}

namespace tolvane::practice {

// The chip tones: green for connected, teal while in progress, the error
// red for failed or not connected.
enum class ConnectionTone { connected, inProgress, problem };
QColor connectionToneColor(ConnectionTone tone);

struct ConnectionStatus {
  QString label;
  ConnectionTone tone = ConnectionTone::problem;
  QString tooltip;
  bool operator==(const ConnectionStatus&) const = default;
};

// ---- bank link ----

// Linked or pending: model/BankLinkState.h.
// The first matching of: connected, pending, "error", anything else.
ConnectionStatus bankConnectionStatus(const Office* office, const DateTime& now);

// ---- own e-mail sender domain ----

enum class EmailDomainState { connected, pending, failed, none };
EmailDomainState emailDomainState(const Office* office);
ConnectionStatus emailDomainStatus(const Office* office, bool cloudflareUsed);

// The domain of an e-mail or web address, lower-cased: the part after the
// last "@", without "http://"/"https://", path and a leading "www."; none
// for an empty text or one without a dot.
std::optional<QString> extractOwnDomain(const QString& text);
// The e-mail's domain, else the web address's.
std::optional<QString> ownDomainOfPractice(const QString& email, const QString& website);
// Whether the domain belongs to a public free-mail provider (lower case).
bool isPublicFreeMailDomain(const QString& domain);

// The answer to "can the DNS provider confirm the records with one click?".
struct DomainConnectInfo {
  std::optional<QString> url;           // only an https address, only when supported
  std::optional<QString> providerName;  // none for an empty name
  std::optional<QString> reason;        // "template_not_enabled", "no_domain_connect", …
  bool operator==(const DomainConnectInfo&) const = default;
};
DomainConnectInfo parseDomainConnectInfo(const Json& data);
QString domainConnectUnavailableText(const DomainConnectInfo& info);

// A list's maps with their keys as text, in order; anything else is empty.
QList<Json> parseDnsRecords(const Json& value);

// The text of a server function's error code (its "error", else "code"),
// empty when the answer carries none.
QString functionErrorCode(const Json& answer);

// ---- texts of the flow ----

QString ownDomainRequiredText();
QString oneClickOfferText(const std::optional<QString>& providerName);
QString oneClickConfirmLabel(const std::optional<QString>& providerName);
QString domainConnectConfirmedText(const std::optional<QString>& providerName);

}  // namespace tolvane::practice
