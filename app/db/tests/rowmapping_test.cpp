// The per-table reading rules beyond the plain column kinds: read order,
// normalised texts, converter columns, booleans, and the local form of an
// appointment read from an incomplete backend row.
#include "db/QueryStream.h"
#include "db/Schema.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

using Values = QList<QPair<QString, SqlValue>>;

// A default-constructed SqlValue stands for SQL NULL here. It differs from an empty text:
// letter_service_mode refuses NULL but accepts "".
const SqlValue kNull{};

// The literal is decoded as UTF-8, so umlauts such as the one in "früh" reach the row intact.
SqlValue textValue(const char* t) { return SqlValue{QString::fromUtf8(t)}; }
SqlValue integer(qint64 i) { return SqlValue{i}; }

// A readable value for a column, of the column's kind.
SqlValue validSample(const ColumnInfo& col, const QString& table) {
  // These two columns normalise their text on reading, and the general sample "Wert" would
  // silently turn into the fallback key. The samples are recognised keys other than the fallback.
  if (table == QLatin1String("treatment") && col.name == QLatin1String("therapy_type")) return textValue("sporttherapie");
  if (table == QLatin1String("anamnesis_form") && col.name == QLatin1String("form_kind")) return textValue("examination");
  // The sample must have the exact storage kind, since reading does not convert: the real kinds
  // need 2.5 because an integer such as 12 is refused there. There is no default branch, so a mark
  // without a case falls through to the empty value at the end, the same value as kNull.
  switch (col.mark) {
    case Mark::Id: return integer(41);
    case Mark::Int:
    case Mark::IntOpt: return integer(7);
    case Mark::Bool:
    case Mark::BoolOpt: return integer(1);
    case Mark::Ms:
    case Mark::MsOpt: return integer(1709284500123LL);
    case Mark::HhMm:
    case Mark::HhMmOpt: return textValue("08:30");
    case Mark::Real:
    case Mark::RealOpt: return SqlValue{2.5};
    case Mark::JsonList: return textValue(R"(["a","b"])");
    case Mark::JsonMap:
    case Mark::JsonMapOpt: return textValue(R"({"k":1})");
    case Mark::JsonTextMap: return textValue(R"({"a":"1"})");
    case Mark::Text:
    case Mark::TextOpt: return textValue("Wert");
  }
  return {};
}

// A full readable row of the table with the given columns replaced; a
// replacement under a name the table lacks is added as a further column,
// and the names in `drop` are left out of the row.
template <typename E>
Row rowFor(const TableDef<E>& t, const Values& overrides, const QStringList& drop = {}) {
  // Names and values are appended in step, so an index found in one list is valid in the other.
  // Both follow the declared column order, not the read order.
  auto names = std::make_shared<QStringList>();
  QList<SqlValue> values;
  for (const auto& c : t.info().columns) {
    // Dropping happens before the replacements, so a name given in both lists comes back as a
    // further column at the end of the row.
    if (drop.contains(c.name)) continue;
    names->append(c.name);
    values.append(validSample(c, t.name()));
  }
  for (const auto& [name, value] : overrides) {
    // The lookup is exact and case-sensitive. A misspelt column name therefore replaces nothing
    // and is added as a further column, which leaves the readable sample in place. If a name is
    // given twice, the later value wins.
    const int i = names->indexOf(name);
    if (i >= 0) {
      values[i] = value;
    } else {
      names->append(name);
      values.append(value);
    }
  }
  return Row(names, values);
}

// Maps a row that is expected to be readable. A RowReadError is not caught here, so it ends the
// calling test.
template <typename E>
E mappedRow(const TableDef<E>& t, const Values& overrides, const QStringList& drop = {}) {
  return t.fromRow(rowFor(t, overrides, drop));
}

// The column a row fails on, or "" when it maps.
template <typename E>
QString failingColumn(const TableDef<E>& t, const Values& overrides, const QStringList& drop = {}) {
  // Reading stops at the first exception, so only the first unreadable column in read order is
  // seen. Exceptions of other types pass through and fail the test. The null string returned on
  // success compares equal to the "" written in the cases.
  try {
    t.fromRow(rowFor(t, overrides, drop));
    return QString();
  } catch (const RowReadError& e) {
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns a string.
    EXPECT_EQ(e.table(), t.name());
    return e.column();
  }
}

// These overloads turn differently typed fields into text so that they fit one list of cases. An
// empty optional becomes "none", which keeps it apart from "false" and from an empty text, though
// not from a stored text that itself reads "none".
QString textOf(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString textOf(const std::optional<bool>& b) {
  return b ? (*b ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none");
}
QString textOf(const std::optional<QString>& s) { return s ? *s : QStringLiteral("none"); }
QString textOf(const std::optional<Json>& j) { return j ? jsonText(*j) : QStringLiteral("none"); }
QString textOf(const Json& j) { return jsonText(j); }
// An empty list gives "", and so does a list holding one empty string.
QString textOf(const QStringList& l) { return l.join(QLatin1Char('|')); }
// Hour and minute are not padded, so 07:05 is written as "7:5".
QString textOf(const std::optional<TimeOfDay>& t) {
  return t ? QStringLiteral("%1:%2").arg(t->hour).arg(t->minute) : QStringLiteral("none");
}

// Both texts are computed while the case list is being built. If a mappedRow call throws in one
// case, the test ends before any case of that list is compared.
struct MappingCase {
  const char* label;
  QString got;
  QString want;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one failed.
void expectAll(const std::vector<MappingCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// Each case spoils two columns of one row, and the one reported is the one read first. With email
// and city both holding a real, the answer "email" shows that email is read before city. This
// proves an order only if the other column would also be refused on its own, so check that when
// adding a case.
TEST(RowMapping, TheReadOrderDecidesWhichOfTwoBadColumnsIsReported) {
  // A real is the wrong kind only outside the real columns. A column such as the bank
  // transaction's amount would accept it.
  const SqlValue wrongKind = SqlValue{2.5};
  expectAll({
      {"office reads the gap and completion flags last", failingColumn(officeTable(), {{"appointment_gap_enabled", kNull}, {"hide_letter_sender_line", wrongKind}}), "hide_letter_sender_line"},
      {"office window years after the letter texts", failingColumn(officeTable(), {{"appointment_window_years", wrongKind}, {"letter_service_mode", kNull}}), "letter_service_mode"},
      {"therapist reads officeId right after color", failingColumn(therapistTable(), {{"officeId", kNull}, {"imageUrl", wrongKind}}), "officeId"},
      {"patient reads officeId right after lastName", failingColumn(patientTable(), {{"officeId", kNull}, {"street", wrongKind}}), "officeId"},
      {"patient reads email before city", failingColumn(patientTable(), {{"email", wrongKind}, {"city", wrongKind}}), "email"},
      {"patient_images reads the path before the title", failingColumn(patientImagesTable(), {{"image_path", kNull}, {"title", wrongKind}}), "image_path"},
      {"patient_images reads the url before the note", failingColumn(patientImagesTable(), {{"image_url", wrongKind}, {"note", wrongKind}}), "image_url"},
      {"appointment reads officeId before prescriptionId", failingColumn(appointmentTable(), {{"officeId", kNull}, {"prescriptionId", wrongKind}}), "officeId"},
      {"appointment reads end before roomId", failingColumn(appointmentTable(), {{"end", kNull}, {"roomId", wrongKind}}), "end"},
      {"treatment reads shortName after withoutTherapist", failingColumn(treatmentTable(), {{"withoutTherapist", kNull}, {"shortName", wrongKind}}), "withoutTherapist"},
      {"prescription reads in its declared order", failingColumn(prescriptionTable(), {{"created_at", kNull}, {"date", wrongKind}}), "created_at"},
  });
  // Checks the declared order itself, in addition to the observed failures. Only the first seven
  // names are pinned. withoutTherapist comes before shortName, in agreement with the treatment
  // case above.
  EXPECT_EQ(treatmentTable().readOrder().mid(0, 7),
            (QStringList{"id", "name", "duration", "officeId", "withoutTherapist", "shortName", "durationPrivate"}));
  EXPECT_EQ(appointmentTable().readOrder().mid(0, 10),
            (QStringList{"id", "patientId", "therapistId", "officeId", "start", "end", "prescriptionId", "roomId",
                         "units", "status"}));
}

// Reading never coerces in these cases: the text "5" is not parsed as a number, and the integer 12
// is not widened to 12.0. An optional column may be NULL, but a value of another kind still fails.
TEST(RowMapping, StoredValuesMustHaveTheirColumnsKind) {
  // In the room case officeId is dropped and office_id is added with a usable 3. The failure on
  // officeId shows that an absent column is reported like an unreadable one and that the other
  // spelling is no substitute.
  expectAll({
      {"digits as text in an integer column", failingColumn(prescriptionTreatmentTable(), {{"count", textValue("5")}}), "count"},
      {"an integer in a text column", failingColumn(patientTable(), {{"firstName", integer(5)}}), "firstName"},
      {"a real in an integer column", failingColumn(invoiceTable(), {{"total_cents", SqlValue{1.5}}}), "total_cents"},
      {"an integer in the real column", failingColumn(bankTransactionTable(), {{"amount", integer(12)}}), "amount"},
      {"NULL in the real column", failingColumn(bankTransactionTable(), {{"amount", kNull}}), "amount"},
      {"a text in an optional integer column", failingColumn(officeTable(), {{"slotLength", textValue("30")}}), "slotLength"},
      {"a real in an optional boolean column", failingColumn(officeTable(), {{"showWeekends", SqlValue{1.0}}}), "showWeekends"},
      {"an integer in an optional text column", failingColumn(officeTable(), {{"name", integer(1)}}), "name"},
      {"room is read through officeId only", failingColumn(roomTable(), {{"office_id", integer(3)}}, {"officeId"}), "officeId"},
      {"further columns are ignored", failingColumn(healthInsurerTable(), {{"extra", textValue("x")}}), ""},
  });
  // 12.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(mappedRow(bankTransactionTable(), {{"amount", SqlValue{12.5}}}).amount, 12.5);
  // 1LL << 40 is 1099511627776, which does not fit in 32 bits. Reading it through a narrower
  // integer would change the value.
  EXPECT_EQ(mappedRow(prescriptionTable(), {{"self_pay_count", integer(1LL << 40)}}).selfPayCount, 1LL << 40);
}

// Any non-zero integer tried here reads as true, including 2, 5 and -1, so a comparison with 1
// would break these cases. NULL in an optional column stays "none" and must not collapse into
// "false".
TEST(RowMapping, BooleansAreNonZeroAndOptionalOnesKeepNull) {
  // The therapist case joins two separate reads into one text: active from 0 gives "false",
  // deleted from 5 gives "true", hence "falsetrue".
  expectAll({
      {"optional 5", textOf(mappedRow(officeTable(), {{"showWeekends", integer(5)}}).showWeekends), "true"},
      {"optional 0", textOf(mappedRow(officeTable(), {{"showWeekends", integer(0)}}).showWeekends), "false"},
      {"optional NULL", textOf(mappedRow(officeTable(), {{"showWeekends", kNull}}).showWeekends), "none"},
      {"profile NULL", textOf(mappedRow(userProfileTable(), {{"confirm_active_prescription", kNull}}).confirmActivePrescription), "none"},
      {"profile 0", textOf(mappedRow(userProfileTable(), {{"confirm_active_prescription", integer(0)}}).confirmActivePrescription), "false"},
      {"profile 2", textOf(mappedRow(userProfileTable(), {{"confirm_active_prescription", integer(2)}}).confirmActivePrescription), "true"},
      {"required 2", textOf(mappedRow(appointmentTable(), {{"nonBillable", integer(2)}}).nonBillable), "true"},
      {"required -1", textOf(mappedRow(appointmentTable(), {{"nonBillable", integer(-1)}}).nonBillable), "true"},
      {"required 0", textOf(mappedRow(appointmentTable(), {{"nonBillable", integer(0)}}).nonBillable), "false"},
      {"therapist active 0, deleted 5", textOf(mappedRow(therapistTable(), {{"active", integer(0)}, {"deleted", integer(5)}}).active) + textOf(mappedRow(therapistTable(), {{"deleted", integer(5)}}).deleted), "falsetrue"},
      {"treatment flag held as optional", textOf(mappedRow(treatmentTable(), {{"withoutTherapist", integer(0)}}).withoutTherapist), "false"},
  });
}

// Whether NULL is accepted depends on the single column, not on its name: id fails in user_profile
// but maps in office_invitation, and therapist_id fails for shifts but maps for meetings. Setting
// blocker does not relax patientId either.
TEST(RowMapping, NullIsNeverReplacedByADefault) {
  expectAll({
      {"letter_service_mode NULL fails", failingColumn(officeTable(), {{"letter_service_mode", kNull}}), "letter_service_mode"},
      {"user_profile id NULL fails", failingColumn(userProfileTable(), {{"id", kNull}}), "id"},
      {"office_invitation id NULL maps", failingColumn(officeInvitationTable(), {{"id", kNull}}), ""},
      {"blocker with patientId NULL fails", failingColumn(appointmentTable(), {{"blocker", integer(1)}, {"patientId", kNull}}), "patientId"},
      {"therapist_shifts therapist_id NULL fails", failingColumn(therapistShiftsTable(), {{"therapist_id", kNull}}), "therapist_id"},
      {"therapist_meetings therapist_id NULL maps", failingColumn(therapistMeetingsTable(), {{"therapist_id", kNull}}), ""},
      {"prescription without patient and practice", failingColumn(prescriptionTable(), {{"patient_id", kNull}, {"office_id", kNull}}), ""},
  });
  // Empty texts are valid values in these columns and must read as empty. The comparison with
  // QString() does not tell a null string from an empty one.
  const Office office = mappedRow(officeTable(), {{"letter_service_mode", textValue("")}, {"letter_service_types", textValue("")}});
  EXPECT_EQ(office.letterServiceMode, QString());
  EXPECT_EQ(office.letterServiceTypes, QString());
  // A blocker without a patient is stored with patientId 0, which reads back as a plain 0 where
  // NULL would be refused.
  const Appointment blocker = mappedRow(appointmentTable(), {{"blocker", integer(1)}, {"patientId", integer(0)}});
  EXPECT_TRUE(blocker.blocker);
  EXPECT_EQ(blocker.patientId, 0);
  // The roles stay one text with its comma and are not split into a list.
  EXPECT_EQ(mappedRow(therapistTable(), {{"roles", textValue("admin,therapist")}}).roles, QStringLiteral("admin,therapist"));
}

// Converters answer bad content in different ways: some fall back to an empty or absent value,
// others raise an error naming the column. Moving a column to another converter changes which of
// these its callers meet.
TEST(RowMapping, ConverterColumnsFollowTheirConverter) {
  // Each of these helpers stores one value in one column, fills the rest of the row with samples
  // and renders the mapped field. They suit only values that map, so the failing ones go through
  // failingColumn.
  auto dismissed = [](const SqlValue& v) {
    return textOf(mappedRow(prescriptionTable(), {{"dismissed_patient_diff_keys", v}}).dismissedPatientDiffKeys);
  };
  auto character = [](const SqlValue& v) { return textOf(mappedRow(painAreasTable(), {{"pain_character", v}}).painCharacter); };
  auto roles = [](const SqlValue& v) { return textOf(mappedRow(officeTable(), {{"role_permissions", v}}).rolePermissions); };
  auto proposed = [](const SqlValue& v) {
    return textOf(mappedRow(patientSignatureTable(), {{"proposed_data", v}}).proposedData);
  };
  auto workStart = [](const SqlValue& v) { return textOf(mappedRow(workingTimeEntryTable(), {{"start_time", v}}).startTime); };
  // Text that is not JSON gives "none" for role_permissions and an empty list for pain_character,
  // but an error for pain_areas data. Valid JSON of the wrong shape is milder there: "[1]" becomes
  // "{}". A fallback for bad text does not cover NULL, as the dismissed keys show. Likewise an
  // empty working time start means no time, while "x" fails. The date-time 0 is expected as 01:00,
  // so the local zone must be one hour ahead of UTC at that instant.
  expectAll({
      {"role_permissions {}", roles(textValue("{}")), "{}"},
      {"role_permissions list", roles(textValue("[1]")), "none"},
      {"role_permissions not JSON", roles(textValue("nope")), "none"},
      {"role_permissions empty", roles(textValue("")), "none"},
      {"proposed_data object", proposed(textValue(R"({"b":1,"a":2})")), R"({"b":1,"a":2})"},
      {"proposed_data list", proposed(textValue("[1]")), "none"},
      {"proposed_data empty", proposed(textValue("")), "none"},
      {"pain_character empty", character(textValue("")), ""},
      {"pain_character object", character(textValue("{}")), ""},
      {"pain_character not JSON", character(textValue("nope")), ""},
      {"pain_character list", character(textValue(R"(["stechend","dumpf"])")), "stechend|dumpf"},
      {"pain_areas data list", textOf(mappedRow(painAreasTable(), {{"data", textValue("[1]")}}).data), "{}"},
      {"pain_areas data not JSON", failingColumn(painAreasTable(), {{"data", textValue("nope")}}), "data"},
      {"pain_areas data empty", failingColumn(painAreasTable(), {{"data", textValue("")}}), "data"},
      {"sent_email metadata NULL", failingColumn(sentEmailTable(), {{"metadata", kNull}}), "metadata"},
      {"sent_email metadata empty", failingColumn(sentEmailTable(), {{"metadata", textValue("")}}), "metadata"},
      {"sent_email metadata list", textOf(mappedRow(sentEmailTable(), {{"metadata", textValue("[1]")}}).metadata), "{}"},
      {"dismissed keys empty", dismissed(textValue("")), ""},
      {"dismissed keys not JSON", dismissed(textValue("nope")), ""},
      {"dismissed keys object", dismissed(textValue("{}")), ""},
      {"dismissed keys list", dismissed(textValue(R"(["zip","city"])")), "zip|city"},
      {"dismissed keys NULL", failingColumn(prescriptionTable(), {{"dismissed_patient_diff_keys", kNull}}), "dismissed_patient_diff_keys"},
      {"billing run ids NULL", failingColumn(gkvBillingRunTable(), {{"prescription_ids", kNull}}), "prescription_ids"},
      {"billing run numbers NULL", failingColumn(gkvBillingRunTable(), {{"invoice_numbers", kNull}}), "invoice_numbers"},
      {"working time start empty", workStart(textValue("")), "none"},
      {"working time start NULL", workStart(kNull), "none"},
      {"working time start 07:05", workStart(textValue("07:05")), "7:5"},
      {"working time start unreadable", failingColumn(workingTimeEntryTable(), {{"start_time", textValue("x")}}), "start_time"},
      {"shift start empty", failingColumn(therapistShiftsTable(), {{"start_time", textValue("")}}), "start_time"},
      {"working hours end without minutes", failingColumn(therapistWorkingHoursTable(), {{"end_time", textValue("0830")}}), "end_time"},
      {"office date-time 0", mappedRow(officeTable(), {{"created_at", integer(0)}}).createdAt->toIso8601String(), "1970-01-01T01:00:00.000"},
      {"office date-time out of range", failingColumn(officeTable(), {{"data_reset_at", integer(8640000000000001LL)}}), "data_reset_at"},
      {"first appointment text unchecked", textOf(mappedRow(officeTable(), {{"first_appointment_from", textValue("früh")}}).firstAppointmentFrom), "früh"},
      {"day note keeps its time", mappedRow(calendarDayNoteTable(), {{"date", integer(DateTime::local(2024, 3, 7, 13).millisecondsSinceEpoch())}}).date.toIso8601String(), "2024-03-07T13:00:00.000"},
  });
  // An empty list and an empty map are stored as "[]" and "{}" and read back as empty containers.
  // NULL in the same columns fails, as checked above.
  const GkvBillingRun run = mappedRow(gkvBillingRunTable(), {{"prescription_ids", textValue("[]")}, {"invoice_numbers", textValue("{}")}});
  EXPECT_TRUE(run.prescriptionIds.isEmpty());
  EXPECT_TRUE(run.invoiceNumbers.isEmpty());
}

// The text is trimmed and lower-cased, then has to match a key as a whole. "  Sporttherapie \t"
// becomes "sporttherapie", whereas "sporttherapie plus" and "sport therapie" match nothing and
// give the fallback "physiotherapie". NULL and blank texts give the same fallback.
TEST(RowMapping, TreatmentTherapyTypeIsReadAsOptionalAndNormalised) {
  const std::vector<std::pair<SqlValue, const char*>> cases = {
      {kNull, "physiotherapie"},
      {textValue(""), "physiotherapie"},
      {textValue("   "), "physiotherapie"},
      {textValue("SPORTTHERAPIE"), "sporttherapie"},
      {textValue("  Sporttherapie \t"), "sporttherapie"},
      {textValue("sporttherapie plus"), "physiotherapie"},
      {textValue("sport therapie"), "physiotherapie"},
      {textValue("heilpraktiker"), "physiotherapie"},
  };
  for (const auto& [stored, want] : cases) {
    EXPECT_EQ(mappedRow(treatmentTable(), {{"therapy_type", stored}}).therapyType, QString::fromLatin1(want))
        << sqlValueText(stored);
  }
  // The fallback covers NULL and texts only; a value of another kind is still an error.
  EXPECT_EQ(failingColumn(treatmentTable(), {{"therapy_type", integer(1)}}), QStringLiteral("therapy_type"));
}

// Unlike the therapy type, these keys are trimmed but not lower-cased: " examination " is
// recognised, while "Examination" falls back to "anamnesis". An unknown gender becomes an empty
// optional, not some default key.
TEST(RowMapping, AnamnesisFormKindAndGenderAreNormalisedToTheirKeys) {
  const std::vector<std::pair<SqlValue, const char*>> kinds = {
      {textValue(" examination "), "examination"},
      {textValue("Examination"), "anamnesis"},
      {textValue(""), "anamnesis"},
      {textValue("anamnesis"), "anamnesis"},
  };
  for (const auto& [stored, want] : kinds) {
    EXPECT_EQ(mappedRow(anamnesisFormTable(), {{"form_kind", stored}}).formKind, QString::fromLatin1(want))
        << sqlValueText(stored);
  }
  // No key stands for "all": a template for every patient holds none.
  const std::vector<std::pair<SqlValue, const char*>> genders = {
      {kNull, "none"}, {textValue(" female"), "female"}, {textValue("male"), "male"},
      {textValue("Male"), "none"}, {textValue("divers"), "none"},
  };
  for (const auto& [stored, want] : genders) {
    EXPECT_EQ(textOf(mappedRow(anamnesisFormTable(), {{"patient_gender", stored}}).patientGender),
              QString::fromLatin1(want))
        << sqlValueText(stored);
  }
  // form_kind has a fallback for unknown texts but none for NULL, whereas a NULL gender maps to no
  // key.
  EXPECT_EQ(failingColumn(anamnesisFormTable(), {{"form_kind", kNull}}), QStringLiteral("form_kind"));
  // The sample for a boolean column is 1, so storing 0 is what makes the false results meaningful.
  const AnamnesisForm form = mappedRow(anamnesisFormTable(), {{"show_complaints", integer(0)}, {"deleted", integer(0)}});
  EXPECT_FALSE(form.showComplaints);
  EXPECT_FALSE(form.deleted);
}

// The id is fixed at 5, so a test that needs several rows side by side must set its own ids.
// Callers pass hours from 0 to 11, which keeps the end, one hour later, on the same day.
Appointment appointmentAt(int hour) {
  Appointment a;
  a.id = 5;
  a.patientId = 2;
  a.therapistId = 3;
  a.officeId = 1;
  a.start = DateTime::local(2024, 3, 7, hour);
  a.end = DateTime::local(2024, 3, 7, hour + 1);
  return a;
}

// Creates the appointment table; answers the statement that stores a row.
QString createAppointmentTable(Connection& c) {
  // The table has to exist before the returned statement can be used, so callers run this first on
  // a fresh connection.
  c.exec(appointmentTable().createStatement());
  const QStringList names = appointmentTable().info().columnNames();
  QStringList marks;
  // SQLite numbers its parameters from 1, hence the i + 1. Three columns would give "?1,?2,?3".
  for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
  // The statement names no columns, so values are assigned by position. The order in toRow must
  // therefore match the column order of the created table. REPLACE removes an earlier row that
  // clashes on a unique key.
  return QStringLiteral("INSERT OR REPLACE INTO appointment VALUES (%1)").arg(marks.join(QLatin1Char(',')));
}

// An appointment marked as malformed has to survive storing and reading with its mark, and must
// not be turned into JSON afterwards.
TEST(RowMapping, AMalformedAppointmentKeepsItsMarkThroughTheLocalTable) {
  // An in-memory database belongs to this one connection and disappears with it, so the tests
  // share no rows.
  auto c = Connection::open(QStringLiteral(":memory:"));
  const QString insert = createAppointmentTable(c);

  Appointment malformed = appointmentAt(9);  // e.g. the backend row lacked its office
  malformed.readAsMalformed = true;
  // toRow does not store this appointment as it stands: deleted becomes 1, and start and end
  // become 0 although the object holds 9 and 10 o'clock and is not deleted.
  c.execute(insert, appointmentTable().toRow(malformed));
  const auto rows = c.query(QStringLiteral("SELECT * FROM appointment"));
  // Stops the test here if the count is wrong, because the lines below index the first row.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value(QStringLiteral("deleted")), SqlValue{qint64(1)});
  EXPECT_EQ(rows[0].value(QStringLiteral("start")), SqlValue{qint64(0)});
  EXPECT_EQ(rows[0].value(QStringLiteral("end")), SqlValue{qint64(0)});
  const Appointment back = appointmentTable().fromRow(rows[0]);
  EXPECT_TRUE(back.readAsMalformed);
  EXPECT_TRUE(back.deleted);
  EXPECT_THROW(back.toJson(), MalformedRowWriteError);
  // Only deleted is set in the changes. The copy must keep the mark, so that undeleting a
  // malformed appointment does not make it writable again.
  Appointment::Changes undelete;
  undelete.deleted = false;
  EXPECT_THROW(back.copyWith(undelete).toJson(), MalformedRowWriteError);
  // Stored again as it was read, it stays in the same form.
  EXPECT_EQ(appointmentTable().toRow(back), rows[0].values());

  // Ordinary appointments, deleted or at the epoch, carry no mark.
  Appointment deleted = appointmentAt(10);
  // This row shares only the deleted flag with the malformed form, and the next one only the zero
  // times. Neither sign alone may lead to the mark on reading.
  deleted.deleted = true;
  Appointment atEpoch = appointmentAt(0);
  atEpoch.start = atEpoch.end = DateTime::fromMillisecondsSinceEpoch(0);
  for (const Appointment& a : {deleted, atEpoch, appointmentAt(11)}) {
    // These rows reuse id 5, the malformed one's id. r.at(0) is the row just written only because
    // each insert replaces the previous one.
    c.execute(insert, appointmentTable().toRow(a));
    const auto r = c.query(QStringLiteral("SELECT * FROM appointment WHERE id = ?1"), {SqlValue{qint64(*a.id)}});
    const Appointment read = appointmentTable().fromRow(r.at(0));
    EXPECT_FALSE(read.readAsMalformed);
    EXPECT_EQ(read.deleted, a.deleted);
    EXPECT_EQ(read.start.millisecondsSinceEpoch(), a.start.millisecondsSinceEpoch());
  }
}

}  // namespace

namespace {

// Covers both the content and the sharing of the strings: status and type must come back exactly
// as stored, and equal short values must use one buffer.
TEST(RowMapping, AnAppointmentsStatusAndTypeReadAsStoredAndSharedAcrossRows) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  const QString insert = createAppointmentTable(c);
  const QString longText = QStringLiteral("ein sehr langer Status, den keine Liste von Werten kennt");
  struct Stored {
    QString status;
    QString type;
  };
  // The rows are picked for the comparisons below. Rows 0 and 1 repeat a status, row 4 holds as
  // its type the "planned" that row 0 has as its status, and rows 5 and 6 repeat the long text.
  // "Geplant ✓" checks that characters outside ASCII survive.
  const QList<Stored> stored = {
      {QStringLiteral("planned"), QStringLiteral("physiotherapie")},
      {QStringLiteral("planned"), QStringLiteral("physiotherapie")},
      {QStringLiteral("cancelled"), QStringLiteral("ergotherapie")},
      {QStringLiteral("cancelled"), QStringLiteral("physiotherapie")},
      {QStringLiteral("Geplant ✓"), QStringLiteral("planned")},
      {longText, longText},
      {longText, QStringLiteral("physiotherapie")},
  };
  for (qsizetype i = 0; i < stored.size(); ++i) {
    Appointment a = appointmentAt(8);
    // Distinct ids keep the rows from replacing one another. Rising from 1, they also make ORDER
    // BY id return the rows in list order, so read[i] belongs to stored[i].
    a.id = i + 1;
    a.status = stored[i].status;
    a.type = stored[i].type;
    c.execute(insert, appointmentTable().toRow(a));
  }
  const QList<Appointment> read =
      mapRows(appointmentTable(), c, QStringLiteral("SELECT * FROM appointment ORDER BY id"));
  // The loops and pointer checks below index into read, so a wrong count must end the test first.
  ASSERT_EQ(read.size(), stored.size());
  for (qsizetype i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(read[i].status, stored[i].status) << i;
    EXPECT_EQ(read[i].type, stored[i].type) << i;
  }
  // One string per short value, whichever column and row it was read from.
  EXPECT_EQ(read[0].status->constData(), read[1].status->constData());
  // constData() gives the address of the characters without detaching, so equal addresses mean a
  // shared buffer and not merely equal text. The whole list is still alive, so a match cannot come
  // from memory freed and reused between rows.
  EXPECT_EQ(read[0].type->constData(), read[3].type->constData());
  // Here the sharing crosses columns: a status from row 0 and a type from row 4.
  EXPECT_EQ(read[0].status->constData(), read[4].type->constData());
  EXPECT_EQ(read[2].status->constData(), read[3].status->constData());
  // Different values must have different buffers.
  EXPECT_NE(read[0].status->constData(), read[2].status->constData());
  // A long text keeps a string of its own per row.
  EXPECT_NE(read[5].status->constData(), read[6].status->constData());
}

}  // namespace
