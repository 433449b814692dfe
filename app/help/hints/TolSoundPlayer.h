#pragma once
// Plays the hint chime (assets/sounds/tol_hint.wav). The sound effect is
// made on the first play (by a module loaded then, hints/HintChime.h);
// each play starts the chime from its beginning.
// Without an audio output (a headless machine, a test) nothing plays and
// the reason is logged once. UI thread only.
#include <QString>

#include <memory>

namespace tolvane::help {

class HintChime;

class TolSoundPlayer {
 public:
  explicit TolSoundPlayer(QString file = {});  // empty: the asset
  ~TolSoundPlayer();
  TolSoundPlayer(const TolSoundPlayer&) = delete;
  TolSoundPlayer& operator=(const TolSoundPlayer&) = delete;

  void play();
  QString file() const { return file_; }

 private:
  QString file_;
  std::unique_ptr<HintChime> effect_;
  bool unavailable_ = false;
};

}  // namespace tolvane::help
