// The hint chime on Qt Multimedia: a module of its own, loaded at the first
// chime (help/hints/TolSoundPlayer.cpp), that uses only Qt's functions.
#include "help/hints/HintChime.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace tolvane::help {

namespace {

class SoundEffectChime final : public HintChime {
 public:
  SoundEffectChime(const QString& file, float volume) {
    effect_.setAudioDevice(QMediaDevices::defaultAudioOutput());
    effect_.setSource(QUrl::fromLocalFile(file));
    effect_.setVolume(volume);
  }
  bool play() override {
    effect_.stop();
    effect_.play();
    return effect_.status() != QSoundEffect::Error;
  }

 private:
  QSoundEffect effect_;
};

class SoundEffects final : public HintChimeModule {
 public:
  bool hasAudioOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
  HintChime* createChime(const QString& file, float volume) const override { return new SoundEffectChime(file, volume); }
};

}  // namespace

}  // namespace tolvane::help

extern "C" __attribute__((visibility("default"))) const tolvane::help::HintChimeModule* tolvane_hint_chime_module(
    int version) {
  if (version != tolvane::help::kHintChimeModuleInterface) return nullptr;
  static const tolvane::help::SoundEffects effects;
  return &effects;
}
