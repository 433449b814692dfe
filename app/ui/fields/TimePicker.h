#pragma once
// The time-of-day picker: a 24-hour text entry "HH:mm" on the kit's dialog
// frame, in the caller's colours. UI thread only.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QTime>
#include <QWidget>

#include <optional>

class QTimeEdit;

namespace tolvane::ui {

struct TimePickerParams {
  QTime initial;
  std::optional<QColor> backgroundColor;
  std::optional<QColor> buttonColor;
};

// The body: one entry of hours and minutes.
class TimePickerBody : public QWidget {
  Q_OBJECT
 public:
  explicit TimePickerBody(const TimePickerParams& params, QWidget* parent = nullptr);
  QTimeEdit* entry() const { return entry_; }
  QTime selectedTime() const;

 private:
  QTimeEdit* entry_;
};

// The chosen time (seconds 0), none when cancelled or dismissed.
QCoro::Task<std::optional<QTime>> showAppTimePicker(QWidget* context, TimePickerParams params);

}  // namespace tolvane::ui
