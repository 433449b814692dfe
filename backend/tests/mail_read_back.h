#pragma once
// Mail as other programs see it: Python's `email` package (policy.default)
// reads a MIME message back, and a small SMTP server of aiosmtpd (Debian
// python3-aiosmtpd) on a loopback port receives what the backend delivers,
// with STARTTLS on a certificate the test makes and AUTH checked. Both run
// with the system interpreter, beside which Debian's packages live.

#include "core/Json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tolvane::backend::testing {

inline QString systemPython() {
  return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3");
}

// The parsed message: from, to, reply_to, subject, message_id, date, text,
// html, and attachments [{filename, content_type, base64}] (a text part's
// base64 of its UTF-8); {"error": …}
// when it did not parse.
inline Json readMimeBack(const QByteArray& mime) {
  QProcess p;
  p.start(systemPython(), {QStringLiteral("-c"), QStringLiteral(
      "import sys, json, base64, email\n"
      "from email import policy\n"
      "m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
      "out = {k: str(m[k]) if m[k] is not None else None for k in ('From','To','Reply-To','Subject','Message-ID','Date')}\n"
      "t = m.get_body(preferencelist=('plain',))\n"
      "h = m.get_body(preferencelist=('html',))\n"
      "out['text'] = t.get_content() if t is not None else None\n"
      "out['html'] = h.get_content() if h is not None else None\n"
      "def raw(a):\n"
      "    c = a.get_content()\n"
      "    return c.encode() if isinstance(c, str) else c\n"
      "out['attachments'] = [{'filename': a.get_filename(), 'content_type': a.get_content_type(),\n"
      "    'base64': base64.b64encode(raw(a)).decode()} for a in m.iter_attachments()]\n"
      "out['defects'] = [str(d) for d in m.defects]\n"
      "print(json.dumps(out))\n")});
  if (!p.waitForStarted()) return Json{{"error", "python3 did not start"}};
  p.write(mime);
  p.closeWriteChannel();
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    return Json{{"error", toStd(QString::fromUtf8(p.readAllStandardError()))}};
  return parseJsonText(QString::fromUtf8(p.readAllStandardOutput())).value_or(Json{{"error", "no JSON"}});
}

// Every mail of an outbox folder read back, oldest first.
inline QList<Json> readOutboxBack(const QString& folder) {
  QList<Json> out;
  QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) out << readMimeBack(f.readAll());
  }
  return out;
}

// Runs `pdfinfo` on the bytes; its output, or empty when it refused them.
inline QString pdfInfoOf(const QByteArray& pdf) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.pdf"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
  f.close();
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A one-page PDF with a correct cross-reference table.
inline QByteArray smallPdf() {
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  for (int i = 0; i < objects.size(); ++i) {
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl tool; empty paths when that failed.
struct TestCertificate {
  QString certFile;
  QString keyFile;
};
inline TestCertificate makeTestCertificate(const QString& dir) {
  TestCertificate c{dir + QStringLiteral("/smtp-cert.pem"), dir + QStringLiteral("/smtp-key.pem")};
  QProcess p;
  p.start(QStringLiteral("openssl"),
          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
           QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
           QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), c.keyFile,
           QStringLiteral("-out"), c.certFile});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return c;
}

// An aiosmtpd server on a free loopback port for as long as the object
// lives. Each accepted message is written to `<dir>/mail-<n>.json` with
// its envelope (mail_from, rcpt_tos), the login AUTH used and whether the
// session was encrypted, and its content as base64. `refuseCode`: every
// RCPT is answered with it (e.g. 550).
class TestSmtpServer {
 public:
  TestSmtpServer(const QString& dir, const TestCertificate& cert, const QString& user, const QString& password,
                 int refuseCode = 0)
      : dir_(dir) {
    const QString script = QStringLiteral(
        "import sys, json, ssl, base64, asyncio, os\n"
        "try:\n"
        "    from aiosmtpd.controller import Controller\n"
        "    from aiosmtpd.smtp import AuthResult, LoginPassword\n"
        "except ImportError:\n"
        "    print('missing', flush=True); sys.exit(3)\n"
        "outdir, cert, key, user, password, refuse = sys.argv[1:7]\n"
        "refuse = int(refuse)\n"
        "ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)\n"
        "ctx.load_cert_chain(cert, key)\n"
        "count = [0]\n"
        "def auth(server, session, envelope, mechanism, data):\n"
        "    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()\n"
        "    session.tv_mechanism = mechanism\n"
        "    return AuthResult(success=ok, handled=False, auth_data=data if ok else None)\n"
        "class Handler:\n"
        "    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):\n"
        "        if refuse:\n"
        "            return '%d 5.1.1 Mailbox unavailable' % refuse\n"
        "        envelope.rcpt_tos.append(address)\n"
        "        return '250 OK'\n"
        "    async def handle_DATA(self, server, session, envelope):\n"
        "        count[0] += 1\n"
        "        rec = {'mail_from': envelope.mail_from, 'rcpt_tos': envelope.rcpt_tos,\n"
        "               'login': session.auth_data.login.decode() if session.auth_data is not None else None,\n"
        "               'mechanism': getattr(session, 'tv_mechanism', None),\n"
        "               'encrypted': session.ssl is not None,\n"
        "               'content': base64.b64encode(envelope.original_content).decode()}\n"
        "        p = os.path.join(outdir, 'mail-%d.json' % count[0])\n"
        "        with open(p + '.tmp', 'w') as f: json.dump(rec, f)\n"
        "        os.rename(p + '.tmp', p)\n"
        "        return '250 Message accepted'\n"
        "import socket\n"
        "probe = socket.socket(); probe.bind(('127.0.0.1', 0)); port = probe.getsockname()[1]; probe.close()\n"
        "c = Controller(Handler(), hostname='127.0.0.1', port=port, tls_context=ctx, require_starttls=True,\n"
        "               authenticator=auth, auth_required=True, auth_require_tls=True)\n"
        "c.start()\n"
        "print(c.port, flush=True)\n"
        "sys.stdin.read()\n"
        "c.stop()\n");
    process_ = std::make_unique<QProcess>();
    process_->start(systemPython(), {QStringLiteral("-c"), script, dir, cert.certFile, cert.keyFile, user, password,
                                     QString::number(refuseCode)});
    if (!process_->waitForStarted()) return;
    while (!process_->canReadLine())
      if (!process_->waitForReadyRead(30000)) break;
    const QByteArray line = process_->readLine().trimmed();
    if (line == "missing") missing_ = true;
    port_ = quint16(line.toUInt());
  }
  ~TestSmtpServer() {
    if (!process_) return;
    process_->closeWriteChannel();
    if (!process_->waitForFinished(10000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
  bool packageMissing() const { return missing_; }
  quint16 port() const { return port_; }
  QString errors() const { return process_ ? QString::fromUtf8(process_->readAllStandardError()) : QString(); }
  // The accepted messages so far, in order.
  QList<Json> received() const {
    QList<Json> out;
    for (int n = 1;; ++n) {
      QFile f(dir_ + QStringLiteral("/mail-%1.json").arg(n));
      if (!f.open(QIODevice::ReadOnly)) break;
      out << parseJsonText(QString::fromUtf8(f.readAll())).value_or(Json());
    }
    return out;
  }

 private:
  QString dir_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
  bool missing_ = false;
};

}  // namespace tolvane::backend::testing
