// Whether a patient's run starts with documents to sign.

#include "questionnaires/flow/OverviewFacts.h"

#include "model/PracticeDocumentText.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Checks two decisions about a patient's run: whether documents must be signed first, and which
// treatments belong to appointments still to come. The helpers build signatures for a table of
// cases, each turned into its own facts and compared with the expected answer. All times are
// fixed, so the results do not depend on the clock.
PatientSignature signedToday(const QString& type, const QString& version) {
  PatientSignature s;
  s.documentType = type;
  s.documentVersion = version;
  s.signedAt = DateTime::utc(2026, 12, 1, 9);
  return s;
}

// Takes its argument by value, so the signature passed in stays undeleted.
PatientSignature deletedCopy(PatientSignature s) {
  s.deleted = true;
  return s;
}

TEST(OverviewFacts, DocumentsComeFirstUntilPrivacyConsentAndFeeAgreementAreSigned) {
  // The versions are computed, not written out, so the signatures keep matching when the versioned
  // text changes.
  const QString privacy = officedocs::documentVersionOf(QStringLiteral("datenschutz"), {}, std::nullopt);
  const QString consent = officedocs::documentVersionOf(QStringLiteral("einwilligung"), {}, std::nullopt);
  // Used both as the visit's agreement id and as the version in its signature; the last case needs
  // the two to match.
  const QString fee = QStringLiteral("hv-5-0badc0de");
  const struct {
    const char* name;
    QList<PatientSignature> signatures;
    // Without a value the visit has no fee agreement, and the two other signatures are enough.
    std::optional<QString> feeAgreement;
    bool needed;
  } cases[] = {
      {"nothing signed", {}, std::nullopt, true},
      {"privacy only", {signedToday("datenschutz", privacy)}, std::nullopt, true},
      {"privacy and consent", {signedToday("datenschutz", privacy), signedToday("einwilligung", consent)}, std::nullopt, false},
      {"the privacy signature deleted", {deletedCopy(signedToday("datenschutz", privacy)), signedToday("einwilligung", consent)},
       std::nullopt, true},
      {"the visit's fee agreement unsigned", {signedToday("datenschutz", privacy), signedToday("einwilligung", consent)}, fee,
       true},
      {"the fee agreement signed",
       {signedToday("datenschutz", privacy), signedToday("einwilligung", consent), signedToday("honorarvereinbarung", fee)},
       fee, false},
  };
  for (const auto& c : cases) {
    OverviewFacts facts;
    facts.signatures = c.signatures;
    facts.feeAgreementId = c.feeAgreement;
    EXPECT_EQ(overviewNeedsDocuments(facts), c.needed) << c.name;
  }
}

TEST(OverviewFacts, OnlyAppointmentsStillAheadAndTakingPlaceSelectTreatments) {
  const DateTime now = DateTime::utc(2026, 12, 29, 10);
  const auto item = [now](const char* status, int endHours, bool deleted, qint64 treatment) {
    auto a = std::make_shared<AppointmentWithDetails>();
    a->appointment.edit().status = QString::fromLatin1(status);
    // Hours count from now, 10:00: 2 ends at 12:00, -2 ended at 08:00.
    a->appointment.edit().end = now.addSeconds(qint64(endHours) * 3600);
    a->appointment.edit().deleted = deleted;
    Treatment t;
    t.id = treatment;
    a->treatments = {t};
    return std::shared_ptr<const AppointmentWithDetails>(a);
  };
  // Each appointment has its own treatment id, so the result names the ones kept. 2 is over, 3
  // deleted, 4 canceled, 5 missed; 6 ends exactly now and still counts.
  const AppointmentItems items{item("planned", 2, false, 1), item("planned", -2, false, 2), item("planned", 2, true, 3),
                               item("canceledByPatient", 2, false, 4), item("didNotShowUp", 2, false, 5),
                               item("planned", 0, false, 6)};
  EXPECT_EQ(activeAppointmentTreatmentIds(items, now), (QSet<qint64>{1, 6}));
}

}  // namespace
}  // namespace tolvane::questionnaires
