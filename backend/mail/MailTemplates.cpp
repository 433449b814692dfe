/*
 * Chooses the wording of a patient's mail and fills in its values. practiceTemplateText settles on
 * the practice's stored body or the shipped one, and fillPatientTemplate then turns that text into
 * the finished body with the patient, office and TemplateFacts values. The line and bank helpers
 * build strings in the shape those facts take. Rows fetched by id are compared with the office
 * before their content is used, and names, bank fields and bodies are read through readableText.
 * Nothing is kept between calls but the compiled patterns and the time zone.
 */
#include "mail/MailTemplates.h"

#include "mail/MailRender.h"
#include "model/DefaultTemplateBodies.h"
#include "rest/FunctionArgs.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace tolvane::backend {

using functionargs::textOf;

QString appointmentMailLine(Engine& engine, qint64 office, const Json& appointment) {
  static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  const QString text = textOf(appointment, "start").trimmed();
  QDateTime start = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!start.isValid()) start = QDateTime::fromString(text, Qt::ISODate);
  if (!start.isValid()) return {};
  // A start of 13:30 UTC prints as 14:30 in winter and 15:30 in summer. A start without an offset
  // is read as the server's local time before this conversion.
  start = start.toTimeZone(berlin);
  QString line = QStringLiteral("- ") + start.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) + QStringLiteral(" Uhr");
  if (const auto therapist = functionargs::idOf(appointment, "therapist_id")) {
    const Json t = engine.serviceRow(QStringLiteral("therapist"), *therapist);
    // The therapist is named only when the row belongs to the same office, so a wrong id cannot
    // bring in another practice's staff. simplified() keeps the name from breaking the one-line
    // form.
    const QString first = functionargs::idOf(t, "office_id") == office ? readableText(t, "first_name").simplified()
                                                                       : QString();
    if (!first.isEmpty()) line += QStringLiteral(" bei ") + first;
  }
  return line;
}

QStringList invoiceAppointmentLines(Engine& engine, qint64 office, qint64 invoiceId) {
  const SqlPart where =
      jsonCompare(engine.db().dialect(), QStringLiteral("invoice_id"), QString::number(invoiceId), QStringLiteral("="));
  // The pairs sort by the start as stored text, then by the line; this is the order in time as
  // long as the starts share one format and offset.
  QList<std::pair<QString, QString>> found;  // start, line
  QSet<qint64> seen;
  for (const Json& item :
       engine.rows().readRows(*findTable(QStringLiteral("invoice_item")), where.sql, where.params, {}, -1, 0)) {
    if (item.value("deleted", false) == Json(true)) continue;
    const auto id = functionargs::idOf(item, "appointment_id");
    // Several items may bill the same appointment; the first one lists it and the others are
    // passed over, as are items that name none.
    if (!id || seen.contains(*id)) continue;
    seen.insert(*id);
    const Json a = engine.serviceRow(QStringLiteral("appointment"), *id);
    if (!a.is_object() || functionargs::idOf(a, "office_id") != office || a.value("deleted", false) == Json(true))
      continue;
    const QString line = appointmentMailLine(engine, office, a);
    if (!line.isEmpty()) found.append({textOf(a, "start"), line});
  }
  std::sort(found.begin(), found.end());
  QStringList lines;
  for (const auto& [start, line] : found) lines << line;
  return lines;
}

QString practiceBankDetails(const Json& office) {
  const QString iban = readableText(office, "invoice_iban").simplified();
  if (iban.isEmpty()) return {};
  QStringList lines{QStringLiteral("Bankverbindung:")};
  if (const QString owner = readableText(office, "invoice_owner_name").simplified(); !owner.isEmpty())
    lines << QStringLiteral("Kontoinhaber: ") + owner;
  lines << QStringLiteral("IBAN: ") + iban;
  if (const QString bic = readableText(office, "invoice_bic").simplified(); !bic.isEmpty())
    lines << QStringLiteral("BIC: ") + bic;
  // The block ends with its own line break, so a placeholder on a line of its own is followed by
  // one blank line; fillPatientTemplate cuts a wider gap back to that.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString defaultTemplateText(const QString& identifier, bool formal) {
  for (const DefaultBodies& d : kDefaultBodies)
    if (identifier == QLatin1String(d.identifier)) return QString::fromUtf8(formal ? d.formal : d.informal);
  return {};
}

QString practiceTemplateText(Engine& engine, qint64 office, const QString& identifier, bool formal) {
  for (const Json& t : engine.serviceRowsOfOffice(QStringLiteral("email_templates"), office)) {
    if (t.is_object() && t.contains("deleted") && t["deleted"].is_boolean() && t["deleted"].get<bool>()) continue;
    // The stored identifier is trimmed but the requested one is not, so callers pass it without
    // surrounding spaces.
    if (textOf(t, "identifier").trimmed() != identifier) continue;
    // An encrypted or blank body is no text the server can send.
    const QString body = readableText(t, "body");
    if (body.isEmpty()) continue;
    // The shipped text as stored at the start follows the form of address.
    if (isShippedTemplateBody(identifier.toStdString(), body.toStdString())) continue;
    // The first usable row wins. Rows that fail a check are skipped rather than ending the search,
    // and a stored copy of a shipped text falls through to the default, so a formal copy does not
    // end up in an informal mail.
    return body;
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
  const QString informal = first.isEmpty() ? QStringLiteral("Hallo") : informalGreetingWord(gender);
  QString out = text;
  // An empty appointment list takes the line that introduces it along
  // ("Terminliste:" over nothing, as for an invoice without appointments).
  if (facts.appointmentList.trimmed().isEmpty()) {
    // With an empty list, "Terminliste:", a line with the placeholder and then "Bis bald" become
    // just "Bis bald". This has to run while the placeholder is still in the text, thus before the
    // values go in.
    static const QRegularExpression introducedList(
        QStringLiteral("[^\\n]*:[ \\t]*\\n[ \\t]*\\{\\{terminliste\\}\\}[ \\t]*(?:\\n|$)"));
    out.replace(introducedList, QString());
  }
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
      {"{{rezept_datum}}", facts.prescriptionDate},
      {"{{zuzahlung_betrag}}", facts.coPaymentAmount},
      {"{{zahlungsfrist}}", facts.paymentDeadline},
      {"{{bankverbindung}}", facts.bankDetails},
  };
  for (const auto& [key, value] : values) out.replace(QLatin1String(key), value);
  // Runs after the known keys are replaced, so what still stands in double braces has no value
  // here. Excluding braces inside the match keeps the text between two placeholders.
  static const QRegularExpression unknown(QStringLiteral("\\{\\{[^{}]*\\}\\}"));
  out.remove(unknown);
  // A placeholder left empty on a line of its own leaves no gap of blank lines.
  static const QRegularExpression gaps(QStringLiteral("\\n[ \\t]*\\n(?:[ \\t]*\\n)+"));
  // Three or more line breaks in a row become two; a single blank line stays as it is.
  out.replace(gaps, QStringLiteral("\n\n"));
  return out;
}

}  // namespace tolvane::backend
