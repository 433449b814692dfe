/*
 * Checks how the payer of a prescription is resolved and how therapy report dates are collected
 * per patient. resolvePayer tries its sources from strong to weak: the catalogue link behind the
 * patient's IK, the linked insurer record, then a company name from the prescription or the
 * patient. What one source cannot answer goes on to the next, and a fixed placeholder name stands
 * at the end. therapyReportDatesByPatient filters media rows by title and groups their creation
 * times.
 */
#include "appointments/CostCarrier.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

HealthInsurer carrierInsurer(qint64 id, const QString& name, const QString& ik) {
  HealthInsurer row;
  row.id = id;
  row.name = name;
  row.ik = ik;
  return row;
}

GkvPayerDirectoryEntry payerLink(const QString& kind, const QString& target) {
  GkvPayerDirectoryEntry entry;
  entry.kind = kind;
  entry.targetIk = target;
  return entry;
}

GkvPayer catalogueEntry(const QString& ik, const QString& name, const QString& shortName,
                        QList<GkvPayerDirectoryEntry> links) {
  GkvPayer p;
  p.ik = ik;
  p.name = name;
  p.shortName = shortName;
  p.links = links;
  return p;
}

TEST(ResolvePayer, TakesTheStrongestSourceFirst) {
  const QList<HealthInsurer> insurers{carrierInsurer(1, QStringLiteral("AOK Nordost"), QStringLiteral("109519005")),
                                      carrierInsurer(2, QStringLiteral("Techniker Krankenkasse"), QStringLiteral("101575519")),
                                      carrierInsurer(3, QStringLiteral("Kasse ohne IK"), QString())};
  // The first entry has three links, and just the last one can be used: the first has kind 02 and
  // the second has no target. Its empty name makes the short name appear in the result.
  const GkvPayerIndex index = GkvPayerIndex::build(
      {catalogueEntry(QStringLiteral("109519005"), QString(), QStringLiteral("AOK NO"),
                      {payerLink(QStringLiteral("02"), QStringLiteral("111")), payerLink(QStringLiteral("01"), QString()),
                       payerLink(QStringLiteral("01"), QStringLiteral("109500009"))}),
       catalogueEntry(QStringLiteral("101575519"), QStringLiteral("TK"), QString(), {})},
      QDate(2025, 3, 1));
  const auto patientWith = [](std::optional<QString> ik, std::optional<qint64> insurerId, std::optional<QString> company) {
    Patient p;
    p.id = 100;
    p.insurerIk = ik;
    p.insurerId = insurerId;
    p.insuranceCompany = company;
    return p;
  };
  // Blanks and letter case differ from the insurer record on purpose. The match must still succeed
  // and return the record's own spelling.
  Prescription named;
  named.insuranceCompany = QStringLiteral("  techniker KRANKENKASSE ");
  // In the first two rows the IK and the insurer id point to different insurers, so the expected
  // payer shows which source won. The third row repeats the first without an index, and the result
  // moves from the catalogue's payer to insurer 2.
  const struct {
    const char* name;
    std::optional<Patient> patient;
    bool withIndex;
    Prescription prescription;
    ResolvedPayer expected;
  } cases[] = {
      {"catalogue link of kind 01", patientWith(QStringLiteral(" 109519005 "), 2, {}), true, {},
       {QStringLiteral("AOK NO"), QStringLiteral("109500009")}},
      {"an entry without links is skipped", patientWith(QStringLiteral("101575519"), 1, {}), true, {},
       {QStringLiteral("AOK Nordost"), QStringLiteral("109519005")}},
      {"without an index the insurer link", patientWith(QStringLiteral("109519005"), 2, {}), false, {},
       {QStringLiteral("Techniker Krankenkasse"), QStringLiteral("101575519")}},
      {"an unknown insurer id goes on by name", patientWith({}, 99, {}), false, named,
       {QStringLiteral("Techniker Krankenkasse"), QStringLiteral("101575519")}},
      {"the patient's company when the prescription names none", patientWith({}, {}, QStringLiteral("aok nordost")), false,
       {}, {QStringLiteral("AOK Nordost"), QStringLiteral("109519005")}},
      {"a record without IK", patientWith({}, 3, {}), false, {}, {QStringLiteral("Kasse ohne IK"), std::nullopt}},
      {"a name matching no record", patientWith({}, {}, QStringLiteral(" BKK Firma ")), false, {},
       {QStringLiteral("BKK Firma"), std::nullopt}},
      {"nothing at all", std::nullopt, true, {}, {QStringLiteral("Ohne Kostenträger"), std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Patient and index are passed as pointers, with null for a missing one. The patient pointer
    // refers into the table row, which outlives the call.
    EXPECT_EQ(resolvePayer(insurers, c.patient ? &*c.patient : nullptr, c.withIndex ? &index : nullptr, c.prescription),
              c.expected);
  }
}

TEST(TherapyReportDates, CountTitlesBeginningWithTherapiebericht) {
  const auto media = [](qint64 patient, std::optional<QString> title, const DateTime& created, bool deleted = false) {
    PatientImage row;
    row.patientId = patient;
    row.title = title;
    row.createdAt = created;
    row.deleted = deleted;
    return row;
  };
  const auto dates = therapyReportDatesByPatient(
      {media(1, QStringLiteral(" Therapiebericht Dr. Ost"), at(2025, 3, 1)),
       media(1, QStringLiteral("therapiebericht"), at(2025, 3, 2)),
       media(1, QStringLiteral("Therapiebericht"), at(2025, 3, 3), true), media(2, std::nullopt, at(2025, 3, 4)),
       media(2, QStringLiteral("Therapiebericht 2"), at(2025, 3, 5)),
       media(1, QStringLiteral("Therapieberichte"), at(2025, 3, 6))});
  // Titles are trimmed and compared as a case-sensitive prefix: "Therapieberichte" counts, the
  // lower-case title does not, and the deleted row of 3 March is left out. The outer parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ(dates.value(1), (QList<DateTime>{at(2025, 3, 1), at(2025, 3, 6)}));
  EXPECT_EQ(dates.value(2), (QList<DateTime>{at(2025, 3, 5)}));
}

}  // namespace
}  // namespace tolvane
