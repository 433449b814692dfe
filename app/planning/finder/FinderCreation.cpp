/*
 * Turns confirmed slots into bookable data and German user texts, without writing anything itself.
 * Lengths come first: `appointmentLengthsForSlots` fixes period and units per slot, and
 * `appointmentRowsForSlots` joins them to the slots by index. The stored rows, again matched by
 * index, then feed the treatment links and the revenue. Slots, lengths and stored rows therefore
 * have to stay in the same order throughout. The functions share no state; what they need comes in
 * as arguments.
 */
#include "planning/finder/FinderCreation.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "appointments/YearRevenue.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "ui/fields/TherapistChip.h"

#include <algorithm>
#include <numeric>

namespace tolvane {

namespace {
constexpr qint64 kMinuteUs = 60LL * 1000 * 1000;
}

// Decides per slot whether the calendar range or the unit count sets the length. With 20-minute
// slots and 2 units per appointment, a 40-minute range is standard and is booked by the effective
// units, so 1 effective unit shortens it to 20 minutes. A 60-minute range is custom and stays 60
// minutes; as that differs from the 40 minutes 2 units would take, it counts as 1 unit.
QList<BookedLength> appointmentLengthsForSlots(const QList<ConfirmedSlot>& slots, int slotMinutes,
                                               const Office* office) {
  QList<int> order(slots.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices instead of slots, so units are consumed by start time while results go back to
  // their selection positions. The stable sort lets slots with equal starts consume in selection
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return slots[a].range.start.isBefore(slots[b].range.start); });
  // Units left per prescription, carried from one slot to the next. A prescription is seeded from
  // its remaining count at its first slot; slots without a prescription id work with 0 open units
  // and leave no entry.
  QHash<qint64, int> open;
  QList<BookedLength> result(slots.size());
  for (int index : order) {
    const ConfirmedSlot& slot = slots[index];
    const Prescription* prescription = slot.prescription ? slot.prescription->prescription.get() : nullptr;
    const int perAppointment = unitsPerAppointment(prescription, office, slot.therapist.get());
    const std::optional<qint64> id = prescriptionIdOf(slot.prescription);
    int openUnits = 0;
    // Tests with `contains` because a stored 0 is a real value: treating it as missing would start
    // the count again from the full remainder.
    if (id) openUnits = open.contains(*id) ? open.value(*id) : remainingAppointmentCount(*slot.prescription);
    const int minutes = static_cast<int>(
        (slot.range.end.microsecondsSinceEpoch() - slot.range.start.microsecondsSinceEpoch()) / kMinuteUs);
    const bool custom = minutes != slotMinutes * std::clamp(perAppointment, 1, 4);
    int units = effectiveUnits(openUnits, perAppointment);
    int booked = slotMinutes * std::clamp(units, 1, 4);
    // An empty or reversed range is not taken as a custom length; it falls back to the length
    // computed from the units, at least one slot long.
    if (custom && minutes > 0) {
      booked = minutes;
      if (minutes != slotMinutes * std::clamp(units, 1, 4)) units = 1;
    }
    if (id) open.insert(*id, openUnits - units);
    result[index] = BookedLength{{slot.range.start, slot.range.start.addMicroseconds(booked * kMinuteUs)}, units};
  }
  return result;
}

// Falls back to the selected treatments in three cases: no id, the id of the selected
// prescription, or an id that no plan carries.
QList<Treatment> treatmentsForSlot(const AddAppointmentState& state, std::optional<qint64> prescriptionId) {
  if (prescriptionId && prescriptionId != prescriptionIdOf(state.selectedPrescription)) {
    for (const FinderPlan& plan : state.plans) {
      if (plan.key() == prescriptionId) return plan.selectedTreatments;
    }
  }
  return state.selectedTreatments;
}

// Stops at the shorter of the two lists, so a slot without a length yields no row. A slot whose
// therapist is missing or has no id is written with therapist id 0.
QList<Appointment> appointmentRowsForSlots(const QList<ConfirmedSlot>& slots, const QList<BookedLength>& lengths,
                                           qint64 patientId, qint64 officeId,
                                           std::optional<qint64> orphanPrescriptionId) {
  QList<Appointment> rows;
  for (int i = 0; i < slots.size() && i < lengths.size(); ++i) {
    const ConfirmedSlot& slot = slots[i];
    Appointment row;
    row.patientId = patientId;
    row.therapistId = slot.therapist && slot.therapist->id ? *slot.therapist->id : 0;
    row.officeId = officeId;
    row.prescriptionId = prescriptionIdOf(slot.prescription) ? prescriptionIdOf(slot.prescription) : orphanPrescriptionId;
    row.units = lengths[i].units;
    row.start = lengths[i].period.start;
    row.end = lengths[i].period.end;
    row.status = QStringLiteral("planned");
    row.type = storedName(appointmentTypeOfSlot(slot));
    rows << row;
  }
  return rows;
}

QList<QPair<qint64, qint64>> treatmentLinksOfStored(const AddAppointmentState& state,
                                                    const QList<ConfirmedSlot>& slots,
                                                    const QList<Appointment>& stored) {
  QList<QPair<qint64, qint64>> links;
  for (int j = 0; j < stored.size(); ++j) {
    if (!stored[j].id) continue;
    // Reads the prescription from the slot and not from the stored row. A row filed under the
    // orphan prescription thus still gets the selected treatments, as does a stored row beyond the
    // end of the slots.
    const std::optional<qint64> key = j < slots.size() ? prescriptionIdOf(slots[j].prescription) : std::nullopt;
    for (const Treatment& t : treatmentsForSlot(state, key)) {
      if (t.id) links.append({*stored[j].id, *t.id});
    }
  }
  return links;
}

// One price serves all counted rows, because slots without a prescription share the selected
// treatments. At a price of 3000, a row with 2 units adds 6000; missing units count as 1, and 6
// units are capped at 4.
qint64 revenueOfStoredWithoutPrescription(const AddAppointmentState& state, const QList<ConfirmedSlot>& slots,
                                          const QList<Appointment>& stored,
                                          const std::optional<QString>& insuranceType, DateTime now) {
  qint64 price = 0;
  for (const Treatment& t : treatmentsForSlot(state, std::nullopt)) price += treatmentPriceForInsurance(t, insuranceType);
  qint64 amount = 0;
  for (int i = 0; i < slots.size() && i < stored.size(); ++i) {
    if (prescriptionIdOf(slots[i].prescription)) continue;
    // Compares years in local time, so an appointment shortly after midnight on New Year's Day
    // counts for the year the calendar shows, even where UTC is still in the old one.
    if (stored[i].start.toLocal().year() != now.toLocal().year()) continue;
    amount += std::clamp<int>(int(stored[i].units.value_or(1)), 1, 4) * price;
  }
  return amount;
}

// The prescription's therapy type wins over the therapist's roles; with neither, physiotherapy is
// assumed. The occupancy check uses the same result, so it judges a slot by the type its row will
// store.
AppointmentType appointmentTypeOfSlot(const ConfirmedSlot& slot) {
  if (slot.prescription && slot.prescription->prescription->therapyType) {
    return therapyKindFromText(slot.prescription->prescription->therapyType);
  }
  return slot.therapist ? appointmentTypeForRoles(therapistRolesOf(*slot.therapist)) : AppointmentType::physiotherapie;
}

std::optional<ConfirmedSlot> findOccupancyConflict(const QList<ConfirmedSlot>& slots,
                                                   const QHash<qint64, QList<Appointment>>& existingByTherapist) {
  for (int i = 0; i < slots.size(); ++i) {
    const ConfirmedSlot& slot = slots[i];
    if (!slot.therapist || !slot.therapist->id || isOnlySportTherapist(*slot.therapist)) continue;
    const Therapist& therapist = *slot.therapist;
    const AppointmentType kind = appointmentTypeOfSlot(slot);
    for (const Appointment& existing : existingByTherapist.value(*therapist.id)) {
      if (rangesOverlap(existing.start, existing.end, slot.range.start, slot.range.end) &&
          !treatsAsSportTherapist(therapyKindFromText(existing.type), kind, therapist)) {
        return slot;
      }
    }
    // Compares with earlier slots only, so each pair is checked once and the later selection is
    // reported. Slot 0 at 10:00–10:40 and slot 1 at 10:20–11:00 with the same therapist return
    // slot 1.
    for (int j = 0; j < i; ++j) {
      const ConfirmedSlot& earlier = slots[j];
      if (!earlier.therapist || earlier.therapist->id != therapist.id) continue;
      if (rangesOverlap(earlier.range.start, earlier.range.end, slot.range.start, slot.range.end) &&
          !treatsAsSportTherapist(appointmentTypeOfSlot(earlier), kind, therapist)) {
        return slot;
      }
    }
  }
  return std::nullopt;
}

QString occupancyRefusalText(const ConfirmedSlot& slot) {
  return formatDate(slot.range.start) + QStringLiteral(", ") + formatTime(slot.range.start) + QStringLiteral("–") +
         formatTime(slot.range.end) + QStringLiteral(" ist bei ") +
         (slot.therapist ? ui::therapistFullName(*slot.therapist) : QString()) +
         QStringLiteral(" schon belegt. Bitte einen anderen Zeitraum wählen.");
}

QString prescriptionHintText(const QString& violation, int selectedCount) {
  return QStringLiteral("Hinweis zum Rezept: ") + violation + QLatin1Char(' ') +
         (selectedCount == 1 ? QStringLiteral("Der Termin wurde") : QStringLiteral("Die Termine wurden")) +
         QStringLiteral(" trotzdem angelegt.");
}

// Checks each prescription once against all its new starts together. The list of ids keeps the
// order of first appearance, which hash iteration would not, and the first violation found ends
// the search. Singular or plural follows the number of all slots, not just those of the offending
// prescription.
std::optional<QString> prescriptionHintAfterCreation(const QList<ConfirmedSlot>& slots) {
  QList<qint64> order;
  QHash<qint64, QList<DateTime>> starts;
  // Plain pointers suffice here: the slots passed in hold the prescriptions for the whole call.
  QHash<qint64, const PrescriptionWithDetails*> prescriptions;
  for (const ConfirmedSlot& slot : slots) {
    const auto id = prescriptionIdOf(slot.prescription);
    if (!id) continue;
    if (!starts.contains(*id)) order << *id;
    starts[*id] << slot.range.start;
    prescriptions.insert(*id, slot.prescription.get());
  }
  for (qint64 id : order) {
    const PrescriptionWithDetails& p = *prescriptions.value(id);
    if (const auto violation = findValidityViolation(p.appointments.values(), starts.value(id), p.prescription)) {
      return prescriptionHintText(violation->message, static_cast<int>(slots.size()));
    }
  }
  return std::nullopt;
}

bool isOverlapRefusal(const QString& failureText) {
  // The backend's overlap rule answers in lower case ("overlapping").
  return failureText.contains(QLatin1String("overlapping"), Qt::CaseInsensitive);
}

QString createAppointmentsErrorText(const QString& failureText) {
  if (isOverlapRefusal(failureText)) {
    return QStringLiteral(
        "Termine konnten nicht erstellt werden — mindestens ein Zeitraum ist beim Therapeuten bereits belegt.");
  }
  return QStringLiteral("Termine konnten nicht erstellt werden.");
}

QString openProposalsQuestion(int selectedCount, int openCount) {
  return QStringLiteral("Sie haben %1 %2 ausgewählt. %3 weitere %4 noch offen.")
      .arg(selectedCount)
      .arg(selectedCount == 1 ? QStringLiteral("Termin") : QStringLiteral("Termine"))
      .arg(openCount)
      .arg(openCount == 1 ? QStringLiteral("Vorschlag ist") : QStringLiteral("Vorschläge sind"));
}

QString takeOverProposalsQuestion(int openCount) {
  return QStringLiteral("Es sind keine Termine ausgewählt, aber es liegen %1 Vorschläge vor. Sollen diese übernommen "
                        "und als Termine angelegt werden?")
      .arg(openCount);
}

QString appointmentsCreatedText(int count) {
  return QStringLiteral("%1 %2 erstellt.").arg(count).arg(count == 1 ? QStringLiteral("Termin") : QStringLiteral("Termine"));
}

QString deleteWaitlistEntryQuestion(const Patient* patient) {
  return QStringLiteral("Der Warteeintrag von ") +
         (patient ? patientFullName(*patient) : QStringLiteral("diesem Patienten")) + QStringLiteral(" wird gelöscht.");
}

}  // namespace tolvane
