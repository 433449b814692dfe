/*
 * Keeps one process-wide pointer that is never null, so callers can pulse without checking what is
 * installed.
 */
#include "ui/drag/Haptics.h"

namespace tolvane::ui {

namespace {

class SilentHaptics : public Haptics {
 public:
  void pulse(HapticKind) override {}
};

SilentHaptics silent;
Haptics* installed = &silent;

}  // namespace

Haptics& haptics() { return *installed; }
void setHaptics(Haptics* h) { installed = h ? h : &silent; }

}  // namespace tolvane::ui
