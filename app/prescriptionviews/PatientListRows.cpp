/*
 * Turns what the patient page holds into finished table rows: texts, chips and colours are worked
 * out here, and the widgets only draw them. Each row builder walks its input list, fills one row
 * per entry and notes the entry's index in `source`, then sorts the rows by the chosen key. Where
 * the shown text would sort wrongly, the comparison goes back through `source` to the raw value.
 * The functions keep no state, and `now` comes from the caller, so that the statuses of one build
 * refer to the same moment.
 */
#include "prescriptionviews/PatientListRows.h"

#include "appointments/AppointmentLength.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/PrescriptionListRules.h"
#include "model/DomainRules.h"

#include <QStringList>

#include <algorithm>

namespace tolvane {

namespace {


// Day and month are read after the change to local time, since near midnight the stored time can
// fall on another day. Padding gives a fixed length: 5 March 2024 becomes "05.03.2024".
QString dayText(const DateTime& time) {
  const DateTime local = time.toLocal();
  return QStringLiteral("%1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

QString dayTimeText(const DateTime& time) {
  const DateTime local = time.toLocal();
  return dayText(local) + QStringLiteral(" %1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10, QLatin1Char('0'));
}

// Treatments with a missing or empty short name are skipped before joining, so no stray comma
// appears: "KG", none, "MT" gives "KG, MT".
QString shortNames(const QList<Treatment>& treatments) {
  QStringList names;
  for (const Treatment& t : treatments) {
    const QString name = t.shortName.value_or(QString());
    if (!name.isEmpty()) names.append(name);
  }
  return names.join(QStringLiteral(", "));
}

QString prescriptionDateCell(const Prescription& p) {
  if (isOrphanPrescription(p)) return QStringLiteral("Ohne Rezept");
  return p.date ? dayText(*p.date) : QStringLiteral("Rezept ohne Datum");
}

StatusChipLook redChip(const QString& label, const QString& tooltip) { return {label, statusRed(), tooltip, std::nullopt}; }

// Descending order swaps the arguments instead of negating `less`: a negated comparison would be
// true for equal rows, which std::stable_sort does not allow. Equal rows keep their input order in
// both directions.
template <class Row, class Less>
void sortRows(QList<Row>& rows, bool ascending, Less less) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return ascending ? less(a, b) : less(b, a); });
}

}  // namespace

// PatientPrescriptionList::rebuild picks the cell for a column by its label, so a label changed
// here must be changed there too, or the column stays empty.
QList<ListColumn> prescriptionListColumns(bool showTherapyType) {
  QList<ListColumn> columns;
  columns.append({QStringLiteral("Rezept vom"), QStringLiteral("date"), 0, {}, 1});
  if (showTherapyType) columns.append({QStringLiteral("Rezepttyp"), QStringLiteral("type"), 800, {}, 1});
  columns.append({QStringLiteral("Behandlungen"), std::nullopt, 700, {}, 1});
  columns.append({QStringLiteral("Arzt"), QStringLiteral("doctor"), 900, {}, 1});
  columns.append({QStringLiteral("Termine"), QStringLiteral("appointments"), 0, {}, 1});
  columns.append({QStringLiteral("Status"), QStringLiteral("status"), 0, 124, 1});
  columns.append({QString(), std::nullopt, 0, 24, 1});
  return columns;
}

// PatientAppointmentList::rebuild fills these columns by position, 0 to 4, so the order here and
// there must stay the same.
QList<ListColumn> appointmentListColumns() {
  return {{QStringLiteral("Termin"), QStringLiteral("date"), 0, {}, 1},
          {QStringLiteral("Rezept vom"), QStringLiteral("prescription"), 600, {}, 1},
          {QStringLiteral("Behandlung"), std::nullopt, 800, {}, 1},
          {QStringLiteral("Therapeut"), QStringLiteral("therapist"), 700, {}, 1},
          {QStringLiteral("Status"), std::nullopt, 0, 124, 1}};
}

bool showsTherapyTypeColumn(const QList<Therapist>& therapists) {
  return offeredTherapyTypes(TeamProfessions::fromTherapists(therapists)).size() > 1;
}

QList<StatusChipLook> prescriptionRowChips(const PatientListInputs& inputs, const PrescriptionWithDetails& item,
                                           std::optional<PrescriptionStatus> status, const DateTime& now) {
  const Prescription& rx = item.prescription;
  const bool gkvEnabled = inputs.gkvEnabled.value_or(true);
  QList<StatusChipLook> chips;
  const bool orphan = isOrphanPrescription(rx);
  if (orphan) {
    chips.append({QStringLiteral("Ohne Rezept"), statusNeutral(), QStringLiteral("Termine ohne hinterlegtes Rezept."),
                  std::nullopt});
    // An orphan gets a status badge only in these four statuses. An empty status equals none of
    // them, so `*status` is read only when there is one.
    if (status == PrescriptionStatus::billable || status == PrescriptionStatus::awaitingPayment ||
        status == PrescriptionStatus::settled || status == PrescriptionStatus::closed) {
      chips.append(prescriptionStatusBadgeLook(*status, false));
    }
  } else if (status) {
    const qint64 prescribed = rx.numberOfAppointments.value_or(0);
    // The flag says that units are still to be booked: 4 of 6 sets it, 6 of 6 or a missing number
    // does not.
    chips.append(prescriptionStatusBadgeLook(*status, prescribed >= 1 && bookedUnitsOf(item) < prescribed));
  }
  const bool hasActive = !countedAppointmentsOf(item).isEmpty();
  if (const auto pill = coPaymentPillStateOf(inputs.gkvEnabled, inputs.patient.patient, &rx, hasActive)) {
    chips.append(coPaymentPillStyle(*pill));
  }
  if (statutoryValidityOverdue(item, inputs.prescriptions, inputs.invoices, now)) {
    chips.append(redChip(QStringLiteral("Laufzeit abgelaufen"),
                         QStringLiteral("Die Laufzeit des Kassenrezepts ist seit mehr als 14 Tagen vorbei — auf "
                                        "„abrechenbar\" setzen.")));
  }
  if (!orphan && prescriptionNameMismatch(rx, inputs.patient.patient)) {
    chips.append(redChip(QStringLiteral("Falsches Rezept"), QStringLiteral("Auf dem Rezept steht „") +
                                                                 nameOnPrescription(rx) +
                                                                 QStringLiteral("\" — es gehört vermutlich zu einem "
                                                                                "anderen Patienten.")));
  }
  if (isPrescriptionRecordIncomplete(rx, gkvEnabled, status)) {
    chips.append(redChip(QStringLiteral("Unvollständig"),
                         QStringLiteral("Dem Rezept fehlen Pflichtangaben für die Abrechnung — Details im Rezept.")));
  }
  return chips;
}

QList<PrescriptionListRow> prescriptionListRows(const PatientListInputs& inputs, const TableSort& sort,
                                                const DateTime& now) {
  QList<PrescriptionListRow> rows;
  // `booked` and `dates` stay in input order while the rows are sorted, so the comparisons index
  // them with `source`, not with the row's position.
  QList<int> booked;
  QList<std::optional<DateTime>> dates;
  for (qsizetype i = 0; i < inputs.prescriptions.size(); ++i) {
    const PrescriptionWithDetails& item = inputs.prescriptions[i];
    const Prescription& rx = item.prescription;
    const bool orphan = isOrphanPrescription(rx);
    PrescriptionListRow row;
    row.source = i;
    row.date = prescriptionDateCell(rx);
    row.therapyType = orphan ? QString() : label(therapyTypeOf(rx));
    row.treatments = shortNames(item.treatments);
    row.doctor = rx.doctor.value_or(QString());
    const int units = bookedUnitsOf(item);
    const qint64 prescribed = rx.numberOfAppointments.value_or(0);
    // Four booked units of six read "4 von 6"; an orphan or a prescription without a number shows
    // just "4".
    row.appointments = orphan || !rx.numberOfAppointments
                           ? QString::number(units)
                           : QString::number(units) + QStringLiteral(" von ") + QString::number(prescribed);
    row.status = derivePrescriptionStatus(inputs.prescriptions, inputs.invoices, item, now);
    row.chips = prescriptionRowChips(inputs, item, row.status, now);
    rows.append(row);
    booked.append(units);
    dates.append(rx.date);
  }
  // A key not handled below also ends in the date branch.
  const QString key = sort.key.value_or(QStringLiteral("date"));
  if (key == QLatin1String("doctor")) {
    sortRows(rows, sort.ascending, [](const auto& a, const auto& b) { return a.doctor < b.doctor; });
  } else if (key == QLatin1String("appointments")) {
    // Compared as numbers, since as text "10 von 12" would come before "2 von 6".
    sortRows(rows, sort.ascending, [&](const auto& a, const auto& b) { return booked[a.source] < booked[b.source]; });
  } else if (key == QLatin1String("type")) {
    // Orphans have an empty type, which would sort first; U+FFFF puts them behind the type labels
    // when ascending and in front when descending.
    const auto typeKey = [&](const PrescriptionListRow& r) {
      return isOrphanPrescription(inputs.prescriptions[r.source].prescription) ? QString(QChar(0xFFFF)) : r.therapyType;
    };
    sortRows(rows, sort.ascending, [&](const auto& a, const auto& b) { return typeKey(a) < typeKey(b); });
  } else if (key == QLatin1String("status")) {
    sortRows(rows, sort.ascending, [](const auto& a, const auto& b) {
      return prescriptionStatusLabel(a.status) < prescriptionStatusLabel(b.status);
    });
  } else {
    sortRows(rows, sort.ascending, [&](const auto& a, const auto& b) {
      const auto& da = dates[a.source];
      const auto& db = dates[b.source];
      // A missing date counts as later than any date: last when ascending, first when descending.
      // `da` must be tested before `db`, so that two undated rows compare as equal.
      if (!da) return false;
      if (!db) return true;
      return da->isBefore(*db);
    });
  }
  return rows;
}

QList<AppointmentListRow> appointmentListRows(const PatientListInputs& inputs, const TableSort& sort,
                                              const DateTime& now) {
  QList<AppointmentListRow> rows;
  for (qsizetype i = 0; i < inputs.appointments.size(); ++i) {
    const AppointmentWithDetails& item = inputs.appointments[i];
    const Appointment& a = item.appointment;
    AppointmentListRow row;
    row.source = i;
    row.start = dayTimeText(a.start);
    row.struckThrough = isCanceledStatus(a);
    // Without an id, or when no prescription in the inputs has it, the cell stays empty.
    if (a.prescriptionId) {
      for (const PrescriptionWithDetails& p : inputs.prescriptions) {
        if (p.prescription->id == a.prescriptionId) {
          row.prescription = prescriptionDateCell(p.prescription);
          break;
        }
      }
    }
    row.treatments = shortNames(item.treatments);
    if (item.therapist) {
      row.therapist = (item.therapist->firstName + QLatin1Char(' ') + item.therapist->lastName).trimmed();
    }
    row.statusLabel = appointmentStateLabel(a, now);
    row.statusColor = AppointmentHintBadge::color(a, now);
    row.statusTooltip = AppointmentHintBadge::tooltipText(a, now);
    rows.append(row);
  }
  const QString key = sort.key.value_or(QStringLiteral("date"));
  const auto& items = inputs.appointments;
  if (key == QLatin1String("therapist")) {
    // Goes by the shown name, first name first: "Anna Weber" comes before "Bernd Adler".
    sortRows(rows, sort.ascending, [](const auto& a, const auto& b) { return a.therapist < b.therapist; });
  } else if (key == QLatin1String("prescription")) {
    // Groups by the prescription's id, not by its date; appointments without one count as 0 and so
    // come before positive ids when ascending.
    sortRows(rows, sort.ascending, [&](const auto& a, const auto& b) {
      return items[a.source].appointment->prescriptionId.value_or(0) < items[b.source].appointment->prescriptionId.value_or(0);
    });
  } else {
    // Compares the times themselves, as the text "01.02.2025 08:00" would sort before "31.01.2025
    // 08:00".
    sortRows(rows, sort.ascending, [&](const auto& a, const auto& b) {
      return items[a.source].appointment->start.isBefore(items[b.source].appointment->start);
    });
  }
  return rows;
}

}  // namespace tolvane
