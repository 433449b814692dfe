// Merging a duplicate patient through the protocol: its rows move to the
// kept patient, the kept patient's empty columns are filled, the duplicate
// is soft-deleted; therapists, other practices and a patient merged into
// itself are refused.
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Sets up patients and their dependent rows directly in the backend, merges through the rpc path
// with a user's token, and reads the rows back directly. The answer therefore shows who may merge,
// and the stored rows show what the merge did. In the calls the first id is the patient that goes
// and the second the one that stays.
class MergePatientsTest : public BackendTest {
 protected:
  // Puts the row into the fixture's own practice, whatever the fields say, and returns it as
  // stored, with its id.
  Json patient(const Json& fields) {
    Json row = fields;
    row["office_id"] = fx.officeId();
    return fx.backend().insertRow(QStringLiteral("patient"), row);
  }
  // Walks through the table's rows and gives a null value when the id is not among them.
  Json stored(const QString& table, qint64 id) {
    for (const Json& r : fx.backend().rows(table))
      if (r.value("id", Json()) == Json(id)) return r;
    return nullptr;
  }
  HttpResult merge(qint64 source, qint64 target, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/rpc/merge_patients"), Json{{"p_source", source}, {"p_target", target}},
                tok);
  }
};

TEST_F(MergePatientsTest, TheDuplicatesRowsMoveItsValuesFillGapsAndItIsDeleted) {
  // Covers three situations: a phone number that differs from the twin's, a city that is present
  // but blank, and a doctor that is not set at all.
  const Json kept = patient({{"first_name", "Eva"}, {"last_name", "Meier"}, {"phone_number", "030 1"}, {"city", ""}});
  const Json twin = patient({{"first_name", "Eva"},
                             {"last_name", "Meier"},
                             {"phone_number", "0170 9"},
                             {"city", "Berlin"},
                             {"doctor", "Dr. Roth"}});
  const qint64 keptId = kept["id"].get<qint64>(), twinId = twin["id"].get<qint64>();
  // The appointment below refers to a therapist, so one is created first.
  const Json therapist = fx.backend().insertRow(QStringLiteral("therapist"), Json{{"office_id", fx.officeId()}});
  const Json prescription =
      fx.backend().insertRow(QStringLiteral("prescription"), Json{{"office_id", fx.officeId()}, {"patient_id", twinId}});
  const Json appointment = fx.backend().insertRow(QStringLiteral("appointment"),
                                                  Json{{"office_id", fx.officeId()},
                                                       {"patient_id", twinId},
                                                       {"therapist_id", therapist["id"]},
                                                       {"start", "2026-05-04T09:00:00"},
                                                       {"end", "2026-05-04T09:30:00"}});
  const auto r = merge(twinId, keptId, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The rows keep their own ids, by which they are found here; only the patient they point to
  // changes.
  EXPECT_EQ(stored("prescription", prescription["id"].get<qint64>())["patient_id"], Json(keptId));
  EXPECT_EQ(stored("appointment", appointment["id"].get<qint64>())["patient_id"], Json(keptId));
  const Json after = stored("patient", keptId);
  EXPECT_EQ(after["phone_number"], Json("030 1")) << "a filled column stays";
  EXPECT_EQ(after["city"], Json("Berlin")) << "a blank column is filled";
  EXPECT_EQ(after["doctor"], Json("Dr. Roth")) << "an absent column is filled";
  // Filling the gaps must not carry the duplicate's id over.
  EXPECT_EQ(after["id"], Json(keptId));
  // The duplicate's row is still there to be read, only marked as deleted.
  EXPECT_EQ(stored("patient", twinId)["deleted"], Json(true));
}

TEST_F(MergePatientsTest, RefusesTherapistsOtherPracticesAndAPatientIntoItself) {
  const qint64 a = patient({{"first_name", "Eva"}})["id"].get<qint64>();
  const qint64 b = patient({{"first_name", "Eva"}})["id"].get<qint64>();
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("t@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  // Even a therapist granted the delete right does not merge.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", {{"therapist", {{"delete_records", true}}}}}});
  EXPECT_EQ(merge(a, b, fx.signIn(therapist)).status, 403);

  // A second practice with one patient, tried below as the source and then as the target; either
  // way the answer is 403.
  const PracticeAccount other = fx.backend().createPractice(QStringLiteral("b@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const Json foreign = fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", other.officeId}});
  EXPECT_EQ(merge(foreign["id"].get<qint64>(), b, token).status, 403);
  EXPECT_EQ(merge(a, foreign["id"].get<qint64>(), token).status, 403);
  // Both ids are the caller's own here, so this is answered as a bad request, not as a missing
  // right.
  EXPECT_EQ(merge(a, a, token).status, 400);
  // Read after the refused calls, so none of them may have marked either patient; a row without
  // the column counts as not deleted.
  EXPECT_EQ(stored("patient", a).value("deleted", false), false);
  EXPECT_EQ(stored("patient", b).value("deleted", false), false);
}

}  // namespace
