/*
 * Holds the wizard's state as a value that is copied with changes, and derives from it which step
 * is shown, how far along it is and which therapist is being edited. buildStepSequence() fixes the
 * full list once from flags; visibleSteps() filters that list anew on every call, because answers
 * given later can show or hide a step. currentIndex points into the full list, not the filtered
 * one, so the two must not be mixed. The derived functions change nothing and answer with a
 * fallback when an index or id no longer fits.
 */
#include "onboarding/OnboardingState.h"

#include "model/RecordEquality.h"
#include "model/TextForm.h"

#include <algorithm>

namespace tolvane {

// The working-hours forms hash their windows by their two times.
std::size_t qHash(const TimeWindow& window, std::size_t seed) noexcept {
  // The start is mixed in first and the end second, on top of the caller's seed, so windows with
  // the same two times get the same hash under the same seed.
  return records::combineHash(records::combineHash(seed, std::size_t(window.startMinutes())),
                              std::size_t(window.endMinutes()));
}

}  // namespace tolvane

namespace tolvane::onboarding {

namespace {

// For plain fields: an empty change means "leave as it is", so a caller names only what it wants
// replaced.
template <class T>
void take(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}
// For fields that are optional themselves. The wrapper is tested first and its content is then
// assigned to the optional, so an empty wrapper keeps the earlier answer and does not erase it.
template <class T>
void take(std::optional<T>& field, const Nullable<T>& change) {
  if (change) field = *change;
}

}  // namespace

// ---- nested records ----

bool OnboardingTherapistDraft::operator==(const OnboardingTherapistDraft& other) const {
  // Equality and hash() come from the shared record helpers and name no fields here, as in the
  // other records below. toString() does list them one by one, so a new field needs its own line
  // there.
  return records::stateEqual(*this, other);
}
std::size_t OnboardingTherapistDraft::hash() const { return records::stateHash(*this); }
QString OnboardingTherapistDraft::toString() const {
  return records::TextForm("OnboardingTherapistDraft")
      .add("id", id)
      .add("firstName", firstName)
      .add("lastName", lastName)
      .add("gender", gender)
      .add("roles", roles)
      .add("imageBytes", imageBytes)
      .add("imageExtension", imageExtension)
      .done();
}

// Looks only for a day that has entries. rotationWeeks does not count: a draft with a two-week
// rotation and no hours on any day is still empty, as is one with no weeks at all.
bool OnboardingHoursDraft::isEmpty() const {
  for (const auto& week : hoursByWeek) {
    for (const auto& day : week) {
      if (!day.isEmpty()) return false;
    }
  }
  return true;
}
bool OnboardingHoursDraft::operator==(const OnboardingHoursDraft& other) const {
  return records::stateEqual(*this, other);
}
std::size_t OnboardingHoursDraft::hash() const { return records::stateHash(*this); }
QString OnboardingHoursDraft::toString() const {
  return records::TextForm("OnboardingHoursDraft")
      .add("rotationWeeks", rotationWeeks)
      .add("hoursByWeek", hoursByWeek)
      .done();
}

bool PatientImportResult::operator==(const PatientImportResult& other) const {
  return records::stateEqual(*this, other);
}
std::size_t PatientImportResult::hash() const { return records::stateHash(*this); }
QString PatientImportResult::toString() const {
  return records::TextForm("PatientImportResult").add("imported", imported).add("skipped", skipped).done();
}

bool MatchedCalendarEvent::operator==(const MatchedCalendarEvent& other) const {
  return records::stateEqual(*this, other);
}
std::size_t MatchedCalendarEvent::hash() const { return records::stateHash(*this); }
QString MatchedCalendarEvent::toString() const {
  return records::TextForm("MatchedCalendarEvent")
      .add("summary", summary)
      .add("start", start)
      .add("end", end)
      .add("patientId", patientId)
      .add("patientName", patientName)
      .done();
}

// ---- the record ----

OnboardingState OnboardingState::copyWith(const OnboardingStateChanges& c) const {
  // Works on a copy, so the state it is called on stays untouched. The fields are taken over
  // independently and nothing is adjusted to match: new steps do not move currentIndex, and a new
  // therapist list does not change hoursTherapistId. A caller that needs them to agree has to pass
  // both. A field of the changes without a line here would be ignored silently.
  OnboardingState n = *this;
  take(n.steps, c.steps);
  take(n.currentIndex, c.currentIndex);
  take(n.saving, c.saving);
  take(n.officeId, c.officeId);
  take(n.startMode, c.startMode);
  take(n.salutation, c.salutation);
  take(n.salutationChosen, c.salutationChosen);
  take(n.billing, c.billing);
  take(n.noShowFeeEnabled, c.noShowFeeEnabled);
  take(n.ownLetterStationery, c.ownLetterStationery);
  take(n.showWeekends, c.showWeekends);
  take(n.roomManagement, c.roomManagement);
  take(n.autoCompleteAppointments, c.autoCompleteAppointments);
  take(n.homeVisits, c.homeVisits);
  take(n.onlineBooking, c.onlineBooking);
  take(n.onlineBookingMaxPerWeek, c.onlineBookingMaxPerWeek);
  take(n.onlineBookingMinGapDays, c.onlineBookingMinGapDays);
  take(n.durationPreset, c.durationPreset);
  take(n.slotMinutes, c.slotMinutes);
  take(n.team, c.team);
  take(n.teamCount, c.teamCount);
  take(n.therapists, c.therapists);
  take(n.therapistIndex, c.therapistIndex);
  take(n.formGender, c.formGender);
  take(n.formRoles, c.formRoles);
  take(n.formImageBytes, c.formImageBytes);
  take(n.formImageExtension, c.formImageExtension);
  take(n.importPhase, c.importPhase);
  take(n.importFileName, c.importFileName);
  take(n.importHeaders, c.importHeaders);
  take(n.importRows, c.importRows);
  take(n.importMapping, c.importMapping);
  take(n.mappingLoading, c.mappingLoading);
  take(n.aiMappingUsed, c.aiMappingUsed);
  take(n.importError, c.importError);
  take(n.importResult, c.importResult);
  take(n.calendarLoading, c.calendarLoading);
  take(n.calendarFileName, c.calendarFileName);
  take(n.calendarMatched, c.calendarMatched);
  take(n.calendarSkipped, c.calendarSkipped);
  take(n.calendarError, c.calendarError);
  take(n.calendarTherapistOptionIndex, c.calendarTherapistOptionIndex);
  take(n.hoursTherapistId, c.hoursTherapistId);
  take(n.hoursByTherapist, c.hoursByTherapist);
  take(n.formRotationWeeks, c.formRotationWeeks);
  take(n.formTextTargetWeek, c.formTextTargetWeek);
  take(n.formHoursByWeek, c.formHoursByWeek);
  take(n.bankConnectStarted, c.bankConnectStarted);
  take(n.bankConnectError, c.bankConnectError);
  take(n.domainConnecting, c.domainConnecting);
  take(n.domainConnected, c.domainConnected);
  take(n.domainError, c.domainError);
  take(n.domainDnsRecords, c.domainDnsRecords);
  take(n.texts, c.texts);
  take(n.firstNameSuggestion, c.firstNameSuggestion);
  take(n.streetSuggestions, c.streetSuggestions);
  take(n.startModeChosen, c.startModeChosen);
  take(n.finishing, c.finishing);
  return n;
}

bool OnboardingState::operator==(const OnboardingState& other) const { return records::stateEqual(*this, other); }
std::size_t OnboardingState::hash() const { return records::stateHash(*this); }

namespace {

// Which fields hold text, never the text: a PIN or a name is not written out.
QString typedText(const QMap<int, QString>& texts) {
  QStringList parts;
  // QMap iterates in ascending key order, so equal maps give the same text. Text under key 0 and
  // an empty entry under key 3 come out as "{0: <set>, 3: empty}".
  for (auto it = texts.cbegin(); it != texts.cend(); ++it)
    parts << QString::number(it.key()) + (it.value().isEmpty() ? QStringLiteral(": empty") : QStringLiteral(": <set>"));
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

// Lists the fields by hand, so a field added to the record and to copyWith() also needs a line
// here. The typed texts and the first-name suggestion go through raw() with a prepared marker in
// place of their content; switching them to add() would pass the content itself.
QString OnboardingState::toString() const {
  return records::TextForm("OnboardingState")
      .add("steps", steps)
      .add("currentIndex", currentIndex)
      .add("saving", saving)
      .add("officeId", officeId)
      .add("startMode", startMode)
      .add("salutation", salutation)
      .add("salutationChosen", salutationChosen)
      .add("billing", billing)
      .add("noShowFeeEnabled", noShowFeeEnabled)
      .add("ownLetterStationery", ownLetterStationery)
      .add("showWeekends", showWeekends)
      .add("roomManagement", roomManagement)
      .add("autoCompleteAppointments", autoCompleteAppointments)
      .add("homeVisits", homeVisits)
      .add("onlineBooking", onlineBooking)
      .add("onlineBookingMaxPerWeek", onlineBookingMaxPerWeek)
      .add("onlineBookingMinGapDays", onlineBookingMinGapDays)
      .add("durationPreset", durationPreset)
      .add("slotMinutes", slotMinutes)
      .add("team", team)
      .add("teamCount", teamCount)
      .add("therapists", therapists)
      .add("therapistIndex", therapistIndex)
      .add("formGender", formGender)
      .add("formRoles", formRoles)
      .add("formImageBytes", formImageBytes)
      .add("formImageExtension", formImageExtension)
      .add("importPhase", importPhase)
      .add("importFileName", importFileName)
      .add("importHeaders", importHeaders)
      .add("importRows", importRows)
      .add("importMapping", importMapping)
      .add("mappingLoading", mappingLoading)
      .add("aiMappingUsed", aiMappingUsed)
      .add("importError", importError)
      .add("importResult", importResult)
      .add("calendarLoading", calendarLoading)
      .add("calendarFileName", calendarFileName)
      .add("calendarMatched", calendarMatched)
      .add("calendarSkipped", calendarSkipped)
      .add("calendarError", calendarError)
      .add("calendarTherapistOptionIndex", calendarTherapistOptionIndex)
      .add("hoursTherapistId", hoursTherapistId)
      .add("hoursByTherapist", hoursByTherapist)
      .add("formRotationWeeks", formRotationWeeks)
      .add("formTextTargetWeek", formTextTargetWeek)
      .add("formHoursByWeek", formHoursByWeek)
      .raw("texts", typedText(texts))
      .raw("firstNameSuggestion", firstNameSuggestion ? QStringLiteral("<set>") : QStringLiteral("null"))
      .add("streetSuggestions", streetSuggestions)
      .add("startModeChosen", startModeChosen)
      .add("finishing", finishing)
      .add("bankConnectStarted", bankConnectStarted)
      .add("bankConnectError", bankConnectError)
      .add("domainConnecting", domainConnecting)
      .add("domainConnected", domainConnected)
      .add("domainError", domainError)
      .add("domainDnsRecords", domainDnsRecords)
      .done();
}

// ---- sequence and derived values ----

QList<OnboardingStep> buildStepSequence(const SequenceFlags& flags) {
  using S = OnboardingStep;
  // Adds each step at most once. stepProgress() and isLastStep() find the current step by its
  // value and would confuse two equal entries. With all of the adding flags off the list is empty,
  // and currentStep() then answers welcome.
  QList<S> steps;
  if (flags.showWelcome) steps << S::welcome;
  if (flags.includePrivacy) steps << S::privacy;
  // Without the setup part the list has no done step either. It can end on privacy, which is why
  // isLastStep() looks at the end of the visible list and not for done.
  if (!flags.includeSetup) return steps;
  // The PIN comes after both imports, unlike the enumeration's order.
  steps << S::startMode << S::practice << S::salutation << S::billing << S::noShowFee << S::letterhead << S::duration
        << S::slotLength << S::calendarOptions << S::homeVisits << S::onlineBooking << S::team << S::therapists
        << S::workingHours << S::import_ << S::calendarImport << S::pin;
  if (!flags.hideBankConnection) steps << S::bankConnect;
  if (!flags.hideEmailDomain) steps << S::domainConnect;
  steps << S::done;
  return steps;
}

// The startModeChosen argument decides, not the state's field of the same name, and the functions
// below hand it on. All of them must get the same value for one state, or the progress and the
// last step no longer fit the visible list.
bool isStepVisible(const OnboardingState& state, OnboardingStep step, bool startModeChosen) {
  using S = OnboardingStep;
  if (step == S::startMode && startModeChosen) return false;
  // This comes after the start-mode check, so a demo whose mode is already chosen loses that step
  // too. Of the full sequence, welcome, privacy and done then remain. The therapist and import
  // conditions below are not reached in a demo.
  if (state.startMode == StartMode::demo)
    return step == S::welcome || step == S::privacy || step == S::startMode || step == S::done;
  // These two steps depend on earlier answers: hours need a therapist to belong to, and the
  // calendar import needs at least one imported patient. Both appear or vanish as soon as those
  // answers change, without the sequence being rebuilt.
  if (step == S::workingHours) return !state.therapists.isEmpty();
  if (step == S::calendarImport) return state.importResult && state.importResult->imported >= 1;
  return true;
}

// Keeps the order of the full sequence. A position in this result is not a currentIndex: if
// startMode is hidden, all later steps sit at least one place further forward here.
QList<OnboardingStep> visibleSteps(const OnboardingState& state, bool startModeChosen) {
  QList<OnboardingStep> visible;
  for (OnboardingStep step : state.steps) {
    if (isStepVisible(state, step, startModeChosen)) visible << step;
  }
  return visible;
}

OnboardingStep currentStep(const OnboardingState& state) {
  // Covers an empty list and an index left over from a longer one. The answer is welcome even if
  // the sequence does not contain that step.
  if (state.currentIndex < 0 || state.currentIndex >= state.steps.size()) return OnboardingStep::welcome;
  return state.steps[state.currentIndex];
}

// False when the current step is hidden, since it then cannot equal the last visible one. Hidden
// steps at the end are skipped, so a step can be last without standing at the end of the full
// list.
bool isLastStep(const OnboardingState& state, bool startModeChosen) {
  const QList<OnboardingStep> visible = visibleSteps(state, startModeChosen);
  return !visible.isEmpty() && !state.steps.isEmpty() && visible.last() == currentStep(state);
}

// The share of visible steps already passed. In a demo showing welcome, privacy, startMode and
// done, the third step has position 2 of 3, so about 0.67, and done gives 1.0.
double stepProgress(const OnboardingState& state, bool startModeChosen) {
  const QList<OnboardingStep> visible = visibleSteps(state, startModeChosen);
  // One visible step or none counts as complete. This also keeps the division below from having a
  // zero divisor.
  if (visible.size() <= 1 || isLastStep(state, startModeChosen)) return 1.0;
  const qsizetype position = visible.indexOf(currentStep(state));
  // The current step can be hidden by a change of answers, for example workingHours once the last
  // therapist is removed. The progress then drops to 0.
  if (position < 0) return 0.0;
  return std::clamp(double(position) / double(visible.size() - 1), 0.0, 1.0);
}

QString progressLabel(const OnboardingState& state) {
  return currentStep(state) == OnboardingStep::done ? QStringLiteral("Fertig") : QStringLiteral("Fortschritt");
}

QString stepText(OnboardingStep step) { return records::valueText(step); }

// Goes one above both the highest id in the list and the last id given out. With members 1 and 4
// and a last id of 6 the result is 7, not 5, so the id of a removed member is not handed out
// again. That holds only if the caller keeps the last id up to date.
int nextTherapistDraftId(const QList<OnboardingTherapistDraft>& members, int lastGiven) {
  int highest = lastGiven;
  for (const OnboardingTherapistDraft& m : members) highest = std::max(highest, m.id);
  return highest + 1;
}

// Translates a lasting id into the current position, which shifts when members are removed. The
// result is -1 when nobody has the id.
int therapistPositionOfId(const OnboardingState& state, int id) {
  for (qsizetype i = 0; i < state.therapists.size(); ++i) {
    if (state.therapists[i].id == id) return int(i);
  }
  return -1;
}

int hoursTherapistPosition(const OnboardingState& state) {
  // An unknown id falls back to the first therapist. For an empty list the result is 0 as well,
  // which is no valid index there.
  return std::max(0, therapistPositionOfId(state, state.hoursTherapistId));
}

std::optional<OnboardingTherapistDraft> hoursTherapist(const OnboardingState& state) {
  // Has to come before the lookup, because the position is 0 even when there is nobody at it.
  if (state.therapists.isEmpty()) return std::nullopt;
  return state.therapists[hoursTherapistPosition(state)];
}

QString contentKey(const OnboardingState& state) {
  const OnboardingStep step = currentStep(state);
  // Only the step that edits several therapists lets the selection into the key; elsewhere both
  // numbers are 0, so a changed selection does not count as new content. The therapists step at
  // index 1 ends in "-1-0", the working hours of id 4 in "-0-4". One uses the list position, the
  // other the id.
  const int member = step == OnboardingStep::therapists ? state.therapistIndex : 0;
  const int hours = step == OnboardingStep::workingHours ? state.hoursTherapistId : 0;
  return QStringLiteral("onboarding-step-%1-%2-%3").arg(stepText(step)).arg(member).arg(hours);
}

}  // namespace tolvane::onboarding
