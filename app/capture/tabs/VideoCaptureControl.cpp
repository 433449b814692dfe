/*
 * Films with the first listed camera and hands the finished file to the owner's store. The first
 * show launches openCamera(), which ends in ready, noCamera or unavailable; from ready the way
 * goes over startRecording() and stopRecording() to store(), and a failed store is repeated by
 * retryStore(). Each step goes through setPhase(), which picks the visible page and has the
 * buttons rebuilt, so `phase_` decides what the user can press. `pending_` carries the finished
 * file from the stop to the store. The coroutines hold a QPointer to the control, since it can be
 * destroyed while they wait.
 */
#include "capture/tabs/VideoCaptureControl.h"
#include "capture/tabs/CameraTab.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "shell/ViewLog.h"
#include "ui/buttons/Buttons.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {

constexpr ui::IconGlyph kRecordGlyph{0xE04B};
constexpr ui::IconGlyph kStopGlyph{0xE047};
constexpr ui::IconGlyph kRetryGlyph{0xE5D5};
constexpr ui::IconGlyph kUploadGlyph{0xE9FC};

// Minutes are not wrapped into hours and parts of a second are cut off: 65000 ms gives "1:05",
// 3725000 ms gives "62:05", 1999 ms gives "0:01".
QString clockText(qint64 ms) {
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QLabel* centred(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

VideoCaptureControl::VideoCaptureControl(std::shared_ptr<VideoCameraFacility> cameras, VideoStore store,
                                         QString folder, QWidget* parent)
    : QWidget(parent), cameras_(std::move(cameras)), store_(std::move(store)), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("capture_video_control"));
  stack_ = new QStackedLayout(this);
  spinnerPage_ = makeSpinnerPage(this);
  stack_->addWidget(spinnerPage_);

  messagePage_ = new QWidget(this);
  auto* column = new QVBoxLayout(messagePage_);
  column->setSpacing(12);
  column->addStretch(1);
  message_ = centred(messagePage_);
  message_->setObjectName(QStringLiteral("capture_video_message"));
  column->addWidget(message_);
  messageButtons_ = new QWidget(messagePage_);
  new QHBoxLayout(messageButtons_);
  column->addWidget(messageButtons_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  stack_->addWidget(messagePage_);
  shell::noteRootView(message_);  // window tests see the no-camera state by name
}

// The reset stands in the body so that the camera goes while the other members and the child pages
// still exist; a last length report then still finds a whole object.
VideoCaptureControl::~VideoCaptureControl() {
  // A recording still running is let go with the camera; what it wrote is
  // left where it is (a stopped file was never handed over).
  camera_.reset();
}

// Can be called before or after the camera search. In the no-camera phase the button has to be
// added at once; in other phases rebuildControls() reads the new values when that phase comes.
void VideoCaptureControl::setPickInstead(QString label, std::function<void()> pick) {
  pickLabel_ = std::move(label);
  pick_ = std::move(pick);
  if (phase_ == Phase::noCamera) rebuildControls();
}

void VideoCaptureControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows must not open the camera a second time, so the flag is set before the launch and
  // never cleared.
  if (openingStarted_) return;
  openingStarted_ = true;
  launch(openCamera(), this);
}

QString VideoCaptureControl::statusText() const { return status_; }

QCoro::Task<void> VideoCaptureControl::openCamera() {
  QPointer<VideoCaptureControl> self(this);
  try {
    // A missing facility counts as an empty list and ends in noCamera, where the file pick is
    // offered. A listing that throws goes to the catch below and ends in unavailable instead.
    const QStringList ids = cameras_ ? cameras_->listCameras() : QStringList();
    if (ids.isEmpty()) {
      setPhase(Phase::noCamera, QStringLiteral("Keine Kamera gefunden."));
      co_return;
    }
    camera_ = cameras_->camera(ids.first());
    VideoCamera* device = camera_.get();
    // The camera may report at a time when the control is already being taken down, hence the
    // QPointer and not `this`.
    device->onDuration = [self](qint64 ms) {
      if (self) self->onDuration(ms);
    };
    QCoro::Task<void> opening = device->open();
    co_await std::move(opening);
    // `self` lives in the coroutine's own frame and can be read even when the control is gone; no
    // member may be touched before this check.
    if (!self) co_return;
    previewPage_ = new QWidget(this);
    auto* grid = new QGridLayout(previewPage_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(camera_->createPreview(previewPage_), 0, 0);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 32);
    bottom->addStretch(1);
    timeLabel_ = new QLabel(previewPage_);
    timeLabel_->setObjectName(QStringLiteral("capture_video_time"));
    timeLabel_->setAlignment(Qt::AlignCenter);
    timeLabel_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,115); border-radius: 8px; "
                                             "padding: 2px 8px; }"));
    timeLabel_->hide();
    bottom->addWidget(timeLabel_, 0, Qt::AlignHCenter);
    recordButtons_ = new QWidget(previewPage_);
    new QHBoxLayout(recordButtons_);
    bottom->addWidget(recordButtons_, 0, Qt::AlignHCenter);
    // The same cell as the live picture: the grid lays both over each other, so time and button
    // appear on top of the picture at its lower edge.
    grid->addLayout(bottom, 0, 0);
    stack_->addWidget(previewPage_);
    // Comes after the page is built, because setPhase() shows `previewPage_` and rebuildControls()
    // puts the start button into `recordButtons_`.
    setPhase(Phase::ready);
  } catch (const std::exception& e) {
    if (!self) co_return;
    log(QStringLiteral("⚠️ Kamera (Video): ") + QString::fromUtf8(e.what()));
    camera_.reset();
    setPhase(Phase::unavailable, QStringLiteral("Kamera nicht verfügbar."));
  }
}

void VideoCaptureControl::startRecording() {
  if (phase_ != Phase::ready || !camera_) return;
  // A folder of its own per recording: what lies in it is this recording.
  recordingFolder_ = QDir(folder_).filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
  try {
    if (!QDir().mkpath(recordingFolder_)) throw std::runtime_error("the recording folder could not be made");
    // Closed to other users before the camera writes its first bytes into it.
    QFile::setPermissions(recordingFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    camera_->startRecording(recordingFolder_);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Kamera (Video): Aufnahme nicht gestartet: ") + QString::fromUtf8(e.what()));
    // The folder belongs to this attempt alone, so it can go whole, with whatever the failed start
    // left in it.
    QDir(recordingFolder_).removeRecursively();
    camera_.reset();
    setPhase(Phase::unavailable, QStringLiteral("Kamera nicht verfügbar."));
    return;
  }
  // Must precede setPhase(): rebuildControls() writes the time label from this value, and a new
  // recording has to begin at "0:00".
  elapsedMs_ = 0;
  setPhase(Phase::recording);
}

qint64 VideoCaptureControl::recordedBytes() const {
  // QDir takes an empty path for the working directory, so without this check the sizes of
  // unrelated files would be counted.
  if (recordingFolder_.isEmpty()) return 0;
  qint64 total = 0;
  for (const QFileInfo& file : QDir(recordingFolder_).entryInfoList(QDir::Files)) total += file.size();
  return total;
}

void VideoCaptureControl::onDuration(qint64 ms) {
  // Drops reports that come before startRecording() has set the phase, or after stopRecording()
  // has moved it to storing.
  if (phase_ != Phase::recording) return;
  elapsedMs_ = ms;
  if (timeLabel_) timeLabel_->setText(QStringLiteral("Aufnahme läuft · ") + clockText(ms));
  // The storage would refuse a larger file: the recording ends here.
  if (!stopping_ && recordedBytes() >= kMaxVideoBytes) {
    log(QStringLiteral("Video: Höchstgröße erreicht, die Aufnahme endet"));
    // This is a plain callback and cannot wait. The coroutine runs at once up to its first wait,
    // so the phase is already storing when the next length report arrives.
    launch(stopRecording(), this);
  }
}

QCoro::Task<void> VideoCaptureControl::stopRecording() {
  if (phase_ != Phase::recording || !camera_ || stopping_) co_return;
  QPointer<VideoCaptureControl> self(this);
  stopping_ = true;
  // Takes the stop button away before the wait, so it cannot be pressed twice.
  setPhase(Phase::storing, QStringLiteral("Video wird gespeichert …"));
  std::optional<VideoRecording> recording;
  try {
    QCoro::Task<std::optional<VideoRecording>> stopping = camera_->stopRecording();
    recording = co_await std::move(stopping);
  } catch (const std::exception& e) {
    if (!self) co_return;
    log(QStringLiteral("⚠️ Kamera (Video): Aufnahme nicht beendet: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  stopping_ = false;
  camera_.reset();  // the camera is not needed for storing or another try
  if (!recording) {
    QDir(recordingFolder_).removeRecursively();
    setPhase(Phase::unavailable, QStringLiteral("Es wurde kein Video aufgenommen."));
    co_return;
  }
  // store() reads the file through `pending_`. It stays set until a store has succeeded, which is
  // what retryStore() builds on.
  pending_ = recording;
  co_await store();
}

// Reads the file from disk again through store(). That moves the phase to storing at once, so a
// second press finds the condition no longer met.
QCoro::Task<void> VideoCaptureControl::retryStore() {
  if (phase_ != Phase::failed || !pending_) co_return;
  co_await store();
}

// Needs `pending_` to be set. The whole file is read into memory, and each way that does not end
// in a stored video leaves `pending_` and the file in place.
QCoro::Task<void> VideoCaptureControl::store() {
  QPointer<VideoCaptureControl> self(this);
  setPhase(Phase::storing, QStringLiteral("Video wird gespeichert …"));
  QFile file(pending_->path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  file.close();
  // A file that cannot be opened and an empty one look the same here: both leave `bytes` empty.
  if (bytes.isEmpty()) {
    setPhase(Phase::failed, QString::fromUtf8(kVideoStoreFailedText));
    co_return;
  }
  // Normally out of reach, as onDuration() ends a recording at 48 MiB (50331648 bytes). The 2 MiB
  // up to this limit take what is still written between the last length report and the finished
  // file.
  if (bytes.size() > 50LL * 1024 * 1024) {
    setPhase(Phase::failed, QString::fromUtf8(kVideoTooLargeText));
    co_return;
  }
  bool kept = false;
  try {
    // Without a store function `kept` stays false and the control reports a failed store.
    if (store_) {
      QCoro::Task<bool> storing = store_(std::move(bytes), pending_->extension);
      kept = co_await std::move(storing);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Video: Speichern fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (!kept) {
    // The file stays where it is for the next try.
    setPhase(Phase::failed, QString::fromUtf8(kVideoStoreFailedText));
    co_return;
  }
  // Removes the folder around the file, not just the file. This relies on startRecording() giving
  // each recording its own folder; for a file lying directly in `folder_` it would delete other
  // waiting recordings too.
  QDir(QFileInfo(pending_->path).absolutePath()).removeRecursively();
  pending_.reset();
  setPhase(Phase::stored, QStringLiteral("Video hochgeladen."));
  // Last on purpose: a receiver may close and delete the control, and nothing after this touches
  // it.
  Q_EMIT stored();
}

// Phase and text are set before the page switch and the rebuild, since both read them. Without a
// text the status is cleared, as in ready and recording.
void VideoCaptureControl::setPhase(Phase phase, QString text) {
  phase_ = phase;
  status_ = std::move(text);
  switch (phase) {
    case Phase::opening: stack_->setCurrentWidget(spinnerPage_); break;
    case Phase::ready:
    case Phase::recording:
      if (previewPage_) stack_->setCurrentWidget(previewPage_);
      break;
    // The phases without a live picture: they differ in the text and in the buttons
    // rebuildControls() adds beneath it.
    default:
      message_->setText(status_);
      stack_->setCurrentWidget(messagePage_);
      break;
  }
  rebuildControls();
}

// Empties both button rows and fills the one the phase needs, so no button of an earlier phase
// survives. Storing, stored and unavailable get none.
void VideoCaptureControl::rebuildControls() {
  QPointer<VideoCaptureControl> self(this);
  const auto clear = [](QWidget* row) {
    // `recordButtons_` is null until the camera has opened, yet the rebuild also runs for noCamera
    // and unavailable.
    if (!row) return;
    while (QLayoutItem* item = row->layout()->takeAt(0)) {
      // The rebuild often runs inside the press handler of the very button it removes; deleting
      // that button at once would destroy it under its own running signal. The layout item is ours
      // after takeAt() and is deleted directly.
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
  };
  const auto add = [](QWidget* row, QWidget* button, const char* name) {
    button->setObjectName(QString::fromLatin1(name));
    row->layout()->addWidget(button);
    shell::noteRootView(button);
  };
  clear(messageButtons_);
  clear(recordButtons_);
  if (timeLabel_) timeLabel_->setVisible(phase_ == Phase::recording);
  switch (phase_) {
    case Phase::ready: {
      ui::ButtonParams b;
      b.label = QStringLiteral("Aufnahme starten");
      b.icon = kRecordGlyph;
      b.onPressed = [self] {
        if (self) self->startRecording();
      };
      add(recordButtons_, ui::makeFilledButton(b, recordButtons_), "capture_video_start");
      break;
    }
    case Phase::recording: {
      if (timeLabel_) timeLabel_->setText(QStringLiteral("Aufnahme läuft · ") + clockText(elapsedMs_));
      ui::ButtonParams b;
      b.label = QStringLiteral("Aufnahme beenden");
      b.icon = kStopGlyph;
      b.onPressed = [self] {
        if (self) launch(self->stopRecording(), self.data());
      };
      add(recordButtons_, ui::makeFilledButton(b, recordButtons_), "capture_video_stop");
      break;
    }
    case Phase::failed: {
      ui::ButtonParams b;
      b.label = QStringLiteral("Erneut versuchen");
      b.icon = kRetryGlyph;
      b.onPressed = [self] {
        if (self) launch(self->retryStore(), self.data());
      };
      add(messageButtons_, ui::makeFilledButton(b, messageButtons_), "capture_video_retry");
      break;
    }
    case Phase::noCamera:
      if (pick_) {
        ui::ButtonParams b;
        b.label = pickLabel_;
        b.icon = kUploadGlyph;
        // The pick runs from the event loop, after the press handler has returned, so it may close
        // the control. `self` is checked again then, as the control can vanish in between.
        b.onPressed = [self] {
          if (self)
            QMetaObject::invokeMethod(self.data(), [self] { if (self && self->pick_) self->pick_(); },
                                      Qt::QueuedConnection);
        };
        add(messageButtons_, ui::makeOutlineButton(b, messageButtons_), "capture_video_pick_instead");
      }
      break;
    default: break;
  }
}

}  // namespace tolvane::capture
