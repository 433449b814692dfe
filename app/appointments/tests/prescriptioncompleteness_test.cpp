/*
 * Checks which entries a prescription needs and which of them are still unfilled, first on
 * PrescriptionCompleteness alone and then through the appointment read model. The first two tests
 * start from a fully filled prescription, vary its form type or spoil an entry, and compare the
 * resulting fields in order. The last two pass prescriptions and appointments to
 * AppointmentRepository::buildAppointmentsWithDetails, with prescriptionFieldCheck as the
 * callback, and read the labels off the built items. They share one helper for the filled
 * prescription, so an entry dropped there upsets tests that never mention it.
 */
#include "appointments/PrescriptionCompleteness.h"

#include "TestRows.h"
#include "data/readmodels/AppointmentReadModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

using Required = PrescriptionRequiredField;
using testrows::at;

// Every entry filled, on the form type and insurance given.
Prescription completeRx(std::optional<QString> formType, std::optional<QString> insured) {
  // Only issueDate is set, not p.date, and only the scan path, not scanImageUrl. The cases rely on
  // this: resetting issueDate alone has to leave the prescription without a date.
  Prescription p;
  // The read model tests link appointments to this prescription through id 7, which is why they
  // give the second prescription built here the id 8.
  p.id = 7;
  p.patientId = 100;
  p.formType = formType;
  p.insuredType = insured;
  p.scanImagePath = QStringLiteral("patients/1/100/prescriptions/a.jpg");
  p.issueDate = at(2025, 3, 10);
  p.numberOfAppointments = 6;
  p.insuranceCompany = QStringLiteral("AOK");
  p.diagnosis = QStringLiteral("Lumbalgie");
  p.firstName = QStringLiteral("Lena");
  p.lastName = QStringLiteral("Böhm");
  p.birthDate = at(1980, 4, 2);
  p.patientStreet = QStringLiteral("Lindenweg");
  p.patientHouseNumber = QStringLiteral("4");
  p.patientZipCode = QStringLiteral("10115");
  p.patientCity = QStringLiteral("Berlin");
  p.doctor = QStringLiteral("Dr. Ost");
  p.officePhone = QStringLiteral("030 123");
  p.officeStreet = QStringLiteral("Hauptstraße");
  p.officeHouseNumber = QStringLiteral("1");
  p.officeZipCode = QStringLiteral("10117");
  p.officeCity = QStringLiteral("Berlin");
  p.prescriptionCategory = QStringLiteral("initial");
  p.coPaymentStatus = QStringLiteral("liable");
  p.doctorBsnr = QStringLiteral("123456789");
  p.doctorLanr = QStringLiteral("987654321");
  p.icd10Code = QStringLiteral("M54.5");
  p.indicationKey = QStringLiteral("WS");
  return p;
}

QList<Required> fieldsOf(const QList<PrescriptionFieldState>& pairs) {
  QList<Required> out;
  for (const auto& pair : pairs) out.append(pair.field);
  return out;
}

// Keeps the order of the input, so an expected list must name its fields in the order fields()
// returns them, such as gkvBsnr before gkvIcd10.
QList<Required> unfilled(const QList<PrescriptionFieldState>& pairs) {
  QList<Required> out;
  for (const auto& pair : pairs)
    if (!pair.filled) out.append(pair.field);
  return out;
}

// Holds 11 fields. The insurer belongs between insuranceType and diagnosis, so kGeneral cannot be
// made by appending to this list and spells out its 12 fields again. A new general field has to go
// into both lists at the same position.
const QList<Required> kGeneralWithoutInsurer{Required::scan,      Required::date,          Required::numberOfAppointments, Required::insuranceType,
                                      Required::diagnosis, Required::patientName,   Required::birthDate,            Required::patientAddress,
                                      Required::doctor,    Required::doctorPhone,   Required::doctorAddress};
const QList<Required> kGeneral{Required::scan,        Required::date,      Required::numberOfAppointments, Required::insuranceType,
                        Required::insuranceCompany, Required::diagnosis, Required::patientName,      Required::birthDate,
                        Required::patientAddress,   Required::doctor,    Required::doctorPhone,      Required::doctorAddress};

TEST(PrescriptionCompleteness, ListsThePairsOfTheFormTypeInOrder) {
  // The statutory fields follow the general ones, 12 + 6 = 18 entries. Comparing QLists makes a
  // wrong order fail just like a wrong member.
  const QList<Required> statutory = kGeneral + QList<Required>{Required::gkvPrescriptionCategory, Required::gkvCoPayment, Required::gkvBsnr,
                                                 Required::gkvLanr, Required::gkvIcd10, Required::gkvDiagnosisGroup};
  // Has no gkvIcd10 and so 17 entries; this form type shares the other statutory fields but does
  // not ask for the ICD-10 code.
  const QList<Required> dentist = kGeneral + QList<Required>{Required::gkvPrescriptionCategory, Required::gkvCoPayment, Required::gkvBsnr,
                                               Required::gkvLanr, Required::gkvDiagnosisGroup};
  // Without a form type the insured type decides which list applies. The missing type is given
  // once as an optional holding a null QString and once as an empty optional, since both have to
  // count as absent. The row with withStatutory false keeps the insurer but loses the six
  // statutory entries.
  const struct {
    const char* name;
    std::optional<QString> formType, insured;
    bool withStatutory;
    QList<Required> expected;
  } cases[] = {
      {"private", QStringLiteral("private"), QStringLiteral("private"), true, kGeneralWithoutInsurer},
      {"statutory", QStringLiteral("statutory"), QStringLiteral("law"), true, statutory},
      {"dentist", QStringLiteral("dentist"), QStringLiteral("law"), true, dentist},
      {"discharge management", QStringLiteral("discharge_management"), QStringLiteral("law"), true, statutory},
      {"no form type, statutory insurance", QString(), QStringLiteral("law"), true, statutory},
      {"no form type, private insurance", {}, QStringLiteral("private"), true, kGeneralWithoutInsurer},
      {"statutory without the statutory fields", QStringLiteral("statutory"), QStringLiteral("law"), false, kGeneral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pairs = PrescriptionCompleteness::of(completeRx(c.formType, c.insured), c.withStatutory).fields();
    EXPECT_EQ(fieldsOf(pairs), c.expected);
    // completeRx fills the statutory entries for private forms too, so nothing may be unfilled
    // whichever list the form type selects.
    EXPECT_TRUE(unfilled(pairs).isEmpty());
  }
  // Leaves the second argument to its default, which the next test shows to include the statutory
  // fields for a statutory form; the private list stays at 11 all the same.
  EXPECT_EQ(PrescriptionCompleteness::of(completeRx(QStringLiteral("private"), QStringLiteral("private"))).fields().size(),
            11);
}

TEST(PrescriptionCompleteness, BlankOrPartialEntriesAreUnfilled) {
  // An address is one field: losing just the house number or the zip code makes it unfilled, and a
  // name with one blank part is unfilled too. Whitespace is no entry, and neither is a count of 0.
  // The insured type is matched with its case, so "Law" does not pass for "law".
  const struct {
    const char* name;
    std::function<void(Prescription&)> edit;
    QList<Required> expected;
  } cases[] = {
      {"house number missing", [](Prescription& p) { p.patientHouseNumber.reset(); }, {Required::patientAddress}},
      {"blank scan path", [](Prescription& p) { p.scanImagePath = QStringLiteral("   "); }, {Required::scan}},
      {"scan by URL only",
       [](Prescription& p) {
         // Either source of the scan is enough, so the path has to go before the URL can prove
         // anything by itself.
         p.scanImagePath.reset();
         p.scanImageUrl = QStringLiteral("https://x/y.jpg");
       },
       {}},
      {"no appointments", [](Prescription& p) { p.numberOfAppointments = 0; }, {Required::numberOfAppointments}},
      {"date instead of issue date",
       [](Prescription& p) {
         // The plain date stands in for a missing issue date; the next case removes issueDate
         // without this substitute and gets the date reported.
         p.issueDate.reset();
         p.date = at(2025, 3, 1);
       },
       {}},
      {"no date at all", [](Prescription& p) { p.issueDate.reset(); }, {Required::date}},
      {"last name blank", [](Prescription& p) { p.lastName = QStringLiteral(" "); }, {Required::patientName}},
      {"unknown insurance text", [](Prescription& p) { p.insuredType = QStringLiteral("Law"); }, {Required::insuranceType}},
      {"doctor's zip code missing", [](Prescription& p) { p.officeZipCode.reset(); }, {Required::doctorAddress}},
      {"no BSNR, blank ICD-10",
       [](Prescription& p) {
         p.doctorBsnr.reset();
         p.icd10Code = QString();
       },
       {Required::gkvBsnr, Required::gkvIcd10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Building the prescription anew for each case keeps the edit of one row from reaching the
    // next.
    Prescription p = completeRx(QStringLiteral("statutory"), QStringLiteral("law"));
    c.edit(p);
    EXPECT_EQ(unfilled(PrescriptionCompleteness::of(p).fields()), c.expected);
  }
}

TEST(PrescriptionFieldCheckOfTheReadModel, ListsTheRequiredUnfilledFieldsOnTheFirstAppointment) {
  Prescription p = completeRx(QStringLiteral("statutory"), QStringLiteral("law"));
  p.doctorBsnr.reset();
  p.icd10Code.reset();
  p.doctor.reset();
  Prescription privateOne = completeRx(QStringLiteral("private"), QStringLiteral("private"));
  privateOne.id = 8;
  // The private prescription lacks its doctor as well, so its empty result below comes from the
  // private form and not from complete entries.
  privateOne.doctor.reset();

  AppointmentRelatedData related;
  related.therapists = {testrows::therapist(1)};
  Patient patient;
  patient.id = 100;
  patient.firstName = QStringLiteral("Lena");
  patient.lastName = QStringLiteral("Böhm");
  related.patients = shareEach(QList<Patient>{patient});
  related.prescriptions = shareEach(QList<Prescription>{p, privateOne});
  Appointment first = testrows::appointment(1, at(2025, 3, 12, 9), at(2025, 3, 12, 9, 30));
  first.prescriptionId = 7;
  Appointment second = testrows::appointment(2, at(2025, 3, 14, 9), at(2025, 3, 14, 9, 30));
  // Two appointments share prescription 7. The earlier one carries the labels and this one stays
  // empty, so a gap is shown once per prescription.
  second.prescriptionId = 7;
  Appointment onPrivate = testrows::appointment(3, at(2025, 3, 15, 9), at(2025, 3, 15, 9, 30));
  onPrivate.prescriptionId = 8;

  const auto items = AppointmentRepository::buildAppointmentsWithDetails({first, second, onPrivate}, related,
                                                                         &prescriptionFieldCheck, at(2025, 3, 1));
  // The checks below index items directly, so a wrong count has to end the test here.
  ASSERT_EQ(items.size(), 3);
  // Only the fields flagged as required are named; the BSNR is not one of them.
  EXPECT_EQ(items[0]->missingPrescriptionFields(),
            (QStringList{QStringLiteral("Hauptarzt"), QStringLiteral("ICD-10")}));
  EXPECT_TRUE(items[1]->missingPrescriptionFields().isEmpty());
  EXPECT_TRUE(items[2]->missingPrescriptionFields().isEmpty());

  // With statutory billing switched off nothing is listed.
  related.officeFlags.gkvEnabled = false;
  const auto off = AppointmentRepository::buildAppointmentsWithDetails({first}, related, &prescriptionFieldCheck,
                                                                       at(2025, 3, 1));
  EXPECT_TRUE(off[0]->missingPrescriptionFields().isEmpty());
}

// The form type and insured type stand on every appointment of a
// prescription, its labels only on the first; an appointment without a
// prescription, or with one not found, reads neither.
TEST(PrescriptionFieldCheckOfTheReadModel, EachAppointmentReadsItsPrescriptionsValues) {
  Prescription statutory = completeRx(QStringLiteral("statutory"), QStringLiteral("law"));
  statutory.doctor.reset();
  Prescription privateOne = completeRx(QStringLiteral("private"), QStringLiteral("private"));
  privateOne.id = 8;

  AppointmentRelatedData related;
  related.therapists = {testrows::therapist(1)};
  Patient patient;
  patient.id = 100;
  patient.firstName = QStringLiteral("Lena");
  patient.lastName = QStringLiteral("Böhm");
  related.patients = shareEach(QList<Patient>{patient});
  related.prescriptions = shareEach(QList<Prescription>{statutory, privateOne});
  auto on = [](qint64 id, int day, std::optional<qint64> prescription) {
    Appointment a = testrows::appointment(id, at(2025, 3, day, 9), at(2025, 3, day, 9, 30));
    a.prescriptionId = prescription;
    return a;
  };
  // Appointment 4 has no prescription and appointment 5 names id 99, which is not among
  // related.prescriptions. Both have to come out as items without values instead of being dropped.
  const QList<Appointment> rows{on(1, 12, 7), on(2, 14, 7), on(3, 15, 8), on(4, 16, std::nullopt), on(5, 17, 99)};
  const QStringList doctor{QStringLiteral("Hauptarzt")};

  struct Case {
    std::optional<bool> gkvEnabled;
    qint64 appointment;
    std::optional<QString> formType;
    std::optional<QString> insuredType;
    QStringList missing;
  };
  // An unset flag acts like true: appointment 1 gets its label with either and loses it with
  // false. The form type and insured type do not depend on the flag, so the rows with false still
  // expect them.
  const Case cases[] = {
      {std::nullopt, 1, QStringLiteral("statutory"), QStringLiteral("law"), doctor},
      {std::nullopt, 2, QStringLiteral("statutory"), QStringLiteral("law"), {}},
      {std::nullopt, 3, QStringLiteral("private"), QStringLiteral("private"), {}},
      {std::nullopt, 4, std::nullopt, std::nullopt, {}},
      {std::nullopt, 5, std::nullopt, std::nullopt, {}},
      {true, 1, QStringLiteral("statutory"), QStringLiteral("law"), doctor},
      {false, 1, QStringLiteral("statutory"), QStringLiteral("law"), {}},
      {false, 2, QStringLiteral("statutory"), QStringLiteral("law"), {}},
  };
  for (const Case& c : cases) {
    // In the trace -1 means an unset flag, 0 off and 1 on.
    SCOPED_TRACE(::testing::Message() << "gkv " << (c.gkvEnabled ? int(*c.gkvEnabled) : -1) << ", appointment "
                                    << c.appointment);
    related.officeFlags.gkvEnabled = c.gkvEnabled;
    const auto items =
        AppointmentRepository::buildAppointmentsWithDetails(rows, related, &prescriptionFieldCheck, at(2025, 3, 1));
    // Looking the item up by its appointment id keeps the expectations independent of the order in
    // which the items are built.
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const auto& i) { return i->appointment->id == c.appointment; });
    // Ends the test before the iterator is dereferenced if no item carries the id.
    ASSERT_NE(item, items.end());
    EXPECT_EQ((*item)->prescriptionFormType(), c.formType);
    EXPECT_EQ((*item)->prescriptionInsuredType(), c.insuredType);
    EXPECT_EQ((*item)->missingPrescriptionFields(), c.missing);
  }
}

}  // namespace
}  // namespace tolvane
