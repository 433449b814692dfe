// What the device pages store on the local backend: one anamnesis row
// (encrypted answers), the prescription's completion time and one
// complaint proposal; a run whose second row is refused and its retry
// leave each row once; a prescription that is not there keeps the rows
// saved; the personal-data proposal only when something changed, and the
// recommendation.

#include "../../data/tests/RepositoryFixture.h"

#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "questionnaires/anamnesis/SubmissionSaving.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using testing::await;

// Gives each test a patient and a prescription, and a store whose writes can be made to fail at a
// chosen call. The savers run against the local backend, so the tests count real rows.
class DeviceSubmissionTest : public testing::RepositoryTest {
 protected:
  // The phone number matches the one the personal-data test starts from. The prescription points
  // at the patient, so an anamnesis can be marked on it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(openOffice());
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Berg"}, {"phone_number", "0431"}});
    prescription = insertBackend("prescription", Json{{"patient_id", patient}});
  }
  // Wraps the real store and lets one numbered call be refused. With refuseAt at 2, call 1 passes,
  // call 2 is refused and call 3, the retry, passes again. The wrapper keeps a pointer to the
  // fixture, so a store must not outlive the test.
  SubmissionStore store() {
    SubmissionStore s = SubmissionStore::from(locator);
    // The original function is copied before the member is replaced. Calling s.addSignatures from
    // inside the wrapper would end in a call of itself.
    auto inner = s.addSignatures;
    // The second row of a run is refused once by the backend itself.
    s.addSignatures = [this, inner](QList<PatientSignature> rows) {
      // Counting comes before comparing, so the first call is number 1 and a refuseAt of 0 refuses
      // none.
      if (++adds == refuseAt) refuseRequests(QStringLiteral("patient_signature"), QStringLiteral("POST"), 1);
      return inner(std::move(rows));
    };
    return s;
  }
  // Without a type all of the patient's rows in the table are returned. The patient is checked
  // first, so rows of other patients never count.
  QList<Json> rowsOf(const QString& table, const char* type = nullptr) {
    QList<Json> out;
    for (const Json& row : backendRows(table)) {
      if (row.value("patient_id", Json()) != Json(patient)) continue;
      if (type && row.value("document_type", Json()) != Json(type)) continue;
      out << row;
    }
    return out;
  }
  // Holds a complaint as well as general answers, because a run has to produce two rows: the
  // anamnesis and the complaint proposal.
  AnamnesisInput answers() {
    AnamnesisInput in;
    ComplaintEntry c;
    c.description = QStringLiteral("Zerrung");
    c.strokes = {QPointF(0.2, 0.3), std::nullopt};
    in.complaints = {c};
    in.medications = QStringLiteral("Ibuprofen");
    return in;
  }
  qint64 patient = 0;
  qint64 prescription = 0;
  int adds = 0;
  int refuseAt = 0;
};

TEST_F(DeviceSubmissionTest, AnAnamnesisGivesOneRowOfEachKindAndMarksThePrescription) {
  // The saver is given the prescription's id, so one call covers both rows and the completion time
  // checked further down.
  AnamnesisSaver saver(store());
  ASSERT_EQ(await(saver.save(patient, answers(), prescription)), AnamnesisSaver::Outcome::saved);
  const QList<Json> anamnesis = rowsOf(QStringLiteral("patient_signature"), "anamnese");
  ASSERT_EQ(anamnesis.size(), 1);
  EXPECT_EQ(anamnesis[0].at("review_status"), "new");
  // The answers travel and rest encrypted.
  EXPECT_TRUE(QString::fromStdString(anamnesis[0].at("proposed_data").get<std::string>()).startsWith("enc1:"));
  const QList<Json> complaints = rowsOf(QStringLiteral("patient_signature"), "complaint_proposal");
  ASSERT_EQ(complaints.size(), 1);
  EXPECT_EQ(complaints[0].at("review_status"), "pending");
  // The completion time is written on the prescription itself, so it is read from that row and not
  // from the signatures.
  EXPECT_FALSE(backendRow(QStringLiteral("prescription"), prescription).at("anamnesis_completed_at").is_null());
  // Stored locally at once, decrypted.
  const auto local = db::patientSignatureDao(*database).findAll();
  // Both rows must already be in the local database when save returns, without a sync in between.
  // The first holds the anamnesis, whose medications can be read in plain text here, unlike the
  // backend's copy.
  ASSERT_EQ(local.size(), 2);
  EXPECT_EQ(local[0].proposedData->at("medications"), "Ibuprofen");
}

// The first run stores the anamnesis and fails at the proposal, leaving 1 and 0 rows. The second
// run must add just the proposal, giving 1 and 1; repeating the whole run would give 2 and 1.
TEST_F(DeviceSubmissionTest, ARetryAfterARefusedSecondRowWritesOnlyWhatIsMissing) {
  refuseAt = 2;
  // One saver serves both runs, so the retry comes from the object that saw the first row succeed.
  AnamnesisSaver saver(store());
  EXPECT_EQ(await(saver.save(patient, answers(), prescription)), AnamnesisSaver::Outcome::failed);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature"), "anamnese").size(), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature"), "complaint_proposal").size(), 0);
  EXPECT_EQ(await(saver.save(patient, answers(), prescription)), AnamnesisSaver::Outcome::saved);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature"), "anamnese").size(), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature"), "complaint_proposal").size(), 1);
}

TEST_F(DeviceSubmissionTest, APrescriptionThatIsNotThereKeepsTheAnswersSaved) {
  AnamnesisSaver saver(store());
  // No prescription was inserted under this id. The result has its own outcome because the answers
  // are stored and only the mark is absent, which a plain failure would hide.
  EXPECT_EQ(await(saver.save(patient, answers(), prescription + 999)),
            AnamnesisSaver::Outcome::savedWithoutPrescriptionMark);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature")).size(), 2);
  // A fresh saver keeps the finished run above out of this case. Patient id 0 is refused as a
  // failure.
  AnamnesisSaver nobody(store());
  EXPECT_EQ(await(nobody.save(0, answers(), std::nullopt)), AnamnesisSaver::Outcome::failed);
  EXPECT_EQ(rowsOf(QStringLiteral("patient_signature")).size(), 2);
}

TEST_F(DeviceSubmissionTest, PersonalDataAreProposedOnlyWhenChangedAndOnce) {
  MasterDataSaver saver(store());
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Berg");
  p.phoneNumber = QStringLiteral("0431");
  MasterDataAnswers a = masterDataAnswersOf(p);
  // The starting proposal is made from the same answers, so comparing it with itself finds no
  // change.
  const Json initial = masterDataProposal(a);
  // No change counts as success: the caller may go on although no row was written.
  EXPECT_EQ(await(saver.saveProposal(patient, initial, initial)), std::optional<bool>(true));
  EXPECT_TRUE(rowsOf(QStringLiteral("patient_signature")).isEmpty());

  // Emptying a field is a change too, so this must lead to a proposal.
  a.phone.clear();
  // The unchanged proposal above never reached addSignatures, so the counter is still 0 and the
  // next write is call 1, the one refused.
  refuseAt = 1;
  EXPECT_EQ(await(saver.saveProposal(patient, initial, masterDataProposal(a))), std::optional<bool>(false));
  EXPECT_EQ(await(saver.saveProposal(patient, initial, masterDataProposal(a))), std::optional<bool>(true));
  // The same proposal has been stored by the call before. Saving it again reports success and must
  // not add a second row.
  EXPECT_EQ(await(saver.saveProposal(patient, initial, masterDataProposal(a))), std::optional<bool>(true));
  const QList<Json> rows = rowsOf(QStringLiteral("patient_signature"), "questionnaire");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].at("review_status"), "pending");

  // A name of blanks counts as no recommendation, even with a phone number given. The call still
  // succeeds, so an empty form does not hold the patient up.
  EXPECT_TRUE(await(saver.saveReferral(patient, " ", "1", "")));
  EXPECT_TRUE(rowsOf(QStringLiteral("patient_referral")).isEmpty());
  EXPECT_TRUE(await(saver.saveReferral(patient, "Anna Kurz", " 0170 ", "")));
  const QList<Json> referrals = rowsOf(QStringLiteral("patient_referral"));
  ASSERT_EQ(referrals.size(), 1);
  // Name and phone travel encrypted.
  EXPECT_TRUE(QString::fromStdString(referrals[0].at("name").get<std::string>()).startsWith("enc1:"));
  EXPECT_TRUE(QString::fromStdString(referrals[0].at("phone").get<std::string>()).startsWith("enc1:"));
}

}  // namespace
}  // namespace tolvane::questionnaires
