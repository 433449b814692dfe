#pragma once
// The calendar screen's view model: it holds the immutable CalendarState
// and the working data behind it (therapist schedules, day notes, office
// settings, selection memories), follows seven streams, and feeds the
// calendar-wide values of CalendarNotifiers that tiles and grids watch
// without holding the page.
//
// Start-up: the initial state (selected date now, or the Monday after a
// weekend day), the page recorded as the current one, the focus window
// moved to the selected date, the subscriptions in the order access,
// schedules, all therapists, appointments, office, day notes, invoices;
// then the stored preferences, the 60-second repaint timer (it loads
// nothing) and the jump-to-today counter.
//
// Every change of the state goes through `emit` (an equal state is not
// stored) and asks the page to repaint. The clock is given (`Sources::now`),
// so that a weekend start, the six-month bound and the timer are testable.
//
// The actions on appointments, slots and days are state holders of their
// own, by concern (CalendarPart.h): the quick view and the openings, the
// moves, the slot actions, the status changes, the day plan and the
// absences. This view model builds them, hands them the guards every action
// runs first, tells its page of the quick view's changes as of its own, and
// disposes them with itself.
//
// UI thread only.

#include "access/ActiveAccess.h"
#include "appointments/AppointmentStatusRules.h"
#include "calendar/AppointmentListTallies.h"
#include "hooks/CalendarHooks.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarState.h"
#include "calendar/HeldAppointment.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "db/CalendarRules.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "shell/routing/RouteObject.h"
#include "model/Appointment.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QHash>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QTimer>

#include <type_traits>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane {

class AbsenceService;
class CalendarAbsences;
class CalendarDayPlan;
class CalendarMoves;
class CalendarQuickView;
class CalendarSlotActions;
class CalendarStatusChanges;
class CalendarTherapistSelection;
class HolidayService;
class ServiceLocator;

class CalendarViewModel : public ui::BaseViewModel<CalendarState>, public CalendarListHost {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kRefreshEvery{60000};

  // What the page follows and whom it tells. Unset streams deliver nothing.
  struct Sources {
    Stream<access::ActiveAccess> access = Stream<access::ActiveAccess>::empty();
    Stream<TherapistItems> schedules = Stream<TherapistItems>::empty();
    Stream<QList<Therapist>> allTherapists = Stream<QList<Therapist>>::empty();
    Stream<AppointmentItems> appointments = Stream<AppointmentItems>::empty();
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    Stream<QList<CalendarDayNote>> dayNotes = Stream<QList<CalendarDayNote>>::empty();
    Stream<QList<Invoice>> invoices = Stream<QList<Invoice>>::empty();
    // The appointment repository's focus window.
    std::function<void(const DateTime&)> setFocusDate;
    std::function<void()> resetFocusToNow;
    // Unset: the system clock.
    std::function<DateTime()> now;
    std::shared_ptr<CalendarNotifiers> notifiers;  // required
    std::shared_ptr<HolidayService> holidays;      // unset: no holidays
    std::shared_ptr<CalendarTherapistSelection> therapistSelection;  // unset: nothing stored
    // The schedules and the office row as the start read them ahead (the
    // first calendar only): applied at once, the streams' values follow.
    std::optional<TherapistItems> firstSchedules;
    std::optional<std::optional<Office>> firstOffice;
  };
  // The registered repositories, services and the calendar's notifiers.
  static Sources sourcesFrom(ServiceLocator& locator);

  CalendarViewModel(Sources sources, ServiceLocator& locator);
  ~CalendarViewModel() override;

  void dispose() override;

  // What the page was handed, for the views it builds.
  std::shared_ptr<HolidayService> holidays() const { return sources_.holidays; }
  ui::ToastService& toasts() const { return toast(); }
  ServiceLocator* serviceLocator() const { return locator_; }

 protected:
  // The refresh beat (the "now" line, the past tiles) starts at the first show.
  void onActivate() override;

 public:

  // ---- selection and preferences ----
  void applyTherapists(bool keepCurrent);
  void setWeekendFilter(bool show);
  void rememberSelection();
  QList<Therapist> selectionForMode(CalendarViewMode mode) const;
  bool showsWeekColumns(CalendarViewMode mode) const;
  // The page's layout became compact (portrait or narrow) or wide.
  void setCompactLayout(bool compact);
  // The chips: show adds the therapist (replaces the selection in a
  // single-therapist view); hide removes it.
  void showTherapist(const Therapist& therapist);
  void hideTherapist(const Therapist& therapist);
  void setFilterText(const QString& text);

  // ---- navigation ----
  void goToDate(const DateTime& date);
  void goToToday();
  void stepForward();
  void stepBack();
  void onPagerPageChanged(const DateTime& firstDateOfPage);
  void setPickerMonth(const DateTime& date);
  void setViewMode(CalendarViewMode mode);
  void showAllFuture();
  void toggleTopBar();
  bool weekendsVisible() const;
  void skipHiddenWeekend();
  std::pair<DateTime, DateTime> visibleRangeOf(const CalendarState& state) const;
  void rebuildDayLabels();
  // The stored view mode back on screen, unless the calendar shows the
  // linked therapist alone.
  void applyStoredViewMode();
  std::optional<QString> dayLabel(const DateTime& date) const;
  std::optional<QString> dayLabelFor(const DateTime& date) const;
  void fitVisibleHours();
  db::VisibleTherapistIds visibleTherapistIds() const;
  // Installs the event filter of the current selection and search text.
  void applyCalendarFilter();

  // ---- the working data, for the views ----
  bool linkedTherapistOnly() const { return linkedTherapistOnly_; }
  std::optional<qint64> linkedTherapistId() const { return linkedTherapistId_; }
  bool officeShowsWeekends() const { return state().officeShowsWeekends; }
  bool weekendFilter() const { return weekendFilter_; }
  bool compactLayout() const { return compactLayout_; }
  SchedulingMode schedulingMode() const { return schedulingMode_; }
  const std::optional<Office>& office() const { return office_; }
  const std::optional<QString>& officeZip() const { return officeZip_; }
  const TherapistItems& schedules() const { return state().schedules.items; }
  const QList<Therapist>& allTherapists() const { return allTherapists_; }
  const QSet<qint64>& invoicedPrescriptionIds() const { return state().invoicedPrescriptionIds; }
  const QHash<QString, CalendarDayNote>& dayNotesByKey() const { return dayNotesByKey_; }
  const std::optional<QList<qint64>>& storedTherapistIds() const { return storedTherapistIds_; }
  const QList<Therapist>& multiSelectionMemory() const { return multiSelectionMemory_; }
  const QList<Therapist>& singleSelectionMemory() const { return singleSelectionMemory_; }
  bool historyHintShown() const { return historyHintShown_; }
  CalendarNotifiers& notifiers() const { return *notifiers_; }
  DateTime now() const;

  // What the list mode's body reads of the page.
  ui::ViewModelBase& listChanges() override { return *this; }
  QList<Therapist> listTherapists() const override { return state().selectedTherapists; }
  QString listFilterText() const override { return state().filterText; }
  DateTime listNow() const override { return now(); }
  CalendarNotifiers& listNotifiers() const override { return notifiers(); }
  ui::ToastService& listToasts() const override { return toasts(); }
  void listOpenAppointment(const AppointmentWithDetails& item) override;
  DayHeader listDayHeader(const DateTime& day) override;
  QString listDescribeAppointment(const AppointmentWithDetails& item) const override;

  // The calendar's search field; each change of its text sets the filter text.
  ui::TextController& searchController() { return searchController_; }
  // The repaint timer.
  QTimer& refreshTimer() { return refreshTimer_; }

  // How the page asks the pagers on screen to move (300 ms, eased); each
  // is set by its view while that view exists.
  struct ViewHandles {
    std::function<void(const DateTime&)> dayPager;    // to the page of the date
    std::function<void(const DateTime&)> weekPager;   // to the page of the date
    std::function<void(const DateTime&)> monthPager;  // the mini month, to the date's month
  };
  ViewHandles& viewHandles() { return viewHandles_; }

  // ---- the guards every action of the parts runs first ----
  // Each refusal shows its toast (while the page lives) and answers true.
  bool refuseWithoutAppointmentRight();
  bool refuseIfPrescriptionBilled(const AppointmentWithDetails& item);
  bool isPrescriptionBilled(const AppointmentWithDetails& item) const;
  bool refuseCancelByStatus(const AppointmentWithDetails& item);
  void markAppointmentsBusy(const QList<qint64>& ids);
  void clearAppointmentsBusy(const QList<qint64>& ids);
  std::optional<qint64> currentUserTherapistId() const;
  bool isLinkedTherapistUser() const { return currentUserTherapistId().has_value(); }
  QList<AppointmentPayload> appointmentsOnDay(const QDate& day) const;
  // Through the action hooks, else the application's router.
  void pushRoute(const shell::RouteObject& route);

  // ---- the parts, each a state holder of its own ----
  // Day notes, the day's bulk status, the day plan.
  CalendarDayPlan& dayPlan() const { return *dayPlan_; }
  // Entering an absence, with the hand-over of what it strands.
  CalendarAbsences& absences() const { return *absences_; }
  // The status of an appointment: the cycle, the dialog, the bulk tip.
  CalendarStatusChanges& statusChanges() const { return *statusChanges_; }
  // A click on a slot, its menu, and the free slots.
  CalendarSlotActions& slotActions() const { return *slotActions_; }
  // Moving, picking up, copying, cancelling and resizing an appointment.
  CalendarMoves& moves() const { return *moves_; }
  // Opening an appointment and the quick view with its print.
  CalendarQuickView& quickView() const { return *quickView_; }

  // The therapists that name the appointments: the scheduled ones, then
  // the others the practice had (also deleted ones).
  QList<Therapist> therapistsForNames() const;

  // Where the actions lead beyond the page; the tests record them. Unset
  // entries use the application's router and the registered services.
  struct ActionHooks {
    std::function<void(const shell::RouteObject&)> pushRoute;
  };
  ActionHooks& actionHooks() { return actionHooks_; }

 private:
  // Selects the (bounded) day, moves the focus window and the mini month,
  // and with `moveViewPagers` the day or week pager of the current mode.
  void selectDate(const DateTime& date, bool moveViewPagers);
  void emitState(CalendarState next);
  bool uiMounted() const { return page() != nullptr; }
  template <class T>
  void listenLabelled(const Stream<T>& stream, const QString& label, std::function<void(const T&)> onData,
                      bool CalendarState::*known = nullptr);
  void reportStreamError(const QString& label, std::exception_ptr error);

  void onAccess(const access::ActiveAccess& access);
  void onSchedules(const TherapistItems& schedules);
  void onAllTherapists(const QList<Therapist>& therapists);
  void onAppointments(const AppointmentItems& items);
  void onOffice(const std::optional<Office>& office);
  void onDayNotes(const QList<CalendarDayNote>& notes);
  void onInvoices(const QList<Invoice>& invoices);
  void loadPreferences();
  void storeSelection();
  void refreshAfterSelectionChange();
  // Moves the date within the six-month bound and shows the history hint once.
  DateTime boundDate(const DateTime& date);
  QList<qint64> selectedIds() const;
  // Cached per change of the event store.
  bool selectedHaveWeekendEvents() const;

  // One field of the state set to `value` (published when it differs).
  template <class T>
  void set(T CalendarState::*field, std::type_identity_t<T> value) {
    CalendarState next = state();
    next.*field = std::move(value);
    emitState(std::move(next));
  }
  // The user's weekend switch, stored and read back; what it draws is in
  // the state (`weekendsShown`, `weekendSwitchOn`), so a switch that is not
  // offered draws, and tells, nothing.
  bool weekendFilter_ = true;

  Sources sources_;
  ViewHandles viewHandles_;
  ServiceLocator* locator_ = nullptr;
  std::shared_ptr<CalendarNotifiers> notifiers_;
  bool linkedTherapistOnly_ = false;
  std::optional<qint64> linkedTherapistId_;
  bool accessSeen_ = false;
  std::optional<QList<qint64>> storedTherapistIds_;
  std::optional<CalendarViewMode> storedViewMode_;
  std::optional<qint64> officeId_;
  std::optional<Office> office_;
  QList<Therapist> multiSelectionMemory_;
  QList<Therapist> singleSelectionMemory_;
  bool compactLayout_ = false;
  std::optional<QString> officeZip_;
  // The event filter this page set last, and the store's count of it.
  struct AppliedFilter {
    QSet<qint64> ids;
    QString folded;
    quint64 count = 0;
  };
  std::optional<AppliedFilter> appliedFilter_;
  SchedulingMode schedulingMode_ = SchedulingMode::fixed;
  QHash<QString, CalendarDayNote> dayNotesByKey_;
  QTimer refreshTimer_;
  ui::TextController searchController_;
  bool historyHintShown_ = false;
  QList<Therapist> allTherapists_;
  std::optional<std::pair<DateTime, DateTime>> visibleRange_;
  ActionHooks actionHooks_;
  CancelledByDayTally cancelledTally_;
  // The weekend scan of the linked therapist's events, for one store state.
  mutable std::optional<bool> weekendEventsCache_;
  mutable QList<qint64> weekendEventsCacheIds_;
  QMetaObject::Connection storeChanged_;
  Subscription todayRequests_;
  // Last, so gone first: nothing of theirs outlives what they read here.
  std::unique_ptr<CalendarDayPlan> dayPlan_;
  std::unique_ptr<CalendarAbsences> absences_;
  std::unique_ptr<CalendarStatusChanges> statusChanges_;
  std::unique_ptr<CalendarSlotActions> slotActions_;
  std::unique_ptr<CalendarMoves> moves_;
  std::unique_ptr<CalendarQuickView> quickView_;
};

}  // namespace tolvane
