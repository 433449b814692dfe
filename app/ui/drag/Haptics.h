#pragma once
// Haptic pulses on touch devices. The desktop has no actuator, so the
// process-wide instance does nothing until a platform or a test installs
// another one. UI thread only.

namespace tolvane::ui {

enum class HapticKind { mediumImpact, selectionClick };

// A touch that became a long press, and a touch drag that began.
inline constexpr HapticKind kLongPressPulse = HapticKind::mediumImpact;
inline constexpr HapticKind kDragStartPulse = HapticKind::selectionClick;

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void pulse(HapticKind kind) = 0;
};

// The installed haptics (a silent one by default).
Haptics& haptics();
// Installs `h` (not owned; null puts the silent one back).
void setHaptics(Haptics* h);

}  // namespace tolvane::ui
