/*
 * Keeps three process-wide callback slots, which one area fills through a register function and
 * other pages call through without knowing who answers. Registering again replaces the earlier
 * callback, and registering an empty one makes the matching query return false. Each call copies
 * the callback out of its slot first, so a registration made while it runs cannot destroy the
 * function being executed.
 */
#include "shell/scaffold/PatientMessaging.h"

namespace tolvane::shell {

namespace {

PatientMessageComposer& patientComposer() {
  static PatientMessageComposer composer;
  return composer;
}

SelectionMailComposer& selectionComposer() {
  static SelectionMailComposer composer;
  return composer;
}

ConsentPreviewShower& consentShower() {
  static ConsentPreviewShower shower;
  return shower;
}

}  // namespace

void registerPatientMessageComposer(PatientMessageComposer composer) { patientComposer() = std::move(composer); }
bool hasPatientMessageComposer() { return static_cast<bool>(patientComposer()); }
void composePatientMessage(QWidget* context, const Patient& patient) {
  if (const PatientMessageComposer composer = patientComposer()) composer(context, patient);
}

void registerSelectionMailComposer(SelectionMailComposer composer) { selectionComposer() = std::move(composer); }
bool hasSelectionMailComposer() { return static_cast<bool>(selectionComposer()); }
void composeSelectionMail(QWidget* context, const SelectionMailOrder& order) {
  if (const SelectionMailComposer composer = selectionComposer()) composer(context, order);
}

void registerConsentPreviewShower(ConsentPreviewShower shower) { consentShower() = std::move(shower); }
bool hasConsentPreviewShower() { return static_cast<bool>(consentShower()); }
QCoro::Task<std::optional<Json>> showConsentRequestPreview(QWidget* context, Json samples) {
  // This copy lives in the coroutine frame until the awaited task ends, which a lambda coroutine
  // needs because its captures stay in the function object.
  const ConsentPreviewShower shower = consentShower();
  if (!shower) co_return std::nullopt;
  QCoro::Task<std::optional<Json>> showing = shower(context, std::move(samples));
  co_return co_await std::move(showing);
}

}  // namespace tolvane::shell
