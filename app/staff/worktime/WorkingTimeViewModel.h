#pragma once
// The working-time view's state holder: it follows the access, the
// therapists, the receptionists' profiles, the entries, the month closes,
// the first unlocks, the practice row and the shown therapist's
// appointments of the shown month; decides whose month may be shown;
// recomputes the month on every delivery; and writes the entries made by
// hand and the month's close. UI thread only.

#include "access/ActiveAccess.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "staff/worktime/TimesheetPdfService.h"
#include "staff/worktime/WorkingTimeMonth.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tolvane {
class EntityRepository;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::staff {

struct WorkingTimeState {
  QStringList peopleKeys;  // the visible people (at most one)
  std::optional<QString> selectedKey;
  QDate month;
  QList<WorkingTimeDay> days;
  QMap<QDate, WorkingTimeEntry> entriesByDay;
  bool isAdmin = false;
  std::optional<QString> ownKey;
  bool closed = false;
  std::optional<QString> closedByName;
  bool submitted = false;
  std::optional<QString> submittedByName;
  bool approvalRequired = false;
  bool isLoading = true;
  bool operator==(const WorkingTimeState& o) const;
};

class WorkingTimeViewModel : public ui::BaseViewModel<WorkingTimeState> {
  Q_OBJECT
 public:
  struct Sources {
    Stream<access::ActiveAccess> access = Stream<access::ActiveAccess>::empty();
    Stream<TherapistItems> therapists = Stream<TherapistItems>::empty();
    Stream<QList<UserProfile>> profiles = Stream<QList<UserProfile>>::empty();
    Stream<QList<WorkingTimeEntry>> entries = Stream<QList<WorkingTimeEntry>>::empty();
    Stream<QList<WorkingTimeMonthClose>> closes = Stream<QList<WorkingTimeMonthClose>>::empty();
    Stream<QList<TherapistFirstUnlock>> unlocks = Stream<QList<TherapistFirstUnlock>>::empty();
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    // A therapist's appointments starting in [from, to), not deleted.
    std::function<Stream<QList<Appointment>>(qint64 therapistId, DateTime from, DateTime to)> appointmentsOf;
    // The practice's holidays from the first to the last day (its postal code's state).
    std::function<QSet<QDate>(QDate first, QDate last, std::optional<QString> zip)> holidays;
    EntityRepository* entities = nullptr;
    std::function<QDate()> today;
    std::shared_ptr<TimesheetPdfService> timesheets;  // unset: no timesheet offered
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  // `fixedKey`: the person the view is bound to (a therapist's page).
  WorkingTimeViewModel(Sources sources, std::optional<QString> fixedKey, ServiceLocator& locator);

  // Subscribes once; a second call does nothing.
  void start();
  QDate today() const;
  std::optional<WorkingTimePerson> selectedPerson() const;
  MonthCloseFacts facts() const;
  bool canEdit() const { return workingTimeCanEdit(facts()); }
  QList<MonthActionButton> monthActions() const { return staff::monthActions(facts()); }
  std::optional<WorkingTimeDay> dayOf(const QDate& date) const;
  QString actorName() const;
  // The key of the running appointment query ("<therapist>:<year>-<month>").
  std::optional<QString> appointmentQueryKey() const { return appointmentKey_; }

  void changeMonth(int delta);
  QCoro::Task<bool> saveEntry(QDate date, WorkingTimeKind kind, std::optional<TimeOfDay> start,
                              std::optional<TimeOfDay> end, int breakMinutes, std::optional<QString> note);
  QCoro::Task<bool> restoreComputed(QDate date);
  QCoro::Task<bool> runMonthAction(MonthAction action);

  // The timesheet of the shown month, while a person is selected.
  bool offersTimesheet() const;
  QCoro::Task<void> printTimesheet();
  QCoro::Task<void> saveTimesheet();

 private:
  void recompute();
  void loadAppointments(const std::optional<WorkingTimePerson>& person);
  QCoro::Task<bool> writeMonthClose(QString status);
  // The info toast, or without a text the error toast `failure`.
  void report(const std::optional<QString>& text, const QString& failure = QStringLiteral("Speichern fehlgeschlagen."));

  Sources sources_;
  std::optional<QString> fixedKey_;
  bool started_ = false;
  access::ActiveAccess access_;
  QList<TherapistWithDetails> therapists_;
  QList<UserProfile> profiles_;
  QList<WorkingTimeEntry> entries_;
  QList<WorkingTimeMonthClose> closes_;
  QList<TherapistFirstUnlock> unlocks_;
  std::optional<Office> office_;
  QList<Appointment> appointments_;
  std::optional<QString> appointmentKey_;
  Subscription appointmentSubscription_;
  QList<WorkingTimePerson> visible_;
};

}  // namespace tolvane::staff
