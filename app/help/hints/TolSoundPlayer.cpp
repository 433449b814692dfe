#include "help/hints/TolSoundPlayer.h"

#include "core/Log.h"
#include "ui/theme/Assets.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace tolvane::help {

TolSoundPlayer::TolSoundPlayer(QString file)
    : file_(file.isEmpty() ? ui::assetPath(QStringLiteral("sounds/tol_hint.wav")) : std::move(file)) {}

TolSoundPlayer::~TolSoundPlayer() = default;

void TolSoundPlayer::play() {
  if (unavailable_) return;
  if (!effect_) {
    if (!QFileInfo::exists(file_)) {
      unavailable_ = true;
      log(QStringLiteral("TolSoundPlayer: Ton nicht abgespielt: Datei fehlt"));
      return;
    }
    if (QMediaDevices::audioOutputs().isEmpty()) {
      unavailable_ = true;
      log(QStringLiteral("TolSoundPlayer: Audio-Kontext nicht gesetzt: kein Audioausgang"));
      return;
    }
    // The chime mixes with other sound and keeps to the default output.
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setAudioDevice(QMediaDevices::defaultAudioOutput());
    effect_->setSource(QUrl::fromLocalFile(file_));
    effect_->setVolume(0.6f);
  }
  effect_->stop();
  effect_->play();
  if (effect_->status() == QSoundEffect::Error) log(QStringLiteral("TolSoundPlayer: Ton nicht abgespielt: Fehler beim Laden"));
}

}  // namespace tolvane::help
