#pragma once
// Keeps the display on while screens that need it are open: one shared,
// reference-counted lease on the platform's screen wake lock. The first
// lease notes whether the lock was on and switches it on; the last one given
// back returns it to that state. The desktop's lock is the session bus's
// org.freedesktop.ScreenSaver Inhibit/UnInhibit; without a session bus the
// lease does nothing.

#include <QString>

#include <memory>
#include <optional>

namespace tolvane::ui {

class WakeLockPlatform {
 public:
  virtual ~WakeLockPlatform() = default;
  virtual bool isOn() = 0;       // may throw; a failure counts as off
  virtual void setOn(bool on) = 0;  // may throw; failures are ignored
};

// The desktop's screen saver over the session bus. It cannot be asked
// whether another program holds the lock, so "on" is this program's own
// inhibit cookie.
std::unique_ptr<WakeLockPlatform> desktopWakeLock();

class ScreenWakeLease {
 public:
  explicit ScreenWakeLease(std::unique_ptr<WakeLockPlatform> platform);
  // The one lease of the run, on the desktop's lock.
  static ScreenWakeLease& instance();

  void acquire();
  void release();
  int holders() const { return holders_; }

 private:
  std::unique_ptr<WakeLockPlatform> platform_;
  int holders_ = 0;
  std::optional<bool> previous_;
};

}  // namespace tolvane::ui
