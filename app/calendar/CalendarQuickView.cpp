/*
 * Decides what a tap on an appointment opens and runs the quick view: a panel for one appointment
 * and its prescription. A tap loads the prescription first and then leads to the panel, the dialog
 * of the prescription's appointments or the detail page. While the panel is open, a subscription
 * keeps its prescription current and an application-wide key filter turns key presses into steps
 * and actions. The counter `request_` ties these together: taps, switches and closes raise it, and
 * a load that comes back with an older number is dropped. Closing goes through endQuickView(),
 * which has to undo all that showQuickView() set up.
 */
#include "calendar/CalendarQuickView.h"

#include "calendar/CalendarSlotActions.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarStatusChanges.h"
#include "calendar/CalendarRequestDecisions.h"

#include "access/PermissionService.h"
#include "mails/AppointmentMails.h"
#include "appointmentviews/AppointmentOpening.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "hooks/QuestionnaireStart.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "appointments/AppointmentIndicators.h"
#include "calendar/GridInput.h"
#include "core/ServiceLocator.h"
#include "model/DomainRules.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/Launch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>

namespace tolvane {

namespace {

// The longest wait for a prescription's first value. A tap that gets none falls back to the detail
// page, a step leaves the panel as it is, and a report opens without the prescription.
constexpr std::chrono::milliseconds kPrescriptionLoadLimit{5000};
// How many days a sideways step searches for an appointment before it gives up.
constexpr int kSidewaysDays = 14;

// Installed on the application while a quick view is open.
class QuickViewKeyFilter : public QObject {
 public:
  explicit QuickViewKeyFilter(CalendarQuickView& page) : page_(&page) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the application, so it also sees events of objects that are not widgets;
    // the cast below is valid only after the isWidgetType() check.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !page_) return false;
    // As the shortcut registry: a press reaches the filter once per widget
    // it travels through; only the first receiver decides.
    auto* receiver = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // An unhandled press travels from the focus widget up through its parents. A receiver that
    // contains the focus widget is such a later stop and is passed over, or one press could step
    // twice.
    if (focus && receiver != focus && receiver->isAncestorOf(focus)) return false;
    if (!page_->handleQuickViewKey(*event)) return false;
    // Returning true ends the delivery, so the focused widget does not react to a key the quick
    // view has used.
    event->accept();
    return true;
  }

 private:
  QPointer<CalendarQuickView> page_;
};

// The close hook other screens call before they navigate away.
QPointer<CalendarQuickView>& quickViewOwner() {
  // One slot for the whole application. The QPointer empties itself when the view is destroyed, so
  // closeOpenQuickView() finds either a live object or none.
  static QPointer<CalendarQuickView> owner;
  return owner;
}

QDate localDayOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QList<AppointmentWithDetails> ofTherapist(const QList<AppointmentWithDetails>& items, qint64 therapistId) {
  QList<AppointmentWithDetails> out;
  for (const AppointmentWithDetails& item : items)
    if (item.appointment->therapistId == therapistId) out.append(item);
  return out;
}

void revealInScrollArea(QWidget* row) {
  // Starts at the row's parent and takes the nearest scroll area above it. A null row, or one
  // outside any scroll area, leaves everything where it is.
  for (QWidget* w = row ? row->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      scrollRowToAlignment(*area, row, 0.3);
      return;
    }
  }
}

}  // namespace

CalendarQuickView::CalendarQuickView(const CalendarPartContext& context)
    : CalendarPart(CalendarQuickViewState{}, context) {}

CalendarQuickView::~CalendarQuickView() {
  if (!isDisposed()) CalendarQuickView::dispose();
}

void CalendarQuickView::dispose() {
  if (isDisposed()) return;
  // Runs before the base class is disposed and without notifying: the key filter, the subscription
  // and the owner entry must be gone before this object is, because all three refer to it.
  endQuickView(false);
  CalendarPart::dispose();
}

void CalendarQuickView::bumpRevision() {
  // `appointment_` and `prescription_` lie outside the emitted state, so a change to them shows up
  // there only as a new revision number.
  CalendarQuickViewState next = state();
  ++next.revision;
  emit(std::move(next));
}

// ---- sources and facts ----

Stream<std::optional<PrescriptionWithDetails>> CalendarQuickView::prescriptionStream(qint64 id) const {
  // A hook takes precedence over the repository. Without either the stream is empty, so callers
  // always have something to listen to or wait for.
  if (hooks_.watchPrescription) return hooks_.watchPrescription(id);
  if (!locator_->isRegistered<PrescriptionRepository>())
    return Stream<std::optional<PrescriptionWithDetails>>::empty();
  return locator_->get<PrescriptionRepository>()->watchPrescriptionWithDetails(id);
}

bool CalendarQuickView::reportModifierHeld() const {
  if (hooks_.reportModifierHeld) return hooks_.reportModifierHeld();
  return ui::isControlPressed() || ui::isMetaPressed();
}

bool CalendarQuickView::calendarActive() const {
  const ui::ShortcutRegistry& registry = ui::ShortcutRegistry::instance();
  // The page has to be mounted first, since page() is null once it is gone and the route check
  // uses it. A modal dialog, suppressed shortcuts or another route on top each make the calendar
  // inactive for keys.
  return uiMounted() && QApplication::activeModalWidget() == nullptr && !registry.shortcutsSuppressed() &&
         ui::isContextOnCurrentRoute(page());
}

bool CalendarQuickView::quickViewOffersMove(const AppointmentWithDetails& item) const {
  return calendar_.moves().canMoveAppointment(item);
}

QList<AppointmentWithDetails> CalendarQuickView::navigableAppointmentsOn(const QDate& day) const {
  QList<AppointmentWithDetails> items;
  // Events without a payload have no appointment to step to and are left out. The visible columns
  // are passed along for the ordering, so stepping follows what the page shows.
  for (const AppointmentEvent& event : notifiers_->calendarEventStore.eventsOnDay(day, true))
    if (event.payload && *event.payload) items.append(**event.payload);
  return db::orderDayAppointments(items, calendar_.visibleTherapistIds());
}

// ---- tap and open ----

QCoro::Task<void> CalendarQuickView::onAppointmentTap(AppointmentWithDetails item, bool selectOnTap) {
  // The item is taken by value because the coroutine goes on after the caller has returned; a
  // reference might no longer be valid after the wait.
  if (!uiMounted()) co_return;
  if (item.appointment->blocker) {
    showFreeSlotInfo(item);
    co_return;
  }
  // There is no prescription to show, or a modifier asks for the report. openAppointment() checks
  // the modifier again and chooses between the report and the detail page, so this branch needs no
  // wait.
  if (!item.appointment->prescriptionId || reportModifierHeld()) {
    openAppointment(item);
    co_return;
  }
  // Two quick taps take, say, numbers 4 and 5. When the load of tap 4 returns, `request_` is 5 and
  // its answer is dropped, even if it arrives last.
  const quint64 request = ++request_;
  QPointer<CalendarQuickView> self(this);
  auto load = shell::firstValue(prescriptionStream(*item.appointment->prescriptionId), kPrescriptionLoadLimit);
  const std::optional<std::optional<PrescriptionWithDetails>> loaded = co_await std::move(load);
  // A later tap (or a close) has taken over meanwhile: its answer counts.
  if (!self || !uiMounted() || request != request_) co_return;
  // Three cases end at the detail page: no value came in time, the prescription does not exist, or
  // it is an orphan.
  if (!loaded || !*loaded || isOrphanPrescription((*loaded)->prescription)) {
    openAppointment(item);
    co_return;
  }
  // The panel is anchored at the pointer's last x position on a tile. That position is final, so
  // it is not marked pending and updateQuickViewAnchor() leaves it alone.
  if (selectOnTap) showQuickView(item, **loaded, notifiers_->lastTilePointerX.state(), false);
  else showPrescriptionAppointmentsDialog(item, **loaded);
}

void CalendarQuickView::openAppointment(const AppointmentWithDetails& item) {
  if (!uiMounted()) return;
  if (item.appointment->blocker) {
    showFreeSlotInfo(item);
    return;
  }
  if (reportModifierHeld()) {
    ui::launch(openAppointmentReport(item), this);
    return;
  }
  shell::AppointmentDetailRouteArgs args;
  // The route gets its own shared copy, looked up among the calendar's appointments of that local
  // day, because the item passed in may be older than the calendar's data.
  args.appointment = std::make_shared<const AppointmentWithDetails>(
      currentAppointmentOfDay(item, calendar_.appointmentsOnDay(localDayOf(item.appointment->start))));
  calendar_.pushRoute(shell::AppointmentDetailRoute(std::move(args)));
}

void CalendarQuickView::showFreeSlotInfo(const AppointmentWithDetails& item) {
  if (!uiMounted()) return;
  const Appointment& a = item.appointment;
  const DateTime start = a.start.toLocal();
  const DateTime end = a.end.toLocal();
  QString text = (item.therapist ? fullName(*item.therapist) : QString()) + QStringLiteral(" · ") + formatDate(start) +
                 QStringLiteral(", ") + formatTime(start) + QStringLiteral(" – ") + formatTime(end) +
                 QStringLiteral(" Uhr\n\n");
  // A note of blanks counts as no note, so no empty pair of quotation marks appears.
  const QString label = a.note ? a.note->trimmed() : QString();
  if (!label.isEmpty()) text += QStringLiteral("„") + label + QStringLiteral("\"\n\n");
  text += QStringLiteral("Der Zeitraum ist blockiert, ohne dass ein Patient eingetragen ist.");
  ui::AppDialogParams d;
  d.kind = ui::DialogAlertKind::panel;
  d.title = QStringLiteral("Freier Termin");
  d.message = text;
  d.confirmLabel = QStringLiteral("Löschen");
  d.destructive = true;
  d.cancelLabel = QStringLiteral("Schließen");
  // The dialog's callback runs later. It therefore holds its own copy of the slot, as `item` is
  // only a reference, and a weak pointer that makes the confirmation do nothing once this view is
  // gone.
  QPointer<CalendarQuickView> self(this);
  const AppointmentWithDetails slot = item;
  d.onConfirm = [self, slot] {
    if (self) self->calendar_.slotActions().deleteFreeSlot(slot);
  };
  ui::AppDialog::open(page(), std::move(d));
}

QCoro::Task<std::optional<QString>> CalendarQuickView::openAppointmentReport(
    AppointmentWithDetails item, std::optional<bool> billed, std::optional<PrescriptionWithDetails> prescription) {
  // All exits return an empty result; a refusal is reported by the toast below and not through the
  // return value.
  if (!item.appointment->id) co_return std::nullopt;
  // The invoice table's stream is followed by the page already.
  const bool isBilled = billed.value_or(calendar_.isPrescriptionBilled(item));
  if (!uiMounted()) co_return std::nullopt;
  // The refusal is checked before the prescription is loaded, so a billed appointment is answered
  // without a wait.
  if (const std::optional<QString> refusal = reportEditRefusal(isBilled)) {
    toast().showInfo(page(), *refusal);
    co_return std::nullopt;
  }
  if (!prescription && item.appointment->prescriptionId) {
    QPointer<CalendarQuickView> self(this);
    auto load = shell::firstValue(prescriptionStream(*item.appointment->prescriptionId), kPrescriptionLoadLimit);
    const std::optional<std::optional<PrescriptionWithDetails>> loaded = co_await std::move(load);
    if (!self) co_return std::nullopt;
    // When no value came in time, `prescription` stays empty and the report still opens, only
    // without it.
    if (loaded) prescription = *loaded;
  }
  // The wait above may have outlasted the page, so the earlier check does not cover this push.
  if (!uiMounted()) co_return std::nullopt;
  calendar_.pushRoute(reportRouteFor(item.appointment, prescription ? &*prescription : nullptr));
  co_return std::nullopt;
}

// ---- the quick view ----

void CalendarQuickView::showQuickView(const AppointmentWithDetails& item, const PrescriptionWithDetails& prescription,
                                 std::optional<double> anchorX, bool anchorPending) {
  // The old prescription is let go before the new one is stored; otherwise a late value of the old
  // one could overwrite `prescription_` while the new appointment is shown.
  subscription_.cancel();
  {
    // The page is told once everything below is in place.
    Batch batch(*this);
    appointment_ = item;
    prescription_ = prescription;
    anchorPending_ = anchorPending;
    CalendarQuickViewState next = state();
    next.anchorX = anchorX;
    ++next.revision;
    emit(std::move(next));
    // A switch from one appointment to the next comes through here again and keeps the installed
    // filter. A second one would handle each key twice.
    if (!keyFilter_) {
      keyFilter_ = std::make_unique<QuickViewKeyFilter>(*this);
      qApp->installEventFilter(keyFilter_.get());
    }
    quickViewOwner() = this;
  }
  // Last on purpose: the listener ignores values while `appointment_` is unset, and a value that
  // arrives at once must find the new pair in place.
  followQuickViewPrescription(prescription.prescription->id.value_or(0));
}

void CalendarQuickView::followQuickViewPrescription(qint64 prescriptionId) {
  // The listener captures the plain `this`, which holds only because endQuickView() cancels the
  // subscription when the view closes and when it is disposed.
  subscription_ = prescriptionStream(prescriptionId)
                               .listen(
                                   [this](const std::optional<PrescriptionWithDetails>& latest) {
                                     if (!appointment_) return;
                                     // A deleted prescription leaves nothing to show.
                                     if (!latest) {
                                       closeQuickView();
                                       return;
                                     }
                                     prescription_ = *latest;
                                     // The shown appointment is a copy as well, so it is refreshed
                                     // from the prescription's own rows. Otherwise the panel could
                                     // show a new prescription beside an old status or time.
                                     appointment_ = db::refreshSelectedAppointment(*appointment_,
                                                                                            latest->appointments.values());
                                     bumpRevision();
                                   },
                                   [](std::exception_ptr) {
                                     // The last value stays shown.
                                   });
}

QCoro::Task<void> CalendarQuickView::switchQuickViewTo(AppointmentWithDetails item) {
  // The panel shows a prescription, so an appointment without one cannot be switched to and the
  // current one stays.
  if (!item.appointment->prescriptionId) co_return;
  const quint64 request = ++request_;
  QPointer<CalendarQuickView> self(this);
  auto load = shell::firstValue(prescriptionStream(*item.appointment->prescriptionId), kPrescriptionLoadLimit);
  const std::optional<std::optional<PrescriptionWithDetails>> loaded = co_await std::move(load);
  // Besides a newer request, the panel may have been closed during the wait; a step must not open
  // it again.
  if (!self || request != request_ || !appointment_) co_return;
  if (!loaded || !*loaded || isOrphanPrescription((*loaded)->prescription)) co_return;
  // The position of the new tile is not known yet. The panel keeps the old anchor and marks it
  // pending until updateQuickViewAnchor() brings the new one.
  showQuickView(item, **loaded, state().anchorX, true);
}

void CalendarQuickView::closeQuickView() { endQuickView(true); }

void CalendarQuickView::endQuickView(bool notify) {
  subscription_.cancel();
  // A load still on its way must not open the panel again.
  ++request_;
  if (keyFilter_) {
    qApp->removeEventFilter(keyFilter_.get());
    keyFilter_.reset();
  }
  // Another view may have registered itself since; only the own entry is cleared.
  if (quickViewOwner() == this) quickViewOwner() = nullptr;
  anchorPending_ = false;
  // With nothing shown there is no change to announce. The steps above have still run, so a close
  // during a first load also stops that load from opening the panel.
  if (!appointment_ && !prescription_) return;
  appointment_.reset();
  prescription_.reset();
  // While the page goes away (`notify` false) nobody is to be told.
  if (notify && !isDisposed()) bumpRevision();
}

void CalendarQuickView::closeOpenQuickView() {
  if (QPointer<CalendarQuickView> owner = quickViewOwner()) owner->closeQuickView();
}

void CalendarQuickView::updateQuickViewAnchor(double x) {
  // Only the first position after a switch counts. Later ones are ignored until the next switch,
  // so the panel does not wander with its tile.
  if (!appointment_ || !anchorPending_) return;
  // Cleared before the comparison, so a position equal to the old one also settles the wait.
  anchorPending_ = false;
  if (state().anchorX == x) return;
  CalendarQuickViewState next = state();
  next.anchorX = x;
  emit(std::move(next));
}

void CalendarQuickView::showPrescriptionAppointmentsDialog(const AppointmentWithDetails& item,
                                                      const PrescriptionWithDetails& loaded) {
  // The notifier replays its latest value and is filled right away, so the dialog and its status
  // change have a prescription before the subscription delivers one.
  auto latest = std::make_shared<PrescriptionNotifier>(Replay::Latest);
  latest->add(loaded);
  auto subscription = std::make_shared<Subscription>(prescriptionStream(loaded.prescription->id.value_or(0))
                                                         .listen(
                                                             [latest](const std::optional<PrescriptionWithDetails>& p) {
                                                               // A deleted prescription is passed over and the
                                                               // dialog keeps the last one, whereas the quick view
                                                               // closes in that case.
                                                               if (p) latest->add(*p);
                                                             },
                                                             [](std::exception_ptr) {}));
  QPointer<CalendarQuickView> self(this);
  PrescriptionAppointmentsDialogParams params;
  params.appointment = item;
  params.latest = latest;
  params.initial = loaded;
  params.therapists = calendar_.therapistsForNames();
  params.circleFacts = StatusCircleFacts{false, now(), notifiers_->appointmentBusyIds.state(), calendar_.invoicedPrescriptionIds()};
  params.openAppointment = [self](const AppointmentWithDetails& a) {
    if (self) self->openAppointment(a);
  };
  params.changeStatus = [self, latest](const AppointmentWithDetails& a) {
    if (self) ui::launch(self->calendar_.statusChanges().changeStatusWithDialog(a, latest->latest()), self);
  };
  // Moving is offered only when a pick-up hook is set and the moves part allows it for this
  // appointment.
  if (hooks_.pickUpForMove && quickViewOffersMove(item)) params.moveAppointment = hooks_.pickUpForMove;
  params.revealRow = revealInScrollArea;
  ui::AppDialog* dialog = openPrescriptionAppointmentsDialog(page(), std::move(params));
  // The subscription is held by the two handlers together and ends with whichever signal comes
  // first, so a dialog destroyed without finishing does not leave it running.
  QObject::connect(dialog, &ui::AppDialog::finished, dialog, [subscription](int) { subscription->cancel(); });
  QObject::connect(dialog, &QObject::destroyed, [subscription] { subscription->cancel(); });
}

AppointmentQuickViewParams CalendarQuickView::quickViewParams() {
  AppointmentQuickViewParams params;
  // While the panel is closed the parameters stay at their defaults; the two dereferences below
  // need an open one.
  if (!quickViewOpen()) return params;
  params.appointment = *appointment_;
  params.prescription = *prescription_;
  params.therapists = calendar_.therapistsForNames();
  for (const AppointmentIndicator& indicator : visibleAppointmentIndicators(params.appointment, now())) {
    const IndicatorLabels labels = indicatorLabels(indicator);
    params.hints.append(QuickViewHintRow{labels.title.value_or(QString()), labels.shortLabel,
                                         indicator.priority == AppointmentIndicatorPriority::critical});
  }
  params.circleFacts = StatusCircleFacts{false, now(), notifiers_->appointmentBusyIds.state(), calendar_.invoicedPrescriptionIds()};
  // The callbacks may outlive this view, so they go through a weak pointer. The status change
  // reads `prescription_` when it is clicked and so gets the value the subscription brought last.
  QPointer<CalendarQuickView> self(this);
  params.openAppointment = [self](const AppointmentWithDetails& a) {
    if (self) self->openAppointment(a);
  };
  params.changeStatus = [self](const AppointmentWithDetails& a) {
    if (self) ui::launch(self->calendar_.statusChanges().changeStatusWithDialog(a, self->prescription_), self);
  };
  params.close = [self] {
    if (self) self->closeQuickView();
  };
  if (hooks_.pickUpForMove && quickViewOffersMove(params.appointment))
    params.moveAppointment = hooks_.pickUpForMove;
  params.revealRow = revealInScrollArea;
  params.printAppointments = [self] {
    if (self) ui::launch(self->printPrescriptionOverview(), self);
  };
  params.printInProgress = state().printingOverview;
  quickViewHintActions(params);
  return params;
}

// The buttons of the quick view's hints. The ones that open a page or a
// dialog close the quick view first; the status buttons leave it open.
void CalendarQuickView::quickViewHintActions(AppointmentQuickViewParams& params) {
  QPointer<CalendarQuickView> self(this);
  const AppointmentWithDetails shown = params.appointment;
  params.viewer = IndicatorViewer{now(), calendar_.currentUserTherapistId()};
  AppointmentHintActions actions;
  // Closing resets `appointment_` and `prescription_`, so an action wrapped in this must capture
  // what it needs beforehand and not read it from the view. The close comes first so that the
  // panel does not stay open over the new page or dialog.
  const auto leaving = [self](std::function<void(CalendarQuickView&)> then) {
    return [self, then] {
      if (!self) return;
      self->closeQuickView();
      then(*self);
    };
  };
  // The release dialog of the held message that names this appointment.
  const std::optional<qint64> appointmentId = shown.appointment->id;
  actions.release = leaving([appointmentId](CalendarQuickView& view) {
    if (ServiceLocator* locator = view.locator_)
      openHeldAppointmentEmail(*locator, view.page(), appointmentId);
    else
      view.calendar_.pushRoute(shell::CommunicationRoute());
  });
  actions.scan = leaving([](CalendarQuickView& view) { view.calendar_.pushRoute(shell::AiScannerRoute()); });
  // Left unset for any other status, so completing is offered for planned appointments only.
  if (appointmentStatusFromName(shown.appointment) == AppointmentStatus::planned)
    actions.markCompleted = [self, shown] {
      if (self) self->calendar_.statusChanges().cycleAppointmentStatus(shown);
    };
  actions.changeStatus = [self, shown] {
    if (self) ui::launch(self->calendar_.statusChanges().changeStatusWithDialog(shown, self->prescription_), self);
  };
  if (!shown.appointment->blocker) {
    // The panel's prescription is passed on only if the appointment refers to one.
    // openAppointmentReport() then has no need to load it again; the billed state is left empty
    // and looked up there.
    const std::optional<PrescriptionWithDetails> prescription =
        shown.appointment->prescriptionId ? std::optional<PrescriptionWithDetails>(params.prescription) : std::nullopt;
    actions.createReport = leaving([shown, prescription](CalendarQuickView& view) {
      ui::launch(view.openAppointmentReport(shown, std::nullopt, prescription), &view);
    });
  }
  // An online request's row decides it as its tile's buttons do.
  if (appointmentStatusFromName(shown.appointment) == AppointmentStatus::requested && !shown.appointment->blocker) {
    // The decision gets the page as a weak pointer, since its buttons can be used after the page
    // has gone.
    const auto decide = calendarRequestDecision(calendar_, QPointer<QWidget>(page()));
    actions.confirmRequest = [decide, shown] { decide(shown, true); };
    actions.declineRequest = [decide, shown] { decide(shown, false); };
    // An appointment without an id cannot be among the busy ids, so it counts as not busy.
    actions.decisionBusy =
        shown.appointment->id && notifiers_->appointmentBusyIds.state().contains(*shown.appointment->id);
  }
  actions.questionnaireForDocuments = !calendar_.currentUserTherapistId().has_value();
  const bool patientKnown = shown.patient && shown.patient->id;
  // "Fragebogen": in the app or by QR code, for this appointment's patient.
  if (patientKnown && !shown.patient->deleted && !shown.appointment->blocker && hasQuestionnaireStarter()) {
    // The anamnesis is asked for only while the appointment still lacks it.
    QuestionnaireStartRequest start{std::make_shared<const PatientWithDetails>(PatientWithDetails{*shown.patient, nullptr, nullptr}),
                                    shown.appointment->type, shown.appointment->prescriptionId, shown.anamnesisDue};
    actions.openQuestionnaire = leaving([start](CalendarQuickView& view) { startQuestionnaire(view.page(), start); });
  }
  if (shown.appointment->prescriptionId && patientKnown) {
    // Shared copies, because the edit route and the co-payment tasks use them after the panel has
    // closed and dropped its own.
    const auto prescription = std::make_shared<const PrescriptionWithDetails>(params.prescription);
    const auto patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{*shown.patient, nullptr, nullptr});
    // A deleted patient's prescription is not edited any more; its
    // co-payment may still be collected, printed or sent.
    if (!shown.patient->deleted)
      actions.completePrescription = leaving([prescription, patient](CalendarQuickView& view) {
        shell::PrescriptionDetailRouteArgs args;
        args.patient = patient;
        args.prescriptionWithDetails = prescription;
        args.startInEditMode = true;
        view.calendar_.pushRoute(shell::PrescriptionDetailRoute(std::move(args)));
      });
    // "Kassieren", "Drucken", "Senden" of an outstanding co-payment: the
    // quick view closes, the flows report to the page.
    if (locator_)
      offerCoPaymentTasks(actions, *locator_, page(), patient->patient, *prescription,
                          [self] {
                            if (self) self->closeQuickView();
                          });
  }
  params.hintActions = actions;
}

// ---- keys and steps ----

bool CalendarQuickView::handleQuickViewKey(const QEvent& event) {
  if (event.type() != QEvent::KeyPress || !appointment_ || !uiMounted() || calendar_.statusChanges().quickViewKeysSuspended())
    return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  // A key press the shortcut registry has already used must not act a second time here.
  if (ui::ShortcutRegistry::instance().isLastConsumed(key)) return false;
  // Shift is not among the modifiers that are passed on.
  const bool modifier = key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
  const QuickViewKeyAction action = quickViewKeyAction(event, calendarActive(), modifier, ui::isEditableTextFocused());
  // A copy, because closing the panel resets `appointment_` while the switch below is still at
  // work.
  const AppointmentWithDetails shown = *appointment_;
  switch (action) {
    case QuickViewKeyAction::none: return false;
    case QuickViewKeyAction::close: closeQuickView(); break;
    case QuickViewKeyAction::openDetail: openAppointment(shown); break;
    case QuickViewKeyAction::stepUp: stepQuickView(-1); break;
    case QuickViewKeyAction::stepDown: stepQuickView(+1); break;
    case QuickViewKeyAction::stepLeft: stepQuickViewSideways(-1); break;
    case QuickViewKeyAction::stepRight: stepQuickViewSideways(+1); break;
    case QuickViewKeyAction::markCompleted:
      // The key needs a planned appointment whose end has passed. For one from 10:00 to 10:30 it
      // changes nothing at 10:15, yet the press still counts as handled.
      if (appointmentStatusFromName(shown.appointment) == AppointmentStatus::planned &&
          shown.appointment->end.isBefore(now()))
        calendar_.statusChanges().cycleAppointmentStatus(shown);
      break;
  }
  return true;
}

bool CalendarQuickView::stepQuickView(int offset) {
  if (!appointment_) return false;
  const Appointment& shown = appointment_->appointment;
  // The step stays within the same therapist and the same local day. With three appointments and
  // the last one shown, +1 gives target 3, which is outside the list, and nothing moves.
  const QList<AppointmentWithDetails> list =
      ofTherapist(navigableAppointmentsOn(localDayOf(shown.start)), shown.therapistId);
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].appointment->id != shown.id) continue;
    const qsizetype target = i + offset;
    // The shown appointment changes only once the load is back. Two quick presses at the first of
    // three therefore both aim at the second, and the later request wins.
    if (target >= 0 && target < list.size()) ui::launch(switchQuickViewTo(list[target]), this);
    break;
  }
  // True says that a quick view was open, not that a step took place; the sideways step does the
  // same.
  return true;
}

bool CalendarQuickView::stepQuickViewSideways(int direction) {
  if (!appointment_) return false;
  // A copy, since the launched switch can replace `appointment_` during this call.
  const Appointment shown = appointment_->appointment;
  const int minute = db::minuteOfDay(shown.start.toLocal());
  const QDate day = localDayOf(shown.start);
  const db::VisibleTherapistIds columns = calendar_.visibleTherapistIds();
  const qsizetype column = columns.indexOf(std::optional<qint64>(shown.therapistId));
  // First the other columns of the same day. An appointment at 10:45 has minute 645; with columns
  // A, B and C, a step right from A passes an empty B and looks in C for the one nearest to 645.
  // If the therapist has no visible column, the index is -1 and the search goes straight to other
  // days.
  if (column >= 0) {
    const QList<AppointmentWithDetails> ofDay = navigableAppointmentsOn(day);
    for (qsizetype c = column + direction; c >= 0 && c < columns.size(); c += direction) {
      if (!columns[c]) continue;
      const QList<AppointmentWithDetails> there = ofTherapist(ofDay, *columns[c]);
      if (there.isEmpty()) continue;
      ui::launch(switchQuickViewTo(db::nearestByTimeOfDay(there, minute)), this);
      return true;
    }
  }
  for (int k = 1; k <= kSidewaysDays; ++k) {
    // Other days are searched over all visible therapists, not just the current one. Days without
    // appointments, such as a free weekend, are skipped.
    const QList<AppointmentWithDetails> other = navigableAppointmentsOn(day.addDays(qint64(k) * direction));
    if (other.isEmpty()) continue;
    const AppointmentWithDetails target = db::nearestByTimeOfDay(other, minute);
    // The page goes to the target's day first, so that the new tile exists and can report the
    // position the pending anchor waits for.
    calendar_.goToDate(target.appointment->start);
    ui::launch(switchQuickViewTo(target), this);
    return true;
  }
  return true;
}

}  // namespace tolvane
