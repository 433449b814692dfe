// The prescription page's papers: which sections and entries its "Senden /
// Drucken" menu offers, and the treatment confirmation of the picked
// completed appointments, laid out by start and filed with the note why.
#include "prescriptions/PrescriptionPaperMenu.h"

#include "../../documents/tests/PdfReading.h"
#include "RxEditorSupport.h"
#include "prescriptions/PrescriptionDetailViewModel.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Flattens the menu into one text per entry, so that a case can compare titles, order and wording
// in a single list. The last part is the disabled reason where an entry has one and its subtitle
// otherwise: a blocked entry reads "Behandlungsbestätigung: Drucken / Noch keine stattgefundenen
// Termine". A section without entries leaves no line.
QStringList entryLines(const QList<sendprint::MenuSection>& sections) {
  QStringList out;
  for (const auto& s : sections)
    for (const auto& e : s.entries)
      out << s.title + QStringLiteral(": ") + e.title + QStringLiteral(" / ") + e.disabledReason.value_or(e.subtitle);
  return out;
}

TEST(RxPaperMenu, TheConfirmationOnARealPrescriptionsOverviewAndTheAppointmentsWheneverThereAreAny) {
  const QString confMail = QStringLiteral("Behandlungsbestätigung: Per E-Mail senden / Als PDF an den Patienten");
  const QString confSave = QStringLiteral("Behandlungsbestätigung: Herunterladen / Als PDF speichern");
  const QString confPrint = QStringLiteral("Behandlungsbestätigung: Drucken / Behandlungsbestätigung ausdrucken");
  const QString noneDone = QStringLiteral("Noch keine stattgefundenen Termine");
  const QString sendAppts = QStringLiteral("Termine: Per E-Mail senden / Mit Kalenderdatei an den Patienten");
  const QString saveAppts = QStringLiteral("Termine: Herunterladen / Als PDF speichern");
  const QString printAppts = QStringLiteral("Termine: Drucken / Terminübersicht ausdrucken");
  // `primary` goes into RxFrameActions and `completed` straight into rxPaperMenuFacts; the other
  // flags fill RxFrameInput. hasPrescription is true for every case, so "no appointments" means a
  // prescription without bookings, not a missing prescription.
  struct Case {
    const char* name;
    RxSection section;
    bool orphan;
    bool edit;
    bool canSend;
    bool any;
    bool completed;
    RxAction primary;
    QStringList lines;
  };
  // Compared with the first case: without canSend both mail entries go, without a completed
  // appointment the confirmation entries stay but carry the reason, without any appointment the
  // "Termine" section goes, and editing empties the menu. In the orphan case "Drucken" is absent
  // while printing is the primary action, and the mail entry is absent because canSend is false.
  const QList<Case> cases = {
      {"overview, all", RxSection::overview, false, false, true, true, true, RxAction::edit,
       {confMail, confSave, confPrint, sendAppts, saveAppts, printAppts}},
      {"nothing done yet", RxSection::overview, false, false, true, true, false, RxAction::edit,
       {QStringLiteral("Behandlungsbestätigung: Per E-Mail senden / ") + noneDone,
        QStringLiteral("Behandlungsbestätigung: Herunterladen / ") + noneDone,
        QStringLiteral("Behandlungsbestätigung: Drucken / ") + noneDone, sendAppts, saveAppts, printAppts}},
      {"patient not stored", RxSection::overview, false, false, false, true, true, RxAction::edit,
       {confSave, confPrint, saveAppts, printAppts}},
      {"appointments section", RxSection::appointments, false, false, true, true, true, RxAction::send,
       {sendAppts, saveAppts, printAppts}},
      {"orphan printing as primary", RxSection::overview, true, false, false, true, true,
       RxAction::printAppointments, {saveAppts}},
      {"no appointments", RxSection::overview, false, false, false, false, false, RxAction::edit,
       {QStringLiteral("Behandlungsbestätigung: Herunterladen / ") + noneDone,
        QStringLiteral("Behandlungsbestätigung: Drucken / ") + noneDone}},
      {"editing", RxSection::overview, false, true, true, true, true, RxAction::save, {}},
  };
  for (const Case& c : cases) {
    RxFrameInput in;
    in.section = c.section;
    in.hasPrescription = true;
    in.orphan = c.orphan;
    in.editMode = c.edit;
    in.canSendAppointments = c.canSend;
    in.hasAnyAppointments = c.any;
    RxFrameActions actions;
    actions.primary = c.primary;
    EXPECT_EQ(entryLines(rxPaperMenuSections(rxPaperMenuFacts(in, actions, c.completed, false))), c.lines)
        << c.name;
  }
}

TEST(RxPaperMenu, AnEntryThatCannotRunSaysWhyInsteadOfRunning) {
  RxPaperMenuFacts facts;
  // With this fact alone the menu has one section. `hasCompleted` is left at its default, which
  // the first half relies on to get a blocked entry.
  facts.confirmation = true;
  QStringList said;
  QList<sendprint::MenuCall> ran;
  const QList<shell::PageMenuSection> sections = rxPaperPageSections(
      facts, [&](const QString& t) { said << t; }, [&](sendprint::MenuCall c) { ran << c; });
  ASSERT_EQ(sections.size(), 1);
  ASSERT_FALSE(sections[0].entries.isEmpty());
  sections[0].entries.back().onPressed();
  EXPECT_EQ(said, QStringList{QStringLiteral("Noch keine stattgefundenen Termine")});
  EXPECT_TRUE(ran.isEmpty());
  facts.hasCompleted = true;
  // The sections are built anew because a fact changed. The temporary list lives until the end of
  // the full expression, so the entry still exists while it is pressed. The last entry is the
  // print one, as the recorded call shows.
  rxPaperPageSections(facts, [&](const QString& t) { said << t; }, [&](sendprint::MenuCall c) { ran << c; })[0]
      .entries.back()
      .onPressed();
  EXPECT_EQ(ran, QList<sendprint::MenuCall>{sendprint::MenuCall::printConfirmation});
}

// A 25-minute appointment at 9:00 on the given day of March 2026. Patient and prescription are the
// same for all of them, so the tests tell them apart by id, day and status.
AppointmentWithDetails done(qint64 id, int day, const char* status = "completed") {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().patientId = 7;
  a.appointment.edit().prescriptionId = 50;
  a.appointment.edit().start = DateTime::local(2026, 3, day, 9, 0);
  a.appointment.edit().end = DateTime::local(2026, 3, day, 9, 25);
  a.appointment.edit().status = QString::fromLatin1(status);
  Treatment kg;
  kg.name = QStringLiteral("Krankengymnastik");
  a.treatments = {kg};
  return a;
}

TEST(RxTreatmentConfirmation, ThePickedAppointmentsArePrintedByStartAndFiledWithTheNote) {
  rxtesting::RxEditorHost host;
  PrescriptionDetailSources sources;
  QByteArray printedPdf;
  QString printedName;
  // The PDF is kept here so that the filing step can be compared with it. As `printedPdf` is set
  // nowhere else, the comparison in `fileDocument` also holds the order: print first, then file
  // the same bytes.
  sources.confirmationOutputs.printPdf = [&](QPointer<QWidget>, QByteArray pdf,
                                             QString name) -> QCoro::Task<documents::PrintResult> {
    printedPdf = pdf;
    printedName = name;
    co_return documents::PrintResult::printed;
  };
  QStringList notes;
  sources.confirmationOutputs.fileDocument = [&](QByteArray pdf, QString note) -> QCoro::Task<std::optional<qint64>> {
    EXPECT_EQ(pdf, printedPdf);
    notes << note;
    co_return 3;
  };
  PrescriptionDetailArgs args;
  args.patient.patient = rxtesting::rxPatient();
  args.prescriptionWithDetails = rxtesting::rxStored();
  auto editor = host.editor(std::move(args), std::move(sources));
  Office practice;
  practice.id = 1;
  practice.name = QStringLiteral("Praxis am Markt");
  // The state is filled directly, without any repository. The days stand in the order 5, 9, 3, so
  // that a list left unsorted would show up below, and the one on the 9th is still planned.
  editor->update([&](PrescriptionEditorState& next) {
    next.office = std::make_shared<const Office>(practice);
    next.appointments = {std::make_shared<const AppointmentWithDetails>(done(2, 5)),
                         std::make_shared<const AppointmentWithDetails>(done(3, 9, "planned")),
                         std::make_shared<const AppointmentWithDetails>(done(1, 3))};
  });
  // Expected are the completed appointments by start: id 1 on the 3rd, then id 2 on the 5th,
  // without the planned id 3. A missing id would appear as 0 and fail the comparison.
  QList<qint64> candidates;
  for (const AppointmentWithDetails& a : editor->confirmationCandidates()) candidates << a.appointment->id.value_or(0);
  EXPECT_EQ(candidates, (QList<qint64>{1, 2}));

  // Nothing picked: no paper.
  QCoro::waitFor(editor->outputTreatmentConfirmation(TreatmentConfirmationOutput::print, {}));
  EXPECT_TRUE(printedPdf.isEmpty());

  QCoro::waitFor(editor->outputTreatmentConfirmation(TreatmentConfirmationOutput::print, {done(2, 5), done(1, 3)}));
  // The umlaut is spelled "ae" in the file name, and the date in it is neither of the picked days,
  // 3 and 5 March.
  EXPECT_EQ(printedName, QStringLiteral("Behandlungsbestaetigung_02-03-2026.pdf"));
  const documents::testing::ReadPdf read = documents::testing::readPdf(printedPdf);
  const qsizetype first = read.text.indexOf(QStringLiteral("03.03.2026"));
  const qsizetype second = read.text.indexOf(QStringLiteral("05.03.2026"));
  // This has to stop the test: with `first` at -1, finding the second date anywhere would satisfy
  // the comparison after it.
  ASSERT_GE(first, 0) << read.text.toStdString();
  EXPECT_GT(second, first) << "by start, not in the order picked";
  EXPECT_EQ(notes, QStringList{QStringLiteral("Automatisch abgelegt beim Drucken.")});
  EXPECT_EQ(host.toasts->shown.back().text,
            QStringLiteral("Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten."));
  EXPECT_FALSE(editor->state().confirmationBusy);
}

}  // namespace
}  // namespace tolvane
