/*
 * Runs one camera through its life in a tab: the first show starts openCamera(), which ends on
 * either the preview page or the error page, and the shutter's takePhoto() passes the bytes on or
 * falls back to the error page. The tab owns the device, so deleting the tab releases the camera
 * even in the middle of opening. Both coroutines therefore hold a QPointer to the tab and check it
 * after each wait before they touch a member.
 */
#include "capture/tabs/CameraTab.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"
#include "ui/images/CircularProgress.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {
constexpr ui::IconGlyph kCameraGlyph{0xE412};
constexpr ui::IconGlyph kUploadGlyph{0xE9FC};
}

QWidget* makeSpinnerPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* spin = new QVBoxLayout(page);
  spin->addStretch(1);
  spin->addWidget(new ui::CircularProgress(36, std::nullopt, 4, page), 0, Qt::AlignCenter);
  spin->addStretch(1);
  return page;
}

CameraTab::CameraTab(std::shared_ptr<CameraFacility> cameras, std::function<void(QByteArray)> onImage,
                     QWidget* parent)
    : QWidget(parent), cameras_(std::move(cameras)), onImage_(std::move(onImage)) {
  setObjectName(QStringLiteral("capture_camera_tab"));
  stack_ = new QStackedLayout(this);
  stack_->setStackingMode(QStackedLayout::StackOne);
  spinnerPage_ = makeSpinnerPage(this);
  // The first page added becomes the current one, so the spinner shows until showPreview() or
  // showError() switches the stack.
  stack_->addWidget(spinnerPage_);
  errorPage_ = new QWidget(this);
  auto* errorColumn = new QVBoxLayout(errorPage_);
  errorColumn->setSpacing(12);
  errorColumn->addStretch(1);
  error_ = new QLabel(errorPage_);
  error_->setObjectName(QStringLiteral("capture_camera_error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  errorColumn->addWidget(error_);
  shell::noteRootView(error_);  // window tests see the no-camera state by name
  errorColumn->addStretch(1);
  stack_->addWidget(errorPage_);
}

// Takes effect at the next showError(), which builds the button; call it before the tab is first
// shown, as an error already on display gains no button from it.
void CameraTab::setPickInstead(QString label, std::function<void()> pick) {
  pickLabel_ = std::move(label);
  pick_ = std::move(pick);
}

CameraTab::~CameraTab() = default;

void CameraTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the tab reappears. The flag is not reset after a failure
  // either, so a new attempt needs a new CameraTab.
  if (openingStarted_) return;
  openingStarted_ = true;
  launch(openCamera(), this);
}

QCoro::Task<void> CameraTab::openCamera() {
  QPointer<CameraTab> self(this);
  try {
    // No facility and an empty list both end in the no-camera text; a listing that throws lands in
    // the catch below and reads as camera unavailable.
    const QStringList ids = cameras_ ? cameras_->listCameras() : QStringList();
    if (ids.isEmpty()) {
      showError(QString::fromUtf8(kNoCameraText));
      co_return;
    }
    std::unique_ptr<CameraDevice> camera = cameras_->camera(ids.first());
    CameraDevice* device = camera.get();
    // Ownership moves to the tab before the wait, so that closing the tab while the camera opens
    // releases the device. A local owner would keep the camera until the coroutine ended.
    camera_ = std::move(camera);
    QCoro::Task<void> opening = device->open();
    co_await std::move(opening);
    // Closed while opening: the tab's destructor already released it.
    if (!self) co_return;
    // Set only after open() has succeeded: until then camera_ is already non-null, and takePhoto()
    // needs both to tell a running camera from one still starting.
    opened_ = true;
    showPreview();
  } catch (const std::exception& e) {
    if (!self) co_return;
    log(QStringLiteral("⚠️ Kamera: ") + QString::fromUtf8(e.what()));
    camera_.reset();
    showError(QString::fromUtf8(kCameraUnavailableText));
  }
}

void CameraTab::showError(const QString& text) {
  cameraError_ = text;
  error_->setText(text);
  // Built at most once, since showError() can run again and a second button would join the first.
  if (pick_ && !pickButton_) {
    ui::ButtonParams b;
    b.label = pickLabel_;
    b.icon = kUploadGlyph;
    QPointer<CameraTab> self(this);
    b.onPressed = [self] {
      // After the press: the pick may close the dialog that holds the tab.
      if (self)
        QMetaObject::invokeMethod(self.data(), [self] { if (self && self->pick_) self->pick_(); }, Qt::QueuedConnection);
    };
    pickButton_ = ui::makeOutlineButton(b, errorPage_);
    pickButton_->setObjectName(QStringLiteral("capture_camera_pick_instead"));
    shell::noteRootView(pickButton_);
    auto* column = static_cast<QVBoxLayout*>(errorPage_->layout());
    // The column holds stretch 0, label 1, stretch 2, so index 2 puts the button right under the
    // text and ahead of the closing stretch, keeping both centred together.
    column->insertWidget(2, pickButton_, 0, Qt::AlignHCenter);
  }
  stack_->setCurrentWidget(errorPage_);
}

void CameraTab::showPreview() {
  previewPage_ = new QWidget(this);
  auto* grid = new QGridLayout(previewPage_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(camera_->createPreview(previewPage_), 0, 0);
  ui::ButtonParams b;
  b.label = QStringLiteral("Foto aufnehmen");
  b.icon = kCameraGlyph;
  QPointer<CameraTab> self(this);
  b.onPressed = [self] {
    if (self) launch(self->takePhoto(), self.data());
  };
  shutter_ = ui::makeFilledButton(b, previewPage_);
  shutter_->setCursor(Qt::PointingHandCursor);
  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 32);
  bottom->addStretch(1);
  bottom->addWidget(shutter_, 0, Qt::AlignHCenter);
  // Same cell as the preview, so the shutter lies over the live picture, 32 pixels above its lower
  // edge, and takes no space from it.
  grid->addLayout(bottom, 0, 0);
  stack_->addWidget(previewPage_);
  stack_->setCurrentWidget(previewPage_);
}

QCoro::Task<void> CameraTab::takePhoto() {
  QPointer<CameraTab> self(this);
  if (!camera_ || !opened_) co_return;
  try {
    QCoro::Task<QByteArray> taking = camera_->takePicture();
    QByteArray bytes = co_await std::move(taking);
    if (!self) co_return;
    // The last step, because the receiver may close the dialog and with it this tab. Empty bytes
    // are dropped silently and the preview stays up for another press.
    if (!bytes.isEmpty() && onImage_) onImage_(std::move(bytes));
  } catch (const std::exception& e) {
    if (!self) co_return;
    log(QStringLiteral("⚠️ Kamera: Foto fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    // Deleted later because events of the page or its shutter may still be in progress. The
    // shutter is a child of the page, so both pointers are cleared together.
    if (previewPage_) previewPage_->deleteLater();
    previewPage_ = nullptr;
    shutter_ = nullptr;
    camera_.reset();
    opened_ = false;
    showError(QString::fromUtf8(kCameraUnavailableText));
  }
}

}  // namespace tolvane::capture
