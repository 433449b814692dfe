#pragma once
// The hint chime's sound effect on Qt Multimedia, from a module of the
// program's own loaded at the first chime (Qt Multimedia, with PulseAudio
// and its codecs, is not linked into the program, whose every start would
// load it). The module gets the file and the volume as plain values; the
// checks and their log lines stay with TolSoundPlayer. UI thread only.

#include <QString>

namespace tolvane::help {

class HintChime {
 public:
  virtual ~HintChime() = default;
  // Starts the chime from its beginning; false when it cannot be loaded.
  virtual bool play() = 0;
};

class HintChimeModule {
 public:
  virtual ~HintChimeModule() = default;
  virtual bool hasAudioOutput() const = 0;
  // The chime of `file` on the default output at `volume`, mixing with
  // other sound; the caller owns it.
  virtual HintChime* createChime(const QString& file, float volume) const = 0;
};

// The module's effects, loaded at the first call; null when the module is
// missing or of another build (the cause logged).
const HintChimeModule* hintChimeModule();

// The module's one function, `tolvane_hint_chime_module(version)`.
inline constexpr int kHintChimeModuleInterface = 1;
using HintChimeModuleEntry = const HintChimeModule* (*)(int version);

}  // namespace tolvane::help
