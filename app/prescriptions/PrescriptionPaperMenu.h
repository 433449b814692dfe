#pragma once
// The prescription page's papers in its "Senden / Drucken" menu: the
// treatment confirmation ("Behandlungsbestätigung") on the overview of a
// real prescription, and the appointments ("Termine") whenever the
// prescription has any. The facts are part of the page's frame shape, so
// the menu is rebuilt when they change; the entries run the editor's
// paper operations, a confirmation after the user picked its appointments.

#include "prescriptions/PrescriptionPageRules.h"
#include "printouts/SendPrintMenu.h"
#include "shell/page/PageFrameConfig.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvane {

class PrescriptionDetailViewModel;
class PrescriptionPage;

struct RxPaperMenuFacts {
  bool confirmation = false;      // the section is offered
  bool confirmationMail = false;  // with its e-mail entry
  bool hasCompleted = false;      // some appointment took place
  bool appointments = false;      // the "Termine" section is offered
  bool printOverview = false;     // with "Terminübersicht ausdrucken"
  bool sendAppointments = false;  // with "Mit Kalenderdatei an den Patienten"
  bool busy = false;              // a paper is being made or sent
  bool operator==(const RxPaperMenuFacts&) const = default;
};

// From the frame's input and its actions: the confirmation on the
// overview of a real prescription (its mail only when the appointments may
// be sent); the appointments with any appointment, their print entry left
// out while "Termine drucken" is the primary action.
RxPaperMenuFacts rxPaperMenuFacts(const RxFrameInput& in, const RxFrameActions& actions, bool hasCompleted,
                                  bool busy);
// The sections in menu order: the confirmation, then the appointments.
QList<sendprint::MenuSection> rxPaperMenuSections(const RxPaperMenuFacts& facts);
// As the page frame's sections: an entry that cannot run shows its reason
// as subtitle and says it through `info` when pressed; the others `run`.
QList<shell::PageMenuSection> rxPaperPageSections(const RxPaperMenuFacts& facts,
                                                  std::function<void(const QString&)> info,
                                                  std::function<void(sendprint::MenuCall)> run);

// Runs a paper entry of the page: the overview's directly, the
// confirmation's after the pick dialog answered with appointments.
void runRxPaperCall(PrescriptionPage& page, sendprint::MenuCall call);

}  // namespace tolvane
