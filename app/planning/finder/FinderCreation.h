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
#include <QPair>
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

// The rows the selection becomes, one per slot with its booked length
// (`lengths`, in the slots' order), all "planned"; a slot without
// prescription goes on `orphanPrescriptionId`.
QList<Appointment> appointmentRowsForSlots(const QList<ConfirmedSlot>& slots, const QList<BookedLength>& lengths,
                                           qint64 patientId, qint64 officeId,
                                           std::optional<qint64> orphanPrescriptionId);

// The (appointment, treatment) pairs of the stored rows, each row with the
// treatments of the slot at its index; rows without id link nothing.
QList<QPair<qint64, qint64>> treatmentLinksOfStored(const AddAppointmentState& state,
                                                    const QList<ConfirmedSlot>& slots,
                                                    const QList<Appointment>& stored);

// What the stored appointments without prescription in the year of `now`
// add to the small-business revenue: per appointment its units (1 to 4)
// times the price of the selected treatments for the patient's insurance.
qint64 revenueOfStoredWithoutPrescription(const AddAppointmentState& state, const QList<ConfirmedSlot>& slots,
                                          const QList<Appointment>& stored,
                                          const std::optional<QString>& insuranceType, DateTime now);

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
