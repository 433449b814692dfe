/*
 * Drives the history model and the service without a backend. A fake page source records each call
 * and answers with rows by offset or with a failure; the tests then read the model's state.
 * Loading is asynchronous, so start() or loadPage() must be followed by settle() before the state
 * is checked. The service tests pass a null client and cover the cases that are decided before a
 * request.
 */
#include "history/AuditService.h"
#include "history/ChangeHistoryModel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

// A page source whose answers the test sets: the rows of each offset, or a
// failure.
struct FakePages {
  struct Call {
    qint64 offset;
    std::optional<qint64> recordId;
    std::optional<QString> table;
  };
  // Shared, because sources() copies the pointers into its callback: a test can change sizes or
  // the failure flag after the model is built and still see its calls.
  std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
  std::shared_ptr<QHash<qint64, int>> sizes = std::make_shared<QHash<qint64, int>>();
  std::shared_ptr<bool> failing = std::make_shared<bool>(false);

  HistorySources sources() const {
    HistorySources s;
    auto c = calls;
    auto n = sizes;
    auto f = failing;
    s.fetchPage = [c, n, f](qint64 offset, std::optional<qint64> recordId,
                            std::optional<QString> table) -> QCoro::Task<QList<AuditEntry>> {
      // Recorded before the failure check, so a failed request counts as a call too.
      c->append(Call{offset, recordId, table});
      // The co_return below makes this a coroutine, so the exception is kept in the task and
      // surfaces where the task is awaited.
      if (*f) throw std::runtime_error("backend down");
      QList<AuditEntry> out;
      // An offset without a set size counts as 0 and gives an empty page.
      for (int i = 0; i < n->value(offset); ++i) {
        AuditEntry e;
        e.recordId = offset + i;
        e.operation = QStringLiteral("insert");
        out << e;
      }
      co_return out;
    };
    s.therapistNames = []() -> QCoro::Task<TherapistNames> { co_return TherapistNames{{3, "Eva Berg"}}; };
    return s;
  }
};

void settle() {
  // One pass may only queue the next step of a chain, so the loop runs ten. That is enough for
  // fakes that wait for nothing, not for real requests.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

TEST(ChangeHistoryModelTest, PagesOfFiftyNewestFirstWithTheirPager) {
  FakePages pages;
  (*pages.sizes)[0] = 50;
  (*pages.sizes)[50] = 50;
  (*pages.sizes)[100] = 0;
  ChangeHistoryModel model(pages.sources(), std::nullopt, std::nullopt);
  EXPECT_TRUE(model.state().loading);
  EXPECT_TRUE(pages.calls->isEmpty()) << "nothing loads before start";
  model.start();
  settle();
  ASSERT_EQ(pages.calls->size(), 1);
  EXPECT_EQ(pages.calls->at(0).offset, 0);
  EXPECT_FALSE(pages.calls->at(0).recordId);
  EXPECT_FALSE(pages.calls->at(0).table);
  EXPECT_FALSE(model.state().loading);
  EXPECT_EQ(model.state().entries.size(), 50);
  EXPECT_EQ(model.state().therapistNames.value(3), QStringLiteral("Eva Berg"));
  // The source reports no total; a full page of 50 is what suggests another one.
  EXPECT_TRUE(model.hasNextPage());
  EXPECT_TRUE(model.showsPager());

  // Pages count from 0, so page 2 starts at 2 × 50 = 100.
  model.loadPage(2);
  settle();
  EXPECT_EQ(pages.calls->last().offset, 100);
  EXPECT_EQ(model.state().page, 2);
  EXPECT_TRUE(model.state().entries.isEmpty());
  EXPECT_FALSE(model.hasNextPage());
  EXPECT_TRUE(model.showsPager()) << "an empty later page still offers the way back";
}

TEST(ChangeHistoryModelTest, AFailedPageKeepsTheShownOneAndRetryLoadsIt) {
  FakePages pages;
  (*pages.sizes)[0] = 50;
  ChangeHistoryModel model(pages.sources(), QStringLiteral("patient"), 9);
  model.start();
  settle();
  EXPECT_EQ(pages.calls->at(0).recordId, 9);
  EXPECT_EQ(pages.calls->at(0).table, QStringLiteral("patient"));
  *pages.failing = true;
  // Asks for page 1 at offset 50. The failure leaves page 0 and its 50 rows in the state beside
  // the error.
  model.loadPage(model.state().page + 1);
  settle();
  EXPECT_EQ(model.state().error, QString::fromUtf8(kHistoryLoadError));
  EXPECT_EQ(model.state().page, 0);
  EXPECT_EQ(model.state().entries.size(), 50);
  *pages.failing = false;
  // The failed load did not move the page number, so this asks for offset 0 again, and its success
  // clears the error.
  model.loadPage(model.state().page);
  settle();
  EXPECT_EQ(pages.calls->last().offset, 0);
  EXPECT_FALSE(model.state().error);
}

TEST(ChangeHistoryModelTest, RowsOpenTheirRecordOnlyInTheWholeHistory) {
  FakePages pages;
  AuditEntry e;
  e.tableName = QStringLiteral("patient");
  e.recordId = 4;
  AuditEntry other = e;
  // Differs from the first entry in the table alone, so the refusal below rests on the table.
  other.tableName = QStringLiteral("room");
  AuditEntry noId = e;
  noId.recordId.reset();
  ChangeHistoryModel whole(pages.sources(), std::nullopt, std::nullopt);
  EXPECT_TRUE(whole.rowOpensRecord(e));
  EXPECT_FALSE(whole.rowOpensRecord(other));
  EXPECT_FALSE(whole.rowOpensRecord(noId));
  ChangeHistoryModel record(pages.sources(), QStringLiteral("patient"), 4);
  // The same entry opens in the whole history; a model bound to one record does not offer it.
  EXPECT_FALSE(record.rowOpensRecord(e));
}

TEST(AuditServiceTest, AOneSidedRecordFilterFailsWithoutARequest) {
  int officeAsked = 0;
  AuditService service(nullptr, [&officeAsked]() -> std::optional<qint64> {
    ++officeAsked;
    return 1;
  });
  HistorySources s;
  // Holds the service by reference, so the service is declared before the models that call it and
  // outlives them.
  s.fetchPage = [&service](qint64 offset, std::optional<qint64> recordId, std::optional<QString> table) {
    return service.fetchPage(offset, recordId, std::move(table));
  };
  // The first round gives a table without a record, the second a record without a table.
  for (const auto& [table, id] : {std::pair<std::optional<QString>, std::optional<qint64>>{QStringLiteral("patient"),
                                                                                           std::nullopt},
                                  {std::nullopt, 5}}) {
    ChangeHistoryModel model(s, table, id);
    model.start();
    settle();
    EXPECT_EQ(model.state().error, QStringLiteral("Historie konnte nicht geladen werden."));
    EXPECT_TRUE(model.state().entries.isEmpty());
  }
  // The practice was not even asked for, so the check of the pair comes before it.
  EXPECT_EQ(officeAsked, 0);
}

TEST(AuditServiceTest, NoPracticeGivesAnEmptyPage) {
  // Having no practice is an empty history and not an error.
  AuditService service(nullptr, []() -> std::optional<qint64> { return std::nullopt; });
  // The source of therapist names stays unset, and the load still ends without an error.
  HistorySources s;
  s.fetchPage = [&service](qint64 offset, std::optional<qint64> recordId, std::optional<QString> table) {
    return service.fetchPage(offset, recordId, std::move(table));
  };
  ChangeHistoryModel model(s, std::nullopt, std::nullopt);
  model.start();
  settle();
  EXPECT_FALSE(model.state().error);
  EXPECT_TRUE(model.state().entries.isEmpty());
}

}  // namespace
}  // namespace tolvane::history
