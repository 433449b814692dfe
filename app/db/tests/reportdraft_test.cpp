/*
 * Checks that report drafts are kept per appointment in the database and not in the store object,
 * and that their text is not legible in the database file. Each test opens a database with a key
 * in a temporary directory of its own.
 */
#include "db/AppDatabase.h"
#include "db/ReportDraftStore.h"
#include "keyfile_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

class ReportDraftStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(schema183Source());
    db_->open(path(), kAppKey);
  }
  QString path() const { return dir_.filePath(QStringLiteral("app_database.db")); }
  QTemporaryDir dir_;
  // Declared after dir_ and so destroyed before it: the database goes before its directory.
  std::unique_ptr<AppDatabase> db_;
};

TEST_F(ReportDraftStoreTest, ADraftIsKeptPerAppointmentAsTypedAndBlanksRemoveIt) {
  ReportDraftStore store(*db_);
  EXPECT_EQ(store.loadReportDraft(4711), std::nullopt);
  store.saveReportDraft(4711, QStringLiteral("  Mobilisation LWS\n"));
  store.saveReportDraft(4712, QStringLiteral("Andere"));
  store.saveReportDraft(4711, QStringLiteral("  Mobilisation LWS, besser\n"));
  ReportDraftStore again(*db_);
  EXPECT_EQ(again.loadReportDraft(4711), QStringLiteral("  Mobilisation LWS, besser\n"));
  // White space alone counts as no draft: saving it removes the draft of 4711 and leaves that of
  // 4712.
  again.saveReportDraft(4711, QStringLiteral(" \n "));
  EXPECT_EQ(again.loadReportDraft(4711), std::nullopt);
  EXPECT_EQ(again.loadReportDraft(4712), QStringLiteral("Andere"));
  again.clearReportDraft(4712);
  EXPECT_EQ(again.loadReportDraft(4712), std::nullopt);
}

TEST_F(ReportDraftStoreTest, ClearingAllDraftsEmptiesTheTable) {
  ReportDraftStore store(*db_);
  store.saveReportDraft(1, QStringLiteral("a"));
  store.saveReportDraft(2, QStringLiteral("b"));
  store.clearReportDrafts();
  EXPECT_EQ(store.loadReportDraft(1), std::nullopt);
  EXPECT_EQ(store.loadReportDraft(2), std::nullopt);
}

TEST_F(ReportDraftStoreTest, TheDraftIsNotReadableInTheFileWithoutTheKey) {
  const QString marker = QStringLiteral("Kniegelenk-Befund-Entwurf-XYZ");
  ReportDraftStore store(*db_);
  store.saveReportDraft(9, marker);
  // Destroys the database object before its file is read. The store still refers to it and must
  // not be used from here on.
  db_.reset();
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_FALSE(bytes.contains(marker.toUtf8()));
  EXPECT_FALSE(bytes.contains("report_draft"));
}

}  // namespace
