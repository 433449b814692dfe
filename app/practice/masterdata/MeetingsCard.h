#pragma once
// The practice's weekly team meetings on the tab "Stammdaten": the card
// listing them by weekday and start, and the dialog that creates or edits
// one. During a meeting every therapist counts as unavailable; the card
// itself writes nothing (the page view model's operations do). UI thread
// only.

#include "core/DateTime.h"
#include "model/Staff.h"
#include "ui/feedback/TextController.h"
#include "ui/page/ListTableRows.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvane::ui {
class ListTableRow;
}

namespace tolvane::practice {

// "Montag" … "Sonntag" by weekday (0 = Monday); the short form is the first two letters.
QString meetingWeekdayName(int weekday);
QString meetingWeekdayShort(int weekday);
// The first date from `today` on (today included) that falls on the weekday.
QDate nextDateOfWeekday(int weekday, QDate today);
// Black on a colour whose relative luminance is above 0.45, else white.
QColor contrastingTextColor(const QColor& color);
// By weekday, then by start.
QList<TherapistMeeting> sortedMeetings(QList<TherapistMeeting> meetings);
// "12:00–13:00".
QString meetingSlotText(const TherapistMeeting& meeting);
// The title, or "Meeting" when it is empty.
QString meetingTitleText(const TherapistMeeting& meeting);
// "Meeting erstellt — im Kalender ab Dienstag, 16.12.2025."
QString meetingCreatedText(int weekday, QDate today);

struct MeetingDraft {
  QString title;  // trimmed
  int weekday = 0;
  TimeOfDay start{9, 0};
  TimeOfDay end{10, 0};
};

// The dialog's body: title, the weekday chips, "Von" and "Bis".
class MeetingDialogBody : public QWidget {
  Q_OBJECT
 public:
  // `pickTime` shows the time picker (unset: the kit's 24-hour picker).
  using PickTime = std::function<QCoro::Task<std::optional<QTime>>(QWidget*, QTime)>;
  MeetingDialogBody(const std::optional<TherapistMeeting>& meeting, QColor color, PickTime pickTime = {},
                    QWidget* parent = nullptr);

  ui::TextController& titleController() { return title_; }
  MeetingDraft draft() const;
  void setWeekday(int weekday);
  void setStart(TimeOfDay t);
  void setEnd(TimeOfDay t);
  // Picks "Von" (false) or "Bis" (true) with the picker.
  QCoro::Task<void> pick(bool end);
  // A meeting whose end is not after its start blocks nothing: not saved.
  bool canSave() const { return end_.minutesOfDay() > start_.minutesOfDay(); }
  QPushButton* weekdayChip(int weekday) const { return chips_.value(weekday); }
  // Told whenever canSave() may have changed.
  std::function<void(bool)> onValidityChanged;

 private:
  void refresh();
  ui::TextController title_;
  int weekday_ = 0;
  TimeOfDay start_{9, 0};
  TimeOfDay end_{10, 0};
  QColor color_;
  PickTime pickTime_;
  QList<QPushButton*> chips_;
  QLabel* startText_ = nullptr;
  QLabel* endText_ = nullptr;
};

// The dialog's answer on confirm; none when cancelled.
QCoro::Task<std::optional<MeetingDraft>> showMeetingDialog(QWidget* context, QColor color,
                                                           std::optional<TherapistMeeting> meeting);

struct MeetingsCardParams {
  QList<TherapistMeeting> meetings;
  QColor color;
  std::function<void(MeetingDraft)> onCreate;
  std::function<void(TherapistMeeting)> onUpdate;
  std::function<void(TherapistMeeting)> onDelete;
  // Shows the dialog (unset: showMeetingDialog).
  std::function<QCoro::Task<std::optional<MeetingDraft>>(QWidget*, QColor, std::optional<TherapistMeeting>)> ask;
};

class MeetingsCard : public QWidget {
  Q_OBJECT
 public:
  explicit MeetingsCard(MeetingsCardParams params, QWidget* parent = nullptr);
  void setMeetings(QList<TherapistMeeting> meetings);
  QList<ui::ListTableRow*> rows() const { return rows_.rows(); }
  QLabel* emptyText() const { return empty_; }
  QWidget* createButton() const { return create_; }
  // What a tap on a row and on "Meeting erstellen" run.
  QCoro::Task<void> editMeeting(TherapistMeeting meeting);
  QCoro::Task<void> createMeeting();

 private:
  void rebuild();
  MeetingsCardParams params_;
  ui::ListTableRows rows_;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* create_ = nullptr;
};

}  // namespace tolvane::practice
