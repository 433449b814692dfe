// The calendar's consent marks fed by the consent feeds over the real
// tables: a patient whose consents and block are signed is not marked;
// once the practice rewords the block of the patient's booked treatment,
// that patient is marked and one without that treatment is not.
#include "data/readmodels/ConsentFeeds.h"

#include "ReadModelRows.h"
#include "db/TableDaos.h"
#include "model/PracticeDocumentText.h"

namespace tolvane {
namespace {

using testing::Collector;

class ConsentMarksTest : public testing::ReadModelTest {
 protected:
  PatientSignature sig(qint64 id, qint64 patient, const char* type, const QString& version) {
    return testing::signatureRow(id, patient, type, version, DateTime::local(2026, 1, 5));
  }
  // Returns a pointer into an item owned by the list, valid as long as that list is, and null when
  // the appointment is not in it.
  static const AppointmentWithDetails* itemOf(const AppointmentItems& list, qint64 id) {
    for (const auto& item : list)
      if (item->appointment->id == id) return item.get();
    return nullptr;
  }
};

// The block b1 has the hash cb-1 and covers treatment 7. Patient 10 signed cb-1 and misses
// nothing; patient 11 signed the older cb-0 and patient 12 signed nothing, so both miss it.
// Treatment 8 is not covered by the block, so even patient 12 misses nothing there.
TEST(ConsentRulesOfBlockStatus, EachBlockIsAClauseWithItsHash) {
  EXPECT_TRUE(consentRulesOf({}).isEmpty());
  officedocs::ConsentBlockStatus status;
  status.blocks = {officedocs::ConsentBlockEntry{QStringLiteral("b1"), QStringLiteral("cb-1"), {7}}};
  status.signedBlocksByPatient[10].insert(QStringLiteral("b1"), QStringLiteral("cb-1"));
  status.signedBlocksByPatient[11].insert(QStringLiteral("b1"), QStringLiteral("cb-0"));
  const QList<ConsentRules> rules = consentRulesOf({status});
  ASSERT_EQ(rules.size(), 1);
  EXPECT_FALSE(isTreatmentConsentMissing(rules[0], 10, {7}));
  EXPECT_TRUE(isTreatmentConsentMissing(rules[0], 11, {7}));
  EXPECT_TRUE(isTreatmentConsentMissing(rules[0], 12, {7}));
  EXPECT_FALSE(isTreatmentConsentMissing(rules[0], 12, {8}));
}

TEST_F(ConsentMarksTest, ARewordedBlockMarksOnlyThePatientsBookedForItsTreatment) {
  db::officeDao(*database).insertOrReplace(testing::officeRow(false));
  // The same row as the one stored, since the versions and the block hash below are computed with
  // the practice. With another practice, the signatures might not match what the feeds compute.
  const std::optional<Office> office = testing::officeRow(false);
  db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
  db::patientDao(*database).insertOrReplace(testing::patientRow(10, QStringLiteral("Lymph")));
  db::patientDao(*database).insertOrReplace(testing::patientRow(11, QStringLiteral("Rücken")));
  db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("MLD")));
  db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(8, QStringLiteral("KG")));
  // Patient 10 is booked for treatment 7 by appointment 100, patient 11 for treatment 8 by
  // appointment 101. The block below names treatment 7 alone.
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(100, 10, 2));
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(101, 11, 3));
  db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(1, 100, 7));
  db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(2, 101, 8));

  OfficeDocument consent;
  consent.id = 1;
  consent.officeId = 1;
  consent.type = QStringLiteral("einwilligung");
  consent.content = QStringLiteral("Einwilligung");
  consent.consentBlocks =
      QStringLiteral(R"([{"id":"lymph","title":"Lymphdrainage","content":"Alter Text","treatment_ids":[7]}])");
  db::officeDocumentDao(*database).insertOrReplace(consent);
  const QString ds = officedocs::documentVersionOf(QStringLiteral("datenschutz"), {consent}, office);
  const QString ew = officedocs::documentVersionOf(QStringLiteral("einwilligung"), {consent}, office);
  const QList<officedocs::ConsentBlock> blocks = officedocs::consentBlocksOf(QStringLiteral("einwilligung"), {consent});
  // Stops here if the JSON did not give one block, because blocks[0] is read next.
  ASSERT_EQ(blocks.size(), 1);
  PatientSignature signedWithBlock = sig(2, 10, "einwilligung", ew);
  // Which blocks were signed is kept with the consent signature, as block id and hash under
  // document_blocks. Patient 11's signature has no such entry and needs none, as treatment 8
  // belongs to no block.
  signedWithBlock.proposedData =
      Json{{"document_blocks", {{"lymph", officedocs::consentBlockHash(blocks[0], office).toStdString()}}}};
  db::patientSignatureDao(*database).insertAllOrReplace(
      {sig(1, 10, "datenschutz", ds), signedWithBlock, sig(3, 11, "datenschutz", ds), sig(4, 11, "einwilligung", ew)});

  AppointmentRepository::Sources sources;
  // Connected before the repository is built, because the repository receives the sources in its
  // constructor.
  connectConsentFeeds(sources, std::make_shared<ConsentFeedHub>([this] { return ConsentFeedSources::of(*database); }));
  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), sources);
  Collector<AppointmentItems> calendar(repo.watchAppointments());
  // False while one of the two appointments is missing, so a list that is still filling up keeps
  // the wait going instead of passing or crashing.
  const auto marks = [](const AppointmentItems& list, bool lymph, bool back) {
    const AppointmentWithDetails* a = itemOf(list, 100);
    const AppointmentWithDetails* b = itemOf(list, 101);
    return a && b && a->consentMissing == lymph && b->consentMissing == back;
  };
  // The unmarked state has to be seen first; without it, the mark at the end could have been there
  // from the beginning.
  ASSERT_TRUE(calendar.waitUntil([&](const AppointmentItems& l) { return marks(l, false, false); }));

  // The id, title and treatment stay the same and just the block's text changes. Its hash no
  // longer equals the one patient 10 signed, so appointment 100 gets its mark and appointment 101
  // stays without one.
  consent.consentBlocks =
      QStringLiteral(R"([{"id":"lymph","title":"Lymphdrainage","content":"Neuer Text","treatment_ids":[7]}])");
  db::officeDocumentDao(*database).insertOrReplace(consent);
  EXPECT_TRUE(calendar.waitUntil([&](const AppointmentItems& l) { return marks(l, true, false); }));
}

}  // namespace
}  // namespace tolvane
