#pragma once
// The capture source tabs: photograph, scan, read the health card, upload.
// One tab per offered source (CaptureSources.h), the privacy notice above
// them when asked for, the first tab by the rules, and the last used source
// remembered per user once the selection has settled. The tabs hand the
// captured bytes to the owner's callbacks and decide nothing about the
// document. Nothing starts before the first show. UI thread only.

#include "capture/tabs/Camera.h"
#include "capture/tabs/CaptureSources.h"
#include "ui/theme/Icons.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::shell {
class PreferenceStore;
}
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::capture {

class ScannerService;
class CameraTab;
class ScannerTab;

// What the tabs stand on; each missing part leaves its source without
// effect (no camera listed, no scanner, nothing remembered).
struct CaptureParts {
  std::shared_ptr<CameraFacility> cameras;
  std::shared_ptr<ScannerService> scanner;
  std::shared_ptr<shell::PreferenceStore> preferences;
  std::function<std::optional<CaptureAccessIds>()> access;
  std::shared_ptr<ui::ToastService> toasts;
};
// The registered cameras, scanner, preferences, access and toasts.
CaptureParts capturePartsFrom(ServiceLocator& locator);

struct CaptureSourceTabsParams {
  std::function<void(QByteArray)> onImage;  // required
  std::function<void(QByteArray)> onPdf;
  std::function<QCoro::Task<void>()> onReadCard;
  std::function<QCoro::Task<void>()> onPickFile;
  bool showPrivacyNotice = false;
  bool allowUpload = false;
  std::optional<CaptureSource> initialSource;
  // Offered where the camera or the scanner is missing: a file from the
  // device instead (the camera's with `pickPictureInsteadLabel`, the
  // scanner's with `pickDocumentInsteadLabel`).
  std::function<void()> pickPictureInstead;
  std::function<void()> pickDocumentInstead;
};

inline constexpr const char* kPickPictureInsteadLabel = "Bild vom Gerät wählen";
inline constexpr const char* kPickDocumentInsteadLabel = "PDF vom Gerät wählen";

inline constexpr const char* kUploadUnreadableText = "Datei konnte nicht gelesen werden.";

// The card and upload tabs: an icon, a text and one button that is busy
// (disabled, its busy label) while its action runs.
class CaptureActionTab : public QWidget {
  Q_OBJECT
 public:
  CaptureActionTab(ui::IconGlyph icon, QString text, QString idleLabel, QString busyLabel,
                   std::function<QCoro::Task<void>()> action, QWidget* parent = nullptr);
  // The tab's object name, and "<name>_button" for its button.
  void setName(const QString& name);
  bool busy() const { return busy_; }
  QString buttonLabel() const;
  // The button's press: one action at a time; a failure of the action ends
  // the busy state and is passed on.
  QCoro::Task<void> press();
  // The big icon above the text, which a click presses as the button.
  QWidget* icon() const { return icon_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildButton();
  QWidget* icon_ = nullptr;
  QString idleLabel_;
  QString busyLabel_;
  std::function<QCoro::Task<void>()> action_;
  bool busy_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* button_ = nullptr;
};

class CaptureSourceTabs : public QWidget {
  Q_OBJECT
 public:
  CaptureSourceTabs(CaptureSourceTabsParams params, CaptureParts parts, QWidget* parent = nullptr);
  ~CaptureSourceTabs() override;

  // Reads whether cameras exist and the last source (at the first show).
  void loadLastCaptureSource();
  bool loaded() const { return hasCamera_.has_value(); }
  std::optional<bool> hasCamera() const { return hasCamera_; }
  const std::optional<QString>& lastSource() const { return lastSource_; }
  const QList<CaptureSource>& sources() const { return sources_; }
  std::optional<CaptureSource> currentSource() const;
  void selectSource(CaptureSource source);
  QTabBar* tabBar() const { return tabBar_; }
  QWidget* privacyNotice() const { return notice_; }
  QWidget* page(CaptureSource source) const;
  CameraTab* cameraTab() const;
  ScannerTab* scannerTab() const;
  CaptureActionTab* cardTab() const;
  CaptureActionTab* uploadTab() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void buildTabs();
  void onTabChanged(int index);
  QWidget* buildPage(CaptureSource source);
  QCoro::Task<void> builtInUpload();

  CaptureSourceTabsParams params_;
  CaptureParts parts_;
  std::optional<bool> hasCamera_;
  std::optional<QString> lastSource_;
  QList<CaptureSource> sources_;
  QVBoxLayout* column_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* notice_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  int shownIndex_ = -1;
  bool building_ = false;
};

}  // namespace tolvane::capture
