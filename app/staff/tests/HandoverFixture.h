/*
 * Builds a therapist view model whose absence service reads appointments from a list the test
 * fills and whose hand-over questions go to one shared scripted object. A test adds to the list
 * and sets the scripted action before the call it examines, then reads how often it was asked.
 * Whether prompts are wired at all is decided when the view model is built.
 */
#pragma once
// The therapist page's state holder with the booked appointments of the
// data window the test sets, and the hand-over questions answered as the
// test scripts them.

#include "TherapistPagesFixture.h"

#include "absences/AbsenceService.h"

namespace tolvane::stafftest {

// Answers the hand-over's first question as scripted and counts it.
class ScriptedPrompts : public HandoverPrompts {
 public:
  // Unset by default, which answers the question without a choice.
  std::optional<AppointmentConflictAction> action;
  int asked = 0;
  QCoro::Task<std::optional<AppointmentConflictAction>> chooseAction(Therapist, HandoverPlan) override {
    ++asked;
    co_return action;
  }
  QCoro::Task<std::optional<Therapist>> chooseColleague(Therapist, int, QList<Therapist>) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> confirmMisfits(Therapist, int, int) override { co_return false; }
  void showError(const QString&) override {}
  bool mounted() const override { return true; }
};

class HandoverTest : public TherapistPagesTest {
 protected:
  QList<Shared<AppointmentWithDetails>> window;
  std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
  bool withPrompts = true;

  std::unique_ptr<TherapistDetailViewModel> viewModelOf(const Therapist& t) {
    TherapistDetailViewModel::Sources s = sources();
    AbsenceService::Sources a;
    a.appointments = [this] { return Stream<AppointmentItems>::value(AppointmentItems(window)); };
    a.therapists = [] { return Stream<TherapistItems>::value(TherapistItems{}); };
    // A fixed clock on the same day as today in the base fixture's sources(), so results do not
    // depend on when the tests run.
    a.now = [] { return DateTime::local(2025, 3, 5, 7, 0); };
    s.absences = std::make_shared<AbsenceService>(std::move(a));
    if (withPrompts)
      s.handoverPrompts = [this](QWidget*) { return std::static_pointer_cast<HandoverPrompts>(prompts); };
    else
      s.handoverPrompts = nullptr;
    return viewModelFor(listed(*t.id), {}, s);
  }
  Shared<AppointmentWithDetails> booked(qint64 therapist, DateTime start, DateTime end) {
    auto a = std::make_shared<AppointmentWithDetails>();
    // The id follows the list's size, so append each appointment before building the next: 900,
    // then 901.
    a->appointment.edit().id = 900 + window.size();
    a->appointment.edit().therapistId = therapist;
    a->appointment.edit().start = start;
    a->appointment.edit().end = end;
    return a;
  }
};

}  // namespace tolvane::stafftest
