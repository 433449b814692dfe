#pragma once
// The prescription page's pure rules: title and subtitle, the action of
// each place of the frame, the status pill, the sections' badges, the
// appointments section's counts and texts, one appointment row's texts and
// sort order, the frequency picker's chips, the differences between the
// prescription's patient data and the patient record, the remedy row's
// step, the abort reason check and the confirmation line. `now` is passed
// in; nothing here reads a clock, a stream or a widget.

#include "appointments/ReportRules.h"
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/InvoiceTexts.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// ---- frame ----

enum class RxSection { overview = 0, appointments = 1, reports = 2, notes = 3, otherPrescriptions = 4 };
inline constexpr int kRxSectionCount = 5;
// "Übersicht", "Termine", "Berichte", "Notizen", "Weitere Rezepte".
QString rxSectionLabel(RxSection section);

// "Neues Rezept" (none), "Ohne Rezept" (the placeholder), "Rezept ohne
// Datum", else "Rezept 07.03.2025".
QString prescriptionPageTitle(const Prescription* prescription);
// The genitive of a name: an apostrophe after s, ß, x or z, else "s";
// empty stays empty.
QString genitiveName(const QString& name);
// "Anna Schmidts Rezept", "Lena Fuchs' Rezept", "… Termine" for the placeholder.
QString prescriptionPageSubtitle(const Patient& patient, bool orphan);

enum class RxAction {
  none,
  send,                // "Senden"
  therapyReport,       // "Therapiebericht erstellen"
  setBillable,         // "Abrechenbar setzen"
  printAppointments,   // "Termine drucken"
  cancelAppointments,  // "Termine absagen" / "Absagen"
  edit,                // "Bearbeiten"
  save,                // "Speichern"
  withoutPrescription, // "Termin ohne Rezept"
  cancelEditing,       // "Abbrechen"
  downloadInvoice,     // "Rechnung herunterladen"
  scan,                // "Scannen"
};

struct RxFrameInput {
  RxSection section = RxSection::overview;
  bool hasPrescription = false;  // P
  bool orphan = false;           // O
  bool editMode = false;         // Ed
  bool futureAppointments = false;  // Fut
  bool canSetBillable = false;      // CSB
  bool canSendAppointments = false;
  bool hasAnyAppointments = false;
  bool openedForPlanning = false;  // showAppointmentsWithoutPrescriptionFallback
  bool invoiceWithId = false;
};

struct RxFrameActions {
  RxAction primary = RxAction::none;
  RxAction secondary = RxAction::none;
  RxAction third = RxAction::none;
  bool headerCancel = false;  // "Absagen" in the header
  bool sendMenu = false;
  bool downloadingInvoice = false;  // the invoice's PDF is being fetched: its action waits
  bool operator==(const RxFrameActions&) const = default;
};
// Each place by its table, first matching row.
RxFrameActions prescriptionFrameActions(const RxFrameInput& in);
// The label of an action in a place; the secondary "Absagen" is shorter.
QString rxActionLabel(RxAction action, bool secondary = false);
// The same, for an action that is running ("Wird heruntergeladen …" for
// the invoice download).
QString rxActionLabel(RxAction action, bool secondary, bool running);

struct RxPill {
  QString label;
  QColor color;
  bool icon = false;
  QString tooltip;
  // An invoice state opens its invoice when pressed.
  std::optional<qint64> invoiceId;
  bool operator==(const RxPill&) const = default;
};
// The invoice state of the prescription's invoice (first in the pill's
// order): none without an invoice; "Abgerechnet" (green) when a paid
// invoice exists; else the invoice chip's label decides: "Überzahlt" and
// "Überfällig" (red), "Teilzahlung" (the chip's colour), "Mahnung
// gesendet", "Erinnerung gesendet" and "Entwurf" (blue-green), anything
// else "Warten auf Geldeingang" (blue-green).
struct RxInvoiceStateInput {
  std::optional<Invoice> invoice;
  bool hasPaidInvoice = false;
  InvoiceChipFacts facts;
};
std::optional<RxPill> invoiceStatePill(const RxInvoiceStateInput& in, const DateTime& now);
struct RxPillInput {
  bool orphan = false;
  bool remindedOpenAppointments = false;
  std::optional<PrescriptionStatus> status;
  bool manuallyBillable = false;
  bool fullyPlanned = false;
  bool hasAppointments = false;
  bool allAppointmentsEnded = false;
  std::optional<RxPill> invoiceState;  // invoiceStatePill
};
RxPill prescriptionStatusPill(const RxPillInput& in);
QString prescriptionPillExplanation(const QString& label);

// Prescribed minus booked units (0 … prescribed) unless orphan or
// manually billable, plus the past appointments without status.
int appointmentsAttentionCount(const Prescription* prescription, const QList<Appointment>& appointments,
                               const DateTime& now);

// ---- appointments section ----

struct RxAppointmentsSummary {
  bool orphan = false;
  int plannedUnits = 0;
  int prescribed = 0;
  int unplanned = 0;
  int withoutStatus = 0;
  int warnings() const { return unplanned + withoutStatus; }
  QString title;    // "Termine 8 von 10", "Termine 3"
  QString summary;  // "2 Termine noch nicht geplant · 1 Termin ohne Status"
  std::optional<QString> planButton;  // "Fehlenden Termin erstellen" / "Fehlende Termine planen"
};
// `active`: the appointments that are not cancelled.
RxAppointmentsSummary appointmentsSummary(const Prescription& prescription, const QList<Appointment>& active,
                                          int prescribed, int unitsPerAppointment, const DateTime& now);

// "Dieser Termin verbraucht 4 Behandlungseinheiten des Rezepts."
QString unitsConsumedHint(int units);
enum class RxSortColumn { date, therapist, status };
// Negative, zero or positive; the status texts and the lower-cased names
// compare by code unit, not by locale.
int compareAppointmentRows(const AppointmentWithDetails& x, const AppointmentWithDetails& y, RxSortColumn column,
                           bool ascending, const DateTime& now);
// The finished reports before `appointment`, newest first: the one handed
// to the report editor as the previous one.
std::optional<QString> previousReportFor(const Appointment& appointment, const QList<Appointment>& active);

// The notes of a prescription's appointments: those with a note beyond
// blanks, by start ascending.
QList<Appointment> appointmentsWithNotes(const QList<Appointment>& appointments);
// A note card's title: the start as "Mo., 05.01. 08:30".
QString appointmentNoteTitle(const DateTime& start);

// ---- frequency picker ----

struct FrequencyValue {
  int from = 0;
  std::optional<int> to;
  bool operator==(const FrequencyValue&) const = default;
};
std::optional<FrequencyValue> currentFrequency(const QString& minText, const QString& maxText);
// The four presets, then the current value when it is none of them.
QList<FrequencyValue> frequencyChips(const std::optional<FrequencyValue>& current);
// "2× wöchentlich", "1–2× wöchentlich".
QString frequencyChipLabel(const FrequencyValue& value);
// The two fields' texts after a tap in edit mode: both empty when the chip
// is the current value.
std::pair<QString, QString> frequencyAfterTap(const FrequencyValue& chip, const std::optional<FrequencyValue>& current);

// ---- values from the prescription ----

struct PatientDifference {
  QString key;
  QString label;
  QString patientValue;       // "–" when the patient has none
  QString prescriptionValue;  // never empty
  bool operator==(const PatientDifference&) const = default;
};
// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler",
// "Sonstige"; empty for none or an unknown name.
QString insuranceTypeLabel(const std::optional<QString>& storedName);
QList<PatientDifference> patientDifferences(const Patient& patient, const Prescription& prescription);

// ---- remedy row, abort, confirmation, scan ----

// The count after minus (-1) or plus (+1): from the field's number, else
// the given count; 1 … 999.
int steppedRemedyCount(const QString& fieldText, qint64 givenCount, int step);
// "Bitte eine Begründung angeben — sie gehört auf die Rückseite." for a blank reason.
std::optional<QString> abortReasonError(const QString& reason);
// "So 05.01.2025 · 08:30 · KG, Massage" (its body lives with the pick
// dialog in scheduling/ConfirmationPicker).
QString confirmationAppointmentLine(const AppointmentWithDetails& item);
// The day proposed for an abort: the latest completed appointment not after
// today, else today.
QDate proposedAbortDay(const QList<Appointment>& appointments, const DateTime& now);
// "Rezeptscan 2025-03-07", or "Rezeptscan" without a date.
QString prescriptionScanFileName(const Prescription* prescription);

enum class ScanOutcome { recognised, imageOnly, notAPrescription, failed };
struct ScanResultMessage {
  enum class Kind { none, info, warning, error } kind = Kind::none;
  QString text;
};
ScanResultMessage scanResultMessage(ScanOutcome outcome, const std::optional<QString>& error = std::nullopt);
// The toast of a read picture, first matching row: values (none), only the
// picture (info), not a prescription (warning), else the error with the
// reading's message as its cause.
struct ScanReadFacts {
  bool hasValues = false;
  bool imageOnly = false;
  bool notAPrescription = false;
  QString message;
};
ScanOutcome scanOutcomeOf(const ScanReadFacts& read);
ScanResultMessage scanOutcomeMessage(const ScanReadFacts& read);

}  // namespace tolvane
