// The booking's decisions from plain facts (planBooking) and what its
// confirmation adds (bookingReport).

#include "appointments/BookingPlan.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

using namespace testrows;

// The table, the row test and the report test all book this start. The neighbouring appointments
// below are placed around it by the minute or the week, so moving it means moving them too.
const DateTime kStart = at(2026, 3, 4, 10, 0);

// Facts that planBooking accepts as they stand. Each case changes a fresh copy, so a refusal there
// comes from that case's own change.
BookingFacts baseFacts() {
  BookingFacts facts;
  facts.patient.patient.id = 100;
  facts.patient.patient.firstName = QStringLiteral("Lena");
  facts.prescription.prescription.edit().id = 7;
  facts.prescription.prescription.edit().patientId = 100;
  facts.chosenTherapistId = 1;
  // Two therapists, so that a case expecting 2 proves the fallback was used and not the preset
  // choice of 1.
  facts.therapists = {therapist(1), therapist(2, QStringLiteral("Ben"))};
  facts.start = kStart;
  facts.minutes = 30;
  facts.officeId = 3;
  return facts;
}

// The base facts keep a default office. The travel rule needs this one, with both the switch and
// the minutes set, as well as a home visit.
Office travellingOffice() {
  Office office;
  office.homeVisitsEnabled = true;
  office.homeVisitTravelMinutes = 15;
  return office;
}

// Runs each case on its own copy of the base facts and compares either the whole refusal or the
// main fields of the plan. A new rule needs a case that is refused and a near miss that is not.
TEST(PlanBooking, DecidesRefusalsInOrderAndTheTherapistTypeAndLength) {
  using Kind = BookingRefusal::Kind;
  const QString noTherapist = QString::fromUtf8(kNoActiveTherapistText);
  struct Case {
    const char* name;
    std::function<void(BookingFacts&)> change;
    // Empty means a plan is expected. When it is set, the three fields after it are not looked at.
    std::optional<BookingRefusal> refusal;
    // The defaults here and below describe the plan for unchanged base facts, so a case states
    // only what differs.
    qint64 therapistId = 1;
    AppointmentType type = AppointmentType::physiotherapie;
    int minutes = 30;
  };
  const Case cases[] = {
      {"the chosen therapist and the stated minutes", [](BookingFacts&) {}, {}},
      {"a longer stated length", [](BookingFacts& f) { f.minutes = 45; }, {}, 1, AppointmentType::physiotherapie, 45},
      {"no patient id shows nothing", [](BookingFacts& f) { f.patient.patient.id.reset(); },
       BookingRefusal{Kind::error, QString(), std::nullopt}},
      {"the permission comes before the therapist",
       [](BookingFacts& f) {
         // Both obstacles are present at once. If the therapist were looked up first, the result
         // would be the error about a missing therapist instead of permissionDenied.
         f.permissionRefusal = QStringLiteral("Keine Berechtigung");
         f.chosenTherapistId.reset();
       },
       BookingRefusal{Kind::permissionDenied, QStringLiteral("Keine Berechtigung"), std::nullopt}},
      {"no therapist anywhere", [](BookingFacts& f) { f.chosenTherapistId.reset(); },
       BookingRefusal{Kind::error, noTherapist, std::nullopt}},
      {"the first appointment not cancelled names the therapist",
       [](BookingFacts& f) {
         f.chosenTherapistId.reset();
         // Appointment 20 comes first but is cancelled, so its therapist 1 is passed over.
         // Appointment 21 is completed, which still counts, and gives therapist 2.
         f.prescription.appointments = {appointment(20, at(2026, 3, 2, 9), at(2026, 3, 2, 10), QStringLiteral("canceledLate"), 1),
                                        appointment(21, at(2026, 3, 3, 9), at(2026, 3, 3, 10), QStringLiteral("completed"), 2)};
       },
       {}, 2},
      {"the patient's active therapist",
       [](BookingFacts& f) {
         f.chosenTherapistId.reset();
         auto assigned = std::make_shared<Therapist>(therapist(2));
         // This flag is all that separates this case from the next one, where the same therapist 2
         // is assigned but leads to a refusal.
         assigned->active = true;
         f.patient.therapist = assigned;
       },
       {}, 2},
      {"an inactive assigned therapist is none",
       [](BookingFacts& f) {
         f.chosenTherapistId.reset();
         auto assigned = std::make_shared<Therapist>(therapist(2));
         assigned->active = false;
         f.patient.therapist = assigned;
       },
       BookingRefusal{Kind::error, noTherapist, std::nullopt}},
      {"the prescription's therapy kind",
       [](BookingFacts& f) { f.prescription.prescription.edit().therapyType = QStringLiteral("sporttherapie"); }, {}, 1,
       AppointmentType::sporttherapie},
      {"else the therapist's first role",
       [](BookingFacts& f) {
         // The base facts set no therapyType, so the role decides here. The case above sets the
         // therapyType and leaves the therapists alone.
         f.therapists = {therapist(1, QStringLiteral("Anna"), QStringLiteral("Berg"), QStringLiteral("sport_therapist"))};
       },
       {}, 1, AppointmentType::sporttherapie},
      {"the patient is elsewhere then",
       [](BookingFacts& f) { f.patientDay = {appointment(5, at(2026, 3, 4, 10, 15), at(2026, 3, 4, 10, 45), QStringLiteral("planned"), 2)}; },
       BookingRefusal{Kind::permissionDenied, QStringLiteral("%1 hat um 10:15 bereits einen Termin."), QStringLiteral("Lena")}},
      {"another patient's appointment then",
       [](BookingFacts& f) {
         // The same 10:15 to 10:45 as in the refused case above, which overlaps 10:00 to 10:30,
         // but for patient 200 instead of 100. Rows of other patients in patientDay must not
         // block.
         f.patientDay = {appointment(5, at(2026, 3, 4, 10, 15), at(2026, 3, 4, 10, 45), QStringLiteral("planned"), 2, 200)};
       },
       {}},
      {"the patient's cancelled appointment then",
       [](BookingFacts& f) {
         // The overlap is the patient's own again. Only the cancelled status lets the booking
         // through.
         f.patientDay = {appointment(5, at(2026, 3, 4, 10, 15), at(2026, 3, 4, 10, 45), QStringLiteral("canceledByPatient"), 2)};
       },
       {}},
      {"the patient's appointment just before",
       [](BookingFacts& f) { f.patientDay = {appointment(5, at(2026, 3, 4, 9, 30), at(2026, 3, 4, 10, 0), QStringLiteral("planned"), 2)}; },
       {}},
      {"travel time around a home visit",
       [](BookingFacts& f) {
         f.office = travellingOffice();
         f.homeVisit = true;
         // Ends at 09:50, ten minutes before the visit. With 15 minutes of travel the visit needs
         // the time from 09:45, so the two collide although the appointments themselves do not
         // overlap.
         f.therapistDay = {appointment(6, at(2026, 3, 4, 9, 0), at(2026, 3, 4, 9, 50), QStringLiteral("planned"), 1, 300)};
       },
       BookingRefusal{Kind::permissionDenied,
                      QStringLiteral("Vor und nach jedem Hausbesuch sind 15 Minuten Fahrzeit eingeplant — "
                                     "09:00–09:50 ist zu nah."),
                      std::nullopt}},
      {"the therapist's day counts only with break or travel",
       [](BookingFacts& f) {
         // The same neighbour as above, but without the travelling office. A home visit alone adds
         // no margin, so the ten minute gap is enough.
         f.homeVisit = true;
         f.therapistDay = {appointment(6, at(2026, 3, 4, 9, 0), at(2026, 3, 4, 9, 50), QStringLiteral("planned"), 1, 300)};
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each round, otherwise the changes of earlier cases would pile up.
    BookingFacts facts = baseFacts();
    c.change(facts);
    const BookingDecision decision = planBooking(facts);
    if (c.refusal) {
      // std::get throws on the wrong alternative, so this has to be fatal. It ends the whole test,
      // and the cases after it do not run.
      ASSERT_TRUE(std::holds_alternative<BookingRefusal>(decision));
      // Compares the kind, the text and the name together. The overlap text must still contain its
      // %1, with the name kept apart in the third member.
      EXPECT_EQ(std::get<BookingRefusal>(decision), *c.refusal);
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, so std::get for the refusal is
    // not reached while a plan is held.
    ASSERT_TRUE(std::holds_alternative<BookingPlan>(decision)) << std::get<BookingRefusal>(decision).text.toStdString();
    const BookingPlan& plan = std::get<BookingPlan>(decision);
    EXPECT_EQ(plan.row.therapistId, c.therapistId);
    EXPECT_EQ(plan.type, c.type);
    // The row stores the type as text, so it has to agree with the enum in the plan.
    EXPECT_EQ(plan.row.type, storedName(c.type));
    EXPECT_EQ(plan.row.start, kStart);
    // The end follows from the stated minutes: 45 gives 2700 seconds and 10:45.
    EXPECT_EQ(plan.row.end, kStart.addSeconds(c.minutes * 60));
  }
}

TEST(PlanBooking, TheRowCarriesThePracticePrescriptionAndTreatments) {
  BookingFacts facts = baseFacts();
  facts.homeVisit = true;
  Treatment first;
  first.id = 11;
  // Has no id and stands between two saved treatments. The expected ids 11 and 12 show that it is
  // skipped and that the order of the others is kept.
  Treatment unsaved;
  Treatment second;
  second.id = 12;
  facts.prescription.treatments = {first, unsaved, second};
  const BookingDecision decision = planBooking(facts);
  ASSERT_TRUE(std::holds_alternative<BookingPlan>(decision));
  const BookingPlan& plan = std::get<BookingPlan>(decision);
  // The row is still to be stored, so it must not carry an id yet.
  EXPECT_FALSE(plan.row.id.has_value());
  EXPECT_EQ(plan.row.patientId, 100);
  EXPECT_EQ(plan.row.officeId, 3);
  EXPECT_EQ(plan.row.prescriptionId, std::optional<qint64>(7));
  EXPECT_EQ(plan.row.status, QStringLiteral("planned"));
  EXPECT_EQ(plan.row.units, std::optional<qint64>(1));
  EXPECT_TRUE(plan.row.homeVisit);
  EXPECT_EQ(plan.treatmentIds, (QList<qint64>{11, 12}));
  EXPECT_FALSE(plan.checksSmallBusinessLimit);

  // Reuses the same facts with one change, so the prescription type alone turns on the check of
  // the limit.
  facts.prescription.prescription.edit().type = QStringLiteral("orphan");
  const BookingDecision orphan = planBooking(facts);
  ASSERT_TRUE(std::holds_alternative<BookingPlan>(orphan));
  EXPECT_TRUE(std::get<BookingPlan>(orphan).checksSmallBusinessLimit);
}

TEST(BookingReport, AddsTheValidityNoteAndTheSmallBusinessNotice) {
  // The second value is the year 2026, the year of the booking. The case with now in December 2025
  // must therefore add no notice.
  const SmallBusinessRevenue overLimit{2600000, 2026};
  Prescription weekly;
  weekly.id = 7;
  weekly.formType = QStringLiteral("private");
  weekly.issueDate = at(2026, 1, 5);
  // One appointment a week is the most allowed. 2 and 4 March 2026 lie in the same week, so
  // sameWeek and the booking together make two and bring the note.
  weekly.frequencyPerWeekMax = 1;
  const Appointment sameWeek = appointment(40, at(2026, 3, 2, 9), at(2026, 3, 2, 9, 30));
  // Has id 50, the same as storedId below, because the list already contains the new booking when
  // the report is made. Counted against itself, it would make two in a week and bring a false
  // note.
  const Appointment theStoredOne = appointment(50, kStart, kStart.addSeconds(1800));
  struct Case {
    const char* name;
    QList<Appointment> existing;
    std::optional<SmallBusinessRevenue> revenue;
    DateTime now;
    // Only the beginning of each line is given, so the wording after the prefix can change without
    // breaking the test. Number and order of the lines are checked.
    QStringList lines;
    // The small business notice sets it; the note on the prescription alone leaves it false.
    bool warning;
  };
  const Case cases[] = {
      {"nothing to add", {theStoredOne}, {}, at(2026, 3, 1), {}, false},
      {"the stored appointment is not counted against itself", {theStoredOne}, {}, at(2026, 3, 1), {}, false},
      {"another appointment that week", {sameWeek, theStoredOne}, {}, at(2026, 3, 1),
       {QStringLiteral("Hinweis zum Rezept: ")}, false},
      {"over the limit in the current year", {theStoredOne}, overLimit, at(2026, 3, 1),
       {QStringLiteral("Kleinunternehmergrenze: ")}, true},
      {"a booking in another year", {theStoredOne}, overLimit, at(2025, 12, 30), {}, false},
      {"both, the note first", {sameWeek, theStoredOne}, overLimit, at(2026, 3, 1),
       {QStringLiteral("Hinweis zum Rezept: "), QStringLiteral("Kleinunternehmergrenze: ")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookingReportFacts facts;
    facts.prescription.prescription = weekly;
    facts.prescription.appointments = c.existing;
    facts.patient.patient.id = 100;
    facts.start = kStart;
    facts.storedId = 50;
    facts.revenue = c.revenue;
    facts.now = c.now;
    const BookingReport report = bookingReport(facts);
    EXPECT_EQ(report.warning, c.warning);
    // A report without a note must give zero lines. Splitting an empty string would give one empty
    // line, so the missing note is handled separately.
    const QStringList lines = report.note ? report.note->split(QLatin1Char('\n')) : QStringList();
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << report.note.value_or(QString()).toStdString();
    for (int i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
  }
}

}  // namespace
}  // namespace tolvane
