/*
 * Gives the finder's state records their text forms, the hash of a time range, the bounded
 * appointment amount, and the copy that turns a set of optional changes into the next state. A
 * change record names just the fields to replace; copyWith lays them over a full copy, so the
 * state it starts from stays untouched. The text forms chain named fields in a fixed order and end
 * with done(), which yields the string.
 */
#include "planning/finder/AddAppointmentState.h"

#include "model/TextForm.h"

#include <algorithm>

namespace tolvane {

// Start is mixed in before end, so the result depends on their order. A further field hashed here
// must also count in the equality of TimeRange, or equal ranges could get different hashes.
std::size_t qHash(const TimeRange& range, std::size_t seed) noexcept {
  return records::combineHash(records::combineHash(seed, records::hashDateTime(range.start)),
                              records::hashDateTime(range.end));
}

QString recordText(const TimeRange& range) {
  return records::TextForm("TimeRange").add("start", range.start).add("end", range.end).done();
}

// None has two causes: a null pointer, or a prescription that has no id. The inner record is read
// without a check, so a non-null argument must carry one.
std::optional<qint64> prescriptionIdOf(const SharedPrescription& prescription) {
  if (!prescription) return std::nullopt;
  return prescription->prescription->id;
}

// Zero means "no amount" here and is not raised to the smallest one: 0 and -3 give none, 4 stays
// 4, 140 becomes 100.
std::optional<AppointmentsAmount> AppointmentsAmount::clamped(int count) {
  if (count < 1) return std::nullopt;
  return AppointmentsAmount{std::min(count, kMax)};
}

QList<AppointmentsAmount> AppointmentsAmount::all() {
  QList<AppointmentsAmount> out;
  out.reserve(kMax);
  // Both ends are included, so amount n stands at index n - 1.
  for (int i = 1; i <= kMax; ++i) out << AppointmentsAmount{i};
  return out;
}

QString AppointmentsAmount::toString() const { return QStringLiteral("AppointmentsAmount(%1)").arg(value); }

QString ConfirmedSlot::toString() const {
  return records::TextForm("ConfirmedSlot")
      .add("range", range)
      .add("therapist", therapist)
      .add("prescription", prescription)
      .done();
}

QString FinderPlan::toString() const {
  return records::TextForm("FinderPlan")
      .add("prescription", prescription)
      .add("selectedTherapists", selectedTherapists)
      .add("selectedFrequency", selectedFrequency)
      .add("selectedAmount", selectedAmount)
      .add("selectedDuration", selectedDuration)
      .add("selectedTreatments", selectedTreatments)
      .done();
}

// The practice fields schedulingMode, practiceZip, weekendsShown and singleTherapist have no
// counterpart in the change record. They are carried over as they were, and the view model's
// emitChange sets them on the copy afterwards.
AddAppointmentState AddAppointmentState::copyWith(const AddAppointmentStateChange& c) const {
  AddAppointmentState s = *this;
  s.filterText.clear();
  s.patients.clear();
  if (c.loading) s.loading = *c.loading;
  if (c.selectedPatient) s.selectedPatient = *c.selectedPatient;
  if (c.therapists) s.therapists = *c.therapists;
  if (c.selectedTherapist) s.selectedTherapist = *c.selectedTherapist;
  if (c.selectedTherapists) s.selectedTherapists = *c.selectedTherapists;
  // The test looks at the outer optional only. A plain std::nullopt leaves that outer one empty
  // and so keeps the old value; to clear the field, the caller passes a typed empty inner
  // optional, as commitAvailability does for availableSlots.
  if (c.selectedFrequency) s.selectedFrequency = *c.selectedFrequency;
  if (c.selectedAmount) s.selectedAmount = *c.selectedAmount;
  if (c.selectedDuration) s.selectedDuration = *c.selectedDuration;
  if (c.availableSlots) s.availableSlots = *c.availableSlots;
  if (c.confirmedSlots) s.confirmedSlots = *c.confirmedSlots;
  if (c.suggestions) s.suggestions = *c.suggestions;
  if (c.pairedSuggestions) s.pairedSuggestions = *c.pairedSuggestions;
  if (c.slotLength) s.slotLength = *c.slotLength;
  if (c.showWeeks) s.showWeeks = *c.showWeeks;
  if (c.availabilityCommited) s.availabilityCommited = *c.availabilityCommited;
  if (c.openingHour) s.openingHour = *c.openingHour;
  if (c.closingHour) s.closingHour = *c.closingHour;
  if (c.requestText) s.requestText = *c.requestText;
  if (c.wishHints) s.wishHints = *c.wishHints;
  if (c.zoom) s.zoom = *c.zoom;
  if (c.seriesPanelDismissed) s.seriesPanelDismissed = *c.seriesPanelDismissed;
  if (c.saving) s.saving = *c.saving;
  if (c.treatments) s.treatments = *c.treatments;
  if (c.selectedTreatments) s.selectedTreatments = *c.selectedTreatments;
  if (c.selectedPrescription) s.selectedPrescription = *c.selectedPrescription;
  if (c.plans) s.plans = *c.plans;
  if (c.activePlanIndex) s.activePlanIndex = *c.activePlanIndex;
  if (c.pairAppointments) s.pairAppointments = *c.pairAppointments;
  if (c.planOrder) s.planOrder = *c.planOrder;
  return s;
}

// The list of fields is kept by hand, as are the tuple in fields() and the tests in copyWith. A
// new state field has to be added to each of them separately.
QString AddAppointmentState::toString() const {
  return records::TextForm("AddAppointmentState")
      .add("filterText", filterText)
      .add("loading", loading)
      .add("patients", patients)
      .add("selectedPatient", selectedPatient)
      .add("therapists", therapists)
      .add("selectedTherapist", selectedTherapist)
      .add("selectedTherapists", selectedTherapists)
      .add("selectedFrequency", selectedFrequency)
      .add("selectedAmount", selectedAmount)
      .add("selectedDuration", selectedDuration)
      .add("availableSlots", availableSlots)
      .add("confirmedSlots", confirmedSlots)
      .add("suggestions", suggestions)
      .add("pairedSuggestions", pairedSuggestions)
      .add("slotLength", slotLength)
      .add("showWeeks", showWeeks)
      .add("availabilityCommited", availabilityCommited)
      .add("openingHour", openingHour)
      .add("closingHour", closingHour)
      .add("requestText", requestText)
      .add("wishHints", wishHints)
      .add("zoom", zoom)
      .add("seriesPanelDismissed", seriesPanelDismissed)
      .add("saving", saving)
      .add("schedulingMode", schedulingMode)
      .add("practiceZip", practiceZip)
      .add("weekendsShown", weekendsShown)
      .add("singleTherapist", singleTherapist)
      .add("treatments", treatments)
      .add("selectedTreatments", selectedTreatments)
      .add("selectedPrescription", selectedPrescription)
      .add("plans", plans)
      .add("activePlanIndex", activePlanIndex)
      .add("pairAppointments", pairAppointments)
      .add("planOrder", planOrder)
      .done();
}

}  // namespace tolvane
