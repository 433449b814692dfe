/*
 * Gets the animation from the player module's entry function.
 */
#include "help/centre/LottieAnimation.h"

#include "core/ProgramModule.h"

#include "LottieModuleLocation.h"

namespace tolvane::help {

std::unique_ptr<LottieAnimation> loadWhiteLottieAnimation(const QByteArray& json) {
  // Looked up at the first call only; a failed lookup is kept too, so every later call returns
  // null.
  static const auto entry = reinterpret_cast<LottieModuleEntry>(
      programModuleEntry(TOLVANE_LOTTIE_MODULE_FILE, TOLVANE_LOTTIE_MODULE_BUILD_PATH, "tolvane_white_lottie"));
  if (!entry) return nullptr;
  return std::unique_ptr<LottieAnimation>(entry(kLottieModuleInterface, json.constData(), std::size_t(json.size())));
}

}  // namespace tolvane::help
