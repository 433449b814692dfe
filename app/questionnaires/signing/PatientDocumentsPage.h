#pragma once
// The signing page of the patient-side flow (PatientDocumentsRoute): one
// document at a time with its answers, the place and the signature pad;
// "Weiter" goes on, the last document saves everything and steps to the
// next page of the flow (or closes with true when none follows). A page
// with nothing to sign passes itself by once. The first document's
// "Abbrechen" asks before the run is dropped. UI thread only.

#include "shell/routing/RoutePages.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "questionnaires/signing/PatientDocumentsViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvane::shell {
class PageFrame;
}
namespace tolvane::ui {
class AppDialog;
class ScrollEndList;
class SignatureField;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::questionnaires {

struct PatientDocumentsPageArgs {
  std::shared_ptr<const PatientWithDetails> patient;
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
};

class PatientDocumentsPage : public QWidget {
  Q_OBJECT

 public:
  // `patient` must be a stored patient (an id above 0).
  PatientDocumentsPage(PatientDocumentsPageArgs args, PatientDocumentsViewModel::Sources sources,
                       std::shared_ptr<ui::ToastService> toast, Salutation salutation, QWidget* parent = nullptr);
  ~PatientDocumentsPage() override;

  PatientDocumentsViewModel& model() const { return *viewModel_; }
  shell::PageFrame* frame() const { return frame_; }
  QString title() const;
  QString primaryLabel() const;
  QString secondaryLabel() const;
  bool primaryEnabled() const;
  // The block's text under the primary button, none without a block.
  std::optional<QString> hint() const;
  ui::SignatureField* signatureField() const { return field_; }
  ui::AppDialog* abortDialog() const;

  // The buttons, as a tap runs them.
  void pressPrimary();
  void pressSecondary();

 Q_SIGNALS:
  // The flow moved on or the page closed with true.
  void completed();

 private:
  void render();
  void renderFrame();
  void renderBody();
  // The steps of renderBody: a new document's scroll list, the document as
  // shown, the signature pad under it.
  void startDocumentList(const PendingDocument& doc, const QString& key);
  void renderDocumentView(const PendingDocument& doc);
  void renderSignatureField(const PendingDocument& doc);
  void keepScrollPosition(int value);
  QWidget* documentView(const PendingDocument& doc);
  void openAbortDialog();
  void finish(const QVariant& result);
  static QCoro::Task<void> saveAndContinue(QPointer<PatientDocumentsPage> page);

  PatientDocumentsPageArgs args_;
  bool formal_ = false;
  PatientDocumentsViewModel* viewModel_;
  QVBoxLayout* outer_ = nullptr;
  shell::PageFrame* frame_ = nullptr;
  QString frameKey_;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  ui::ScrollEndList* list_ = nullptr;
  QWidget* viewSlot_ = nullptr;
  QVBoxLayout* viewLayout_ = nullptr;
  ui::SignatureField* field_ = nullptr;
  QString documentKey_;
  QString viewKey_;
  QString fieldKey_;
  std::optional<int> keptScroll_;  // a position to take again once the list is long enough
  QPointer<ui::AppDialog> abortDialog_;
  bool continuing_ = false;
};

// The page of its route (also the content of the run's step host).
// Its services come from `locator` as it opens.
QWidget* patientDocumentsPageFor(ServiceLocator& locator, const shell::RoutePageRequest& request);

}  // namespace tolvane::questionnaires
