#pragma once
// What the two tables of the patient's tab "Rezepte / Termine" show, as
// plain rows: the prescriptions with their status chips and the
// appointments, each sorted by the table's own sort choice. Built whole
// from the patient page's inputs on every change; nothing is cached.

#include "appointments/PrescriptionStatus.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Staff.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// Everything the tables take from the patient page.
struct PatientListInputs {
  PatientWithDetails patient;
  QList<PrescriptionWithDetails> prescriptions;
  QList<Invoice> invoices;
  QList<Therapist> therapists;
  QList<AppointmentWithDetails> appointments;
  std::optional<bool> gkvEnabled;  // on when not given
};

// A table's sort choice: a key (none counts as "date") and a direction.
struct TableSort {
  std::optional<QString> key;
  bool ascending = true;
  bool operator==(const TableSort&) const = default;
};

// One column of a table: header, sort key, shown from a window width, a
// fixed width or a weight.
struct ListColumn {
  QString label;
  std::optional<QString> sortKey;
  double minWindowWidth = 0;
  std::optional<double> width;
  double flex = 1;
  bool operator==(const ListColumn&) const = default;
};

// "Rezept vom", "Rezepttyp" (only with more than one offered type, from
// 800), "Behandlungen" (700), "Arzt" (900), "Termine", "Status" (124) and
// a narrow trailing column.
QList<ListColumn> prescriptionListColumns(bool showTherapyType);
// "Termin", "Rezept vom" (600), "Behandlung" (800), "Therapeut" (700), "Status" (124).
QList<ListColumn> appointmentListColumns();

struct PrescriptionListRow {
  qsizetype source = 0;  // index into the inputs' prescriptions
  QString date;
  QString therapyType;
  QString treatments;
  QString doctor;
  QString appointments;
  std::optional<PrescriptionStatus> status;
  QList<StatusChipLook> chips;
  bool operator==(const PrescriptionListRow&) const = default;
};

struct AppointmentListRow {
  qsizetype source = 0;  // index into the inputs' appointments
  QString start;         // dd.MM.yyyy HH:mm
  bool struckThrough = false;
  QString prescription;
  QString treatments;
  QString therapist;
  QString statusLabel;
  QColor statusColor;
  QString statusTooltip;
  bool operator==(const AppointmentListRow&) const = default;
};

// The therapy types the practice offers (from its therapists).
bool showsTherapyTypeColumn(const QList<Therapist>& therapists);

// The chips of a prescription row in their order: orphan, status badge,
// co-payment pill, "Laufzeit abgelaufen", "Falsches Rezept", "Unvollständig".
QList<StatusChipLook> prescriptionRowChips(const PatientListInputs& inputs, const PrescriptionWithDetails& prescription,
                                           std::optional<PrescriptionStatus> status, const DateTime& now);

QList<PrescriptionListRow> prescriptionListRows(const PatientListInputs& inputs, const TableSort& sort,
                                                const DateTime& now);
QList<AppointmentListRow> appointmentListRows(const PatientListInputs& inputs, const TableSort& sort,
                                              const DateTime& now);

}  // namespace tolvane
