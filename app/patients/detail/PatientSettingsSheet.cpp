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
  explicit SettingsSheetBody(PatientDetailViewModel& cubit) : cubit_(&cubit) {
    setObjectName(QStringLiteral("patientSettingsBody"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(cubit_, &ui::ViewModelBase::changed, this, [this] { rebuild(); });
  }

 private:
  void rebuild() {
    if (!cubit_) return;
    if (section_) {
      // Out of the tree at once; deleted later, as the tap that led here may
      // still be running inside it.
      section_->hide();
      section_->setParent(nullptr);
      section_->deleteLater();
    }
    CommunicationPreferencesInputs in;
    in.patient = cubit_->sheetPatient();
    in.hideTherapistGender = cubit_->hasSingleTherapist();
    in.anamnesisForms = cubit_->state().anamnesisForms;
    QPointer<PatientDetailViewModel> model(cubit_);
    in.setSetting = [model](const QString& key, Json value) {
      if (model) model->setSettingValue(key, std::move(value));
    };
    section_ = new CommunicationPreferencesSection(std::move(in), this);
    layout_->addWidget(section_);
  }

  QPointer<PatientDetailViewModel> cubit_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* section_ = nullptr;
};

}  // namespace

ui::AppDialog* openPatientSettings(QWidget* context, PatientDetailViewModel& cubit) {
  if (!context || !context->window()) {
    cubit.clearPendingSettings();
    return nullptr;
  }
  QPointer<PatientDetailViewModel> model(&cubit);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Einstellungen");
  params.kind = ui::DialogAlertKind::message;
  params.width = 440;
  params.confirmLabel = QStringLiteral("Speichern");
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.body = new SettingsSheetBody(cubit);
  params.onConfirm = [model] {
    if (model) ui::launch(model->savePatientSettings(), model.data());
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  QObject::connect(dialog, &ui::AppDialog::finished, &cubit, [model](int) {
    if (model) model->clearPendingSettings();
  });
  return dialog;
}

}  // namespace tolvane::patients
