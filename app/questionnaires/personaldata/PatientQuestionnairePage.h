#pragma once
// The personal-data page of the patient-side flow
// (PatientQuestionnaireRoute): the patient checks name, address and
// contact, family doctor, availability and insurance, and may leave a
// recommendation. Nothing goes into the record: "Weiter" first runs the
// anamnesis page when the flow has one, then stores the answers as a
// proposal for the practice. When the anamnesis is aborted, the typed
// personal data are not dropped silently: the page asks whether they
// shall still be sent. UI thread only.

#include "shell/routing/RoutePages.h"
#include "model/FeatureEnums.h"
#include "questionnaires/personaldata/PatientQuestionnaireViewModel.h"
#include "shell/routing/RouteArgs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;

namespace tolvane::ui {
class AppDialog;
class AppText;
}  // namespace tolvane::ui

namespace tolvane::questionnaires {

struct PatientQuestionnairePageArgs {
  std::shared_ptr<const PatientWithDetails> patient;
  int pageOffset = 0;
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  // Opens the anamnesis page and answers its result (the navigator's push
  // when none is given).
  std::function<QCoro::Task<QVariant>(QWidget* page, shell::PatientAnamneseRouteArgs args)> openAnamnesis;
  std::function<void()> lockDevice;
};

class PatientQuestionnairePage : public QWidget {
  Q_OBJECT

 public:
  PatientQuestionnairePage(PatientQuestionnairePageArgs args, PatientQuestionnaireViewModel::Sources sources,
                           std::shared_ptr<ui::ToastService> toast, Salutation salutation, QWidget* parent = nullptr);
  ~PatientQuestionnairePage() override;

  PatientQuestionnaireViewModel& model() const { return *viewModel_; }
  QString title() const;
  QString primaryLabel() const;
  bool showsContactCheck() const { return contactCheck_ != nullptr; }
  ui::AppDialog* openDialog() const;
  QLineEdit* field(const QString& name) const;

  void pressPrimary();
  void pressAbort();

 Q_SIGNALS:
  void finished(QVariant result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildForm();
  QWidget* personCard();
  QWidget* contactCard();
  QWidget* insuranceCard();
  QWidget* referralCard();
  void render();
  void finish(const QVariant& result);
  void askToSendAfterAbort(QVariant anamnesisResult);
  static QCoro::Task<void> next(QPointer<PatientQuestionnairePage> page);
  static QCoro::Task<void> sendAndClose(QPointer<PatientQuestionnairePage> page, QVariant result);

  PatientQuestionnairePageArgs args_;
  bool formal_ = false;
  PatientQuestionnaireViewModel* viewModel_;
  QWidget* contactCheck_ = nullptr;
  QComboBox* title_ = nullptr;
  QComboBox* gender_ = nullptr;
  QComboBox* insuranceType_ = nullptr;
  class QPushButton* suggestion_ = nullptr;
  QPointer<ui::AppDialog> dialog_;
  bool anamnesisDone_ = false;
  bool busy_ = false;
  bool closing_ = false;
};

// The page of its route (also the content of the run's step host).
// Its services come from `locator` as it opens.
QWidget* patientQuestionnairePageFor(ServiceLocator& locator, const shell::RoutePageRequest& request);

}  // namespace tolvane::questionnaires
