// The practice-wide consent facts kept between changes: patients with both
// signatures current, the consent blocks' recorded maps, and an update of a
// few rows giving exactly what a rebuild over all rows gives.
#include "model/ConsentCurrency.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

PatientSignature sig(qint64 id, qint64 patient, const char* type, const QString& version, const DateTime& at,
                     bool deleted = false, std::optional<Json> data = std::nullopt) {
  PatientSignature s;
  s.id = id;
  s.patientId = patient;
  s.documentType = QString::fromLatin1(type);
  s.documentVersion = version;
  s.signedAt = at;
  s.deleted = deleted;
  s.proposedData = std::move(data);
  return s;
}

OfficeDocument consentWithBlock(const DateTime& changedAt) {
  OfficeDocument d;
  d.id = 1;
  d.type = QStringLiteral("einwilligung");
  d.content = QStringLiteral("Text");
  d.contentChangedAt = changedAt;
  d.consentBlocks = QStringLiteral(R"([{"id":"lymph","title":"L","content":"Text","treatment_ids":[7]},
                                       {"id":"none","title":"N","content":"Text","treatment_ids":[]}])");
  return d;
}

TEST(ConsentCurrencyIndex, ListsPatientsWhoseBothSignaturesPassTheVersionRule) {
  const DateTime before = DateTime::local(2026, 1, 1), edit = DateTime::local(2026, 2, 1), after = DateTime::local(2026, 3, 1);
  const QList<OfficeDocument> docs{consentWithBlock(edit)};
  const QString ds = documentVersionOf(QStringLiteral("datenschutz"), docs, std::nullopt);
  const QList<PatientSignature> rows{
      sig(1, 10, "datenschutz", ds, before), sig(2, 10, "einwilligung", QStringLiteral("ew-x"), after),  // current
      sig(3, 20, "datenschutz", ds, before), sig(4, 20, "einwilligung", QStringLiteral("ew-x"), before),  // before the edit
      sig(5, 30, "datenschutz", ds, before),                                                         // no consent
      sig(6, 40, "datenschutz", ds, before), sig(7, 40, "einwilligung", QStringLiteral("ew-x"), after, true),
      sig(8, 50, "questionnaire", ds, before)};
  ConsentCurrencyIndex index;
  index.rebuild(docs, std::nullopt, rows);
  EXPECT_EQ(index.currentPatientIds(), QList<qint64>{10});

  // Patient 20 signs again after the edit; patient 10's consent is deleted.
  index.update({sig(9, 20, "einwilligung", QStringLiteral("ew-y"), after),
                sig(2, 10, "einwilligung", QStringLiteral("ew-x"), after, true)},
               {});
  EXPECT_EQ(index.currentPatientIds(), QList<qint64>{20});
  index.update({}, {9});
  EXPECT_TRUE(index.currentPatientIds().isEmpty());

  // The same rows rebuilt give the same answer.
  QList<PatientSignature> now = rows;
  now[1].deleted = true;
  ConsentCurrencyIndex fresh;
  fresh.rebuild(docs, std::nullopt, now);
  EXPECT_TRUE(fresh.currentPatientIds().isEmpty());
}

TEST(ConsentCurrencyIndex, BlockStatusFromTheNewestConsent) {
  const DateTime a = DateTime::local(2026, 1, 1), b = DateTime::local(2026, 3, 1);
  const QList<OfficeDocument> docs{consentWithBlock(a)};
  ConsentCurrencyIndex index;
  index.rebuild(docs, std::nullopt,
                {sig(1, 10, "einwilligung", QStringLiteral("v"), b, false, Json{{"document_blocks", {{"lymph", "cb-old"}}}}),
                 sig(2, 10, "einwilligung", QStringLiteral("v"), a, false, Json{{"document_blocks", {{"lymph", "cb-1"}}}})});
  const QList<ConsentBlockStatus> status = index.blockStatus();
  ASSERT_EQ(status.size(), 1);
  ASSERT_EQ(status[0].blocks.size(), 1);  // the block without treatments is never required
  EXPECT_EQ(status[0].blocks[0].id, QStringLiteral("lymph"));
  EXPECT_EQ(status[0].signedBlocksByPatient.value(10).value(QStringLiteral("lymph")), QStringLiteral("cb-old"));
  // The newest consent recorded an older text of the block its treatment 7 needs.
  EXPECT_EQ(status[0].blocks[0].treatmentIds, (QSet<qint64>{7}));
  EXPECT_NE(status[0].signedBlocksByPatient.value(10).value(QStringLiteral("lymph")), status[0].blocks[0].hash);
  EXPECT_FALSE(status[0].signedBlocksByPatient.contains(99));

  OfficeDocument plain = consentWithBlock(a);
  plain.consentBlocks = QStringLiteral("[]");
  index.rebuild({plain}, std::nullopt, {});
  EXPECT_TRUE(index.blockStatus().isEmpty());
}

}  // namespace
}  // namespace tolvane::officedocs
