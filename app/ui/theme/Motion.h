#pragma once
// Reduce motion and the kit's animation curves. Every animated component
// takes its duration through `motionDuration` (0 under reduce motion, so it
// jumps to its end) and its curve through `cubicCurve`.
#include <QEasingCurve>

#include <optional>

namespace tolvane::ui {

// True when the application's setting says so, when TOLVANE_REDUCE_MOTION=1,
// or when the desktop has switched animations off (GNOME's
// org.gnome.desktop.interface enable-animations, when that schema exists).
// A test override, when set, answers alone.
bool reduceMotion();
void setReduceMotionSetting(bool on);                       // the application's setting
void setReduceMotionOverride(std::optional<bool> value);    // tests

// The desktop's answer alone (false when unknown); read once.
bool desktopAnimationsDisabled();
// Begins that read on a thread of its own (loading the desktop's settings
// library takes about 1.5 ms); the first answer waits for it. Without it the
// first caller reads.
void startReadingDesktopAnimations();

// cubic(x1, y1, x2, y2) as in CSS; y may overshoot above 1.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);
// `ms`, or 0 under reduce motion.
int motionDuration(int ms);

namespace curves {
QEasingCurve easeOutCubic();     // cubic(0.215, 0.61, 0.355, 1.0)
QEasingCurve easeInOutCubic();   // cubic(0.645, 0.045, 0.355, 1.0)
QEasingCurve standard();         // cubic(0.4, 0.0, 0.2, 1.0)
QEasingCurve overshoot();        // cubic(0.175, 0.885, 0.32, 1.275)
}  // namespace curves

}  // namespace tolvane::ui
