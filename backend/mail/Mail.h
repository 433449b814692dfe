#pragma once
// The local backend has no mail service: every mail it would send is
// written as one file into <data>/outbox/, named
// "<UTC time yyyyMMdd-HHmmss-zzz>-<kind>.eml", as plain UTF-8 text (8bit)
// with the headers To, From, Subject and Date and the link on a line of
// its own. People open the link from there; tests read it back.

#include <QList>
#include <QString>

namespace tolvane::backend {

struct OutboxMail {
  QString fileName;
  QString kind;  // "signup", "magiclink", "recovery"
  QString to;
  QString from;
  QString subject;
  QString date;
  QString body;
  QString link;  // the first line of the body that is a link, else empty
};

class MailOutbox {
 public:
  MailOutbox(QString folder, QString from);
  const QString& folder() const { return folder_; }
  // Writes the mail; returns the file's path. Throws std::runtime_error.
  QString write(const QString& kind, const QString& to, const QString& subject, const QString& body);

  // The mails of a folder, oldest first (by file name).
  static QList<OutboxMail> read(const QString& folder);
  static OutboxMail parse(const QString& fileName, const QByteArray& content);

 private:
  QString folder_;
  QString from_;
  qint64 lastStampMs_ = 0;
};

}  // namespace tolvane::backend
