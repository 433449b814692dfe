#pragma once
// "Ausweis oder Visitenkarte scannen" of the patient page: the capture
// tabs (camera, scanner, health card, upload); a captured picture is shown
// under the analysis overlay, corrected for mirroring and handed to the
// page, which has it read and closes the dialog. The health card goes to
// the page's own card read. No way back to the tabs once captured.
// UI thread only.

#include "capture/AiDocumentScan.h"
#include "capture/tabs/CaptureSourceTabs.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvane::ui {
class FullWindowDialog;
}

namespace tolvane::capture {

class CaptureAnalysisView;

QStringList patientCardScanMessages();

class PatientCardScanDialog : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    std::function<QCoro::Task<void>(QByteArray)> onCaptured;
    std::function<QCoro::Task<void>()> onHealthCard;
    FunctionCaller ai;  // the mirror test; none: the picture as captured
    CaptureParts parts;
  };
  explicit PatientCardScanDialog(Params params, QWidget* parent = nullptr);

  // The tabs' image callback.
  QCoro::Task<void> capture(QByteArray bytes);
  const std::optional<QByteArray>& captured() const { return captured_; }
  int capturedChanges() const { return capturedChanges_; }
  bool mirrored() const { return mirrored_; }
  void toggleMirrored();
  QLabel* textLabel() const { return text_; }
  CaptureSourceTabs* tabs() const { return tabs_; }
  CaptureAnalysisView* analysis() const { return analysis_; }

 private:
  void setCaptured(QByteArray bytes);
  Params params_;
  std::optional<QByteArray> captured_;
  int capturedChanges_ = 0;
  bool mirrored_ = false;
  QLabel* text_ = nullptr;
  QStackedLayout* area_ = nullptr;
  CaptureSourceTabs* tabs_ = nullptr;
  CaptureAnalysisView* analysis_ = nullptr;
};

// Opens the scan in the full-window frame over the context's window.
ui::FullWindowDialog* openPatientCardScanDialog(QWidget* context, PatientCardScanDialog::Params params);

}  // namespace tolvane::capture
