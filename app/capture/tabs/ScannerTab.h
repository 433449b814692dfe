#pragma once
// The scanner tab of the capture sources: the scanners the host offers,
// the one used last chosen again, one page to `onImage`, or — when the
// owner takes PDFs — several pages (a feeder may bring more per scan)
// joined by "Fertig" into one A4 PDF for `onPdf`. Errors stay in place
// under the buttons until the next action. While a scan runs, the scanner
// emblem and the status text stand on the moving scanner field. UI thread
// only.

#include "capture/ScannerService.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tolvane::capture {

inline constexpr const char* kNoImageScannedText = "Es wurde kein Bild gescannt.";
inline constexpr const char* kNoPageScannedText = "Es wurde keine Seite gescannt.";
inline constexpr const char* kPdfFailedText = "PDF konnte nicht erstellt werden.";

// "1 Seite gescannt", "3 Seiten gescannt".
QString scannedPagesText(int count);

class ScannerTab : public QWidget {
  Q_OBJECT
 public:
  // `onPdf` unset: no multi-page scanning. The scanner service outlives the tab.
  ScannerTab(ScannerService* scanner, std::function<void(QByteArray)> onImage,
             std::function<void(QByteArray)> onPdf = {}, QWidget* parent = nullptr);

  // ---- state
  bool searchingDevices() const { return searching_; }
  bool scanning() const { return scanning_; }
  bool buildingPdf() const { return buildingPdf_; }
  const std::optional<QString>& scanError() const { return scanError_; }
  const QList<ScannerDevice>& devices() const { return devices_; }
  const std::optional<QString>& selectedDeviceId() const { return selected_; }
  bool multiPage() const { return multiPage_; }
  const QList<QByteArray>& scannedPages() const { return pages_; }
  // The shown view's name: "searching", "scanning", "pdf", "pages",
  // "selection", "none".
  QString shownView() const;

  // ---- actions
  QCoro::Task<void> refreshScanners();
  QCoro::Task<void> scanWithSelected();
  QCoro::Task<void> scanMorePages();
  QCoro::Task<void> finishPdf();
  void discardPages();
  void selectScanner(std::optional<QString> id);
  void setMultiPage(bool on);

  // Offered in the no-scanner view: a file from the device instead.
  void setPickInstead(QString label, std::function<void()> pick);

  // The shown view's widgets (tests).
  QWidget* view() const { return view_; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  QCoro::Task<void> runScan(bool singlePage);
  QWidget* buildBusy(const QString& text);
  QWidget* buildScanning();
  QWidget* buildSelection();
  QWidget* buildPages();
  QWidget* buildNone();
  // "Erneut suchen": looks for scanners again.
  QWidget* searchAgainButton(QWidget* parent);
  QLabel* errorLabel(QWidget* parent);

  ScannerService* scanner_;
  std::function<void(QByteArray)> onImage_;
  std::function<void(QByteArray)> onPdf_;
  QString pickLabel_;
  std::function<void()> pick_;
  bool started_ = false;
  bool searching_ = true;
  bool scanning_ = false;
  bool buildingPdf_ = false;
  std::optional<QString> scanError_;
  QList<ScannerDevice> devices_;
  std::optional<QString> selected_;
  bool multiPage_ = false;
  QList<QByteArray> pages_;
  QVBoxLayout* column_ = nullptr;
  QWidget* view_ = nullptr;
};

}  // namespace tolvane::capture
