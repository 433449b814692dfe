/*
 * Turns a mail's plain text into the practice's branded HTML and writes the one `sent_email` row
 * that waits for release. The overloads form one path: those that take the engine open the office
 * row through PracticeFields and pass it to those that take the opened row, which fill a
 * BrandedMail for renderBrandedMail. storeHeldMail runs that path before it writes, so the row's
 * body is HTML while the plain text lives on in its metadata.
 */
#include "mail/HeldMails.h"

#include "mail/MailRender.h"
#include "rest/FunctionArgs.h"
#include "rest/PracticeFields.h"

namespace tolvane::backend {

using functionargs::textOf;

bool practiceSendsMessages(Engine& engine, qint64 office) {
  // A missing row, a missing field and a value that is not a boolean all leave messages on; the
  // type is checked first because get<bool> throws on any other type.
  const Json row = engine.serviceRow(QStringLiteral("office"), office);
  return !(row.is_object() && row.contains("messaging_enabled") && row["messaging_enabled"].is_boolean() &&
           !row["messaging_enabled"].get<bool>());
}

QString mailKindTitle(const QString& kind) {
  static const std::pair<const char*, const char*> kTitles[] = {
      {"new_appointments", "Terminbestätigung"}, {"appointment_changes", "Terminänderung"},
      {"appointment_reminder", "Terminerinnerung"}, {"open_appointments", "Offene Termine"},
      {"booking_request", "Terminanfrage"},      {"booking_decision", "Terminanfrage"},
      {"invoice", "Rechnung"},                   {"payment_reminder", "Zahlungserinnerung"},
      {"dunning", "Mahnung"},                    {"partial_payment_notice", "Zahlung"},
      {"co_payment_request", "Zuzahlung"},       {"prescription_scan", "Rezept"},
      {"birthday", "Glückwunsch"},               {"review_request", "Feedback"},
      {"recall", "Erinnerung"},                  {"overpayment_notice", "Zahlung"}};
  // Blanks around the kind are ignored but its case counts: " invoice " gives "Rechnung",
  // "Invoice" the general title.
  const QString k = kind.trimmed();
  for (const auto& [key, title] : kTitles)
    if (k == QLatin1String(key)) return QString::fromUtf8(title);
  return QStringLiteral("Nachricht");
}

QString renderPracticeMail(Engine& engine, qint64 office, const QString& kind, const QString& subject,
                           const QString& text, const Json& metadata) {
  return renderBrandedMail(practiceMailOf(engine, office, kind, subject, text, metadata));
}

BrandedMail practiceMailOf(Engine& engine, qint64 office, const QString& kind, const QString& subject,
                           const QString& text, const Json& metadata) {
  // The practice's lines (its phone among them) as its key opens them.
  return practiceMailOf(PracticeFields(engine).row(QStringLiteral("office"), office), kind, subject, text, metadata);
}

QString renderPracticeMail(const Json& openedOffice, const QString& kind, const QString& subject, const QString& text,
                           const Json& metadata) {
  return renderBrandedMail(practiceMailOf(openedOffice, kind, subject, text, metadata));
}

BrandedMail practiceMailOf(const Json& openedOffice, const QString& kind, const QString& subject, const QString& text,
                           const Json& metadata) {
  BrandedMail mail = brandedMailOfPractice(openedOffice);
  mail.kicker = mailKindTitle(kind);
  mail.heading = subject;
  mail.text = text;
  // The metadata is stored data, so its shape is checked at each level; an entry that is not an
  // object is skipped and the others still reach the table.
  if (metadata.is_object() && metadata.contains("appointment_rows") && metadata["appointment_rows"].is_array()) {
    for (const Json& r : metadata["appointment_rows"]) {
      if (!r.is_object()) continue;
      mail.appointments.append({textOf(r, "weekday"), textOf(r, "date"), textOf(r, "time"), textOf(r, "detail"),
                                textOf(r, "previous"), textOf(r, "status")});
    }
  }
  return mail;
}

qint64 storeHeldMail(Engine& engine, const Actor& actor, qint64 office, qint64 patientId, const std::string& kind,
                     const std::optional<Json>& existing, const Json& fields) {
  Json row = fields;
  if (row.contains("body") && row["body"].is_string()) {
    const QString text = fromStd(row["body"].get<std::string>());
    // Metadata of another type gives way to an empty object, because the plain text needs its
    // place there: a release reads `body_text` first and strips the HTML only when that is blank.
    Json metadata = row.contains("metadata") && row["metadata"].is_object() ? row["metadata"] : Json::object();
    metadata["body_text"] = toStd(text);
    row["body"] = toStd(renderPracticeMail(engine, office, fromStd(kind), textOf(row, "subject"), text, metadata));
    row["metadata"] = metadata;
  }
  if (existing) {
    const qint64 id = (*existing)["id"].get<qint64>();
    engine.serviceUpdate(QStringLiteral("sent_email"), id, row, actor);
    return id;
  }
  // Set after `fields` were copied, so these values win over entries of the same name. An update
  // never gets here and passes on only what `fields` hold.
  row["office_id"] = office;
  row["patient_id"] = patientId;
  row["template_identifier"] = kind;
  row["status"] = "pending";
  row["deleted"] = false;
  return engine.serviceInsert(QStringLiteral("sent_email"), row, actor)["id"].get<qint64>();
}

}  // namespace tolvane::backend
