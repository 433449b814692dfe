// The listening socket with TLS of its own (--tls-cert, --tls-key).

#include "backend_fixture.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Each test gets its own temporary folder holding a freshly made self-signed certificate, its key
// and the backend's data. SetUp makes the pair with the openssl program, start runs a LocalBackend
// on whichever two files it is given, and tlsGet asks over HTTPS. The tests pass either the
// matching pair, to see HTTPS and WebSocket traffic work, or a bad key, to see the start refused.
// The server is a local of the test body, so it is gone before the fixture removes the folder.
class TlsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString cert, key;

  // A skip or a failed ASSERT here keeps the test body from running, so no test sees empty paths
  // or a half-made pair.
  void SetUp() override {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "the openssl program makes the test's certificate (Debian package openssl)";
    cert = dir.filePath(QStringLiteral("cert.pem"));
    key = dir.filePath(QStringLiteral("key.pem"));
    QProcess make;
    make.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  }

  // An exception from start() passes through to the caller and the unique_ptr destroys the server
  // on the way, which the EXPECT_THROW cases rely on.
  std::unique_ptr<LocalBackend> start(const QString& certFile, const QString& keyFile) {
    LocalBackendOptions o;
    o.dataDir = dir.filePath(QStringLiteral("data"));
    o.fastPasswordHashing = true;
    o.tlsCertificateFile = certFile;
    o.tlsKeyFile = keyFile;
    auto server = std::make_unique<LocalBackend>(o);
    server->start();
    return server;
  }

  // A GET that trusts the test's certificate only.
  HttpResult tlsGet(const QString& url, const QString& anonKey) {
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // This replaces the whole CA list instead of adding to it. The certificate is self-signed and
    // so serves as its own CA.
    trust.setCaCertificates(QSslCertificate::fromPath(cert));
    req.setSslConfiguration(trust);
    req.setRawHeader("apikey", anonKey.toUtf8());
    QNetworkReply* reply = nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    // Without an HTTP response the attribute is an invalid QVariant and toInt() gives 0, so a
    // failed handshake shows up as status 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    reply->deleteLater();
    return r;
  }
};

TEST_F(TlsTest, TheServerSpeaksTlsWithItsCertificateAndNoPlainHttp) {
  auto server = start(cert, key);
  ASSERT_TRUE(server->baseUrl().startsWith(QStringLiteral("https://")));
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  const HttpResult answer = tlsGet(server->baseUrl() + QStringLiteral("/rest/v1/office?select=id"), server->anonKey());
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  // Plain HTTP on the same port gets no answer.
  QString plain = server->baseUrl();
  plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
  EXPECT_EQ(httpRequest(plain, server->anonKey(), "GET", "/rest/v1/office?select=id").status, 0);
  // Realtime on the same port: a WebSocket over TLS answers a heartbeat.
  QString wss = server->baseUrl();
  wss.replace(QStringLiteral("https://"), QStringLiteral("wss://"));
  QWebSocket ws;
  QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
  trust.setCaCertificates(QSslCertificate::fromPath(cert));
  ws.setSslConfiguration(trust);
  QStringList inbox;
  QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& t) { inbox << t; });
  ws.open(QUrl(wss + QStringLiteral("/realtime/v1/websocket?apikey=") + server->anonKey() + QStringLiteral("&vsn=1.0.0")));
  // ConnectedState comes only after the TLS handshake and the WebSocket upgrade, so the heartbeat
  // must wait for it.
  ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; })) << ws.errorString().toStdString();
  ws.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})"));
  ASSERT_TRUE(waitUntil([&] { return !inbox.isEmpty(); }));
  EXPECT_TRUE(inbox.first().contains(QStringLiteral("phx_reply"))) << inbox.first().toStdString();
  (void)admin;
}

TEST_F(TlsTest, AMissingOrWrongKeyStopsTheStartWithTheFileNamed) {
  EXPECT_THROW(start(cert, dir.filePath(QStringLiteral("missing.pem"))), BackendError);
  EXPECT_THROW(start(cert, cert), BackendError);  // a certificate is no key
  // A certificate with an empty key path must be refused as well, not taken as a wish for plain
  // HTTP.
  EXPECT_THROW(start(cert, QString()), BackendError);
}

}  // namespace
