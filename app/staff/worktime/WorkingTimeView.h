#pragma once
// The working-time month view of one person: the month switcher, the four
// summary cards, the close banner, the day table (week headers, the day's
// bar on 07:00–19:00, time, break, hours and origin) and the day editor
// that records a day by hand or restores the computed value. UI thread only.

#include "staff/worktime/WorkingTimeViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tolvane::staff {

// The day's bar on 07:00–19:00 (minute 420 to 1140), 10 high.
class WorkingTimeDayBar : public QWidget {
 public:
  WorkingTimeDayBar(const WorkingTimeDay& day, QColor accent, QWidget* parent = nullptr);
  // The bar's pixels within the track of `width`, none for an empty track.
  static std::optional<std::pair<double, double>> barSpan(const WorkingTimeDay& day, double width);
  QSize sizeHint() const override { return {160, 10}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  WorkingTimeDay day_;
  QColor accent_;
};

struct WorkingTimeDayEditResult {
  WorkingTimeKind kind = WorkingTimeKind::work;
  std::optional<TimeOfDay> start;
  std::optional<TimeOfDay> end;
  int breakMinutes = 0;
  QString note;
  bool reset = false;
};

// The day editor's body and rules ("Arbeit", "Frei", "Urlaub", "Krank").
class WorkingTimeDayEditor : public QWidget {
  Q_OBJECT
 public:
  WorkingTimeDayEditor(WorkingTimeDay day, WorkingTimeKind kind, std::optional<QString> note, QWidget* parent = nullptr);
  WorkingTimeKind kind() const { return kind_; }
  bool allDay() const { return allDay_; }
  bool timesEditable() const;
  bool timesInvalid() const;
  int previewMinutes() const;
  QString bottomLine() const;
  QStringList breakChipLabels() const;
  // The result of "Speichern"; none while the times are invalid.
  std::optional<WorkingTimeDayEditResult> result() const;

  void setKind(WorkingTimeKind kind);
  void setAllDay(bool allDay);
  void setStart(std::optional<TimeOfDay> t);
  void setEnd(std::optional<TimeOfDay> t);
  void setBreak(int minutes);
  void takeAppointmentSpan();

 private:
  void rebuild();
  QCoro::Task<void> pickTime(bool start);
  WorkingTimeDay day_;
  WorkingTimeKind kind_;
  std::optional<TimeOfDay> start_;
  std::optional<TimeOfDay> end_;
  int break_ = 0;
  bool allDay_ = true;
  QString note_;
  QWidget* content_ = nullptr;
};

// "Von Hand erfasst", "Vorläufig, es können noch Termine kommen", …
QString workingTimeOriginDescription(const WorkingTimeDay& day);

// Shows the editor for the day and hands its result to the state holder.
QCoro::Task<void> openWorkingTimeDayEditor(QWidget* context, QPointer<WorkingTimeViewModel> viewModel, WorkingTimeDay day);

class WorkingTimeView : public QWidget {
  Q_OBJECT
 public:
  explicit WorkingTimeView(WorkingTimeViewModel* viewModel, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  // 0 below 620, 1 below 1000, 2 from 1000: the columns and cards shown.
  static int widthBand(int width) { return width >= 1000 ? 2 : width >= 620 ? 1 : 0; }
  QPointer<WorkingTimeViewModel> viewModel_;
  QWidget* content_ = nullptr;
  int band_ = -1;
};

}  // namespace tolvane::staff
