/*
 * Delivers a practice's mails and keeps a log of the attempts. Two paths lead to the transport:
 * releaseOf takes a stored `sent_email` row, checks it, delivers it and then changes its status,
 * while deliverNow delivers first and inserts the row afterwards. Both use compose to build the
 * HTML that leaves, both draw on the same hourly allowance per practice, and both write the
 * `mail_delivery` record after the row. The names and contact details handed with a request go
 * into the outgoing mail but not into the row's texts.
 */
#include "mail/MailDelivery.h"

#include "auth/Auth.h"
#include "auth/RateLimits.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "mail/HeldMails.h"
#include "mail/MailRender.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/PracticeFields.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <mutex>

namespace tolvane::backend {

namespace {

using namespace functionargs;

constexpr const char* kDemoPlaceholderSuffix = "@demo.invalid";
// The largest reminder document a release may hand (a few pages with the logo).
constexpr qsizetype kHandedPdfLimit = 10 * 1024 * 1024;

// Only a boolean true counts; a missing field, null, 1 or "true" reads as false.
bool flagOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Blanks around the address and its case are removed before hashing, so that two spellings of one
// address give the same hash and their log records can be matched.
QString addressHash(const QString& address) { return sha256Hex(address.trimmed().toLower().toUtf8()); }

bool usableRecipient(const QString& address) {
  // One @ and at least one dot after it, with no blanks, brackets, commas, semicolons or quotes: a
  // display name with angle brackets fails, and so do two addresses in a row or a domain without a
  // dot. 254 characters still pass, 255 do not.
  static const QRegularExpression shape(QStringLiteral("^[^\\s<>()\\[\\],;:\"@]+@[^\\s<>()\\[\\],;:\"@]+\\.[^\\s<>()\\[\\],;:\"@]+$"));
  return address.size() <= 254 && shape.match(address).hasMatch();
}

// The plain text of a stored body that carries none in its metadata
// (rows written before the metadata held it): the tags dropped.
QString plainOfStoredBody(const QString& body) {
  // The order counts. Style and script blocks go with their content first, since dropping only
  // their tags would leave CSS or code in the text; line-ending tags become newlines before the
  // last step drops whatever tags remain.
  QString t = body;
  t.remove(QRegularExpression(QStringLiteral("<(style|script)[\\s\\S]*?</\\1>"),
                              QRegularExpression::CaseInsensitiveOption));
  t.replace(QRegularExpression(QStringLiteral("<br\\s*/?>|</p>|</div>|</tr>"), QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("\n"));
  t.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
  // `&amp;` has to come last: "&amp;lt;" stands for the written text "&lt;" and ends as that.
  // Replaced first, it would turn into "&lt;" early and then into "<".
  t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  t.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
  return t.trimmed();
}

// The picture types a mail program shows inline, by their first bytes.
QString imageTypeOf(const QByteArray& bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
  if (bytes.startsWith("\xff\xd8\xff")) return QStringLiteral("image/jpeg");
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QStringLiteral("image/gif");
  // RIFF is a container for other formats too, so the format name in bytes 8 to 11 decides, which
  // takes at least 12 bytes.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
  return {};
}

// What the application hands with a release: plain values of fields it
// stores encrypted, which this server cannot read. They serve the mail that
// leaves now and are never stored; a value of the wrong shape is left out.
struct HandedValues {
  QString firstName;
  QString lastName;
  QString practiceEmail;
  QString practicePhone;
};

// Each value is checked for itself, so a bad phone number does not cost the mail its greeting. An
// empty field means "not handed" to the code that uses it.
HandedValues handedValuesOf(const Json& body) {
  HandedValues v;
  v.firstName = handedMailName(body, "recipient_first_name");
  v.lastName = handedMailName(body, "recipient_last_name");
  const QString email = textOf(body, "practice_email").trimmed();
  if (usableRecipient(email)) v.practiceEmail = email;
  // An optional plus, a digit and then 2 to 38 more digits or separators: "030 1234" passes, "+49"
  // does not, as only one character follows its first digit.
  static const QRegularExpression phone(QStringLiteral("^\\+?[0-9][0-9 ()/.-]{2,38}$"));
  const QString tel = textOf(body, "practice_phone").trimmed();
  if (phone.match(tel).hasMatch()) v.practicePhone = tel;
  return v;
}

// Cancelled by a cancellation invoice: the status says so, or the link to
// the cancellation in its notes (an interrupted cancellation counts too).
bool invoiceIsCancelled(const Json& invoice) {
  const QString status = textOf(invoice, "status").trimmed().toLower();
  if (status == QLatin1String("cancelled") || status == QLatin1String("canceled")) return true;
  const std::optional<Json> notes = parseJsonText(textOf(invoice, "notes"));
  // Notes that hold no JSON object, or one whose link is null, do not count as a cancellation.
  return notes && notes->is_object() && notes->contains("cancelled_by_invoice_id") &&
         !(*notes)["cancelled_by_invoice_id"].is_null();
}

}  // namespace

// The working state behind MailDelivery, held in a shared_ptr: a registered function that has
// locked it keeps it alive until its call returns. `db` and `engine` are plain references, so both
// must outlive it.
struct MailDelivery::Impl {
  SqlDb& db;
  Engine& engine;
  MailTransport transport;
  ReadStoredObject readObject;
  std::function<void(const QString&, const QString&)> removeObject;

  // A copy of a file the application handed for this mail goes once the mail did.
  void dropCopy(const Json& metadata) {
    // Without the `attachment_copy` mark the file is a document of its own and stays; with no
    // remover set, nothing is removed at all.
    if (!removeObject || !metadata.is_object() || metadata.value("attachment_copy", false) != Json(true)) return;
    const QString path = textOf(metadata, "attachment_path").trimmed();
    if (!path.isEmpty()) removeObject(QStringLiteral("documents"), path);
  }
  QString from;
  // Set by failNextDelivery and used up by the next delivery on either path, which then does not
  // reach the transport.
  std::optional<std::pair<int, QString>> forcedFailure;
  // The mails each practice sent in the last hour (key: its id).
  std::mutex sentMutex;
  // Reached through left and countSent, which both take sentMutex; a new access needs the same
  // lock.
  RateCounter sentPerPractice;
  int mailsPerHour = 2000;
  static constexpr qint64 kHourMs = 3600 * 1000;

  int left(qint64 office) {
    std::lock_guard hold(sentMutex);
    return mailsPerHour -
           sentPerPractice.count(QString::number(office), QDateTime::currentMSecsSinceEpoch(), kHourMs);
  }
  // Called after a successful delivery only, so failed and skipped mails do not use up the
  // practice's allowance.
  void countSent(qint64 office) {
    std::lock_guard hold(sentMutex);
    sentPerPractice.add(QString::number(office), QDateTime::currentMSecsSinceEpoch(), kHourMs);
  }

  Impl(SqlDb& d, Engine& e, MailTransport t, ReadStoredObject r, QString f)
      : db(d), engine(e), transport(std::move(t)), readObject(std::move(r)), from(std::move(f)) {
    // Written in types both engines take, so that a PostgreSQL database of
    // an earlier schema gets it too.
    db.exec(
        "CREATE TABLE IF NOT EXISTS mail_delivery (id TEXT PRIMARY KEY, at_us BIGINT NOT NULL, function TEXT NOT NULL,"
        " actor_name TEXT, actor_role TEXT, office BIGINT, sent_email_id BIGINT, to_sha256 TEXT, from_address TEXT,"
        " subject TEXT, attachments TEXT NOT NULL, edited BIGINT NOT NULL, retry BIGINT NOT NULL,"
        " outcome TEXT NOT NULL, reason TEXT, message_id TEXT)");
  }

  // One log record while it is being built. `call` is borrowed and must still be alive when record
  // reads the actor from it. `outcome` ends as "sent", "failed" or "skipped"; a refused request
  // leaves no record.
  struct Attempt {
    QString function;
    const FunctionCall* call = nullptr;
    qint64 office = 0;
    qint64 sentEmailId = 0;
    QString to;
    QString fromAddress;
    Json attachments = Json::array();
    bool edited = false;
    bool retry = false;
    QString outcome;
    QString reason;
    QString messageId;
  };

  // The subject is not kept here: it may name the patient, and the mail's
  // own row (sent_email_id) holds it under the practice's key; the
  // recipient only as its hash.
  void record(const Attempt& a) {
    auto st = db.prepare(QStringLiteral(
        "INSERT INTO mail_delivery (id, at_us, function, actor_name, actor_role, office, sent_email_id, to_sha256,"
        " from_address, subject, attachments, edited, retry, outcome, reason, message_id)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The values match the column list by position, sixteen of each, so a new column has to be
    // added at the same place in both. The subject's place gets null.
    st.bindAll({newUuid(), nowMicros(), a.function, a.call->actor.name, a.call->actor.role, a.office, a.sentEmailId,
                a.to.isEmpty() ? QString() : addressHash(a.to), a.fromAddress, SqlValue(nullptr), jsonText(a.attachments),
                qint64(a.edited ? 1 : 0), qint64(a.retry ? 1 : 0), a.outcome, a.reason, a.messageId});
    st.run();
  }

  // The sender: the practice's name with the server's sending address.
  QString senderFor(qint64 office) const {
    QString name = readableText(engine.serviceRow(QStringLiteral("office"), office), "name");
    // The name goes into a header line: a line break would start another header, and quotes or
    // angle brackets would clash with the address part. Each run of them becomes one blank. If
    // nothing is left of the name, the configured sender is used as it is.
    name.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t<>\"]+")), QStringLiteral(" "));
    name = name.trimmed();
    const QString address = mailAddressOf(from);
    return name.isEmpty() ? from : name + QStringLiteral(" <") + address + QLatin1Char('>');
  }

  // A mail as it leaves and as its row keeps it. The row keeps what the
  // server itself read (the practice's readable fields, the stored text);
  // the mail adds what the application handed for it, greets by name, and
  // carries the practice's logo inside when this server stores it (a
  // patient's mail program cannot reach this server's address).
  struct Composed {
    QString html;
    QString storedHtml;
    QString text;
    QString replyTo;
    QList<MailInlinePart> inlineParts;
  };
  Composed compose(qint64 office, const Json& patient, BrandedMail branded, const HandedValues& handed,
                   bool greetByName, const QString& senderAddress) {
    const Json officeRow = PracticeFields(engine).row(QStringLiteral("office"), office);
    Composed out;
    // Rendered before anything handed in is put into `branded`: the greeting, the phone and the
    // embedded logo added below must not show up in the row's HTML. `branded` is this method's own
    // copy, so changing it afterwards does not reach the caller.
    out.storedHtml = renderBrandedMail(branded);
    const QString storedText = branded.text;
    out.text = greetByName ? withNamedGreeting(storedText, patientGender(patient), handed.firstName, handed.lastName)
                           : storedText;
    branded.text = out.text;
    if (branded.phone.isEmpty()) branded.phone = handed.practicePhone;
    if (!branded.logoUrl.isEmpty()) {
      const QString logo = branded.logoUrl;
      // Emptied first and set again only when the picture can be embedded or is publicly
      // reachable. A logo that is neither leaves the mail without one instead of with a picture
      // that cannot load.
      branded.logoUrl.clear();
      if (const auto own = ownStorageObjectOf(logo); own && readObject) {
        const std::optional<StoredObjectBytes> object = readObject(own->first, own->second);
        // The object has to belong to this office and its first bytes have to show a known picture
        // type; otherwise the type stays empty and nothing is embedded, whatever content type was
        // stored with it.
        const QString type = object && object->office == office ? imageTypeOf(object->bytes) : QString();
        if (!type.isEmpty()) {
          // The part carries this id bare and the HTML names it after "cid:"; the two must match
          // or the picture does not show. The random part keeps the logos of different mails
          // apart.
          const QString id = QStringLiteral("logo.") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') +
                             senderAddress.section(QLatin1Char('@'), 1);
          out.inlineParts.append({id, type, object->bytes});
          branded.logoUrl = QStringLiteral("cid:") + id;
        }
      }
      if (branded.logoUrl.isEmpty() && isPublicImageUrl(logo)) branded.logoUrl = logo;
    }
    out.html = renderBrandedMail(branded);
    const QString practiceAddress = readableText(officeRow, "email");
    // The stored address wins when it can be read and has a usable shape; the handed one only
    // fills the gap. If both are missing, the mail has no reply address.
    out.replyTo = usableRecipient(practiceAddress) ? practiceAddress : handed.practiceEmail;
    return out;
  }

  HttpReply release(const FunctionCall& call, bool retry) {
    // The office comes from the signed-in caller and never from the request body; releaseOf then
    // compares the row against it.
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    return releaseOf(*call.caller.officeId, call, retry);
  }

  // The release of a row of `office`, whoever asked (a member, or the
  // server's own daily run).
  HttpReply releaseOf(qint64 office, const FunctionCall& call, bool retry) {
    // Each refusal below returns before the row is written. A mail refused for a missing
    // attachment, for instance, stays pending and can be released again once the file is there.
    const QString function = retry                ? QStringLiteral("retry_failed_email")
                             : call.name.isEmpty() ? QStringLiteral("send_pending_email")
                                                   : call.name;
    const auto id = idOf(call.body, "sent_email_id");
    if (!id) return refused(400, "invalid_request", "Die Anfrage nennt keine E-Mail (sent_email_id).");
    // Its texts as the practice's key opens them (the server seals the
    // mails it writes).
    const Json row = PracticeFields(engine).row(QStringLiteral("sent_email"), *id);
    // Another practice's message is answered like a missing one.
    if (row.is_null() || officeOf(row) != office || flagOf(row, "deleted"))
      return refused(404, "not_found", "Die E-Mail wurde nicht gefunden.");
    const QString status = textOf(row, "status").trimmed().toLower();
    // A letter is posted by the practice itself and is refused here for a release and a retry
    // alike. Otherwise a release needs "pending" and a retry needs "failed", so a mail already
    // sent passes neither.
    if (textOf(row, "provider") == QLatin1String("letter") ||
        (!retry && status != QLatin1String("pending")))
      return refused(409, "not_pending", "Die E-Mail wartet nicht auf Freigabe.");
    if (retry && status != QLatin1String("failed")) return refused(409, "not_failed", "Die E-Mail ist nicht fehlgeschlagen.");
    if (!practiceSendsMessages(engine, office))
      return refused(409, "messaging_disabled", "Die Praxis versendet keine Nachrichten.");
    if (left(office) < 1) return refused(429, "rate_limited", "Zu viele E-Mails in kurzer Zeit.");
    // The recipient is taken from the request; the row's own `recipient_email` is not consulted.
    const QString to = textOf(call.body, "recipient_email").trimmed();
    if (!usableRecipient(to)) return refused(400, "no_recipient", "Die Adresse des Empfängers (recipient_email) fehlt.");

    Json metadata = row.contains("metadata") && row["metadata"].is_object() ? row["metadata"] : Json::object();
    // A mail of an invoice that was cancelled meanwhile would ask for money
    // that is no longer owed.
    if (const auto invoiceId = idOf(metadata, "invoice_id")) {
      // Looked up at the moment of release, because the row may have waited for days and the
      // invoice's state when it was written says nothing about now.
      const Json invoice = engine.serviceRow(QStringLiteral("invoice"), *invoiceId);
      if (invoice.is_object() && officeOf(invoice) == office && invoiceIsCancelled(invoice))
        return refused(409, "invoice_cancelled", "Die Rechnung wurde storniert; die E-Mail wird nicht versendet.");
    }
    // `hold_kind` goes before the template identifier. The result chooses the title above the
    // heading, decides whether a handed PDF is accepted, and is the kind given to the transport.
    const QString kind = textOf(metadata, "hold_kind").trimmed().isEmpty() ? textOf(row, "template_identifier")
                                                                            : textOf(metadata, "hold_kind").trimmed();
    QString subject = textOf(row, "subject");
    QString text = textOf(metadata, "body_text");
    if (text.trimmed().isEmpty()) text = plainOfStoredBody(textOf(row, "body"));
    bool edited = false;
    // A retry ignores a subject or text in the request: it sends again what the failed attempt
    // stored in the row.
    if (!retry && call.body.contains("subject") && call.body["subject"].is_string()) {
      const QString s = fromStd(call.body["subject"].get<std::string>());
      // Only a real difference counts as an edit; an application that sends the stored subject
      // back unchanged leaves `edited` false.
      edited = edited || s != subject;
      subject = s;
    }
    if (!retry && call.body.contains("body_text") && call.body["body_text"].is_string()) {
      const QString t = fromStd(call.body["body_text"].get<std::string>());
      edited = edited || t != text;
      text = t;
    }

    Attempt attempt;
    attempt.function = function;
    attempt.call = &call;
    attempt.office = office;
    attempt.sentEmailId = *id;
    attempt.to = to;
    attempt.edited = edited;
    attempt.retry = retry;

    // A demo address ends here: the row becomes "skipped" and the log gets its record, but neither
    // the transport nor the hourly allowance is touched. The answer is ok, so the caller need not
    // treat it as a failure.
    if (to.toLower().endsWith(QLatin1String(kDemoPlaceholderSuffix))) {
      engine.serviceUpdate(QStringLiteral("sent_email"), *id,
                           Json{{"status", "skipped"}, {"error_message", "demo_invalid_email"}}, call.actor);
      attempt.outcome = QStringLiteral("skipped");
      attempt.reason = QStringLiteral("demo_invalid_email");
      record(attempt);
      dropCopy(metadata);
      return ok(Json{{"ok", true}, {"sent_email_id", *id}, {"skipped", "demo_invalid_email"}});
    }

    QList<MailAttachment> attachments;
    const QString path = textOf(metadata, "attachment_path").trimmed();
    if (!path.isEmpty()) {
      const QString bucket = textOf(metadata, "attachment_bucket").trimmed().isEmpty()
                                 ? QStringLiteral("documents")
                                 : textOf(metadata, "attachment_bucket").trimmed();
      const std::optional<StoredObjectBytes> object = readObject ? readObject(bucket, path) : std::nullopt;
      // The metadata is the practice's to edit: a path into another
      // practice's files is no attachment of this one.
      if (!object || object->office != office)
        return refused(409, "attachment_missing", "Der Anhang ist nicht gespeichert.");
      // Files the application encrypted ("VLE1" envelope) need its key,
      // which this server does not hold.
      if (object->bytes.startsWith("VLE1"))
        return refused(409, "attachment_encrypted", "Der Anhang ist verschlüsselt gespeichert; der Server kann ihn nicht lesen.");
      QString name = textOf(metadata, "attachment_name").trimmed();
      // Without a stored name the last part of the path serves: "a/b/befund.pdf" gives
      // "befund.pdf".
      if (name.isEmpty()) name = path.section(QLatin1Char('/'), -1);
      QString type = textOf(metadata, "attachment_type").trimmed();
      if (type.isEmpty()) type = object->contentType;
      attachments.append({name, type, object->bytes});
      // The log keeps name, type, size and hash but not the content, which is enough to tell later
      // whether a given file was the one attached.
      attempt.attachments.push_back(Json{{"name", toStd(name)},
                                         {"type", toStd(type)},
                                         {"size", qint64(object->bytes.size())},
                                         {"sha256", toStd(sha256Hex(object->bytes))}});
    } else if (kind == QLatin1String("payment_reminder") || kind == QLatin1String("dunning")) {
      // A reminder's document is made by the application when it is sent,
      // from the invoice as it is then, and handed with the release.
      const QString handed = textOf(call.body, "attachment_pdf").trimmed();
      // With nothing handed the mail leaves without a document; that is the case for releaseHeld,
      // whose request carries none.
      if (!handed.isEmpty()) {
        // Decoding stops at the first invalid character, so a damaged value is refused instead of
        // being attached in part. The size limit applies to the decoded bytes, not to the longer
        // base64 text.
        const auto pdf = QByteArray::fromBase64Encoding(handed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!pdf || !pdf.decoded.startsWith("%PDF-") || pdf.decoded.size() > kHandedPdfLimit)
          return refused(400, "invalid_attachment", "Der Anhang ist kein PDF.");
        // A name only, never a path.
        QString name = textOf(call.body, "attachment_name").trimmed().section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
        // A name with another ending is replaced as a whole, not extended: "brief.txt" becomes the
        // standard name, while "Brief.PDF" is kept.
        if (name.isEmpty() || !name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) name = QStringLiteral("Zahlungserinnerung.pdf");
        attachments.append({name, QStringLiteral("application/pdf"), pdf.decoded});
        attempt.attachments.push_back(Json{{"name", toStd(name)},
                                           {"type", "application/pdf"},
                                           {"size", qint64(pdf.decoded.size())},
                                           {"sha256", toStd(sha256Hex(pdf.decoded))}});
      }
    }

    const QString sender = senderFor(office);
    attempt.fromAddress = mailAddressOf(sender);
    const auto patientId = idOf(row, "patient_id");
    PracticeFields fields(engine);
    const Json patient = patientId ? fields.row(QStringLiteral("patient"), *patientId) : Json();
    // A patient row of another office is treated as if there were none: neither its names nor its
    // gender reach the greeting.
    const bool ownPatient = officeOf(patient) == office;
    HandedValues handed = handedValuesOf(call.body);
    // The names the practice's key opens, where the application handed
    // none (the server's own run releases without it).
    if (ownPatient && handed.firstName.isEmpty() && handed.lastName.isEmpty()) {
      // Reached only when both handed names are empty. One handed name is enough to keep the
      // stored ones out, so the greeting never mixes the two sources.
      handed.firstName = handedMailName(patient, "first_name");
      handed.lastName = handedMailName(patient, "last_name");
    }
    const Composed composed = compose(office, ownPatient ? patient : Json(),
                                      practiceMailOf(engine, office, kind, subject, text, metadata), handed, true,
                                      mailAddressOf(sender));
    // This is the version for the row, without the handed values; the recipient gets
    // composed.html. Swapping the two would store plain values that the application keeps
    // encrypted.
    const QString html = composed.storedHtml;
    MailMessage mail;
    mail.from = sender;
    mail.to = to;
    mail.replyTo = composed.replyTo;
    mail.subject = subject;
    mail.text = composed.text;
    mail.html = composed.html;
    mail.inlineParts = composed.inlineParts;
    mail.attachments = attachments;
    const QString messageId =
        QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + mailAddressOf(sender).section(QLatin1Char('@'), 1);
    // Set before the delivery, so the log record of a failed release carries the message id as
    // well.
    attempt.messageId = messageId;
    const QByteArray mime = mimeMessage(mail, messageId, QDateTime::currentDateTimeUtc());

    DeliveryOutcome outcome;
    if (forcedFailure) {
      outcome = DeliveryOutcome{false, forcedFailure->first, forcedFailure->second, {}};
      forcedFailure.reset();
    } else {
      outcome = transport.deliver(kind.isEmpty() ? QStringLiteral("message") : kind, sender, to, mime);
    }

    // Stored after a failure and after a success: a retry then finds the edited text, and a row
    // whose text had to be drawn from its HTML has it in the metadata from now on.
    metadata["body_text"] = toStd(text);
    if (!outcome.delivered) {
      // The code is put in front unless the reply starts with it: 550 with "mailbox full" gives
      // "550 mailbox full", and a reply of "550 mailbox full" stays as it is. Without a code the
      // reply stands alone.
      const QString reason = outcome.replyCode > 0 && !outcome.reply.startsWith(QString::number(outcome.replyCode))
                                 ? QString::number(outcome.replyCode) + QLatin1Char(' ') + outcome.reply
                                 : outcome.reply;
      // "failed" closes the row to a plain release and opens it to retry_failed_email. The subject
      // is stored too, since a retry reads it from here.
      engine.serviceUpdate(QStringLiteral("sent_email"), *id,
                           Json{{"status", "failed"}, {"error_message", toStd(reason)}, {"subject", toStd(subject)},
                                {"metadata", metadata}},
                           call.actor);
      attempt.outcome = QStringLiteral("failed");
      attempt.reason = reason;
      record(attempt);
      log(QStringLiteral("📭 local backend: e-mail %1 not delivered").arg(*id));
      return FunctionRegistry::jsonReply(502, Json{{"ok", false},
                                                   {"error", "delivery_failed"},
                                                   {"message", toStd(reason)},
                                                   {"reply_code", outcome.replyCode}});
    }
    // The mail has left: the row must say so, or a second release would
    // send it again. When the full row cannot be written, its status and
    // the delivery's marks are; when not even they can, a mail of the
    // outbox is taken back, so that the row waiting still tells the truth.
    const std::string sentAt = toStd(timestampText(nowMicros()));
    try {
      engine.serviceUpdate(QStringLiteral("sent_email"), *id,
                           Json{{"status", "sent"},
                                {"sent_at", sentAt},
                                {"error_message", nullptr},
                                {"sender_email", toStd(mailAddressOf(sender))},
                                {"provider_message_id", toStd(messageId)},
                                {"subject", toStd(subject)},
                                {"body", toStd(html)},
                                {"metadata", metadata}},
                           call.actor);
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ local backend: e-mail %1 sent, its row kept only its status: %2").arg(*id).arg(e.what()));
      try {
        engine.serviceUpdate(QStringLiteral("sent_email"), *id,
                             Json{{"status", "sent"}, {"sent_at", sentAt}, {"provider_message_id", toStd(messageId)}},
                             call.actor);
      } catch (...) {
        if (!outcome.location.isEmpty()) QFile::remove(outcome.location);
        // Passed on, so that the lines below neither count the mail nor log it as sent.
        throw;
      }
    }
    countSent(office);
    // Dropped only now: a failed mail still needs its file for the retry, while a sent row can be
    // neither released nor retried.
    dropCopy(metadata);
    attempt.outcome = QStringLiteral("sent");
    record(attempt);
    log(QStringLiteral("📨 local backend: e-mail %1 delivered (%2)")
            .arg(*id)
            .arg(transport.usesSmtp() ? QStringLiteral("SMTP") : QStringLiteral("outbox")));
    return ok(Json{{"ok", true}, {"sent_email_id", *id}, {"skipped", nullptr}});
  }
};

// Sends a mail that has no row yet, so there is no pending state to go through: the insert at the
// end already holds the result. `m` brings its texts twice, one set filled for the recipient and
// one `stored` set for the row, and the two must not be mixed up. With the allowance used up it
// returns before anything is sent, inserted or logged.
MailDelivery::DirectOutcome MailDelivery::deliverNow(const FunctionCall& call, const QString& function,
                                                    const DirectMail& m) {
  Impl& impl = *d;
  if (impl.left(m.office) < 1) return DirectOutcome{false, 0, QStringLiteral("rate_limited")};
  Impl::Attempt attempt;
  attempt.function = function;
  attempt.call = &call;
  attempt.office = m.office;
  attempt.to = m.to;
  const QString sender = impl.senderFor(m.office);
  attempt.fromAddress = mailAddressOf(sender);

  // Used once with the texts that leave and once with the stored ones, which gives both the same
  // frame while the filled-in values stay out of the row.
  auto branded = [&](const QString& subject, const QString& text, const QString& htmlContent) {
    BrandedMail b = brandedMailOfPractice(impl.engine.serviceRow(QStringLiteral("office"), m.office));
    b.kicker = mailKindTitle(m.kind);
    b.heading = subject;
    b.text = text;
    b.htmlContent = htmlContent;
    return b;
  };
  // The caller filled the text for the patient already.
  const Impl::Composed composed =
      impl.compose(m.office, Json(), branded(m.subject, m.text, m.htmlContent), handedValuesOf(call.body), false,
                   mailAddressOf(sender));
  MailMessage mail;
  mail.from = sender;
  mail.to = m.to;
  mail.replyTo = composed.replyTo;
  mail.subject = m.subject;
  mail.text = m.text;
  mail.html = composed.html;
  mail.inlineParts = composed.inlineParts;
  mail.attachments = m.attachments;
  for (const MailAttachment& a : m.attachments)
    attempt.attachments.push_back(Json{{"name", toStd(a.name)},
                                       {"type", toStd(a.contentType)},
                                       {"size", qint64(a.bytes.size())},
                                       {"sha256", toStd(sha256Hex(a.bytes))}});
  const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') +
                            mailAddressOf(sender).section(QLatin1Char('@'), 1);
  DeliveryOutcome outcome;
  if (impl.forcedFailure) {
    outcome = DeliveryOutcome{false, impl.forcedFailure->first, impl.forcedFailure->second, {}};
    impl.forcedFailure.reset();
  } else {
    outcome = impl.transport.deliver(m.kind, sender, m.to, mimeMessage(mail, messageId, QDateTime::currentDateTimeUtc()));
  }

  Json metadata = m.metadata.is_object() ? m.metadata : Json::object();
  metadata["body_text"] = toStd(m.storedText);
  // The body is rendered anew from the stored texts. The `storedHtml` that compose returned is of
  // no use here, because it was made from the text already filled for the patient.
  Json row{{"office_id", m.office},
           {"patient_id", m.patientId},
           {"template_identifier", toStd(m.kind)},
           {"recipient_email", m.storedRecipient},
           {"sender_email", toStd(mailAddressOf(sender))},
           {"subject", toStd(m.storedSubject)},
           {"body", toStd(renderBrandedMail(branded(m.storedSubject, m.storedText, m.storedHtmlContent)))},
           {"provider", "resend"},
           {"metadata", metadata},
           {"deleted", false}};
  DirectOutcome result;
  if (outcome.delivered) {
    // Counted before the insert, so that a mail that has left uses up the allowance even if
    // writing its row throws.
    impl.countSent(m.office);
    row["status"] = "sent";
    row["sent_at"] = toStd(timestampText(nowMicros()));
    row["provider_message_id"] = toStd(messageId);
    attempt.outcome = QStringLiteral("sent");
    attempt.messageId = messageId;
    result.delivered = true;
  } else {
    result.reason = outcome.replyCode > 0 && !outcome.reply.startsWith(QString::number(outcome.replyCode))
                        ? QString::number(outcome.replyCode) + QLatin1Char(' ') + outcome.reply
                        : outcome.reply;
    row["status"] = "failed";
    row["error_message"] = toStd(result.reason);
    attempt.outcome = QStringLiteral("failed");
    attempt.reason = result.reason;
  }
  // A failed mail gets its row too, and with the status "failed" retry_failed_email can take it up
  // later. The log record comes after the insert because it needs the new row's id.
  result.sentEmailId = impl.engine.serviceInsert(QStringLiteral("sent_email"), row, call.actor)["id"].get<qint64>();
  attempt.sentEmailId = result.sentEmailId;
  impl.record(attempt);
  return result;
}

bool MailDelivery::usableAddress(const QString& address) { return usableRecipient(address); }

MailDelivery::MailDelivery(SqlDb& db, Engine& engine, MailTransport transport, ReadStoredObject readObject, QString from)
    : d(std::make_shared<Impl>(db, engine, std::move(transport), std::move(readObject), std::move(from))) {}

MailDelivery::~MailDelivery() = default;

void MailDelivery::install(FunctionRegistry& functions) {
  // The registry may live longer than this object. A weak pointer does not keep the state alive,
  // and a call that comes too late is answered with 503 instead of reaching into freed memory.
  std::weak_ptr<Impl> weak = d;
  functions.add(QStringLiteral("send_pending_email"), FunctionEntry{[weak](const FunctionCall& c) {
                  const auto impl = weak.lock();
                  if (!impl) return refused(503, "not_available", "Der E-Mail-Versand ist angehalten.");
                  return impl->release(c, false);
                }});
  functions.add(QStringLiteral("retry_failed_email"), FunctionEntry{[weak](const FunctionCall& c) {
                  const auto impl = weak.lock();
                  if (!impl) return refused(503, "not_available", "Der E-Mail-Versand ist angehalten.");
                  return impl->release(c, true);
                }});
}

// The server's own way to release a held mail. It builds the request itself and calls releaseOf
// directly, because release turns away everyone but a practice's user. The request names no
// subject or text, so the mail leaves as stored. False covers refusals as well as failed
// deliveries, and the reason is not passed on; a skipped demo address gets the same ok answer as a
// sent mail.
bool MailDelivery::releaseHeld(qint64 office, qint64 sentEmailId, const QString& to, const Actor& actor,
                               const QString& function) {
  FunctionCall call;
  call.caller = Caller{Caller::Role::Service, {}, {}, {}, {}, {}};
  call.actor = actor;
  call.name = function;
  call.body = Json{{"sent_email_id", sentEmailId}, {"recipient_email", toStd(to)}};
  const HttpReply reply = d->releaseOf(office, call, false);
  return reply.status == 200;
}

// As long as none is set, the copies made for single mails stay in storage.
void MailDelivery::setRemoveStoredObject(std::function<void(const QString&, const QString&)> remove) {
  d->removeObject = std::move(remove);
}

int MailDelivery::mailsLeftThisHour(qint64 office) { return d->left(office); }

// Takes effect on the hour already running: lowered from 2000 to 10 after 50 mails, left gives
// -40. That is why the senders test for less than 1 and not for 0.
void MailDelivery::setMailsPerHour(int mails) { d->mailsPerHour = mails; }

// Holds one failure, not a queue: two calls before the next delivery make one mail fail, with the
// code and reply of the second call.
void MailDelivery::failNextDelivery(int replyCode, const QString& reply) {
  d->forcedFailure = std::make_pair(replyCode, reply);
}

// Returns the whole log, oldest first; records of the same microsecond are ordered by their id, so
// repeated reads give the same order.
Json MailDelivery::deliveries() {
  Json out = Json::array();
  auto st = d->db.prepare(QStringLiteral(
      "SELECT at_us, function, actor_name, actor_role, office, sent_email_id, to_sha256, from_address, subject,"
      " attachments, edited, retry, outcome, reason, message_id FROM mail_delivery ORDER BY at_us, id"));
  while (st.step()) {
    // The numbers are positions in the SELECT above and shift when a column is put in between.
    // Attachments that do not parse as JSON come back as an empty list.
    Json r{{"at_us", st.int64(0)},
           {"function", toStd(st.text(1))},
           {"actor_name", toStd(st.text(2))},
           {"actor_role", toStd(st.text(3))},
           {"office", st.int64(4)},
           {"sent_email_id", st.int64(5)},
           {"to_sha256", toStd(st.text(6))},
           {"from", toStd(st.text(7))},
           {"subject", toStd(st.text(8))},
           {"attachments", parseJsonText(st.text(9)).value_or(Json::array())},
           {"edited", st.int64(10) != 0},
           {"retry", st.int64(11) != 0},
           {"outcome", toStd(st.text(12))},
           {"reason", toStd(st.text(13))},
           {"message_id", toStd(st.text(14))}};
    out.push_back(r);
  }
  return out;
}

const MailTransport& MailDelivery::transport() const { return d->transport; }

}  // namespace tolvane::backend
