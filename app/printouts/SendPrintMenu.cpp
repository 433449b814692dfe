/*
 * Assembles the menu as plain values from facts the caller has already worked out. Three small
 * builders fix the title of each kind of entry, the section functions combine them and attach a
 * reason where an entry cannot run, and sendOrPrintMenu() puts the sections in order. Nothing is
 * executed here; an entry only carries the MenuCall that names its operation.
 */
#include "printouts/SendPrintMenu.h"

#include "model/DomainRules.h"
#include "printouts/TreatmentConfirmationOutput.h"

#include <QSet>

#include <algorithm>

namespace tolvane::sendprint {

// Only an unset subtitle gets the default; an empty string that is passed in stays empty.
MenuEntry sendEntry(MenuCall call, std::optional<QString> subtitle, std::optional<QString> disabledReason) {
  return {MenuEntryKind::send, QStringLiteral("Per E-Mail senden"),
          subtitle.value_or(QStringLiteral("An den Patienten")), call, std::move(disabledReason)};
}

MenuEntry downloadEntry(MenuCall call, std::optional<QString> disabledReason) {
  return {MenuEntryKind::download, QStringLiteral("Herunterladen"), QStringLiteral("Als PDF speichern"), call,
          std::move(disabledReason)};
}

MenuEntry printEntry(MenuCall call, QString subtitle, std::optional<QString> disabledReason) {
  return {MenuEntryKind::print, QStringLiteral("Drucken"), std::move(subtitle), call, std::move(disabledReason)};
}

// Either field is enough, and whitespace alone counts as blank: an address of two spaces with no
// path gives false.
bool prescriptionHasScan(const Prescription& prescription) {
  return !prescription.scanImageUrl.value_or(QString()).trimmed().isEmpty() ||
         !prescription.scanImagePath.value_or(QString()).trimmed().isEmpty();
}

MenuSection scanMenuSection(bool hasScan) {
  // One reason serves all three entries, so they are enabled or disabled together; unset means
  // they can run.
  const std::optional<QString> reason =
      hasScan ? std::nullopt : std::optional<QString>(QString::fromUtf8(kNoScanReason));
  return {QStringLiteral("Rezeptscan"),
          {sendEntry(MenuCall::sendScan, std::nullopt, reason), downloadEntry(MenuCall::downloadScan, reason),
           printEntry(MenuCall::printScan, QStringLiteral("Rezeptscan ausdrucken"), reason)}};
}

std::optional<MenuSection> appointmentsMenuSection(const AppointmentItems& prescriptionAppointments) {
  // Without appointments the whole section is dropped, unlike the scan section, which stays and
  // shows disabled entries.
  if (prescriptionAppointments.isEmpty()) return std::nullopt;
  return MenuSection{QStringLiteral("Termine"),
                     {sendEntry(MenuCall::sendOverview, QStringLiteral("Mit Kalenderdatei an den Patienten")),
                      downloadEntry(MenuCall::downloadOverview),
                      printEntry(MenuCall::printOverview, QString::fromUtf8("Terminübersicht ausdrucken"))}};
}

MenuSection confirmationMenuSection(bool patientHasId, bool hasCompleted) {
  const std::optional<QString> reason =
      hasCompleted ? std::nullopt : std::optional<QString>(QString::fromUtf8(kNoCompletedReason));
  MenuSection section{QString::fromUtf8("Behandlungsbestätigung"), {}};
  // A patient without an id gets no send entry at all, so the section has two entries instead of
  // three; `reason` only disables entries that are present.
  if (patientHasId)
    section.entries << sendEntry(MenuCall::emailConfirmation, QStringLiteral("Als PDF an den Patienten"), reason);
  section.entries << downloadEntry(MenuCall::downloadConfirmation, reason)
                  << printEntry(MenuCall::printConfirmation, QString::fromUtf8("Behandlungsbestätigung ausdrucken"),
                                reason);
  return section;
}

// The page's own flags decide first; without scan facts the result rests on them alone.
bool sendOrPrintMenuBusy(const OutputFlags& flags, const std::optional<ScanFacts>& scan) {
  if (flags.any()) return true;
  return scan && scan->busy;
}

std::optional<SendOrPrintMenu> sendOrPrintMenu(std::optional<MenuSection> appointments, bool busy,
                                               const std::optional<ScanFacts>& scan,
                                               std::optional<MenuSection> confirmation) {
  // `busy` is taken as given and scan->busy is not read here, so the caller has to fold the
  // editor's state in beforehand, as sendOrPrintMenuBusy() does.
  SendOrPrintMenu menu{QStringLiteral("Senden / Drucken"), {}, busy};
  if (scan) menu.sections << scanMenuSection(scan->hasScan);
  if (appointments) menu.sections << std::move(*appointments);
  if (confirmation) menu.sections << std::move(*confirmation);
  if (menu.sections.isEmpty()) return std::nullopt;
  return menu;
}

// Shares its filter with the confirmation output, so a change to the rule there changes this list
// too. Of two items with id 7 the first in input order is kept, and items with equal start times
// keep their order.
QList<Shared<AppointmentWithDetails>> completedAppointments(const AppointmentItems& prescriptionAppointments) {
  return completedAppointmentsForConfirmation(prescriptionAppointments);
}

}  // namespace tolvane::sendprint
