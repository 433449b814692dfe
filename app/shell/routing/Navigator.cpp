/*
 * Keeps a stack of routes, pages and pending results in step with the pages held by the
 * QStackedWidget. Opening resolves a route through the table, builds its page and hands both to
 * pushEntry; closing goes through removeTop, which completes the result that awaitResult is
 * suspended on. Pushes with a page below choose between a hero flight, a page flight and the zoom
 * overlay, while pops either fly or simply switch. The stack is changed before showTop emits
 * topChanged, so listeners read the new top.
 */
#include "shell/routing/Navigator.h"

#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "shell/PageTransition.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/scaffold/GlobalShortcuts.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "ui/motion/DetailHeroFlight.h"
#include "ui/theme/Motion.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

#include <coroutine>

namespace tolvane::shell {

// ---------------------------------------------------------------------------
// Observers

namespace {

// Both arguments are taken by value: didPush drops the returned task, so the coroutine frame
// itself must keep the service and the name alive until the call ends.
QCoro::Task<void> trackScreen(std::shared_ptr<TrackingService> tracking, QString name) {
  auto task = tracking->track(QStringLiteral("screen_opened"), Json{{"screen", toStd(name)}});
  co_await std::move(task);
}

}  // namespace

void AppRouteObserver::didPush(const RouteObject& route, const RouteObject*) {
  const QString name = route.name.trimmed();
  if (name.isEmpty()) return;
  ServiceLocator& locator = ServiceLocator::instance();
  if (!locator.isRegistered<TrackingService>()) return;
  // Runs on by itself; the service records its own failures.
  trackScreen(locator.get<TrackingService>(), name);
}

namespace {
// Holds an observer of the main scaffold, which reacts to nothing yet.
class HeldObserver : public NavigatorObserver {
 public:
  // Overrides neither didPush nor didPop, so the empty base versions run; its one effect is to
  // keep the held object alive as long as the navigator's observer list.
  explicit HeldObserver(std::shared_ptr<AppNavigatorObserver> held) : held_(std::move(held)) {}

 private:
  std::shared_ptr<AppNavigatorObserver> held_;
};
}  // namespace

std::vector<std::shared_ptr<NavigatorObserver>> rootRouteObservers() {
  std::vector<std::shared_ptr<NavigatorObserver>> out{std::make_shared<AppRouteObserver>()};
  for (auto& held : rootNavigatorObservers()) out.push_back(std::make_shared<HeldObserver>(held));
  return out;
}

// ---------------------------------------------------------------------------
// A page's result, handed to whoever awaits its push.

struct Navigator::Pending {
  // Shared by the stack entry and the coroutine in awaitResult, so it outlives whichever goes
  // first. There is one waiter slot, null until a caller suspends.
  bool done = false;
  QVariant result;
  std::coroutine_handle<> waiter;

  // The first call wins and later ones are ignored. With no waiter yet the value is just stored,
  // and the awaiter then finds done set and does not suspend. Emptying the slot makes sure a
  // handle is resumed once at most.
  void complete(QVariant value) {
    if (done) return;
    done = true;
    result = std::move(value);
    if (auto h = std::exchange(waiter, {})) {
      // From the event loop: the caller goes on after the pop has finished.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
};

namespace {

struct PendingAwaiter {
  // Keeps the Pending alive, so that the two raw pointers below stay valid while suspended. It is
  // typed as void because Pending is private to Navigator and cannot be named here.
  std::shared_ptr<void> keep;
  bool* done;
  std::coroutine_handle<>* slot;
  bool await_ready() const noexcept { return *done; }
  void await_suspend(std::coroutine_handle<> h) const noexcept { *slot = h; }
  void await_resume() const noexcept {}
};

// The incoming page drawn over the outgoing one while it zooms and fades in.
class TransitionOverlay : public QWidget {
 public:
  TransitionOverlay(QWidget* parent, QPixmap below, QPixmap incoming)
      : QWidget(parent), below_(std::move(below)), incoming_(std::move(incoming)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
  }
  void setFrame(const PageTransitionFrame& frame) {
    frame_ = frame;
    update();
  }

 protected:
  // The outgoing page is drawn first at full opacity; opacity and scale then apply to the incoming
  // one. The two translations make the centre the fixed point: at width 800 and scale 0.9 the left
  // edge lands at 400 - 0.9 * 400 = 40.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!below_.isNull()) p.drawPixmap(0, 0, below_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(frame_.opacity);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(frame_.scale, frame_.scale);
    p.translate(-centre);
    p.drawPixmap(0, 0, incoming_);
  }

 private:
  QPixmap below_;
  QPixmap incoming_;
  PageTransitionFrame frame_{kPageTransitionStartScale, 0.0, false};
};

// A QPointer, so the slot owns nothing and reads as null once the navigator is destroyed.
QPointer<Navigator>& rootSlot() {
  static QPointer<Navigator> root;
  return root;
}

}  // namespace

// ---------------------------------------------------------------------------

Navigator::Navigator(const RouteTable& table, NavigatorObserverFactory observers, QWidget* parent)
    : QStackedWidget(parent), table_(table) {
  setObjectName(QStringLiteral("Navigator"));
  if (observers) observers_ = observers();
}

// Completing only queues the resumption, so waiters go on after this object is gone. awaitResult
// is static and holds its own Pending, so it touches no member by then.
Navigator::~Navigator() {
  // Whoever still awaits a page hears "closed without a result".
  for (Entry& e : stack_)
    if (e.pending) e.pending->complete(QVariant());
}

QCoro::Task<QVariant> Navigator::awaitResult(std::shared_ptr<Pending> pending) {
  // A named awaiter: GCC 12 releases a temporary's shared_ptr inside a
  // co_await expression once too often, freeing the pending result early.
  PendingAwaiter awaiter{pending, &pending->done, &pending->waiter};
  co_await awaiter;
  QVariant result = pending->result;
  co_return result;
}

// Puts a new page on top even when the same route is already on the stack, unlike navigate. When
// buildPage returns null, pushEntry hands back a finished Pending and the task completes without a
// result.
QCoro::Task<QVariant> Navigator::push(RouteObject route) {
  QStringList visited;
  RouteObject target = table_.resolve(std::move(route), &visited);
  if (visited.size() > 1) {
    // Redirected: the target opens instead, and the caller gets no result.
    navigate(std::move(target));
    auto none = std::make_shared<Pending>();
    none->done = true;
    return awaitResult(none);
  }
  target = table_.withDefaults(std::move(target));
  QWidget* page = buildPage(target);
  return awaitResult(pushEntry(std::move(target), page, true));
}

// Skips the table's guards and defaults.
QCoro::Task<QVariant> Navigator::pushPage(QWidget* page, QString name) {
  return awaitResult(pushEntry(RouteObject(std::move(name)), page, true));
}

// Asks no pop check: the old pages all go, and their callers get an empty result. The new page is
// built first because a null page must leave the stack untouched.
void Navigator::replaceAll(RouteObject route) {
  RouteObject target = table_.withDefaults(table_.resolve(std::move(route)));
  QWidget* page = buildPage(target);
  if (!page) return;  // a route shown as a dialog keeps the pages under it
  clearStack();
  pushEntry(std::move(target), page, false);
}

// Matches by route name alone, from the top down, so the nearest of several equal names wins. With
// Home, List and Detail stacked, going to Home asks Detail, then List. If List refuses, Detail is
// already gone and List becomes the shown page.
void Navigator::navigate(RouteObject route) {
  RouteObject target = table_.withDefaults(table_.resolve(std::move(route)));
  for (int i = int(stack_.size()) - 1; i >= 0; --i) {
    if (stack_[std::size_t(i)].route.name != target.name) continue;

    // Back to it: what lies above goes without a result, each page when
    // its pop check allows it (an editor with unsaved changes may keep the
    // navigation where it is).
    while (int(stack_.size()) > i + 1) {
      Entry& top = stack_.back();
      if (!ui::askPopCheck(top.page)) {
        showTop();
        return;
      }
      // Copied because removeTop destroys the entry, and the observers still need the route.
      const RouteObject leaving = top.route;
      removeTop(QVariant());
      for (auto& o : observers_) o->didPop(leaving, topRoute());
    }
    // The page reads its route anew (the main scaffold its tab) on topChanged.
    stack_[std::size_t(i)].route = target;
    // A fresh serial even if the route equals the old one or was already on top, so the page can
    // tell a repeated request from a mere return.
    stack_[std::size_t(i)].routeSerial = nextRouteSerial_++;
    showTop();
    return;
  }
  if (stack_.empty()) {
    // The route is copied here, not moved: the order in which arguments are evaluated is
    // unspecified, and a move could empty it before buildPage reads it.
    pushEntry(target, buildPage(target), false);
    return;
  }
  QWidget* page = buildPage(target);
  pushEntry(std::move(target), page, true);
}

void Navigator::navigatePath(const QString& pathWithQuery) { navigate(table_.matchPath(pathWithQuery)); }

// Observers hear of the pop before topChanged, and the waiting caller resumes later from the event
// loop. A page that does not fly disappears without an animation.
bool Navigator::pop(QVariant result) {
  if (stack_.size() <= 1) return false;
  const RouteObject leaving = stack_.back().route;
  // Hidden by removeTop, deleted later: still there to draw the flight.
  QPointer<QWidget> leavingPage = stack_.back().page;
  removeTop(std::move(result));
  for (auto& o : observers_) o->didPop(leaving, topRoute());
  showTop();
  if (leavingPage && pageFlies(leavingPage, topPage())) startFlight(FlightDirection::pop, leavingPage, topPage());
  return true;
}

bool Navigator::maybePop(QVariant result) {
  // Tested before the pop check, so a page that cannot be closed is not asked.
  if (stack_.size() <= 1) return false;
  if (!ui::askPopCheck(topPage())) return false;
  return pop(std::move(result));
}

// Points into the vector: the next push or pop may invalidate it, so copy the route to keep it.
const RouteObject* Navigator::topRoute() const { return stack_.empty() ? nullptr : &stack_.back().route; }

// 0 stands for an empty stack, as serials start at 1.
quint64 Navigator::topRouteSerial() const { return stack_.empty() ? 0 : stack_.back().routeSerial; }

// Also null when the top page was destroyed from outside while its entry remains.
QWidget* Navigator::topPage() const { return stack_.empty() ? nullptr : stack_.back().page.data(); }

QList<RouteObject> Navigator::routes() const {
  QList<RouteObject> out;
  for (const Entry& e : stack_) out << e.route;
  return out;
}

bool Navigator::isTransitionRunning() const {
  return (transition_ && transition_->isRunning()) || flight_ || heroFlight_;
}

QWidget* Navigator::buildPage(const RouteObject& route) {
  return buildRoutePage(RoutePageRequest{route, false, this});
}

// On a push, topChanged comes before didPush. Without notify there is neither an animation nor an
// observer call.
std::shared_ptr<Navigator::Pending> Navigator::pushEntry(RouteObject route, QWidget* page, bool notify) {
  auto pending = std::make_shared<Pending>();
  if (!page) {
    pending->done = true;
    return pending;
  }
  const bool animate = notify && !stack_.empty();
  // A copy, since push_back may move the entries and leave a pointer dangling.
  std::optional<RouteObject> previous;
  if (!stack_.empty()) previous = stack_.back().route;
  // Read before addWidget, which makes the first page of an empty stack current by itself.
  QWidget* below = currentWidget();
  stack_.push_back(Entry{route, page, pending, nextRouteSerial_++});
  addWidget(page);
  // A card flies into the page as the page first draws itself: that flight
  // starts once the page is shown.
  const bool heroFlies = animate && below && below != page && holdHeroPair(page, below);
  // Must precede showTop: the overlay grabs the current widget, which is still the outgoing page.
  if (animate && !heroFlies) startTransition(page);
  showTop();
  if (heroFlies) startFlight(FlightDirection::push, below, page);
  if (notify)
    for (auto& o : observers_) o->didPush(route, previous ? &*previous : nullptr);
  return pending;
}

// Needs a non-empty stack. The entry is taken off first, so code reached from here sees the
// shorter stack. deleteLater lets a page close itself from its own handler and leaves it alive for
// the closing flight.
void Navigator::removeTop(QVariant result) {
  Entry top = std::move(stack_.back());
  stack_.pop_back();
  if (top.page) {
    removeWidget(top.page);
    top.page->hide();
    top.page->deleteLater();
  }
  if (top.pending) top.pending->complete(std::move(result));
}

void Navigator::clearStack() {
  while (!stack_.empty()) removeTop(QVariant());
}

// Emits even when the shown page stays the same, as when navigate hands the top entry a new route.
void Navigator::showTop() {
  if (QWidget* page = topPage()) setCurrentWidget(page);
  Q_EMIT topChanged();
}

// The first test that applies decides. A framed page whose flight is off does not fly, even if the
// page below shows a tile with its tag.
bool Navigator::pageFlies(const QWidget* page, const QWidget* below) {
  if (holdHeroPair(page, below)) return true;
  if (const PageFrame* frame = PageFrame::frameOf(page)) return frame->config().flightEnabled;
  return holdsFlightOrigin(below, pageFlightTag(page));
}

// Ends the running animations before looking at the pages, so a null page still stops them. A zoom
// whose overlay is deleted here may tick on, as its callback tolerates a missing overlay. The page
// flight is tried when no hero flight came about.
void Navigator::startFlight(FlightDirection direction, QWidget* origin, QWidget* target) {
  delete transitionOverlay_;
  if (flight_) flight_->finish();
  finishHeroFlight(heroFlight_);
  if (!origin || !target) return;
  heroFlight_ = detailHeroFlight(this, direction, origin, target);
  if (!heroFlight_) flight_ = pageFlightShuttle(this, direction, origin, target);
}

void Navigator::startTransition(QWidget* page) {
  if (currentWidget() && currentWidget() != page && pageFlies(page, currentWidget())) {
    startFlight(FlightDirection::push, currentWidget(), page);
    return;
  }
  delete transitionOverlay_;
  if (!transition_) {
    transition_ = new PageTransition(
        [this](const PageTransitionFrame& frame) {
          // The cast holds because this pointer is only ever given a TransitionOverlay.
          auto* overlay = static_cast<TransitionOverlay*>(transitionOverlay_.data());
          if (frame.finished) {
            delete overlay;
            return;
          }
          if (overlay) overlay->setFrame(frame);
        },
        this);
  }
  if (!ui::reduceMotion() && isVisible() && width() > 0 && height() > 0) {
    QPixmap below = currentWidget() ? currentWidget()->grab() : QPixmap();
    // The page has not been shown yet, so it is sized and laid out by hand; otherwise the grab
    // would picture it in its old size.
    page->resize(size());
    if (page->layout()) page->layout()->activate();
    auto* overlay = new TransitionOverlay(this, std::move(below), page->grab());
    overlay->show();
    overlay->raise();
    transitionOverlay_ = overlay;
  }
  transition_->start();
}

// ---------------------------------------------------------------------------

Navigator* navigatorOf(const QWidget* context) {
  // Starts at the context itself, so a navigator finds itself, and a null context goes straight to
  // the root. parentWidget also leads out of a dialog into the page that is its parent.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* n = qobject_cast<const Navigator*>(w)) return const_cast<Navigator*>(n);
  }
  return rootNavigator();
}

QCoro::Task<QVariant> pushRouteFrom(const QWidget* context, RouteObject route) {
  if (Navigator* n = navigatorOf(context)) return n->push(std::move(route));
  // The lambda captures nothing, so its coroutine does not depend on the temporary closure.
  return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
}

Navigator* rootNavigator() { return rootSlot().data(); }

void setRootNavigator(Navigator* navigator) { rootSlot() = navigator; }

namespace {

// Looks the root up on each call instead of storing it, so a router made before the navigator
// exists works once it is set.
class RootScreenRouter : public ui::ScreenRouter {
 public:
  int depth() const override {
    Navigator* n = rootNavigator();
    return n ? n->depth() : 0;
  }
  bool maybePop() override {
    Navigator* n = rootNavigator();
    return n && n->maybePop(QVariant());
  }
};

}  // namespace

std::shared_ptr<ui::ScreenRouter> rootScreenRouter() { return std::make_shared<RootScreenRouter>(); }

}  // namespace tolvane::shell
