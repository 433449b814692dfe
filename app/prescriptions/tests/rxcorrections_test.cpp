// The corrections a save records: which changes of a statutory
// prescription count, which keep their values, and the treatments' text.
#include "prescriptions/PrescriptionCorrections.h"

#include "model/Accounts.h"
#include "model/Catalogue.h"
#include "model/Staff.h"
#include "model/Prescription.h"
#include "prescriptions/form/changelog/PrescriptionChangeLog.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Compares a stored prescription with its changed copy and checks the corrections that come out,
// then follows such entries through their text form, their sign and the stored change log.
// correctedRx is the common starting point: it has an id and a statutory form, and both are needed
// for any correction to be recorded. The log tests work on JSON text and reach an entry by a key
// made from it, not by its position, so that changes to one entry leave the others as they were.
Prescription correctedRx() {
  Prescription p;
  p.id = 4;
  p.formType = QStringLiteral("statutory");
  p.date = DateTime::local(2026, 2, 20);
  p.numberOfAppointments = 6;
  p.diagnosis = QStringLiteral("Lumbalgie");
  return p;
}

// The short name may be absent or blank; the list text then uses the full name.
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
    // Without a value the entry names the field alone. QString() is a value that happens to be
    // empty, as for a rhythm not set before, and the two do not compare equal.
    std::optional<QString> oldValue, newValue;
  };
  // In the issue date case the starting prescription has just a date, 20 February. Setting
  // issueDate to 18 February therefore changes the date in force, and the entry is filed under
  // date with both days. The rows with an empty field name show what counts as equal: absent and
  // empty text, surrounding blanks, and a co-payment key that is not known and so reads like none.
  const std::vector<Case> cases{
      {"count keeps its values", [](Prescription& p) { p.numberOfAppointments = 10; },
       "number_of_appointments", QString("6"), QString("10")},
      {"date as shown", [](Prescription& p) { p.date = DateTime::local(2026, 2, 21); }, "date",
       QString("20.02.2026"), QString("21.02.2026")},
      {"diagnosis without values", [](Prescription& p) { p.diagnosis = QStringLiteral("Cervicalgie"); },
       "diagnosis", std::nullopt, std::nullopt},
      {"a switch", [](Prescription& p) { p.homeVisit = true; }, "home_visit", QString("nein"), QString("ja")},
      {"the rhythm", [](Prescription& p) { p.frequencyPerWeekMin = 1, p.frequencyPerWeekMax = 2; }, "frequency",
       QString(), QString::fromUtf8("1–2×")},
      {"an absent text equals an empty one", [](Prescription& p) { p.doctor = QString(); }, "", {}, {}},
      {"case counts", [](Prescription& p) { p.diagnosis = QStringLiteral("lumbalgie"); }, "diagnosis", {}, {}},
      {"an untracked column", [](Prescription& p) { p.officePhone = QStringLiteral("0301"); }, "", {}, {}},
      {"the issue date goes before the date", [](Prescription& p) { p.issueDate = DateTime::local(2026, 2, 18); },
       "date", QString("20.02.2026"), QString("18.02.2026")},
      {"co-payment by its word", [](Prescription& p) { p.coPaymentStatus = QStringLiteral("exempt"); },
       "co_payment_status", QString(), QString("frei")},
      {"co-payment keys it does not know are none", [](Prescription& p) { p.coPaymentStatus = QStringLiteral("Liable"); },
       "", {}, {}},
      {"blanks around a text do not count", [](Prescription& p) { p.diagnosis = QStringLiteral(" Lumbalgie "); },
       "", {}, {}},
      {"the BVG switch without values", [](Prescription& p) { p.bvgSer = true; }, "bvg_ser", {}, {}},
      {"lead symptoms by their letters", [](Prescription& p) { p.leadSymptoms = QStringLiteral("b"); },
       "lead_symptoms", {}, {}},
      {"lead symptom text", [](Prescription& p) { p.leadSymptomText = QStringLiteral("Schmerz"); },
       "lead_symptoms", {}, {}},
  };
  for (const Case& c : cases) {
    const Prescription before = correctedRx();
    // A copy, so the change made by the case is the one difference between the two sides.
    Prescription after = before;
    c.change(after);
    // Each side is a prescription with its treatment list as text. Both texts are empty here, so
    // no entry for the treatments can join in.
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
  // The diagnosis is changed first but comes out second: the order of the entries is that of the
  // tracked fields, not of the edits.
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
  // Only the changed side gets the other form type, while the stored side stays statutory; the new
  // type is enough to suppress the correction.
  for (const char* type : {"private", "bundeswehr", "professionalAssociation"}) {
    after.formType = QString::fromLatin1(type);
    EXPECT_TRUE(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).isEmpty()) << type;
  }
  for (const char* type : {"statutoryBlanko", "dentist", "dischargeManagement"}) {
    after.formType = QString::fromLatin1(type);
    // Exactly one entry, for the count going from 6 to 9: the change of form type is not recorded
    // itself.
    EXPECT_EQ(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).size(), 1) << type;
  }
  // Takes back the form type and the count, so that the treatment text is all that differs in the
  // next check.
  after = before;
  EXPECT_TRUE(automaticCorrections({&before, QString()}, {&after, QStringLiteral("1× KG")}, kAt, {}).isEmpty());
  // A prescription not stored yet has nothing to correct.
  after.numberOfAppointments = 9;
  // The changed copy keeps its id 4; it is the stored side that decides.
  before.id.reset();
  EXPECT_TRUE(automaticCorrections({&before, {}}, {&after, {}}, kAt, {}).isEmpty());
}

TEST(RxCorrections, ATreatmentListReadsCountAndShortNameSorted) {
  const QList<Treatment> list{correctedTreatment(1, "Wärmetherapie", QStringLiteral("WT")),
                              correctedTreatment(2, "Krankengymnastik", QStringLiteral(" ")),
                              correctedTreatment(3, "Massage", std::nullopt)};
  // Treatment 3 has no count in the map and reads as 1×. The output runs 1, 2, 6, the reverse of
  // the order in the list.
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
  // Two letters each from first and last name: Lea Sommer gives LeSo.
  EXPECT_EQ(changeEntrySign(therapist), "LeSo");
  // An id without a therapist in the list gives an empty sign, not the letters of somebody else
  // who is listed.
  therapist.therapistId = 8;  // not listed
  EXPECT_EQ(changeEntrySign(therapist), "");

  access::ActiveAccess account;
  account.type = access::ActiveAccessType::authenticatedUser;
  UserProfile anna;
  // The profile has an email and no name set, so the initials come from the parts before the @:
  // anna.schulz gives AS.
  anna.email = QStringLiteral("anna.schulz@example.org");
  account.profile = anna;
  EXPECT_EQ(changeEntrySign(account), "AS");
  EXPECT_EQ(changeEntrySign(access::ActiveAccess{}), "");
}

TEST(RxCorrections, TheRhythmReadsAsARangeOrOneValue) {
  EXPECT_EQ(correctionFrequencyText(2, 3), QString::fromUtf8("2–3×"));
  EXPECT_EQ(correctionFrequencyText(2, 2), QString::fromUtf8("2×"));
  // A single known bound stands alone, just as two equal bounds shrink to one.
  EXPECT_EQ(correctionFrequencyText(std::nullopt, 3), QString::fromUtf8("3×"));
  EXPECT_EQ(correctionFrequencyText(std::nullopt, std::nullopt), "");
}

TEST(RxCorrections, ALogLineNamesLabelDateSignAndConsultation) {
  PrescriptionCorrection c;
  c.field = QStringLiteral("number_of_appointments");
  c.at = DateTime::local(2026, 3, 10, 9, 0);
  c.by = QStringLiteral("AS");
  c.consulted = true;
  EXPECT_EQ(correctionLogLine(c), QString::fromUtf8("Behandlungseinheiten · 10.03.2026 · LE (AS) · nach Rücksprache mit dem Arzt"));
  // An empty sign takes its brackets with it, leaving LE alone.
  c.by.clear();
  c.consulted = false;
  c.field = QStringLiteral("treatments");
  EXPECT_EQ(correctionLogLine(c), QString::fromUtf8("Heilmittel · 10.03.2026 · LE"));
  // A field without a label is shown by its stored key, so the entry stays visible in the log.
  c.field = QStringLiteral("colour");
  EXPECT_EQ(correctionLogLine(c), QString::fromUtf8("colour · 10.03.2026 · LE"));
}

TEST(RxChangeLog, EntriesComeBackAsWrittenAndUnreadableElementsAreKept) {
  PrescriptionCorrection a;
  a.field = QStringLiteral("date");
  a.oldValue = QStringLiteral("20.02.2026");
  a.newValue = QStringLiteral("21.02.2026");
  a.at = DateTime::local(2026, 3, 10, 9, 0);
  a.by = QStringLiteral("AS");
  // This entry has neither values nor a sign, so the round trip also covers the parts an entry may
  // lack.
  PrescriptionCorrection b;
  b.field = QStringLiteral("doctor");
  b.at = DateTime::local(2026, 3, 11, 14, 5);
  b.consulted = true;
  const std::optional<QString> text = encodePrescriptionChangeLog({a, b});
  ASSERT_TRUE(text);
  EXPECT_EQ(parsePrescriptionCorrections(text), (QList<PrescriptionCorrection>{a, b}));
  // An empty list encodes to no text at all, not to an empty JSON array.
  EXPECT_FALSE(encodePrescriptionChangeLog({}));

  // Elements this build cannot read stay where they stood, as they stood,
  // when another entry is flagged, removed or added.
  const QString stored = QStringLiteral(
      R"([{"field":"doctor","at":"2026-03-11T13:05:00Z","consulted":false,"device":"tablet"},)"
      R"({"field":"date"},{"field":"urgent","at":"gestern"},7,)"
      R"({"field":"diagnosis","at":"2026-03-12T08:00:00Z","consulted":false}])");
  // Of the five elements the first and the last can be read. The three between them lack a moment,
  // have one that is no date, or are no object at all.
  PrescriptionChangeLog log = PrescriptionChangeLog::read(stored);
  ASSERT_TRUE(log.writable());
  ASSERT_EQ(log.entries().size(), 2);
  EXPECT_EQ(log.unreadableCount(), 3);
  // The keys are taken from entries(), which skips the unreadable elements: entries()[1] is the
  // diagnosis, the fifth element of the stored text.
  ASSERT_TRUE(log.setConsulted(correctionKeyOf(log.entries()[0]), true));
  ASSERT_TRUE(log.remove(correctionKeyOf(log.entries()[1])));
  log.append(a);
  const std::optional<Json> written = parseJsonText(*log.encode());
  const std::optional<Json> before = parseJsonText(stored);
  ASSERT_TRUE(written && before);
  // Five elements again: the doctor's, the three unreadable ones, and the new entry in place of
  // the removed diagnosis.
  ASSERT_EQ(written->size(), 5u);
  EXPECT_EQ(written->at(0).at("consulted"), Json(true));
  // Flagging changes the one member and keeps the rest of the element, even a member that
  // PrescriptionCorrection is not shown to use here.
  EXPECT_EQ(written->at(0).at("device"), Json("tablet"));
  for (int i : {1, 2, 3}) EXPECT_EQ(written->at(i), before->at(i)) << i;
  EXPECT_EQ(written->at(4), a.toJson());
}

TEST(RxChangeLog, AnEntryIsFoundByItsKeyWhereverItMoved) {
  PrescriptionCorrection a;
  a.field = QStringLiteral("date");
  a.at = DateTime::local(2026, 3, 10, 9, 0);
  // Same moment as a but another field, while the inserted entry has the same field and another
  // moment. A key of field or moment alone would hit the wrong entry.
  PrescriptionCorrection b = a;
  b.field = QStringLiteral("doctor");
  PrescriptionCorrection inserted = a;
  inserted.at = DateTime::local(2026, 3, 9, 9, 0);  // same field, other moment
  const PrescriptionCorrectionKey shownB = correctionKeyOf(b);  // what the page's tile names

  // The inserted entry pushes b to the third place, after its key was taken.
  PrescriptionChangeLog log = PrescriptionChangeLog::of({inserted, a, b});
  ASSERT_TRUE(log.setConsulted(shownB, true));
  const QList<PrescriptionCorrection> out = log.entries();
  EXPECT_FALSE(out[0].consulted);
  EXPECT_FALSE(out[1].consulted);
  EXPECT_TRUE(out[2].consulted);
  ASSERT_TRUE(log.remove(correctionKeyOf(a)));
  // out[2] is b with the flag set above, so removing a has not undone that change.
  EXPECT_EQ(log.entries(), (QList<PrescriptionCorrection>{inserted, out[2]}));
  EXPECT_FALSE(log.remove(correctionKeyOf(a)));  // gone meanwhile: nothing happens
}

TEST(RxChangeLog, ATextThatIsNoListShowsNothingAndTakesNoChange) {
  // An object, a text that is no JSON, and a bare number: none of them is a list.
  for (const char* text : {R"({"field":"date"})", "nicht json", "42"}) {
    PrescriptionChangeLog log = PrescriptionChangeLog::read(QString::fromUtf8(text));
    EXPECT_FALSE(log.writable()) << text;
    EXPECT_TRUE(log.entries().isEmpty()) << text;
    PrescriptionCorrection c;
    c.field = QStringLiteral("date");
    // A log that is not writable ignores the new entry, which is why removing it right after finds
    // nothing.
    log.append(c);
    EXPECT_FALSE(log.remove(correctionKeyOf(c))) << text;
    EXPECT_TRUE(log.entries().isEmpty()) << text;
  }
  // No text and mere blanks count as an empty log, unlike the texts above: it takes entries, and
  // as long as it has none it encodes to nothing.
  for (const std::optional<QString>& empty : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
    EXPECT_TRUE(PrescriptionChangeLog::read(empty).writable());
    EXPECT_FALSE(PrescriptionChangeLog::read(empty).encode());
  }
}

}  // namespace
}  // namespace tolvane
