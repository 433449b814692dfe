#pragma once
// The roster page of one therapist ("Dienstplan – <name>"): the dated
// entries with their shifts, the day editor ("Eintrag erstellen" /
// "Eintrag bearbeiten"), the roster entered as free text, and the save that
// asks about booked appointments the roster leaves out and then replaces
// all the therapist's shift rows. The page works on the rows it was opened
// with; two pages saving the same roster overwrite each other, the last
// save winning. UI thread only.

#include "staff/ShiftRoster.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace tolvane {
class AbsenceService;
class ChildTableRepository;
class HandoverPrompts;
class ServiceLocator;
namespace ui {
class TextController;
}
}  // namespace tolvane

namespace tolvane::staff {

struct ShiftScheduleState {
  ShiftsPerDate shiftsPerDate;
  // The free text as typed and as last applied: typing alone is an unsaved
  // change the page shows.
  QString typedText;
  QString lastAppliedText;
  bool operator==(const ShiftScheduleState&) const = default;
};

// What the roster's save needs, handed over by the therapist page.
struct ShiftScheduleSources {
  ChildTableRepository* children = nullptr;
  std::shared_ptr<AbsenceService> absences;
  std::function<std::shared_ptr<HandoverPrompts>(QWidget* page)> handoverPrompts;
  std::function<qint64()> officeId;
  std::function<QDate()> today;
};

class ShiftScheduleViewModel : public ui::BaseViewModel<ShiftScheduleState> {
  Q_OBJECT
 public:
  ShiftScheduleViewModel(ShiftScheduleSources sources, TherapistWithDetails therapist, ServiceLocator& locator);

  const TherapistWithDetails& therapist() const { return therapist_; }
  ui::TextController* freeText() const { return freeText_; }
  QList<QDate> sortedDates() const { return state().shiftsPerDate.keys(); }
  QString changeSignature() const { return rosterSignature(state().shiftsPerDate); }
  bool hasUnsavedChanges() const;
  QDate defaultNewShiftDate() const;

  void applyDay(QDate day, QList<TimeWindow> windows, std::optional<QDate> openedFor);
  void removeDay(QDate day);
  void applyFreeText(const QString& text);
  // True when the rows were stored; shows its own toasts.
  QCoro::Task<bool> save();

 private:
  ShiftScheduleSources sources_;
  TherapistWithDetails therapist_;
  ui::TextController* freeText_;
  QString openingSignature_;
};

struct ShiftDayEditorParams {
  QColor color;
  QColor darkColor;
  QDate date;
  bool editing = false;
  QList<TimeWindow> windows;
  ShiftsPerDate otherDates;
  QDate today;
};

// The day editor's body: date, "Von Tag übernehmen", the day's shifts and a
// new shift by start and end (08:00 and 18:00 at first).
class ShiftDayEditor : public QWidget {
  Q_OBJECT
 public:
  explicit ShiftDayEditor(ShiftDayEditorParams params, QWidget* parent = nullptr);
  QDate date() const { return date_; }
  const QList<TimeWindow>& windows() const { return windows_; }
  TimeOfDay start() const { return start_; }
  TimeOfDay end() const { return end_; }
  bool canAdd() const { return start_ != end_; }
  QString overlapMessage() const;

  void setDate(const QDate& date);
  // A picked start (the end follows when earlier) or end (the start follows).
  void pickStart(TimeOfDay t);
  void pickEnd(TimeOfDay t);
  void copyFrom(const QDate& other);
  void removeWindow(int position);
  // "Schicht erstellen": false (and the overlap message for 2 s) on an overlap.
  bool addShift();

 private:
  void rebuild();
  QCoro::Task<void> chooseDate();
  QCoro::Task<void> chooseTime(bool start);
  ShiftDayEditorParams params_;
  QDate date_;
  QList<TimeWindow> windows_;
  TimeOfDay start_{8, 0};
  TimeOfDay end_{18, 0};
  QWidget* content_ = nullptr;
  QLabel* overlap_ = nullptr;
  QTimer* overlapTimer_ = nullptr;
};

// "Eintrag erstellen" / "Eintrag bearbeiten": the chosen date and the
// day's windows on "Speichern", none otherwise.
QCoro::Task<std::optional<std::pair<QDate, QList<TimeWindow>>>> showShiftDayEditor(QWidget* context,
                                                                                  ShiftDayEditorParams params);

// The roster page over the context's window until it closes.
QCoro::Task<void> showShiftSchedule(QWidget* context, ShiftScheduleSources sources, TherapistWithDetails therapist,
                                    ServiceLocator& locator);

}  // namespace tolvane::staff
