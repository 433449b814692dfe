/*
 * Pure functions that turn stored office fields and backend JSON into what the connection flows
 * show and decide on. The status functions map an office to a label, tone and tooltip;
 * connectionToneColor turns the tone into a colour. The JSON readers accept malformed input and
 * answer with empty texts, empty records or a default reason. What parseDomainConnectInfo reads
 * feeds the text functions at the end, which put in general words when the provider has no name.
 */
#include "practice/masterdata/ConnectionRules.h"

#include "model/MailDomains.h"
#include "model/Office.h"

namespace tolvane::practice {

namespace {

// Reads a key as text: a string without its quotes, other values in JSON form, so 42 gives "42". A
// non-object, a missing key and null all give an empty text. The contains test must come first,
// since the const operator[] cannot supply a missing key.
QString textOf(const Json& map, const char* key) {
  if (!map.is_object() || !map.contains(key)) return {};
  const Json& v = map[key];
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return {};
  return fromStd(v.dump());
}

}  // namespace

QColor connectionToneColor(ConnectionTone tone) {
  switch (tone) {
    case ConnectionTone::connected:
      return QColor(0x31, 0x88, 0x43);
    case ConnectionTone::inProgress:
      return QColor(0x00, 0x8E, 0xA8);
    // Leaves the switch for the red below, which thus also covers a value outside the enumeration.
    case ConnectionTone::problem:
      break;
  }
  return QColor(0xC3, 0x4A, 0x36);
}

// ---- bank link ----

ConnectionStatus bankConnectionStatus(const Office* office, const DateTime& now) {
  if (isBankConnected(office))
    return {QStringLiteral("Verbunden"), ConnectionTone::connected,
            QStringLiteral("Bankkonto ist verbunden – Umsätze werden automatisch importiert.")};
  if (isBankConnectionPending(office, now))
    return {QStringLiteral("Wird verbunden"), ConnectionTone::inProgress,
            QStringLiteral("Anbindung gestartet – schließe die Anmeldung bei deiner Bank ab.")};
  // Reached only when the link is neither connected nor pending, so an old "error" cannot hide a
  // newer attempt. The pointer is tested before use; a null office falls through to "Nicht
  // verbunden".
  if (office && office->bankConnectionStatus == QStringLiteral("error"))
    return {QStringLiteral("Fehler"), ConnectionTone::problem,
            QStringLiteral("Letzter Konto-Abruf fehlgeschlagen. Bitte Konto neu verbinden.")};
  return {QStringLiteral("Nicht verbunden"), ConnectionTone::problem, QStringLiteral("Noch kein Bankkonto verbunden.")};
}

// ---- own e-mail sender domain ----

EmailDomainState emailDomainState(const Office* office) {
  // No office, no status and an unknown status text all end as none. The comparison is
  // case-sensitive, so "Connected" would be none as well.
  if (!office || !office->emailDomainStatus) return EmailDomainState::none;
  const QString& s = *office->emailDomainStatus;
  if (s == QLatin1String("connected")) return EmailDomainState::connected;
  if (s == QLatin1String("pending")) return EmailDomainState::pending;
  if (s == QLatin1String("error")) return EmailDomainState::failed;
  return EmailDomainState::none;
}

// cloudflareUsed changes only the tooltip of the pending state. Failed and none share the problem
// tone and differ in label and tooltip.
ConnectionStatus emailDomainStatus(const Office* office, bool cloudflareUsed) {
  switch (emailDomainState(office)) {
    case EmailDomainState::connected:
      return {QStringLiteral("Verbunden"), ConnectionTone::connected,
              QStringLiteral("Eigene Domain ist verifiziert – E-Mails werden über deine Domain versendet.")};
    case EmailDomainState::pending:
      return {QStringLiteral("Wird verbunden"), ConnectionTone::inProgress,
              cloudflareUsed
                  ? QStringLiteral("DNS-Einträge über Cloudflare gesetzt – die Domain wird automatisch verifiziert.")
                  : QStringLiteral(
                        "DNS-Einträge ausstehend – sobald sie aktiv sind, wird die Domain automatisch verifiziert.")};
    case EmailDomainState::failed:
      return {QStringLiteral("Fehler"), ConnectionTone::problem,
              QStringLiteral("Verifizierung fehlgeschlagen. Bitte DNS-Einträge prüfen.")};
    case EmailDomainState::none:
      break;
  }
  return {QStringLiteral("Nicht verbunden"), ConnectionTone::problem,
          QStringLiteral("Noch keine eigene Absender-Domain verbunden.")};
}

std::optional<QString> extractOwnDomain(const QString& text) {
  QString d = text.toLower();  // not trimmed: a blank keeps the text from being a domain
  if (d.isEmpty()) return std::nullopt;
  const qsizetype at = d.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) d = d.mid(at + 1);
  for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
    if (d.startsWith(scheme)) {
      d = d.mid(scheme.size());
      break;
    }
  d = d.section(QLatin1Char('/'), 0, 0);
  if (d.startsWith(QLatin1String("www."))) d = d.mid(4);
  // Sorts out words such as "localhost", and also texts of which nothing is left.
  if (!d.contains(QLatin1Char('.'))) return std::nullopt;
  return d;
}

std::optional<QString> ownDomainOfPractice(const QString& email, const QString& website) {
  const std::optional<QString> fromEmail = extractOwnDomain(email);
  if (fromEmail && !fromEmail->isEmpty()) return fromEmail;
  return extractOwnDomain(website);
}

bool isPublicFreeMailDomain(const QString& domain) { return publicFreeMailDomains().contains(domain.toLower()); }

// Sets either url or reason, never both, so a caller can branch on url alone. The provider's name
// is kept in both cases, because the text for an unavailable set-up uses it too.
DomainConnectInfo parseDomainConnectInfo(const Json& data) {
  DomainConnectInfo info;
  if (!data.is_object()) {
    info.reason = QStringLiteral("no_domain_connect");
    return info;
  }
  const QString provider = textOf(data, "provider_name");
  if (!provider.isEmpty()) info.providerName = provider;
  const QString url = data.contains("url") && data["url"].is_string() ? fromStd(data["url"].get<std::string>()) : QString();
  // Only an https page is ever opened: anything else counts as "not possible".
  if (data.value("supported", Json(false)) == Json(true) && url.startsWith(QLatin1String("https://"))) {
    info.url = url;
    return info;
  }
  const QString reason = textOf(data, "reason");
  info.reason = reason.isEmpty() ? QStringLiteral("no_domain_connect") : reason;
  return info;
}

// Only "template_not_enabled" has its own text. Other reasons, and no reason at all, get the
// general one.
QString domainConnectUnavailableText(const DomainConnectInfo& info) {
  if (info.reason == QStringLiteral("template_not_enabled"))
    return info.providerName.value_or(QStringLiteral("Dein DNS-Anbieter")) +
           QStringLiteral(" schaltet die automatische Verbindung für Tolvane gerade frei. Bis dahin bitte die "
                          "DNS-Einträge selbst eintragen.");
  return QStringLiteral(
      "Dein DNS-Anbieter unterstützt die automatische Verbindung nicht. Bitte die DNS-Einträge selbst eintragen.");
}

QList<Json> parseDnsRecords(const Json& value) {
  QList<Json> out;
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    Json record = Json::object();
    if (element.is_object())
      for (auto it = element.begin(); it != element.end(); ++it) record[it.key()] = *it;
    // An element that is no object is kept as an empty record, so the result has as many entries
    // as the list: three elements with one null give three records.
    out << record;
  }
  return out;
}

// An empty "error" counts as missing, so an answer with "error" empty and "code" set to
// "not_found" gives "not_found".
QString functionErrorCode(const Json& answer) {
  const QString error = textOf(answer, "error");
  return error.isEmpty() ? textOf(answer, "code") : error;
}

QString ownDomainRequiredText() {
  return QStringLiteral(
      "Die Domain-Anbindung funktioniert nur mit einer eigenen Praxis-Domain (z. B. praxis-beispiel.de) — nicht "
      "mit Adressen wie gmail.com, gmx.de, web.de oder t-online.de. Bitte hinterlege eine Webseite oder E-Mail "
      "mit deiner eigenen Domain.");
}

QString oneClickOfferText(const std::optional<QString>& providerName) {
  return QStringLiteral("Die Domain ist vorbereitet. Deine Domain liegt bei ") +
         providerName.value_or(QStringLiteral("einem Anbieter mit Ein-Klick-Einrichtung")) +
         QStringLiteral(" — dort bestätigst du die Einträge mit einem Klick, Tolvane prüft danach automatisch.");
}

// Testing for presence is enough, as parseDomainConnectInfo leaves an empty name out. A provider
// "Muster" gives "Mit Muster verbinden".
QString oneClickConfirmLabel(const std::optional<QString>& providerName) {
  return providerName ? QStringLiteral("Mit ") + *providerName + QStringLiteral(" verbinden")
                      : QStringLiteral("Automatisch verbinden");
}

// The fallback is in the dative to fit after "bei", unlike the "Dein DNS-Anbieter" that opens the
// sentence in domainConnectUnavailableText.
QString domainConnectConfirmedText(const std::optional<QString>& providerName) {
  return QStringLiteral("Bitte bei ") + providerName.value_or(QStringLiteral("deinem DNS-Anbieter")) +
         QStringLiteral(" bestätigen — danach wird die Domain automatisch geprüft.");
}

}  // namespace tolvane::practice
