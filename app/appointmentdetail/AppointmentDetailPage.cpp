/*
 * Draws the detail page of one appointment and carries out what its action bar, menu and shortcuts
 * ask for. State flows one way: shapeOf condenses the view model's state into a Shape, and render
 * compares it with the last one, then either rebuilds the whole frame or refills only the tab
 * contents. User actions go back through runBarAction, runMenuCall or the selection actions,
 * mostly as coroutines launched on the view model or the prescription editor. The prescription tab
 * is the exception to the refilling: its widget holds an editor with unsaved input, so it is moved
 * from frame to frame instead of being made anew. The screen at the end wraps the page in a
 * switcher that makes a new page for each appointment stepped to.
 */
#include "appointmentdetail/AppointmentDetailPage.h"

#include "capture/dialog/PhotoCaptureDialog.h"
#include "capture/dialog/VideoCaptureDialog.h"
#include "data/repositories/CurrentPracticeService.h"
#include "hooks/ExaminationCard.h"
#include "printouts/ConfirmationPicker.h"
#include "appointmentdetail/DetailParts.h"
#include "appointmentdetail/PrescriptionTabSection.h"
#include "core/OwnedCoroutine.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptionviews/PrescriptionDetailState.h"
#include "hooks/PrescriptionTab.h"

#include "appointments/AppointmentDetailRules.h"
#include "appointmentviews/AppointmentOpening.h"
#include "prescriptionviews/PrescriptionReportsList.h"
#include "appointments/AppointmentStatusRules.h"
#include "appointments/PrescriptionNotices.h"
#include "appointmentdetail/AppointmentSwitcher.h"
#include "appointments/TherapistRoles.h"
#include "core/ServiceLocator.h"
#include "model/DomainRules.h"
#include "shell/PatientRecordViews.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "appointmentdetail/PrescriptionMoves.h"
#include "ui/cards/DetailRows.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/layout/Layout.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::appointmentdetail {

namespace {

// The bar's actions this page carries out; the others come with the pages
// and dialogs of their areas and are not offered until then.
bool barActionAvailable(BarAction action, const AppointmentDetailViewModel& model, ServiceLocator& locator) {
  // This is the second gate after actionBarFor: a slot with a label still has to pass here.
  // rebuildFrame, actionLabels and pressAction all ask this function, so what is drawn and what
  // can be pressed agree. A new action needs a case here as well as in runBarAction, otherwise the
  // default hides it.
  switch (action) {
    case BarAction::singlePosition:
      return model.canPickCatalogPositions();
    case BarAction::serviceBlock:
      return model.canPickServiceBlocks();
    case BarAction::markCompleted:
    case BarAction::changeStatus:
    case BarAction::editReport:
    case BarAction::openPrescription:
    case BarAction::moveToPrescription:
    case BarAction::therapyReport:
    case BarAction::complaints:
    case BarAction::examination:
    case BarAction::upload:
    case BarAction::saveRx:
    case BarAction::cancelRx:
    case BarAction::cancelAppointments:
      return true;
    case BarAction::anamnesisForm:
      // The questionnaires' page comes with its own area.
      return shell::opensBuiltPage(QString::fromLatin1(shell::PatientFormOverviewRoute::kName));
    case BarAction::photo:
      return capture::photoCaptureOffered(locator);
    case BarAction::video:
      return capture::videoCaptureOffered(locator) && locator.isRegistered<shell::PatientRecordViews>();
    default:
      return false;
  }
}

// The prescription tab's badge: missing fields, deadlines and an open
// co-payment, as the attached editor knows them while it is there.
void addPrescriptionBadge(const AppointmentDetailState& s, const DateTime& now, TabInputs& in) {
  // Deleted and cancelled appointments are left out before the notices are worked out. Of six
  // appointments with one deleted and one cancelled, four are passed on.
  QList<Appointment> counted;
  for (const Appointment& a : s.prescription->appointments)
    if (!a.deleted && !isCanceledStatus(a)) counted << a;
  // An office that is not loaded, or has no value set, counts as enabled, so the deadlines are not
  // dropped just because the setting is unknown.
  const bool gkvEnabled = !s.office || s.office->gkvEnabled.value_or(true);
  const std::optional<DateTime> exemptUntil =
      s.patientWithDetails ? s.patientWithDetails->patient.coPaymentExemptUntil : std::nullopt;
  // Both values start from the stored data. An attached editor replaces the two together, while
  // the number of missing fields further down comes from the appointment in either case.
  int deadlines = 0;
  bool coPaymentOpen = s.appointment->coPaymentDue;
  if (s.editor.attached) {
    // The prescription tab's editor knows the prescription as it edits it.
    deadlines = s.editor.deadlineNotices;
    coPaymentOpen = s.editor.coPaymentOpen;
  } else {
    // Notices of severity info do not count as deadlines: three notices of which one is info give
    // a count of 2.
    for (const PrescriptionNotice& n :
         prescriptionNoticesFor(s.prescription->prescription, counted, exemptUntil, gkvEnabled, now, {}))
      if (n.severity != GkvDeadlineSeverity::info) ++deadlines;
  }
  const PrescriptionBadge badge =
      prescriptionBadge(int(s.appointment->missingPrescriptionFields().size()), deadlines, coPaymentOpen);
  in.prescriptionCount = badge.count;
  in.prescriptionText = badge.text;
}

}  // namespace

// ---- the page

AppointmentDetailPage::AppointmentDetailPage(ServiceLocator& locator, AppointmentDetailViewModel::Sources sources,
                                             Shared<AppointmentWithDetails> appointment, SwitchRequest onSwitch,
                                             QWidget* parent)
    : ViewModelPageOf(parent), locator_(&locator), onSwitch_(std::move(onSwitch)) {
  // The camera facilities and the record views are looked up once here and kept in media_. Without
  // registered PatientRecordViews, media_.views stays unset, and barActionAvailable then withholds
  // the video action too.
  media_.camera = capture::cameraFacilityOf(locator);
  media_.videoCamera = capture::videoCameraFacilityOf(locator);
  if (locator.isRegistered<shell::PatientRecordViews>()) media_.views = locator.get<shell::PatientRecordViews>();
  if (locator.isRegistered<OfficeService>()) {
    // Held weakly so that this closure does not keep the office service alive. Once the service is
    // gone the id is 0, the same answer as when none was registered.
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    media_.officeId = [office] {
      const std::shared_ptr<OfficeService> o = office.lock();
      return o ? o->currentOfficeId() : qint64(0);
    };
  } else {
    media_.officeId = [] { return qint64(0); };
  }
  ServiceLocator* where = &locator;
  // The view model comes from this factory, and the lines below already read state() and model(),
  // so build has to run before them. The factory keeps a plain pointer to the locator, which
  // therefore must outlive the page.
  build([where, sources = std::move(sources), appointment] {
    return std::make_unique<AppointmentDetailViewModel>(appointment, sources, *where);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const qint64 id = state().appointment->appointment->id.value_or(0);
  setObjectName(QStringLiteral("appointment-detail-page-%1").arg(id));
  // The callbacks below are stored in the view model and the shortcut scope and may run late, for
  // instance after an await. They hold this guarded pointer instead of a bare this and check it
  // before touching the page.
  QPointer<AppointmentDetailPage> self(this);
  model().onPrescriptionFull = [self] {
    if (!self) return;
    ui::AppDialogParams p;
    p.title = QStringLiteral("Rezept ist bereits voll");
    p.message = QStringLiteral(
        "Der abgesagte Termin kann nicht reaktiviert werden — das Rezept hat seine Terminanzahl bereits erreicht. "
        "Bitte sag zuerst einen anderen Termin des Rezepts ab.");
    p.confirmLabel = QStringLiteral("Verstanden");
    ui::AppDialog::open(self, std::move(p));
  };
  // This lambda is no coroutine itself but hands back a task in both cases. With the page gone,
  // that is a small coroutine ending in nullopt, so the awaiting caller gets an ordinary "nothing
  // chosen". The moving appointments are copied into the check, which tests each candidate it is
  // given against them with overflowCheck.
  model().chooseTarget = [self](int count, QList<PrescriptionWithDetails> candidates,
                                QList<Appointment> moving) -> QCoro::Task<std::optional<PrescriptionWithDetails>> {
    if (!self) return []() -> QCoro::Task<std::optional<PrescriptionWithDetails>> { co_return std::nullopt; }();
    return self->chooseTarget(count, std::move(candidates), [moving](const PrescriptionWithDetails& target) {
      return overflowCheck(target, moving);
    });
  };
  model().chooseBulkStatus = ownedCoroutine([self](QList<Appointment> selected)
      -> QCoro::Task<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>> {
    using Answer = std::optional<std::pair<AppointmentStatus, std::optional<QString>>>;
    if (!self || selected.isEmpty()) return []() -> QCoro::Task<Answer> { co_return std::nullopt; }();
    // The page and the list are passed as parameters, not captured. A coroutine copies its
    // parameters into its own frame, whereas captures live in the lambda object, and this one is a
    // temporary that is destroyed while the coroutine still waits for the dialog.
    return [](QPointer<AppointmentDetailPage> page, QList<Appointment> list) -> QCoro::Task<Answer> {
      // Shared between the coroutine and the dialog's onChanged callback, so the place the
      // callback writes to exists for as long as either side holds it.
      auto chosen = std::make_shared<Answer>();
      ui::AppointmentStatusDialogParams p;
      p.appointment = list.first();
      p.now = page->model().now();
      if (list.size() > 1)
        p.message = QStringLiteral("Wähle den neuen Status für die %1 ausgewählten Termine:").arg(list.size());
      const DateTime now = p.now;
      // One appointment still to come is enough to leave out what only a
      // past appointment can be: the dialog does not offer a status that
      // the selection cannot take as a whole.
      p.startsInFuture = std::any_of(list.begin(), list.end(), [now](const Appointment& a) { return a.start.isAfter(now); });
      p.onChanged = [chosen](AppointmentStatus status, std::optional<QString> reason) {
        *chosen = std::make_pair(status, reason);
      };
      const std::optional<AppointmentStatus> oneTap = co_await ui::showAppointmentStatusDialog(page, std::move(p));
      // The dialog can answer in two ways: through onChanged, which may carry a reason, or through
      // its return value, which has none. The callback's answer wins, so a given reason is not
      // overwritten. With neither, the result stays empty and means no change.
      if (oneTap && !*chosen) *chosen = std::make_pair(*oneTap, std::optional<QString>());
      co_return *chosen;
    }(self, std::move(selected));
  });
  // Qt reports the main Return key and the keypad's Enter as two different keys, so both are
  // bound. The handlers return false when the page is gone or the appointment cannot be completed
  // this way.
  new ui::ShortcutScope(this, {ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_Return),
                                                   [self] { return self && self->markCompletedByShortcut(); }},
                               ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_Enter),
                                                   [self] { return self && self->markCompletedByShortcut(); }}});
}

AppointmentDetailPage::~AppointmentDetailPage() = default;

// Measured on the whole window, not on the page, which may share the window with other parts. A
// width of 899 is narrow, 900 is not.
bool AppointmentDetailPage::narrow() const { return (window() ? window()->width() : width()) < 900; }

// A report of nothing but spaces or line breaks counts as no report.
bool AppointmentDetailPage::hasReport() const { return !model().reportText().trimmed().isEmpty(); }

// Computes everything the frame depends on without changing anything, so that render can compare
// two results. Whatever the frame itself shows has to be part of the Shape: a value left out would
// not bring about a rebuild when it changes. Contents of the tabs need no place here, since they
// are refilled on each render.
AppointmentDetailPage::Shape AppointmentDetailPage::shapeOf() const {
  const AppointmentDetailViewModel& m = model();
  const AppointmentDetailState& s = m.state();
  const Appointment& shown = s.shown();
  // Read once and passed along, so that the badges, the bar and the missing reports are all judged
  // at the same moment.
  const DateTime now = m.now();
  Shape shape;
  shape.title = pageTitle(s.appointment->appointment);

  TabInputs in;
  // A prescription counts only together with its loaded patient. The code below relies on this
  // when it reads both without asking again, for example for the patient's id in the menu.
  in.hasPrescription = s.prescription && s.patientWithDetails;
  in.orphan = in.hasPrescription && isOrphanPrescription(s.prescription->prescription);
  in.hasReport = hasReport();
  in.heilpraktikerType = therapyKindFromText(shown.type) == AppointmentType::heilpraktiker;
  in.due = isAppointmentDue(shown, m.signedInTherapistId(), now);
  // The same count as the "Hinweise" card's badge.
  in.openItems = openItemCount(openHintInputsOf(m, now), now);
  if (in.hasPrescription && !in.orphan) addPrescriptionBadge(s, now, in);
  // For an orphan prescription the deadline badge is skipped; the tab gets the number of
  // appointments that are past but still planned instead.
  if (in.hasPrescription && in.orphan) {
    for (const auto& a : s.prescriptionAppointments)
      if (!a->appointment->deleted && isPastPlannedAppointment(a->appointment, now)) ++in.orphanPastPlanned;
  }
  // Missing reports are looked for in all appointments of a real prescription. Without one, or
  // with an orphan, only the shown appointment is checked, because the others do not belong to a
  // common treatment.
  QList<Appointment> reportList;
  if (in.hasPrescription && !in.orphan) {
    for (const auto& a : s.prescriptionAppointments) reportList << a->appointment;
  } else {
    reportList << shown;
  }
  in.reportsMissing = reportsMissing(reportList, now);
  shape.tabs = detailTabs(in);
  // The tabs depend on the data, so a stored index may point past the end: index 4 with three tabs
  // becomes 2. This needs at least one tab, because with none the upper bound would be -1 and lie
  // below the lower one, which std::clamp does not permit.
  shape.selectedTab = std::clamp(s.selectedTabIndex, 0, int(shape.tabs.size()) - 1);

  BarInputs bar;
  bar.tab = tabAt(shape.tabs, shape.selectedTab);
  bar.pastPlanned = isPastPlannedAppointment(shown, now);
  bar.narrow = narrow();
  bar.hasReport = in.hasReport;
  bar.realPrescription = in.hasPrescription && !in.orphan;
  bar.patientKnown = shown.patientId > 0 && !shown.blocker;
  bar.patientLoaded = bool(s.patientWithDetails);
  for (const PainArea& c : s.complaints)
    if (!c.isCompleted) bar.openComplaint = true;
  // Cancelling is offered if the prescription is not billed and at least one of its appointments
  // lies in the future and is neither cancelled nor deleted.
  if (s.prescription && !s.prescriptionBilled()) {
    for (const Appointment& a : s.prescription->appointments)
      if (!isCanceledStatus(a) && !a.deleted && a.start.isAfter(now)) bar.cancellableAppointments = true;
  }
  bar.moveAllowed = m.moveOffered();
  // Editing changes the bar only while the prescription tab is selected. On another tab the editor
  // may still hold open changes, but the bar shows that tab's own actions.
  if (s.editor.attached) {
    bar.rxEditing = bar.tab == DetailTab::prescription && s.editor.editing;
    bar.rxSaving = s.editor.saving;
  }
  bar.examinationsAvailable = !s.examinationForms.isEmpty();
  bar.uploading = s.isUploadingImage;
  shape.bar = actionBarFor(bar);
  // The send and print menu belongs to a real prescription that is being viewed, not edited. The
  // scan facts stay empty without an attached editor. With one, its own knowledge of the scan
  // comes first, and the stored prescription answers as long as the editor does not know yet.
  if (bar.tab == DetailTab::prescription && bar.realPrescription && !bar.rxEditing) {
    std::optional<ScanFacts> scan;
    if (s.editor.attached)
      scan = ScanFacts{s.editor.hasScan ? *s.editor.hasScan : prescriptionHasScan(s.prescription->prescription),
                       s.editor.scanLoading};
    const bool patientHasId = s.patientWithDetails->patient.id.has_value();
    const bool hasCompleted = !completedAppointments(s.prescriptionAppointments).isEmpty();
    const OutputFlags flags{s.overviewOutputBusy, s.appointmentsMailBusy, s.confirmationOutputBusy};
    shape.menu = sendOrPrintMenu(appointmentsMenuSection(s.prescriptionAppointments), sendOrPrintMenuBusy(flags, scan),
                                 scan, confirmationMenuSection(patientHasId, hasCompleted));
  }
  // On other tabs and during editing these fields keep their defaults, so the selection bar goes
  // away. The selection itself lives in the editor and is not cleared by this.
  if (bar.tab == DetailTab::prescription && !bar.rxEditing) {
    shape.selected = s.editor.selectedAppointments;
    shape.bulkBusy = s.bulkBusy;
    shape.bulkMove = shape.selected > 0 && s.editor.bulkMoveOffered;
  }
  return shape;
}

void AppointmentDetailPage::rebuildFrame(const Shape& shape) {
  // Stored first because fillTabs at the end leads to ensurePrescriptionTab, which reads the
  // selected tab from shape_.
  shape_ = shape;
  // The prescription tab keeps its editor across rebuilds of the frame.
  if (rxTab_) {
    // The tab has to leave the old frame before that is deleted, since Qt destroys a widget
    // together with all its children. The page is its parent in the meantime, and
    // ensurePrescriptionTab moves it into the new host.
    rxTab_->hide();
    rxTab_->setParent(this);
  }
  // These entries point to layouts and widgets of the outgoing frame. They are dropped so that the
  // filling steps find only the new hosts and do not place contents in a frame about to go.
  tabHosts_.clear();
  tabContents_.clear();
  if (frame_) {
    frame_->hide();
    // Deleted later, not at once, because a rebuild may be running inside a signal of one of this
    // frame's own buttons or tabs. Hiding it keeps the old frame from showing beside the new one
    // until then.
    frame_->deleteLater();
    frame_ = nullptr;
  }
  overviewHost_.clear();
  overview_.clear();
  QPointer<AppointmentDetailPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("AppointmentDetailRoute");
  config.pageTitle = shape.title;
  const qint64 id = state().appointment->appointment->id.value_or(0);
  // An appointment without an id has nothing to tell it apart by, so it gets no breadcrumb key.
  if (id) {
    config.breadcrumbKey = QStringLiteral("appointment_%1").arg(id);
    config.breadcrumbLabel = shape.title;
  }
  // The pictures of appointment_<therapist>_<patient>.webp are not among
  // the assets yet; the frame keeps its own background until they are.
  const auto slot = [self](const BarSlot& s) {
    // Takes a copy of the action only. The slot belongs to the Shape passed in, which may be a
    // local of render and gone by the time the button is pressed.
    return [self, action = s.action] {
      if (self) self->runBarAction(action);
    };
  };
  // A disabled primary action keeps its label and icon but gets no handler. The loop below does
  // the same for the others by passing an empty function.
  if (!shape.bar.primary.label.isEmpty() && barActionAvailable(shape.bar.primary.action, model(), *locator_)) {
    config.primaryLabel = shape.bar.primary.label;
    if (shape.bar.primary.enabled) config.onPrimary = slot(shape.bar.primary);
    config.primaryIcon = barActionIcon(shape.bar.primary.action);
  }
  for (const BarSlot* s : {&shape.bar.status, &shape.bar.third, &shape.bar.second}) {
    if (s->label.isEmpty() || !barActionAvailable(s->action, model(), *locator_)) continue;
    config.actions << shell::PageFrameAction{s->label, s->enabled ? std::function<void()>(slot(*s)) : std::function<void()>(),
                                             barActionIcon(s->action)};
  }
  // Labels and views are appended in the same pass, so position i means the same tab in pageTabs,
  // tabViews and shape.tabs. selectTab and tabAt depend on that common index.
  for (int i = 0; i < shape.tabs.size(); ++i) {
    shell::PageTab tab;
    tab.label = shape.tabs[i].label;
    if (const auto& b = shape.tabs[i].badge) {
      ui::NavBadge badge;
      badge.count = b->count;
      badge.tone = b->tone;
      badge.message = b->tooltip;
      tab.badge = badge;
    }
    config.pageTabs << tab;
    auto* view = new QScrollArea;
    view->setWidgetResizable(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* l = new QVBoxLayout(inner);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(16);
    const DetailTab kind = shape.tabs[i].tab;
    if (kind == DetailTab::overview) {
      overviewHost_ = l;
    } else if (kind == DetailTab::prescription || kind == DetailTab::moreAppointments ||
               kind == DetailTab::heilpraktiker || kind == DetailTab::media || kind == DetailTab::reports ||
               (kind == DetailTab::anamnesis && locator_ && locator_->isRegistered<shell::PatientRecordViews>())) {
      // Only the host is registered here and the content comes from fillTabs, which inserts it at
      // position 0. The stretch added now thus stays below it and pushes short content to the top.
      tabHosts_.insert(int(kind), l);
      l->addStretch(1);
    } else {
      auto* notBuilt = lightText(QString::fromUtf8(shell::kNotBuiltText), inner, 11);
      notBuilt->setObjectName(QStringLiteral("not-built"));
      l->addWidget(notBuilt);
      l->addStretch(1);
    }
    view->setWidget(inner);
    config.tabViews << view;
  }
  config.initialTab = shape.selectedTab;
  config.onTabChanged = [self](int index) {
    if (self) self->model().selectTab(index);
  };
  if (shape.menu) config.pageMenu = pageMenuOf(*shape.menu);
  if (shape.selected > 0) config.selectionActions = selectionActionsOf(shape);
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
  // The fill steps come last, as they need the hosts registered in the loop above.
  fillOverview();
  fillTabs();
}

// The bar's "Senden / Drucken" menu; an entry runs its call while enabled.
shell::PageMenu AppointmentDetailPage::pageMenuOf(const SendOrPrintMenu& shown) {
  // An entry with a disabledReason shows that reason as its text and gets no handler. runMenuEntry
  // applies the same rule, so both ways of starting an entry accept the same ones.
  QPointer<AppointmentDetailPage> self(this);
  shell::PageMenu menu;
  menu.label = shown.label;
  menu.icon = ui::icons::share;
  menu.busy = shown.busy;
  for (const MenuSection& section : shown.sections) {
    shell::PageMenuSection out;
    out.title = section.title;
    for (const MenuEntry& entry : section.entries) {
      shell::PageMenuEntry e;
      e.icon = entry.kind == MenuEntryKind::send       ? ui::icons::mail
               : entry.kind == MenuEntryKind::download ? ui::icons::download
                                                       : ui::icons::print;
      e.label = entry.title;
      e.subtitle = entry.subtitle;
      e.text = entry.disabledReason;
      e.printMark = entry.kind == MenuEntryKind::print;
      if (!entry.disabledReason)
        e.onPressed = [self, call = entry.call] {
          if (self) self->runMenuCall(call);
        };
      out.entries << e;
    }
    menu.sections << out;
  }
  return menu;
}

// The selection bar of the prescription tab's appointment list.
shell::SelectionActions AppointmentDetailPage::selectionActionsOf(const Shape& shape) {
  QPointer<AppointmentDetailPage> self(this);
  const QString clear = QStringLiteral("Auswahl aufheben (") + QString::number(shape.selected) + QLatin1Char(')');
  const auto onClear = [self] {
    // The section is looked up at the moment of the press, because it may have been replaced or
    // deleted since this bar was built.
    if (self && self->rxTab_) self->rxTab_->editor().appointmentSelection().clear();
  };
  // Captured as it was when this frame was built. bulkBusy is part of the Shape, so the handlers
  // get their new value with a new frame.
  const bool busy = shape.bulkBusy;
  shell::SelectionActions selection{clear, onClear,
                                    {QStringLiteral("Status setzen"), barActionIcon(BarAction::changeStatus),
                                     [self, busy] {
                                       if (self && !busy) self->bulkSetStatus();
                                     }},
                                    std::nullopt};
  if (shape.bulkMove)
    selection.second = shell::SelectionAction{QStringLiteral("Auf anderes Rezept"),
                                              barActionIcon(BarAction::moveToPrescription), [self, busy] {
                                                if (self && !busy) self->bulkMove();
                                              }};
  return selection;
}

// With an equal shape the frame stays as it is, along with its tab bar and scroll areas, and only
// the contents are renewed. The first call has no shape yet and therefore builds the frame.
void AppointmentDetailPage::render() {
  const Shape shape = shapeOf();
  if (!shape_ || shape != *shape_) {
    rebuildFrame(shape);
    return;
  }
  fillOverview();
  fillTabs();
}

void AppointmentDetailPage::resizeEvent(QResizeEvent* event) {
  ViewModelPage::resizeEvent(event);
  // Cards are laid out again only when the number of columns changes, not for every pixel of a
  // drag. The hasRendered check covers resize events that arrive before there is anything to lay
  // out.
  if (hasRendered() && cardColumns(width()) != columns_) render();
}

void AppointmentDetailPage::fillOverview() {
  if (!overviewHost_) return;
  // The whole content is replaced rather than updated. The old one is hidden at once and deleted
  // later, because the click that led here may come from one of its own buttons.
  if (overview_) {
    overview_->hide();
    overview_->deleteLater();
  }
  const AppointmentDetailState& s = state();
  auto* content = new QWidget;
  auto* l = new QVBoxLayout(content);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  l->addWidget(overviewHeader(*this));
  const bool patientDeleted = s.appointment->patient && s.appointment->patient->deleted;
  if (patientDeleted) {
    QLabel* gone = text(QStringLiteral("Dieser Patient wurde gelöscht!"), content, 12, true);
    gone->setStyleSheet(QStringLiteral("color: #C34A36;"));
    l->addWidget(gone);
  }
  QList<QWidget*> cards;
  // The hints and admin cards may be null and are then left out, so the cards after a missing one
  // move up without a gap in the grid.
  if (QWidget* hints = hintsCard(*this)) cards << hints;
  cards << appointmentCard(*this) << treatmentCard(*this) << patientCard(*this) << noteCard(*this);
  if (QWidget* admin = adminCard(*this)) cards << admin;
  // Remembered for resizeEvent, which compares it with the count for the new width. It also
  // divides the index below and so must be at least 1: with 2 columns, the card at index 3 lands
  // in row 1, column 1.
  columns_ = cardColumns(width());
  auto* grid = new QGridLayout;
  grid->setSpacing(16);
  for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / columns_, i % columns_, Qt::AlignTop);
  for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
  l->addLayout(grid);
  l->addStretch(1);
  overviewHost_->addWidget(content);
  overview_ = content;
}

std::optional<QColor> AppointmentDetailPage::deletedAccent() const {
  const auto& patient = state().appointment->patient;
  if (patient && patient->deleted) return ui::errorColor(this);
  return std::nullopt;
}

std::optional<DayPosition> AppointmentDetailPage::day() const {
  return dayPosition(state().todayAppointments, state().shown().id);
}

void AppointmentDetailPage::navigate(const Shared<AppointmentWithDetails>& target, bool forward) {
  // A missing neighbour arrives as a null target and ends here. With onSwitch_ set, the
  // surrounding screen exchanges the page in place; without it, the target opens as a new route.
  if (!target) return;
  if (onSwitch_) {
    onSwitch_(*target, forward);
    return;
  }
  shell::AppointmentDetailRouteArgs args;
  args.appointment = target;
  pushRoute(this, shell::AppointmentDetailRoute(std::move(args)));
}

void AppointmentDetailPage::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
    // The arrows step through the day only if the appointment has a position in today's list.
    // While a text field has the focus they are left to the base class, and so are repeats from a
    // held key, so one press moves one appointment.
    if (const auto position = day(); position && !event->isAutoRepeat() && !ui::isEditableTextFocused()) {
      const bool forward = event->key() == Qt::Key_Right;
      navigate(forward ? position->next : position->previous, forward);
      event->accept();  // consumed also without a neighbour
      return;
    }
  }
  ViewModelPage::keyPressEvent(event);
}

bool AppointmentDetailPage::markCompletedByShortcut() {
  // The shortcut works without the bar, so it checks for itself that the appointment is past and
  // still planned. The result tells whether the status change was started, not whether it
  // succeeded.
  if (!isPastPlannedAppointment(state().shown(), model().now())) return false;
  ui::launch(model().changeStatus(AppointmentStatus::completed, std::nullopt), this);
  return true;
}

void AppointmentDetailPage::runBarAction(BarAction action) {
  switch (action) {
    case BarAction::markCompleted:
      ui::launch(model().changeStatus(AppointmentStatus::completed, std::nullopt), this);
      break;
    case BarAction::changeStatus:
      openStatusChange();
      break;
    case BarAction::openPrescription:
      // The route needs both the patient and the prescription; while either is missing the press
      // does nothing.
      if (state().prescription && state().patientWithDetails) {
        shell::PrescriptionDetailRouteArgs args;
        args.patient = state().patientWithDetails;
        args.prescriptionWithDetails = state().prescription;
        pushRoute(this, shell::PrescriptionDetailRoute(std::move(args)));
      }
      break;
    case BarAction::editReport:
      // The report page of the appointment (drawn by its own area).
      openReportOf(state().shown());
      break;
    case BarAction::moveToPrescription:
      openMoveToPrescription();
      break;
    case BarAction::therapyReport:
      openTherapyReport();
      break;
    case BarAction::complaints:
      openComplaints();
      break;
    case BarAction::anamnesisForm:
      openAnamnesisForms();
      break;
    case BarAction::examination:
      startExamination();
      break;
    case BarAction::upload:
      pickPicture();
      break;
    case BarAction::photo:
      ui::launch(takePicture(QPointer<AppointmentDetailPage>(this)), this);
      break;
    case BarAction::video:
      ui::launch(recordVideo(QPointer<AppointmentDetailPage>(this)), this);
      break;
    case BarAction::saveRx:
      // The section exists only once its tab has been opened, and a change of prescription deletes
      // it, so the actions that go to the editor check for it first.
      if (rxTab_) ui::launch(rxTab_->editor().save(), this);
      break;
    case BarAction::cancelRx:
      // With unsaved changes the form asks whether to discard them.
      if (rxTab_) rxTab_->editor().cancelEditing();
      break;
    case BarAction::cancelAppointments:
      // "Termine absagen" with the prescription editor's question and its
      // cancellation of the future appointments.
      if (rxTab_) ui::launch(rxTab_->editor().requestCancelFutureAppointments(), rxTab_.data());
      break;
    case BarAction::singlePosition:
      ui::launch(model().pickCatalogPositions(this), this);
      break;
    case BarAction::serviceBlock:
      ui::launch(model().pickServiceBlocks(this), this);
      break;
    default:
      break;
  }
}

// ---- checks

QString AppointmentDetailPage::title() const { return shape_ ? shape_->title : pageTitle(state().appointment->appointment); }

QStringList AppointmentDetailPage::tabLabels() const {
  QStringList out;
  if (shape_)
    for (const auto& t : shape_->tabs) out << t.label;
  return out;
}

QStringList AppointmentDetailPage::actionLabels() const {
  QStringList out;
  if (!shape_) return out;
  // The same slots in the same order as rebuildFrame puts them into the frame, with the primary
  // first, filtered by the same test. Disabled actions are included, since they are drawn too.
  for (const BarSlot* s : {&shape_->bar.primary, &shape_->bar.status, &shape_->bar.third, &shape_->bar.second})
    if (!s->label.isEmpty() && barActionAvailable(s->action, model(), *locator_)) out << s->label;
  return out;
}

bool AppointmentDetailPage::pressAction(const QString& label) {
  if (!shape_) return false;
  // Finds the action by its visible label and refuses one that is disabled or unavailable. It goes
  // through runBarAction just as a click does. The function returns right after it, as the action
  // may replace shape_ and with it the slots being looped over.
  for (const BarSlot* s : {&shape_->bar.primary, &shape_->bar.status, &shape_->bar.third, &shape_->bar.second})
    if (s->label == label && s->enabled && barActionAvailable(s->action, model(), *locator_)) {
      runBarAction(s->action);
      return true;
    }
  return false;
}

QStringList AppointmentDetailPage::overviewTexts() const {
  QStringList out;
  if (!overview_) return out;
  // The texts are gathered by kind of widget: labels, buttons, card titles, then detail rows.
  // Their order is therefore not the order on the screen, and a text may appear twice if a card or
  // row also shows it through a label.
  for (const QLabel* l : overview_->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  for (const QAbstractButton* b : overview_->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty()) out << b->text();
  for (const ui::TintedCard* c : overview_->findChildren<ui::TintedCard*>())
    if (c->params().title) out << *c->params().title;
  for (const ui::DetailRow* r : overview_->findChildren<ui::DetailRow*>()) {
    out << r->params().title;
    for (const auto& a : r->params().actions) out << a.label;
  }
  return out;
}

bool AppointmentDetailPage::press(const QString& label) {
  if (!overview_) return false;
  for (QAbstractButton* b : overview_->findChildren<QAbstractButton*>())
    if (b->text() == label && b->isEnabled()) {
      // Leaves the loop right after the click, since the click may lead to a new overview and the
      // remaining buttons would belong to the old one.
      b->click();
      return true;
    }
  return false;
}

void AppointmentDetailPage::showTab(int index) { model().selectTab(index); }

// ---- the screen with its switcher

AppointmentDetailScreen::AppointmentDetailScreen(ServiceLocator& locator, Shared<AppointmentWithDetails> appointment,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ServiceLocator* where = &locator;
  QPointer<AppointmentDetailScreen> self(this);
  // A null appointment is replaced by an empty one, so the switcher has a value to start from.
  const AppointmentWithDetails first = appointment ? *appointment : AppointmentWithDetails{};
  // The switcher calls this factory with the appointment to show. Every page gets its own view
  // model and its own copy of the appointment, and its switch request leads back to switchTo. No
  // state is carried over from one page to the next here.
  switcher_ = new AppointmentSwitcher(
      first,
      [where, self](const AppointmentWithDetails& shown) -> QWidget* {
        return new AppointmentDetailPage(
            *where, AppointmentDetailViewModel::sourcesFrom(*where), std::make_shared<const AppointmentWithDetails>(shown),
            [self](const AppointmentWithDetails& target, bool forward) {
              if (self && self->switcher_) self->switcher_->switchTo(target, forward);
            });
      },
      nullptr, this);
  layout->addWidget(switcher_);
}

AppointmentDetailPage* AppointmentDetailScreen::currentPage() const {
  // Gives null before there is a switcher and also when its current content is not a detail page.
  return switcher_ ? qobject_cast<AppointmentDetailPage*>(switcher_->currentContent()) : nullptr;
}

// ---- the tabs the page holds

PrescriptionTabSection* AppointmentDetailPage::prescriptionTab() const { return rxTab_.data(); }

std::optional<SendOrPrintMenu> AppointmentDetailPage::sendMenu() const {
  return shape_ ? shape_->menu : std::nullopt;
}

bool AppointmentDetailPage::runMenuEntry(MenuCall call) {
  // A busy menu starts nothing, even if the single entry would be enabled, so a second output
  // cannot be started here while one is running.
  if (!shape_ || !shape_->menu || shape_->menu->busy) return false;
  for (const MenuSection& section : shape_->menu->sections)
    for (const MenuEntry& entry : section.entries)
      if (entry.call == call && !entry.disabledReason) {
        runMenuCall(call);
        return true;
      }
  return false;
}

void AppointmentDetailPage::runMenuCall(MenuCall call) {
  AppointmentDetailViewModel& m = model();
  // The scan belongs to the prescription editor, so its three calls do nothing without an attached
  // one. The overview and the confirmation go through the view model and work without it.
  PrescriptionTabEditor* editor = m.attachedPrescriptionViewModel();
  switch (call) {
    case MenuCall::sendScan:
      if (editor) ui::launch(editor->sendScanByEmail(), this);
      break;
    case MenuCall::downloadScan:
      if (editor) ui::launch(editor->saveScanAsPdf(), this);
      break;
    case MenuCall::printScan:
      if (editor) ui::launch(editor->printScan(), this);
      break;
    case MenuCall::sendOverview:
      ui::launch(m.sendAppointmentOverviewWithCalendar(), this);
      break;
    case MenuCall::downloadOverview:
      ui::launch(m.downloadAppointmentOverview(), this);
      break;
    case MenuCall::printOverview:
      ui::launch(m.printAppointmentOverview(), this);
      break;
    case MenuCall::emailConfirmation:
      pickConfirmationAppointments(TreatmentConfirmationOutput::email);
      break;
    case MenuCall::downloadConfirmation:
      pickConfirmationAppointments(TreatmentConfirmationOutput::download);
      break;
    case MenuCall::printConfirmation:
      pickConfirmationAppointments(TreatmentConfirmationOutput::print);
      break;
  }
}

// The user ticks the completed appointments the confirmation lists; none
// ticked, or the dialog closed, makes no paper.
void AppointmentDetailPage::pickConfirmationAppointments(TreatmentConfirmationOutput output) {
  QList<AppointmentWithDetails> candidates;
  // Copied by value, since the dialog stays open while the state may be replaced underneath it.
  // Without a completed appointment no dialog opens at all.
  for (const auto& item : completedAppointments(state().prescriptionAppointments)) candidates << *item;
  if (candidates.isEmpty()) return;
  TreatmentConfirmationDialogParams params;
  params.candidates = std::move(candidates);
  switch (output) {
    case TreatmentConfirmationOutput::print:
      params.confirmLabel = QStringLiteral("Drucken");
      params.confirmIcon = ui::icons::print;
      break;
    case TreatmentConfirmationOutput::download:
      params.confirmLabel = QStringLiteral("Herunterladen");
      params.confirmIcon = ui::icons::download;
      break;
    case TreatmentConfirmationOutput::email:
      params.confirmLabel = QStringLiteral("Senden");
      params.confirmIcon = ui::icons::mail;
      break;
  }
  QPointer<AppointmentDetailPage> self(this);
  // Runs when the dialog is confirmed, by which time the page may be gone. The kind of output was
  // fixed when the menu entry was chosen and travels along as a copy.
  params.onConfirm = [self, output](QList<AppointmentWithDetails> picked) {
    if (!self || picked.isEmpty()) return;
    ui::launch(self->model().outputTreatmentConfirmation(output, std::move(picked)), self.data());
  };
  openTreatmentConfirmationDialog(this, std::move(params));
}

QWidget* AppointmentDetailPage::tabContent(DetailTab tab) const {
  // The prescription tab is kept in rxTab_ and not in tabContents_, because place must not replace
  // it.
  if (tab == DetailTab::prescription) return rxTab_.data();
  return tabContents_.value(int(tab)).data();
}

void AppointmentDetailPage::fillTabs() {
  // Takes over a finished widget. Without a host nothing would own it, so it is deleted here;
  // otherwise it replaces the previous content, which is hidden at once so that the two do not
  // show together until the deletion.
  const auto place = [this](DetailTab tab, QWidget* content) {
    QVBoxLayout* host = tabHosts_.value(int(tab)).data();
    if (!host) {
      delete content;
      return;
    }
    if (QWidget* old = tabContents_.value(int(tab)).data()) {
      old->hide();
      old->deleteLater();
    }
    host->insertWidget(0, content);
    tabContents_.insert(int(tab), content);
  };
  ensurePrescriptionTab();
  // The hosts are checked before the call because the content is built as an argument: without the
  // check, a tab that is not there would be built in full only to be deleted.
  if (tabHosts_.contains(int(DetailTab::moreAppointments)))
    place(DetailTab::moreAppointments, card(QStringLiteral("Weitere Termine"), kCalendarIcon, orphanAppointmentsTab(*this)));
  if (tabHosts_.contains(int(DetailTab::heilpraktiker)))
    place(DetailTab::heilpraktiker, card(QStringLiteral("Positionen"), kReportIcon, positionsTab(*this)));
  if (tabHosts_.contains(int(DetailTab::media)))
    place(DetailTab::media, card(QStringLiteral("Bilder / Videos"), ui::IconGlyph{0xE3F4}, mediaTab(*this)));
  // The patient's answers card with its own buttons; the records area saves
  // an edit as a new anamnesis of the practice.
  if (tabHosts_.contains(int(DetailTab::anamnesis))) {
    const Appointment& shown = state().shown();
    // A blocker or an appointment without a patient has no answers to show, so the tab stays
    // empty.
    if (!shown.blocker && shown.patientId > 0) {
      shell::AnamnesisCardParams p;
      p.patientId = shown.patientId;
      p.ownButtons = true;
      // Answers taken here are the anamnesis of the appointment's prescription.
      p.prescriptionId = shown.prescriptionId;
      // A host for this tab is registered only if rebuildFrame found PatientRecordViews, so the
      // service was there when the frame was built.
      QWidget* anamnesis = locator_->get<shell::PatientRecordViews>()->createAnamnesisCard(std::move(p));
      place(DetailTab::anamnesis, formsColumn(anamnesis));
    }
  }
  if (tabHosts_.contains(int(DetailTab::reports))) place(DetailTab::reports, reportsTab());
}

// The appointment's forms column: the page's forms in the form page layout
// (without a section navigation: the answers card has none) and under them
// the card of the appointment's examinations, the latest as its summary.
QWidget* AppointmentDetailPage::formsColumn(QWidget* forms) {
  const AppointmentDetailState& s = state();
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("appointment-forms-column"));
  auto* l = new QVBoxLayout(column);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(new ui::FormPageLayout(nullptr, forms));
  if (s.examinations.isEmpty()) return column;
  // The fully loaded patient is preferred, then the one that came with the appointment. If neither
  // is there, the card gets an empty Patient.
  Patient patient;
  if (s.patientWithDetails) {
    patient = s.patientWithDetails->patient;
  } else if (s.appointment && s.appointment->patient) {
    patient = *s.appointment->patient;
  }
  if (QWidget* card = makeExaminationCard(this, std::move(patient), s.examinations, column)) l->addWidget(card);
  return column;
}

QWidget* AppointmentDetailPage::reportsTab() {
  const AppointmentDetailState& s = state();
  const Appointment shown = s.shown();
  PrescriptionReportsListParams params;
  // A real prescription lists the reports of all its appointments; without one, or with an orphan,
  // the list holds just this appointment. The current id is passed along in both cases.
  if (s.prescription && !isOrphanPrescription(s.prescription->prescription)) {
    for (const auto& a : s.prescriptionAppointments)
      if (a) params.appointments << *a;
  } else if (s.appointment) {
    params.appointments << *s.appointment;
  }
  params.currentAppointmentId = shown.id;
  params.now = model().now();
  QPointer<AppointmentDetailPage> self(this);
  params.openReport = [self](const AppointmentWithDetails& a) {
    if (self) self->openReportOf(a.appointment);
  };
  params.createForCurrent = [self] {
    if (self) self->openReportOf(self->state().shown());
  };
  return new PrescriptionReportsList(std::move(params));
}

void AppointmentDetailPage::openReportOf(const Appointment& appointment) {
  // A report belongs to a stored appointment, so one without an id opens nothing. A refusal for a
  // billed prescription stops the opening even if there is no toast service to show the reason.
  if (!appointment.id) return;
  if (const std::optional<QString> refusal = reportEditRefusal(state().prescriptionBilled())) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(this, *refusal);
    return;
  }
  pushRoute(this, reportRouteFor(appointment, state().prescription.get()));
}

void AppointmentDetailPage::ensurePrescriptionTab() {
  const AppointmentDetailState& s = state();
  QVBoxLayout* host = tabHosts_.value(int(DetailTab::prescription)).data();
  const bool real = s.prescription && s.patientWithDetails && !isOrphanPrescription(s.prescription->prescription);
  // Zero stands for "no real prescription". An existing tab with another id then fails the
  // comparison below and is removed.
  const qint64 id = real ? s.prescription->prescription->id.value_or(0) : 0;
  // A tab of another prescription (or none at all) goes with its editor.
  if (rxTab_ && (!host || rxTab_->prescriptionId() != id)) {
    // Deleted at once and not later, so the old editor is gone before a section for the next
    // prescription is created further down.
    delete rxTab_.data();
    rxTab_.clear();
  }
  if (!host) return;
  // The section is made when its tab is first selected, not with the frame. Once there, it stays
  // while other tabs are shown, which keeps unsaved input when the user looks elsewhere.
  const bool shown = shape_ && tabAt(shape_->tabs, shape_->selectedTab) == DetailTab::prescription;
  if (!rxTab_ && real && shown) {
    QPointer<AppointmentDetailPage> self(this);
    rxTab_ = new PrescriptionTabSection(*locator_, model(), *s.patientWithDetails, *s.prescription,
                                        s.appointment->appointment->id.value_or(0), [self] {
                                          if (self) self->showTab(0);
                                        });
  }
  // After a rebuild the section's parent is the page, so it is moved into the new host and shown
  // again, having been hidden for the move. On a plain render it already sits there and is left
  // alone, so focus and input are not disturbed.
  if (rxTab_ && rxTab_->parentWidget() != host->parentWidget()) {
    host->insertWidget(0, rxTab_);
    rxTab_->show();
  }
}

}  // namespace tolvane::appointmentdetail
