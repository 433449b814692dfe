#pragma once
// The form in which a person picks the reason and the period of an
// absence: the reason, the start and end dates with optional times, its
// message while it is not complete, "Abbrechen" and "Speichern". The
// calendar's absence dialog and the staff screens' absence dialogs host
// it; the host decides what is written. UI thread only.

#include "core/DateTime.h"
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"

#include <QColor>
#include <QDate>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane {

namespace ui {
class AppButton;
class SelectFieldBase;
}

// The form's state and its rules, without widgets.
struct AbsencePeriodState {
  std::optional<AbsenceReason> reason;
  std::optional<QDate> startDate, endDate;
  std::optional<QTime> startTime, endTime;

  // A new absence starts with "Sonstiges"; a given period fills all four.
  static AbsencePeriodState initial(const std::optional<std::pair<DateTime, DateTime>>& period,
                                    const std::optional<QString>& reason);
  // The date at the time, 00:00 (start) or 23:59 (end) without one; seconds 0.
  std::optional<DateTime> start() const;
  std::optional<DateTime> end() const;
  bool valid() const;
  bool operator==(const AbsencePeriodState&) const = default;
};

// The first failing check, none when the form is valid.
std::optional<QString> absenceEditorValidationMessage(const AbsencePeriodState& state);

// The pickers' range: 1 January 2020 to 31 December of the year five years
// after `today`'s.
QDate absencePickerFirstDate();
QDate absencePickerLastDate(const QDate& today);
// The date within [first, last].
QDate clampDate(const QDate& date, const QDate& first, const QDate& last);
// Where the start and end date pickers open and what they allow.
struct DatePickerRange {
  QDate initial, first, last;
};
DatePickerRange startDatePickerRange(const AbsencePeriodState& state, const QDate& today);
DatePickerRange endDatePickerRange(const AbsencePeriodState& state, const QDate& today);

// The reason's icon: beach umbrella, sick face, school, open book, calendar
// with a cross.
ui::IconGlyph absenceReasonIcon(AbsenceReason reason);

// A tinted button with an icon and the current value; the click cursor.
class PickerButton : public QWidget {
  Q_OBJECT
 public:
  PickerButton(ui::IconGlyph icon, QString text, QColor tint, std::function<void()> onPressed,
               QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  void click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QLabel* label_ = nullptr;
  QColor tint_;
  std::function<void()> onPressed_;
};

class AbsencePeriodPicker : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    std::optional<std::pair<DateTime, DateTime>> initialPeriod;
    std::optional<QString> initialReason;
    QColor cancelColor;
    QColor accentColor;
    // Unset: today's date of the clock.
    std::function<QDate()> today;
    std::function<QTime()> timeNow;
  };
  explicit AbsencePeriodPicker(Params params, QWidget* parent = nullptr);

  const AbsencePeriodState& state() const { return state_; }
  void setState(AbsencePeriodState state);
  ui::SelectFieldBase* reasonField() const { return reason_; }
  PickerButton* startDateButton() const { return startDate_; }
  PickerButton* startTimeButton() const { return startTime_; }
  PickerButton* endDateButton() const { return endDate_; }
  PickerButton* endTimeButton() const { return endTime_; }
  QLabel* messageLabel() const { return message_; }
  ui::AppButton* saveButton() const { return save_; }
  ui::AppButton* cancelButton() const { return cancel_; }

  // The pickers, as the buttons open them.
  void pickStartDate();
  void pickEndDate();
  // The date picker of the start (or end) date, within its allowed range.
  void pickDate(bool start);
  void pickStartTime();
  void pickEndTime();
  // "Speichern": reports the period and the reason's label, then closes.
  void save();

 Q_SIGNALS:
  void saved(DateTime start, DateTime end, QString reasonLabel);
  void cancelled();

 private:
  void refresh();
  QDate today() const;
  QTime timeNow() const;
  Params params_;
  AbsencePeriodState state_;
  ui::SelectFieldBase* reason_ = nullptr;
  PickerButton* startDate_ = nullptr;
  PickerButton* startTime_ = nullptr;
  PickerButton* endDate_ = nullptr;
  PickerButton* endTime_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* actionRow_ = nullptr;
  ui::AppButton* cancel_ = nullptr;
  ui::AppButton* save_ = nullptr;
};

}  // namespace tolvane
