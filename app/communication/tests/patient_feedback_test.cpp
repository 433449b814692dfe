// Patients' feedback as the messages page reads and hides it, against the
// local backend: the practice's rows newest first, a hidden row gone, and
// one hiding request per row at a time.

#include "communication/page/PatientFeedback.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/client/FunctionsClient.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;

class PatientFeedbackTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
  void submit(const char* text) {
    const FunctionResponse r = await(invokeEdgeFunction(&client, QStringLiteral("submit_patient_review_feedback"),
                                                        Json{{"office_id", office()}, {"message", text}}));
    ASSERT_EQ(r.status, 200);
  }
};

TEST_F(PatientFeedbackTest, RowsAreReadAndHiddenOneRequestAtATime) {
  submit("Sehr freundlich");
  submit("Lange Wartezeit");
  PatientFeedbackList list(&client);
  QList<PatientReviewFeedback> rows = await(list.load());
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].message, QStringLiteral("Lange Wartezeit"));  // newest first

  QCoro::Task<bool> first = list.hide(rows[0].id);
  EXPECT_TRUE(list.isHiding(rows[0].id));
  EXPECT_FALSE(await(list.hide(rows[0].id)));  // a second press sends nothing
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_FALSE(list.isHiding(rows[0].id));
  rows = await(list.load());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].message, QStringLiteral("Sehr freundlich"));
  EXPECT_FALSE(await(list.hide(999999)));  // no such row
}

// The page reads the 200 newest rows that are not hidden: the server
// leaves the hidden ones out before it counts (so hidden newest rows do
// not shorten the list), and a row stored without the flag counts as shown.
TEST_F(PatientFeedbackTest, TheTwoHundredNewestShownRowsAreRead) {
  const QDateTime first(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  QList<Json> rows;
  for (int i = 0; i < 210; ++i) {
    Json row{{"message", toStd(QStringLiteral("Nr. %1").arg(i))},
             {"created_at", toStd(first.addSecs(60 * i).toString(Qt::ISODateWithMs))}};
    if (i >= 205) row["deleted"] = true;  // the five newest are hidden
    else if (i % 2 == 1) row["deleted"] = false;
    rows << row;
  }
  insertBackendRows(QStringLiteral("patient_review_feedback"), rows);

  const QList<PatientReviewFeedback> read = await(PatientFeedbackList(&client).load());
  ASSERT_EQ(read.size(), PatientFeedbackList::kMostShown);
  EXPECT_EQ(read.first().message, QStringLiteral("Nr. 204"));
  EXPECT_EQ(read.last().message, QStringLiteral("Nr. 5"));
  for (qsizetype i = 1; i < read.size(); ++i) EXPECT_TRUE(read[i].createdAt.isBefore(read[i - 1].createdAt)) << i;
}

}  // namespace
}  // namespace tolvane::communication
