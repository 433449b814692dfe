#pragma once
// The "Senden / Drucken" menu of a prescription's papers (the appointment
// page's prescription tab, the prescription page) as plain values: up to
// three sections (the prescription scan, the prescription's appointments,
// the treatment confirmation), each with entries of three kinds and their
// fixed texts, the reason an entry cannot run, and the busy flag. Which
// operation an entry runs is named by `MenuCall`; each page maps it to its
// view model or the prescription editor. Pure.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "model/Appointment.h"
#include "model/Prescription.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::sendprint {

enum class MenuEntryKind { send, download, print };

enum class MenuCall {
  sendScan,
  downloadScan,
  printScan,
  sendOverview,
  downloadOverview,
  printOverview,
  emailConfirmation,
  downloadConfirmation,
  printConfirmation,
};

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::send;
  QString title;
  QString subtitle;
  MenuCall call = MenuCall::sendScan;
  // With a reason the entry runs nothing and shows the reason.
  std::optional<QString> disabledReason;
  bool operator==(const MenuEntry&) const = default;
};

struct MenuSection {
  QString title;
  QList<MenuEntry> entries;
  bool operator==(const MenuSection&) const = default;
};

struct SendOrPrintMenu {
  QString label;
  QList<MenuSection> sections;
  bool busy = false;
  bool operator==(const SendOrPrintMenu&) const = default;
};

inline constexpr const char* kNoScanReason = "Noch kein Rezeptscan vorhanden";
inline constexpr const char* kNoCompletedReason = "Noch keine stattgefundenen Termine";

// "Per E-Mail senden" with "An den Patienten" unless another subtitle is
// given; "Herunterladen" with "Als PDF speichern"; "Drucken" with the
// section's subtitle.
MenuEntry sendEntry(MenuCall call, std::optional<QString> subtitle = std::nullopt,
                    std::optional<QString> disabledReason = std::nullopt);
MenuEntry downloadEntry(MenuCall call, std::optional<QString> disabledReason = std::nullopt);
MenuEntry printEntry(MenuCall call, QString subtitle, std::optional<QString> disabledReason = std::nullopt);

// A stored scan: its address or its storage path is not blank.
bool prescriptionHasScan(const Prescription& prescription);

// "Rezeptscan": send, download and print of the stored scan, each with
// "Noch kein Rezeptscan vorhanden" when there is none.
MenuSection scanMenuSection(bool hasScan);
// "Termine" for the prescription's appointments; none when there are none.
std::optional<MenuSection> appointmentsMenuSection(const AppointmentItems& prescriptionAppointments);
// "Behandlungsbestätigung": the send entry only for a patient with an id;
// every entry with "Noch keine stattgefundenen Termine" without a
// completed appointment.
MenuSection confirmationMenuSection(bool patientHasId, bool hasCompleted);

// The prescription editor's part in the menu.
struct ScanFacts {
  bool hasScan = false;
  bool busy = false;
};

// The three output flags of the page.
struct OutputFlags {
  bool overview = false;
  bool appointmentsMail = false;
  bool confirmation = false;
  bool any() const { return overview || appointmentsMail || confirmation; }
};

// Busy while an output of the page runs, else while the editor works on
// its scan (never without an editor).
bool sendOrPrintMenuBusy(const OutputFlags& flags, const std::optional<ScanFacts>& scan);

// "Senden / Drucken" with, in this order, "Rezeptscan" (only with the
// editor), "Termine" and "Behandlungsbestätigung"; none without any section.
std::optional<SendOrPrintMenu> sendOrPrintMenu(std::optional<MenuSection> appointments, bool busy,
                                               const std::optional<ScanFacts>& scan,
                                               std::optional<MenuSection> confirmation);

// The appointments a treatment confirmation lists: neither deleted nor
// blocked time, status completed (a text naming no status reads as
// planned), each once (by id; one without id counts by itself), by start.
QList<Shared<AppointmentWithDetails>> completedAppointments(const AppointmentItems& prescriptionAppointments);

}  // namespace tolvane::sendprint
