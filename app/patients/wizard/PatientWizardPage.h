#pragma once
// The page of `PatientWizardRoute`: header with "Abbrechen", the progress
// bar, the step area and the action bar. The step area asks the step-page
// registry for the current step's page (the page keeps the builders it found
// when it was made); a step without a registered page shows its question.
// A change of step fades the new page in within 250 ms (a jump under reduce
// motion); each step page is named "patient-wizard-" + the step's text form.
//
// The finish runs at most once at a time: a second request while one runs
// joins it. Enter (main or numpad, not in a text field) moves on or
// finishes while this page is the visible route. The page cannot be left
// while the wizard saves or books its slot.
//
// UI thread only.

#include "model/FeatureEnums.h"
#include "patients/wizard/PatientWizardViewModel.h"
#include "shell/routing/RouteArgs.h"
#include "ui/ViewModelPage.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvane::ui {
class AnimatedProgressBar;
class UnsavedChangesGuard;
class ShortcutScope;
class ThemedText;
}  // namespace tolvane::ui

namespace tolvane::patients {

// The object name a step page gives its street field: a postal code's
// locality moves the focus there.
inline constexpr const char* kWizardStreetFieldName = "patient-wizard-street";

using WizardStepPageBuilder = std::function<QWidget*(PatientWizardViewModel& model, QWidget* parent)>;

// Plugs a step's page into every wizard page made afterwards; an empty
// builder removes it.
void registerPatientWizardStepPage(PatientWizardStep step, WizardStepPageBuilder builder);

// The question a step asks, shown until its page is registered.
QString wizardStepQuestion(PatientWizardStep step);

// The texts that depend on the case the wizard was opened for.
struct WizardCaseTexts {
  QString headerTitle;
  QString progressLabel;
  QString finishLabel;
  QString savingLabel;
};
WizardCaseTexts wizardCaseTexts(bool hasPatient, bool hasPreselectedStart);

// The wizard's place in the progress bar: 1 without steps.
double wizardProgress(int stepIndex, qsizetype stepCount);

class PatientWizardPage : public ui::ViewModelPageOf<PatientWizardViewModel> {
  Q_OBJECT

 public:
  PatientWizardPage(ServiceLocator& locator, const shell::PatientWizardRouteArgs& args, QWidget* parent = nullptr);
  ~PatientWizardPage() override;

  // Starts the finish, or joins the one under way.
  void finish();
  bool finishRunning() const { return finishRunning_; }
  bool creatingAppointment() const { return creatingAppointment_; }
  bool autoFinishChecked() const { return autoFinishChecked_; }
  // "Zur Patientenmaske".
  void exitToFullForm();
  // "Abbrechen": leaves like the back navigation, when allowed.
  void cancel();
  bool mayLeave() const;
  // The pop check: refused while saving; with typed input only after the
  // discard question was answered with "Verwerfen".
  bool allowPop();
  // Enter as the page handles it; true when taken.
  bool handleEnter();

  // For the checks: the shown step page and the action bar's button labels.
  QWidget* stepPage() const { return stepPage_; }
  QStringList actionLabels() const;
  QString headerTitle() const;

 protected:
  void render() override;

 private:
  QCoro::Task<void> runFinish();
  void renderStepArea();
  void renderActions();
  void scheduleAutoFinish();

  ServiceLocator& locator_;
  shell::PatientWizardRouteArgs args_;
  std::shared_ptr<const ui::FirstNameSource> names_;
  QHash<PatientWizardStep, WizardStepPageBuilder> builders_;
  QWidget* cancelButton_ = nullptr;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  ui::AnimatedProgressBar* progress_ = nullptr;
  QWidget* stepHost_ = nullptr;
  QVBoxLayout* stepLayout_ = nullptr;
  QWidget* stepPage_ = nullptr;
  std::optional<PatientWizardStep> shownStep_;
  bool shownEmpty_ = false;
  QWidget* actionBar_ = nullptr;
  QWidget* header_ = nullptr;
  bool creatingAppointment_ = false;
  bool autoFinishChecked_ = false;
  bool finishRunning_ = false;
};

}  // namespace tolvane::patients
