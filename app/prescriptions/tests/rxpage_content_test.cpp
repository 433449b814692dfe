// What the body of a prescription shows by view and kind, the hints card,
// the texts of the side cards, the deletion questions and the rows of the
// other prescriptions.
#include "prescriptions/form/page/PrescriptionPageContent.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using B = PageBlock;
using S = SideBlock;
using V = PrescriptionContentView;

// The kinds differ in two facts: an orphan has a prescription and the orphan flag, a regular one
// has the prescription without the flag, a fresh one has neither.
enum class Kind { orphan, regular, fresh };

// Switches on nearly everything that can bring a block, so that a block absent from a plan is due
// to the kind or the view and not to a fact left unset. Tests that need a block gone clear its
// fact afterwards.
PageContentFacts factsOf(Kind kind, V view) {
  PageContentFacts f;
  f.view = view;
  f.hasPrescription = kind != Kind::fresh;
  f.orphan = kind == Kind::orphan;
  f.comparisonShown = true;
  f.hintRows = 1;
  f.mayDelete = true;
  f.statutoryForm = true;
  f.hasNotices = true;
  f.scanPresent = true;
  // The one optional fact tied to the kind: a co-payment is collectible for a regular prescription
  // and for neither of the others.
  f.coPaymentCollectible = kind == Kind::regular;
  f.remedyFindings = true;
  f.hasOtherPrescriptions = true;
  return f;
}

// Runs three kinds against three views. The lists are compared whole, so a block in the wrong
// place fails just as a missing or extra one does.
TEST(RxPageContent, EachViewAndKindComposesItsBlocks) {
  struct Case {
    Kind kind;
    V view;
    QList<B> column;
    QList<S> side;
  };
  // The full side column in its display order. Of the nine combinations, the overview of a regular
  // prescription alone gets it; the fresh overview gets the first three cards, and the rest get
  // none.
  const QList<S> allSide{S::deadlines, S::scan, S::followUp, S::coPayment, S::backSide, S::remedyCheck, S::administration};
  const std::vector<Case> cases{
      {Kind::orphan, V::overview, {B::hints, B::appointments, B::administration}, {}},
      {Kind::orphan, V::appointments, {B::appointments}, {}},
      {Kind::orphan, V::otherPrescriptions, {B::otherPrescriptions}, {}},
      {Kind::regular, V::overview, {B::hints, B::completeness, B::patientComparison, B::sheet}, allSide},
      {Kind::regular, V::appointments, {B::appointments}, {}},
      {Kind::regular, V::otherPrescriptions, {B::otherPrescriptions}, {}},
      // A prescription being created: its introduction, the sheet with
      // notices, scan and follow-up only.
      {Kind::fresh, V::overview, {B::newPrescriptionHint, B::hints, B::sheet}, {S::deadlines, S::scan, S::followUp}},
      {Kind::fresh, V::appointments, {}, {}},
      {Kind::fresh, V::otherPrescriptions, {}, {}},
  };
  for (const Case& c : cases) {
    const PageContentPlan plan = prescriptionPageContent(factsOf(c.kind, c.view));
    // The failure text gives kind and view as numbers, so 2/0 is a fresh prescription in the view
    // whose enum value is 0.
    EXPECT_EQ(plan.column, c.column) << int(c.kind) << "/" << int(c.view);
    EXPECT_EQ(plan.side, c.side) << int(c.kind) << "/" << int(c.view);
  }
}

// Starts from the full set of facts and takes some away, which shows which blocks depend on a
// condition and which stay regardless.
TEST(RxPageContent, ConditionsLeaveTheirBlocksOut) {
  PageContentFacts f = factsOf(Kind::regular, V::overview);
  f.hintRows = 0;
  f.comparisonShown = false;
  f.mayDelete = false;
  f.statutoryForm = false;
  f.hasNotices = false;
  f.scanPresent = false;
  f.coPaymentCollectible = false;
  PageContentPlan plan = prescriptionPageContent(f);
  // Completeness and sheet survive with every condition cleared, so they belong to the regular
  // overview itself. The hints go with their row count of 0, the comparison with its flag.
  EXPECT_EQ(plan.column, (QList<B>{B::completeness, B::sheet}));
  // The remedy findings are still true here, yet the remedy card is gone: findings alone do not
  // bring it once the other facts are cleared. Follow-up is the one card that depends on none of
  // them.
  EXPECT_EQ(plan.side, QList<S>{S::followUp});

  // The facts are built anew, as the ones cleared above would otherwise hide the effect of the two
  // changed next.
  f = factsOf(Kind::regular, V::overview);
  f.compareWithPatient = false;  // the appointment page's panel
  f.remedyFindings = false;
  plan = prescriptionPageContent(f);
  EXPECT_FALSE(plan.column.contains(B::patientComparison));
  EXPECT_FALSE(plan.side.contains(S::remedyCheck));
  // The back side stays, which shows that dropping the findings removes the remedy card alone and
  // not the whole statutory group.
  EXPECT_TRUE(plan.side.contains(S::backSide));

  f = factsOf(Kind::fresh, V::overview);
  f.noActivePrescriptionFallback = true;
  // The fallback hint has to lead the column, ahead of the hints card and the sheet.
  EXPECT_EQ(prescriptionPageContent(f).column.first(), B::noActivePrescriptionHint);

  f = factsOf(Kind::orphan, V::overview);
  f.hintRows = 0;
  f.mayDelete = false;
  // Without hint rows and without the right to delete, an orphan's overview shrinks to its
  // appointments; both the hints and the administration block fall away.
  EXPECT_EQ(prescriptionPageContent(f).column, QList<B>{B::appointments});
  f = factsOf(Kind::regular, V::otherPrescriptions);
  f.hasOtherPrescriptions = false;
  // The view can end up with an empty column: with no other prescriptions there is no block at
  // all, not an empty one.
  EXPECT_TRUE(prescriptionPageContent(f).column.isEmpty());
}

// The arguments are the number of differences, the moment of the last one and the current moment.
// Open differences keep the comparison visible whatever the times are.
TEST(RxPageContent, TheComparisonStaysAMomentAfterItsLastDifference) {
  EXPECT_TRUE(comparisonStillShown(2, std::nullopt, 0));
  // Nothing differs and no last moment is known, so there is nothing to linger for.
  EXPECT_FALSE(comparisonStillShown(0, std::nullopt, 5000));
  // 1949 - 1000 = 949 is still inside the grace period, while 950 in the next line is already
  // outside: the limit itself no longer counts.
  EXPECT_TRUE(comparisonStillShown(0, 1000, 1949));
  EXPECT_FALSE(comparisonStillShown(0, 1000, 1950));
}

// Six facts are set but five rows result, because the permission to set billable adds no row of
// its own; it puts an action on the validity row.
TEST(RxPageContent, TheHintsCardListsItsRowsInOrderAndColoursItsBadge) {
  HintFacts f;
  f.wrongPrescriptionHolder = QStringLiteral("Max Muster");
  f.validityEnd = QDate(2026, 3, 5);
  f.canSetBillable = true;
  f.needsActivation = true;
  f.additionallyActive = true;
  f.scanCarriedOver = true;
  QList<HintRow> rows = prescriptionHintRows(f);
  // Asserts rather than expects, since the lines below index up to row 4 and would read past the
  // end of a shorter list.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].text, QString::fromUtf8("Auf dem Rezept steht „Max Muster\""));
  EXPECT_EQ(rows[1].text, "Laufzeit endete am 05.03.2026");
  EXPECT_EQ(rows[1].action, HintAction::setBillable);
  EXPECT_EQ(rows[2].actionLabel, "Aktivieren");
  EXPECT_EQ(rows[3].action, HintAction::deactivate);
  EXPECT_EQ(rows[4].title, QString::fromUtf8("Scan ins bestehende Rezept übernommen"));
  EXPECT_TRUE(hintsBadgeIsError(rows));

  f = HintFacts{};
  f.validityEnd = QDate(2026, 3, 5);  // the host gives no action
  EXPECT_EQ(prescriptionHintRows(f)[0].action, HintAction::none);
  f = HintFacts{};
  f.additionallyActive = true;
  rows = prescriptionHintRows(f);
  ASSERT_EQ(rows.size(), 1);
  // The additional active prescription taken alone does not turn the badge into an error, so the
  // error above comes from one of the other rows.
  EXPECT_FALSE(hintsBadgeIsError(rows));
}

// In both texts the date decides first: without one, a note is ignored. With one, the note is
// trimmed and joined by a dash, and a blank note leaves no dash behind.
TEST(RxPageContent, BackSideTexts) {
  const DateTime at = DateTime::local(2026, 3, 5);
  EXPECT_EQ(doctorConsultText(std::nullopt, QStringLiteral("x")), "Nicht angekreuzt");
  EXPECT_EQ(doctorConsultText(at, QStringLiteral("  ")), QString::fromUtf8("Rücksprache am 05.03.2026"));
  EXPECT_EQ(doctorConsultText(at, QStringLiteral(" 3x ")), QString::fromUtf8("Rücksprache am 05.03.2026 — 3x"));
  EXPECT_EQ(treatmentAbortText(std::nullopt, QStringLiteral("x")), "Nein");
  EXPECT_EQ(treatmentAbortText(at, std::nullopt), "am 05.03.2026");
  EXPECT_EQ(treatmentAbortText(at, QStringLiteral("Umzug")), QString::fromUtf8("am 05.03.2026 — Umzug"));
  Prescription p;
  p.formType = QStringLiteral("statutory");
  EXPECT_FALSE(offersVideoTherapyExclusion(p));
  p.formType = QStringLiteral("statutory_blanko");
  // The plain statutory form does not offer the exclusion, so the form type has to be told apart
  // exactly and not by its beginning.
  EXPECT_TRUE(offersVideoTherapyExclusion(p));
}

TEST(RxPageContent, ACorrectionTileNamesTheChangeAndTheConsultation) {
  PrescriptionCorrection c;
  c.field = QStringLiteral("date");
  c.at = DateTime::local(2026, 3, 10, 9, 0);
  c.oldValue = QStringLiteral("20.02.2026");
  // A null string inside the optional is still a value: the change counts as recorded and its
  // empty side is shown as a dash. Resetting the optional, as done further down, means that no
  // change was recorded.
  c.newValue = QString();
  EXPECT_EQ(correctionTileTexts(c),
            (CorrectionTileTexts{QString::fromUtf8("Ausstellungsdatum · 10.03.2026 · LE"),
                                 QString::fromUtf8("20.02.2026 → —"), QStringLiteral("Rücksprache")}));
  c.oldValue.reset();
  c.newValue.reset();
  c.consulted = true;
  c.by = QStringLiteral("AS");
  // With no old and new value the subtitle falls back to the consultation. The last text names the
  // opposite state: "Ohne Rücksprache" once consulted, "Rücksprache" before.
  EXPECT_EQ(correctionTileTexts(c),
            (CorrectionTileTexts{QString::fromUtf8("Ausstellungsdatum · 10.03.2026 · LE (AS)"),
                                 QString::fromUtf8("nach Rücksprache mit dem Arzt"), QStringLiteral("Ohne Rücksprache")}));
  c.consulted = false;
  // Neither a change nor a consultation leaves nothing to say, so the subtitle is empty rather
  // than a dash.
  EXPECT_TRUE(correctionTileTexts(c).subtitle.isEmpty());
}

TEST(RxPageContent, TheDeletionAsksInItsOrder) {
  EXPECT_EQ(firstDeleteStep(true, 3), DeleteStep::billedNotice);  // billed wins over appointments
  EXPECT_EQ(firstDeleteStep(false, 1), DeleteStep::appointmentsRemain);
  EXPECT_EQ(firstDeleteStep(false, 0), DeleteStep::confirm);
  // The notice about a billed prescription offers no choice, hence the empty cancel label.
  EXPECT_TRUE(billedDeleteNotice().cancelLabel.isEmpty());
  EXPECT_TRUE(deleteConfirmation(true).message.contains(QString::fromUtf8("„Termine ohne Rezept“")));
  EXPECT_TRUE(deleteConfirmation(false).message.contains("direkt gelöscht"));
  // One appointment takes the singular and drops the number; from 3 the count appears in both
  // title and message.
  EXPECT_EQ(forcedDeleteConfirmation(1).title, "Rezept und Termin endgültig löschen?");
  EXPECT_TRUE(forcedDeleteConfirmation(1).message.startsWith("Der Termin wird komplett aus der Historie"));
  EXPECT_EQ(forcedDeleteConfirmation(3).title, "Rezept und 3 Termine endgültig löschen?");
  EXPECT_TRUE(forcedDeleteConfirmation(3).message.startsWith("Die 3 Termine werden"));

  Appointment a;
  // Copies the blank appointment on each call, so the status and deletion mark of one entry do not
  // carry over to the next.
  const auto with = [&a](const char* status, bool deleted) {
    Appointment x = a;
    x.status = QString::fromLatin1(status);
    x.deleted = deleted;
    return x;
  };
  // Of eight entries four count: planned, requested, completed and the no-show. The three
  // cancellations drop out, and so does the last one, which is planned but deleted.
  EXPECT_EQ(liveAppointmentCount({with("planned", false), with("requested", false), with("completed", false),
                                  with("didNotShowUp", false), with("canceledByOffice", false),
                                  with("canceledByPatient", false), with("canceledLate", false), with("planned", true)}),
            4);
  EXPECT_EQ(adminSectionPlan({true, false, false}), (AdminSectionPlan{true, false, false}));
}

TEST(RxPageContent, NoticeCardsTitleBadgeAndColour) {
  using G = GkvDeadlineSeverity;
  // An info notice is not counted, so the badge stays at 0 and the title is the longer one. Three
  // warnings or expiries give a count of 3 and the short title.
  EXPECT_EQ(deadlinesCardLook({G::info}), (DeadlinesCardLook{"Fristen und Hinweise", 0, false}));
  EXPECT_EQ(deadlinesCardLook({G::warning, G::expired, G::warning}), (DeadlinesCardLook{"Fristen", 3, true}));
  EXPECT_EQ(newPrescriptionHintSubtitle(true), QString::fromUtf8("Daten vorausgefüllt"));
  EXPECT_TRUE(newPrescriptionHintText(false).endsWith("direkt scannen."));
  // A missing first name must not leave a blank in front of the last name.
  EXPECT_TRUE(noActivePrescriptionText(QString(), QStringLiteral("Roth")).startsWith("Roth hat kein aktives Rezept"));
}

TEST(RxPageContent, APrescriptionOfSomeoneElseIsNamed) {
  const auto holder = [](const char* rxFirst, const char* rxLast, const char* first, const char* last) {
    return wrongPrescriptionHolder(QString::fromUtf8(rxFirst), QString::fromUtf8(rxLast), QString::fromUtf8(first),
                                   QString::fromUtf8(last));
  };
  // Neither name matches the patient's, so the prescription's own name comes back, trimmed and
  // joined.
  EXPECT_EQ(holder(" Max ", "Muster", "Eva", "Roth"), std::optional<QString>("Max Muster"));
  EXPECT_FALSE(holder("eva", "Berg", "Eva", "Roth"));           // one part matches, case ignored
  EXPECT_FALSE(holder("Anna", "Roth-Berg", "Eva", "Roth"));     // a part of a double name
  EXPECT_FALSE(holder("", "Muster", "Eva", "Roth"));            // a name missing: no verdict
  // A patient's last name made of blanks counts as missing, just like the empty first name on the
  // prescription above.
  EXPECT_FALSE(holder("Max", "Muster", "Eva", " "));
}

// Builds a prescription with one unit per appointment, so the number of units equals the number of
// bookings. An absent prescribed count stands for a prescription that sets no limit.
PrescriptionWithDetails other(std::optional<qint64> prescribed, int bookedUnits) {
  PrescriptionWithDetails item;
  item.prescription.edit().id = 9;
  item.prescription.edit().date = DateTime::local(2025, 3, 7);
  item.prescription.edit().numberOfAppointments = prescribed;
  item.prescription.edit().therapyType = QStringLiteral("sporttherapie");
  for (int i = 0; i < bookedUnits; ++i) {
    Appointment a;
    a.id = 100 + i;
    a.prescriptionId = 9;
    a.units = 1;
    a.start = DateTime::local(2025, 3, 10 + i, 9, 0);
    a.end = DateTime::local(2025, 3, 10 + i, 9, 20);
    item.appointments << a;
  }
  return item;
}

TEST(RxPageContent, OtherPrescriptionRowsCountTheirAppointments) {
  OtherPrescriptionRow row = otherPrescriptionRow(other(std::nullopt, 3), PrescriptionStatus::current);
  EXPECT_EQ(row.date, "07.03.2025");
  EXPECT_EQ(row.type, "Sporttherapie");
  // Without a prescribed count the row shows the bare number, and nothing can be left to plan.
  EXPECT_EQ(row.appointments, "3");
  EXPECT_FALSE(row.appointmentsToPlan);
  row = otherPrescriptionRow(other(6, 3), std::nullopt);
  EXPECT_EQ(row.appointments, "3 von 6");
  EXPECT_TRUE(row.appointmentsToPlan);
  // Six of six booked: the mark for open planning goes as soon as the count is reached.
  EXPECT_FALSE(otherPrescriptionRow(other(6, 6), std::nullopt).appointmentsToPlan);

  PrescriptionWithDetails orphan = other(std::nullopt, 1);
  // The type is recognised despite blanks and capitals. The date set by the helper is then ignored
  // in favour of "Ohne Rezept", and the therapy type is left empty.
  orphan.prescription.edit().type = QStringLiteral(" ORPHAN ");
  row = otherPrescriptionRow(orphan, std::nullopt);
  EXPECT_EQ(row.date, "Ohne Rezept");
  EXPECT_TRUE(row.type.isEmpty());
  PrescriptionWithDetails undated = other(std::nullopt, 0);
  undated.prescription.edit().date.reset();
  EXPECT_EQ(otherPrescriptionRow(undated, std::nullopt).date, "Rezept ohne Datum");

  const QList<AppointmentType> physioOnly{AppointmentType::physiotherapie};
  // A column that would repeat the single type on the list is left out. It comes back when the
  // row's type is another one, or when the list has several types, even if the row has none.
  EXPECT_FALSE(showsTherapyTypeColumn(physioOnly, QStringLiteral("physiotherapie")));
  EXPECT_TRUE(showsTherapyTypeColumn(physioOnly, QStringLiteral("sporttherapie")));
  EXPECT_TRUE(showsTherapyTypeColumn({AppointmentType::physiotherapie, AppointmentType::sporttherapie}, std::nullopt));
}

}  // namespace
}  // namespace tolvane
