/*
 * Writes mails as single files into a folder and reads them back. The file name carries the
 * sending time and the kind, so sorting by name gives the sending order and parse finds the kind
 * without a header for it. write turns the body's line ends into CRLF and parse turns them back,
 * with the first empty line parting headers and body. The last stamp used is the only state that
 * changes, and it belongs to one outbox object.
 */
#include "mail/Mail.h"

#include "base/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <stdexcept>

namespace tolvane::backend {

MailOutbox::MailOutbox(QString folder, QString from) : folder_(std::move(folder)), from_(std::move(from)) {}

QString MailOutbox::write(const QString& kind, const QString& to, const QString& subject, const QString& body) {
  // The mails carry sign-in links: the folder is the user's alone.
  if (!makePrivateDir(folder_)) throw std::runtime_error("cannot create the mail outbox");
  // Names stay in sending order: a mail in the same millisecond as the last
  // one takes the next free millisecond.
  qint64 stamp = std::max(QDateTime::currentMSecsSinceEpoch(), lastStampMs_ + 1);
  // With the clock at 1000 and the last mail at 1000 the search starts at 1001, and goes on to
  // 1002 when a file of this kind holds that name already. The file test covers names that this
  // object did not give out itself.
  QString path;
  for (;; ++stamp) {
    const QString name = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                         QLatin1Char('-') + kind + QStringLiteral(".eml");
    path = folder_ + QLatin1Char('/') + name;
    if (!QFile::exists(path)) break;
  }
  lastStampMs_ = stamp;
  // Taken from the stamp of the name, not from the clock again, so that the Date header and the
  // file name agree to the second.
  const QDateTime sent = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
  QString text;
  text += QStringLiteral("To: ") + to + QStringLiteral("\r\n");
  text += QStringLiteral("From: ") + from_ + QStringLiteral("\r\n");
  text += QStringLiteral("Subject: ") + subject + QStringLiteral("\r\n");
  text += QStringLiteral("Date: ") +
          QLocale::c().toString(sent, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000\r\n");
  text += QStringLiteral("MIME-Version: 1.0\r\n");
  text += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n");
  text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
  // CRLF becomes LF first; otherwise the second replacement would turn an existing CRLF into CR CR
  // LF.
  QString normalised = body;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text += normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  createPrivateFile(path);
  QFile f(path);
  const QByteArray bytes = text.toUtf8();
  // A short write or a failed flush counts as an error too, so that a full disk does not pass for
  // a written mail.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw std::runtime_error("cannot write a mail to the outbox");
  return path;
}

OutboxMail MailOutbox::parse(const QString& fileName, const QByteArray& content) {
  OutboxMail m;
  m.fileName = fileName;
  // "<stamp>-<kind>.eml": the kind follows the third dash.
  const QString base = fileName.endsWith(QLatin1String(".eml")) ? fileName.chopped(4) : fileName;
  // Sections 0 to 2 are date, time and milliseconds; reading from 3 to the end keeps a kind that
  // has dashes itself.
  m.kind = base.section(QLatin1Char('-'), 3);
  const QString text = QString::fromUtf8(content);
  const qsizetype split = text.indexOf(QStringLiteral("\r\n\r\n"));
  const QString head = split < 0 ? text : text.left(split);
  m.body = split < 0 ? QString() : text.mid(split + 4);
  m.body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& line : head.split(QStringLiteral("\r\n"))) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // Split at the first colon, so the subject "Re: Termin" stays whole; a line without a name
    // before a colon is skipped.
    if (colon <= 0) continue;
    const QString name = line.left(colon).toLower();
    const QString value = line.mid(colon + 1).trimmed();
    if (name == QLatin1String("to")) m.to = value;
    else if (name == QLatin1String("from")) m.from = value;
    else if (name == QLatin1String("subject")) m.subject = value;
    else if (name == QLatin1String("date")) m.date = value;
  }
  for (const QString& line : m.body.split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"))) {
      m.link = t;
      break;
    }
  }
  return m;
}

QList<OutboxMail> MailOutbox::read(const QString& folder) {
  QList<OutboxMail> out;
  QDir dir(folder);
  const QStringList names = dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile f(dir.filePath(name));
    // A file that cannot be opened is left out and the rest of the folder is still read.
    if (!f.open(QIODevice::ReadOnly)) continue;
    out << parse(name, f.readAll());
  }
  return out;
}

}  // namespace tolvane::backend
