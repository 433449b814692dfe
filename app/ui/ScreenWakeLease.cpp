/*
 * Turns nested requests for a lit screen into one switch on and one switch back. acquire() reaches
 * the platform only when the count goes from zero to one, release() only when it returns to zero,
 * and previous_ carries the earlier state from one to the other. A throwing platform call does not
 * disturb the count.
 */
#include "ui/ScreenWakeLease.h"

#include "core/ErrorText.h"
#include "core/Log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace tolvane::ui {

namespace {

class DesktopWakeLock : public WakeLockPlatform {
 public:
  bool isOn() override { return cookie_.has_value(); }
  void setOn(bool on) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid()) return;
    if (on && !cookie_) {
      const QDBusReply<uint> reply =
          saver.call(QStringLiteral("Inhibit"), QStringLiteral("Tolvane"), QStringLiteral("Untersuchung läuft"));
      // A refused call leaves the cookie empty, so isOn() stays false and a later setOn(true) asks
      // again.
      if (reply.isValid()) cookie_ = reply.value();
    } else if (!on && cookie_) {
      saver.call(QStringLiteral("UnInhibit"), *cookie_);
      cookie_.reset();
    }
  }

 private:
  std::optional<uint> cookie_;
};

}  // namespace

std::unique_ptr<WakeLockPlatform> desktopWakeLock() { return std::make_unique<DesktopWakeLock>(); }

ScreenWakeLease::ScreenWakeLease(std::unique_ptr<WakeLockPlatform> platform) : platform_(std::move(platform)) {}

ScreenWakeLease& ScreenWakeLease::instance() {
  static ScreenWakeLease* lease = new ScreenWakeLease(desktopWakeLock());  // lives for the whole run
  return *lease;
}

void ScreenWakeLease::acquire() {
  ++holders_;
  if (holders_ != 1) return;
  try {
    previous_ = platform_->isOn();
  } catch (...) {
    previous_ = false;
  }
  // isOn() is a virtual call that may run release(); with no holder left, switching on here would
  // leave a lock that nobody gives back.
  if (holders_ <= 0) return;
  try {
    platform_->setOn(true);
  } catch (...) {
    log(QStringLiteral("⚠️ Bildschirm wach halten fehlgeschlagen: ") + errorText(std::current_exception()));
    // The screen then sleeps as the system decides; the lease is held all the same.
  }
}

void ScreenWakeLease::release() {
  // A surplus release is ignored: the count stays at zero, and the next acquire() is again the
  // first.
  if (holders_ <= 0) return;
  --holders_;
  if (holders_ > 0) return;
  try {
    platform_->setOn(previous_.value_or(false));
  } catch (...) {
    log(QStringLiteral("⚠️ Bildschirm-Einstellung nicht zurückgesetzt: ") + errorText(std::current_exception()));
    // The platform keeps the setting it has; nothing is left to undo.
  }
  previous_.reset();
}

}  // namespace tolvane::ui
