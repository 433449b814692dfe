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

}  // namespace tolvane::shell
