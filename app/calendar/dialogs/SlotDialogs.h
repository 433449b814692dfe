#pragma once
// The dialogs that ask before the calendar creates or moves at a slot, and
// the free-slot form inside "Freier Termin". Each function shows its dialog
// over the given context, answers what was chosen or runs the caller's
// continuation; none of them writes anything. UI thread only.
//
// They sit with the calendar (not with the appointment rules, which draw
// nothing): the rules' area is below the UI kit.

#include "slotgrid/Availability.h"
#include "core/DateTime.h"
#include "model/FeatureEnums.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tolvane {

namespace ui {
class AppButton;
class FormTextField;
class TextController;
}

// The answer of "Freier Termin": the label as typed (the caller trims it;
// an empty text is no label).
struct FreeSlotLabel {
  QString label;
  bool operator==(const FreeSlotLabel&) const = default;
};

// The form of "Freier Termin": the time line, the field "Beschriftung
// (optional)" and "Abbrechen" / "Erstellen" (no initial label) or
// "Speichern" (an initial label was given, also an empty one).
class FreeSlotForm : public QWidget {
  Q_OBJECT
 public:
  FreeSlotForm(const Therapist& therapist, const DateTime& start, const DateTime& end,
               std::optional<QString> initialLabel, QWidget* parent = nullptr);

  QLabel* timeLine() const { return timeLine_; }
  ui::FormTextField* labelField() const { return field_; }
  ui::AppButton* cancelButton() const { return cancel_; }
  ui::AppButton* confirmButton() const { return confirm_; }
  QString text() const;

 Q_SIGNALS:
  void answered(std::optional<FreeSlotLabel> answer);

 private:
  QLabel* timeLine_ = nullptr;
  ui::FormTextField* field_ = nullptr;
  ui::TextController* controller_ = nullptr;
  ui::AppButton* cancel_ = nullptr;
  ui::AppButton* confirm_ = nullptr;
};

// "<name> · dd.MM.yyyy, HH:mm – HH:mm Uhr".
QString freeSlotTimeLine(const Therapist& therapist, const DateTime& start, const DateTime& end);

// "Freier Termin": the form's answer, none when cancelled or dismissed.
QCoro::Task<std::optional<FreeSlotLabel>> showFreeSlotDialog(QWidget* context, DateTime start, DateTime end,
                                                             Therapist therapist,
                                                             std::optional<QString> initialLabel = std::nullopt);

// A reason that is none of the fixed reasons is a meeting's title.
bool isMeetingReason(const QString& reason);

// "Einzel- oder Doppeltermin?": the choice, none for "Abbrechen" or dismissal.
QCoro::Task<std::optional<SessionUnitsChoice>> askUnitsChoice(QWidget* context);

// "Anderer Therapeut": runs the continuation after "Ja, erstellen".
QCoro::Task<void> confirmOtherTherapist(QWidget* context, Therapist therapist, std::function<void()> continuation);

// "Meeting": "Termin trotzdem erstellen" (or "… verschieben" in move
// wording) runs the continuation; "Meetings verwalten" runs `manageMeetings`
// (the practice settings); "Abbrechen" nothing.
struct MeetingConflictActions {
  std::function<void()> proceed;
  std::function<void()> manageMeetings;
};
QCoro::Task<void> showMeetingConflictDialog(QWidget* context, Therapist therapist, QString reason, bool moveWording,
                                            MeetingConflictActions actions);

// The break refusal's sentence for the practice's travel minutes.
QString breakRefusalText(int travelMinutes);

// "Noch keine Arbeitszeiten": true after "OK" (the caller opens the
// therapist's working hours), false after "Abbrechen" or dismissal.
QCoro::Task<bool> showMissingWorkingHoursDialog(QWidget* context, Therapist therapist);

// "Keine Arbeitszeit" before a creation or move outside working time, a
// holiday or a missing shift: the continuation runs after "Trotzdem
// erstellen" ("Trotzdem verschieben" in move wording); "Abbrechen" nothing.
QCoro::Task<void> confirmOutsideWorkingTime(QWidget* context, Therapist therapist, BlockReason reason,
                                            bool moveWording, std::function<void()> continuation);

// The body of "Neu erstellen": the therapist and time line, then one
// full-width button per kind ("Patiententermin", "Freier Termin",
// "Abwesenheit") and "Abbrechen".
class SlotCreateChooser : public QWidget {
  Q_OBJECT
 public:
  SlotCreateChooser(const Therapist& therapist, const DateTime& start, const DateTime& end, QWidget* parent = nullptr);
  QLabel* timeLine() const { return timeLine_; }
  QPushButton* button(SlotCreateAction action) const;
  QPushButton* cancelButton() const { return cancel_; }

 Q_SIGNALS:
  void answered(std::optional<SlotCreateAction> action);

 private:
  QLabel* timeLine_ = nullptr;
  QPushButton* patient_ = nullptr;
  QPushButton* blocker_ = nullptr;
  QPushButton* absence_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// "Neu erstellen" for [start, start + minutes): the chosen kind, none when
// closed without one.
QCoro::Task<std::optional<SlotCreateAction>> showSlotCreateChooserDialog(QWidget* context, Therapist therapist,
                                                                         DateTime start, int minutes);

}  // namespace tolvane
