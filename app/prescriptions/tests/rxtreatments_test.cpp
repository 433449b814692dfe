// The treatments a prescription's picker offers.
#include "prescriptions/form/page/PrescriptionTreatments.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Treatment offered(qint64 id, const char* name, const char* gkv, const char* bg, bool initial = false,
                  const char* kind = "physiotherapie") {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  if (*gkv) t.positionNumber = QString::fromUtf8(gkv);
  if (*bg) t.bgPositionNumber = QString::fromUtf8(bg);
  t.initialConsultation = initial;
  t.therapyType = QString::fromUtf8(kind);
  return t;
}

QStringList namesOf(const QList<Treatment>& list) {
  QStringList out;
  for (const Treatment& t : list) out << t.name;
  return out;
}

TEST(RxTreatments, TheOfferFollowsKindConsultationAndBillingContext) {
  const QList<Treatment> all{offered(1, "KG", "X0501", ""),
                             offered(2, "BG-KG", "", "10"),
                             offered(3, "BG-MT", "", "9a"),
                             offered(4, "Befund", "X0001", "", true),
                             offered(5, "MST", "X9000", "", false, "sporttherapie"),
                             offered(6, "Massage", "X0106", "8")};
  const TreatmentOfferFacts statutory{AppointmentType::physiotherapie, PrescriptionFormType::statutory,
                                      InsuranceType::law};
  // Outside the BG case: no BG-only treatment unless chosen, no initial consultation, no other kind.
  EXPECT_EQ(namesOf(fittingTreatments(all, {}, statutory)), QStringList({"KG", "Massage"}));
  EXPECT_EQ(namesOf(fittingTreatments(all, {all[1]}, statutory)), QStringList({"KG", "Massage", "BG-KG"}));

  // The BG case: BG-only first, by BG number (9a before 10), then those with both numbers.
  const TreatmentOfferFacts bg{AppointmentType::physiotherapie, PrescriptionFormType::professionalAssociation,
                               std::nullopt};
  EXPECT_EQ(namesOf(fittingTreatments(all, {}, bg)), QStringList({"BG-MT", "BG-KG", "Massage"}));
  const TreatmentOfferFacts byInsurance{std::nullopt, std::nullopt, InsuranceType::professionalAssociation};
  EXPECT_TRUE(isProfessionalAssociationCase(byInsurance));
  // A BG case whose practice list has no BG numbers offers everything of the kind.
  const QList<Treatment> plain{offered(1, "KG", "X0501", ""), offered(7, "WT", "X0534", "")};
  EXPECT_EQ(namesOf(fittingTreatments(plain, {}, bg)), QStringList({"KG", "WT"}));

  const TreatmentOfferFacts sport{AppointmentType::sporttherapie, std::nullopt, std::nullopt};
  EXPECT_EQ(namesOf(fittingTreatments(all, {}, sport)), QStringList({"MST"}));
}

}  // namespace
}  // namespace tolvane
