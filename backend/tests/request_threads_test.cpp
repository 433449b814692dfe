// The request threads through the real protocol on their default number:
// requests one after another (which share the thread freed last and its
// connection) and requests at once each answer for their own caller, a
// refused or failed request leaves nothing behind for the next one on the
// same connection, and every read sees the writes answered before it.

#include "server/LocalBackendFixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <set>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// The patients' first names a read answered, sorted; empty for a refusal.
std::set<std::string> namesOf(const HttpResult& r) {
  std::set<std::string> names;
  const Json rows = r.json();
  if (r.status == 200 && rows.is_array())
    for (const Json& row : rows) names.insert(row.value("first_name", std::string()));
  return names;
}

TEST(RequestThreadsTest, RequestsOneAfterAnotherAndAtOnceAnswerForTheirOwnCallerAndSeeTheWritesBeforeThem) {
  LocalBackendFixture fx;
  const PracticeAccount other =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  fx.backend().insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "Bea"}});
  const QString a = fx.signIn(fx.admin());
  const QString b = fx.signIn(other);
  const QString read = QStringLiteral("/rest/v1/patient?select=first_name");

  struct Case {
    const char* what;
    QString path;
    QString token;
    int status;
  };
  std::set<std::string> ownNames;
  // One after another: each round writes a patient of the first practice,
  // then reads in between refusals and failures on the same connections.
  for (int round = 0; round < 6; ++round) {
    const std::string name = "Patient " + std::to_string(round);
    const HttpResult written =
        fx.request("POST", QStringLiteral("/rest/v1/patient"), jsonText(Json{{"first_name", name}}).toUtf8(), a);
    ASSERT_EQ(written.status, 201) << written.body.toStdString();
    ownNames.insert(name);
    const std::vector<Case> steps = {
        {"own read", read, a, 200},
        {"a filter of no such operator", read + QStringLiteral("&id=nosuchop.1"), a, 400},
        {"the other practice's read", read, b, 200},
        {"a malformed token", read, QStringLiteral("abc.def"), 401},
        {"own read again", read, a, 200},
    };
    for (const Case& c : steps) {
      const std::string what = std::string(c.what) + " (round " + std::to_string(round) + ")";
      const HttpResult r = fx.request("GET", c.path, {}, c.token);
      ASSERT_EQ(r.status, c.status) << what << ": " << r.body.toStdString();
      if (c.status != 200) continue;
      EXPECT_EQ(namesOf(r), c.token == a ? ownNames : std::set<std::string>{"Bea"}) << what;
    }
  }

  // At once: one client's requests on its parallel connections, both
  // practices' reads among refusals, every one answered for its own token.
  const std::vector<Case> atOnce = {
      {"own read", read, a, 200},
      {"the other practice's read", read, b, 200},
      {"a malformed token", read, QStringLiteral("abc.def"), 401},
      {"a filter of no such operator", read + QStringLiteral("&id=nosuchop.1"), b, 400},
      {"own read", read, a, 200},
      {"the other practice's read", read, b, 200},
  };
  for (int wave = 0; wave < 3; ++wave) {
    QNetworkAccessManager nam;
    std::vector<QNetworkReply*> replies;
    for (int copy = 0; copy < 2; ++copy) {
      for (const Case& c : atOnce) {
        QNetworkRequest req(QUrl(fx.baseUrl() + c.path));
        req.setRawHeader("apikey", fx.anonKey().toUtf8());
        req.setRawHeader("Authorization", "Bearer " + c.token.toUtf8());
        replies.push_back(nam.get(req));
      }
    }
    QEventLoop loop;
    int left = int(replies.size());
    for (QNetworkReply* reply : replies)
      QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (--left == 0) loop.quit();
      });
    loop.exec();
    for (std::size_t i = 0; i < replies.size(); ++i) {
      const Case& c = atOnce[i % atOnce.size()];
      HttpResult r;
      r.status = replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      r.body = replies[i]->readAll();
      replies[i]->deleteLater();
      const std::string what = std::string(c.what) + " (wave " + std::to_string(wave) + ")";
      ASSERT_EQ(r.status, c.status) << what << ": " << r.body.toStdString();
      if (c.status == 200)
        EXPECT_EQ(namesOf(r), c.token == a ? ownNames : std::set<std::string>{"Bea"}) << what;
    }
  }
}

}  // namespace
