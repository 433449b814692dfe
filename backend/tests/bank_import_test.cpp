// Statement imports of many bookings through the protocol: a large import
// in the client's batches of 500, every credit naming one invoice, is
// stored, matched and counted right; and an import that waits for its
// practice's lock holds up no other practice's reads; a booking is known
// by its practice's own bookings only.
#include "backend_fixture.h"

#include "engines/Sql.h"

#include <QTcpSocket>

#include <set>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::answerHead;
using tolvane::backend::testing::sendApart;
using tolvane::backend::testing::waitUntil;

namespace {

class BankImportTest : public BackendTest {
 protected:
  qint64 invoice(qint64 totalCents, const char* number) {
    const qint64 patient =
        fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "Muster"}})["id"].get<qint64>();
    return fx.backend()
        .insertRow("invoice", Json{{"office_id", fx.officeId()},
                                   {"patient_id", patient},
                                   {"total_cents", totalCents},
                                   {"status", "issued"},
                                   {"public_invoice_number", number}})["id"]
        .get<qint64>();
  }
  static Json record(int i, const QString& purpose) {
    return Json{{"hash", toStd(QStringLiteral("h-%1").arg(i))},
                {"amount", 1.0},
                {"booking_date", "2026-03-11"},
                {"purpose", toStd(purpose)}};
  }
  Json import(const Json& rows) {
    const HttpResult r = fx.request("POST", "/functions/v1/import_bank_transactions",
                                    jsonText(Json{{"rows", rows}}).toUtf8(), token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json();
  }
};

TEST_F(BankImportTest, TenThousandCreditsNamingOneInvoiceAreStoredMatchedAndCountedAcrossBatches) {
  constexpr int kRows = 10000;
  const qint64 inv = invoice(qint64(kRows) * 100, "R2603-7");
  const qint64 other = invoice(100, "R2603-8");
  for (int from = 0; from < kRows; from += 500) {
    Json rows = Json::array();
    for (int i = from; i < from + 500; ++i) rows.push_back(record(i, QStringLiteral("Rechnung R2603-7 Muster")));
    EXPECT_EQ(import(rows), (Json{{"ok", true}, {"inserted", 500}, {"duplicates", 0}, {"invalid", 0}})) << from;
  }
  // The first batch once more, with a booking named twice in the call and
  // one of the other invoice: only the last is new.
  Json again = Json::array();
  for (int i = 0; i < 498; ++i) again.push_back(record(i, QStringLiteral("R2603-7")));
  again.push_back(record(kRows, QStringLiteral("Zahlung zu R2603-8, danke")));
  again.push_back(record(kRows, QStringLiteral("R2603-8")));
  EXPECT_EQ(import(again), (Json{{"ok", true}, {"inserted", 1}, {"duplicates", 499}, {"invalid", 0}}));

  const Json stored = fx.backend().rows("bank_transaction");
  ASSERT_EQ(stored.size(), size_t(kRows + 1));
  int mismatched = 0;
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(stored[size_t(i)]["matched_invoice_id"], Json(inv)) << i;
    if (stored[size_t(i)]["matching_status"] == Json("amount_mismatch")) ++mismatched;
  }
  // Each booking's status is the net with it included: only the one that
  // reached the total matches it.
  EXPECT_EQ(mismatched, kRows - 1);
  EXPECT_EQ(stored[size_t(kRows - 1)]["matching_status"], Json("matched"));
  EXPECT_EQ(stored[size_t(kRows)]["matched_invoice_id"], Json(other));
  EXPECT_EQ(stored[size_t(kRows)]["matching_status"], Json("matched"));
  for (const Json& row : fx.backend().rows("invoice")) EXPECT_EQ(row["status"], Json("paid")) << row["id"];
}

// A call's bookings are written together; each is stored as a write of its
// own would store it: its own id in the statement's order, its history
// row, its status by the net with it included, the invoice paid at the
// booking that reaches its total.
TEST_F(BankImportTest, ACallsBookingsAreStoredEachWithItsIdHistoryAndStatusAsOneByOne) {
  const qint64 inv = invoice(300, "R2603-9");
  const Json rows = Json::array({record(1, QStringLiteral("R2603-9")), record(2, QStringLiteral("Miete")),
                                 record(3, QStringLiteral("R2603-9")), record(3, QStringLiteral("R2603-9")),
                                 record(4, QStringLiteral("R2603-9")), record(5, QStringLiteral("R2603-9"))});
  EXPECT_EQ(import(rows), (Json{{"ok", true}, {"inserted", 5}, {"duplicates", 1}, {"invalid", 0}}));
  const Json stored = fx.backend().rows("bank_transaction");
  ASSERT_EQ(stored.size(), 5u);
  struct Expected {
    const char* hash;
    Json invoice;
    const char* status;
  };
  const Expected expected[] = {{"h-1", Json(inv), "amount_mismatch"},
                               {"h-2", Json(), "unmatched"},
                               {"h-3", Json(inv), "amount_mismatch"},
                               {"h-4", Json(inv), "matched"},
                               {"h-5", Json(inv), "amount_mismatch"}};
  std::set<qint64> ids;
  qint64 previous = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(expected[i].hash);
    const Json& row = stored[i];
    EXPECT_EQ(row["hash"], Json(expected[i].hash));
    EXPECT_EQ(row.value("matched_invoice_id", Json()), expected[i].invoice);
    EXPECT_EQ(row["matching_status"], Json(expected[i].status));
    EXPECT_GT(row["id"].get<qint64>(), previous);
    previous = row["id"].get<qint64>();
    ids.insert(previous);
  }
  EXPECT_EQ(fx.backend().row("invoice", inv)["status"], Json("paid"));
  // One history row for each booking's insert, and the invoice's change.
  std::multiset<qint64> inserted;
  std::set<qint64> historyIds;
  int invoiceChanges = 0;
  for (const Json& h : fx.backend().rows("audit_log")) {
    historyIds.insert(h["id"].get<qint64>());
    if (h["table_name"] == Json("bank_transaction") && h["operation"] == Json("insert"))
      inserted.insert(h["record_id"].get<qint64>());
    if (h["table_name"] == Json("invoice") && h["operation"] == Json("update") && h["record_id"] == Json(inv))
      ++invoiceChanges;
  }
  EXPECT_EQ(inserted, (std::multiset<qint64>(ids.begin(), ids.end())));
  EXPECT_EQ(invoiceChanges, 1);
  EXPECT_EQ(historyIds.size(), fx.backend().rows("audit_log").size());
  // The next write of a booking takes an id after the call's.
  const Json later = fx.backend().insertRow("bank_transaction", Json{{"office_id", fx.officeId()}, {"hash", "h-9"}, {"amount", 1.0}});
  EXPECT_GT(later["id"].get<qint64>(), previous);
}

// Whether a booking is known is a question of the practice's own
// bookings: another practice's, of the same hashes, make none of them
// known, and a call's bookings are found known beside new ones whatever
// their order.
TEST_F(BankImportTest, ABookingIsKnownByItsPracticesOwnBookingsOnly) {
  Json first = Json::array();
  for (int i = 0; i < 3; ++i) first.push_back(record(i, QStringLiteral("Überweisung")));
  EXPECT_EQ(import(first), (Json{{"ok", true}, {"inserted", 3}, {"duplicates", 0}, {"invalid", 0}}));

  const PracticeAccount otherPractice =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString second = fx.signIn(otherPractice);
  Json mixed = Json::array({record(4, QStringLiteral("neu")), record(1, QStringLiteral("schon da")),
                            record(5, QStringLiteral("neu")), record(2, QStringLiteral("schon da"))});
  const HttpResult there = fx.request("POST", QStringLiteral("/functions/v1/import_bank_transactions"),
                                      jsonText(Json{{"rows", mixed}}).toUtf8(), second);
  ASSERT_EQ(there.status, 200) << there.body.toStdString();
  EXPECT_EQ(there.json(), (Json{{"ok", true}, {"inserted", 4}, {"duplicates", 0}, {"invalid", 0}}));

  EXPECT_EQ(import(mixed), (Json{{"ok", true}, {"inserted", 2}, {"duplicates", 2}, {"invalid", 0}}));
  std::multiset<std::string> hashes;
  for (const Json& row : fx.backend().rows("bank_transaction"))
    if (row["office_id"] == Json(fx.officeId())) hashes.insert(row["hash"].get<std::string>());
  EXPECT_EQ(hashes, (std::multiset<std::string>{"h-0", "h-1", "h-2", "h-4", "h-5"}));
}

TEST_F(BankImportTest, AnImportWaitingForItsPracticesLockHoldsUpNoOtherPracticesRead) {
  const PracticeAccount otherPractice =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString second = fx.signIn(otherPractice);
  ASSERT_EQ(fx.request("POST", QStringLiteral("/rest/v1/room"), jsonText(Json{{"name", "Raum B"}}).toUtf8(), second)
                .status,
            201);
  Json rows = Json::array();
  for (int i = 0; i < 500; ++i) rows.push_back(record(i, QStringLiteral("Überweisung")));

  // Another session holds what the import needs: the file's write lock, or
  // the practice's on PostgreSQL.
  SqlDb outside;
  fx.openDatabase(outside);
  outside.setWriteScope(fx.officeId());
  outside.begin();
  const std::unique_ptr<QTcpSocket> held =
      sendApart(fx, "POST", QStringLiteral("/functions/v1/import_bank_transactions"),
                jsonText(Json{{"rows", rows}}).toUtf8(), token);

  const HttpResult read = fx.request("GET", QStringLiteral("/rest/v1/room?select=name"), {}, second);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  EXPECT_EQ(read.json(), (Json::array({Json{{"name", "Raum B"}}}))) << read.body.toStdString();
  EXPECT_EQ(held->bytesAvailable(), 0) << "the import was answered while its lock was held";

  outside.rollback();
  const QByteArray answer = answerHead(*held, 30000);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
  EXPECT_EQ(fx.backend().rows("bank_transaction").size(), 500u);
}

}  // namespace
