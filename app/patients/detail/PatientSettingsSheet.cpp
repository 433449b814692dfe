/*
 * Shows the patient's communication settings in a dialog while the choices collect in the view
 * model. A choice travels from the section through setSetting to setSettingValue; the view model's
 * changed signal then makes the body build a new section from the updated state. Confirming
 * launches savePatientSettings, and the finished signal clears what is pending. The callbacks hold
 * the view model through a QPointer, so they do nothing once it is gone.
 */
#include "patients/detail/PatientSettingsSheet.h"

#include "patients/detail/CommunicationPreferencesSection.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

// The sheet's body: the section, rebuilt on every notification of the
// view model so that each choice shows at once.
class SettingsSheetBody : public QWidget {
 public:
  explicit SettingsSheetBody(PatientDetailViewModel& viewModel) : viewModel_(&viewModel) {
    setObjectName(QStringLiteral("patientSettingsBody"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The body is the context object, so Qt drops the connection when the body is destroyed and no
    // rebuild runs on a dead widget.
    connect(viewModel_, &ui::ViewModelBase::changed, this, [this] { rebuild(); });
  }

 private:
  void rebuild() {
    if (!viewModel_) return;
    if (section_) {
      // Out of the tree at once; deleted later, as the tap that led here may
      // still be running inside it.
      section_->hide();
      section_->setParent(nullptr);
      section_->deleteLater();
    }
    CommunicationPreferencesInputs in;
    in.patient = viewModel_->sheetPatient();
    in.hideTherapistGender = viewModel_->hasSingleTherapist();
    in.anamnesisForms = viewModel_->state().anamnesisForms;
    QPointer<PatientDetailViewModel> model(viewModel_);
    in.setSetting = [model](const QString& key, Json value) {
      if (model) model->setSettingValue(key, std::move(value));
    };
    section_ = new CommunicationPreferencesSection(std::move(in), this);
    layout_->addWidget(section_);
  }

  QPointer<PatientDetailViewModel> viewModel_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* section_ = nullptr;
};

}  // namespace

ui::AppDialog* openPatientSettings(QWidget* context, PatientDetailViewModel& viewModel) {
  // Without a context there is no dialog whose finished signal could clear the pending settings,
  // so they are cleared here before null is returned.
  if (!context || !context->window()) {
    viewModel.clearPendingSettings();
    return nullptr;
  }
  QPointer<PatientDetailViewModel> model(&viewModel);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Einstellungen");
  params.kind = ui::DialogAlertKind::message;
  params.width = 440;
  params.confirmLabel = QStringLiteral("Speichern");
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.body = new SettingsSheetBody(viewModel);
  params.onConfirm = [model] {
    if (model) ui::launch(model->savePatientSettings(), model.data());
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  QObject::connect(dialog, &ui::AppDialog::finished, &viewModel, [model](int) {
    if (model) model->clearPendingSettings();
  });
  return dialog;
}

}  // namespace tolvane::patients
