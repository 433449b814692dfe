/*
 * Chooses the text of a patient mail and fills in its placeholders. `practiceTemplateText` prefers
 * the practice's own stored template and falls back to the built-in one from
 * `defaultTemplateText`; `fillPatientTemplate` takes a plain string, so it does not depend on
 * where the text came from. Filling runs in a fixed order: joined greetings, single values,
 * leftovers, blank lines.
 */
#include "MailTemplates.h"

#include "FunctionArgs.h"
#include "MailRender.h"
#include "model/DefaultTemplateBodies.h"

#include <QRegularExpression>

namespace tolvane::backend {

using functionargs::textOf;

// An unknown identifier gives a null string, so callers see an empty text and no error.
QString defaultTemplateText(const QString& identifier, bool formal) {
  for (const DefaultBodies& d : kDefaultBodies)
    if (identifier == QLatin1String(d.identifier)) return QString::fromUtf8(formal ? d.formal : d.informal);
  return {};
}

QString practiceTemplateText(Engine& engine, qint64 office, const QString& identifier, bool formal) {
  for (const Json& t : engine.serviceRowsOfOffice(QStringLiteral("email_templates"), office)) {
    if (t.is_object() && t.contains("deleted") && t["deleted"].is_boolean() && t["deleted"].get<bool>()) continue;
    if (textOf(t, "identifier").trimmed() != identifier) continue;
    // An encrypted or blank body is no text the server can send.
    const QString body = readableText(t, "body");
    // The first usable row in the engine's order wins; an unusable one does not end the search, as
    // a later row with the same identifier may still serve.
    if (!body.isEmpty()) return body;
  }
  return defaultTemplateText(identifier, formal);
}

QString fillPatientTemplate(const QString& text, const Json& patient, const Json& office, bool formal,
                            const TemplateFacts& facts) {
  const QString first = readableText(patient, "first_name").simplified();
  const QString last = readableText(patient, "last_name").simplified();
  const QString gender = patientGender(patient);
  QString practice = readableText(office, "name").simplified();
  if (practice.isEmpty()) practice = formal ? QStringLiteral("Ihre Praxis") : QStringLiteral("deine Praxis");
  // Used where `{{anrede_lieb}}` stands without the first name right after it; "Hallo" needs no
  // name to follow.
  const QString informal = first.isEmpty() ? QStringLiteral("Hallo") : informalGreetingWord(gender);
  QString out = text;
  // The opening as a whole first: without the first name "Liebe ," would be left.
  out.replace(QStringLiteral("{{anrede_lieb}} {{patient_vorname}}"), greetingOf(false, gender, first, last));
  out.replace(QStringLiteral("{{anrede_formell}}"), greetingOf(true, gender, first, last));
  const std::pair<const char*, QString> values[] = {
      {"{{anrede_lieb}}", informal},
      {"{{patient_vorname}}", first},
      {"{{patient_nachname}}", last},
      {"{{patient_vollname}}", (first + QLatin1Char(' ') + last).simplified()},
      {"{{praxis_name}}", practice},
      {"{{termin_datum}}", facts.appointmentDate},
      {"{{termin_uhrzeit}}", facts.appointmentTime},
      {"{{terminliste}}", facts.appointmentList},
      {"{{rechnungsnummer}}", facts.invoiceNumber},
      {"{{rechnungsbetrag}}", facts.invoiceAmount},
      {"{{erhaltener_betrag}}", facts.receivedAmount},
      {"{{offener_betrag}}", facts.openAmount},
      {"{{mahngebuehr}}", facts.dunningFee},
      {"{{mahnfrist_tage}}", facts.dunningDays},
  };
  for (const auto& [key, value] : values) out.replace(QLatin1String(key), value);
  // Runs after the known values, so a misspelt or unsupported placeholder such as `{{foo}}`
  // vanishes instead of reaching the patient.
  static const QRegularExpression unknown(QStringLiteral("\\{\\{[^{}]*\\}\\}"));
  out.remove(unknown);
  // A placeholder left empty on a line of its own leaves no gap of blank lines.
  static const QRegularExpression gaps(QStringLiteral("\\n[ \\t]*\\n(?:[ \\t]*\\n)+"));
  // Needs three line breaks in a row: with an empty `{{terminliste}}`, "A\n\n{{terminliste}}\n\nB"
  // is left with four breaks and shrinks to two, while a single blank line stays.
  out.replace(gaps, QStringLiteral("\n\n"));
  return out;
}

}  // namespace tolvane::backend
