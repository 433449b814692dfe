// The local backend killed with SIGKILL while it cancels an issued invoice,
// once the cancellation invoice and its items are written and once
// everything waits for the commit: started again, the invoice is either
// cancelled with exactly one cancellation invoice, its appointment billable
// and the counter moved, or untouched with no cancellation invoice at all;
// and it can then be cancelled (again refused once it is).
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

// Fills a data folder in-process with issued invoices, then drives the backend program on it over
// HTTP through a kill, a restart and a comparison. startServer must come before any request
// because it sets the address, and signIn before the requests that need a session. The token stays
// in the fixture, so the restarted program is asked with the session its killed predecessor
// granted. What stored reads back decides which of the two outcomes a round is held to.
class InvoiceCancelCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend::LocalBackendOptions options;
    options.dataDir = dir.path();
    options.fastPasswordHashing = true;
    // This backend lives only until SetUp returns, so it is gone before the program opens the same
    // folder.
    backend::LocalBackend setUp(options);
    setUp.start();
    account = setUp.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    anonKey = setUp.anonKey();
    const qint64 patient =
        setUp.insertRow("patient", Json{{"office_id", account.officeId}, {"first_name", "Eva"}})["id"].get<qint64>();
    // One pair per kill point: the test takes them by position, so a further point needs a further
    // pair.
    for (int i = 0; i < 2; ++i) {
      // Starts as not billable, so that a cancellation which releases the appointment shows as a
      // change.
      const qint64 appointment = setUp.insertRow("appointment", Json{{"office_id", account.officeId}, {"patient_id", patient},
                                                                     {"non_billable", true}})["id"].get<qint64>();
      const qint64 id = setUp.insertRow("invoice", Json{{"office_id", account.officeId}, {"patient_id", patient},
                                                        {"status", "issued"}, {"total_cents", 100},
                                                        {"public_invoice_number", toStd(QStringLiteral("R0001-%1").arg(i + 1))}})
                            ["id"].get<qint64>();
      // The item holds the appointment's id and the invoice row does not, so this row is what ties
      // the two together.
      setUp.insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", account.officeId}, {"quantity", 1},
                                           {"unit_price_cents", 100}, {"total_cents", 100}, {"appointment_id", appointment}});
      cases << std::pair{id, appointment};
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
    // The reply arrives through this loop, and so does the harness's socket notifier: while the
    // request hangs at the kill point, the loop lets the harness notice it and kill the program,
    // which ends the reply.
    loop.exec();
    // Without an HTTP answer the attribute is unset and converts to 0, which is how the test
    // recognises a dropped connection.
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Json out = parseJsonText(QString::fromUtf8(reply->readAll())).value_or(Json());
    reply->deleteLater();
    return out;
  }
  void signIn() {
    token.clear();
    const Json body{{"email", toStd(account.email)}, {"password", toStd(account.password)}};
    const Json reply = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), jsonText(body).toUtf8());
    ASSERT_TRUE(reply.is_object() && reply.contains("access_token")) << reply.dump();
    token = fromStd(reply["access_token"].get<std::string>());
  }
  Json cancel(qint64 invoice, int* status) {
    return call("POST", QStringLiteral("/rest/v1/rpc/cancel_invoice"), jsonText(Json{{"p_invoice_id", invoice}}).toUtf8(),
                status);
  }
  // The default status is empty, so an invoice that could not be read matches neither "cancelled"
  // nor "issued".
  struct Stored {
    std::string status;
    int stornos = 0;
    bool billable = false;
    qint64 counter = 0;
  };
  Stored stored(qint64 invoice, qint64 appointment) {
    Stored s;
    const Json inv = call("GET", QStringLiteral("/rest/v1/invoice?select=status&id=eq.%1").arg(invoice));
    const Json stornos = call("GET", QStringLiteral("/rest/v1/invoice?select=id,notes&type=eq.storno"));
    const Json appt = call("GET", QStringLiteral("/rest/v1/appointment?select=non_billable&id=eq.%1").arg(appointment));
    const Json office = call("GET", QStringLiteral("/rest/v1/office?select=invoice_number_next&id=eq.%1").arg(account.officeId));
    EXPECT_TRUE(inv.is_array() && inv.size() == 1 && appt.is_array() && appt.size() == 1) << inv.dump() << appt.dump();
    if (inv.is_array() && !inv.empty()) s.status = inv[0].value("status", std::string());
    // The link is found as text: for invoice 7 the notes must contain "cancels_invoice_id":7, with
    // no space after the colon.
    for (const Json& row : stornos.is_array() ? stornos : Json::array())
      if (row.value("notes", std::string()).find("\"cancels_invoice_id\":" + std::to_string(invoice)) != std::string::npos)
        ++s.stornos;
    // Only an explicit false counts; a missing or null flag leaves the appointment not billable.
    if (appt.is_array() && !appt.empty()) s.billable = appt[0].value("non_billable", Json(true)) == Json(false);
    const Json c = office.is_array() && !office.empty() ? office[0].value("invoice_number_next", Json(nullptr)) : Json(nullptr);
    // An empty counter counts as 1, so a first cancellation has to bring it from 1 to 2 and the
    // plus-one check holds there too.
    s.counter = c.is_number_integer() ? c.get<qint64>() : 1;
    return s;
  }

  QTemporaryDir dir;
  backend::PracticeAccount account;
  QString anonKey, base, token;
  QList<std::pair<qint64, qint64>> cases;
  QNetworkAccessManager nam;
};

TEST_F(InvoiceCancelCrashTest, AKillWhileAnInvoiceIsCancelledLeavesAllOrNothing) {
  int next = 0;
  for (const char* point : {"invoice-cancel-before-source", "invoice-cancel-before-commit"}) {
    const auto [invoice, appointment] = cases[next++];
    qint64 counterBefore = 0;
    {
      KillableProcess server;
      ASSERT_TRUE(startServer(server, QString::fromLatin1(point))) << server.errorTail().toStdString();
      signIn();
      // Read afresh in each round, because the previous one may have raised the counter.
      counterBefore = stored(invoice, appointment).counter;
      int status = -1;
      cancel(invoice, &status);
      EXPECT_EQ(status, 0) << point << ": answered although killed";
      // Ends the test if the point was not reached, as the checks below would then say nothing
      // about a kill.
      ASSERT_EQ(server.wait(), KillableProcess::End::KilledAtPoint) << point;
    }
    KillableProcess again;
    ASSERT_TRUE(startServer(again, {})) << again.errorTail().toStdString();
    const Stored after = stored(invoice, appointment);
    // Either outcome is accepted, but status, cancellation invoice, appointment and counter must
    // all agree on it.
    if (after.status == "cancelled") {
      EXPECT_EQ(after.stornos, 1) << point;
      EXPECT_TRUE(after.billable) << point;
      EXPECT_EQ(after.counter, counterBefore + 1) << point;
    } else {
      EXPECT_EQ(after.status, "issued") << point;
      EXPECT_EQ(after.stornos, 0) << point << ": a cancellation invoice beside an invoice still issued";
      EXPECT_FALSE(after.billable) << point;
      EXPECT_EQ(after.counter, counterBefore) << point;
      int status = 0;
      const Json answer = cancel(invoice, &status);
      EXPECT_EQ(status, 200) << answer.dump();
    }
    // By either branch the invoice is cancelled now, so another request must be refused and add no
    // second cancellation invoice.
    int status = 0;
    cancel(invoice, &status);
    EXPECT_EQ(status, 409) << point;
    EXPECT_EQ(stored(invoice, appointment).stornos, 1) << point;
    again.process().kill();
    again.wait();
  }
}

}  // namespace
}  // namespace tolvane::crash
