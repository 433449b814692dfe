#pragma once
// The working-hours editor ("Arbeitszeiten · <name>"): the rhythm of one,
// two or three weeks, a week entered as free text, single windows added
// ("Zeit erstellen") and removed per day, the week sums, and the save that
// hands the plan to the detail page's state holder. Windows of weeks beyond
// the chosen rhythm stay until the save drops them (after asking). Closing
// with changes asks first. The questions, the time dialog and the warnings
// are hooks, so that the editor's decisions run without a window. UI
// thread only.

#include "staff/WorkingHoursPlan.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::ui {
class SegmentedChoice;
}

namespace tolvane::staff {

struct WorkingHoursEditorParams {
  QString fullName;
  QColor color;
  QColor darkColor;
  bool showWeekends = false;
  int rotationWeeks = 1;  // the stored count (absent = 1)
  WorkingHoursPlan plan;
  int currentWeekIndex = 0;
  // Stores the plan with the count; true when stored (it shows its own toasts).
  std::function<QCoro::Task<bool>(WorkingHoursPlan plan, int rotationWeeks)> save;
  // Records the free text (not awaited).
  std::function<void(QString source, QString input)> logInput;
  // The moment the free text is read against.
  std::function<DateTime()> now;
};

class WorkingHoursEditor : public QWidget {
  Q_OBJECT
 public:
  struct Hooks {
    // A question: title, text, confirm label; true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirmLabel)> ask;
    // The "Zeit erstellen" dialog of a weekday: a window or none.
    std::function<QCoro::Task<std::optional<TimeWindow>>(QString weekdayName)> pickWindow;
    std::function<void(QString text)> warn;
    // Closes the editor's frame.
    std::function<void()> close;
  };

  explicit WorkingHoursEditor(WorkingHoursEditorParams params, QWidget* parent = nullptr);
  Hooks& hooks() { return hooks_; }

  int rotationWeeks() const { return rotationWeeks_; }
  const WorkingHoursPlan& plan() const { return plan_; }
  int targetWeek() const { return targetWeek_; }
  bool isSaving() const { return saving_; }
  bool hasChanges() const;

  // Option i of the rhythm: i + 1 weeks; the free-text week is clamped.
  void chooseRhythm(int option);
  void chooseTargetWeek(int weekIndex);
  // Adds the window to the day unless it overlaps one there (then a warning).
  bool addWindowTo(int weekIndex, int weekday, const TimeWindow& window);
  void removeWindow(int weekIndex, int weekday, int position);

  QCoro::Task<void> addTime(int weekIndex, int weekday);
  // Reads the text into the free-text week, asking before days lose times.
  QCoro::Task<void> submitFreeText(QString text);
  // Asks before dropping weeks with windows, then stores; closes on success.
  QCoro::Task<bool> save();
  // Closing other than by a save: asks first while there are changes.
  QCoro::Task<void> requestClose();

 Q_SIGNALS:
  void savingChanged(bool saving);

 private:
  void rebuildWeeks();
  QWidget* dayColumn(int weekIndex, int weekday);
  void setSaving(bool saving);

  WorkingHoursEditorParams params_;
  Hooks hooks_;
  int rotationWeeks_;
  WorkingHoursPlan plan_;
  QString openingSignature_;
  int targetWeek_ = 0;
  bool saving_ = false;
  bool closing_ = false;
  ui::SegmentedChoice* rhythm_ = nullptr;
  QWidget* rhythmNote_ = nullptr;
  QWidget* targetRow_ = nullptr;
  QVBoxLayout* weeksHost_ = nullptr;
};

// "Zeit erstellen · <weekday>": start and end (08:00 and 18:00 at first),
// each picked in the time picker; "Erstellen" does nothing while they are
// equal. The window, or none.
QCoro::Task<std::optional<TimeWindow>> showAddTimeDialog(QWidget* context, QString weekdayName, QColor color,
                                                         QColor darkColor);

// Opens the editor over the context's window and waits until it closes.
QCoro::Task<void> showWorkingHoursEditor(QWidget* context, WorkingHoursEditorParams params,
                                         std::function<void(QString)> warn);

}  // namespace tolvane::staff
