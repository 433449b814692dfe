// The appointment list's consent feeds over the real local tables: the
// patients with both signatures current and the consent block status, each
// following a new signature, a deleted one and an edited consent text.
#include "data/readmodels/ConsentFeeds.h"

#include "ReadModelRows.h"
#include "db/TableDaos.h"
#include "model/PracticeDocumentText.h"

namespace tolvane {
namespace {

using testing::Collector;

class ConsentFeedsTest : public testing::RepositoryTest {
 protected:
  PatientSignature sig(qint64 id, qint64 patient, const char* type, const QString& version, const DateTime& at) {
    return testing::signatureRow(id, patient, type, version, at);
  }
  db::PatientSignatureDao& signatures() { return db::patientSignatureDao(*database); }
  // Both dates lie before the change of the consent text on 1 April further down, so each
  // signature made with them predates that change.
  const DateTime before = DateTime::local(2026, 1, 5);
  const DateTime after = DateTime::local(2026, 3, 5);
};

TEST_F(ConsentFeedsTest, TheFeedsFollowSignaturesAndTheConsentText) {
  OfficeDocument consent;
  consent.id = 1;
  consent.officeId = 1;
  consent.type = QStringLiteral("einwilligung");
  consent.content = QStringLiteral("Einwilligung");
  consent.consentBlocks = QStringLiteral(R"([{"id":"lymph","title":"L","content":"Text","treatment_ids":[7]}])");
  db::officeDocumentDao(*database).insertOrReplace(consent);
  // Computed by the same function from the document just stored, so signatures carrying these
  // versions count as current. A hand-written version would make them outdated from the start.
  const QString ds = officedocs::documentVersionOf(QStringLiteral("datenschutz"), {consent}, std::nullopt);
  const QString ew = officedocs::documentVersionOf(QStringLiteral("einwilligung"), {consent}, std::nullopt);
  // Patient 10 has signed both texts, patient 20 the privacy text alone, so the first list is
  // {10}.
  signatures().insertAllOrReplace({sig(1, 10, "datenschutz", ds, before), sig(2, 10, "einwilligung", ew, before),
                                   sig(3, 20, "datenschutz", ds, before)});

  Collector<QList<qint64>> current(watchPatientsWithCurrentConsents(ConsentFeedSources::of(*database)));
  Collector<QList<officedocs::ConsentBlockStatus>> blocks(watchConsentBlockStatus(ConsentFeedSources::of(*database)));
  ASSERT_TRUE(current.waitUntil([](const QList<qint64>& ids) { return ids == QList<qint64>{10}; }));
  ASSERT_TRUE(blocks.waitFor(1));
  ASSERT_EQ(blocks.last().size(), 1);
  EXPECT_EQ(blocks.last()[0].blocks[0].id, QStringLiteral("lymph"));
  // Patient 10 signed the consent text, but that signature carries no block data, so the block
  // lymph is not among the signed ones. value() also gives an empty entry for a patient who is
  // missing from the map.
  EXPECT_TRUE(blocks.last()[0].signedBlocksByPatient.value(10).isEmpty());

  // Patient 20 signs the consent; patient 10's privacy signature is withdrawn.
  signatures().insertOrReplace(sig(4, 20, "einwilligung", ew, after));
  PatientSignature withdrawn = sig(1, 10, "datenschutz", ds, before);
  // The row keeps its id 1 and is replaced by one marked as deleted. The feed has to leave out
  // such rows, as the signature itself is still in the table.
  withdrawn.deleted = true;
  signatures().insertOrReplace(withdrawn);
  EXPECT_TRUE(current.waitUntil([](const QList<qint64>& ids) { return ids == QList<qint64>{20}; }));

  // The practice edits its consent text after patient 20 signed: outdated.
  consent.content = QStringLiteral("Neue Einwilligung");
  consent.contentChangedAt = DateTime::local(2026, 4, 1);
  db::officeDocumentDao(*database).insertOrReplace(consent);
  // No signature row was touched: the edited document alone has to make the feed compute again.
  EXPECT_TRUE(current.waitUntil([](const QList<qint64>& ids) { return ids.isEmpty(); }));
}

TEST_F(ConsentFeedsTest, EveryScreenSharesOnePipeline) {
  int built = 0;
  // Counts how often the hub asks for its sources. Both feeds share one set, so the count is 1
  // after two listeners.
  ConsentFeedHub hub([this, &built] {
    ++built;
    return ConsentFeedSources::of(*database);
  });
  Collector<QList<qint64>> first(hub.patientsWithCurrentConsents());
  Collector<QList<officedocs::ConsentBlockStatus>> second(hub.consentBlockStatus());
  ASSERT_TRUE(first.waitFor(1));
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_EQ(built, 1);
  // After the reset the next listener makes the hub ask for its sources again, which gives 2.
  hub.resetStreams();
  Collector<QList<qint64>> again(hub.patientsWithCurrentConsents());
  EXPECT_TRUE(again.waitFor(1));
  EXPECT_EQ(built, 2);
}

}  // namespace
}  // namespace tolvane
