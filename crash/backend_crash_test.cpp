// The local backend killed with SIGKILL while it stores rows and files —
// inside an insert's transaction, between a stored file and its row, and at
// random moments — then started again on the same folder: it starts, every
// write it acknowledged is there with its content, and an object it did not
// acknowledge is either absent or complete, never half written.
#include "CrashHarness.h"

#include "server/LocalBackend.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace tolvane::crash {
namespace {

struct Reply {
  int status = 0;  // 0: no answer
  QByteArray body;
};

class BackendCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The practice is made once in-process; the program then serves the
    // same folder.
    backend::LocalBackendOptions options;
    options.dataDir = dir.path();
    options.fastPasswordHashing = true;
    backend::LocalBackend setUp(options);
    setUp.start();
    account = setUp.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    anonKey = setUp.anonKey();
  }

  // Starts the program on the folder; false when it does not start.
  bool startServer(KillableProcess& server, const QString& point) {
    server.start(QStringLiteral(TOLVANE_BACKEND_EXE), {QStringLiteral("--data"), dir.path()}, point);
    const QByteArray port = server.readLine();
    if (port.isEmpty()) return false;
    base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);
    return true;
  }

  Reply call(const QByteArray& method, const QString& path, const QByteArray& body = {},
             const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest request(QUrl(base + path));
    request.setRawHeader("apikey", anonKey.toUtf8());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    for (const auto& [k, v] : headers) request.setRawHeader(k, v);
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    reply->deleteLater();
    return r;
  }

  void signIn() {
    token.clear();
    const Json body{{"email", toStd(account.email)}, {"password", toStd(account.password)}};
    const Reply r = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), jsonText(body).toUtf8(),
                         {{"Content-Type", "application/json"}});
    const Json reply = parseJsonText(QString::fromUtf8(r.body)).value_or(Json());
    ASSERT_TRUE(reply.is_object() && reply.contains("access_token")) << r.status << " " << r.body.toStdString();
    token = fromStd(reply["access_token"].get<std::string>());
  }

  // One write: a patient row or a file. Unanswered when the server died.
  Reply insertPatient(const QString& name) {
    const Json row{{"office_id", account.officeId}, {"first_name", "Absturz"}, {"last_name", toStd(name)}};
    return call("POST", QStringLiteral("/rest/v1/patient"), jsonText(row).toUtf8(),
                {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}});
  }
  static QByteArray objectBytes(int n) {
    // Large enough that a write is not one system call.
    QByteArray bytes(256 * 1024 + n, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31 + n * 7) & 0xff);
    return bytes;
  }
  QString objectPath(int n) const { return QStringLiteral("/storage/v1/object/documents/%1/crash/%2.bin").arg(account.officeId).arg(n); }
  Reply upload(int n) {
    return call("POST", objectPath(n), objectBytes(n),
                {{"Content-Type", "application/octet-stream"}, {"x-upsert", "false"}});
  }

  QTemporaryDir dir;
  backend::PracticeAccount account;
  QString anonKey;
  QString base;
  QString token;
  QNetworkAccessManager nam;
};

TEST_F(BackendCrashTest, AKilledBackendKeepsEveryAcknowledgedWrite) {
  struct Plan {
    const char* point;  // nullptr: a random moment
    int maxPass;
  };
  const Plan plans[] = {{"backend-insert", 6}, {"storage-upload", 6}, {nullptr, 0}};
  std::mt19937 random(1712);
  KillTally tally;
  QMap<qint64, QString> acknowledgedRows;  // id → last name
  QList<int> acknowledgedObjects, unansweredObjects;
  int writes = 0;
  qint64 roundMs = 1500;

  const int kills = killsPerRun(12);
  for (int round = 0; round < kills && !HasFailure(); ++round) {
    const Plan& plan = plans[round % std::size(plans)];
    KillableProcess server;
    QString point, where;
    if (plan.point) {
      point = QStringLiteral("%1#%2").arg(QLatin1String(plan.point)).arg(std::uniform_int_distribution<int>(1, plan.maxPass)(random));
      where = QLatin1String(plan.point);
    } else {
      where = QStringLiteral("random moment of a write");
    }
    ASSERT_TRUE(startServer(server, point)) << "the backend did not start:\n" << server.errorTail().toStdString();
    // A session outlives the kills (its sign-in was acknowledged); a new one
    // now and then keeps a long run within the token's lifetime and the
    // sign-in limit.
    if (round % 10 == 0) signIn();
    if (!plan.point) server.killAfter(std::uniform_int_distribution<int>(1, int(roundMs))(random));
    QElapsedTimer timer;
    timer.start();
    // Rows and files in turn until the server is gone (at most 40 writes).
    for (int i = 0; i < 40 && server.running(); ++i) {
      const int n = writes++;
      if (n % 2 == 0) {
        const QString name = QStringLiteral("B-%1").arg(n);
        const Reply r = insertPatient(name);
        if (r.status == 201) {
          const Json rows = parseJsonText(QString::fromUtf8(r.body)).value_or(Json());
          ASSERT_TRUE(rows.is_array() && rows.size() == 1) << r.body.toStdString();
          acknowledgedRows.insert(rows[0].at("id").get<qint64>(), name);
        } else {
          ASSERT_EQ(r.status, 0) << r.body.toStdString();
        }
      } else {
        const Reply r = upload(n);
        if (r.status == 200) {
          acknowledgedObjects << n;
        } else {
          ASSERT_EQ(r.status, 0) << r.body.toStdString();
          unansweredObjects << n;
        }
      }
    }
    const KillableProcess::End end = server.running() ? (server.process().kill(), server.wait()) : server.wait();
    if (plan.point && end != KillableProcess::End::KilledAtPoint) {
      tally.notReached[where] += 1;
    } else {
      tally.kills[where] += 1;
    }
    if (!plan.point) roundMs = std::max<qint64>(roundMs, timer.elapsed());

    // Started again on the same folder: everything acknowledged is there.
    KillableProcess again;
    ASSERT_TRUE(startServer(again, {})) << "the backend did not start after the kill:\n"
                                        << again.errorTail().toStdString();
    for (auto it = acknowledgedRows.cbegin(); it != acknowledgedRows.cend(); ++it) {
      const Reply r = call("GET", QStringLiteral("/rest/v1/patient?select=id,last_name&id=eq.%1").arg(it.key()));
      const Json rows = parseJsonText(QString::fromUtf8(r.body)).value_or(Json());
      ASSERT_TRUE(rows.is_array() && rows.size() == 1) << "row " << it.key() << " lost: " << r.body.toStdString();
      EXPECT_EQ(fromStd(rows[0]["last_name"].get<std::string>()), it.value());
    }
    for (int n : acknowledgedObjects) {
      const Reply r = call("GET", objectPath(n));
      ASSERT_EQ(r.status, 200) << "object " << n << " lost";
      EXPECT_TRUE(r.body == objectBytes(n)) << "object " << n << " changed";
    }
    for (int n : unansweredObjects) {
      const Reply r = call("GET", objectPath(n));
      EXPECT_TRUE(r.status == 400 || r.status == 404 || (r.status == 200 && r.body == objectBytes(n)))
          << "object " << n << " served half written (" << r.status << ", " << r.body.size() << " bytes)";
    }
    again.process().kill();
    again.wait();
  }
  std::cout << "backend crash test: " << tally.summary().toStdString() << "; " << acknowledgedRows.size()
            << " rows and " << acknowledgedObjects.size() << " files acknowledged" << std::endl;
  EXPECT_GT(tally.kills.value(QStringLiteral("backend-insert")), 0);
  EXPECT_GT(tally.kills.value(QStringLiteral("storage-upload")), 0);
}

}  // namespace
}  // namespace tolvane::crash
