// The reminder stage the server records on an invoice reaches the local
// file with the invoices' load, and a write of the invoice from this side
// never carries it back.
#include "../../data/tests/RepositoryFixture.h"

#include "data/repositories/EntityRepository.h"
#include "data/sync/RemoteLoad.h"
#include "db/SyncStateStore.h"
#include "model/Invoice.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

class InvoiceServerStageTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    stamps = std::make_unique<db::SyncStateRepository>(db::syncStateDao(*database));
    loader = std::make_unique<RemoteTableLoader>(*stamps);
  }
  bool loadInvoices() {
    return await(loader->loadTable(entities(), *entities().configForTable(QStringLiteral("invoice"))));
  }
  std::optional<Invoice> localInvoice(qint64 id) {
    for (const Invoice& i : db::invoiceDao(*database).findAll())
      if (i.id == id) return i;
    return std::nullopt;
  }

  std::unique_ptr<db::SyncStateRepository> stamps;
  std::unique_ptr<RemoteTableLoader> loader;
};

TEST_F(InvoiceServerStageTest, TheServersStageArrivesWithTheLoadAndIsNeverWrittenBack) {
  const qint64 patient =
      insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva@example.org"}});
  const qint64 id = insertBackend(
      "invoice", Json{{"patient_id", patient}, {"status", "issued"}, {"type", "prescription"}, {"total_cents", 9000},
                      {"public_invoice_number", "R2612-1"},
                      {"created_at", toStd(DateTime::now().addDays(-20).toUtc().toIso8601String())}, {"deleted", false}});
  ASSERT_TRUE(loadInvoices());
  ASSERT_TRUE(localInvoice(id));
  EXPECT_EQ(localInvoice(id)->dunningLevel, 0);
  EXPECT_FALSE(localInvoice(id)->lastReminderAt);

  // The server takes the first stage (as its run or a person's reminder does).
  const backend::HttpResult sent =
      fx.request("POST", QStringLiteral("/functions/v1/send_payment_reminder"),
                 jsonText(Json{{"invoice_id", id}}).toUtf8(), fx.signIn(fx.admin()));
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  const Invoice server = Invoice::fromJson(backendRow(QStringLiteral("invoice"), id));
  ASSERT_EQ(server.dunningLevel, 1);
  ASSERT_TRUE(server.lastReminderAt);

  ASSERT_TRUE(loadInvoices());
  const std::optional<Invoice> local = localInvoice(id);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->dunningLevel, 1);
  EXPECT_EQ(local->lastReminderAt, server.lastReminderAt);

  // A copy from before the stage carries none of it to the server; a write
  // of the invoice from here keeps the stage on both sides.
  Invoice stale = *local;
  stale.dunningLevel = 0;
  stale.lastReminderAt.reset();
  EXPECT_FALSE(stale.toJson().contains("dunning_level"));
  EXPECT_FALSE(stale.toJson().contains("last_reminder_at"));
  ASSERT_TRUE(await(entities().updateFields<Invoice>(
      id, Json{{"datev_exported_at", toStd(DateTime::now().toUtc().toIso8601String())}})));
  EXPECT_EQ(backendRow(QStringLiteral("invoice"), id).value("dunning_level", Json(0)), Json(1));
  EXPECT_EQ(localInvoice(id)->dunningLevel, 1);
  EXPECT_EQ(localInvoice(id)->lastReminderAt, server.lastReminderAt);
  EXPECT_TRUE(localInvoice(id)->datevExportedAt);
}

}  // namespace
}  // namespace tolvane
