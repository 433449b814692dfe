#pragma once
// The anamnesis page of the patient-side flow (PatientAnamneseRoute): the
// complaints with a marking on the body picture, then the practice's own
// form or the built-in sections on conditions and way of life. "Weiter"
// ("Fertig" on the last page) checks the required questions and stores
// the answers for the practice's review; "Abbrechen" asks, then locks the
// device and closes the page as not completed. UI thread only.

#include "shell/routing/RoutePages.h"
#include "model/FeatureEnums.h"
#include "questionnaires/anamnesis/PatientAnamneseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::records {
class AnamnesisFormRenderer;
class AnswerProgressBar;
}  // namespace tolvane::records
namespace tolvane::ui {
class AppDialog;
class AppText;
class DrawingPad;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::questionnaires {

struct PatientAnamnesePageArgs {
  std::shared_ptr<const PatientWithDetails> patient;
  int pageOffset = 0;
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  // Locks the device after an abort (the questionnaire PIN guards it).
  std::function<void()> lockDevice;
};

class PatientAnamnesePage : public QWidget {
  Q_OBJECT

 public:
  PatientAnamnesePage(PatientAnamnesePageArgs args, PatientAnamneseViewModel::Sources sources,
                      std::shared_ptr<ui::ToastService> toast, Salutation salutation, QWidget* parent = nullptr);
  ~PatientAnamnesePage() override;

  PatientAnamneseViewModel& model() const { return *viewModel_; }
  QString title() const;
  QString primaryLabel() const;
  ui::AppDialog* abortDialog() const;
  ui::DrawingPad* bodyMap(int index) const;
  records::AnamnesisFormRenderer* formRenderer() const;
  // "1 / 2 beantwortet" with the practice's form, else empty.
  QString answeredText() const;

  void pressPrimary();
  void pressAbort();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 Q_SIGNALS:
  // The page closes: true once the answers are stored.
  void finished(bool completed);

 private:
  void render();
  void rebuildBody();
  QWidget* complaintsSection();
  QWidget* complaintCard(int index, int count);
  QWidget* conditionsSection();
  QWidget* lifestyleSection();
  QString structureKey() const;
  void finish(bool completed);
  static QCoro::Task<void> saveAndClose(QPointer<PatientAnamnesePage> page);

  PatientAnamnesePageArgs args_;
  bool formal_ = false;
  PatientAnamneseViewModel* viewModel_;
  QScrollArea* scroll_ = nullptr;
  QString structure_;
  QList<QPointer<ui::DrawingPad>> pads_;
  QList<QPointer<ui::AppText>> painValues_;
  QPointer<records::AnamnesisFormRenderer> renderer_;
  QPointer<records::AnswerProgressBar> progress_;
  QPointer<ui::AppDialog> abortDialog_;
  bool closing_ = false;
  bool wide_ = false;
  bool narrow_ = false;  // under 600 px: the complaints' hint stands in the card's subtitle
};

// The page of its route (also the content of the run's step host).
// Its services come from `locator` as it opens.
QWidget* patientAnamnesePageFor(ServiceLocator& locator, const shell::RoutePageRequest& request);

}  // namespace tolvane::questionnaires
