// The local backend killed with SIGKILL while it issues an invoice number,
// between the number written on the invoice and the raised counter and
// between those writes and the commit: started again, the invoice holds its
// number and the counter moved on, or neither; the next issue gives the
// number the counter promises, never one twice.
#include "CrashHarness.h"

#include "server/LocalBackend.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::crash {
namespace {

// Each round takes one draft invoice through a kill while its number is assigned, a restart, a
// look at what was stored, and a second assignment. SetUp creates the practice and the drafts
// in-process; startServer then sets the address that call uses, and signIn the token, which also
// serves the restarted program. The expected counter runs on through the rounds, so the second
// round builds on the number the first one gave out.
class InvoiceNumberCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend::LocalBackendOptions options;
    options.dataDir = dir.path();
    options.fastPasswordHashing = true;
    backend::LocalBackend setUp(options);
    setUp.start();
    account = setUp.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    anonKey = setUp.anonKey();
    const qint64 patient =
        setUp.insertRow("patient", Json{{"office_id", account.officeId}, {"first_name", "Eva"}})["id"].get<qint64>();
    for (int i = 0; i < 4; ++i) {
      // Inserted without a public number, so that a number found after the kill points to the
      // interrupted assignment.
      const qint64 id = setUp.insertRow("invoice", Json{{"office_id", account.officeId}, {"patient_id", patient},
                                                        {"status", "draft"}, {"total_cents", 100}})["id"].get<qint64>();
      setUp.insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", account.officeId}, {"quantity", 1},
                                           {"unit_price_cents", 100}, {"total_cents", 100}});
      invoices << id;
    }
  }

  bool startServer(KillableProcess& server, const QString& point) {
    server.start(QStringLiteral(TOLVANE_BACKEND_EXE), {QStringLiteral("--data"), dir.path()}, point);
    const QByteArray port = server.readLine();
    if (port.isEmpty()) return false;
    base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);
    return true;
  }

  Json call(const QByteArray& method, const QString& path, const QByteArray& body = {}, int* status = nullptr) {
    QNetworkRequest request(QUrl(base + path));
    request.setRawHeader("apikey", anonKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocking here instead of running an event loop would stall the test: the harness learns of
    // the reached point through a socket notifier, and the reply of a stopped program finishes
    // only once that program is killed.
    loop.exec();
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An empty or unreadable body, as after a kill, becomes a null Json, which stored and signIn
    // catch by its type.
    const Json out = parseJsonText(QString::fromUtf8(reply->readAll())).value_or(Json());
    reply->deleteLater();
    return out;
  }
  void signIn() {
    // The old token is dropped first, so the sign-in goes out without an Authorization header.
    token.clear();
    const Json body{{"email", toStd(account.email)}, {"password", toStd(account.password)}};
    const Json reply = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), jsonText(body).toUtf8());
    ASSERT_TRUE(reply.is_object() && reply.contains("access_token")) << reply.dump();
    token = fromStd(reply["access_token"].get<std::string>());
  }
  Json assign(qint64 invoice, int* status) {
    return call("POST", QStringLiteral("/rest/v1/rpc/assign_public_invoice_number"),
                jsonText(Json{{"p_invoice_id", invoice}}).toUtf8(), status);
  }
  // The invoice's stored number ("" for none) and the practice's counter (0 for none).
  std::pair<std::string, qint64> stored(qint64 invoice) {
    const Json inv = call("GET", QStringLiteral("/rest/v1/invoice?select=public_invoice_number&id=eq.%1").arg(invoice));
    const Json office = call("GET", QStringLiteral("/rest/v1/office?select=invoice_number_next&id=eq.%1").arg(account.officeId));
    EXPECT_TRUE(inv.is_array() && inv.size() == 1 && office.is_array() && office.size() == 1) << inv.dump() << office.dump();
    // The fallback covers a missing field; a stored null comes through as null, and the type
    // checks below turn both into an empty text or 0.
    const Json n = inv.is_array() && !inv.empty() ? inv[0].value("public_invoice_number", Json(nullptr)) : Json(nullptr);
    const Json c = office.is_array() && !office.empty() ? office[0].value("invoice_number_next", Json(nullptr)) : Json(nullptr);
    return {n.is_string() ? n.get<std::string>() : std::string(), c.is_number_integer() ? c.get<qint64>() : 0};
  }

  QTemporaryDir dir;
  backend::PracticeAccount account;
  QString anonKey, base, token;
  QList<qint64> invoices;
  QNetworkAccessManager nam;
};

TEST_F(InvoiceNumberCrashTest, AKillWhileANumberIsIssuedKeepsTheNumberAndTheCounterTogether) {
  qint64 expectedCounter = 1;  // the empty counter reads as 1
  int next = 0;
  // If the first kill loses the write, the counter still reads as 1, the repeat gives number 1 and
  // the expectation becomes 2. If the write survives, the counter must already be 2 and the repeat
  // leaves it there. Either way the second round starts from 2.
  for (const char* point : {"invoice-number-before-counter", "invoice-number-before-commit"}) {
    const qint64 invoice = invoices[next++];
    {
      KillableProcess server;
      ASSERT_TRUE(startServer(server, QString::fromLatin1(point))) << server.errorTail().toStdString();
      signIn();
      int status = -1;
      assign(invoice, &status);
      EXPECT_EQ(status, 0) << point << ": answered although killed";
      // The rest is meaningful only if the program really died at the point.
      ASSERT_EQ(server.wait(), KillableProcess::End::KilledAtPoint) << point;
    }
    KillableProcess again;
    ASSERT_TRUE(startServer(again, {})) << again.errorTail().toStdString();
    const auto [number, counter] = stored(invoice);
    if (number.empty()) {
      EXPECT_EQ(std::max<qint64>(counter, 1), expectedCounter) << point << ": the counter moved without a number";
    } else {
      EXPECT_EQ(counter, expectedCounter + 1) << point << ": a number without the counter moving";
      // The surviving number has used up the expected value.
      ++expectedCounter;
    }
    // Issued again after the restart: one number, the one the counter promised.
    int status = 0;
    const Json answer = assign(invoice, &status);
    ASSERT_EQ(status, 200) << answer.dump();
    const std::string text = answer.get<std::string>();
    if (number.empty()) {
      // Compares what follows the first hyphen, so a text ending in "-2" gives "2". Without a
      // hyphen, npos + 1 wraps to 0 and the whole text is compared.
      EXPECT_EQ(text.substr(text.find('-') + 1), std::to_string(expectedCounter)) << point;
      ++expectedCounter;
    } else {
      // Asking again for a numbered invoice must return the same number, not a fresh one.
      EXPECT_EQ(text, number);
    }
    // Holds for both branches: a fresh issue raises the counter by one, a repeated one leaves it
    // alone.
    EXPECT_EQ(stored(invoice).second, expectedCounter);
    again.process().kill();
    // Waits until the process has ended, so that the next round's program does not share the
    // folder with it.
    again.wait();
  }
}

}  // namespace
}  // namespace tolvane::crash
