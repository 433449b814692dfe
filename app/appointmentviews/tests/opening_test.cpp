// The rules and panels behind looking at an appointment from the calendar:
// the quick view's keys, the report route, the summary line, the move
// offer, the prescription's list and the quick view and dialog around it.

#include "appointmentviews/AppointmentOpening.h"
#include "appointmentviews/AppointmentHintsPanel.h"
#include "appointmentviews/AppointmentQuickView.h"
#include "ui/cards/DetailRows.h"
#include "appointmentviews/PrescriptionAppointmentList.h"

#include "appointments/tests/TestRows.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/TherapistChip.h"
#include "ui/text/ThemedText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>

namespace tolvane {
namespace {

using namespace testrows;

// Runs several rounds because handling one event can post the next, as a layout change or an
// update of the dialog may do. A single pass could leave the widgets half settled.
void drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The surname is the same for all, so tests tell therapists apart by id and first name.
Therapist namedTherapist(qint64 id, const QString& first) { return therapist(id, first, QStringLiteral("Muster")); }

// Makes a 30 minute appointment (1800 seconds) on prescription 70, the id that openingRx uses.
// Without units the field stays empty, which the summary counts as one treatment.
Appointment openingRow(qint64 id, const DateTime& start, const QString& status = QStringLiteral("planned"),
                qint64 therapistId = 1, std::optional<qint64> units = std::nullopt) {
  Appointment a = appointment(id, start, start.addSeconds(1800), status, therapistId);
  a.units = units;
  a.prescriptionId = 70;
  return a;
}

// The trailing blank in the surname is deliberate: the quick view's header is expected to read
// "Eva Roth" without it. The two prescription facts are set to true so that the list test can see
// them carried over to the other rows.
AppointmentWithDetails viewedItem(const Appointment& a) {
  AppointmentWithDetails d = detailsOf(a, QStringLiteral("Eva"), QStringLiteral("Roth "));
  d.therapist = std::make_shared<const Therapist>(namedTherapist(a.therapistId, QStringLiteral("Tina")));
  d.coPaymentDue = true;
  d.prescriptionIncomplete = true;
  return d;
}

// Keeps the appointments in the order given, so a test can hand them over unsorted and see that
// the list sorts them itself. Date and prescribed number stay empty unless passed, and the summary
// line drops the parts that are missing.
PrescriptionWithDetails openingRx(QList<Appointment> appointments, std::optional<DateTime> date = {},
                                       std::optional<qint64> prescribed = {}) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = 70;
  p.prescription.edit().date = date;
  p.prescription.edit().numberOfAppointments = prescribed;
  p.appointments = std::move(appointments);
  return p;
}

// ---- keys ----

TEST(QuickViewKeys, MeaningOfEachKey) {
  using A = QuickViewKeyAction;
  // One key press with the state around it. The text in what names the case when a check fails.
  struct Case {
    const char* what;
    QEvent::Type type;
    int key;
    bool active, modifier, textFocused;
    A expected;
  };
  // Escape closes even from a text field, whereas Enter and S do nothing there, so typing in the
  // search field does not act on the appointment. A modifier blocks S but does not block the arrow
  // key. A release gives nothing, so one stroke acts once.
  const Case cases[] = {
      {"Escape", QEvent::KeyPress, Qt::Key_Escape, true, false, false, A::close},
      {"Escape in a text field", QEvent::KeyPress, Qt::Key_Escape, true, false, true, A::close},
      {"a release", QEvent::KeyRelease, Qt::Key_Escape, true, false, false, A::none},
      {"calendar not active", QEvent::KeyPress, Qt::Key_Escape, false, false, false, A::none},
      {"Enter", QEvent::KeyPress, Qt::Key_Return, true, false, false, A::openDetail},
      {"numpad Enter", QEvent::KeyPress, Qt::Key_Enter, true, false, false, A::openDetail},
      {"Enter in the search field", QEvent::KeyPress, Qt::Key_Return, true, false, true, A::none},
      {"up", QEvent::KeyPress, Qt::Key_Up, true, false, false, A::stepUp},
      {"down", QEvent::KeyPress, Qt::Key_Down, true, false, false, A::stepDown},
      {"left", QEvent::KeyPress, Qt::Key_Left, true, false, false, A::stepLeft},
      {"right with a modifier", QEvent::KeyPress, Qt::Key_Right, true, true, false, A::stepRight},
      {"S", QEvent::KeyPress, Qt::Key_S, true, false, false, A::markCompleted},
      {"S with Control", QEvent::KeyPress, Qt::Key_S, true, true, false, A::none},
      {"S in the search field", QEvent::KeyPress, Qt::Key_S, true, false, true, A::none},
      {"another letter", QEvent::KeyPress, Qt::Key_X, true, false, false, A::none},
  };
  for (const Case& c : cases) {
    // The event itself carries no modifier. The modifier state reaches the function as a separate
    // argument, so the "S with Control" case checks that argument and not the event's own flags.
    const QKeyEvent event(c.type, c.key, Qt::NoModifier);
    EXPECT_EQ(quickViewKeyAction(event, c.active, c.modifier, c.textFocused), c.expected) << c.what;
  }
  // The other arguments would allow an action, so the result has to come from the event's type.
  const QEvent notAKey(QEvent::MouseButtonPress);
  EXPECT_EQ(quickViewKeyAction(notAKey, true, false, false), A::none);
}

// ---- the report route ----

TEST(ReportRoute, FindingFromDiagnosisAndCode) {
  struct Case {
    std::optional<QString> diagnosis, code;
    std::optional<QString> expected;
  };
  // Both parts are trimmed, and a part made of blanks counts as missing. The code stands in
  // brackets after a diagnosis and without brackets when it is alone. With neither part there is
  // no value at all, rather than an empty text.
  const Case cases[] = {
      {QStringLiteral(" Lumbago "), QStringLiteral("  "), QStringLiteral("Lumbago")},
      {std::nullopt, QStringLiteral(" M54.5 "), QStringLiteral("ICD-10 M54.5")},
      {QStringLiteral("Lumbago"), QStringLiteral("M54.5"), QStringLiteral("Lumbago (ICD-10 M54.5)")},
      {QStringLiteral(" "), std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Prescription p;
    p.diagnosis = c.diagnosis;
    p.icd10Code = c.code;
    EXPECT_EQ(describeFinding(&p), c.expected) << c.diagnosis.value_or("-").toStdString();
  }
  // A null prescription is accepted and gives the same result as one without diagnosis and code.
  EXPECT_EQ(describeFinding(nullptr), std::nullopt);
}

TEST(ReportRoute, CarriesThePreviousReportTheDatesAndTheFinding) {
  // The report is written for this appointment of 12 March at 09:00. Its own report becomes
  // initialReport and must not turn up as the previous one.
  Appointment current = openingRow(5, at(2025, 3, 12, 9), QStringLiteral("completed"));
  current.report = QStringLiteral("heute");
  Appointment older = openingRow(3, at(2025, 3, 5, 9));
  older.report = QStringLiteral("vorletzte Woche");
  // The expected previous report: 10 March is the latest earlier start with a usable report. It is
  // placed last in the prescription's list below, so the start has to decide and not the position.
  Appointment latestEarlier = openingRow(4, at(2025, 3, 10, 9));
  latestEarlier.report = QStringLiteral("letzte");
  // Nearer to 12 March than the expected one, but its report is just blanks, so it has to be
  // passed over.
  Appointment blank = openingRow(6, at(2025, 3, 11, 9));
  blank.report = QStringLiteral("  ");
  // Nearer still, with a real report, but deleted appointments do not count.
  Appointment deleted = openingRow(7, at(2025, 3, 11, 10));
  deleted.report = QStringLiteral("gelöscht");
  deleted.deleted = true;
  // Starts after the current appointment, so its report is not a previous one.
  Appointment later = openingRow(8, at(2025, 3, 19, 9));
  later.report = QStringLiteral("später");
  PrescriptionWithDetails p = openingRx({older, current, blank, deleted, later, latestEarlier}, at(2025, 2, 20));
  p.prescription.edit().diagnosis = QStringLiteral("Lumbago");

  const shell::ReportRoute route = reportRouteFor(current, &p);
  const auto* args = route.argsAs<shell::ReportRouteArgs>();
  // Stops the test here if the route carries arguments of another type, since the lines below read
  // through the pointer.
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->appointmentId, 5);
  EXPECT_EQ(args->initialReport, QStringLiteral("heute"));
  EXPECT_EQ(args->previousReport, QStringLiteral("letzte"));
  EXPECT_EQ(args->prescriptionDate, at(2025, 2, 20));
  EXPECT_EQ(args->appointmentDate, at(2025, 3, 12, 9));
  EXPECT_EQ(args->finding, QStringLiteral("Lumbago"));
  EXPECT_EQ(args->appointmentStatus, AppointmentStatus::completed);

  // Without a prescription the route can still be built. A missing own report becomes an empty
  // text, while the previous report, the prescription date and the finding stay without a value.
  const shell::ReportRoute alone = reportRouteFor(openingRow(9, at(2025, 3, 12, 9)), nullptr);
  const auto* bare = alone.argsAs<shell::ReportRouteArgs>();
  EXPECT_EQ(bare->initialReport, QString());
  EXPECT_EQ(bare->previousReport, std::nullopt);
  EXPECT_EQ(bare->prescriptionDate, std::nullopt);
  EXPECT_EQ(bare->finding, std::nullopt);

  // The route names its appointment by id, so an unsaved one is refused with an exception instead
  // of giving a route that leads nowhere.
  Appointment withoutId = current;
  withoutId.id.reset();
  EXPECT_THROW(reportRouteFor(withoutId, &p), std::invalid_argument);

  // The function returns the reason for refusing, so no value means that the report may be edited.
  // The argument tells whether the prescription has been billed.
  EXPECT_EQ(reportEditRefusal(false), std::nullopt);
  EXPECT_EQ(reportEditRefusal(true),
            QStringLiteral("Das Rezept wurde bereits abgerechnet – der Bericht kann nicht mehr bearbeitet werden."));
}

// ---- summary and move offer ----

TEST(PrescriptionSummary, DateTherapyAndBookedOfPrescribed) {
  // The booked number is counted in treatments and not in rows: 1 for the appointment without
  // units, 2 for the double one and 0 for the cancelled one give the 3 of 10 below.
  const Appointment single = openingRow(1, at(2025, 3, 3, 9));
  const Appointment twice = openingRow(2, at(2025, 3, 4, 9), QStringLiteral("planned"), 1, 2);
  const Appointment cancelled = openingRow(3, at(2025, 3, 5, 9), QStringLiteral("canceledByPatient"));
  PrescriptionWithDetails p = openingRx({single, twice, cancelled}, at(2025, 2, 20), 10);
  const AppointmentWithDetails item = viewedItem(single);
  EXPECT_EQ(prescriptionSummaryLine(item, p), QStringLiteral("Rezept vom 20.02.2025 · Physiotherapie · 3 von 10 Terminen"));
  // The therapy type is trimmed and replaces "Physiotherapie", the word shown when none is
  // entered. Without a date its part goes together with the separator.
  p.prescription.edit().therapyType = QStringLiteral(" Sporttherapie ");
  p.prescription.edit().date.reset();
  EXPECT_EQ(prescriptionSummaryLine(item, p), QStringLiteral("Sporttherapie · 3 von 10 Terminen"));
  // With 0 prescribed the count is left out, so the line does not read "3 von 0".
  p.prescription.edit().numberOfAppointments = 0;
  EXPECT_EQ(prescriptionSummaryLine(item, p), QStringLiteral("Sporttherapie"));
}

TEST(TherapistsForNames, TheSchedulesWinByIdAndAddTheirOwn) {
  // A deleted therapist stays in the merged list, so the name can still be found for appointments
  // that refer to it.
  Therapist deleted = namedTherapist(2, QStringLiteral("Alt"));
  deleted.deleted = true;
  // An entry with a known id is replaced in its place and a new one is appended: 1 and 2 merged
  // with 3 and 1 give 1, 2, 3, where 1 now carries the name "Anna".
  const QList<Therapist> merged = therapistsForNames(
      {namedTherapist(1, QStringLiteral("Alte Anna")), deleted},
      {namedTherapist(3, QStringLiteral("Neu")), namedTherapist(1, QStringLiteral("Anna"))});
  ASSERT_EQ(merged.size(), 3);
  EXPECT_EQ(merged[0].firstName, QStringLiteral("Anna"));
  EXPECT_EQ(merged[1].id, 2);
  EXPECT_EQ(merged[2].id, 3);
}

// ---- the list ----

class PrescriptionListTest : public ::testing::Test {
 protected:
  // Sets up a list whose callbacks write to events, so a test can check which of them ran and in
  // what order. Just therapists 1 and 2 are known here; an appointment of another id stands for an
  // unknown therapist.
  PrescriptionAppointmentListParams paramsFor(const Appointment& viewed, QList<Appointment> all) {
    PrescriptionAppointmentListParams p;
    p.viewed = viewedItem(viewed);
    p.prescription = openingRx(std::move(all));
    p.therapists = {namedTherapist(1, QStringLiteral("Tina")), namedTherapist(2, QStringLiteral("Uwe"))};
    // A fixed present for the status circles, so they do not depend on the day the test runs.
    p.circleFacts.now = at(2025, 3, 10, 12);
    p.onOpen = [this](const AppointmentWithDetails& item) { events.append("open " + QString::number(*item.appointment->id)); };
    p.onStatus = [this](const AppointmentWithDetails& item) { events.append("status " + QString::number(*item.appointment->id)); };
    p.beforeOpen = [this] { events.append(QStringLiteral("close")); };
    return p;
  }
  // The callbacks write here through the captured fixture. Each test gets its own fixture, so the
  // record starts empty.
  QStringList events;
};

TEST_F(PrescriptionListTest, AllDeletedShowsTheEmptyLine) {
  Appointment a = openingRow(1, at(2025, 3, 3, 9));
  // Even the viewed appointment is left out when it is deleted, which leaves the list without
  // rows.
  a.deleted = true;
  PrescriptionAppointmentList list(paramsFor(a, {a}));
  ASSERT_NE(list.emptyLabel(), nullptr);
  EXPECT_EQ(list.emptyLabel()->text(), QStringLiteral("Keine Termine zu diesem Rezept."));
  EXPECT_TRUE(list.rows().isEmpty());
}

TEST_F(PrescriptionListTest, RowsByStartWithCancelledStruckAndTheViewedMarked) {
  const Appointment late = openingRow(1, at(2025, 3, 17, 9));
  const Appointment cancelled = openingRow(2, at(2025, 3, 10, 9), QStringLiteral("canceledByOffice"));
  const Appointment viewed = openingRow(3, at(2025, 3, 3, 9));
  // Handed over as 17, 10 and 3 March and expected by start. Unlike a deleted appointment, the
  // cancelled one keeps its row.
  PrescriptionAppointmentList list(paramsFor(viewed, {late, cancelled, viewed}));
  const auto rows = list.rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->dateLabel()->text(), QStringLiteral("03.03.2025 09:00"));
  EXPECT_EQ(rows[1]->dateLabel()->text(), QStringLiteral("10.03.2025 09:00"));
  EXPECT_EQ(rows[2]->dateLabel()->text(), QStringLiteral("17.03.2025 09:00"));
  EXPECT_TRUE(rows[1]->dateLabel()->font().strikeOut());
  EXPECT_FALSE(rows[0]->dateLabel()->font().strikeOut());
  // The viewed appointment came last in the input and now stands first, so it is found by what it
  // is and not by its old index.
  EXPECT_EQ(list.viewedRow(), rows[0]);
  EXPECT_EQ(rows[0]->dateLabel()->font().weight(), QFont::ExtraBold);
  EXPECT_EQ(rows[1]->dateLabel()->font().weight(), QFont::Normal);
  EXPECT_NE(rows[0]->findChild<QWidget*>(QStringLiteral("viewed-arrow")), nullptr);
  EXPECT_EQ(rows[1]->findChild<QWidget*>(QStringLiteral("viewed-arrow")), nullptr);
}

TEST_F(PrescriptionListTest, DoubleBadgeFromTwoUnitsWithTheUnitsCappedAtFour) {
  const Appointment one = openingRow(1, at(2025, 3, 3, 9), QStringLiteral("planned"), 1, 1);
  const Appointment none = openingRow(2, at(2025, 3, 4, 9));
  const Appointment six = openingRow(3, at(2025, 3, 5, 9), QStringLiteral("planned"), 1, 6);
  const Appointment two = openingRow(4, at(2025, 3, 6, 9), QStringLiteral("planned"), 1, 2);
  // Units of 1, none, 6 and 2 give no badge, no badge, a badge saying 4 and a badge saying 2. The
  // cap limits the number in the tooltip; the badge appears from 2 units on.
  PrescriptionAppointmentList list(paramsFor(one, {one, none, six, two}));
  const auto rows = list.rows();
  EXPECT_EQ(rows[0]->doubleBadge(), nullptr);
  EXPECT_EQ(rows[1]->doubleBadge(), nullptr);
  ASSERT_NE(rows[2]->doubleBadge(), nullptr);
  // The object name ends in the appointment's id, 3, and not in the row's index, 2.
  EXPECT_EQ(rows[2]->doubleBadge()->objectName(), QStringLiteral("quick-view-double-3"));
  // The accessor gives a more general type, so this cast holds as long as the badge is built as a
  // ui::Pill.
  EXPECT_EQ(static_cast<ui::Pill*>(rows[2]->doubleBadge())->params().tooltip,
            QStringLiteral("Dieser Termin verbraucht 4 Behandlungseinheiten des Rezepts."));
  EXPECT_EQ(static_cast<ui::Pill*>(rows[3]->doubleBadge())->params().tooltip,
            QStringLiteral("Dieser Termin verbraucht 2 Behandlungseinheiten des Rezepts."));
  EXPECT_EQ(static_cast<ui::Pill*>(rows[2]->doubleBadge())->params().label, QStringLiteral("Doppeltermin"));
  EXPECT_EQ(static_cast<ui::Pill*>(rows[2]->doubleBadge())->params().chipColor, QColor(49, 136, 67));
}

TEST_F(PrescriptionListTest, AnUnknownTherapistHasNoChipButOpeningCarriesTheViewedOne) {
  const Appointment viewed = openingRow(1, at(2025, 3, 3, 9), QStringLiteral("planned"), 1);
  // Therapist 9 is not among the therapists given by paramsFor.
  const Appointment other = openingRow(2, at(2025, 3, 4, 9), QStringLiteral("planned"), 9);
  const Appointment byUwe = openingRow(3, at(2025, 3, 5, 9), QStringLiteral("planned"), 2);
  PrescriptionAppointmentList list(paramsFor(viewed, {viewed, other, byUwe}));
  const auto rows = list.rows();
  EXPECT_NE(rows[0]->chip(), nullptr);
  EXPECT_EQ(rows[1]->chip(), nullptr);
  ASSERT_NE(rows[2]->chip(), nullptr);
  // The row shows no chip, so it claims no therapist it cannot name, but its item still carries
  // the viewed appointment's therapist, id 1. Whoever opens the row therefore receives an item
  // with a therapist set, which need not be the one of that appointment.
  ASSERT_TRUE(rows[1]->item().therapist);
  EXPECT_EQ(rows[1]->item().therapist->id, 1);
  EXPECT_EQ(rows[2]->item().therapist->firstName, QStringLiteral("Uwe"));
  // The row item takes the viewed item's patient and prescription facts, nothing per appointment.
  EXPECT_EQ(rows[1]->item().patient, list.params().viewed.patient);
  EXPECT_TRUE(rows[1]->item().coPaymentDue);
  EXPECT_TRUE(rows[1]->item().prescriptionIncomplete);
  // This fact belongs to a single appointment, so it must not be copied from the viewed item like
  // the two above.
  EXPECT_FALSE(rows[1]->item().isFirstOfPatient);

  // Opening a row runs beforeOpen first and onOpen after it, which lets the surrounding view close
  // before something new opens. The status circle runs its callback alone, so no second "close" is
  // recorded.
  rows[1]->open();
  rows[2]->statusCircle()->click();
  EXPECT_EQ(events, (QStringList{QStringLiteral("close"), QStringLiteral("open 2"), QStringLiteral("status 3")}));
}

TEST_F(PrescriptionListTest, EveryBuildAsksToRevealTheViewedRow) {
  const Appointment a = openingRow(1, at(2025, 3, 3, 9));
  const Appointment b = openingRow(2, at(2025, 3, 4, 9));
  QList<QWidget*> revealed;
  PrescriptionAppointmentListParams p = paramsFor(b, {a, b});
  p.revealRow = [&](QWidget* r) { revealed.append(r); };
  PrescriptionAppointmentList list(p);
  // Events are run before counting, so a request that is made through a posted event is included.
  drain();
  ASSERT_EQ(revealed.size(), 1);
  EXPECT_EQ(revealed[0], list.rows()[1]);
  // The parameters are the same as before, and the request still has to come again: setting them
  // counts as a new build, after which the scroll position has to be found anew.
  list.setParams(p);
  drain();
  EXPECT_EQ(revealed.size(), 2);
}

// ---- the quick view and the dialog ----

class QuickViewTest : public PrescriptionListTest {
 protected:
  // The basic quick view: two appointments of 6 prescribed, with neither hints nor a move or print
  // callback. Tests add what they need to the returned copy, and the callbacks write to the
  // inherited events.
  AppointmentQuickViewParams quickParams() {
    const Appointment viewed = openingRow(1, at(2025, 3, 3, 9));
    AppointmentQuickViewParams p;
    p.appointment = viewedItem(viewed);
    p.prescription = openingRx({viewed, openingRow(2, at(2025, 3, 4, 9))}, at(2025, 2, 20), 6);
    p.therapists = {namedTherapist(1, QStringLiteral("Tina"))};
    p.openAppointment = [this](const AppointmentWithDetails& i) { events.append("open " + QString::number(*i.appointment->id)); };
    p.changeStatus = [this](const AppointmentWithDetails& i) { events.append("status " + QString::number(*i.appointment->id)); };
    p.close = [this] { events.append(QStringLiteral("close")); };
    return p;
  }
  // Seen in the evening of its day, with an action behind every hint.
  AppointmentQuickViewParams quickParamsWithEveryHint() {
    AppointmentQuickViewParams p = quickParams();
    // The viewed appointment ran from 09:00 to 09:30, so by 18:00 it has ended while its status is
    // still "planned".
    p.viewer = IndicatorViewer{at(2025, 3, 3, 18), std::nullopt};
    AppointmentHintActions actions;
    // Empty functions are enough, since the layout tests need the buttons to appear and do not
    // press them.
    actions.markCompleted = [] {};
    actions.changeStatus = [] {};
    actions.scan = [] {};
    actions.completePrescription = [] {};
    p.hintActions = actions;
    return p;
  }
};

TEST_F(QuickViewTest, HeaderListAndButtons) {
  AppointmentQuickView view(quickParams());
  EXPECT_EQ(view.nameLabel()->text(), QStringLiteral("Eva Roth"));
  EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("Rezept vom 20.02.2025 · Physiotherapie · 2 von 6 Terminen"));
  EXPECT_EQ(view.closeButton()->params().tooltip, QStringLiteral("Schließen (Esc) · Pfeiltasten wechseln"));
  EXPECT_EQ(view.list()->rows().size(), 2);
  // Without hints the list stands right under the header, without the gap.
  EXPECT_TRUE(view.hintsBox()->isHidden());
  // The move button exists without its callback but stays hidden, so it can be asked for without a
  // null check.
  EXPECT_TRUE(view.moveButton()->isHidden());

  // Opening closes the view first and then opens the appointment. Changing the status leaves the
  // view open, so the second "close" comes from the close button alone.
  view.openButton()->click();
  view.statusButton()->click();
  view.closeButton()->click();
  EXPECT_EQ(events, (QStringList{QStringLiteral("close"), QStringLiteral("open 1"), QStringLiteral("status 1"),
                                 QStringLiteral("close")}));
}

TEST_F(QuickViewTest, HintsWithTheirCountAndTheMoveButtonWhenGiven) {
  AppointmentQuickViewParams p = quickParams();
  // Title and text are joined by a dot. The second hint has an empty title, so its text stands
  // alone without a separator. No hint callbacks are set here, which is what makes the view show
  // this plain list.
  p.hints = {{QStringLiteral("Zuzahlung"), QStringLiteral("offen"), true}, {QString(), QStringLiteral("Notiz"), false}};
  QList<qint64> moved;
  p.moveAppointment = [&](const AppointmentWithDetails& i) { moved.append(*i.appointment->id); };
  AppointmentQuickView view(p);
  EXPECT_FALSE(view.hintsBox()->isHidden());
  const auto* count = view.findChild<ui::Pill*>(QStringLiteral("quick-view-hint-count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->params().label, QStringLiteral("2"));
  QStringList texts;
  for (QLabel* l : view.findChildren<QLabel*>(QStringLiteral("quick-view-hint"))) texts.append(l->text());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Zuzahlung · offen"), QStringLiteral("Notiz")}));
  EXPECT_FALSE(view.moveButton()->isHidden());
  EXPECT_EQ(view.moveButton()->toolTip(),
            QStringLiteral("Termin aufnehmen und per Klick auf eine freie Zeit ablegen — auch an einem anderen Tag"));
  // The callback receives the viewed appointment, id 1, and not the other one on the prescription.
  view.moveButton()->click();
  EXPECT_EQ(moved, QList<qint64>{1});
}

TEST_F(QuickViewTest, WithHintButtonsTheHintsStandAsTheCardWhoseButtonsAct) {
  AppointmentQuickViewParams p = quickParams();
  // The viewed appointment of 3 March 2025 ended; nobody entered whether it took place.
  p.viewer = IndicatorViewer{at(2025, 3, 3, 18), std::nullopt};
  AppointmentHintActions actions;
  actions.markCompleted = [this] { events.append(QStringLiteral("completed")); };
  actions.changeStatus = [this] { events.append(QStringLiteral("status")); };
  // With these callbacks set, the view shows an AppointmentHintsPanel in place of the plain
  // labels, and the panel's hints come from the appointment and the viewer's time.
  p.hintActions = actions;
  AppointmentQuickView view(p);
  EXPECT_FALSE(view.hintsBox()->isHidden());
  auto* panel = view.findChild<AppointmentHintsPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(view.findChildren<QLabel*>(QStringLiteral("quick-view-hint")).isEmpty()) << "no interim list beside it";
  ui::Pill* done = nullptr;
  // Within this loop the variable hides the helper function openingRow.
  for (ui::DetailRow* openingRow : panel->findChildren<ui::DetailRow*>())
    for (ui::Pill* pill : openingRow->actionPills())
      if (pill->params().label == QStringLiteral("Stattgefunden")) done = pill;
  ASSERT_NE(done, nullptr);
  // An empty onPressed would mean a disabled button, and calling it would throw.
  ASSERT_TRUE(done->params().onPressed);
  done->params().onPressed();
  // Just the callback has run. The view does not close itself after a hint button, otherwise
  // "close" would stand here as well.
  EXPECT_EQ(events, QStringList{QStringLiteral("completed")});
}

// Every word of the quick view stays whole and its buttons keep their
// labels, at the width the calendar gives it at 1600 × 1000 (40 % of its
// area) and narrower, down to the width its content asks for.
TEST_F(QuickViewTest, WordsStayWholeAndButtonsKeepTheirLabelsAtTheWidthItIsGiven) {
  AppointmentQuickViewParams p = quickParamsWithEveryHint();
  p.moveAppointment = [](const AppointmentWithDetails&) {};
  // The smaller widths force the wrapping and the buttons into their tight cases.
  for (const int offered : {476, 360, 300}) {
    QWidget host;
    AppointmentQuickView view(p, &host);
    // The host is wider than each width tried and has no layout, so the view keeps exactly the
    // geometry set below.
    host.resize(1200, 1000);
    host.show();
    drain();
    // The view is not squeezed below what its content asks for. If its minimum were 330, the round
    // for 300 would run at 330, so a larger minimum widens the view instead of failing the test.
    const int width = std::max(offered, view.minimumSizeHint().width());
    view.setGeometry(0, 0, width, 984);
    // The labels have to be laid out at the new width before they are measured.
    drain();
    for (const QLabel* label : view.findChildren<QLabel*>()) {
      // Labels that do not wrap cannot break a word, and hidden ones may have no valid size, so
      // both are skipped.
      if (!label->isVisible() || !label->wordWrap()) continue;
      const QFontMetricsF metrics(label->font());
      for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width() + 0.5)
            << "\"" << word.toStdString() << "\" broken at " << offered;
    }
    for (const ui::ThemedText* text : view.findChildren<ui::ThemedText*>()) {
      if (!text->isVisible()) continue;
      EXPECT_LE(text->minimumSizeHint().width(), text->width()) << text->text().toStdString() << " at " << offered;
    }
    // A button narrower than its size hint has to shorten its label.
    for (ui::AppButton* b : {view.statusButton(), view.moveButton(), view.openButton()})
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->params().label.toStdString() << " elided at " << offered;
  }
}

// At 1280 × 800 the calendar gives the quick view about 350 pixels: the
// hints' buttons ("Ergänzen", "Stattgefunden") stand whole inside the
// view's scrolling area, none cut at its right edge.
TEST_F(QuickViewTest, TheHintButtonsStandWholeInsideTheViewAt1280) {
  AppointmentQuickViewParams p = quickParamsWithEveryHint();
  for (const int offered : {348, 300}) {
    QWidget host;
    AppointmentQuickView view(p, &host);
    host.resize(1200, 1000);
    host.show();
    drain();
    const int width = std::max(offered, view.minimumSizeHint().width());
    view.setGeometry(0, 0, width, 700);
    drain();
    // Measured against the viewport and not the view, because a scroll bar takes its room from the
    // viewport and could cover the end of a button.
    const QWidget* viewport = view.scrollArea()->viewport();
    // The right edge is put into the view's coordinates. The pills below are mapped the same way,
    // so both numbers can be compared however deep a pill is nested.
    const int right = viewport->mapTo(&view, QPoint(viewport->width(), 0)).x();
    int pills = 0;
    for (const ui::Pill* pill : view.findChildren<ui::Pill*>()) {
      // Pills outside the scrolling area are not bound by its edge and are left out.
      if (!pill->isVisible() || !view.scrollArea()->isAncestorOf(pill)) continue;
      ++pills;
      EXPECT_LE(pill->mapTo(&view, QPoint(pill->width(), 0)).x(), right)
          << pill->params().label.toStdString() << " cut at " << offered;
      // A pill inside the edge could still have been squeezed, so its own width is checked too.
      EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->params().label.toStdString() << " at " << offered;
    }
    // Without this the test would also pass when no pill was found.
    EXPECT_GT(pills, 0);
  }
}

TEST_F(QuickViewTest, TheDialogFollowsThePrescriptionAndKeepsItsAppointment) {
  QWidget host;
  host.resize(900, 800);
  host.show();
  const Appointment viewed = openingRow(1, at(2025, 3, 3, 9));
  PrescriptionAppointmentsDialogParams p;
  p.appointment = viewedItem(viewed);
  p.initial = openingRx({viewed}, at(2025, 2, 20), 6);
  // Nothing has been added to the notifier yet, so the dialog starts from p.initial.
  p.latest = std::make_shared<PrescriptionNotifier>(Replay::Latest);
  p.openAppointment = [this](const AppointmentWithDetails& i) { events.append("open " + QString::number(*i.appointment->id)); };
  p.changeStatus = [](const AppointmentWithDetails&) {};
  ui::AppDialog* dialog = openPrescriptionAppointmentsDialog(&host, p);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Termine des Rezepts"));
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Termin öffnen"));
  EXPECT_EQ(dialog->params().cancelLabel, QStringLiteral("Schließen"));
  // No move callback was given, so the dialog has no third button.
  EXPECT_FALSE(dialog->params().extraLabel.has_value());
  auto* body = dialog->findChild<PrescriptionAppointmentsBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->summaryLabel()->text(), QStringLiteral("Rezept vom 20.02.2025 · Physiotherapie · 1 von 6 Terminen"));

  // Another device books a second appointment on the prescription.
  p.latest->add(openingRx({viewed, openingRow(2, at(2025, 3, 4, 9))}, at(2025, 2, 20), 6));
  drain();
  EXPECT_EQ(body->summaryLabel()->text(), QStringLiteral("Rezept vom 20.02.2025 · Physiotherapie · 2 von 6 Terminen"));
  ASSERT_EQ(body->list()->rows().size(), 2);
  // The viewed appointment stays marked although the whole prescription was replaced.
  EXPECT_EQ(body->list()->viewedRow(), body->list()->rows()[0]);

  // A row closes the dialog before it opens its appointment.
  body->list()->rows()[1]->open();
  drain();
  EXPECT_TRUE(dialog->isClosed());
  EXPECT_EQ(events, QStringList{QStringLiteral("open 2")});
}

TEST_F(QuickViewTest, ThePrintButtonPrintsAndReadsDrucktWhileAPrintRuns) {
  AppointmentQuickViewParams p = quickParams();
  // Unlike the move button, which is hidden, the print button is not there at all without its
  // callback, so callers have to check for null.
  EXPECT_EQ(AppointmentQuickView(p).printButton(), nullptr) << "no print action, no button";
  int prints = 0;
  p.printAppointments = [&] { ++prints; };
  AppointmentQuickView view(p);
  view.resize(420, 800);
  view.show();
  QApplication::processEvents();
  ASSERT_NE(view.printButton(), nullptr);
  EXPECT_EQ(view.printButton()->params().label, QStringLiteral("Termine drucken"));
  view.printButton()->click();
  EXPECT_EQ(prints, 1);

  // The view does not track the print itself. Its owner reports the state through this flag and
  // passes the parameters in again.
  p.printInProgress = true;
  view.setParams(p);
  QApplication::processEvents();
  ASSERT_NE(view.printButton(), nullptr);
  EXPECT_EQ(view.printButton()->params().label, QStringLiteral("Druckt..."));
  // The button is fetched anew after setParams, so the test does not rely on the same object
  // surviving the update.
  view.printButton()->click();
  EXPECT_EQ(prints, 1) << "a running print takes no second click";
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    view.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/quick-view-printing.png"));

  p.printInProgress = false;
  view.setParams(p);
  // The label returns once the flag is cleared, so the button can be used for another print.
  EXPECT_EQ(view.printButton()->params().label, QStringLiteral("Termine drucken"));
  // Objects handed to deleteLater are not destroyed by plain event passes outside a running event
  // loop, so their events are sent by type. Several passes are made because one deletion can post
  // another.
  for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QuickViewTest, TheDialogOffersTheMoveWhenGivenAndOpensItsAppointment) {
  QWidget host;
  host.resize(900, 800);
  host.show();
  PrescriptionAppointmentsDialogParams p;
  p.appointment = viewedItem(openingRow(1, at(2025, 3, 3, 9)));
  // Just the viewed appointment, without date or prescribed number, and no notifier is set: the
  // dialog also opens without a source of updates.
  p.initial = openingRx({p.appointment.appointment});
  p.openAppointment = [this](const AppointmentWithDetails& i) { events.append("open " + QString::number(*i.appointment->id)); };
  p.moveAppointment = [this](const AppointmentWithDetails& i) { events.append("move " + QString::number(*i.appointment->id)); };
  ui::AppDialog* dialog = openPrescriptionAppointmentsDialog(&host, p);
  EXPECT_EQ(dialog->params().extraLabel, QStringLiteral("Termin verschieben"));
  // Confirming stands for "Termin öffnen": it closes the dialog and opens the dialog's own
  // appointment, id 1. The move callback must not run, so "open 1" is the single event.
  dialog->confirm();
  drain();
  EXPECT_TRUE(dialog->isClosed());
  EXPECT_EQ(events, QStringList{QStringLiteral("open 1")});
}

}  // namespace
}  // namespace tolvane
