#include "data/services/DefaultEmailTemplates.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "model/Communication.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <string_view>

namespace tolvane {

namespace {

struct DefaultBodies {
  const char* identifier;
  const char* informal;
  const char* formal;
};

// The bodies, in the order of the shared identifier and title table.
constexpr std::array<DefaultBodies, kDefaultTemplateTitles.size()> kDefaultBodies = {{
    {"birthday",
     "{{anrede_lieb}} {{patient_vorname}},\n\nwir wünschen dir alles Gute zum Geburtstag!\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nwir wünschen Ihnen alles Gute zum Geburtstag!\n\nIhr Team von {{praxis_name}}"},
    {"new_appointments",
     "{{anrede_lieb}} {{patient_vorname}},\n\nhier sind deine neuen Termine:\n{{terminliste}}\n\n{{aufgaben}}\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nhier sind Ihre neuen Termine:\n{{terminliste}}\n\n{{aufgaben}}\n\nViele Grüße\n{{praxis_name}}"},
    {"appointment_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nkurze Erinnerung an deinen Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin kannst du über den beigefügten Kalender-Anhang direkt in deinen Kalender übernehmen.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nkurze Erinnerung an Ihren Termin morgen den {{termin_datum}} um {{termin_uhrzeit}} Uhr.\n\n{{terminliste}}\n\nDen Termin können Sie über den beigefügten Kalender-Anhang direkt in Ihren Kalender übernehmen.\n\nIhr Team von {{praxis_name}}"},
    {"invoice",
     "{{anrede_lieb}} {{patient_vorname}},\n\nanbei erhältst du deine Rechnung {{rechnungsnummer}}.\nTerminliste:\n{{terminliste}}\nOffener Betrag: {{offener_betrag}}\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nanbei erhalten Sie Ihre Rechnung {{rechnungsnummer}}.\nTerminliste:\n{{terminliste}}\nOffener Betrag: {{offener_betrag}}\n\nViele Grüße\n{{praxis_name}}"},
    {"invoice_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nwir möchten dich freundlich an die offene Rechnung {{rechnungsnummer}} erinnern.\nOffener Betrag: {{offener_betrag}}\n\nDanke und viele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nwir möchten Sie freundlich an die offene Rechnung {{rechnungsnummer}} erinnern.\nOffener Betrag: {{offener_betrag}}\n\nDanke und viele Grüße\n{{praxis_name}}"},
    {"invoice_dunning",
     "{{anrede_lieb}} {{patient_vorname}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\nRechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\nBitte begleiche den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\ntrotz unserer Erinnerung ist die Rechnung {{rechnungsnummer}} weiterhin offen.\nRechnungsbetrag: {{rechnungsbetrag}}\nMahngebühr: {{mahngebuehr}}\nOffener Betrag: {{offener_betrag}}\n\nWir bitten Sie, den offenen Betrag inklusive Mahngebühr innerhalb der nächsten {{mahnfrist_tage}} Tage zu begleichen.\n\nMit freundlichen Grüßen\n{{praxis_name}}"},
    {"invoice_wrong_amount",
     "{{anrede_lieb}} {{patient_vorname}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nBitte überweise den noch offenen Differenzbetrag. Bei Rückfragen melde dich gern.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die unter dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nBitte überweisen Sie den noch offenen Differenzbetrag. Bei Rückfragen melden Sie sich gern.\n\nViele Grüße\n{{praxis_name}}"},
    {"co_payment_request",
     "{{anrede_lieb}} {{patient_vorname}},\n\nfür dein Rezept vom {{rezept_datum}} ist die gesetzliche Zuzahlung (Rezeptgebühr und Zuzahlung) noch offen: {{zuzahlung_betrag}}.\n\nBitte überweise den Betrag bis zum {{zahlungsfrist}} oder bezahle ihn bei deinem nächsten Termin in der Praxis. Die Zahlungsaufforderung findest du im Anhang.\n{{bankverbindung}}\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nfür Ihr Rezept vom {{rezept_datum}} ist die gesetzliche Zuzahlung (Rezeptgebühr und Zuzahlung) noch offen: {{zuzahlung_betrag}}.\n\nBitte überweisen Sie den Betrag bis zum {{zahlungsfrist}} oder bezahlen Sie ihn bei Ihrem nächsten Termin in der Praxis. Die Zahlungsaufforderung finden Sie im Anhang.\n{{bankverbindung}}\nViele Grüße\n{{praxis_name}}"},
    {"invoice_overpaid",
     "{{anrede_lieb}} {{patient_vorname}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nDu musst nichts weiter tun — wir überweisen dir den zu viel gezahlten Betrag zurück. Bei Rückfragen melde dich gern.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nzu der Rechnung {{rechnungsnummer}} haben wir eine Zahlung erhalten, die über dem Rechnungsbetrag liegt.\nRechnungsbetrag: {{rechnungsbetrag}}\nErhalten: {{erhaltener_betrag}}\n\nSie müssen nichts weiter tun — wir überweisen Ihnen den zu viel gezahlten Betrag zurück. Bei Rückfragen melden Sie sich gern.\n\nViele Grüße\n{{praxis_name}}"},
    {"open_appointments_reminder",
     "{{anrede_lieb}} {{patient_vorname}},\n\nbitte buche deine offenen Termine. Melde dich gern, wenn du Fragen hast.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nbitte buchen Sie Ihre offenen Termine. Melden Sie sich gern, wenn Sie Fragen haben.\n\nViele Grüße\n{{praxis_name}}"},
    {"review_request",
     "{{anrede_lieb}} {{patient_vorname}},\n\ndeine Behandlung bei uns ist abgeschlossen — wir hoffen, es geht dir besser!\n\nWie zufrieden warst du mit uns? Über eine kurze Rückmeldung freuen wir uns sehr.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nIhre Behandlung bei uns ist abgeschlossen — wir hoffen, es geht Ihnen besser!\n\nWie zufrieden waren Sie mit uns? Über eine kurze Rückmeldung freuen wir uns sehr.\n\nIhr Team von {{praxis_name}}"},
    {"recall",
     "{{anrede_lieb}} {{patient_vorname}},\n\ndein Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, hol dir bei deinem Arzt ein Folgerezept und melde dich bei uns — wir planen die nächsten Termine gern gleich mit ein.\n\nDein Team von {{praxis_name}}",
     "{{anrede_formell}},\n\nIhr Rezept bei uns ist aufgebraucht. Wenn die Behandlung weitergehen soll, holen Sie sich bei Ihrem Arzt ein Folgerezept und melden Sie sich bei uns — wir planen die nächsten Termine gern gleich mit ein.\n\nIhr Team von {{praxis_name}}"},
    {"appointment_changes",
     "{{anrede_lieb}} {{patient_vorname}},\n\nes gibt eine Änderung bei deinen Terminen:\n\n{{terminliste}}\n\nDer beigefügte Kalender-Anhang aktualisiert deinen Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}",
     "{{anrede_formell}},\n\nes gibt eine Änderung bei Ihren Terminen:\n\n{{terminliste}}\n\nDer beigefügte Kalender-Anhang aktualisiert Ihren Kalender automatisch.\n\nViele Grüße\n{{praxis_name}}"},
}};

constexpr bool bodiesFollowTitleTable() {
  for (std::size_t i = 0; i < kDefaultBodies.size(); ++i) {
    if (std::string_view(kDefaultBodies[i].identifier) != std::string_view(kDefaultTemplateTitles[i].first))
      return false;
  }
  return true;
}
static_assert(bodiesFollowTitleTable(), "the bodies must follow the identifier and title table");

const QString kTemplatesTable = QString::fromLatin1(EmailTemplate::kTable);

QSet<QString> textValues(const Json& rows, const char* column) {
  QSet<QString> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const auto it = row.find(column);
    if (it != row.end() && it->is_string()) out.insert(fromStd(it->get<std::string>()));
  }
  return out;
}

}  // namespace

const QList<DefaultEmailTemplate>& defaultEmailTemplates() {
  static const QList<DefaultEmailTemplate> list = [] {
    QList<DefaultEmailTemplate> l;
    for (std::size_t i = 0; i < kDefaultBodies.size(); ++i) {
      l.append(DefaultEmailTemplate{QString::fromUtf8(kDefaultTemplateTitles[i].first),
                                    QString::fromUtf8(kDefaultTemplateTitles[i].second),
                                    QString::fromUtf8(kDefaultBodies[i].informal),
                                    QString::fromUtf8(kDefaultBodies[i].formal)});
    }
    return l;
  }();
  return list;
}

std::optional<DefaultEmailTemplate> defaultTemplateForTitle(const QString& title) {
  for (const DefaultEmailTemplate& t : defaultEmailTemplates())
    if (t.title == title) return t;
  return std::nullopt;
}

QString effectiveTemplateText(const DefaultEmailTemplate& fallback, const QList<EmailTemplate>& stored, bool formal) {
  for (const EmailTemplate& t : stored)
    if (!t.deleted && t.identifier == fallback.identifier) return t.body;
  for (const EmailTemplate& t : stored)
    if (!t.deleted && t.title == fallback.title) return t.body;
  return formal ? fallback.formalBody : fallback.informalBody;
}

bool isHtmlTemplateText(const QString& text) {
  static const QRegularExpression tag(QString::fromLatin1(kHtmlTagPattern));
  return tag.match(text.trimmed()).hasMatch();
}

std::optional<DefaultEmailTemplate> defaultEmailTemplate(const QString& identifier) {
  for (const auto& t : defaultEmailTemplates())
    if (t.identifier == identifier) return t;
  return std::nullopt;
}

QString templateDisplayName(const QString& identifier) {
  const QString id = identifier.trimmed();
  if (const std::optional<DefaultEmailTemplate> known = defaultEmailTemplate(id)) return known->title;
  return messageKindLabel(id);
}

QString coPaymentRequestDocumentTitle(const DateTime& date) {
  const DateTime local = date.toLocal();
  return QStringLiteral("Zahlungsaufforderung Zuzahlung vom %1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

QList<EmailTemplate> missingDefaultEmailTemplates(qint64 officeId, const Json& existingRows) {
  const QSet<QString> identifiers = textValues(existingRows, "identifier");
  const QSet<QString> titles = textValues(existingRows, "title");
  QList<EmailTemplate> out;
  for (const auto& d : defaultEmailTemplates()) {
    if (identifiers.contains(d.identifier) || titles.contains(d.title)) continue;
    EmailTemplate t;
    t.officeId = officeId;
    t.identifier = d.identifier;
    t.title = d.title;
    t.body = d.informalBody;
    t.deleted = false;
    out.append(t);
  }
  return out;
}

EmailTemplateWriter backendEmailTemplateWriter(QPointer<BackendClient> client) {
  return ownedCoroutine([client](QList<EmailTemplate> templates) -> QCoro::Task<void> {
    return [](QPointer<BackendClient> client, QList<EmailTemplate> templates) -> QCoro::Task<void> {
      if (!client) throw std::runtime_error("backend client is gone");
      Json rows = Json::array();
      for (const auto& t : templates) {
        Json row = t.toJson();
        row.erase("id");  // the backend gives the id
        rows.push_back(std::move(row));
      }
      try {
        const PostgrestQuery query = client->from(kTemplatesTable)
                                         .upsert(std::move(rows), QStringLiteral("office_id,identifier"),
                                                 /*ignoreDuplicates=*/true);
        QCoro::Task<Json> writing = query.execute();
        co_await std::move(writing);
      } catch (const PostgrestException& e) {
        // Another device wrote the same default first: nothing is left to do.
        if (e.code() != QLatin1String("23505")) throw;
      }
    }(client, std::move(templates));
  });
}

QCoro::Task<void> seedDefaultEmailTemplates(EmailTemplateSeeding seeding) {
  try {
    if (!seeding.currentOfficeId) throw std::runtime_error("no current practice");
    QCoro::Task<qint64> officeLookup = seeding.currentOfficeId();
    const qint64 officeId = co_await std::move(officeLookup);
    if (!seeding.client) throw std::runtime_error("backend client is gone");
    const PostgrestQuery query = seeding.client->from(kTemplatesTable)
                                     .select(QStringLiteral("identifier,title"))
                                     .eq(QStringLiteral("office_id"), officeId);
    QCoro::Task<Json> reading = query.execute();
    const Json existing = co_await std::move(reading);
    const QList<EmailTemplate> missing = missingDefaultEmailTemplates(officeId, existing);
    if (missing.isEmpty()) co_return;
    EmailTemplateWriter write = seeding.write ? seeding.write : backendEmailTemplateWriter(seeding.client);
    QCoro::Task<void> writing = write(missing);
    co_await std::move(writing);
    log(QStringLiteral("✅ Default E-Mail Vorlagen erstellt."));
  } catch (...) {
    // C++ exceptions carry no stack trace; the line holds the error alone.
    log(QStringLiteral("⚠️ Default E-Mail Vorlagen konnten nicht erstellt werden: ") +
        exceptionText(std::current_exception()));
  }
}

}  // namespace tolvane
