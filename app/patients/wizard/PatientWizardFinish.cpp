/*
 * Lets the view model do its writes and then leads on to the appointment: either one is booked in
 * the slot the wizard was opened for, or the finder opens with the results. The route and the
 * booking read the patient, the prescriptions and the therapists from the view model, so the
 * writes must have succeeded first. Page and model are held weakly and checked again after each
 * wait, as either can go in the meantime. An exception from the booking is passed on to the
 * caller.
 */
#include "patients/wizard/PatientWizardFinish.h"

#include "booking/BookSlot.h"
#include "booking/CalendarBooking.h"
#include "booking/PendingSlot.h"
#include "prescriptionviews/PrescriptionChoice.h"
#include "core/ServiceLocator.h"
#include "patients/wizard/PatientWizardViewModel.h"

#include <exception>

namespace tolvane::patients {

shell::RouteObject finderRouteFor(const PatientWizardViewModel& model) {
  shell::AddAppointmentFinderRouteArgs args;
  if (const auto& patient = model.createdPatient())
    args.selectedPatient = std::make_shared<const Patient>(patient->patient);
  if (const auto& first = model.firstCreatedPrescription())
    args.selectedPrescription = std::make_shared<const Prescription>(first->prescription);
  args.prescriptionStepSkipped = true;
  args.prescriptionJustCreated = model.firstCreatedPrescription().has_value();
  args.initialAvailability = shell::JsonField(Json(model.text(WizardField::availability).trimmed().toStdString()));
  args.preSelectedTherapistId = model.inputs().preSelectedTherapistId;
  args.preSelectedStart = model.inputs().preSelectedStart;
  // Object keys in JSON are texts, so the ids are converted: prescription 7 with the therapists 3
  // and 4 becomes {"7": [3, 4]}.
  Json byPrescription = Json::object();
  for (auto it = model.therapistsByPrescription().cbegin(); it != model.therapistsByPrescription().cend(); ++it) {
    Json ids = Json::array();
    for (const qint64 id : it.value()) ids.push_back(id);
    byPrescription[std::to_string(it.key())] = ids;
  }
  args.initialTherapistsByPrescription = shell::JsonField(byPrescription);
  return shell::AddAppointmentFinderRoute(std::move(args));
}

QCoro::Task<void> finishPatientWizard(WizardFinish finish, QPointer<PatientWizardViewModel> model) {
  if (!model || !finish.locator) co_return;
  const bool created = co_await model->createPatientWithPrescriptions();
  if (!created || !finish.page || !model || !model->createdPatient()) co_return;
  ServiceLocator& locator = *finish.locator;
  const PatientWizardInputs inputs = model->inputs();

  if (inputs.preSelectedStart) {
    const DateTime start = *inputs.preSelectedStart;
    // Kept in locals, because the same values are needed twice: for the booking, and for
    // remembering the slot again if nothing gets booked.
    const auto [homeVisit, minutes] = takePendingSlot(start);
    const PatientWithDetails patient = *model->createdPatient();
    std::optional<PrescriptionWithDetails> prescription;
    // The choice is made among the prescriptions of this run if there are any; otherwise one is
    // looked for at the patient. Both ways can end without a prescription, and then the finder
    // takes over.
    if (!model->createdPrescriptions().isEmpty()) {
      prescription = co_await prescriptionForPreselectedTherapist(locator, inputs.preSelectedTherapistId,
                                                                  model->createdPrescriptions());
    } else {
      BookingContext context;
      context.ui = finish.page;
      context.locator = &locator;
      context.now = finish.now;
      prescription = co_await orphanPrescriptionForPatient(context, patient);
    }
    if (!finish.page || !model) co_return;
    const auto guard =
        locator.isRegistered<AppointmentBookingGuard>() ? locator.get<AppointmentBookingGuard>() : nullptr;
    if (prescription && guard && patient.patient.id) {
      GuardedBooking booking;
      booking.prescription = *prescription;
      booking.patient = patient.patient;
      booking.therapistId = inputs.preSelectedTherapistId.value_or(0);
      booking.start = start;
      booking.explicitMinutes = minutes;
      booking.homeVisit = homeVisit;
      booking.ui = finish.page;
      booking.now = finish.now;
      if (finish.setCreatingAppointment) finish.setCreatingAppointment(true);
      std::exception_ptr failure;
      // Starts as cancelled, so it counts as not booked until bookAppointment has delivered a
      // result.
      Result<void> outcome = Error::cancelled();
      try {
        outcome = co_await guard->bookAppointment(std::move(booking));
      } catch (...) {
        failure = std::current_exception();
      }
      // Taken back before the exception is passed on; otherwise the page would go on refusing to
      // close after a failed booking.
      if (finish.page && finish.setCreatingAppointment) finish.setCreatingAppointment(false);
      if (failure) std::rethrow_exception(failure);
      // Booked: nothing to remember, no finder.
      if (outcome) co_return;
    }
    if (!finish.page || !model) co_return;
    // Without a booking the slot is put back before the finder opens, with the guard if one is
    // registered.
    PendingBookingSlot slot;
    slot.start = start;
    slot.minutes = minutes;
    slot.homeVisit = homeVisit;
    if (guard)
      guard->setPendingSlot(slot);
    else
      rememberPendingSlot(minutes, start, homeVisit);
  }
  if (finish.replaceWizard) finish.replaceWizard(finderRouteFor(*model));
}

}  // namespace tolvane::patients
