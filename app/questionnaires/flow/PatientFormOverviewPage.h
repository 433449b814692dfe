#pragma once
// The first page of a patient's questionnaire run on the practice device
// (PatientFormOverviewRoute): "Willkommen" with the steps ahead, "Starten"
// and "Abbrechen". Starting offers the questionnaire PIN once per device,
// asks the salutation when the practice asks, then opens the first step and
// waits for the chain; whatever the end, the device locks (behind the
// questionnaire PIN when the practice has one) or the finish page follows,
// and the salutation goes back to the practice's policy. Built for one
// patient; its rows arrive only while it is shown.
//
// The finish page (PatientQuestionnaireCompleteRoute) closes the run:
// "Fragebogen abgeschlossen" or "Fragebogen abgebrochen", and
// "Gerät entsperren", which locks the device.
//
// UI thread only.

#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "questionnaires/flow/FlowServices.h"
#include "questionnaires/flow/OverviewFacts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvane::shell {
class Navigator;
}

namespace tolvane::questionnaires {

class PatientSideGuard;

// The rows the overview follows while it is shown; each unset source is
// not followed.
struct OverviewSources {
  std::function<Stream<QList<OfficeDocument>>()> documents;
  std::function<Stream<QList<PatientSignature>>(qint64 patientId)> signatures;
  std::function<Stream<AppointmentItems>(qint64 patientId)> appointments;
  std::function<Stream<std::optional<Office>>()> office;
  std::function<Stream<PrescriptionItems>()> prescriptions;
  // Read when a fee agreement is judged.
  std::function<QList<Treatment>()> catalogue;
  std::function<QList<HealthInsurer>()> insurers;
  std::function<QList<GkvTariff>()> tariffs;
  std::function<DateTime()> now;
  static OverviewSources from(ServiceLocator& locator);
};

struct OverviewArgs {
  std::shared_ptr<const PatientWithDetails> patient;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  bool needsAnamnese = true;
};

class PatientFormOverviewPage : public QWidget {
  Q_OBJECT
 public:
  PatientFormOverviewPage(OverviewArgs args, FlowServices services, OverviewSources sources,
                          QWidget* parent = nullptr);
  ~PatientFormOverviewPage() override;

  const OverviewArgs& args() const { return args_; }
  bool needsDocuments() const;
  // The steps shown, in order (their titles).
  QStringList stepTitles() const;
  QString title() const;
  bool following() const { return !subscriptions_.empty(); }

  // "Starten" and a step tile.
  QCoro::Task<void> start();
  // "Abbrechen": the question, then the lock or the finish page.
  QCoro::Task<void> abort();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void follow();
  void rebuild();
  QCoro::Task<void> offerQuestionnairePinSetup();
  QCoro::Task<bool> askSalutationIfNeeded(qint64 patientId);
  void endRun(shell::Navigator* navigator, bool showFinish, bool aborted);

  OverviewArgs args_;
  FlowServices services_;
  OverviewSources sources_;
  PatientSideGuard* guard_ = nullptr;
  QVBoxLayout* stepsColumn_ = nullptr;
  QWidget* frame_ = nullptr;
  OverviewFacts facts_;
  AppointmentItems appointments_;
  PrescriptionItems prescriptions_;
  bool running_ = false;
  std::vector<Subscription> subscriptions_;
};

// Opens the finish page on `navigator`, telling it how the run ended.
void showQuestionnaireFinish(shell::Navigator* navigator, bool aborted);

class PatientQuestionnaireCompletePage : public QWidget {
  Q_OBJECT
 public:
  PatientQuestionnaireCompletePage(FlowServices services, QWidget* parent = nullptr);
  bool aborted() const { return aborted_; }
  QString titleText() const;
  // "Gerät entsperren": the lock, then the page closes.
  void unlockDevice();

 private:
  FlowServices services_;
  PatientSideGuard* guard_ = nullptr;
  bool aborted_ = false;
};

// "Fragebogen": how the patient fills in the questionnaire; runs the
// chosen action after the dialog closed ("Abbrechen" runs none).
QCoro::Task<void> askQuestionnaireMode(QPointer<QWidget> context, std::function<void()> inApp,
                                       std::function<void()> byQrCode);

// The overview and finish routes' pages (once, at start-up); their pages
// take their services from `locator` when they open.
void registerQuestionnaireFlowRoutes(ServiceLocator& locator);

}  // namespace tolvane::questionnaires
