// The institution codes billing sends on, checked by the server for every
// user's write: the practice's IK, an accident insurer's IK and the cost
// bearer of a statutory billing run. A wrong check digit is refused as a
// wrong length is; an unchanged stored value, null and an empty text pass.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;

namespace {

class InstitutionCodeRulesTest : public BackendTest {
 protected:
  HttpResult patch(const QString& table, qint64 id, const Json& fields) {
    return send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table).arg(id), fields, token);
  }
  HttpResult post(const QString& table, const Json& row) { return send("POST", "/rest/v1/" + table, row, token); }
  Json run(const Json& insurerIk, int transferNumber) const {
    return Json{{"office_id", fx.officeId()},      {"created_at", "2026-01-05T10:00:00.000Z"},
                {"status", "created"},             {"deleted", false},
                {"recipient_ik", "109900001"},     {"transfer_number", transferNumber},
                {"prescription_ids", Json::array({"1"})}, {"insurer_name", "AOK"},
                {"insurer_ik", insurerIk}};
  }
};

struct Case {
  Json ik;
  int status;
};
const Case kCases[] = {
    {"108310400", 200}, {"101575519", 200}, {nullptr, 200}, {"", 200},
    {"461234567", 400},  // the check digit would be 1
    {"108310401", 400},  // last digit mistyped
    {"10831040", 400},   // eight digits
    {"10831040X", 400},  {Json(108310400), 400},
};

TEST_F(InstitutionCodeRulesTest, ThePracticesIkNeedsItsCheckDigit) {
  for (const Case& c : kCases) {
    const HttpResult r = patch("office", fx.officeId(), Json{{"ik", c.ik}});
    EXPECT_EQ(r.status, c.status) << c.ik.dump() << " " << r.body.toStdString();
    if (c.status == 400) EXPECT_EQ(r.json()["code"], Json("23514")) << c.ik.dump();
  }
  // An IK stored before the check does not stop other changes of the row.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"ik", "461234567"}});
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"name", "Praxis am See"}}).status, 200);
  EXPECT_EQ(patch("office", fx.officeId(), Json{{"ik", "461234567"}, {"phone_number", "0431 123456"}}).status, 200);
}

TEST_F(InstitutionCodeRulesTest, AccidentInsurersAndBillingRunsNeedTheirCheckDigit) {
  int transfer = 1;
  for (const Case& c : kCases) {
    const HttpResult insurer = post("accident_insurer", Json{{"office_id", fx.officeId()}, {"name", "BG"}, {"ik", c.ik}});
    EXPECT_EQ(insurer.status, c.status == 200 ? 201 : 400) << c.ik.dump() << " " << insurer.body.toStdString();
    const HttpResult billing = post("gkv_billing_run", run(c.ik, transfer++));
    EXPECT_EQ(billing.status, c.status == 200 ? 201 : 400) << c.ik.dump() << " " << billing.body.toStdString();
  }
  // A run's cost bearer changed afterwards is checked as well.
  const Json stored = post("gkv_billing_run", run("108310400", 99)).json()[0];
  EXPECT_EQ(patch("gkv_billing_run", stored["id"].get<qint64>(), Json{{"insurer_ik", "108310401"}}).status, 400);
}

}  // namespace
