#pragma once
// How the local backend's mails to patients leave it. One transport, two
// forms:
// - the outbox (default): each mail is written as a MIME file into
//   <data>/outbox/ ("<UTC stamp>-<kind>.eml", as the sign-in mails of
//   Mail.h), where nothing leaves the machine and tests read it back;
// - an SMTP server the operator names (tolvane-backend --smtp-host …): one
//   connection per mail, STARTTLS or TLS with the certificate verified
//   (plain only towards a loopback address), AUTH PLAIN or LOGIN with the
//   password from the server's secrets file, never from the command line.
//
// A delivery that fails answers the server's reply code and text; nothing
// is reported as sent that did not leave.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::backend {

struct MailAttachment {
  QString name;
  QString contentType;  // e.g. "application/pdf"
  QByteArray bytes;
};

// A picture the HTML shows from the message itself ("cid:<contentId>").
struct MailInlinePart {
  QString contentId;    // without angle brackets
  QString contentType;  // e.g. "image/png"
  QByteArray bytes;
};

struct MailMessage {
  QString from;     // "Name <address>" or an address
  QString to;       // one address
  QString replyTo;  // empty: none
  QString subject;
  QString text;     // the plain-text alternative
  QString html;     // the HTML alternative; empty: text only
  QList<MailAttachment> attachments;
  // Shown by the HTML (multipart/related); left out of a text-only mail.
  QList<MailInlinePart> inlineParts;
};

// The message as RFC 5322 text with MIME parts (text and HTML as
// alternatives, attachments base64), headers encoded where they are not
// ASCII, lines ending in CRLF. `messageId` without angle brackets.
QByteArray mimeMessage(const MailMessage& mail, const QString& messageId, const QDateTime& date);

// The bare address of "Name <address>" (or the text itself).
QString mailAddressOf(const QString& fromOrTo);

enum class SmtpSecurity { StartTls, Tls, None };
std::optional<SmtpSecurity> parseSmtpSecurity(const QString& text);  // "starttls", "tls", "none"

struct SmtpSettings {
  QString host;  // empty: no SMTP server, the outbox
  quint16 port = 587;
  SmtpSecurity security = SmtpSecurity::StartTls;
  QString user;    // empty: no AUTH
  QString from;    // the envelope and header sender
  QString caFile;  // PEM certificates to trust in place of the system's; empty: the system's
  int timeoutMs = 30000;
  bool enabled() const { return !host.isEmpty(); }
};

// Why settings cannot be used; empty when they can. `none` is refused
// towards any host that is not a loopback address.
QString smtpSettingsProblem(const SmtpSettings& settings);

// The SMTP password lives in the data folder beside the other secrets, in
// a file of its own (mode 0600).
QString smtpPasswordPath(const QString& dataDir);
// Replaces the stored password; throws std::runtime_error.
void storeSmtpPassword(const QString& dataDir, const QByteArray& password);
// The stored password; empty when none is stored.
QByteArray loadSmtpPassword(const QString& dataDir);

struct DeliveryOutcome {
  bool delivered = false;
  int replyCode = 0;   // the SMTP server's last reply code (0: no reply, e.g. a failed connection)
  QString reply;       // its text, or what went wrong; never a credential
  QString location;    // the outbox file, for the outbox form
};

class MailTransport {
 public:
  // `outboxDir`: the outbox form's folder; `smtp` enabled: the SMTP form.
  MailTransport(QString outboxDir, SmtpSettings smtp, QByteArray smtpPassword);

  bool usesSmtp() const { return smtp_.enabled(); }
  const SmtpSettings& smtp() const { return smtp_; }
  QString outboxDir() const { return outboxDir_; }

  // Delivers one message (its MIME text) to `to`, from `envelopeFrom`.
  // `kind` names the outbox file.
  DeliveryOutcome deliver(const QString& kind, const QString& envelopeFrom, const QString& to, const QByteArray& mime);

 private:
  DeliveryOutcome writeOutbox(const QString& kind, const QByteArray& mime);
  DeliveryOutcome sendSmtp(const QString& envelopeFrom, const QString& to, const QByteArray& mime);

  QString outboxDir_;
  SmtpSettings smtp_;
  QByteArray password_;
  qint64 lastStampMs_ = 0;
};

}  // namespace tolvane::backend
