#include "ui/theme/Motion.h"

#include <QPointF>

#include <dlfcn.h>

#include <future>
#include <mutex>

namespace tolvane::ui {

namespace {
std::optional<bool>& overrideValue() {
  static std::optional<bool> v;
  return v;
}
bool& settingValue() {
  static bool v = false;
  return v;
}

// GLib's GSettings through the library Qt already loads on GNOME desktops;
// looked up at run time so the build needs no GLib headers. The schema is
// checked first: g_settings_new aborts the process on a missing schema.
bool readGnomeAnimationsDisabled() {
  void* gio = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (!gio) return false;
  using SourceDefault = void* (*)();
  using Lookup = void* (*)(void*, const char*, int);
  using SchemaHasKey = int (*)(void*, const char*);
  using SchemaUnref = void (*)(void*);
  using SettingsNew = void* (*)(const char*);
  using GetBoolean = int (*)(void*, const char*);
  using ObjectUnref = void (*)(void*);
  auto sourceDefault = reinterpret_cast<SourceDefault>(dlsym(gio, "g_settings_schema_source_get_default"));
  auto lookup = reinterpret_cast<Lookup>(dlsym(gio, "g_settings_schema_source_lookup"));
  auto hasKey = reinterpret_cast<SchemaHasKey>(dlsym(gio, "g_settings_schema_has_key"));
  auto schemaUnref = reinterpret_cast<SchemaUnref>(dlsym(gio, "g_settings_schema_unref"));
  auto settingsNew = reinterpret_cast<SettingsNew>(dlsym(gio, "g_settings_new"));
  auto getBoolean = reinterpret_cast<GetBoolean>(dlsym(gio, "g_settings_get_boolean"));
  auto objectUnref = reinterpret_cast<ObjectUnref>(dlsym(gio, "g_object_unref"));
  bool disabled = false;
  if (sourceDefault && lookup && hasKey && schemaUnref && settingsNew && getBoolean && objectUnref) {
    static const char* kSchema = "org.gnome.desktop.interface";
    static const char* kKey = "enable-animations";
    void* source = sourceDefault();
    void* schema = source ? lookup(source, kSchema, 1) : nullptr;
    if (schema) {
      const bool present = hasKey(schema, kKey) != 0;
      schemaUnref(schema);
      if (present) {
        if (void* settings = settingsNew(kSchema)) {
          disabled = getBoolean(settings, kKey) == 0;
          objectUnref(settings);
        }
      }
    }
  }
  // Stays loaded: GLib does not support being unloaded.
  return disabled;
}
}  // namespace

namespace {
// The one read of the process: begun on its own thread or, without that, by
// the first caller, whom every later caller waits for.
std::shared_future<bool> desktopReading(bool beside) {
  static std::mutex mutex;
  static std::shared_future<bool> reading;
  std::lock_guard lock(mutex);
  if (!reading.valid()) {
    if (beside) {
      reading = std::async(std::launch::async, &readGnomeAnimationsDisabled).share();
    } else {
      std::promise<bool> here;
      reading = here.get_future().share();
      here.set_value(readGnomeAnimationsDisabled());
    }
  }
  return reading;
}
}  // namespace

void startReadingDesktopAnimations() { (void)desktopReading(true); }

bool desktopAnimationsDisabled() { return desktopReading(false).get(); }

bool reduceMotion() {
  if (overrideValue()) return *overrideValue();
  if (settingValue()) return true;
  if (qEnvironmentVariable("TOLVANE_REDUCE_MOTION") == QStringLiteral("1")) return true;
  return desktopAnimationsDisabled();
}

void setReduceMotionSetting(bool on) { settingValue() = on; }
void setReduceMotionOverride(std::optional<bool> value) { overrideValue() = value; }

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
  return curve;
}

int motionDuration(int ms) { return reduceMotion() ? 0 : ms; }

namespace curves {
QEasingCurve easeOutCubic() { return cubicCurve(0.215, 0.61, 0.355, 1.0); }
QEasingCurve easeInOutCubic() { return cubicCurve(0.645, 0.045, 0.355, 1.0); }
QEasingCurve standard() { return cubicCurve(0.4, 0.0, 0.2, 1.0); }
QEasingCurve overshoot() { return cubicCurve(0.175, 0.885, 0.32, 1.275); }
}  // namespace curves

}  // namespace tolvane::ui
