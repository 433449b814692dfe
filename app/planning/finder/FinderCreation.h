#pragma once
// Turning the finder's selection into appointments: the booked length and
// units of each selected slot, the treatments it links, the occupancy check
// before anything is written, the texts of the questions, the refusals and
// the prescription hint. The write itself is the state holder's
// `createAppointments`.

#include "appointments/PrescriptionValidity.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "planning/finder/AddAppointmentState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct BookedLength {
  TimeRange period;
  int units = 1;
  bool operator==(const BookedLength&) const = default;
};

// One per slot in the selection's order; the open units of each
// prescription are used up in the order of the slots' starts.
QList<BookedLength> appointmentLengthsForSlots(const QList<ConfirmedSlot>& slots, int slotMinutes,
                                               const Office* office);

// The treatments a slot of prescription `prescriptionId` links: the plan's
// for another plan's prescription, else the selected ones.
QList<Treatment> treatmentsForSlot(const AddAppointmentState& state, std::optional<qint64> prescriptionId);

// The appointment type a new appointment of the slot gets.
AppointmentType appointmentTypeOfSlot(const ConfirmedSlot& slot);

// The first slot (in selection order) that overlaps an existing appointment
// of its therapist, or an earlier slot of the same therapist, unless the
// sport-therapy rule lets them lie side by side. Slots of therapists without
// id or that only do sport therapy are not checked.
std::optional<ConfirmedSlot> findOccupancyConflict(const QList<ConfirmedSlot>& slots,
                                                   const QHash<qint64, QList<Appointment>>& existingByTherapist);
// "dd.MM.yyyy, HH:mm–HH:mm ist bei <name> schon belegt. Bitte einen anderen Zeitraum wählen."
QString occupancyRefusalText(const ConfirmedSlot& slot);

// "Hinweis zum Rezept: <violation> Der Termin wurde / Die Termine wurden trotzdem angelegt."
std::optional<QString> prescriptionHintAfterCreation(const QList<ConfirmedSlot>& slots);
QString prescriptionHintText(const QString& violation, int selectedCount);

// The backend's overlap refusal (compared without case) or any other failure.
bool isOverlapRefusal(const QString& failureText);
QString createAppointmentsErrorText(const QString& failureText);

// The questions of the create button.
QString openProposalsQuestion(int selectedCount, int openCount);
QString takeOverProposalsQuestion(int openCount);
QString appointmentsCreatedText(int count);
QString deleteWaitlistEntryQuestion(const Patient* patient);

}  // namespace tolvane
