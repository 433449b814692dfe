#pragma once
// The patient settings sheet: a modal "Einstellungen" dialog whose body is
// the communication-preferences section for the patient as the sheet shows
// it. Every choice goes to the view model's pending settings and the body
// is built anew; "Speichern" writes them together; however the dialog
// closes, the pending settings are emptied. UI thread only.

namespace tolvane::ui {
class AppDialog;
}

class QWidget;

namespace tolvane::patients {

class PatientDetailViewModel;

// Opens the sheet over the context's window; null without a window.
ui::AppDialog* openPatientSettings(QWidget* context, PatientDetailViewModel& viewModel);

}  // namespace tolvane::patients
