/*
 * Turns the state of the prescription frame into menu sections and carries a pressed entry through
 * to the view model. Facts are derived first, the sections are built from those facts alone, and
 * the result is then translated into the page frame's own entry type, with a press handler on each
 * entry. A press comes back as a MenuCall, which runRxPaperCall maps to a view model coroutine
 * started through ui::launch. Appointment papers start at once, while a confirmation starts from
 * the callback of its pick dialog. Nothing is remembered here between calls.
 */
#include "prescriptions/PrescriptionPaperMenu.h"

#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionPage.h"
#include "ui/Launch.h"
#include "ui/theme/Icons.h"

#include <QPointer>

namespace tolvane {

using sendprint::MenuCall;
using sendprint::MenuEntry;
using sendprint::MenuEntryKind;
using sendprint::MenuSection;

RxPaperMenuFacts rxPaperMenuFacts(const RxFrameInput& in, const RxFrameActions& actions, bool hasCompleted,
                                  bool busy) {
  RxPaperMenuFacts f;
  // In edit mode the facts keep their defaults, all false, so no paper section is built and busy
  // is not reported either.
  if (in.editMode) return f;
  f.confirmation = in.section == RxSection::overview && in.hasPrescription && !in.orphan;
  f.confirmationMail = f.confirmation && in.canSendAppointments;
  f.hasCompleted = hasCompleted;
  f.appointments = (in.section == RxSection::overview || in.section == RxSection::appointments) &&
                   in.hasAnyAppointments;
  // With printAppointments as the primary action and appointments present, "Termine" holds the
  // download entry and perhaps the send entry, but no second way to print.
  f.printOverview = f.appointments && actions.primary != RxAction::printAppointments;
  f.sendAppointments = f.appointments && in.canSendAppointments;
  f.busy = busy;
  return f;
}

QList<MenuSection> rxPaperMenuSections(const RxPaperMenuFacts& f) {
  QList<MenuSection> out;
  if (f.confirmation) out << sendprint::confirmationMenuSection(f.confirmationMail, f.hasCompleted);
  if (f.appointments) {
    MenuSection termine{QStringLiteral("Termine"), {}};
    if (f.sendAppointments)
      termine.entries << sendprint::sendEntry(MenuCall::sendOverview, QStringLiteral("Mit Kalenderdatei an den Patienten"));
    // Download hangs on no further fact, so a "Termine" section is never empty.
    termine.entries << sendprint::downloadEntry(MenuCall::downloadOverview);
    if (f.printOverview)
      termine.entries << sendprint::printEntry(MenuCall::printOverview, QString::fromUtf8("Terminübersicht ausdrucken"));
    out << termine;
  }
  return out;
}

QList<shell::PageMenuSection> rxPaperPageSections(const RxPaperMenuFacts& facts,
                                                  std::function<void(const QString&)> info,
                                                  std::function<void(MenuCall)> run) {
  QList<shell::PageMenuSection> out;
  for (const MenuSection& section : rxPaperMenuSections(facts)) {
    shell::PageMenuSection s;
    s.title = section.title;
    for (const MenuEntry& entry : section.entries) {
      shell::PageMenuEntry e;
      e.icon = entry.kind == MenuEntryKind::send       ? ui::icons::mail
               : entry.kind == MenuEntryKind::download ? ui::icons::download
                                                       : ui::icons::print;
      e.label = entry.title;
      // A disabled entry gives up its normal subtitle for the reason it cannot run.
      e.subtitle = entry.disabledReason.value_or(entry.subtitle);
      e.printMark = entry.kind == MenuEntryKind::print;
      // The handler outlives this loop, so it holds copies of both callbacks, the call and the
      // reason. A disabled entry stays pressable and reports its reason, never reaching run; an
      // empty callback makes the press do nothing.
      e.onPressed = [info, run, call = entry.call, reason = entry.disabledReason] {
        if (reason) {
          if (info) info(*reason);
        } else if (run) {
          run(call);
        }
      };
      s.entries << e;
    }
    out << s;
  }
  return out;
}

namespace {

// Opens the pick dialog for one kind of output. The output only changes the confirm button here;
// it is also captured by the callback, which passes it to the view model with the picked
// appointments. Without candidates no dialog opens.
void pickAndOutputConfirmation(PrescriptionPage& page, TreatmentConfirmationOutput output) {
  PrescriptionDetailViewModel& model = page.model();
  const QList<AppointmentWithDetails> candidates = model.confirmationCandidates();
  if (candidates.isEmpty()) return;
  TreatmentConfirmationDialogParams params;
  params.candidates = candidates;
  switch (output) {
    case TreatmentConfirmationOutput::print:
      params.confirmLabel = QStringLiteral("Drucken");
      params.confirmIcon = ui::icons::print;
      break;
    case TreatmentConfirmationOutput::download:
      params.confirmLabel = QStringLiteral("Herunterladen");
      params.confirmIcon = ui::icons::download;
      break;
    case TreatmentConfirmationOutput::email:
      params.confirmLabel = QStringLiteral("Senden");
      params.confirmIcon = ui::icons::mail;
      break;
  }
  // The answer comes after this function has returned, and the page may be gone by then. The guard
  // turns null in that case and the answer is dropped.
  QPointer<PrescriptionPage> guard(&page);
  params.onConfirm = [guard, output](QList<AppointmentWithDetails> picked) {
    // Confirmed with nothing ticked makes no paper.
    if (!guard || picked.isEmpty()) return;
    ui::launch(guard->model().outputTreatmentConfirmation(output, std::move(picked)), guard.data());
  };
  openTreatmentConfirmationDialog(&page, std::move(params));
}

}  // namespace

void runRxPaperCall(PrescriptionPage& page, MenuCall call) {
  PrescriptionDetailViewModel& model = page.model();
  switch (call) {
    case MenuCall::sendOverview:
      ui::launch(model.sendAppointmentOverview(), &page);
      break;
    case MenuCall::downloadOverview:
      ui::launch(model.downloadAppointmentOverview(), &page);
      break;
    case MenuCall::printOverview:
      ui::launch(model.printAppointmentOverview(), &page);
      break;
    case MenuCall::emailConfirmation:
      pickAndOutputConfirmation(page, TreatmentConfirmationOutput::email);
      break;
    case MenuCall::downloadConfirmation:
      pickAndOutputConfirmation(page, TreatmentConfirmationOutput::download);
      break;
    case MenuCall::printConfirmation:
      pickAndOutputConfirmation(page, TreatmentConfirmationOutput::print);
      break;
    case MenuCall::sendScan:
    case MenuCall::downloadScan:
    case MenuCall::printScan:
      break;  // the scan's entries are the page's own
  }
}

}  // namespace tolvane
