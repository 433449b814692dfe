/*
 * Checks the values behind the patient wizard: the defaults of a fresh Patient, the trimming of
 * entered text, the stored texts of the insurance types and the way PatientWizardState makes a
 * changed copy of itself. The tests share no state, so they can run in any order. They work on
 * plain values, without a window or a database.
 */
#include "model/DomainRules.h"
#include "model/EnumInfo.h"
#include "model/Patient.h"
#include "model/PatientWizard.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(PatientWizardValues, ANewPatientFromTheRequiredValuesHasTheWizardsDefaults) {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.officeId = 3;
  EXPECT_TRUE(p.birthdayGreetingsEnabled && p.appointmentRemindersEnabled && p.reviewRequestsEnabled &&
              p.recallEmailsEnabled && p.newsletterEnabled);
  EXPECT_FALSE(p.coPaymentExempt || p.beihilfe || p.postalDispatch || p.deceased || p.deleted);
  EXPECT_FALSE(p.id || p.email || p.insuranceType || p.therapistId || p.createdAt || p.salutation);
}

// A text of blanks alone becomes no value, not an empty text, while blanks inside an entry stay,
// as in "Bad Homburg".
TEST(PatientWizardValues, TrimToNullDropsBlankEntries) {
  const struct {
    const char* in;
    std::optional<QString> out;
  } cases[] = {{"", std::nullopt},
               {"   \t ", std::nullopt},
               {"  Hauptstraße ", QStringLiteral("Hauptstraße")},
               {"Bad Homburg", QStringLiteral("Bad Homburg")}};
  for (const auto& c : cases) EXPECT_EQ(trimToNull(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(PatientWizardValues, InsuranceTypeTextsReadBack) {
  EXPECT_EQ(insuranceTypeToText(InsuranceType::private_), QStringLiteral("private"));
  EXPECT_EQ(insuranceTypeToText(InsuranceType::professionalAssociation), QStringLiteral("professionalAssociation"));
  // Walking the enum covers a newly added type too, provided enumValues lists it.
  for (const InsuranceType t : enumValues<InsuranceType>())
    EXPECT_EQ(insuranceTypeFromText(insuranceTypeToText(t)), t);
}

TEST(PatientWizardValues, CopyWithKeepsOrClearsTheInsuranceType) {
  PatientWizardState state;
  state.saving = true;
  state.insuranceType = InsuranceType::law;
  PatientWizardState::Changes toContact;
  toContact.step = PatientWizardStep::contact;
  const PatientWizardState kept = state.copyWith(toContact);
  EXPECT_EQ(kept.insuranceType, InsuranceType::law);
  EXPECT_TRUE(kept.saving);
  EXPECT_EQ(kept.step, PatientWizardStep::contact);
  PatientWizardState::Changes clearing;
  // The field is given but holds nothing, which clears the type; toContact left the field alone,
  // which keeps it.
  clearing.insuranceType = std::optional<InsuranceType>();
  const PatientWizardState cleared = state.copyWith(clearing);
  EXPECT_FALSE(cleared.insuranceType);
  EXPECT_EQ(state.insuranceType, InsuranceType::law);  // the old record is unchanged
  Therapist t;
  t.id = 4;
  PatientWizardState::Changes therapists;
  therapists.allTherapists = QList<Therapist>{t};
  EXPECT_EQ(state.copyWith(therapists).allTherapists().size(), 1);
}

}  // namespace
}  // namespace tolvane
