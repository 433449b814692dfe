#pragma once
// The practice's ready e-mail templates (birthday greeting, new
// appointments, reminders, invoices, …) and their seeding.
//
// Every default has an informal ("du") and a formal ("Sie") body with the
// placeholders of the e-mail rendering. The seeding adds the informal body
// of every default that the practice does not have yet, neither by
// identifier nor by title (soft-deleted templates count as present, so a
// template the practice removed does not come back). It is safe to run any
// number of times, also on two devices at once: the rows are written as an
// upsert on (office_id, identifier) that leaves existing rows alone, so a
// race between two seeds ends with one row per default.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Communication.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

struct DefaultEmailTemplate {
  QString identifier;  // such as "birthday"
  QString title;       // such as "Geburtstagsgruß"
  QString informalBody;
  QString formalBody;
};

// The 13 defaults in their fixed order.
const QList<DefaultEmailTemplate>& defaultEmailTemplates();
// The default with that identifier, or none.
std::optional<DefaultEmailTemplate> defaultEmailTemplate(const QString& identifier);
// What a sent message without a template title shows for its template: the
// default template's title, else the message kind's German name
// (messageKindLabel), never the stored identifier.
QString templateDisplayName(const QString& identifier);
// The first default whose title equals the text exactly, or none.
std::optional<DefaultEmailTemplate> defaultTemplateForTitle(const QString& title);

// The text a default shows for a practice: the body of its first stored,
// not deleted template with the default's identifier, else of one with the
// default's title, else the default's formal or informal body. A stored body
// that is one of the shipped texts unchanged counts as the default.
QString effectiveTemplateText(const DefaultEmailTemplate& fallback, const QList<EmailTemplate>& stored, bool formal);
// The text of one stored template for one message: its body, or, while the
// body is still one of its shipped texts, the shipped text in the message's
// form of address.
QString storedTemplateText(const EmailTemplate& stored, bool formal);
// The same in the form of address of the practice's `patient_salutation`
// ("formal": the Sie text; anything else, or none, the du text), as the
// template tiles of the communication page open it.
QString practiceTemplateText(const DefaultEmailTemplate& fallback, const QList<EmailTemplate>& stored,
                             const std::optional<QString>& patientSalutation);

// "<[a-zA-Z][\s\S]*>": a template text whose trimmed form holds a match
// is HTML, else plain text.
inline constexpr const char* kHtmlTagPattern = "<[a-zA-Z][\\s\\S]*>";
bool isHtmlTemplateText(const QString& text);

// The title under which the PDF of a co-payment request is filed in the
// patient's documents: "Zahlungsaufforderung Zuzahlung vom 03.05.2026"
// (the date's local calendar day).
QString coPaymentRequestDocumentTitle(const DateTime& date);

// The rows to add for a practice, given the `identifier,title` rows it has
// (all of them, soft-deleted ones included): every default, in order, whose
// identifier and title are both unknown; informal body, not deleted, no id.
QList<EmailTemplate> missingDefaultEmailTemplates(qint64 officeId, const Json& existingRows);

// Writes new template rows. The repositories' batch add replaces the
// backend writer below once it exists.
using EmailTemplateWriter = std::function<QCoro::Task<void>(QList<EmailTemplate>)>;

// Upserts the rows into `email_templates` on (office_id, identifier),
// ignoring rows that already exist; a unique-key refusal counts as done
// (another device seeded first).
EmailTemplateWriter backendEmailTemplateWriter(QPointer<BackendClient> client);

struct EmailTemplateSeeding {
  QPointer<BackendClient> client;
  // The current practice's id; fails when no practice row is known.
  std::function<QCoro::Task<qint64>()> currentOfficeId;
  // Defaults to backendEmailTemplateWriter(client).
  EmailTemplateWriter write;
};

// Adds the missing defaults; logs "✅ Default E-Mail Vorlagen erstellt." when
// it wrote some, and "⚠️ Default E-Mail Vorlagen konnten nicht erstellt
// werden: …" on any failure. Never fails.
QCoro::Task<void> seedDefaultEmailTemplates(EmailTemplateSeeding seeding);

}  // namespace tolvane
