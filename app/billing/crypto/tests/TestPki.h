#pragma once
// A small public-key world made in the test with the openssl tool: a test
// trust centre root, certificates of acceptance offices signed by it (OU
// "IK" + nine digits), a practice certificate, and one office certificate
// nobody vouches for. Nothing of it is committed; it lives in a temporary
// folder for the test process.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::testing {

inline bool hasOpensslTool() { return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(); }

struct ToolResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

inline ToolResult runOpenssl(const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("openssl"), args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

inline QByteArray readAllOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAllTo(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// The DER inside the first PEM block of a text.
inline QByteArray pemBody(const QByteArray& pem) {
  static const QRegularExpression block(QStringLiteral("-----BEGIN [A-Z ]+-----([A-Za-z0-9+/=\\s]+)-----END"));
  const QRegularExpressionMatch m = block.match(QString::fromLatin1(pem));
  QString body = m.captured(1);
  body.remove(QRegularExpression(QStringLiteral("\\s")));
  return QByteArray::fromBase64(body.toLatin1());
}

class TestPki {
 public:
  QTemporaryDir dir;
  bool ok = false;
  QString error;

  QString path(const QString& name) const { return dir.filePath(name); }
  QByteArray pem(const QString& name) const { return readAllOf(path(name + QStringLiteral(".pem"))); }
  QByteArray certificateDer(const QString& name) const { return pemBody(pem(name)); }
  // PKCS #8 DER (what `req -nodes` writes as "PRIVATE KEY").
  QByteArray keyDer(const QString& name) const { return pemBody(readAllOf(path(name + QStringLiteral(".key")))); }

  static TestPki& shared() {
    static std::unique_ptr<TestPki> pki = [] {
      auto p = std::make_unique<TestPki>();
      p->make();
      return p;
    }();
    return *pki;
  }

 private:
  bool step(const QStringList& args) {
    const ToolResult r = runOpenssl(args, dir.path());
    if (r.exitCode != 0) error = args.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromLocal8Bit(r.err);
    return r.exitCode == 0;
  }
  bool leaf(const QString& name, const QString& subject, int days, int serial) {
    return step({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                 subject}) &&
           step({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                 QString::number(serial), "-days", QString::number(days), "-out", name + ".pem"});
  }
  void make() {
    if (!hasOpensslTool() || !dir.isValid()) return;
    ok = step({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
               "-subj", "/O=Test Trust Center/CN=Test Root"}) &&
         leaf("office", "/O=Annahmestelle Test/OU=IK123456789/CN=Annahme", 365, 11) &&
         leaf("office-short", "/O=Annahmestelle Test/OU=IK123456789/CN=Annahme alt", 30, 12) &&
         leaf("other-office", "/O=Annahmestelle Zwei/OU=IK987654321/CN=Zwei", 365, 13) &&
         leaf("practice", "/O=Praxis Test/OU=IK300000001/CN=Praxis", 365, 14) &&
         step({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "stranger.key", "-out", "stranger.pem", "-days",
               "365", "-subj", "/O=Fremd/OU=IK555555555/CN=Fremd"});
  }
};

}  // namespace tolvane::testing

// Opens the shared public-key world as `pki` in a test, or skips the test
// where the openssl tool is missing.
#define NEED_PKI()                                                                       \
  ::tolvane::testing::TestPki& pki = ::tolvane::testing::TestPki::shared();              \
  if (!::tolvane::testing::hasOpensslTool()) GTEST_SKIP() << "the openssl tool is not installed"; \
  ASSERT_TRUE(pki.ok) << pki.error.toStdString()
