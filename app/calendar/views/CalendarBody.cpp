/*
 * Connects the calendar page with the view that draws it. calendarViewInputsFor() turns the page's
 * current state into one set of values and callbacks; the callbacks lead user actions back to the
 * page's moves, status changes, slot actions and quick view. CalendarBodyView owns a time grid or
 * a nine-weeks view and hands it a fresh set whenever the page or the held appointment changes,
 * but puts this off while it is hidden on purpose. registerCalendarBodyViews() has to run before
 * the factory can supply these bodies.
 */
#include "calendar/views/CalendarBody.h"

#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarSlotActions.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarStatusChanges.h"
#include "calendar/CalendarRequestDecisions.h"
#include "calendar/CalendarScreen.h"
#include "absences/HolidayService.h"
#include "calendar/TileMenu.h"
#include "calendar/views/CalendarDayActions.h"
#include "calendar/views/NineWeeksView.h"
#include "core/ServiceLocator.h"
#include "shell/routing/RoutePages.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/Toast.h"
#include "ui/Launch.h"

#include <QCursor>
#include <QVBoxLayout>

namespace tolvane {

// An action left unset is one the tile does not offer. The page is checked here and again in each
// callback, because a menu can stay open after the page is gone; the item is captured by value for
// the same reason.
TileMenuActions calendarTileMenuActions(QPointer<CalendarViewModel> guarded, const AppointmentWithDetails& item) {
  TileMenuActions actions;
  if (!guarded) return actions;
  actions.onCopy = [guarded, item] {
    if (guarded) guarded->moves().copyAppointment(item);
  };
  // Decided once, when the actions are put together, not when the entry is chosen.
  if (guarded->moves().canMoveAppointment(item))
    actions.onCut = [guarded, item] {
      if (guarded) guarded->moves().pickUpAppointment(item);
    };
  actions.onCancel = [guarded, item] {
    if (guarded) ui::launch(guarded->moves().confirmAndCancelAppointment(item), guarded);
  };
  actions.onChangeStatus = [guarded, item] {
    if (guarded) ui::launch(guarded->statusChanges().changeStatusFromTile(item), guarded);
  };
  if (!item.appointment->blocker)
    actions.onCreateReport = [guarded, item] {
      if (guarded) ui::launch(guarded->quickView().openAppointmentReport(item), guarded);
    };
  actions.onEditLabel = [guarded, item] {
    if (guarded) ui::launch(guarded->slotActions().editFreeSlotLabel(item), guarded);
  };
  return actions;
}

// The values are a snapshot, so a later change of state reaches the view through another call and
// setInputs(). The pointers to the store and the notifiers refer to the page's own objects.
CalendarViewInputs calendarViewInputsFor(CalendarViewModel& page, QPointer<QWidget> dialogContext) {
  const CalendarState& s = page.state();
  CalendarViewInputs in;
  in.store = &page.notifiers().calendarEventStore;
  in.selectedDate = s.selectedDate;
  in.openingHour = s.openingHour;
  in.closingHour = s.closingHour;
  in.slotLength = s.slotLength;
  in.appointmentDurationMinutes = s.appointmentDurationMinutes;
  in.weekendShown = page.weekendsVisible();
  in.showBreaksAsAbsence = s.showBreaksAsAbsence;
  // The selected therapists' schedules in the order of the therapist list.
  for (const Therapist& t : s.therapists) {
    // Walking the full list keeps its order whatever the order of selection: with A, B, C listed
    // and C, A selected, the result is A, C. The flag also keeps a therapist selected twice from
    // being added twice.
    bool selected = false;
    for (const Therapist& chosen : s.selectedTherapists) selected = selected || chosen.id == t.id;
    if (!selected) continue;
    for (const auto& schedule : page.schedules()) {
      if (schedule->therapist.id != t.id) continue;
      // Both lists are filled in step, so the same index means the same schedule in each. A
      // selected therapist without a schedule adds nothing to either.
      in.schedules.append(*schedule);
      in.scheduleItems.append(schedule);
    }
  }
  // The quick view's appointment is dereferenced, so it may be read only while the quick view is
  // open.
  if (page.quickView().quickViewOpen()) in.highlightedAppointmentId = page.quickView().quickViewAppointment()->appointment->id;
  // The practice's settings and the acting user, as the office and access
  // updates left them in the calendar's shared values.
  in.slotSettings = page.notifiers().officeSlotSettings.state();
  in.brandColor = page.notifiers().officeBrandColor.state();
  in.insuranceScope = page.notifiers().officeInsuranceScope.state();
  in.viewerTherapistId = page.currentUserTherapistId();
  in.billedPrescriptionIds = page.invoicedPrescriptionIds();
  in.earliestDate = dateSixMonthsAgo(page.now());
  in.compact = page.compactLayout();
  in.schedulingMode = page.schedulingMode();
  CalendarViewModel* p = &page;
  in.now = [p] { return p->now(); };
  // Without a holiday service, isHoliday and holidaySource stay unset.
  if (std::shared_ptr<HolidayService> holidays = page.holidays()) {
    const auto zip = page.officeZip();
    // The callback shares ownership of the service. That keeps the bare pointer in holidaySource
    // valid for as long as the callback is kept beside it.
    in.isHoliday = [holidays, zip](const DateTime& day) { return holidays->isHoliday(day, zip); };
    in.holidaySource = CalendarViewInputs::HolidaySource{holidays.get(), zip};
  }
  const CalendarDayActions actions = calendarDayActions(page, dialogContext);
  // A day's head counts what the view shows: the appointments of its
  // therapists (none shown, none counted).
  QSet<qint64> shownIds;
  // A schedule whose therapist has no id yet cannot be matched and is left out of the set.
  for (const TherapistWithDetails& schedule : in.schedules)
    if (schedule.therapist.id) shownIds.insert(*schedule.therapist.id);
  in.dayHeaderFor = [actions, shownIds](const DateTime& day) { return wireDayHeader(actions, day, shownIds); };
  in.onPageChanged = [p](const DateTime& first) { p->onPagerPageChanged(first); };
  in.dragging = &page.notifiers().tileDragActive;
  QPointer<CalendarViewModel> guarded(&page);
  in.onStatusTap = [guarded](const AppointmentWithDetails& item) {
    if (guarded) guarded->statusChanges().cycleAppointmentStatus(item);
  };
  in.onRequestDecision = calendarRequestDecision(page, dialogContext);
  // Moving and resizing tiles.
  in.notifiers = &page.notifiers();
  // The id stays unset when no appointment is held.
  if (const auto& held = page.notifiers().heldAppointment.state()) in.heldAppointmentId = held->appointment->id;
  in.onMove = [guarded](const AppointmentWithDetails& item, const DateTime& start, const Therapist& therapist) {
    if (guarded) ui::launch(guarded->moves().moveAppointment(item, start, therapist), guarded);
  };
  // The search ends when a tile is taken up: every tile shows again, so the
  // drop lands among what is really there.
  in.onDragStart = [guarded] {
    // An empty search is left alone, so a drag without a search does not touch the controller.
    if (guarded && !guarded->searchController().text().isEmpty()) guarded->searchController().clear();
  };
  in.onDropRefused = [guarded, dialogContext](const QString& sentence, const std::optional<QString>& person) {
    // The toast needs both the page and the widget it is shown for, and either may be gone by the
    // time a drop is refused.
    if (!guarded || !dialogContext) return;
    if (person)
      ui::showToastNamingPerson(guarded->toasts(), dialogContext, ui::NamedToastKind::permissionDenied, sentence, *person);
    else
      guarded->toasts().showPermissionDenied(dialogContext, sentence);
  };
  in.onSlotAction = [guarded](const DateTime& start, const Therapist& therapist, int minutes, bool withModifier) {
    if (guarded) ui::launch(guarded->slotActions().handleSlotAction(start, therapist, minutes, withModifier), guarded);
  };
  in.onSlotMenu = [guarded](const QPoint& at, const DateTime& start, const Therapist& therapist) {
    if (guarded) ui::launch(guarded->slotActions().showEmptySlotMenu(at, start, therapist), guarded);
  };
  in.onTileMenu = [guarded](const AppointmentWithDetails& item, const QPoint& at, QWidget* host) {
    if (!guarded) return;
    ui::launch(openTileMenu(host, at, item.appointment, calendarTileMenuActions(guarded, item), guarded->now()), guarded);
  };
  in.onResize = [guarded](const AppointmentWithDetails& item, const DateTime& start, const DateTime& end) {
    if (guarded) ui::launch(guarded->moves().adjustAppointmentDuration(item, start, end), guarded);
  };
  // Stepped to another appointment, the quick view moves away from its tile.
  in.onHighlightedTileShown = [guarded](double windowX) {
    if (guarded) guarded->quickView().updateQuickViewAnchor(windowX);
  };
  in.onOpen = [guarded, dialogContext](const AppointmentWithDetails& item) {
    if (!guarded) return;
    // Where the tile was tapped, in window coordinates: the quick view opens on the other side.
    if (dialogContext && dialogContext->window())
      guarded->notifiers().lastTilePointerX.emit(double(dialogContext->window()->mapFromGlobal(QCursor::pos()).x()));
    ui::launch(guarded->quickView().onAppointmentTap(item, !guarded->compactLayout()), guarded);
  };
  return in;
}

// Creates either nine_ or grid_, never both; view_ points to the one in use, and later code tells
// the modes apart by which pointer is set.
CalendarBodyView::CalendarBodyView(CalendarViewModel& page, CalendarViewMode mode, QWidget* parent)
    : QWidget(parent), page_(&page), mode_(mode) {
  setObjectName(QStringLiteral("calendar-body"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CalendarViewInputs inputs = calendarViewInputsFor(page, this);
  if (mode == CalendarViewMode::weeks) {
    nine_ = new NineWeeksView(std::move(inputs), this);
    view_ = nine_;
  } else {
    grid_ = new CalendarTimeGridView(
        mode == CalendarViewMode::day ? CalendarTimeGridView::Span::day : CalendarTimeGridView::Span::week,
        std::move(inputs), this);
    view_ = grid_;
    QPointer<CalendarTimeGridView> grid = grid_;
    // The page keeps this handle outside the body, so it holds the grid weakly and does nothing
    // once the grid is gone.
    auto handle = [grid](const DateTime& date) {
      if (grid) grid->goToDate(date);
    };
    // Day and week grids register in separate slots, so both bodies can exist at once and the page
    // can still reach each of them. The nine-weeks view registers no pager.
    if (mode == CalendarViewMode::day) page.viewHandles().dayPager = handle;
    else page.viewHandles().weekPager = handle;
  }
  layout->addWidget(view_);
  // With this as the context, Qt drops the connection when the body is destroyed.
  changed_ = connect(&page, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  // The held appointment's tiles are dimmed.
  held_ = page.notifiers().heldAppointment.changes().listen([self = QPointer<CalendarBodyView>(this)](const auto&) {
    if (self) self->refresh();
  });
  // The repaint timer refreshes the time-dependent looks of the visible days.
  connect(&page.refreshTimer(), &QTimer::timeout, this, [this] {
    if (grid_) grid_->refreshTimeDependent();
    if (nine_) nine_->refreshTimeDependent();
  });
}

// Empties the slot that the constructor filled, chosen by the same mode. If the page went first,
// its handles went with it and nothing is left to do.
CalendarBodyView::~CalendarBodyView() {
  if (grid_ && page_) {
    if (mode_ == CalendarViewMode::day) page_->viewHandles().dayPager = nullptr;
    else page_->viewHandles().weekPager = nullptr;
  }
}

void CalendarBodyView::refresh() {
  if ((!grid_ && !nine_) || !page_) return;
  // A body hidden on purpose (the screen keeps the other grid while one is
  // shown) takes the state when it is shown again.
  if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
    stale_ = true;
    return;
  }
  stale_ = false;
  if (grid_) grid_->setInputs(calendarViewInputsFor(*page_, this));
  else nine_->setInputs(calendarViewInputsFor(*page_, this));
}

// Brings a grid up to date when it returns from being hidden on purpose. A first show skips this,
// since the constructor has just supplied the inputs, and so does a call on a body that is already
// visible.
void CalendarBodyView::setVisible(bool visible) {
  // Has to be read before QWidget::setVisible(), which changes both flags.
  const bool kept = visible && isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
  QWidget::setVisible(visible);
  if (!kept || !grid_ || !page_) return;
  // Comes after the widget is made visible, because refresh() would otherwise take the hidden
  // branch and just mark the body stale again.
  if (stale_) refresh();
  // The selected date may have moved while the other grid was shown, so this grid is brought to it
  // even when it is not stale.
  grid_->goToDate(page_->state().selectedDate, false);
}

void registerCalendarBodyViews() {
  registerCalendarBodyFactory([](const CalendarBodyRequest& r) -> QWidget* {
    // The list of all appointments is the planning area's page; until that
    // area registers its body, list mode shows the not-built page in the
    // content area.
    if (r.listMode) {
      // Looked up on each request, so a list body registered later is used from the next request
      // on.
      if (const CalendarListBodyFactory& list = calendarListBodyFactory()) return list({r.page, r.parent});
      return new shell::NotBuiltPage(QStringLiteral("AllAppointmentsPage"), r.parent, false);
    }
    return new CalendarBodyView(r.page, r.effectiveMode, r.parent);
  });
}

}  // namespace tolvane
