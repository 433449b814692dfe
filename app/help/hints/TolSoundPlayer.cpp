/*
 * Plays the chime through a module that is looked up only when the first sound is due. A missing
 * file, module or audio output sets a flag, and every later call then returns at once. Otherwise
 * the effect made on the first call is kept and reused.
 */
#include "help/hints/TolSoundPlayer.h"

#include "core/Log.h"
#include "core/ProgramModule.h"
#include "help/hints/HintChime.h"
#include "ui/theme/Assets.h"

#include <QFileInfo>

#include "HintChimeModuleLocation.h"

namespace tolvane::help {

const HintChimeModule* hintChimeModule() {
  // The static keeps the first lookup's result, null included, so the lookup runs once per
  // process.
  static const HintChimeModule* const module =
      programModuleInterface<HintChimeModule>(TOLVANE_HINT_CHIME_MODULE_FILE, TOLVANE_HINT_CHIME_MODULE_BUILD_PATH,
                                              "tolvane_hint_chime_module", kHintChimeModuleInterface);
  return module;
}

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
    const HintChimeModule* module = hintChimeModule();
    if (!module) {
      unavailable_ = true;  // the loader logged why
      return;
    }
    if (!module->hasAudioOutput()) {
      unavailable_ = true;
      log(QStringLiteral("TolSoundPlayer: Audio-Kontext nicht gesetzt: kein Audioausgang"));
      return;
    }
    // The chime mixes with other sound and keeps to the default output.
    effect_.reset(module->createChime(file_, 0.6f));
  }
  // A failed play leaves the flag alone, so the next call tries the same effect again.
  if (!effect_->play()) log(QStringLiteral("TolSoundPlayer: Ton nicht abgespielt: Fehler beim Laden"));
}

}  // namespace tolvane::help
