#include "calendar/CalendarScreen.h"

#include "calendar/CalendarCompactBody.h"
#include "calendar/CalendarContentArea.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarSidePanel.h"
#include "calendar/CalendarTourStart.h"
#include "calendar/DragActionBar.h"
#include "calendar/MoveBanner.h"
#include "calendar/QuickViewPanelHost.h"
#include "access/OneTimeHints.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/UsageEvents.h"
#include "shell/routing/RoutePages.h"
#include "ui/keyboard/ShortcutRegistry.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr double kDesktopContentRadius = 32;

CalendarBodyFactory& bodyFactory() {
  static CalendarBodyFactory factory;
  return factory;
}

}  // namespace

void registerCalendarBodyFactory(CalendarBodyFactory factory) { bodyFactory() = std::move(factory); }

CalendarScreen::CalendarScreen(ServiceLocator& locator, QWidget* parent, std::optional<CalendarViewModel::Sources> sources)
    : ViewModelPageOf<CalendarViewModel>(parent), locator_(locator) {
  setObjectName(QStringLiteral("CalendarRoute"));
  build([&locator, sources = std::move(sources)]() mutable {
    return std::make_unique<CalendarViewModel>(sources ? std::move(*sources) : CalendarViewModel::sourcesFrom(locator), locator);
  });
  arrange();  // the widgets stand; the state is drawn at the first show
}

CalendarScreen::~CalendarScreen() = default;

bool CalendarScreen::dropHeldAppointment() {
  auto& held = model().notifiers().heldAppointment;
  if (!held.state()) return false;
  held.emit(nullptr);
  return true;
}

bool CalendarScreen::handleEscape() { return dropHeldAppointment(); }

CalendarToolbarInputs CalendarScreen::toolbarInputs() const {
  const CalendarState& s = state();
  CalendarToolbarInputs inputs;
  inputs.selectedDate = s.selectedDate;
  inputs.mode = s.selectedViewMode;
  inputs.listMode = s.showAllAppointments;
  inputs.weekendsVisible = model().weekendsVisible();
  inputs.mobile = mobile_;
  inputs.quickViewOpen = model().quickView().quickViewOpen();
  inputs.listedCount = model().notifiers().listedAppointmentCount.state();
  inputs.now = model().now();
  return inputs;
}

void CalendarScreen::arrange() {
  // The desktop layout and, once a compact window needs it, the compact
  // body; the content area moves between them.
  // One of the two shows; the hidden one holds no minimum size.
  layouts_ = new QVBoxLayout(this);
  layouts_->setContentsMargins(0, 0, 0, 0);
  layouts_->setSpacing(0);
  desktop_ = new QWidget(this);
  layouts_->addWidget(desktop_);
  outer_ = new QHBoxLayout(desktop_);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  // The side panel is made when the desktop layout first shows: a compact
  // window never shows it.
  addContentColumn();
  bindShortcuts();
  followNotifiers();
}

namespace {

// The widgets that take the keyboard's focus themselves, in their order in
// the window's focus chain: `within` and its children, less `apart` and its.
QList<QWidget*> focusTargetsOf(QWidget* within, const QWidget* apart = nullptr) {
  QList<QWidget*> targets;
  QWidget* w = within;
  do {
    if ((w == within || within->isAncestorOf(w)) && (!apart || (w != apart && !apart->isAncestorOf(w))) &&
        w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
      targets.append(w);
    w = w->nextInFocusChain();
  } while (w && w != within);
  return targets;
}

// A widget takes its place in the focus chain when it is made: the side
// panel, made after the page's other widgets, is put back before them,
// where Tab has always reached it (first on the page, then the toolbar).
void putFirstInFocusChain(QWidget* page, QWidget* panel) {
  const QList<QWidget*> inPanel = focusTargetsOf(panel);
  const QList<QWidget*> rest = focusTargetsOf(page, panel);
  if (inPanel.isEmpty() || rest.isEmpty()) return;
  QWidget* before = nullptr;  // the nearest target ahead of the page's first, outside the page
  for (QWidget* w = rest.first()->previousInFocusChain(); w && w != rest.first() && w != page->window();
       w = w->previousInFocusChain()) {
    if (page->isAncestorOf(w) || w == page) continue;
    if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy()) {
      before = w;
      break;
    }
  }
  QList<QWidget*> order;
  if (before) order << before << inPanel;
  else order << inPanel << rest;  // nothing ahead of the page: the page's targets follow the panel's
  for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace

// The side panel with the counts its entries show and, once per person on
// this device, its tour.
void CalendarScreen::addSidePanel() {
  if (sidePanel_) return;
  auto& page = model();
  sidePanel_ = new CalendarSidePanel(
      page, locator_.isRegistered<TrackingService>() ? locator_.get<TrackingService>() : nullptr, this);
  outer_->insertWidget(0, sidePanel_);
  putFirstInFocusChain(this, sidePanel_);
  if (locator_.isRegistered<OfficeService>()) sidePanel_->followDemoPractice(locator_.get<OfficeService>()->demoPracticeFlag());
  const int waitlisted = page.notifiers().matchedWaitlistEntries.state();
  if (waitlisted > 0) sidePanel_->setWaitlistCount(waitlisted);
  if (requestCount_) sidePanel_->setRequestCount(*requestCount_);
  if (const std::shared_ptr<access::OneTimeHints> hints = access::oneTimeHintsOf(locator_)) {
    CalendarTourMarks marks;
    marks.wasSeen = [hints] { return hints->wasSeen(calendarTourHintId()); };
    marks.markSeen = [hints] { hints->markSeen(calendarTourHintId()); };
    new CalendarTourStart(*sidePanel_, std::move(marks), [guarded = QPointer<CalendarViewModel>(&page)] {
      return guarded && !guarded->state().therapists.isEmpty();
    });
  }
}

// The banner, the toolbar and the content area beside the side panel.
void CalendarScreen::addContentColumn() {
  auto& page = model();
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  // Banner and toolbar keep 16 px from the right edge; the body too,
  // except the nine weeks, which reach the edge.
  auto* head = new QVBoxLayout;
  head->setContentsMargins(0, 0, 16, 0);
  head->setSpacing(8);
  column->addLayout(head);
  banner_ = new MoveBanner([this] { dropHeldAppointment(); }, this);
  head->addWidget(banner_);
  CalendarToolbar::Actions actions;
  actions.onPrevious = [&page] { page.stepBack(); };
  actions.onNext = [&page] { page.stepForward(); };
  actions.onToday = [&page] { page.goToToday(); };
  actions.onShowAll = [&page] { page.showAllFuture(); };
  actions.onSetViewMode = [&page](CalendarViewMode mode) { page.setViewMode(mode); };
  toolbar_ = new CalendarToolbar(actions, this);
  head->addWidget(toolbar_);
  bodyHost_ = new QWidget(this);
  bodyHost_->setObjectName(QStringLiteral("calendar-content-area"));
  auto* hostLayout = new QVBoxLayout(bodyHost_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  bodyRow_ = new QHBoxLayout;
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(0);
  bodyRow_->addWidget(bodyHost_, 1);
  bodyGap_ = new QSpacerItem(16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  bodyRow_->addSpacerItem(bodyGap_);
  column->addLayout(bodyRow_, 1);
  quickViewHost_ = new QuickViewPanelHost(page, bodyHost_);
  outer_->addLayout(column, 1);
}

void CalendarScreen::bindShortcuts() {
  auto& page = model();
  auto binding = [](int key, std::function<bool()> callback) {
    ui::ShortcutBinding b;
    b.activators = {ui::ShortcutActivator{key}};
    b.callback = std::move(callback);
    return b;
  };
  shortcuts_ = new ui::ShortcutScope(
      this, {binding(Qt::Key_H, [&page] { page.goToToday(); return true; }),
             binding(Qt::Key_T, [&page] { page.setViewMode(CalendarViewMode::day); return true; }),
             binding(Qt::Key_W, [&page] { page.setViewMode(CalendarViewMode::week); return true; }),
             binding(Qt::Key_9, [&page] { page.setViewMode(CalendarViewMode::weeks); return true; }),
             binding(Qt::Key_A, [&page] { page.showAllFuture(); return true; }),
             binding(Qt::Key_Escape, [this] { return dropHeldAppointment(); })});
}

// The drag bar, the held appointment, the waitlist, the listed count and the
// requests follow the page's notifiers.
void CalendarScreen::followNotifiers() {
  auto& page = model();
  auto& notifiers = page.notifiers();
  // Over the top edge while a tile is dragged; "Absagen" runs the cancel entry.
  dragBar_ = new DragActionBar(
      notifiers.tileDragActive,
      [guarded = QPointer<CalendarViewModel>(&page)](const shell::SharedAppointment& item) {
        if (guarded && item) guarded->moves().cancelAppointmentChecked(*item);
      },
      this);
  held_ = notifiers.heldAppointment.changes().listen([self = QPointer<CalendarScreen>(this)](const auto& held) {
    if (!self) return;
    self->banner_->setHeld(held ? std::optional<AppointmentWithDetails>(*held) : std::nullopt);
  });
  waitlist_ = notifiers.matchedWaitlistEntries.changes().listen([self = QPointer<CalendarScreen>(this)](const int& count) {
    if (self && self->sidePanel_) self->sidePanel_->setWaitlistCount(count);
  });
  listed_ = notifiers.listedAppointmentCount.changes().listen([self = QPointer<CalendarScreen>(this)](const auto&) {
    if (!self) return;
    self->toolbar_->update(self->toolbarInputs());
    if (self->compact_ && self->mobile_) self->compact_->update(self->toolbarInputs());
  });
  if (locator_.isRegistered<AppointmentRepository>()) {
    appointments_ = locator_.get<AppointmentRepository>()->watchAppointments().listen(
        [self = QPointer<CalendarScreen>(this)](const AppointmentItems& items) {
          if (!self) return;
          self->requestCount_ = self->requested_.update(items);
          if (self->sidePanel_) self->sidePanel_->setRequestCount(*self->requestCount_);
        });
  }
}

MoveBanner* CalendarScreen::moveBanner() const { return mobile_ && compact_ ? compact_->moveBanner() : banner_; }

// The content area stands in the layout shown; the drag bar stays above both.
void CalendarScreen::showLayout() {
  if (mobile_) {
    if (!compact_) {
      CalendarToolbar::Actions actions;
      auto& page = model();
      actions.onPrevious = [&page] { page.stepBack(); };
      actions.onNext = [&page] { page.stepForward(); };
      actions.onToday = [&page] { page.goToToday(); };
      actions.onShowAll = [&page] { page.showAllFuture(); };
      actions.onSetViewMode = [&page](CalendarViewMode mode) { page.setViewMode(mode); };
      compact_ = new CalendarCompactBody(page, actions, [this] { dropHeldAppointment(); }, this);
      layouts_->addWidget(compact_);
    }
    compact_->hostContent(bodyHost_);
    desktop_->hide();
    compact_->show();
  } else if (bodyHost_->parentWidget() != desktop_) {
    if (compact_) compact_->hostContent(nullptr);
    bodyRow_->insertWidget(0, bodyHost_, 1);
    bodyHost_->show();
  }
  if (!mobile_) {
    addSidePanel();
    if (compact_) compact_->hide();
    desktop_->show();
    const CalendarState& s = state();
    const bool weeks = !s.showAllAppointments && s.selectedViewMode == CalendarViewMode::weeks;
    if (bodyGap_->sizeHint().width() != (weeks ? 0 : 16)) {
      bodyGap_->changeSize(weeks ? 0 : 16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
      bodyRow_->invalidate();
    }
    ContentAreaShape::of(bodyHost_)->set(kDesktopContentRadius, !weeks);
  }
  dragBar_->raise();
}

void CalendarScreen::rebuildBody() {
  const CalendarState& s = state();
  const auto key = std::make_tuple(effectiveViewMode(s.selectedViewMode, mobile_), s.showAllAppointments, mobile_);
  if (bodyKey_ == key) return;
  // The first grid waits for the working hours and the practice's scale,
  // so that it does not show the defaults and then jump (the list of all
  // appointments has neither).
  if (!body_ && !std::get<1>(key) && !s.gridSettingsKnown()) return;
  // Only the day and the week grid are kept: they follow the page's changes
  // while hidden at no cost (CalendarBodyView takes the page's state when
  // it is shown again) and their pictures stay valid.
  const auto keepable = [](const BodyKey& k) {
    return !std::get<1>(k) && (std::get<0>(k) == CalendarViewMode::day || std::get<0>(k) == CalendarViewMode::week);
  };
  QWidget* previous = std::exchange(body_, nullptr);
  const std::optional<BodyKey> previousKey = std::exchange(bodyKey_, key);
  const bool keepPrevious = previous && previousKey && keepable(*previousKey) && std::get<2>(*previousKey) == mobile_;
  QWidget* reused = kept_ && keptKey_ == key ? kept_.data() : nullptr;
  // One body is kept, and only for the layout shown.
  if (kept_ && !reused && (keepPrevious || std::get<2>(*keptKey_) != mobile_)) kept_->deleteLater();
  if (!kept_ || reused || keepPrevious || std::get<2>(*keptKey_) != mobile_) {
    kept_ = nullptr;
    keptKey_.reset();
  }
  if (keepPrevious) {
    previous->hide();
    kept_ = previous;
    keptKey_ = previousKey;
  } else if (previous) {
    previous->deleteLater();
  }
  if (reused) {
    body_ = reused;
    body_->show();
    return;
  }
  if (!bodyFactory()) return;
  body_ = bodyFactory()(CalendarBodyRequest{model(), std::get<0>(key), s.showAllAppointments, mobile_, bodyHost_});
  if (body_) bodyHost_->layout()->addWidget(body_);
}

bool CalendarScreen::decideMobile() const {
  const QWidget* win = window();
  const QSize size = win ? win->size() : this->size();
  return isCompactCalendarLayout(size.width(), size.height() > size.width());
}

void CalendarScreen::render() {
  mobile_ = decideMobile();
  showLayout();
  const CalendarState& s = state();
  // A build never changes the state it reads: the layout switch and the
  // nine-weeks fallback run after it, checking again first.
  if (mobile_ != model().compactLayout() || (mobile_ && s.selectedViewMode == CalendarViewMode::weeks)) {
    QTimer::singleShot(0, this, [self = QPointer<CalendarScreen>(this)] {
      if (!self) return;
      const bool mobile = self->decideMobile();
      if (mobile != self->model().compactLayout()) self->model().setCompactLayout(mobile);
      if (mobile && self->state().selectedViewMode == CalendarViewMode::weeks)
        self->model().setViewMode(CalendarViewMode::week);
    });
  }
  toolbar_->update(toolbarInputs());
  if (mobile_) compact_->update(toolbarInputs());
  if (sidePanel_) {
    sidePanel_->update(s);
    sidePanel_->setVisible(!mobile_);
  }
  rebuildBody();
  quickViewHost_->refresh(mobile_);
}

void CalendarScreen::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf<CalendarViewModel>::resizeEvent(event);
  if (hasRendered() && decideMobile() != mobile_) render();
}

}  // namespace tolvane
