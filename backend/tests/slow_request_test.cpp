// One slow request through the real protocol: a practice's write that waits
// for a lock another session holds (the file's write lock, a row on
// PostgreSQL) holds up that request only. Another practice's reads are
// answered meanwhile (on PostgreSQL its writes too), and the held write is
// answered once the lock is gone.

#include "engines/Sql.h"
#include "server/LocalBackendFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// Runs the event loop until `done` holds or `limitMs` passed.
template <class F>
bool spinUntil(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

TEST(SlowRequestTest, AWriteHeldByALockHoldsUpNeitherAnotherPracticesReadsNorItsWrites) {
  LocalBackendFixture fx;
  const QString first = fx.signIn(fx.admin());
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString second = fx.signIn(other);
  const HttpResult patient = fx.request("POST", QStringLiteral("/rest/v1/patient"),
                                        jsonText(Json{{"first_name", "Anna"}}).toUtf8(), first,
                                        {{"Prefer", "return=representation"}});
  ASSERT_EQ(patient.status, 201) << patient.body.toStdString();
  const qint64 id = patient.json()[0]["id"].get<qint64>();
  ASSERT_EQ(fx.request("POST", QStringLiteral("/rest/v1/room"), jsonText(Json{{"name", "Raum B"}}).toUtf8(), second)
                .status,
            201);

  // Another session holds what the first practice's change needs: the
  // file's write lock, or the patient's row on PostgreSQL.
  SqlDb outside;
  fx.openDatabase(outside);
  outside.begin();
  if (fx.onPostgres()) {
    auto st = outside.prepare(QStringLiteral("SELECT 1 FROM r_patient WHERE id = ? FOR UPDATE"));
    st.bind(1, id);
    st.run();
  }
  QTcpSocket held;
  held.connectToHost(QStringLiteral("127.0.0.1"), fx.backend().port());
  ASSERT_TRUE(spinUntil([&] { return held.state() == QAbstractSocket::ConnectedState; }, 10000));
  const QByteArray change = jsonText(Json{{"first_name", "Berta"}}).toUtf8();
  held.write("PATCH /rest/v1/patient?id=eq." + QByteArray::number(id) + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
             fx.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + first.toUtf8() +
             "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(change.size()) + "\r\n\r\n" +
             change);
  ASSERT_TRUE(spinUntil([&] { return held.bytesToWrite() == 0; }, 10000));

  // The other practice is served while that change waits.
  const HttpResult read = fx.request("GET", QStringLiteral("/rest/v1/room?select=name"), {}, second);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  EXPECT_EQ(read.json().size(), 1u) << read.body.toStdString();
  if (fx.onPostgres()) {
    const HttpResult written = fx.request("POST", QStringLiteral("/rest/v1/room"),
                                          jsonText(Json{{"name", "Raum B2"}}).toUtf8(), second);
    EXPECT_EQ(written.status, 201) << written.body.toStdString();
  }
  EXPECT_EQ(held.bytesAvailable(), 0) << "the held change was answered before the lock was gone: "
                                      << held.readAll().toStdString();

  // Once the lock is gone, the held change is made.
  outside.rollback();
  QByteArray answer;
  ASSERT_TRUE(spinUntil([&] {
    answer += held.readAll();
    return answer.contains("\r\n\r\n");
  }, 20000));
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 2")) << answer.toStdString();
  const HttpResult stored = fx.request("GET", QStringLiteral("/rest/v1/patient?select=first_name&id=eq.%1").arg(id), {},
                                       first);
  EXPECT_EQ(stored.json()[0]["first_name"], "Berta") << stored.body.toStdString();
}

}  // namespace
