#pragma once
// The calendar page's absences: the right to enter one, the dialog, the
// hand-over of the appointments it strands and the absence row. A part of
// the calendar's view model (CalendarPart.h). UI thread only.

#include "calendar/CalendarPart.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane {

class HandoverPrompts;

// The absences hold no state of their own: what they show are a dialog and
// toasts, what they store goes to the backend.
struct CalendarAbsencesState {
  bool operator==(const CalendarAbsencesState&) const = default;
};

class CalendarAbsences : public CalendarPart<CalendarAbsencesState> {
 public:
  explicit CalendarAbsences(const CalendarPartContext& context);

  // "Abwesenheit" of "Neu erstellen": refused for a colleague's column
  // without `manageAbsences`; else the absence dialog, then submitAbsence.
  QCoro::Task<void> enterAbsenceAtSlot(DateTime start, DateTime end, Therapist therapist);
  // A manager's absence hands over the appointments it strands first (the
  // hand-over may store the absence with it); anybody else's is a request.
  QCoro::Task<void> submitAbsence(Therapist therapist, DateTime start, DateTime end, QString reason);

  // How the absences ask; the tests answer. Unset entries use the dialogs.
  struct Hooks {
    // How the hand-over of an absence asks; unset: its dialogs over the page.
    std::function<std::shared_ptr<HandoverPrompts>()> handoverPrompts;
    // The absence form's answer; unset: the calendar's absence dialog.
    std::function<QCoro::Task<std::optional<std::tuple<DateTime, DateTime, QString>>>(DateTime, DateTime, Therapist,
                                                                                      QString)>
        askAbsence;
  };
  Hooks& hooks() { return hooks_; }

 private:
  Hooks hooks_;
};

}  // namespace tolvane
