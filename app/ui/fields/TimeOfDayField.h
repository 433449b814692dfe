#pragma once
// A compact input for a time of day ("HH:mm"), used in pairs for a time
// range. Typing "7", "730", "7:30" or "07.30" means 07:30 once the field is
// committed (Enter or leaving it); the change handler decides whether the
// new time is accepted, and a refused or unreadable text reverts to the
// current time. UI thread only.

#include "core/DateTime.h"

#include <QLineEdit>

#include <functional>
#include <optional>

namespace tolvane::ui {

// "." read as ":", then ^(\d{1,2})(?::?(\d{2}))?$ with hour <= 23 and
// minute < 60; anything else is no time.
std::optional<TimeOfDay> parseTimeOfDayInput(const QString& text);
// "07:05".
QString timeOfDayText(TimeOfDay time);

class TimeOfDayField : public QLineEdit {
  Q_OBJECT
 public:
  // `onChanged` receives a new, different time and answers whether it is
  // accepted; the label names the field for assistive tools.
  TimeOfDayField(TimeOfDay current, std::function<bool(TimeOfDay)> onChanged, const QString& label,
                 QWidget* parent = nullptr);

  TimeOfDay time() const { return current_; }
  // Shows a time set from outside (no handler call).
  void setTime(TimeOfDay time);
  // Reads the text as the commit on Enter or focus loss does; true when the
  // time changed.
  bool commit();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void restyle(bool focused);

  TimeOfDay current_;
  std::function<bool(TimeOfDay)> onChanged_;
};

}  // namespace tolvane::ui
