/*
 * Checks the JSON rows that link a parent to its treatments, the reading of a returned row into a
 * typed link, and the date text used alongside them. Rows are compared as dumped text, so the
 * order of the fields is part of what is expected.
 */
#include "db/AssociationRows.h"

#include "model/Prescription.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

TEST(AssociationRows, RowsHoldParentTreatmentPracticeThenTheExtraFields) {
  const AssociationExtraFields count5 = {{12, Json::parse(R"({"count":5})")}};
  // The extra fields are looked up by treatment id, here 12. Its office_id 9 takes over the value
  // 3 in the field's existing place, and count is appended after it.
  const AssociationExtraFields officeOverride = {{12, Json::parse(R"({"office_id":9,"count":2})")}};
  struct Case {
    const char* label;
    Json row;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"with extra fields", associationRow(QStringLiteral("prescription_id"), 40, 12, 3, count5),
       R"({"prescription_id":40,"treatment_id":12,"office_id":3,"count":5})"},
      {"no entry for the treatment", associationRow(QStringLiteral("prescription_id"), 40, 13, 3, count5),
       R"({"prescription_id":40,"treatment_id":13,"office_id":3})"},
      {"without extra fields", associationRow(QStringLiteral("appointment_id"), 7, 12, 3),
       R"({"appointment_id":7,"treatment_id":12,"office_id":3})"},
      {"an extra field replaces the practice id", associationRow(QStringLiteral("therapist_id"), 1, 12, 3, officeOverride),
       R"({"therapist_id":1,"treatment_id":12,"office_id":9,"count":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.row.dump(), std::string(c.want)) << c.label;

  // Rows follow the order of the given ids, 13 before 12, and only 12 has an entry that adds a
  // count.
  const Json rows = associationRows(QStringLiteral("prescription_id"), 40, {13, 12}, 3, count5);
  EXPECT_EQ(rows.dump(), R"([{"prescription_id":40,"treatment_id":13,"office_id":3},)"
                         R"({"prescription_id":40,"treatment_id":12,"office_id":3,"count":5}])");
  // No treatments give an empty array, not null.
  EXPECT_EQ(associationRows(QStringLiteral("prescription_id"), 40, {}, 3).dump(), "[]");
}

TEST(AssociationRows, AReturnedRowMustBeAnObject) {
  const std::function<PrescriptionTreatment(const Json&)> fromJson = &PrescriptionTreatment::fromJson;
  const Json element = Json::parse(
      R"({"id":8,"created_at":"2024-03-07T10:00:00Z","office_id":3,"prescription_id":40,"treatment_id":12,"count":5})");
  const PrescriptionTreatment link = linkFromReturnedRow(element, fromJson);
  EXPECT_EQ(link.id, 8);
  EXPECT_EQ(link.treatmentId, 12);
  EXPECT_EQ(link.count, 5);
  // Each text is valid JSON, so parsing succeeds and the error comes from the check for an object.
  for (const char* bad : {"[1]", "12", "null", "\"x\""}) {
    EXPECT_THROW(linkFromReturnedRow(Json::parse(bad), fromJson), AssociationRowError) << bad;
  }
}

TEST(AssociationRows, DateTextIsYearMonthDayOfTheValuesOwnZone) {
  // The expected 1 April for the local form needs a test time zone at least 30 minutes ahead of
  // UTC on that date.
  const DateTime lateUtc = DateTime::utc(2024, 3, 31, 23, 30);
  const std::vector<std::pair<std::optional<DateTime>, std::optional<QString>>> cases = {
      {DateTime::local(2024, 3, 7, 18, 45), QStringLiteral("2024-03-07")},
      {DateTime::local(999, 12, 31), QStringLiteral("999-12-31")},
      {DateTime::local(2024, 11, 5), QStringLiteral("2024-11-05")},
      {lateUtc, QStringLiteral("2024-03-31")},
      {lateUtc.toLocal(), QStringLiteral("2024-04-01")},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [value, want] : cases) {
    // The year is not padded, so 999 stays three digits, and a missing value gives no text.
    EXPECT_EQ(formatIsoDate(value), want) << (value ? value->toIso8601String().toStdString() : "none");
  }
}

}  // namespace
