// Matching a recognised document against the practice: scanned treatment
// names, the practice's treatments they stand for, duplicates and
// prescriptions waiting for their scan (invented values).

#include "capture/matching/ScanMatching.h"
#include "scanreading/ScanTextRules.h"

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

// Checks the matching rules on small invented practices, from scanned text to names, from names to
// treatments and from there to existing prescriptions. The treatment and prescription builders
// fill in just the fields the rules look at, and kPractice is the catalogue that most checks
// resolve against. The duplicate tests reuse one prescription and change a single fact at a time,
// so a different result points to the rule behind it. Position numbers are optional: a treatment
// with only a BG number counts as a BG treatment.
Treatment treatment(qint64 id, const char* name, const char* shortName, std::optional<QString> position = QStringLiteral("X0501"),
                    std::optional<QString> bg = std::nullopt) {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  t.shortName = QString::fromUtf8(shortName);
  t.positionNumber = std::move(position);
  t.bgPositionNumber = std::move(bg);
  return t;
}

// The names overlap on purpose of the cases below: KG is contained in "KG am Gerät", and two
// entries share MLD, with the 45 listed ahead of the 30.
const QList<Treatment> kPractice = {treatment(1, "Krankengymnastik", "KG"), treatment(2, "Manuelle Therapie", "MT"),
                                    treatment(3, "KG am Gerät", "KGG"), treatment(4, "Lymphdrainage 45", "MLD-45"),
                                    treatment(5, "Lymphdrainage 30", "MLD-30")};

PrescriptionWithDetails prescription(qint64 id, std::optional<QDate> date, QList<Treatment> treatments,
                                     qint64 patient = 7) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = patient;
  // Without a date the field stays untouched, which gives the undated prescription used further
  // down.
  if (date) p.prescription.edit().date = DateTime::local(date->year(), date->month(), date->day());
  // The creation time is the same for each prescription, so two with the same date differ here
  // only by their id.
  p.prescription.edit().createdAt = DateTime::local(2026, 1, 1);
  p.treatments = std::move(treatments);
  return p;
}

TEST(ScanMatching, ScannedNamesAndWhatTheyStandFor) {
  // The letter O is read as a zero and the year gets its century: "1O.O3.24" becomes 10.03.2024.
  EXPECT_EQ(parseScanDate(QStringLiteral("1O.O3.24")), std::optional<QDate>(QDate(2024, 3, 10)));
  EXPECT_EQ(parseScanDate(QStringLiteral("  ")), std::nullopt);
  // Six entries give five names. Amounts fall away, so "6x", ": 6" and the 30 of "MLD 30" are
  // gone, while "0501a" keeps its digits as a name. Objects are read under either key spelling,
  // and the last "KG" is dropped because "KG: 6" already gave "kg".
  EXPECT_EQ(scanTreatmentNames(Json::parse(R"(["6x Krankengymnastik am Gerät", "KG: 6", {"short_name": "MT"},
                                                {"shortName": "MLD 30"}, "0501a 6", "KG"])")),
            (QStringList{"krankengymnastik am gerät", "kg", "mt", "mld", "0501a"}));
  // A plain string is split at the comma and cleaned like a list.
  EXPECT_EQ(scanTreatmentNames(Json("KG 6, MT")), (QStringList{"kg", "mt"}));
  EXPECT_TRUE(scanTreatmentNames(Json()).isEmpty());

  // The long and the short form stand for each other, so "krankengymnastik am gerät" finds "KG am
  // Gerät" and not the plain KG. "mld30" meets "MLD-30" despite the hyphen, a bare "mld" takes the
  // 45 that comes first, and unknown or empty names find nothing.
  struct Case {
    const char* name;
    std::optional<qint64> id;
  } cases[] = {{"krankengymnastik am gerät", 3}, {"kg", 1},  {"Manuelle Therapie", 2}, {"mld", 4},
               {"mld30", 5},                     {"xyz", {}}, {"", {}}};
  for (const Case& c : cases) {
    const auto t = resolveTreatment(QString::fromUtf8(c.name), kPractice, false);
    EXPECT_EQ(t ? t->id : std::nullopt, c.id) << c.name;
  }
}

TEST(ScanMatching, BgTreatmentsOfferedAndOrdered) {
  // Neither has an ordinary position number, so outside an accident case there is nothing to
  // offer.
  const QList<Treatment> bgOnly = {treatment(11, "BG KG", "BG-KG", std::nullopt, QStringLiteral("10 b")),
                                   treatment(12, "BG MT", "BG-MT", std::nullopt, QStringLiteral("9"))};
  EXPECT_TRUE(offeredTreatments(bgOnly, false).isEmpty());
  // Treatments passed as the third argument stay on offer without the accident flag, so one that
  // is already chosen does not vanish from the list.
  EXPECT_EQ(offeredTreatments(bgOnly, false, {bgOnly[1]}).size(), 1);
  const QList<Treatment> all = offeredTreatments(bgOnly, true);
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0].id, 12);  // 9 before 10 b
  EXPECT_LT(compareBgPositionNumbers(QStringLiteral("9"), QStringLiteral("10 b")), 0);
  // Equal numbers are decided by the letter that follows.
  EXPECT_LT(compareBgPositionNumbers(QStringLiteral("10 a"), QStringLiteral("10 b")), 0);
  // Text without a number is placed after the numbered positions.
  EXPECT_LT(compareBgPositionNumbers(QStringLiteral("3"), QStringLiteral("abc")), 0);
  // With the accident flag a BG treatment is found by its name without "BG".
  EXPECT_EQ(resolveTreatment(QStringLiteral("Krankengymnastik"), bgOnly + kPractice, true)->id, 11);
}

TEST(ScanMatching, DuplicatesAndPrescriptionsAwaitingTheirScan) {
  const QDate day(2026, 3, 2);
  const auto withBoth = prescription(1, day, {kPractice[0], kPractice[1]});
  const Json onlyKg = Json{{"treatments", Json::array({"Krankengymnastik"})}};
  // The scan names one treatment while the prescription has two. Patient and date agree, but
  // differing treatments rule out a duplicate.
  EXPECT_EQ(findDuplicatePrescription(onlyKg, 7, {withBoth}, day, kPractice), std::nullopt);
  const Json nothing = Json::object();
  // A scan that names no treatments cannot contradict the prescription, so patient and date are
  // enough.
  ASSERT_TRUE(findDuplicatePrescription(nothing, 7, {withBoth}, day, kPractice));
  EXPECT_EQ(findDuplicatePrescription(nothing, 8, {withBoth}, day, kPractice), std::nullopt);
  // Without a date on the scan nothing is called a duplicate.
  EXPECT_EQ(findDuplicatePrescription(nothing, 7, {withBoth}, std::nullopt, kPractice), std::nullopt);
  // Doctor numbers must agree where both are given.
  auto lanr = withBoth;
  lanr.prescription.edit().doctorLanr = QStringLiteral("123456789");
  EXPECT_EQ(findDuplicatePrescription(Json{{"doctor_lanr", "987 654 321"}}, 7, {lanr}, day, kPractice), std::nullopt);
  // Separators do not matter: "123-456-789" equals the stored 123456789, while the number above
  // differs in its digits.
  EXPECT_TRUE(findDuplicatePrescription(Json{{"doctor_lanr", "123-456-789"}}, 7, {lanr}, day, kPractice));

  auto scanned = prescription(2, day, {kPractice[0]});
  // A prescription that already has a scan picture is no longer waiting for one and must be passed
  // over.
  scanned.prescription.edit().scanImagePath = QStringLiteral("p/scan.jpg");
  const auto first = prescription(3, day, {kPractice[0]});
  const auto second = prescription(4, day, {kPractice[0]});
  const auto undated = prescription(5, std::nullopt, {kPractice[0]});
  // The list puts 4 ahead of 3, so the expected 3 cannot come from the order of the list.
  const auto awaiting = findPrescriptionAwaitingScan(nothing, 7, {scanned, second, first}, day, kPractice);
  ASSERT_TRUE(awaiting);
  EXPECT_EQ(awaiting->prescription->id, 3);  // the same date: the one created first
  // An undated scan may go to an undated prescription; the next check shows that it is not given
  // to a dated one.
  EXPECT_EQ(findPrescriptionAwaitingScan(nothing, 7, {undated}, std::nullopt, kPractice)->prescription->id, 5);
  EXPECT_EQ(findPrescriptionAwaitingScan(nothing, 7, {first}, std::nullopt, kPractice), std::nullopt);

  // The day 2026-03-02 is written in the German form with leading zeros, 02.03.2026.
  EXPECT_EQ(duplicateWarning(withBoth),
            std::optional<QString>(QStringLiteral("Ein gleiches Rezept vom 02.03.2026 ist schon vorhanden — neues Rezept "
                                                  "wird angelegt. Bitte prüfen, ob es wirklich ein zweites ist.")));
  EXPECT_EQ(duplicateWarning(std::nullopt), std::nullopt);
}

TEST(ScanMatching, ThePatientFormFromAPrescriptionScan) {
  const Json prefill = patientPrefillFromPrescriptionScan(
      Json{{"first_name", "Erika"}, {"patient_zip_code", "12345"}, {"insurance_company", "AOK"}});
  // Three values go in and nine keys come out: fields the scan lacks, such as the street, are
  // present as empty strings, so the form can read each key directly.
  EXPECT_EQ(prefill.size(), 9u);
  EXPECT_EQ(prefill["first_name"], "Erika");
  // The scan's patient_zip_code arrives under the form's own key, zip_code.
  EXPECT_EQ(prefill["zip_code"], "12345");
  EXPECT_EQ(prefill["street"], "");
  EXPECT_EQ(prefill["insurance_company"], "AOK");
}

}  // namespace
}  // namespace tolvane::capture
