// The corrections a save records: which changes of a statutory
// prescription count, which keep their values, and the treatments' text.
#include "prescriptions/PrescriptionCorrections.h"

#include "model/Accounts.h"
#include "model/Catalogue.h"
#include "model/Staff.h"
#include "model/Prescription.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Prescription correctedRx() {
  Prescription p;
  p.id = 4;
  p.formType = QStringLiteral("statutory");
  p.date = DateTime::local(2026, 2, 20);
  p.numberOfAppointments = 6;
  p.diagnosis = QStringLiteral("Lumbalgie");
  return p;
}

Treatment correctedTreatment(qint64 id, const QString& name, std::optional<QString> shortName) {
  Treatment t;
  t.id = id;
  t.name = name;
  t.shortName = std::move(shortName);
  return t;
}

const DateTime kAt = DateTime::local(2026, 3, 10, 9, 0);

TEST(RxCorrections, EachChangedFieldIsOneEntryAndOnlySomeKeepTheirValues) {
  struct Case {
    const char* what;
    std::function<void(Prescription&)> change;
    QString field;  // empty: no entry
    std::optional<QString> oldValue, newValue;
  };
  const std::vector<Case> cases{
      {"count keeps its values", [](Prescription& p) { p.numberOfAppointments = 10; },
       "number_of_appointments", QString("6"), QString("10")},
      {"date as shown", [](Prescription& p) { p.date = DateTime::local(2026, 2, 21); }, "date",
       QString("20.02.2026"), QString("21.02.2026")},
      {"diagnosis without values", [](Prescription& p) { p.diagnosis = QStringLiteral("Cervicalgie"); },
       "diagnosis", std::nullopt, std::nullopt},
      {"a switch", [](Prescription& p) { p.homeVisit = true; }, "home_visit", QString("nein"), QString("ja")},
      {"the rhythm", [](Prescription& p) { p.frequencyPerWeekMin = 1, p.frequencyPerWeekMax = 2; }, "frequency",
       QString(), QString::fromUtf8("1–2× wöchentlich")},
      {"an absent text equals an empty one", [](Prescription& p) { p.doctor = QString(); }, "", {}, {}},
      {"case counts", [](Prescription& p) { p.diagnosis = QStringLiteral("lumbalgie"); }, "diagnosis", {}, {}},
      {"an untracked column", [](Prescription& p) { p.officePhone = QStringLiteral("0301"); }, "", {}, {}},
  };
  for (const Case& c : cases) {
    const Prescription before = correctedRx();
    Prescription after = before;
    c.change(after);
    const QList<PrescriptionCorrection> out =
        automaticCorrections({&before, QString()}, {&after, QString()}, kAt, QStringLiteral("Tom Berg"));
    if (c.field.isEmpty()) {
      EXPECT_TRUE(out.isEmpty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1) << c.what;
    EXPECT_EQ(out[0].field, c.field) << c.what;
    EXPECT_EQ(out[0].oldValue, c.oldValue) << c.what;
    EXPECT_EQ(out[0].newValue, c.newValue) << c.what;
    EXPECT_EQ(out[0].at, kAt);
    EXPECT_EQ(out[0].by, "Tom Berg");
    EXPECT_FALSE(out[0].consulted);
  }
}

TEST(RxCorrections, FieldsComeInTheirOrderAndTheTreatmentsLast) {
  const Prescription before = correctedRx();
  Prescription after = before;
  after.diagnosis = QStringLiteral("Cervicalgie");
  after.insuranceCompany = QStringLiteral("AOK");
  const QList<PrescriptionCorrection> out =
      automaticCorrections({&before, QStringLiteral("1× KG")}, {&after, QStringLiteral("1× KG, 2× WT")}, kAt, {});
  ASSERT_EQ(out.size(), 3);
  EXPECT_EQ(out[0].field, "insurance_company");
  EXPECT_EQ(out[1].field, "diagnosis");
  EXPECT_EQ(out[2].field, "treatments");
  EXPECT_EQ(out[2].oldValue, "1× KG");
  EXPECT_EQ(out[2].newValue, "1× KG, 2× WT");
  EXPECT_TRUE(out[2].by.isEmpty());
}

TEST(RxCorrections, NothingOutsideStatutoryFormsNorForAnEmptyStoredTreatmentList) {
  Prescription before = correctedRx();
  Prescription after = before;
  after.numberOfAppointments = 9;
  for (const char* type : {"private", "bundeswehr", "professionalAssociation"}) {
    after.formType = QString::fromLatin1(type);
    EXPECT_TRUE(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).isEmpty()) << type;
  }
  for (const char* type : {"statutoryBlanko", "dentist", "dischargeManagement"}) {
    after.formType = QString::fromLatin1(type);
    EXPECT_EQ(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).size(), 1) << type;
  }
  after = before;
  EXPECT_TRUE(automaticCorrections({&before, QString()}, {&after, QStringLiteral("1× KG")}, kAt, {}).isEmpty());
  // A prescription not stored yet has nothing to correct.
  after.numberOfAppointments = 9;
  before.id.reset();
  EXPECT_TRUE(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).isEmpty());
}

TEST(RxCorrections, ATreatmentListReadsCountAndShortNameSorted) {
  const QList<Treatment> list{correctedTreatment(1, "Wärmetherapie", QStringLiteral("WT")),
                              correctedTreatment(2, "Krankengymnastik", QStringLiteral(" ")),
                              correctedTreatment(3, "Massage", std::nullopt)};
  EXPECT_EQ(treatmentListText(list, {{1, 6}, {2, 2}}), "1× Massage, 2× Krankengymnastik, 6× WT");
  EXPECT_EQ(treatmentListText({}, {}), "");
}

TEST(RxCorrections, TheSignIsTheTherapistsLettersElseTheUsersInitials) {
  access::ActiveAccess therapist;
  therapist.type = access::ActiveAccessType::therapist;
  therapist.therapistId = 7;
  Therapist lea;
  lea.id = 7;
  lea.firstName = QStringLiteral("Lea");
  lea.lastName = QStringLiteral("Sommer");
  therapist.therapists = {lea};
  EXPECT_EQ(changeEntrySign(therapist), "LeSo");
  therapist.therapistId = 8;  // not listed
  EXPECT_EQ(changeEntrySign(therapist), "");

  access::ActiveAccess account;
  account.type = access::ActiveAccessType::authenticatedUser;
  UserProfile anna;
  anna.email = QStringLiteral("anna.schulz@example.org");
  account.profile = anna;
  EXPECT_EQ(changeEntrySign(account), "AS");
  EXPECT_EQ(changeEntrySign(access::ActiveAccess{}), "");
}

}  // namespace
}  // namespace tolvane
