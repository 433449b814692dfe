/*
 * Keeps one process-wide set of guide hooks; installing replaces the whole set, and readers get a
 * reference to it.
 */
#include "shell/scaffold/ScaffoldGuide.h"

namespace tolvane::shell {

namespace {

ScaffoldGuideHooks& installedHooks() {
  static ScaffoldGuideHooks hooks;
  return hooks;
}

}  // namespace

void installScaffoldGuideHooks(ScaffoldGuideHooks hooks) { installedHooks() = std::move(hooks); }

const ScaffoldGuideHooks& scaffoldGuideHooks() { return installedHooks(); }

}  // namespace tolvane::shell
