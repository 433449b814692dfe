// Patients' feedback as the messages page reads and hides it, against the
// local backend: the practice's rows newest first, a hidden row gone, and
// one hiding request per row at a time.

#include "communication/page/PatientFeedback.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/client/FunctionsClient.h"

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

}  // namespace
}  // namespace tolvane::communication
