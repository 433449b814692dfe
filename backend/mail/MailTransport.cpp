/*
 * Builds a mail as MIME bytes and delivers it, either over SMTP or, when no server is configured,
 * as an .eml file in a local outbox folder. mimeMessage produces the bytes; MailTransport::deliver
 * takes them with the envelope addresses and picks the way. For SMTP, each mail gets its own
 * SmtpSession, which goes through connecting, EHLO, optional STARTTLS, optional login, envelope
 * and data in that order and stops at the first unexpected reply. Both ways block the caller and
 * report failure in a DeliveryOutcome, whereas storeSmtpPassword throws.
 */
#include "mail/MailTransport.h"

#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUuid>

#include <stdexcept>

namespace tolvane::backend {

namespace {

// Control characters other than the tab count as not ASCII, so the header builders encode them
// instead of writing them out raw.
bool isAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 126 || (c.unicode() < 32 && c != QLatin1Char('\t'))) return false;
  return true;
}

// Header values stay on their line: a line break in a subject or a name
// would start a header of its own.
QString oneLine(const QString& text) {
  QString out = text;
  out.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
  return out.trimmed();
}

// RFC 2047 for a text that is not plain ASCII, in pieces short enough for
// one line each.
QByteArray encodedWords(const QString& text) {
  const QString line = oneLine(text);
  if (isAscii(line)) return line.toUtf8();
  QByteArray out;
  QString piece;
  auto flush = [&] {
    if (piece.isEmpty()) return;
    // The break and space fold the header onto a new line. Mail readers drop white space between
    // two encoded words, so the pieces join again without a gap.
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?utf-8?B?" + piece.toUtf8().toBase64() + "?=";
    piece.clear();
  };
  // The size is checked before the character is added: a piece of 41 bytes can still take one of 4
  // bytes and reach 45, which is 60 base64 characters plus 12 of framing, 72 in all.
  for (const QChar c : line) {
    // A piece of at most 45 bytes keeps each encoded word under 75 characters;
    // surrogate pairs stay together.
    if (piece.toUtf8().size() >= 42 && !c.isLowSurrogate()) flush();
    piece += c;
  }
  flush();
  return out;
}

// "Name <address>" with the name encoded where needed.
QByteArray addressHeader(const QString& value) {
  const QString line = oneLine(value);
  const qsizetype open = line.lastIndexOf(QLatin1Char('<'));
  // Without a name before the bracket, or without a closing bracket at the end, the line goes out
  // as it came.
  if (open <= 0 || !line.endsWith(QLatin1Char('>'))) return line.toUtf8();
  QString name = line.left(open).trimmed();
  const QString address = line.mid(open);
  if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
    name = name.mid(1, name.size() - 2);
  if (name.isEmpty()) return address.toUtf8();
  if (isAscii(name)) {
    QString quoted = name;
    // Backslashes are doubled first; the other way round, the ones just added before the quotes
    // would be doubled too.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return "\"" + quoted.toUtf8() + "\" " + address.toUtf8();
  }
  return encodedWords(name) + " " + address.toUtf8();
}

QByteArray base64Lines(const QByteArray& bytes) {
  const QByteArray b64 = bytes.toBase64();
  QByteArray out;
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  // MIME allows 76 characters of base64 to a line. 57 bytes fill exactly one line; 58 bytes give
  // 80 characters, so a second line of 4.
  for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
  return out;
}

QByteArray crlf(const QString& text) {
  QString t = text;
  // All breaks are brought to a bare line feed first; otherwise an existing CR LF would come out
  // as CR CR LF.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.toUtf8().replace("\n", "\r\n");
}

// A file name parameter: plain when it is ASCII without quotes, else
// RFC 2231.
QByteArray fileNameParameter(const char* key, const QString& fileName) {
  QString name = oneLine(fileName);
  // With quotes and backslashes gone, an ASCII name fits between quotes without escaping.
  // "Übung.pdf" takes the other form and becomes utf-8''%C3%9Cbung.pdf.
  name.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
  if (isAscii(name)) return QByteArray(key) + "=\"" + name.toLatin1() + "\"";
  return QByteArray(key) + "*=utf-8''" + name.toUtf8().toPercentEncoding();
}

QByteArray textPart(const char* type, const QString& text) {
  // Base64 keeps long lines and umlauts within what any mail server passes on. The blank line
  // after the headers is also the mark at which mimeMessage splits a lone text part.
  return QByteArray("Content-Type: ") + type + "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64Lines(crlf(text));
}

// The underscore is not in the base64 alphabet, so no encoded line can look like a boundary. A
// fresh value per call keeps nested multiparts apart.
QByteArray boundary() { return "=_tv_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1(); }

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Host names are not looked up: apart from "localhost", only a literal loopback address counts,
  // and another name gives a null address and thus false.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// An address for MAIL FROM / RCPT TO: nothing that could end the command.
bool isEnvelopeAddress(const QString& address) {
  // One @ with text on both sides, and no dot is required in the host. A value with a display name
  // fails, so callers reduce it with mailAddressOf first.
  static const QRegularExpression shape(QStringLiteral("^[^\\s<>()\\[\\],;:\"@]+@[^\\s<>()\\[\\],;:\"@]+$"));
  return shape.match(address).hasMatch();
}

}  // namespace

QString mailAddressOf(const QString& fromOrTo) {
  const QString line = oneLine(fromOrTo);
  const qsizetype open = line.lastIndexOf(QLatin1Char('<'));
  // For "Name <x>" the bracket is at 5 and the size is 8, so one character is taken, the "x".
  if (open >= 0 && line.endsWith(QLatin1Char('>'))) return line.mid(open + 1, line.size() - open - 2).trimmed();
  return line;
}

// Nests from the inside out: plain text alone, or plain text and HTML as alternatives; these with
// the inline pictures as "related"; that with the attachments as "mixed". A layer is added only
// when it has something to hold. Inline parts are left out when there is no HTML to refer to them.
QByteArray mimeMessage(const MailMessage& mail, const QString& messageId, const QDateTime& date) {
  QByteArray head;
  head += "From: " + addressHeader(mail.from) + "\r\n";
  head += "To: " + addressHeader(mail.to) + "\r\n";
  if (!mail.replyTo.trimmed().isEmpty()) head += "Reply-To: " + addressHeader(mail.replyTo) + "\r\n";
  head += "Subject: " + encodedWords(mail.subject) + "\r\n";
  // The C locale keeps day and month names English, as the header requires, and the conversion to
  // UTC is what makes the fixed +0000 true.
  head += "Date: " +
          QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
  head += "Message-ID: <" + oneLine(messageId).toLatin1() + ">\r\n";
  head += "MIME-Version: 1.0\r\n";

  QByteArray content;
  QByteArray contentHead;
  if (mail.html.isEmpty()) {
    const QByteArray part = textPart("text/plain", mail.text);
    const qsizetype split = part.indexOf("\r\n\r\n");
    // The part's headers keep their last line break and lose the blank line, which is added again
    // wherever contentHead and content are joined.
    contentHead = part.left(split + 2);
    content = part.mid(split + 4);
  } else {
    const QByteArray b = boundary();
    contentHead = "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n";
    // Plain text comes first because mail programs show the last alternative they can display.
    content = "--" + b + "\r\n" + textPart("text/plain", mail.text) + "--" + b + "\r\n" +
              textPart("text/html", mail.html) + "--" + b + "--\r\n";
    if (!mail.inlineParts.isEmpty()) {
      // The alternatives and the pictures the HTML names travel together.
      const QByteArray r = boundary();
      QByteArray related = "--" + r + "\r\n" + contentHead + "\r\n" + content;
      for (const MailInlinePart& part : mail.inlineParts) {
        const QByteArray type = part.contentType.trimmed().isEmpty() ? QByteArray("application/octet-stream")
                                                                      : oneLine(part.contentType).toLatin1();
        QString id = oneLine(part.contentId);
        // The brackets are added below, so an id handed over with its own would otherwise carry
        // them twice.
        id.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        related += "--" + r + "\r\n";
        related += "Content-Type: " + type + "\r\n";
        related += "Content-ID: <" + id.toLatin1() + ">\r\n";
        related += "Content-Disposition: inline\r\n";
        related += "Content-Transfer-Encoding: base64\r\n\r\n";
        related += base64Lines(part.bytes);
      }
      related += "--" + r + "--\r\n";
      contentHead = "Content-Type: multipart/related; boundary=\"" + r + "\"\r\n";
      content = related;
    }
  }
  if (mail.attachments.isEmpty()) return head + contentHead + "\r\n" + content;

  const QByteArray b = boundary();
  QByteArray body = "--" + b + "\r\n" + contentHead + "\r\n" + content;
  for (const MailAttachment& a : mail.attachments) {
    const QByteArray type = a.contentType.trimmed().isEmpty() ? QByteArray("application/octet-stream")
                                                               : oneLine(a.contentType).toLatin1();
    body += "--" + b + "\r\n";
    body += "Content-Type: " + type + "; " + fileNameParameter("name", a.name) + "\r\n";
    body += "Content-Disposition: attachment; " + fileNameParameter("filename", a.name) + "\r\n";
    body += "Content-Transfer-Encoding: base64\r\n\r\n";
    body += base64Lines(a.bytes);
  }
  body += "--" + b + "--\r\n";
  return head + "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n" + body;
}

// Case and surrounding spaces do not matter. An unknown or empty word gives nullopt rather than a
// default, so the caller has to decide.
std::optional<SmtpSecurity> parseSmtpSecurity(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("starttls")) return SmtpSecurity::StartTls;
  if (t == QLatin1String("tls")) return SmtpSecurity::Tls;
  if (t == QLatin1String("none")) return SmtpSecurity::None;
  return std::nullopt;
}

// Returns the first problem found, or an empty text when the settings can be used or SMTP is off.
// sendSmtp asks again before each mail, so a certificate file that has since gone missing is
// noticed there.
QString smtpSettingsProblem(const SmtpSettings& s) {
  if (!s.enabled()) return {};
  if (s.port == 0) return QStringLiteral("the SMTP port is missing");
  if (s.security == SmtpSecurity::None && !isLoopbackHost(s.host))
    return QStringLiteral("--smtp-security none is only allowed towards a loopback address");
  if (!isEnvelopeAddress(mailAddressOf(s.from))) return QStringLiteral("--smtp-from needs a sender address");
  if (!s.caFile.isEmpty() && QSslCertificate::fromPath(s.caFile).isEmpty())
    return QStringLiteral("--smtp-ca-file holds no certificate");
  return {};
}

QString smtpPasswordPath(const QString& dataDir) { return dataDir + QStringLiteral("/smtp_password"); }

void storeSmtpPassword(const QString& dataDir, const QByteArray& password) {
  if (!makePrivateDir(dataDir)) throw std::runtime_error("cannot create the data folder");
  QSaveFile out(smtpPasswordPath(dataDir));
  // The order counts: makePrivate works on the open handle before the password is written.
  // QSaveFile replaces the old file only on commit, so a failure at an earlier step leaves the
  // previous password in place.
  if (!out.open(QIODevice::WriteOnly) || !makePrivate(out.handle()) || out.write(password) != password.size() ||
      !out.commit())
    throw std::runtime_error("cannot store the SMTP password");
}

QByteArray loadSmtpPassword(const QString& dataDir) {
  QFile f(smtpPasswordPath(dataDir));
  // A file that cannot be opened gives the same empty result as an empty one. The bytes are not
  // trimmed, so a line break at the end of the file would be part of the password.
  if (!f.open(QIODevice::ReadOnly)) return {};
  makePrivateFile(f.fileName());
  return f.readAll();
}

MailTransport::MailTransport(QString outboxDir, SmtpSettings smtp, QByteArray smtpPassword)
    : outboxDir_(std::move(outboxDir)), smtp_(std::move(smtp)), password_(std::move(smtpPassword)) {}

// The kind only names the outbox file; the two envelope addresses only matter for SMTP. In the
// outbox case "delivered" means the file was written.
DeliveryOutcome MailTransport::deliver(const QString& kind, const QString& envelopeFrom, const QString& to,
                                       const QByteArray& mime) {
  if (smtp_.enabled()) return sendSmtp(envelopeFrom, to, mime);
  return writeOutbox(kind, mime);
}

DeliveryOutcome MailTransport::writeOutbox(const QString& kind, const QByteArray& mime) {
  DeliveryOutcome out;
  // The mails name patients' appointments: the folder is the user's alone.
  if (!makePrivateDir(outboxDir_)) {
    out.reply = QStringLiteral("the mail outbox cannot be created");
    return out;
  }
  QString safeKind = kind;
  // Path separators and dots become underscores, so the kind cannot lead out of the folder;
  // hyphens do too, which leaves them to the time stamp. "a/b-c" becomes "a_b_c".
  safeKind.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
  // Stamps rise strictly within one transport, even for two mails in the same millisecond or after
  // the clock was set back, so file names sort in the order of writing. A second mail at
  // millisecond 500 gets 501.
  qint64 stamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStampMs_ + 1);
  QString path;
  for (;; ++stamp) {
    path = outboxDir_ + QLatin1Char('/') +
           QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
           QLatin1Char('-') + safeKind + QStringLiteral(".eml");
    // Files left by an earlier run may already hold the name; the stamp then moves on by a
    // millisecond until one is free.
    if (!QFile::exists(path)) break;
  }
  lastStampMs_ = stamp;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || !makePrivate(f.handle()) || f.write(mime) != mime.size() || !f.commit()) {
    out.reply = QStringLiteral("the mail could not be written to the outbox");
    return out;
  }
  out.delivered = true;
  out.location = path;
  return out;
}

namespace {

// One SMTP conversation over a blocking socket, each wait bounded.
class SmtpSession {
 public:
  // Keeps a reference, so the settings must outlive the session. A session serves a single mail.
  SmtpSession(const SmtpSettings& s) : s_(s) {}

  DeliveryOutcome run(const QString& from, const QString& to, const QByteArray& mime, const QByteArray& password) {
    // Both addresses are checked before a connection is opened, since they are pasted into the
    // commands below.
    if (!isEnvelopeAddress(from)) return fail(0, QStringLiteral("the sender address cannot be used"));
    if (!isEnvelopeAddress(to)) return fail(0, QStringLiteral("the recipient address cannot be used"));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The given file replaces the system's certificate authorities instead of adding to them.
    if (!s_.caFile.isEmpty()) config.setCaCertificates(QSslCertificate::fromPath(s_.caFile));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_.setSslConfiguration(config);
    socket_.setPeerVerifyName(s_.host);
    if (s_.security == SmtpSecurity::Tls) {
      socket_.connectToHostEncrypted(s_.host, s_.port);
      if (!socket_.waitForEncrypted(s_.timeoutMs)) return fail(0, connectionProblem());
    } else {
      socket_.connectToHost(s_.host, s_.port);
      if (!socket_.waitForConnected(s_.timeoutMs)) return fail(0, connectionProblem());
    }
    if (!expect(220)) return last();
    if (!hello()) return last();
    if (s_.security == SmtpSecurity::StartTls) {
      // Without the offer the delivery ends here; it does not carry on unencrypted.
      if (!extensions_.contains(QStringLiteral("STARTTLS")))
        return fail(code_, QStringLiteral("the server offers no STARTTLS"));
      if (!command("STARTTLS", 220)) return last();
      socket_.startClientEncryption();
      if (!socket_.waitForEncrypted(s_.timeoutMs)) return fail(0, connectionProblem());
      // What the server announced before encryption no longer counts, and many servers offer AUTH
      // only afterwards, so the extensions are read anew.
      if (!hello()) return last();
    }
    if (!s_.user.isEmpty() && !authenticate(password)) return last();
    if (!command("MAIL FROM:<" + from.toUtf8() + ">", 250)) return last();
    // 251 means the server accepts the recipient and will forward the mail.
    if (!command("RCPT TO:<" + to.toUtf8() + ">", 250, 251)) return last();
    if (!command("DATA", 354)) return last();
    // dotStuffed ends with a line break, so the single dot stands on its own line and ends the
    // data. If the reply is lost here, the outcome is a failure although the server may have taken
    // the mail; sending again can then deliver it twice.
    if (!write(dotStuffed(mime) + ".\r\n") || !expect(250)) return last();
    // Copied before QUIT, because that command overwrites code_ and reply_.
    DeliveryOutcome done{true, code_, reply_, {}};
    command("QUIT", 221);  // the mail is accepted whatever the goodbye says
    socket_.disconnectFromHost();
    return done;
  }

 private:
  static QByteArray dotStuffed(const QByteArray& mime) {
    QByteArray text = mime;
    // Line ends are made uniform first, so that a dot after a bare line feed is found by the
    // replacement below as well.
    text.replace("\r\n", "\n").replace("\r", "\n");
    text.replace("\n", "\r\n");
    if (!text.endsWith("\r\n")) text += "\r\n";
    // A line that starts with a dot gets a second one (RFC 5321 4.5.2).
    if (text.startsWith('.')) text.prepend('.');
    text.replace("\r\n.", "\r\n..");
    return text;
  }

  QString connectionProblem() const {
    const auto errors = socket_.sslHandshakeErrors();
    // A failed certificate check is reported by its own reason, which says more than the socket's
    // general error.
    if (!errors.isEmpty()) return QStringLiteral("TLS: ") + errors.first().errorString();
    return socket_.errorString();
  }

  bool hello() {
    if (!command("EHLO tolvane-backend.localhost", 250)) return false;
    extensions_.clear();
    // Cuts off "250-" or "250 " and changes to upper case, so "250-auth login" is kept as "AUTH
    // LOGIN". The server's greeting line lands in the list too and matches nothing that is looked
    // up.
    for (const QString& line : lines_) extensions_ << line.mid(4).trimmed().toUpper();
    return true;
  }

  bool authenticate(const QByteArray& password) {
    // Checked before anything of the login is sent. A loopback host is exempt because the
    // connection does not leave the machine.
    if (!socket_.isEncrypted() && !isLoopbackHost(s_.host)) {
      code_ = 0;
      reply_ = QStringLiteral("no password is sent over a plain connection");
      return false;
    }
    QStringList mechanisms;
    for (const QString& e : extensions_)
      if (e.startsWith(QLatin1String("AUTH ")) || e.startsWith(QLatin1String("AUTH=")))
        mechanisms << e.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QByteArray user = s_.user.toUtf8();
    if (mechanisms.contains(QStringLiteral("PLAIN"))) {
      // PLAIN takes an empty authorisation identity, the user and the password, separated by zero
      // bytes. It is preferred to LOGIN as it needs one exchange instead of three.
      const QByteArray token = (QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64();
      return command("AUTH PLAIN " + token, 235, 0, true);
    }
    if (mechanisms.contains(QStringLiteral("LOGIN"))) {
      return command("AUTH LOGIN", 334) && command(user.toBase64(), 334, 0, true) &&
             command(password.toBase64(), 235, 0, true);
    }
    code_ = 0;
    reply_ = QStringLiteral("the server offers neither AUTH PLAIN nor AUTH LOGIN");
    return false;
  }

  bool write(const QByteArray& bytes) {
    if (socket_.write(bytes) != bytes.size()) {
      code_ = 0;
      reply_ = socket_.errorString();
      return false;
    }
    // The socket only buffers what it is given, so this waits until the buffer is empty. The time
    // limit applies to each wait, and a large mail may take longer in total.
    while (socket_.bytesToWrite() > 0)
      if (!socket_.waitForBytesWritten(s_.timeoutMs)) {
        code_ = 0;
        reply_ = QStringLiteral("the server stopped reading: ") + socket_.errorString();
        return false;
      }
    return true;
  }

  // Sends a command and reads its reply. `secret`: the line carries a
  // credential, and a refusal names only the step.
  bool command(const QByteArray& line, int okCode, int alsoOk = 0, bool secret = false) {
    if (!write(line + "\r\n")) return false;
    const bool ok = expect(okCode, alsoOk);
    if (!ok && secret && code_ != 0 && reply_.isEmpty()) reply_ = QStringLiteral("authentication refused");
    return ok;
  }

  // Reads one (possibly multi-line) reply.
  bool expect(int okCode, int alsoOk = 0) {
    // Also drops the previous reply, so hello must read its lines before the next command.
    lines_.clear();
    for (;;) {
      while (!socket_.canReadLine()) {
        if (!socket_.waitForReadyRead(s_.timeoutMs)) {
          code_ = 0;
          reply_ = QStringLiteral("no answer from the SMTP server: ") + socket_.errorString();
          return false;
        }
      }
      const QString line = QString::fromUtf8(socket_.readLine()).trimmed();
      lines_ << line;
      if (line.size() < 3) continue;
      // "250-SIZE" announces more lines, while "250 OK" or a bare "250" ends the reply.
      if (line.size() == 3 || line.at(3) == QLatin1Char(' ')) break;
    }
    // The last line's code stands for the whole reply; a text that is no number gives 0, which
    // matches no expected code.
    code_ = lines_.last().left(3).toInt();
    QStringList texts;
    for (const QString& l : lines_) texts << l;
    reply_ = texts.join(QLatin1Char(' '));
    return code_ == okCode || (alsoOk != 0 && code_ == alsoOk);
  }

  DeliveryOutcome fail(int code, const QString& text) { return DeliveryOutcome{false, code, text, {}}; }
  // Reports what the failed step left in code_ and reply_, so each step must set both before it
  // returns false.
  DeliveryOutcome last() {
    DeliveryOutcome out{false, code_, reply_, {}};
    socket_.abort();
    return out;
  }

  const SmtpSettings& s_;
  QSslSocket socket_;
  QStringList lines_;
  QStringList extensions_;
  // Zero when a step failed without a numeric reply, for instance on a timeout or a login declined
  // on this side.
  int code_ = 0;
  QString reply_;
};

}  // namespace

DeliveryOutcome MailTransport::sendSmtp(const QString& envelopeFrom, const QString& to, const QByteArray& mime) {
  const QString problem = smtpSettingsProblem(smtp_);
  if (!problem.isEmpty()) return DeliveryOutcome{false, 0, problem, {}};
  // The session lives only for this call, within the lifetime of smtp_ that it refers to. Display
  // names are removed here, since the envelope takes bare addresses.
  SmtpSession session(smtp_);
  return session.run(mailAddressOf(envelopeFrom), mailAddressOf(to), mime, password_);
}

}  // namespace tolvane::backend
