/*
 * Writes ids of seen invoices through one store object and reads them back through a second one on
 * the same database, so the compared values come from the table and not from the first object's
 * memory. Row counts and raw SQL look at the table behind the store's back. Each test starts on an
 * empty database file of its own.
 */
#include "db/AppDatabase.h"
#include "db/InvoiceSeenStateStore.h"
#include "keyfile_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

class InvoiceSeenStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(schema183Source());
    db_->open(dir_.filePath(QStringLiteral("app_database.db")), kAppKey);
  }
  qint64 rowCount() {
    return std::get<qint64>(db_->database().query(QStringLiteral("SELECT count(*) FROM invoice_seen_state"))[0].at(0));
  }
  // Declared before db_ and so destroyed after it: the database is closed before its directory is
  // removed.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

TEST_F(InvoiceSeenStateTest, BucketsSurviveANewStoreAndAreWrittenOnlyWhenChanged) {
  {
    InvoiceSeenStateStore store(*db_);
    EXPECT_EQ(store.load(), InvoiceSeenState{});
    store.writeCompletedPaid({3, 1});
    store.writeAbrechenbar({7}, {8, 9});
    store.writeCompletedPaid({1, 3});  // unchanged: no write
    // One row for the paid bucket and two for the abrechenbar call; the waiting bucket, never
    // written, has none.
    EXPECT_EQ(rowCount(), 3);
  }
  InvoiceSeenStateStore again(*db_);
  const auto& s = again.load();
  EXPECT_EQ(s.completedPaidInvoices, (QSet<qint64>{1, 3}));
  EXPECT_EQ(s.abrechenbarCompleted, (QSet<qint64>{7}));
  EXPECT_EQ(s.abrechenbarStale, (QSet<qint64>{8, 9}));
  EXPECT_TRUE(s.waitingForPaymentOpenInvoices.isEmpty());
  const auto json = db_->database().query(
      QStringLiteral("SELECT seen_ids_json FROM invoice_seen_state WHERE bucket_key = 'completed_paid_invoices'"));
  // The ids went in as {3, 1}. A QSet has no fixed order, so the text is only predictable because
  // the ids are stored ascending.
  EXPECT_EQ(json[0].at(0), SqlValue{QStringLiteral("[1,3]")});
}

TEST_F(InvoiceSeenStateTest, WritingABucketTwiceKeepsOneRowWithTheLaterIds) {
  InvoiceSeenStateStore store(*db_);
  store.writeWaitingForPaymentOpen({1});
  store.writeWaitingForPaymentOpen({2});
  EXPECT_EQ(rowCount(), 1);
  InvoiceSeenStateStore again(*db_);
  EXPECT_EQ(again.load().waitingForPaymentOpenInvoices, (QSet<qint64>{2}));
}

TEST_F(InvoiceSeenStateTest, ClearForgetsEverythingAndUnreadableRowsReadAsEmpty) {
  InvoiceSeenStateStore store(*db_);
  store.writeCompletedPaid({1});
  // The text is not JSON, and it goes in past the store, so only a newly made store meets it.
  db_->database().exec(QStringLiteral(
      "INSERT OR REPLACE INTO invoice_seen_state VALUES ('abrechenbar_stale', 'kaputt', 0)"));
  InvoiceSeenStateStore reread(*db_);
  EXPECT_TRUE(reread.load().abrechenbarStale.isEmpty());
  InvoiceSeenState published;
  auto sub = reread.changes().listen([&](const InvoiceSeenState& s) { published = s; });
  reread.clear();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(reread.state(), InvoiceSeenState{});
  EXPECT_EQ(published, InvoiceSeenState{});
}

}  // namespace
