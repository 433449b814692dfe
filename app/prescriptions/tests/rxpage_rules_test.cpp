// The prescription page's rules: the frame's actions, title and badges, the
// appointments section's counts, one row's texts and order, the frequency
// chips, the differences from the patient record, the remedy step, the
// abort check, the confirmation line and the scan's file name.
#include "prescriptions/PrescriptionPageRules.h"

#include "RxEditorSupport.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/GkvPositions.h"
#include "appointments/PrescriptionNotices.h"
#include "model/DomainRules.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptions/PrescriptionPage.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A fixed clock, passed to the rules as their current moment, so that past, running and upcoming
// do not depend on the day the tests run.
const DateTime kNow = DateTime::local(2026, 3, 10, 9, 0);

// The end follows from start and length, so 30 minutes become 1800 seconds. Units stay unset
// unless given, which leaves the unit count to the rule under test.
Appointment pageAppointment(qint64 id, DateTime start, int minutes = 30, const char* status = "planned",
                        std::optional<qint64> units = std::nullopt) {
  Appointment a;
  a.id = id;
  a.start = start;
  a.end = start.addSeconds(minutes * 60);
  a.status = QString::fromLatin1(status);
  a.units = units;
  return a;
}

Prescription prescribedRx(int count) {
  Prescription p;
  p.id = 1;
  p.numberOfAppointments = count;
  p.date = DateTime::local(2025, 3, 7);
  return p;
}

// What makes it an orphan is the type text alone; it carries neither a date nor a prescribed
// count.
Prescription orphanRx() {
  Prescription p;
  p.id = 2;
  p.type = QStringLiteral("orphan");
  return p;
}

// "Trotzdem setzen" and the other warnings before marking billable delete
// nothing: their button is red, with the check mark, never the bin.
TEST(RxPageFrame, AWarningBeforeMarkingBillableShowsNoBin) {
  ConfirmationQuestion q;
  q.title = QStringLiteral("Rezept noch nicht vollständig");
  q.confirmLabel = QStringLiteral("Trotzdem setzen");
  q.cancelLabel = QStringLiteral("Abbrechen");
  q.destructive = true;
  QWidget context;
  // Without this flag the test would pass silently if no button carried the label, as the checks
  // inside the loop would not run.
  bool found = false;
  for (const ui::DialogButtonSpec& b : ui::dialogButtons(confirmationDialogParams(q), &context)) {
    if (b.label != QStringLiteral("Trotzdem setzen")) continue;
    found = true;
    EXPECT_NE(b.icon, ui::icons::deleteIcon);
    EXPECT_EQ(b.icon, ui::icons::check);
  }
  EXPECT_TRUE(found);
}

TEST(RxPageFrame, TitlesAndSubtitles) {
  // A null prescription means one that is still being created, which differs from a stored one
  // without a date further down.
  EXPECT_EQ(prescriptionPageTitle(nullptr), "Neues Rezept");
  const Prescription dated = prescribedRx(10);
  EXPECT_EQ(prescriptionPageTitle(&dated), "Rezept 07.03.2025");
  Prescription undated;
  EXPECT_EQ(prescriptionPageTitle(&undated), "Rezept ohne Datum");
  const Prescription holder = orphanRx();
  EXPECT_EQ(prescriptionPageTitle(&holder), "Ohne Rezept");
  Patient anna;
  anna.firstName = QStringLiteral("Anna");
  anna.lastName = QStringLiteral("Schmidt");
  EXPECT_EQ(prescriptionPageSubtitle(anna, false), "Anna Schmidts Rezept");
  Patient lena;
  lena.firstName = QStringLiteral("Lena");
  lena.lastName = QStringLiteral("Fuchs");
  // The flag switches the noun from prescription to appointments. A name ending in s takes a bare
  // apostrophe, as does one ending in ß below; Schmidt gets the s.
  EXPECT_EQ(prescriptionPageSubtitle(lena, true), "Lena Fuchs' Termine");
  EXPECT_EQ(genitiveName(QStringLiteral("Strauß")), "Strauß'");
  // An empty name stays empty, so no lone s or apostrophe appears.
  EXPECT_EQ(genitiveName(QString()), "");
}

// Each input extends an earlier one by a fact or two, so neighbouring cases show what that one
// fact changes. The expected value lists three actions followed by two flags.
TEST(RxPageFrame, ActionsByTheirTablesFirstMatchingRow) {
  struct Case {
    const char* name;
    RxFrameInput in;
    RxFrameActions want;
  };
  RxFrameInput orphanPast;
  orphanPast.hasPrescription = orphanPast.orphan = true;
  orphanPast.canSetBillable = true;
  orphanPast.hasAnyAppointments = true;
  RxFrameInput orphanBilled = orphanPast;
  // With the billable action gone, the next matching row for an orphan with appointments is
  // printing them.
  orphanBilled.canSetBillable = false;
  RxFrameInput futureOnAppointments;
  futureOnAppointments.section = RxSection::appointments;
  futureOnAppointments.hasPrescription = true;
  futureOnAppointments.futureAppointments = true;
  futureOnAppointments.canSendAppointments = true;
  RxFrameInput futureEditing = futureOnAppointments;
  // Edit mode alone turns sending into cancelling appointments: the main action empties, the
  // second one fills and both flags drop.
  futureEditing.editMode = true;
  RxFrameInput fresh;
  fresh.editMode = true;
  // Opened for planning, a new prescription offers to go on without one as the second action,
  // where a stored one in editing offers to cancel the editing.
  fresh.openedForPlanning = true;
  RxFrameInput storedView;
  storedView.hasPrescription = true;
  storedView.hasAnyAppointments = true;
  RxFrameInput storedEdit = storedView;
  storedEdit.editMode = true;
  RxFrameInput reports = storedView;
  // The section outranks the stored view: the same prescription offers the therapy report here
  // instead of editing.
  reports.section = RxSection::reports;
  const std::vector<Case> cases{
      {"orphan, all past", orphanPast, {RxAction::setBillable, RxAction::none, RxAction::none, false, true}},
      {"orphan billable, nothing ahead", orphanBilled,
       {RxAction::printAppointments, RxAction::none, RxAction::none, false, true}},
      {"appointments ahead", futureOnAppointments, {RxAction::send, RxAction::none, RxAction::none, true, true}},
      {"appointments ahead, editing", futureEditing,
       {RxAction::none, RxAction::cancelAppointments, RxAction::none, false, false}},
      {"new for planning", fresh, {RxAction::save, RxAction::withoutPrescription, RxAction::scan, false, false}},
      {"stored", storedView, {RxAction::edit, RxAction::none, RxAction::none, false, true}},
      {"stored, editing", storedEdit, {RxAction::save, RxAction::cancelEditing, RxAction::scan, false, false}},
      {"reports", reports, {RxAction::therapyReport, RxAction::none, RxAction::none, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(prescriptionFrameActions(c.in), c.want) << c.name;
  // The second argument asks for the short form of the label.
  EXPECT_EQ(rxActionLabel(RxAction::cancelAppointments, true), "Absagen");
  EXPECT_EQ(rxActionLabel(RxAction::cancelAppointments), "Termine absagen");
}

// Each input meets several conditions at once, which makes the order of the checks visible and not
// just their results.
TEST(RxPageFrame, PillFirstMatch) {
  RxPillInput holder;
  holder.orphan = true;
  // A closed status would also match, but being an orphan is checked first.
  holder.status = PrescriptionStatus::closed;
  EXPECT_EQ(prescriptionStatusPill(holder).label, "Ohne Rezept");
  EXPECT_EQ(prescriptionStatusPill(holder).tooltip, "Termine ohne hinterlegtes Rezept.");
  RxPillInput closed;
  closed.status = PrescriptionStatus::closed;
  // Closed wins over the manual billable mark, so a paid prescription does not go back to
  // "Abrechenbar".
  closed.manuallyBillable = true;
  EXPECT_EQ(prescriptionStatusPill(closed).label, "Abgeschlossen");
  EXPECT_EQ(prescriptionStatusPill(closed).tooltip, "Die Rechnung ist bezahlt und abgeschlossen.");
  RxPillInput done;
  done.status = PrescriptionStatus::current;
  // The status still says current. Fully planned, with appointments that have ended, is what lifts
  // the label from "Aktiv" to "Abrechenbar".
  done.fullyPlanned = done.hasAppointments = done.allAppointmentsEnded = true;
  EXPECT_EQ(prescriptionStatusPill(done).label, "Abrechenbar");
  RxPillInput active;
  active.status = PrescriptionStatus::current;
  EXPECT_EQ(prescriptionStatusPill(active).label, "Aktiv");
  active.status = PrescriptionStatus::future;
  EXPECT_EQ(prescriptionStatusPill(active).label, "Zukünftig");
}

TEST(RxPageFrame, AppointmentsBadgeCountsUnplannedAndPastWithoutStatus) {
  const Prescription rx = prescribedRx(10);
  QList<Appointment> booked;
  for (int i = 0; i < 7; ++i) booked << pageAppointment(i + 1, kNow.addDays(i + 1), 30, "planned");
  booked << pageAppointment(9, kNow.addDays(-2), 30, "planned");  // past, no status
  // Ten prescribed less eight booked leaves 2 unplanned, and the past one still marked planned
  // adds 1, which makes 3.
  EXPECT_EQ(appointmentsAttentionCount(&rx, booked, kNow), 3);
  // Without a prescription the count is 0, although the same list holds a past appointment without
  // a status.
  EXPECT_EQ(appointmentsAttentionCount(nullptr, booked, kNow), 0);
  const Prescription holder = orphanRx();
  // An orphan prescribes nothing, so the unplanned part falls away and the past appointment alone
  // remains.
  EXPECT_EQ(appointmentsAttentionCount(&holder, booked, kNow), 1);
}

TEST(RxPageFrame, OverviewBadgeAddsTheNameMismatchToTheOfferedValues) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = rxtesting::rxStored();
  stored.prescription.edit().firstName = QStringLiteral("Paula");
  stored.prescription.edit().lastName = QStringLiteral("Meier");
  {
    auto editor = host.storedEditor(stored);
    // Notices and an overdue validity would make it unclear where the total comes from, so both
    // are ruled out before counting.
    ASSERT_TRUE(editor->prescriptionNotices().isEmpty());
    ASSERT_FALSE(editor->overdueValidityEnd().has_value());
    // Two names offered, and the mismatch itself.
    EXPECT_EQ(editor->patientDataDifferenceCount(), 2);
    EXPECT_EQ(editor->overviewAttentionCount(), 3);
  }
  // Settled names are not offered again; the mismatch stays.
  stored.prescription.edit().dismissedPatientDiffKeys = {QStringLiteral("first_name"), QStringLiteral("last_name")};
  // A new editor is built from the changed prescription, since the first one was given the data
  // without the settled keys.
  auto editor = host.storedEditor(stored);
  EXPECT_EQ(editor->overviewAttentionCount(), 1);
}

// The prescribed number and the booked number are counted in units, while the summary speaks of
// appointments still to be made, which takes a division by the units per appointment.
TEST(RxAppointmentsSection, CountsTextsAndButton) {
  struct Case {
    const char* name;
    Prescription rx;
    QList<Appointment> active;
    int prescribed;
    int per;
    QString title;
    QString summary;
    std::optional<QString> button;
  };
  QList<Appointment> six;
  for (int i = 0; i < 6; ++i) six << pageAppointment(i + 1, kNow.addDays(i + 1));
  // Two appointments of 2 units each book 4 units, which is why the title says 4 although the list
  // has two entries.
  const QList<Appointment> twoDoubles{pageAppointment(1, kNow.addDays(1), 60, "planned", 2),
                                      pageAppointment(2, kNow.addDays(2), 60, "planned", 2)};
  Prescription billable = prescribedRx(10);
  billable.manuallyBillable = true;
  // Six of 10 leave 4 units, at two per appointment 2 appointments. Four of 5 leave 1 unit, which
  // still needs a whole appointment, so the division rounds up and the singular text is used. Six
  // of 4 gives no negative remainder. The manually billable one is not asked to plan the missing
  // nine; its summary turns to the appointment without a status.
  const std::vector<Case> cases{
      {"two per appointment", prescribedRx(10), six, 10, 2, "Termine 6 von 10", "2 Termine noch nicht geplant",
       QStringLiteral("Fehlende Termine planen")},
      {"one double missing", prescribedRx(5), twoDoubles, 5, 2, "Termine 4 von 5", "1 Termin noch nicht geplant",
       QStringLiteral("Fehlenden Termin erstellen")},
      {"nothing booked", prescribedRx(10), {}, 10, 1, "Termine 0 von 10", "10 Termine noch nicht geplant",
       QStringLiteral("Fehlende Termine planen")},
      {"orphan", orphanRx(), six, 0, 1, "Termine 6", "", std::nullopt},
      {"manually billable", billable, {pageAppointment(1, kNow.addDays(-3))}, 10, 1, "Termine 1 von 10",
       "1 Termin ohne Status", std::nullopt},
      {"more than prescribed", prescribedRx(4), six, 4, 1, "Termine 6 von 4", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const RxAppointmentsSummary s = appointmentsSummary(c.rx, c.active, c.prescribed, c.per, kNow);
    EXPECT_EQ(s.title, c.title) << c.name;
    EXPECT_EQ(s.summary, c.summary) << c.name;
    EXPECT_EQ(s.planButton, c.button) << c.name;
  }
}

TEST(RxAppointmentRow, StatusReportAndUnits) {
  // It began 31 minutes ago and lasted 30, so it ended one minute ago. That is enough for both the
  // status and the report to count as missing.
  const Appointment endedAMinuteAgo = pageAppointment(1, kNow.addSeconds(-31 * 60), 30);
  EXPECT_EQ(appointmentStateLabel(endedAMinuteAgo, kNow), "Status fehlt");
  EXPECT_TRUE(isReportMissing(endedAMinuteAgo, kNow));
  // The start itself belongs to the running time: an appointment beginning exactly now is already
  // taking place.
  EXPECT_EQ(appointmentStateLabel(pageAppointment(2, kNow), kNow), "Findet gerade statt");
  Appointment blankReport = pageAppointment(3, kNow.addDays(-1), 30, "completed");
  // A report of blanks counts as none, so a completed appointment with such a report still lacks
  // one.
  blankReport.report = QStringLiteral("   ");
  EXPECT_TRUE(isReportMissing(blankReport, kNow));
  EXPECT_TRUE(isCanceledStatus(pageAppointment(4, kNow, 30, "canceledLate")));
  // Staying away is not a cancellation, while a late cancellation is one.
  EXPECT_FALSE(isCanceledStatus(pageAppointment(5, kNow, 30, "didNotShowUp")));
  // A stored value of 7 units is cut to 4.
  EXPECT_EQ(appointmentUnits(pageAppointment(6, kNow, 30, "planned", 7)), 4);
  EXPECT_EQ(unitsConsumedHint(4), "Dieser Termin verbraucht 4 Behandlungseinheiten des Rezepts.");
}

// The first row is running, "Findet gerade statt", the second is past and still planned, "Status
// fehlt". F comes before S, so the running one sorts first although it is the later one;
// descending flips the sign.
TEST(RxAppointmentRow, SortByStatusComparesTheTextsByCodeUnit) {
  AppointmentWithDetails running;
  running.appointment = pageAppointment(1, kNow.addSeconds(-60));
  AppointmentWithDetails missing;
  missing.appointment = pageAppointment(2, kNow.addDays(-1));
  EXPECT_LT(compareAppointmentRows(running, missing, RxSortColumn::status, true, kNow), 0);
  EXPECT_GT(compareAppointmentRows(running, missing, RxSortColumn::status, false, kNow), 0);
  // By date the order turns round, as the running appointment starts after the one from yesterday.
  EXPECT_GT(compareAppointmentRows(running, missing, RxSortColumn::date, true, kNow), 0);
}

TEST(RxAppointmentSelection, SelectAllAndNone) {
  rxtesting::RxEditorHost host;
  PrescriptionDetailArgs args;
  args.patient.patient = rxtesting::rxPatient();
  args.prescriptionWithDetails = rxtesting::rxStored();
  PrescriptionDetailSources sources;
  sources.now = [] { return kNow; };
  rxtesting::EditorWithAppointments editor(host.locator, sources, args);
  QList<Shared<AppointmentWithDetails>> rows;
  for (int i = 1; i <= 5; ++i) {
    AppointmentWithDetails item;
    item.appointment = pageAppointment(i, kNow.addDays(i));
    rows << std::make_shared<const AppointmentWithDetails>(item);
  }
  AppointmentWithDetails withoutId;
  withoutId.appointment = pageAppointment(0, kNow);
  // A row without an id cannot be held in a selection that works by ids. It is in the list so that
  // select all has something to skip.
  withoutId.appointment.edit().id.reset();
  rows << std::make_shared<const AppointmentWithDetails>(withoutId);
  editor.setAppointments(rows);
  AppointmentSelection& selection = editor.appointmentSelection();
  // Counts the signals, because the contents alone would not show whether clearing an empty
  // selection still notifies its listeners.
  int notified = 0;
  QObject::connect(&selection, &AppointmentSelection::changed, [&notified] { ++notified; });
  for (int id : {1, 2, 3}) selection.toggle(id);
  // With three of the rows selected this completes the selection instead of inverting it. The
  // result is 5 and not 6, as the row without an id stays out.
  editor.toggleAllAppointmentsSelection();
  EXPECT_EQ(selection.count(), 5);
  // Once the selectable rows are in, the same call empties the selection, even though the row
  // without an id was not part of it.
  editor.toggleAllAppointmentsSelection();
  EXPECT_EQ(selection.count(), 0);
  const int before = notified;
  selection.clear();  // already empty: no signal
  EXPECT_EQ(notified, before);
  // Toggling the row without an id is ignored and leaves the selection as it was.
  editor.toggleAppointmentSelection(withoutId);
  EXPECT_EQ(selection.count(), 0);
}

// "Senden" and "Termine drucken" of the page: the overview e-mail for the
// patient, and the overview on paper through the outputs every page uses.
TEST(RxAppointmentOverview, SendAsksTheBackendForThePatientAndPrintHandsTheOverviewToThePrinter) {
  rxtesting::RxEditorHost host;
  QList<qint64> mailedFor;
  PrescriptionDetailSources sources;
  // Stands in for the backend and records whom the mail was asked for. The lists it writes to are
  // locals of the test, which outlive the calls because waitFor returns once the task is done.
  sources.sendOverviewMail = [&](qint64 patientId) -> QCoro::Task<AppointmentMailResult> {
    mailedFor << patientId;
    co_return AppointmentMailResult{AppointmentMailOutcome::sent, 12};
  };
  QStringList printed;
  QByteArray printedPdf;
  int formatsAsked = 0;
  sources.overviewOutputs.choosePaperFormat = [&](QPointer<QWidget>,
                                                   bool forDownload) -> QCoro::Task<std::optional<documents::PaperFormat>> {
    ++formatsAsked;
    EXPECT_FALSE(forDownload);
    co_return documents::PaperFormat::a5;
  };
  // Takes the bytes by value, so the coroutine holds its own copy in its frame for as long as it
  // runs.
  sources.overviewOutputs.printPdf = [&](QPointer<QWidget>, QByteArray pdf,
                                         QString name) -> QCoro::Task<documents::PrintResult> {
    printed << name;
    printedPdf = pdf;
    co_return documents::PrintResult::printed;
  };
  PrescriptionDetailArgs args;
  args.patient.patient = rxtesting::rxPatient();
  args.prescriptionWithDetails = rxtesting::rxStored();
  // Arguments and sources are moved in, so neither may be read afterwards; the recording variables
  // outside them are what the checks use.
  auto editor = host.editor(std::move(args), std::move(sources));
  EXPECT_TRUE(PrescriptionPage::offered(RxAction::send));
  EXPECT_TRUE(PrescriptionPage::offered(RxAction::printAppointments));

  // Runs the event loop until the task has finished, so the state and toast checked next are the
  // final ones.
  QCoro::waitFor(editor->sendAppointmentOverview());
  EXPECT_EQ(mailedFor, QList<qint64>{7});
  // The busy flag has to be down again after the mail, or the action would stay blocked.
  EXPECT_FALSE(editor->state().overviewMailBusy);
  ASSERT_FALSE(host.toasts->shown.empty());

  // Without the practice's row the overview is not made.
  QCoro::waitFor(editor->printAppointmentOverview());
  EXPECT_TRUE(printed.isEmpty());
  EXPECT_EQ(host.toasts->shown.back().text, QStringLiteral("Terminübersicht konnte nicht erstellt werden."));

  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis am Markt");
  // Puts the practice into the editor's state, the one thing that changes between the failed and
  // the successful attempt.
  editor->update([&](PrescriptionEditorState& next) { next.office = std::make_shared<const Office>(practice); });
  QCoro::waitFor(editor->printAppointmentOverview());
  // The counter is not reset between the attempts, so it covers both calls.
  EXPECT_EQ(formatsAsked, 2);  // the practice stores no paper
  EXPECT_EQ(printed, QStringList{QStringLiteral("Termine_02-03-2026.pdf")});
  // A PDF starts with this marker, so a real document reached the printer and not just a name.
  EXPECT_TRUE(printedPdf.startsWith("%PDF"));
  EXPECT_FALSE(editor->state().overviewPrintBusy);
}

TEST(RxStoredScan, APathOnlyScanSavesAsPdfAndASecondPrintWaitsForTheFirst) {
  rxtesting::RxEditorHost host;
  PrescriptionWithDetails stored = rxtesting::rxStored();
  stored.prescription.edit().date = DateTime::local(2026, 1, 1);
  // The scan is known by its storage path alone; no address is set, which the loader checks
  // through the absent url.
  stored.prescription.edit().scanImagePath = QStringLiteral("patients/1/7/prescriptions/a.jpg");
  auto editor = host.storedEditor(stored);
  int loads = 0;
  // Serves purely as a source of a signal: changing its text releases the load that waits on it.
  ui::TextController gate;  // the first load waits until it changes
  editor->loadScanImage = [&](std::optional<QString> url, std::optional<QString> path) -> QCoro::Task<Result<QByteArray>> {
    ++loads;
    EXPECT_FALSE(url.has_value());
    EXPECT_EQ(path, QStringLiteral("patients/1/7/prescriptions/a.jpg"));
    // Holds the first load alone. A later one, such as for saving, returns at once and needs no
    // second release.
    if (loads == 1) co_await qCoro(&gate, &ui::TextController::changed);
    co_return QByteArray("%PDF-1.4 stored scan");
  };
  std::optional<std::pair<QString, QString>> savedAs;
  editor->saveScanFile = [&](QByteArray, QString name, QString extension) -> QCoro::Task<bool> {
    savedAs = {name, extension};
    co_return true;
  };
  int printed = 0;
  editor->printScanAsPdf = [&](QByteArray, QString) -> QCoro::Task<PdfPrintOutcome> {
    ++printed;
    co_return PdfPrintOutcome::handedOver;
  };
  // A QCoro task starts at once and runs to its first suspension, so when this line is done the
  // load is under way and waiting at the gate.
  QCoro::Task<void> first = editor->printScan();
  QCoro::Task<void> second = editor->printScan();  // finds the load running: nothing
  // Checked before the gate opens, as the flag is what turns the second call away.
  EXPECT_TRUE(editor->state().scanLoading);
  // The changed text emits the signal that lets the first load go on to printing; processing the
  // events next lets whatever is still queued run.
  gate.setText(QStringLiteral("go"));
  QCoreApplication::processEvents();
  // One load and one print show that the second call was dropped and not queued for later.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(printed, 1);
  EXPECT_FALSE(editor->state().scanLoading);
  QCoro::Task<bool> saving = editor->saveScanAsPdf();
  QCoreApplication::processEvents();
  // The extension is pdf although the stored path ends in jpg, and the loaded bytes do start as a
  // PDF. The name carries the prescription's date, year first.
  EXPECT_EQ(savedAs, (std::pair<QString, QString>{"Rezeptscan 2026-01-01", "pdf"}));
  EXPECT_FALSE(editor->state().scanLoading);
}

TEST(RxFrequencyPicker, ChipsAndTaps) {
  // Equal lower and upper bounds collapse to a single value without an upper one, which then
  // matches a standard chip, so the count stays at 4.
  EXPECT_EQ(currentFrequency(QStringLiteral("2"), QStringLiteral("2")), (FrequencyValue{2, std::nullopt}));
  EXPECT_EQ(frequencyChips(currentFrequency(QStringLiteral("2"), QStringLiteral("2"))).size(), 4);
  const auto oneToThree = currentFrequency(QStringLiteral("1"), QStringLiteral("3"));
  // One to three is not among the four standard chips, so it is added as a fifth at the end;
  // otherwise the stored value would have no chip to show it.
  ASSERT_EQ(frequencyChips(oneToThree).size(), 5);
  EXPECT_EQ(frequencyChipLabel(frequencyChips(oneToThree).last()), QString::fromUtf8("1–3× wöchentlich"));
  // An upper bound without a lower one is no frequency.
  EXPECT_FALSE(currentFrequency(QString(), QStringLiteral("3")).has_value());
  EXPECT_EQ(frequencyChips(std::nullopt).size(), 4);
  const FrequencyValue two{2, std::nullopt};
  // The first argument is the tapped chip, the second the current value. Tapping the current one
  // clears both fields; tapping another writes both its bounds.
  EXPECT_EQ(frequencyAfterTap(two, two), (std::pair<QString, QString>{QString(), QString()}));
  EXPECT_EQ(frequencyAfterTap(FrequencyValue{1, 2}, two), (std::pair<QString, QString>{"1", "2"}));
}

TEST(RxValuesFromPrescription, WhatIsOffered) {
  Patient patient;
  patient.firstName = QStringLiteral("Eva");
  patient.lastName = QStringLiteral("Roth");
  patient.insuranceCompany = QStringLiteral("AOK");
  Prescription rx;
  rx.firstName = QStringLiteral("Eva");
  rx.lastName = QStringLiteral("Roth ");  // a trailing blank is no difference
  rx.birthDate = DateTime::local(1980, 5, 1);
  rx.insuredType = QStringLiteral("law");
  rx.insuranceCompany = QStringLiteral("TK");  // an insurer on file stays
  QList<PatientDifference> d = patientDifferences(patient, rx);
  // Birth date and insurance type are left. The name differs by a trailing blank alone, and the
  // insurer on file is kept although the prescription names another.
  ASSERT_EQ(d.size(), 2);
  // The patient has no birth date, which shows as a dash on the side of the record.
  EXPECT_EQ(d[0], (PatientDifference{"birth_date", "Geburtsdatum", QString::fromUtf8("–"), "01.05.1980"}));
  EXPECT_EQ(d[1].key, "insurance_type");
  // Blanks are forgiven but letter case is not, so a lower-case name is offered as a difference.
  rx.lastName = QStringLiteral("roth");
  EXPECT_EQ(patientDifferences(patient, rx).first().key, "last_name");
  // With this type neither the type nor the insurer is offered, whatever the record holds.
  rx.insuredType = QStringLiteral("professionalAssociation");
  for (const PatientDifference& x : patientDifferences(patient, rx))
    EXPECT_TRUE(x.key != "insurance_type" && x.key != "insurance_company") << x.key.toStdString();
  rx.dismissedPatientDiffKeys = {QStringLiteral("last_name"), QStringLiteral("birth_date")};
  // Empty because two things come together: the settled keys hide name and birth date, and the
  // insured type set above already keeps the insurance fields out.
  EXPECT_TRUE(patientDifferences(patient, rx).isEmpty());
}

TEST(RxRemedyRowAndDialogs, StepsChecksAndLines) {
  // The result is held between 1 and 999: 1000 + 1 comes back as 999, and stepping down from 1
  // stays at 1. An empty text starts from the second argument, so 5 becomes 6.
  EXPECT_EQ(steppedRemedyCount(QStringLiteral("1000"), 5, +1), 999);
  EXPECT_EQ(steppedRemedyCount(QString(), 5, +1), 6);
  EXPECT_EQ(steppedRemedyCount(QStringLiteral("1"), 1, -1), 1);
  // Blanks are no reason, while a reason with blanks around it is accepted.
  EXPECT_TRUE(abortReasonError(QStringLiteral("   ")).has_value());
  EXPECT_FALSE(abortReasonError(QStringLiteral(" erreicht ")).has_value());
  AppointmentWithDetails item;
  item.appointment = pageAppointment(1, DateTime::local(2025, 1, 5, 8, 30));
  Treatment kg;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.shortName = QStringLiteral("KG");
  // Without a short name the line falls back to the full name, trimmed, while the other treatment
  // appears by its short one.
  Treatment massage;
  massage.name = QStringLiteral(" Massage ");
  item.treatments = {kg, massage};
  EXPECT_EQ(confirmationAppointmentLine(item), QString::fromUtf8("So 05.01.2025 · 08:30 · KG, Massage"));
  Prescription rx;
  rx.date = DateTime::local(2026, 1, 1);
  EXPECT_EQ(prescriptionScanFileName(&rx), "Rezeptscan 2026-01-01");
  // Without a prescription the name simply ends before the date.
  EXPECT_EQ(prescriptionScanFileName(nullptr), "Rezeptscan");
}

TEST(RxNotes, OnlyAppointmentsWithANoteInTheirOrder) {
  Appointment later = pageAppointment(1, DateTime::local(2025, 1, 7, 10, 0));
  later.note = QStringLiteral(" Knie besser ");
  Appointment blank = pageAppointment(2, DateTime::local(2025, 1, 6, 9, 0));
  blank.note = QStringLiteral("  ");
  Appointment earlier = pageAppointment(3, DateTime::local(2025, 1, 5, 8, 30));
  earlier.note = QStringLiteral("Schmerzen");
  // The input runs from the latest to the earliest, so the expected ids 3 and 1 show that the
  // result is ordered by start and not by position. The blank note and the appointment without one
  // are dropped.
  const QList<Appointment> noted = appointmentsWithNotes({later, blank, earlier, pageAppointment(4, DateTime::local(2025, 1, 4, 8))});
  ASSERT_EQ(noted.size(), 2);
  EXPECT_EQ(noted[0].id, 3);
  EXPECT_EQ(noted[1].id, 1);
  EXPECT_EQ(appointmentNoteTitle(earlier.start), "So., 05.01. 08:30");
}

// The rows go from the strongest fact to the weakest: values silence the toast even when a cause
// is present, a usable picture comes next, then the finding that it is no prescription, and last
// the two failures.
TEST(RxPageRules, TheToastOfAReadPicture) {
  using K = ScanResultMessage::Kind;
  struct Case {
    const char* name;
    ScanReadFacts read;
    K kind;
    const char* text;
  };
  const QList<Case> cases = {
      {"values, whatever else", {true, true, true, "x"}, K::none, ""},
      {"only the picture", {false, true, true, "x"}, K::info, "Rezeptbild übernommen — bitte die Daten eintragen."},
      {"not a prescription", {false, false, true, ""}, K::warning,
       "Auf dem Bild wurde kein Rezept erkannt. Das Bild wird trotzdem übernommen."},
      {"a failure with its cause", {false, false, false, "gemini_scan status 503"}, K::error,
       "Fehler beim Scannen des Bildes. Das Bild wird trotzdem übernommen."},
      {"a failure without a cause", {false, false, false, ""}, K::error, "Rezept-Scan ohne Ergebnis"},
  };
  for (const Case& c : cases) {
    const ScanResultMessage m = scanOutcomeMessage(c.read);
    EXPECT_EQ(m.kind, c.kind) << c.name;
    // The raw cause of a failure does not reach the text; it decides which of the two error
    // messages is shown.
    EXPECT_EQ(m.text, QString::fromUtf8(c.text)) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
