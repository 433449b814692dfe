#pragma once
// The release and delivery of a practice's held e-mails. The practice is
// always the caller's (its token), and a member needs the messages right.
//
// - `send_pending_email` {"sent_email_id": id, "recipient_email": address,
//   "subject"?: text, "body_text"?: text}: sends a held row (status
//   "pending"). The application encrypts the stored address, so the caller
//   hands the plain one it reads; without a usable one the answer is 400
//   "no_recipient". Another practice's, a deleted or an unknown row answers
//   404 "not_found", a row that is not held 409 "not_pending", a practice
//   that sends no messages 409 "messaging_disabled", an attachment that is
//   missing or of another practice 409 "attachment_missing", one stored
//   encrypted (the application's "VLE1" envelope, whose key the server does
//   not hold) 409 "attachment_encrypted". A demo placeholder address ("…@demo.invalid")
//   is not delivered: the row turns "skipped" ("demo_invalid_email") and the
//   answer is {"ok": true, "skipped": "demo_invalid_email"}. Edits replace
//   the subject and the text before the mail is rendered. Delivered:
//   status "sent", `sent_at`, `sender_email`, `provider_message_id`, the
//   branded HTML in `body` and the text in `metadata.body_text`; answer
//   {"ok": true, "sent_email_id": id, "skipped": null}. Refused or failed:
//   status "failed", the server's reply code and text in `error_message`,
//   answer 502 "delivery_failed".
//   The application may hand, for this mail only (never stored), the plain
//   values of fields it stores encrypted: "recipient_first_name" and
//   "recipient_last_name" (the opening "Guten Tag," or "Hallo," then greets
//   the patient by name in the same form), "practice_email" (the Reply-To
//   when the practice's own is unreadable) and "practice_phone" (the
//   footer's phone likewise). A value of the wrong shape is left out. The
//   mail carries the practice's logo as an inline part when this server
//   stores it, a public https/http logo as a link, any other none; a field
//   the server cannot read never reaches the mail.
// - `retry_failed_email` {"sent_email_id": id, "recipient_email": address}:
//   delivers a failed row again to that address; 409 "not_failed" for a row
//   that did not fail, otherwise as above.
//
// Every attempt is recorded in `mail_delivery`, a table of the server alone
// (no REST path): time, function, actor, practice, `sent_email` id, the
// SHA-256 of the lower-cased address (never the address), the sender, the
// subject, the attachments' names, sizes and SHA-256, outcome and reason.

#include "core/Json.h"
#include "mail/MailTransport.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;
class SqlDb;
struct FunctionCall;
struct Actor;

struct StoredObjectBytes {
  QByteArray bytes;
  QString contentType;
  std::optional<qint64> office;  // the practice the object's path belongs to
};
// The bytes of a stored object (bucket, path), or nothing when there is none.
using ReadStoredObject = std::function<std::optional<StoredObjectBytes>(const QString&, const QString&)>;

class MailDelivery {
 public:
  // `from`: the sender of every mail ("Name <address>"); the practice's
  // name replaces the name part.
  MailDelivery(SqlDb& db, Engine& engine, MailTransport transport, ReadStoredObject readObject, QString from);
  ~MailDelivery();

  void install(FunctionRegistry& functions);
  // Removes an object the server stored (bucket, path): a mail's copy of a
  // file (`attachment_copy`), once the mail was delivered or skipped.
  void setRemoveStoredObject(std::function<void(const QString&, const QString&)> remove);

  // A mail that goes out now, without a held row before it (the free
  // e-mails of MailingFunctions.h): delivered to `to`, which serves this
  // delivery only, then kept as a `sent_email` row of the patient with the
  // texts of `stored` (subject, text, metadata, the address as stored),
  // status "sent" or "failed"; the attempt is recorded as above.
  struct DirectMail {
    qint64 office = 0;
    qint64 patientId = 0;
    QString kind;
    QString to;
    QString subject;
    QString text;         // the plain-text alternative
    QString htmlContent;  // the practice's own markup; empty: the text
    QList<MailAttachment> attachments;
    Json storedRecipient;  // kept as `recipient_email`
    QString storedSubject;
    QString storedText;
    QString storedHtmlContent;
    Json metadata = Json::object();
  };
  struct DirectOutcome {
    bool delivered = false;
    qint64 sentEmailId = 0;
    QString reason;
  };
  // A practice whose mails of the hour are spent gets nothing delivered
  // and no row (reason "rate_limited").
  DirectOutcome deliverNow(const FunctionCall& call, const QString& function, const DirectMail& mail);
  // Releases a held row of `office` to `to` as `send_pending_email` does
  // (the same checks, limits and record, `function` named in the record),
  // for the server's own runs. True when the mail left; otherwise the row
  // stays held (or records its failure) and waits for the practice.
  bool releaseHeld(qint64 office, qint64 sentEmailId, const QString& to, const Actor& actor,
                   const QString& function);
  // The e-mails a practice may still send this hour: one budget for every
  // mail to patients that leaves here (released, retried, sent at once);
  // a release beyond it answers 429 "rate_limited".
  int mailsLeftThisHour(qint64 office);
  void setMailsPerHour(int mails);
  // Whether an address can be delivered to.
  static bool usableAddress(const QString& address);

  // Test hook: the next delivery fails with that reply, as a refusing mail
  // server would, without reaching the transport.
  void failNextDelivery(int replyCode, const QString& reply);
  // The recorded attempts, oldest first (one JSON object each).
  Json deliveries();

  const MailTransport& transport() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> d;
};

}  // namespace tolvane::backend
