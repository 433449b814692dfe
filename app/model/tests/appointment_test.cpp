/*
 * Checks how appointments and the records around them are read from rows and written back:
 * treatment links, Heilpraktiker items, day notes, complaints and the read model with details.
 * Most tests take a valid row from a builder function, change one key, and pass it through
 * fromJson and sometimes toJson. Two kinds of bad appointment input are kept apart: a row that
 * lacks an essential value is read but marked and cannot be written, while a value of the wrong
 * kind raises EntityReadError. Encrypted columns are decrypted before rows are compared.
 */
#include "core/JsonRead.h"
#include "model/Appointment.h"
#include "model/FieldCipher.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

// Fixture for the tests of this suite. The cipher is process-wide state reached through
// FieldCipher::instance(), so it has to be installed before a test writes or decrypts an encrypted
// column.
class AppointmentTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so rows written and decrypted in these tests
  // share the same key.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // Turns a written row back into readable values, since status_reason, note and report leave
  // toJson encrypted. The caller names the table the row belongs to, which need not match the
  // type's name: a Complaint is decrypted as "pain_areas".
  static Json plain(const char* table, const Json& m) {
    return FieldCipher::instance().decryptRow(QLatin1String(table), m);
  }
};

// The start an appointment carries when its row has none.
const DateTime kEpochLocal = DateTime::fromMicrosecondsSinceEpoch(0, false);

// In exactly the form toJson writes.
Json appointmentFullRow() {
  // The order of the keys matters, because rows are compared through dump(). For the same reason
  // the times are spelled in UTC with milliseconds and a Z: another spelling of the same moment
  // would not come back as the same text.
  return Json{{"id", 501},
              {"office_id", 3},
              {"patient_id", 12},
              {"therapist_id", 5},
              {"prescription_id", 77},
              {"room_id", 2},
              {"units", 2},
              {"start", "2024-03-01T09:00:00.000Z"},
              {"end", "2024-03-01T09:40:00.000Z"},
              {"status", "completed"},
              {"type", "sporttherapie"},
              {"status_reason", "krank"},
              {"note", "Treppe üben"},
              {"report", "gut mitgemacht"},
              {"report_updated_at", "2024-03-01T10:00:00.000Z"},
              {"created_at", "2024-02-20T08:00:00.000Z"},
              {"non_billable", true},
              {"home_visit", true},
              {"blocker", false},
              {"video_therapy", true},
              {"deleted", false}};
}

TEST_F(AppointmentTest, FullRowRoundTripsThroughEncryption) {
  const Appointment a = Appointment::fromJson(appointmentFullRow());
  // 09:00 UTC is 10:00 local here, so the test needs a process time zone that is one hour ahead of
  // UTC on that day.
  EXPECT_EQ(a.start, DateTime::local(2024, 3, 1, 10, 0));
  EXPECT_FALSE(a.readAsMalformed);
  const Json out = a.toJson();
  for (const char* key : {"status_reason", "note", "report"}) EXPECT_TRUE(FieldCipher::isEncrypted(out[key])) << key;
  EXPECT_FALSE(out.contains("notes"));
  EXPECT_EQ(plain("appointment", out).dump(), appointmentFullRow().dump());
  // The second round starts from the encrypted row, the first from plain text. fromJson therefore
  // has to accept both forms and end at the same values.
  EXPECT_EQ(plain("appointment", Appointment::fromJson(out).toJson()).dump(), appointmentFullRow().dump());
}

TEST_F(AppointmentTest, EmptyTextsAndZerosStayApartFromAbsentValues) {
  // Each pair: the same row once with a present empty text or zero and once
  // without the value; both come back as given, and the rows differ.
  const std::vector<std::pair<const char*, Json>> present = {
      {"status_reason", ""}, {"note", ""}, {"report", ""}, {"units", 0}, {"room_id", 0}, {"prescription_id", 0},
  };
  for (const auto& [key, value] : present) {
    SCOPED_TRACE(key);
    Json withValue = appointmentFullRow();
    withValue[key] = value;
    Json without = appointmentFullRow();
    // Set to null instead of erased, because toJson writes an absent value as null and the dumps
    // below must hold the same keys.
    without[key] = nullptr;
    const Appointment a = Appointment::fromJson(withValue);
    const Appointment b = Appointment::fromJson(without);
    EXPECT_EQ(plain("appointment", a.toJson()).dump(), withValue.dump());
    EXPECT_EQ(plain("appointment", b.toJson()).dump(), without.dump());
    // Equality has to tell 0 and "" from no value at all; otherwise a change from one to the other
    // would look like no change. The next line shows that a write and a read keep an appointment
    // equal.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == Appointment::fromJson(a.toJson()));
  }

  // A text set to the null string is set (to the empty text), not cleared.
  Appointment a = Appointment::fromJson(appointmentFullRow());
  a.note = QString();
  EXPECT_EQ(plain("appointment", a.toJson())["note"], "");
}

TEST_F(AppointmentTest, ReadRulesAndDefaults) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    // Each case gets its own fresh row, and its check looks at the fields its edit is about.
    std::function<void(const Appointment&)> check;
  };
  const std::vector<Case> cases = {
      {"blocker without patient", [](Json& r) { r.erase("patient_id"); r["blocker"] = true; },
       [](const Appointment& a) {
         // A blocker may lack a patient and then carries patient 0. The row still counts as
         // complete; the same row without the blocker flag is malformed, as the next test shows.
         EXPECT_EQ(a.patientId, 0);
         EXPECT_FALSE(a.deleted);
         EXPECT_FALSE(a.readAsMalformed);
       }},
      {"no status and type", [](Json& r) { r.erase("status"); r.erase("type"); },
       [](const Appointment& a) {
         // Status and type have fixed defaults, so their absence does not make a row malformed.
         EXPECT_EQ(a.status, QStringLiteral("planned"));
         EXPECT_EQ(a.type, QStringLiteral("physiotherapie"));
       }},
      {"units truncated", [](Json& r) { r["units"] = 2.7; }, [](const Appointment& a) { EXPECT_EQ(a.units, 2); }},
      {"video therapy as text", [](Json& r) { r["video_therapy"] = "true"; },
       [](const Appointment& a) { EXPECT_FALSE(a.videoTherapy); }},
      {"optional keys absent",
       [](Json& r) {
         // Left out of this list are office_id, patient_id, therapist_id, start and end, whose
         // loss marks the row as malformed, and status and type, which have their own case above.
         for (const char* k : {"id", "prescription_id", "room_id", "units", "status_reason", "note", "report",
                               "report_updated_at", "created_at", "non_billable", "home_visit", "blocker",
                               "video_therapy", "deleted"}) {
           r.erase(k);
         }
       },
       [](const Appointment& a) {
         // Tests whether the optionals are empty, not what they hold: an optional containing 0 or
         // an empty text would count as true here and fail the check.
         EXPECT_FALSE(a.id || a.prescriptionId || a.roomId || a.units || a.note || a.createdAt);
         EXPECT_FALSE(a.deleted || a.blocker || a.nonBillable || a.homeVisit || a.videoTherapy);
         EXPECT_FALSE(a.readAsMalformed);
       }},
      {"deleted row", [](Json& r) { r["deleted"] = true; },
       [](const Appointment& a) { EXPECT_TRUE(a.deleted); EXPECT_FALSE(a.readAsMalformed); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json row = appointmentFullRow();
    c.edit(row);
    c.check(Appointment::fromJson(row));
  }
}

TEST_F(AppointmentTest, IncompleteRowIsReadAsDeletedAndNeverWrittenBack) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
  };
  const std::vector<Case> cases = {
      {"no patient, no blocker", [](Json& r) { r.erase("patient_id"); }},
      {"null patient", [](Json& r) { r["patient_id"] = nullptr; }},
      {"no start", [](Json& r) { r.erase("start"); }},
      {"no end", [](Json& r) { r.erase("end"); }},
      {"no therapist", [](Json& r) { r.erase("therapist_id"); }},
      {"no office", [](Json& r) { r.erase("office_id"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json row = appointmentFullRow();
    c.edit(row);
    // The check on the raw row and the flag set by fromJson have to agree, so both are asked for
    // the same input.
    EXPECT_TRUE(Appointment::isMalformedRow(row));
    const Appointment a = Appointment::fromJson(row);
    // Shown as deleted, so that code which skips deleted appointments skips this one too.
    // readAsMalformed tells it from a row that really is deleted, where the flag stays false.
    EXPECT_TRUE(a.deleted);
    EXPECT_TRUE(a.readAsMalformed);
    // Reading succeeds and only writing throws. A write would otherwise store filled-in values,
    // such as the epoch start checked below, in place of what the row holds.
    EXPECT_THROW(a.toJson(), MalformedRowWriteError);
    // Not even a copy that looks repaired may reach the backend.
    Appointment::Changes undelete;
    // copyWith can change deleted but carries the malformed mark along, and toJson goes by that
    // mark.
    undelete.deleted = false;
    EXPECT_THROW(a.copyWith(undelete).toJson(), MalformedRowWriteError);
  }
  Json noStart = appointmentFullRow();
  noStart.erase("start");
  const Appointment a = Appointment::fromJson(noStart);
  // One missing value does not spoil the others: the end is still read as 09:40 UTC, which is
  // 10:40 local.
  EXPECT_EQ(a.start, kEpochLocal);
  EXPECT_EQ(a.end, DateTime::local(2024, 3, 1, 10, 40));
}

TEST_F(AppointmentTest, WrongKindsRaiseNamingTableAndKey) {
  // Kinds are strict even where the number would fit: 5.0 is refused as therapist_id and the text
  // "42" as id. Units take a decimal such as 2.7, as shown above, but not the text "2".
  const std::vector<std::pair<const char*, Json>> cases = {
      {"id", "42"},        {"therapist_id", 5.0},     {"start", "kein Datum"}, {"end", 1709283600},
      {"status", 5},       {"non_billable", 1},       {"units", "2"},          {"created_at", "bald"},
      {"note", true},      {"report_updated_at", 3},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    Json row = appointmentFullRow();
    row[key] = value;
    try {
      Appointment::fromJson(row);
      // Reached only if fromJson did not throw. Without this line a missing error would let the
      // case pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("appointment"));
      EXPECT_EQ(e.key(), QString::fromLatin1(key));
    }
  }
}

TEST_F(AppointmentTest, BlockerAndEmptyCreationTimeShapeTheWrittenMap) {
  // Built in code rather than read from a row, so everything not set below keeps its member
  // default and shows how toJson writes it.
  Appointment a;
  a.blocker = true;
  a.patientId = 12;  // ignored for a blocker
  a.therapistId = 5;
  a.officeId = 3;
  a.start = DateTime::local(2024, 7, 1, 8, 0);
  a.end = DateTime::local(2024, 7, 1, 9, 0);
  const Json out = plain("appointment", a.toJson());
  EXPECT_TRUE(out["patient_id"].is_null());
  // An unset creation time drops its key altogether, while an unset id or report_updated_at is
  // written as null. That leaves 20 keys out of the 21 in the full row.
  EXPECT_FALSE(out.contains("created_at"));
  EXPECT_TRUE(out.contains("report_updated_at"));
  EXPECT_TRUE(out["report_updated_at"].is_null());
  EXPECT_TRUE(out["id"].is_null());
  // In July local time is two hours ahead of UTC, so 08:00 becomes 06:00; the March rows differ by
  // one hour.
  EXPECT_EQ(out["start"], "2024-07-01T06:00:00.000Z");
  EXPECT_EQ(out.size(), 20u);
  const std::vector<std::string> order = {"id", "office_id", "patient_id", "therapist_id", "prescription_id",
                                          "room_id", "units", "start", "end", "status", "type", "status_reason",
                                          "note", "report", "report_updated_at", "non_billable", "home_visit",
                                          "blocker", "video_therapy", "deleted"};
  std::vector<std::string> keys;
  for (const auto& [key, value] : out.items()) keys.push_back(key);
  // Compares the sequence, not just the set of keys: the dump comparisons in the other tests
  // depend on this order.
  EXPECT_EQ(keys, order);
}

TEST_F(AppointmentTest, CopyReplacesClearsAndKeeps) {
  const Appointment a = Appointment::fromJson(appointmentFullRow());
  Appointment::Changes c;
  // The field distinguishes three states: untouched keeps the old value, a given but empty
  // optional clears it, and a given value replaces it. The inner type must be spelled out, since
  // assigning std::nullopt would leave the field untouched and keep the note.
  c.note = std::optional<QString>();               // cleared
  c.roomId = std::optional<qint64>(9);             // replaced
  c.status = QStringLiteral("canceledByPatient");
  c.start = DateTime::local(2024, 3, 2, 8, 0);
  const Appointment b = a.copyWith(c);
  EXPECT_FALSE(b.note);
  EXPECT_EQ(b.roomId, 9);
  EXPECT_EQ(b.status, QStringLiteral("canceledByPatient"));
  EXPECT_EQ(b.start, DateTime::local(2024, 3, 2, 8, 0));
  // Not given: kept; never replaceable: kept.
  EXPECT_EQ(b.statusReason, a.statusReason);
  EXPECT_EQ(b.prescriptionId, 77);
  EXPECT_EQ(b.report, a.report);
  EXPECT_EQ(b.createdAt, a.createdAt);
  EXPECT_EQ(b.patientId, 12);
  // copyWith returns a new appointment and leaves the source as it was.
  EXPECT_EQ(a.note, QStringLiteral("Treppe üben"));
}

// ---------------------------------------------------- treatment links

Json linkRow() {
  // The offset is spelled +00:00 here, not in the written form, so the test can see how it is
  // normalised.
  return Json{{"id", 1},
              {"created_at", "2024-03-01T09:15:00+00:00"},
              {"office_id", 3},
              {"appointment_id", 501},
              {"treatment_id", 9}};
}

TEST_F(AppointmentTest, TreatmentLinkKeepsItsZoneAndRequiresItsKeys) {
  const Json expected = {{"id", 1},
                         {"created_at", "2024-03-01T09:15:00.000Z"},
                         {"office_id", 3},
                         {"appointment_id", 501},
                         {"treatment_id", 9}};
  // An offset of zero is written as Z with milliseconds added. No decryption is needed, as this
  // row has no encrypted column.
  EXPECT_EQ(AppointmentTreatment::fromJson(linkRow()).toJson().dump(), expected.dump());
  Json local = linkRow();
  // A time without a zone stays without one: 09:15 comes back as 09:15 and gains only the
  // milliseconds, no Z.
  local["created_at"] = "2024-03-01 09:15:00";
  EXPECT_EQ(AppointmentTreatment::fromJson(local).toJson()["created_at"], "2024-03-01T09:15:00.000");

  for (const char* key : {"created_at", "office_id", "appointment_id", "treatment_id"}) {
    SCOPED_TRACE(key);
    Json row = linkRow();
    // A missing key raises here, unlike in an appointment, where it yields a malformed object. The
    // id is not in the list of required keys.
    row.erase(key);
    try {
      AppointmentTreatment::fromJson(row);
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("appointment_treatment"));
      EXPECT_EQ(e.key(), QString::fromLatin1(key));
    }
  }
}

// ------------------------------------------------- Heilpraktiker items

Json itemRow() {
  return Json{{"id", 17},       {"appointment_id", 501}, {"office_id", 3},   {"type", "GebüH"},
              {"code", "1"},    {"name", "Anamnese"},    {"price_cents", 1250}, {"is_analog", true},
              {"sort_order", 2}, {"deleted", false}};
}

TEST_F(AppointmentTest, HeilpraktikerItemReadsIntegerTexts) {
  // Compared without decryption, so the item's texts must be written as plain text.
  EXPECT_EQ(AppointmentHeilpraktikerItem::fromJson(itemRow()).toJson().dump(), itemRow().dump());

  struct Case {
    const char* key;
    Json value;
    std::function<void(const AppointmentHeilpraktikerItem&)> check;
  };
  // Whole numbers may arrive as text, but a decimal counts as absent and is not rounded: "12.50"
  // and 12.5 both give a price of 0, and 17.5 gives no id. In the other direction, the number 265
  // is read as the code "265".
  const std::vector<Case> cases = {
      {"price_cents", "1250", [](const auto& i) { EXPECT_EQ(i.priceCents, 1250); }},
      {"price_cents", "12.50", [](const auto& i) { EXPECT_EQ(i.priceCents, 0); }},
      {"price_cents", 12.5, [](const auto& i) { EXPECT_EQ(i.priceCents, 0); }},
      {"id", "17", [](const auto& i) { EXPECT_EQ(i.id, 17); }},
      {"id", 17.5, [](const auto& i) { EXPECT_FALSE(i.id); }},
      {"appointment_id", "501", [](const auto& i) { EXPECT_EQ(i.appointmentId, 501); }},
      {"code", 265, [](const auto& i) { EXPECT_EQ(i.code, QStringLiteral("265")); }},
      {"sort_order", nullptr, [](const auto& i) { EXPECT_EQ(i.sortOrder, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    Json row = itemRow();
    row[c.key] = c.value;
    c.check(AppointmentHeilpraktikerItem::fromJson(row));
  }

  // std::nullopt means the key is erased. The two ids have no default, so what is merely ignored
  // elsewhere raises here: 3.5 as office_id fails, whereas 12.5 as price gives 0. The flag does
  // not take 1 for true.
  const std::vector<std::pair<const char*, std::optional<Json>>> failing = {
      {"appointment_id", std::nullopt}, {"appointment_id", Json("x")}, {"office_id", std::nullopt},
      {"office_id", Json(3.5)},         {"is_analog", Json(1)},
  };
  for (const auto& [key, value] : failing) {
    SCOPED_TRACE(key);
    Json row = itemRow();
    if (value) row[key] = *value; else row.erase(key);
    try {
      AppointmentHeilpraktikerItem::fromJson(row);
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("appointment_heilpraktiker_item"));
      EXPECT_EQ(e.key(), QString::fromLatin1(key));
    }
  }
}

// ------------------------------------------------------- day notes

Json noteRow() {
  // The date is a bare day, while the two timestamps are full UTC times; each has to come back in
  // its own form.
  return Json{{"id", 4},
              {"office_id", 3},
              {"date", "2024-05-01"},
              {"note", "Betriebsausflug"},
              {"created_at", "2024-04-30T08:00:00.000Z"},
              {"updated_at", "2024-04-30T09:00:00.000Z"},
              {"deleted", false}};
}

TEST_F(AppointmentTest, DayNoteRoundTripsThroughEncryption) {
  const CalendarDayNote n = CalendarDayNote::fromJson(noteRow());
  // A bare day is read as local midnight.
  EXPECT_EQ(n.date, DateTime::local(2024, 5, 1));
  const Json out = n.toJson();
  EXPECT_TRUE(FieldCipher::isEncrypted(out["note"]));
  EXPECT_EQ(plain("calendar_day_note", out).dump(), noteRow().dump());
}

TEST_F(AppointmentTest, DayNoteDateRules) {
  // The day the text states, not converted to local time.
  Json late = noteRow();
  // Two hours ahead of UTC this moment is already 01:30 on 2 May, so a conversion to local time
  // would move the note to the next day.
  late["date"] = "2024-05-01T23:30:00Z";
  EXPECT_EQ(CalendarDayNote::fromJson(late).date, DateTime::local(2024, 5, 1));
  EXPECT_EQ(plain("calendar_day_note", CalendarDayNote::fromJson(late).toJson())["date"], "2024-05-01");

  // Without a readable date: the current date and time.
  for (const Json& bad : {Json(nullptr), Json(""), Json("irgendwann")}) {
    SCOPED_TRACE(bad.dump());
    Json row = noteRow();
    row["date"] = bad;
    // The clock is read before and after the call and the result must lie between the two, since
    // the exact moment of the fallback cannot be known.
    const DateTime before = DateTime::now();
    const CalendarDayNote n = CalendarDayNote::fromJson(row);
    EXPECT_FALSE(n.date.isBefore(before));
    EXPECT_FALSE(n.date.isAfter(DateTime::now()));
  }

  // The office is the one key a day note cannot do without. Missing timestamps become the current
  // time and a missing note an empty text; the reverse case below, a date without an office,
  // raises.
  Json bare = Json{{"office_id", 3}};
  const DateTime before = DateTime::now();
  const CalendarDayNote n = CalendarDayNote::fromJson(bare);
  EXPECT_FALSE(n.createdAt.isBefore(before));
  EXPECT_FALSE(n.updatedAt.isBefore(before));
  EXPECT_EQ(n.note, QString());

  try {
    CalendarDayNote::fromJson(Json{{"date", "2024-05-01"}});
    ADD_FAILURE() << "no error";
  } catch (const EntityReadError& e) {
    EXPECT_EQ(e.table(), QStringLiteral("calendar_day_note"));
    EXPECT_EQ(e.key(), QStringLiteral("office_id"));
  }
}

// ---------------------------------------------- complaint and read model

TEST_F(AppointmentTest, ComplaintCopiesThePainAreaAndWritesAsPainAreaRow) {
  PainArea area;
  area.id = 6;
  area.patientId = 12;
  area.officeId = 3;
  // Set on the area, but not part of the row expected below.
  area.description = QStringLiteral("Knie");
  area.createdAt = DateTime::local(2024, 3, 1, 10, 0);
  area.data = Json{{"strokes", Json::array({1, 2})}};
  const Complaint c = Complaint::fromPainArea(area);
  const Json out = c.toJson();
  // The data object is encrypted as a whole, and decrypting the row gives back a JSON object, not
  // its text.
  EXPECT_TRUE(FieldCipher::isEncrypted(out["data"]));
  const Json expected = {{"id", 6},
                         {"patient_id", 12},
                         {"office_id", 3},
                         {"created_at", "2024-03-01T09:00:00.000Z"},
                         {"data", {{"strokes", {1, 2}}}}};
  EXPECT_EQ(plain("pain_areas", out).dump(), expected.dump());
}

TEST_F(AppointmentTest, DetailsCopyReplacesOnlyWhatIsGiven) {
  AppointmentWithDetails d;
  d.appointment = Appointment::fromJson(appointmentFullRow());
  auto therapist = std::make_shared<Therapist>();
  therapist->firstName = QStringLiteral("Anna");
  d.therapist = therapist;
  d.patient = std::make_shared<Patient>();
  Treatment t;
  t.name = QStringLiteral("KG");
  d.treatments = {t};
  d.isFirstOfPatient = true;
  d.unitPosition = UnitPosition{3, 4, 10, DateTime::local(2024, 3, 1)};
  // Set in one call and read back below through prescriptionFormType() and
  // missingPrescriptionFields(), which shows that the copy carries these values as well.
  d.setPrescriptionValues(QStringLiteral("statutory"), std::nullopt, {QStringLiteral("Diagnose")});

  Appointment::Changes change;
  change.start = DateTime::local(2024, 3, 8, 10, 0);
  Appointment moved = d.appointment->copyWith(change);
  // Only the appointment is passed, so the remaining details must be taken over from d.
  const AppointmentWithDetails e = d.copyWith(moved);
  EXPECT_EQ(e.appointment->start, DateTime::local(2024, 3, 8, 10, 0));
  // Shared pointers compare by address: the copy refers to the same Therapist object, not to an
  // equal one.
  EXPECT_EQ(e.therapist, therapist);
  EXPECT_EQ(e.patient, d.patient);
  ASSERT_EQ(e.treatments.size(), 1);
  EXPECT_EQ(e.treatments[0].name, QStringLiteral("KG"));
  EXPECT_TRUE(e.isFirstOfPatient);
  EXPECT_EQ(e.unitPosition, d.unitPosition);
  EXPECT_EQ(e.missingPrescriptionFields(), QStringList{QStringLiteral("Diagnose")});
  EXPECT_EQ(e.prescriptionFormType(), QStringLiteral("statutory"));
  EXPECT_EQ(d.appointment->start, DateTime::local(2024, 3, 1, 10, 0));

  auto other = std::make_shared<Therapist>();
  // std::nullopt keeps the appointment, while an empty list replaces the treatments: given but
  // empty is not the same as not given.
  const AppointmentWithDetails f = d.copyWith(std::nullopt, other, QList<Treatment>());
  EXPECT_EQ(f.therapist, other);
  EXPECT_TRUE(f.treatments.isEmpty());
  EXPECT_EQ(f.appointment->id, 501);
}

}  // namespace
}  // namespace tolvane
