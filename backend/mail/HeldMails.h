#pragma once
// What the server functions that prepare a practice's e-mails share: the
// practice's switch for messages and the one held `sent_email` row per
// subject, which a further request updates instead of adding a second.

#include "mail/MailRender.h"
#include "rest/Engine.h"

#include <optional>
#include <string>

namespace tolvane::backend {

// Only an explicit false in the practice row switches messages off.
bool practiceSendsMessages(Engine& engine, qint64 office);

// Updates `existing` (a held row) with `fields`, else inserts a held row
// of the patient (status "pending", `template_identifier` the kind) with
// them; answers the row's id. `fields` carry the mail's plain text in
// `body`: it is kept as `metadata.body_text`, and `body` becomes the
// branded HTML (renderPracticeMail).
qint64 storeHeldMail(Engine& engine, const Actor& actor, qint64 office, qint64 patientId, const std::string& kind,
                     const std::optional<Json>& existing, const Json& fields);

// The branded HTML of a mail of that kind: the practice's branding, the
// kind's title above the subject as heading, the text, and the appointment
// table of `metadata.appointment_rows` in place of the text's appointment
// lines.
QString renderPracticeMail(Engine& engine, qint64 office, const QString& kind, const QString& subject,
                           const QString& text, const Json& metadata);
// The same mail before it is rendered.
BrandedMail practiceMailOf(Engine& engine, qint64 office, const QString& kind, const QString& subject,
                           const QString& text, const Json& metadata);
// Both from the practice's row as its key opens it (PracticeFields), for a
// caller that writes many mails of one practice.
QString renderPracticeMail(const Json& openedOffice, const QString& kind, const QString& subject, const QString& text,
                           const Json& metadata);
BrandedMail practiceMailOf(const Json& openedOffice, const QString& kind, const QString& subject, const QString& text,
                           const Json& metadata);

// The title shown above a mail's heading, by its kind ("Nachricht" for an
// unknown one).
QString mailKindTitle(const QString& kind);

}  // namespace tolvane::backend
