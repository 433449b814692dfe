#pragma once
// The "KI-Scanner": staff hand the system a paper or a card and it finds
// out what it is — a prescription, an identity or business card, or the
// health card in the reader — looks for the patient and opens the right
// page with the values filled in. Choosing: the capture source tabs.
// Analysing: the picture under the analysis overlay, with "Spiegeln" for
// the preview; every outcome closes the dialog. The route pusher and the
// toasts are taken before the first await; after each long await the
// dialog checks it is still open. UI thread only.

#include "capture/AiDocumentScan.h"
#include "capture/InsuredPersonData.h"
#include "capture/OcrService.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "core/Json.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "shell/routing/RouteObject.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class AppDialog;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::capture {

class AnalysisProgressMessages;
class CaptureAnalysisView;
class CapturedPicture;

inline constexpr const char* kCaptureIntroText =
    "Rezept, Ausweis oder Visitenkarte einlesen — fotografieren, Bild oder PDF hochladen, scannen oder Karte ins "
    "Lesegerät stecken.";
inline constexpr const char* kCaptureAnalysingText = "Dokument wird analysiert …";
inline constexpr const char* kUnrecognisedDocumentText =
    "Dokument konnte nicht erkannt werden. Bitte Rezept oder Ausweis formatfüllend und scharf fotografieren.";
QStringList documentCaptureMessages();

struct DocumentCaptureParts {
  CaptureParts capture;
  FunctionCaller ai;  // the backend's server functions
  std::function<QCoro::Task<InsuredPersonData>()> readHealthCard;
  // The first list of each; none when it does not arrive.
  std::function<QCoro::Task<std::optional<PatientItems>>()> patients;
  std::function<QCoro::Task<std::optional<PrescriptionItems>>()> prescriptions;
  std::function<QCoro::Task<QList<Treatment>>()> treatments;
  std::shared_ptr<ui::ToastService> toasts;
  // Reads a prescription with the device's text recognition where this
  // backend offers no AI document reading; none: no such reading.
  std::function<QCoro::Task<PrescriptionOcrOutcome>(QByteArray)> readOnDevice;
  // Opens a route on the application's router.
  std::function<void(shell::RouteObject)> pushRoute;
};
// The registered services; the router is the context's navigator.
DocumentCaptureParts documentCapturePartsFrom(ServiceLocator& locator, QWidget* context);

class DocumentCaptureDialog : public QWidget {
  Q_OBJECT
 public:
  explicit DocumentCaptureDialog(DocumentCaptureParts parts, QWidget* parent = nullptr);
  ~DocumentCaptureDialog() override;

  // The tabs' image callback: the analysis and the routing of its outcome.
  QCoro::Task<void> analyseDocument(QByteArray bytes);
  // The tabs' card callback; never fails.
  QCoro::Task<void> readHealthCard();
  QCoro::Task<void> matchCardToPatient(Json data);
  QCoro::Task<void> matchPrescriptionScan(Json data);
  // The AI reading is not offered here: the prescription read on the device,
  // routed as an AI reading is, with what it could not read said plainly.
  QCoro::Task<void> readPrescriptionOnDevice(QByteArray bytes);
  QCoro::Task<std::shared_ptr<const PatientWithDetails>> findMatchingPatient(std::optional<QDate> birthDate,
                                                                            QString firstName, QString lastName);

  const std::optional<QByteArray>& capturedImage() const { return captured_; }
  bool mirrorPreview() const { return mirrorPreview_; }
  void toggleMirrorPreview();
  QLabel* textLabel() const { return text_; }
  CaptureSourceTabs* tabs() const { return tabs_; }
  AnalysisProgressMessages* overlay() const { return overlay_; }
  QWidget* mirrorButton() const { return mirror_; }
  // Closes the scaffold around it; false once closed.
  bool isOpen() const { return !closed_; }
  // The scaffold around it closed (backdrop, Escape, back).
  void markClosed() { closed_ = true; }

 private:
  void showAnalysing();
  void closeDialog();

  DocumentCaptureParts parts_;
  std::optional<QByteArray> captured_;
  bool mirrorPreview_ = false;
  bool closed_ = false;
  QLabel* text_ = nullptr;
  QStackedLayout* area_ = nullptr;
  CaptureSourceTabs* tabs_ = nullptr;
  CaptureAnalysisView* analysing_ = nullptr;
  CapturedPicture* picture_ = nullptr;
  AnalysisProgressMessages* overlay_ = nullptr;
  QWidget* mirror_ = nullptr;
};

// Opens the dialog in the scaffold ("KI-Scanner", element id ai_scanner).
ui::AppDialog* openDocumentCaptureDialog(QWidget* context, DocumentCaptureParts parts);

}  // namespace tolvane::capture
