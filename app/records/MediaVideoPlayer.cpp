/*
 * Drives a VideoPlayback from the video module and turns what it reports into a picture, a control
 * bar or an error view. setVideoBytes writes the bytes to a temporary file on a worker thread and
 * then calls setSource, which resets the state and hands the file to the player. From there
 * control comes back through the player's callbacks: they set frame_, initialised_ and error_, and
 * both refreshControls and paintEvent derive what is shown from these flags. The temporary file
 * belongs to the widget, so the player has to let go of it before dropCopy deletes it.
 * VideoProgressBar borrows the same player, reads it while painting and seeks on it directly.
 */
#include "records/MediaVideoPlayer.h"

#include "records/VideoModule.h"
#include "shell/ViewLog.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::records {

namespace {

constexpr ui::IconGlyph kPlay{0xE037};
constexpr ui::IconGlyph kPause{0xE034};
constexpr ui::IconGlyph kVolumeOff{0xE04F};
constexpr ui::IconGlyph kVolumeUp{0xE050};
constexpr ui::IconGlyph kError{0xE000};

const QString kUnreadable = QStringLiteral(
    "Dieses Video lässt sich nicht abspielen: die Datei ist beschädigt oder in einem Format, das nicht gelesen werden kann.");

QString glyph(ui::IconGlyph icon) { return QString::fromUcs4(&icon.codePoint, 1); }

QPushButton* controlButton(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  // The icon font goes into the button's own sheet: under the application's
  // style sheet a sheet without a font gives the button the text font back,
  // which holds none of the icon glyphs (a box would show).
  b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; "
                                  "font-family: '%1'; font-size: 24px; }")
                       .arg(ui::iconFontFamily(kPlay.style)));
  b->setFont(ui::iconFont(kPlay.style, 24));
  return b;
}

QPushButton* speedChip(const QString& label, const QString& name, QWidget* parent) {
  auto* chip = new QPushButton(label, parent);
  chip->setObjectName(name);
  chip->setCursor(Qt::PointingHandCursor);
  return chip;
}

// Rewrites the whole sheet on each call, so a chip never keeps part of its former look. The first
// arg() fills %1 with text that holds no % marker, so the second lands on %2: a chosen chip gets
// the 0.24 white background and weight 700. The "chosen" property holds the same state in a form
// that can be read without parsing the sheet.
void styleChip(QPushButton* chip, bool chosen) {
  chip->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 12px; padding: 4px 12px; "
                                     "background: %1; font-weight: %2; }")
                          .arg(chosen ? QStringLiteral("rgba(255,255,255,0.24)") : QStringLiteral("transparent"))
                          .arg(chosen ? 700 : 400));
  chip->setProperty("chosen", chosen);
}

}  // namespace

// A position of 15000 in a duration of 60000 gives 0.25. An unknown or zero duration gives 0
// instead of a division by zero, and a position past the end is held at 1.
double videoPlayedShare(qint64 position, qint64 duration) {
  if (duration <= 0 || position <= 0) return 0;
  return std::clamp(double(position) / double(duration), 0.0, 1.0);
}

// The inverse of videoPlayedShare for a tap: x = 75 on a width of 300 is a quarter, so a duration
// of 60000 gives 15000. An x left of the bar gives 0 and one right of it gives the full duration,
// which matters for drags that leave the widget.
qint64 videoSeekPosition(double x, double width, qint64 duration) {
  if (width <= 0 || duration <= 0) return 0;
  return qint64(std::llround(std::clamp(x / width, 0.0, 1.0) * double(duration)));
}

// The player tells the bar when the position or the buffered share moves.
VideoProgressBar::VideoProgressBar(VideoPlayback* player, QWidget* parent) : QWidget(parent), player_(player) {
  setObjectName(QStringLiteral("video-progress"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(22);
}

void VideoProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The track keeps 8 px free on both sides: a 200 px wide widget has a track from 8 to 192. Below
  // 16 px the width is held at 0, as a negative one would turn the rectangle inside out.
  const QRectF track(8, (height() - 6) / 2.0, std::max(0, width() - 16), 6);
  // The three layers lie on top of each other, each starting at the left edge, so their order
  // matters: the played share has to come last or the buffered one would cover it. A share of 0
  // draws nothing.
  auto layer = [&](double share, const QColor& colour) {
    if (share <= 0) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), 3, 3);
    p.fillPath(path, colour);
  };
  layer(1.0, QColor(255, 255, 255, 61));
  layer(std::clamp(double(player_->bufferProgress()), 0.0, 1.0), QColor(255, 255, 255, 97));
  layer(videoPlayedShare(player_->position(), player_->duration()), ui::primaryColor(this));
}

void VideoProgressBar::seekTo(double x) {
  // The 8 and 16 must match the track inset in paintEvent, or a tap would seek beside the point it
  // hit. With a width of 200, x = 100 gives 92 / 184, the middle of the video. A widget of 16 px
  // or less yields 0 through the width check.
  player_->setPosition(videoSeekPosition(x - 8, width() - 16, player_->duration()));
}

void VideoProgressBar::mousePressEvent(QMouseEvent* event) { seekTo(event->position().x()); }
// Without mouse tracking Qt sends move events only while a button is held, so this is a drag and
// not a hover.
void VideoProgressBar::mouseMoveEvent(QMouseEvent* event) { seekTo(event->position().x()); }

MediaVideoPlayer::MediaVideoPlayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("media-video-player"));
  setMinimumSize(320, 240);
  // The widget owns the player through player_, while progress_ holds a bare pointer to it.
  // player_ is destroyed before QWidget's destructor deletes the child widgets, so the bar must
  // not reach for the player while it is being destroyed.
  player_ = createVideoPlayback();
  // Keeps just the latest frame and asks for a repaint; paintEvent leaves it out until
  // initialised_ is set.
  player_->onFrame = [this](const QImage& image) {
    frame_ = image;
    update();
  };
  player_->onStatus = [this](VideoPlayback::Status status) {
    if (status == VideoPlayback::Status::invalid) {
      error_ = true;
      errorText_ = kUnreadable;
    } else if (status == VideoPlayback::Status::loaded) {
      // Only the first loaded status after setSource pauses the player. Without this guard a
      // repeated loaded status would stop a video that is already running.
      if (!initialised_) {
        initialised_ = true;
        // The first frame stands for the video until it plays.
        player_->pause();
      }
    }
    // At its end the player stands still by itself: nothing more to ask of it.
    refreshControls();
  };
  player_->onError = [this] {
    error_ = true;
    errorText_ = kUnreadable;
    refreshControls();
  };
  player_->onControls = [this] { refreshControls(); };

  loading_ = new ui::CircularProgress(0, std::nullopt, 4, this);
  loading_->setObjectName(QStringLiteral("video-loading"));
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("video-bar"));
  auto* column = new QVBoxLayout(bar_);
  column->setContentsMargins(8, 24, 8, 8);
  progress_ = new VideoProgressBar(player_.get(), bar_);
  // A moved position repaints the bar alone. Going through refreshControls instead would restyle
  // the chips and emit stateChanged with every step of the playback.
  player_->onProgress = [this] { progress_->update(); };
  column->addWidget(progress_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  playButton_ = controlButton(QStringLiteral("video-play"), bar_);
  connect(playButton_, &QPushButton::clicked, this, &MediaVideoPlayer::togglePlay);
  muteButton_ = controlButton(QStringLiteral("video-mute"), bar_);
  connect(muteButton_, &QPushButton::clicked, this, &MediaVideoPlayer::toggleMute);
  slowChip_ = speedChip(QStringLiteral("Zeitlupe (25%)"), QStringLiteral("video-speed-slow"), bar_);
  connect(slowChip_, &QPushButton::clicked, this, [this] { chooseSpeed(0.25); });
  normalChip_ = speedChip(QStringLiteral("Normal"), QStringLiteral("video-speed-normal"), bar_);
  connect(normalChip_, &QPushButton::clicked, this, [this] { chooseSpeed(1.0); });
  row->addWidget(playButton_);
  row->addWidget(muteButton_);
  row->addSpacing(8);
  row->addWidget(slowChip_);
  row->addWidget(normalChip_);
  row->addStretch(1);
  column->addLayout(row);
  // refreshControls touches the bar, the indicator, both buttons and both chips, so its first call
  // has to come after all of them exist.
  refreshControls();
  // Window tests find the player by its name, and see it ready when its bar shows.
  shell::noteRootView(this);
  shell::noteRootView(bar_);
}

MediaVideoPlayer::~MediaVideoPlayer() {
  // The player stops, telling nothing more, and lets go of its copy before
  // the copy goes.
  player_->onFrame = nullptr;
  player_->onStatus = nullptr;
  player_->onError = nullptr;
  player_->onControls = nullptr;
  player_->onProgress = nullptr;
  // The callbacks are cleared above because a report from stop() or from the change of source
  // would run refreshControls, which emits stateChanged from a widget already on its way out.
  player_->stop();
  player_->setSource(QUrl());
  dropCopy();
}

// The flags are cleared before the player gets the URL, so a status it reports during that call is
// not wiped afterwards. copy_ is not touched: an earlier temporary file stays until the next
// setVideoBytes or the destructor.
void MediaVideoPlayer::setSource(const QUrl& url) {
  initialised_ = false;
  error_ = false;
  errorText_.clear();
  frame_ = QImage();
  player_->setSource(url);
  refreshControls();
}

namespace {

// Writes `bytes` into a new temporary file named with `extension` (the
// decoder goes by the content, the name helps it guess); empty when that
// fails. Runs on a worker thread.
QString writeVideoCopy(const QByteArray& bytes, const QString& extension) {
  QString suffix = extension.toLower();
  // Dots and slashes are taken out because the suffix becomes part of a path: ".WebM" ends up as
  // "webm", and a slash would point into another directory. If nothing remains, "mp4" is used.
  suffix.remove(QLatin1Char('.'));
  suffix.remove(QLatin1Char('/'));
  QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tolvane-video-XXXXXX.") +
                                                     (suffix.isEmpty() ? QStringLiteral("mp4") : suffix)));
  // The QTemporaryFile is local to this function and would otherwise delete the file on return,
  // before the player could open it. From here on removing it is up to the caller, or to the
  // failure branch below.
  file.setAutoRemove(false);
  if (!file.open()) return QString();
  // write() may only fill a buffer, so a full disk can show up as late as flush(). Either failure
  // removes the partial file by hand, since automatic removal is off.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.remove();
    return QString();
  }
  file.close();
  return file.fileName();
}

}  // namespace

// Both parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller goes on at the first co_await.
QCoro::Task<void> MediaVideoPlayer::setVideoBytes(QByteArray bytes, QString extension) {
  QPointer<MediaVideoPlayer> self(this);
  if (bytes.isEmpty()) {
    showError(kUnreadable);
    co_return;
  }
  const QString copy = co_await QtConcurrent::run(&writeVideoCopy, bytes, extension);
  // The widget was destroyed while the worker wrote. Its destructor could not know this file,
  // because copy_ is set further down, so the file has to be removed here.
  if (!self) {
    if (!copy.isEmpty()) QFile::remove(copy);
    co_return;
  }
  if (copy.isEmpty()) {
    self->showError(QStringLiteral("Das Video konnte auf diesem Gerät nicht zwischengespeichert werden."));
    co_return;
  }
  // The order matters: the player releases the old file, then dropCopy deletes it, and only then
  // does copy_ take the new name. Setting copy_ first would make dropCopy delete the new file and
  // leave the old one behind.
  self->player_->setSource(QUrl());
  self->dropCopy();
  self->copy_ = copy;
  self->setSource(QUrl::fromLocalFile(copy));
}

// Clearing the name makes a second call do nothing, so the file is not removed twice.
void MediaVideoPlayer::dropCopy() {
  if (copy_.isEmpty()) return;
  QFile::remove(copy_);
  copy_.clear();
}

// error_ takes precedence over initialised_ in refreshControls and paintEvent, so this covers a
// loaded video too. The error stays until setSource clears it.
void MediaVideoPlayer::showError(const QString& reason) {
  error_ = true;
  errorText_ = reason.isEmpty() ? kUnreadable : reason;
  refreshControls();
}

bool MediaVideoPlayer::isPlaying() const { return player_->isPlaying(); }

// Sound counts as off in two independent ways, the mute flag or a volume of 0, and the icon
// follows either.
bool MediaVideoPlayer::isMuted() const { return player_->isMuted() || player_->volume() <= 0.0f; }

void MediaVideoPlayer::togglePlay() {
  // Before the loaded status, or with an error, a tap on the picture does nothing. mousePressEvent
  // relies on this check, as it calls here in those states too.
  if (!initialised_ || error_) return;
  if (isPlaying()) {
    player_->pause();
    return;
  }
  // A pause resumes where it stopped; a video at its end starts again.
  if (player_->duration() > 0 && player_->position() >= player_->duration()) player_->setPosition(0);
  player_->play();
}

void MediaVideoPlayer::toggleMute() {
  player_->setMuted(false);
  player_->setVolume(player_->volume() <= 0.0f ? 1.0f : 0.0f);
}

void MediaVideoPlayer::chooseSpeed(double speed) {
  if (speed <= 0) return;  // the player takes no standstill or reverse
  speed_ = speed;
  player_->setPlaybackRate(speed);
  refreshControls();
}

// The one place that turns the flags into visibility. Neither flag set shows the indicator,
// initialised_ alone shows the bar, and error_ hides both. stateChanged is emitted on every call,
// even if nothing changed, so a directly connected slot that calls chooseSpeed or showError would
// come straight back in here.
void MediaVideoPlayer::refreshControls() {
  const bool shown = initialised_ && !error_;
  bar_->setVisible(shown);
  loading_->setVisible(!initialised_ && !error_);
  playButton_->setText(glyph(isPlaying() ? kPause : kPlay));
  muteButton_->setText(glyph(isMuted() ? kVolumeOff : kVolumeUp));
  // The chips follow speed_, not the last click: a speed of 0.5 set from outside highlights
  // neither of them.
  styleChip(slowChip_, std::abs(speed_ - 0.25) < 1e-9);
  styleChip(normalChip_, std::abs(speed_ - 1.0) < 1e-9);
  setCursor(shown && !isPlaying() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
  Q_EMIT stateChanged();
}

void MediaVideoPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The children have no layout here and are placed by hand. The bar gets 80 px more than its
  // content asks for, and both the gradient in paintEvent and the tap area in mousePressEvent use
  // that full height. With a hint of 100 in a widget 480 high, h is 180 and the bar starts at y =
  // 300.
  const int h = bar_->sizeHint().height() + 80;
  bar_->setGeometry(0, height() - h, width(), h);
  const QSize spin = loading_->sizeHint();
  loading_->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (height() - spin.height()) / 2), spin));
}

void MediaVideoPlayer::mousePressEvent(QMouseEvent* event) {
  // The bottom bar keeps its taps; the video area toggles.
  if (bar_->isVisible() && bar_->geometry().contains(event->position().toPoint())) return;
  togglePlay();
}

void MediaVideoPlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre = rect().center();
  if (error_) {
    // The icon, and below it in words what went wrong.
    const QRectF icon(0, height() / 2.0 - 56, width(), 56);
    p.setFont(ui::iconFont(kError.style, 48));
    p.setPen(QColor(255, 255, 255, 138));
    p.drawText(icon, Qt::AlignCenter, glyph(kError));
    // The painter still holds the icon font from the glyph above, so the message needs the
    // widget's own font back. The text box starts 12 px below the icon and ends 12 px above the
    // lower edge.
    QFont font = this->font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 222));
    p.drawText(QRectF(24, icon.bottom() + 12, std::max(0, width() - 48), height() / 2.0 - 24),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, errorText_);
    return;
  }
  if (!initialised_) return;  // the loading indicator stands in (below)
  if (!frame_.isNull()) {
    // Scales the frame to the largest size that fits without distortion: 1920 x 1080 in a widget
    // of 800 x 600 becomes 800 x 450, with bands above and below.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height()),
                frame_);
  }
  // The bar's gradient: black at 87 % below to transparent above.
  const QRect bar = bar_->geometry();
  QLinearGradient shade(bar.bottomLeft(), bar.topLeft());
  shade.setColorAt(0, QColor(0, 0, 0, 222));
  shade.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(bar, shade);
  if (!isPlaying()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(centre, 40, 40);
    // The circle was drawn without a pen, but text is drawn with the pen, so it has to be set
    // again or the glyph would not appear.
    p.setPen(Qt::white);
    p.setFont(ui::iconFont(kPlay.style, 48));
    p.drawText(QRectF(centre.x() - 40, centre.y() - 40, 80, 80), Qt::AlignCenter, glyph(kPlay));
  }
}

}  // namespace tolvane::records
