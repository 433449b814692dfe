/*
 * Builds and lays out the chrome of a page: an offline banner above a canvas on which body, header
 * and bottom bar are stacked and placed by hand. The constructor picks one of three bodies
 * (tabbed, scrolling or plain), then builds header and bar and ends in arrange(), which needs all
 * three. Changes of keyboard or focus, of the trail and of the width replace header or bar as new
 * widgets instead of updating them, and arrange() must run afterwards because the rebuilds set no
 * geometry. The shared state is collapsed_, the compact form while the keyboard is up, which the
 * rebuilds and the band and bar heights read.
 */
#include "shell/page/PageFrame.h"

#include "ui/feedback/OfflineBanner.h"

#include "core/ServiceLocator.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrameRules.h"
#include "ui/ActiveViewTracker.h"
#include "ui/ScreenSeams.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/guide/TolObstruction.h"
#include "ui/keyboard/KeyboardToolbar.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/layout/Layout.h"
#include "ui/page/PageFrame.h"
#include "ui/page/PageTabs.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::shell {

namespace {

constexpr int kFadeMs = 200;
constexpr int kScrollToEndMs = 300;

ui::PageAction pageAction(const PageFrameAction& a) { return ui::PageAction{a.label, a.onPressed, a.icon}; }

ui::PageAction selectionAction(const SelectionAction& a) { return ui::PageAction{a.label, a.onPressed, a.icon}; }

// The kit's output menu for the page's overflow menu.
ui::ShareMenu shareMenuOf(const PageMenu& menu) {
  QList<ui::ShareMenuSection> sections;
  for (const auto& s : menu.sections) {
    ui::ShareMenuSection section{s.title, {}};
    for (const auto& e : s.entries) {
      ui::ShareMenuAction action;
      action.icon = e.icon;
      action.label = e.label;
      action.subtitle = e.subtitle;
      // In a disabled menu the entries stay listed but get no callback.
      if (!menu.disabled) action.onTap = e.onPressed;
      action.disabledReason = e.text;
      action.isPrint = e.printMark;
      section.actions << action;
    }
    sections << section;
  }
  return ui::ShareMenu(menu.label, {}, sections, std::nullopt, menu.busy, menu.blockingText, menu.label, menu.icon);
}

// The fallback size is landscape, so without a screen the tab decisions that compare width and
// height take the landscape side.
QSize screenSizeOf(const QWidget* w) {
  if (const QScreen* s = w->screen()) return s->size();
  return QSize(1280, 800);
}

// The header selector's width: the plan's, but a selector whose labels fit
// is never narrower than its labels (the plan's width, what is left beside
// the labels, cut the last tabs off at the window's edge).
int headerTabStripWidth(const TabSelectorPlan& plan, double labelsWidth) {
  // With a plan of 300 and labels of 420.6 the full selector gets 420, as the fraction is cut off,
  // while a compact one keeps 300. The lower bound of 1 keeps a plan of zero or less from giving
  // an empty or negative maximum width.
  const double width = plan.compact ? plan.width : std::max(plan.width, labelsWidth);
  return std::max(1, int(width));
}

}  // namespace

// CompactActionBar ------------------------------------------------------------

CompactActionBar::CompactActionBar(std::optional<QColor> accent, QString label, std::optional<ui::IconGlyph> icon,
                                   std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  ui::KeyboardToolbarParams p;
  p.background = accent;
  // An empty label means no action: icon and callback are dropped with it, and the toolbar keeps
  // only its background. rebuildBar relies on this when the main action may not be offered.
  if (!label.isEmpty()) {
    p.actionLabel = std::move(label);
    p.actionIcon = icon;
    p.action = std::move(onPressed);
  }
  toolbar_ = new ui::KeyboardToolbar(std::move(p), this);
  row->addWidget(toolbar_);
}

QWidget* CompactActionBar::primaryWidget() const { return toolbar_->actionButton(); }

// PageFrame -------------------------------------------------------------------

PageFrame::PageFrame(PageFrameConfig config, std::shared_ptr<ui::ActiveViewTracker> tracker, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), tracker_(std::move(tracker)) {
  setObjectName(config_.pageId);
  // The default source asks Qt's input method on each call, so no rectangle is cached.
  // setKeyboardRectangleSource can replace it.
  keyboardRect_ = [] {
    const QInputMethod* im = QGuiApplication::inputMethod();
    return im ? im->keyboardRectangle() : QRectF();
  };

  // The canvas has no layout of its own contents here: body, header, bars and the scroll button
  // are its direct children, overlap one another and get their places from arrange().
  canvas_ = new QWidget;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Every page says so while the backend cannot be reached, not only the
  // main scaffold's areas (whose bar stands above them already).
  offline_ = new ui::OfflineBanner(this);
  outer->addWidget(offline_);
  offline_->followConnectivity();
  auto* background = new ui::PageBackground(canvas_, config_.backgroundColor, config_.showBackgroundImage,
                                            config_.backgroundImage, true, this);
  outer->addWidget(background);
  // What a page flight into or out of this page shows of it.
  declareFlightSurface(background, 0, background->color());

  // The body comes before the header, because in tab mode the header's selector needs tabs_ and
  // labelsWidth_, which buildTabbedBody sets.
  if (config_.tabMode()) {
    buildTabbedBody();
  } else if (config_.scrollBody) {
    buildScrollBody();
  } else {
    body_ = config_.pageBody ? config_.pageBody : new QWidget;
    body_->setParent(canvas_);
  }

  rebuildHeader();
  rebuildBar();

  QList<ui::ShortcutBinding> bindings =
      pageShortcuts(config_, [self = QPointer<PageFrame>(this)]() -> ui::PageTabController* {
        // The shortcuts reach the tab controller through a guarded pointer at the time of the call
        // and get null once the frame is gone or when the page has no tabs.
        return self ? self->tabs_ : nullptr;
      });
  shortcuts_ = new ui::ShortcutScope(this, std::move(bindings));

  followTrail();
  // The focus also moves while the frame is being destroyed (a focused
  // child goes with it), when it is a PageFrame no longer: the cast, which
  // asks the object what it is now, leaves it alone then.
  QObject* self = this;
  const auto collapseForKeyboard = [self] {
    if (auto* frame = qobject_cast<PageFrame*>(self)) frame->updateKeyboardCollapsed();
  };
  connect(qApp, &QApplication::focusChanged, this, collapseForKeyboard);
  if (QInputMethod* im = QGuiApplication::inputMethod())
    connect(im, &QInputMethod::keyboardRectangleChanged, this, collapseForKeyboard);
  arrange();
}

void PageFrame::buildTabbedBody() {
  const int count = int(config_.pageTabs.size());
  // The controller's key is the configured scope key, or the page id when there is none.
  tabs_ = new ui::PageTabController(count, config_.initialTab,
                                    config_.tabScopeKey ? QVariant(*config_.tabScopeKey) : QVariant(config_.pageId),
                                    this);
  // Measured once here, then read by each header build and each width check to decide between the
  // full and the compact selector.
  labelsWidth_ = tabLabelsWidth(config_.pageTabs, this);
  ui::TabbedPageBodyParams params;
  for (const auto& t : config_.pageTabs) params.tabs << ui::PageTabEntry{t.label, t.icon, t.badge};
  params.views = config_.tabViews;
  params.onTabChanged = config_.onTabChanged;
  // In portrait the tab views show their own bar.
  const QSize screen = screenSizeOf(this);
  // A screen of 800 by 1280 puts the strip in the body, one of 1280 by 800 does not, and a square
  // one counts as portrait. The test uses the screen, not the window, so resizing the window does
  // not change it.
  params.tabsInBody = screen.width() <= screen.height();
  params.tabOptionA = config_.tabOptionA;
  params.tabOptionB = config_.tabOptionB;
  params.surfaceColor = config_.backgroundColor;
  params.bandColor = config_.accentColor;
  if (config_.showBackgroundImage) {
    params.backdropImage = config_.backgroundImage;
    params.backdropTint = config_.accentColor;
  }
  tabbedBody_ = new ui::TabbedPageBody(params, tabs_, canvas_);
  body_ = tabbedBody_;
}

void PageFrame::buildScrollBody() {
  scroll_ = new QScrollArea(canvas_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Neither the viewport nor the page body fills its own background, so that the page background
  // behind the canvas shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  if (config_.pageBody) {
    config_.pageBody->setAutoFillBackground(false);
    scroll_->setWidget(config_.pageBody);
  }
  body_ = scroll_;
  if (config_.showScrollToEnd) addScrollToEnd();
}

// "Zum Ende" over the page's lower edge, faded in while there is more below.
void PageFrame::addScrollToEnd() {
  // One layout pass can change both value and range of the scroll bar, several times over. The
  // flag folds these signals into one check, and the zero timer runs it when control is back in
  // the event loop. With the frame as its context the timer does not fire after the frame is
  // destroyed.
  const auto schedule = [this] {
    if (toEndQueued_) return;
    toEndQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      toEndQueued_ = false;
      updateScrollToEnd();
    });
  };
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, schedule);
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, schedule);
  ui::IconButtonParams p;
  p.icon = pageicons::doubleArrowDown;
  p.onPressed = [this] { scrollPageToEnd(); };
  p.color = ui::onPrimaryContainerOf(this);
  p.fillColor = ui::primaryContainerOf(this);
  p.tooltip = QStringLiteral("Zum Ende");
  toEnd_ = new ui::IconActionButton(p, canvas_);
  toEndOpacity_ = new QGraphicsOpacityEffect(toEnd_);
  toEndOpacity_->setOpacity(0);
  toEnd_->setGraphicsEffect(toEndOpacity_);
  // Opacity 0 hides the button only to the eye; it would still take clicks meant for the content
  // beneath. updateScrollToEnd switches this attribute together with the visibility.
  toEnd_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  toEndFade_ = new QPropertyAnimation(toEndOpacity_, "opacity", this);
  toEndFade_->setDuration(kFadeMs);
}

// The trail's changes redraw the header; the page joins the trail under its
// key once shown, and leaves it with the frame.
void PageFrame::followTrail() {
  if (tracker_) {
    // The listener holds a guarded pointer, so a change of the trail that arrives after the
    // frame's end does nothing. arrange() has to follow, because the header is a new widget and
    // its band height depends on whether a trail is shown.
    trailChanges_ = tracker_->changes().listen([self = QPointer<PageFrame>(this)](const ui::TrailChanged&) {
      if (self) self->rebuildHeader(), self->arrange();
    });
  }
  // A page without a breadcrumb key still redraws on changes of the trail but does not join it.
  // The router is optional and is passed as null when none is registered; the label falls back to
  // the page title.
  if (tracker_ && config_.breadcrumbKey) {
    ServiceLocator& locator = ServiceLocator::instance();
    std::shared_ptr<ui::ScreenRouter> router =
        locator.isRegistered<ui::ScreenRouter>() ? locator.get<ui::ScreenRouter>() : nullptr;
    trail_ = new ui::TrailRegistration(this, tracker_, std::move(router), config_.breadcrumbKey,
                                       config_.breadcrumbLabel.value_or(config_.pageTitle));
  }
}

PageFrame::~PageFrame() = default;

// Looks downwards: the page itself when it is a frame, else the first frame among its descendants
// at any depth. Null gives null.
PageFrame* PageFrame::frameOf(const QWidget* page) {
  if (!page) return nullptr;
  if (auto* frame = qobject_cast<PageFrame*>(const_cast<QWidget*>(page))) return frame;
  return page->findChild<PageFrame*>();
}

// Looks upwards and counts the widget itself, so with nested frames the innermost one wins.
PageFrame* PageFrame::enclosingFrame(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<PageFrame*>(const_cast<QWidget*>(w))) return frame;
  return nullptr;
}

// The new source is applied at once, so the frame can collapse or expand within this call.
void PageFrame::setKeyboardRectangleSource(std::function<QRectF()> source) {
  keyboardRect_ = std::move(source);
  updateKeyboardCollapsed();
}

void PageFrame::updateKeyboardCollapsed() {
  QRectF keyboard = keyboardRect_ ? keyboardRect_() : QRectF();
  // Shifts the rectangle by the frame's global position so that it can be compared with height():
  // a top edge at 700 with the frame at 100 becomes 600. An empty rectangle means no keyboard and
  // is left as it is.
  if (!keyboard.isEmpty()) keyboard.translate(-QPointF(mapToGlobal(QPoint(0, 0))));
  const QWidget* focus = QApplication::focusWidget();
  // No focus at all (the window lost the activation for a moment) keeps the
  // form while the keyboard is still up.
  const bool inside = focus ? enclosingFrame(focus) == this : collapsed_;
  const bool collapsed = pageKeyboardCollapsed(keyboard, height(), inside);
  // Each focus change in the application ends up here, so without this return header and bar would
  // be deleted and rebuilt on every move of the focus.
  if (collapsed == collapsed_) return;
  // Set before the rebuilds, which read it. Deleting a bar that holds the focus also moves the
  // focus and can call this method again; that inner call then compares with the new state and
  // returns.
  collapsed_ = collapsed;
  rebuildHeader();
  rebuildBar();
  arrange();
}

// This and headerTabSelectorShown read the header that was built last, so the band height is right
// only after rebuildHeader has run.
bool PageFrame::trailShown() const {
  return header_ && !header_->params().breadcrumbs.isEmpty();
}

bool PageFrame::headerTabSelectorShown() const { return header_ && header_->params().tabStrip; }

int PageFrame::headerBandHeight() const {
  return pageHeaderBandHeight(HeaderBandInput{config_.tabMode(), config_.headerTrailing != nullptr,
                                              headerTabSelectorShown(), trailShown(), collapsed_});
}

int PageFrame::actionBarHeight() const { return pageActionBarHeight(collapsed_); }

void PageFrame::setTabBadge(int index, std::optional<ui::NavBadge> badge) {
  // An index out of range and an unchanged badge are ignored.
  if (index < 0 || index >= config_.pageTabs.size() || config_.pageTabs[index].badge == badge) return;
  // The configuration is updated as well as the live strips, because rebuildHeader makes its strip
  // from it and would otherwise bring the old badge back.
  config_.pageTabs[index].badge = badge;
  if (headerTabStrip_) headerTabStrip_->setBadge(index, badge);
  if (tabbedBody_ && tabbedBody_->tabStrip()) tabbedBody_->tabStrip()->setBadge(index, badge);
}

void PageFrame::rebuildHeader() {
  ui::PageHeaderParams params;
  params.title = config_.pageTitle;
  // The collapsed header drops the trail, so a page without a title shows its breadcrumb label
  // instead of nothing.
  if (collapsed_ && params.title.isEmpty()) params.title = config_.breadcrumbLabel.value_or(QString());
  // Tab mode always passes a colour, the theme's primary one if no accent is set; other pages may
  // pass none.
  params.color = config_.tabMode() ? std::optional<QColor>(config_.accentColor.value_or(ui::primaryColor(this)))
                                   : config_.accentColor;
  // Pages in a patient's hands offer no way back.
  params.hideBack = config_.patientFacing;
  params.onBack = config_.onBack;
  if (!collapsed_ && tracker_) {
    QPointer<PageFrame> self(this);
    const auto trail = pageBreadcrumbs(*tracker_, config_.breadcrumbKey, config_.breadcrumbLabel, config_.pageTitle,
                                       [self] {
                                         if (!self) return;
                                         // Back to the first route of the navigator.
                                         for (QWidget* w = self->parentWidget(); w; w = w->parentWidget()) {
                                           if (auto* router = dynamic_cast<ui::ScreenRouter*>(w)) {
                                             ui::popBackTo(*router, 1);
                                             return;
                                           }
                                         }
                                       });
    if (trail) params.breadcrumbs = *trail;
  }
  if (!collapsed_ && config_.headerTrailing) params.titleElement = config_.headerTrailing;
  if (config_.tabMode()) {
    const QSize screen = screenSizeOf(this);
    const auto plan = pageTabSelector(screen.width(), screen.height(), int(config_.pageTabs.size()), collapsed_,
                                      labelsWidth_, width(), headerTitleWidth());
    if (plan.shown) {
      QList<ui::PageTabEntry> entries;
      for (const auto& t : config_.pageTabs) entries << ui::PageTabEntry{t.label, t.icon, t.badge};
      auto* strip = new ui::PageTabStrip(entries, tabs_, [this](int i) { tabs_->animateTo(i); }, !plan.compact,
                                         nullptr, plan.compact);
      strip->setMaximumWidth(headerTabStripWidth(plan, labelsWidth_));
      params.tabStrip = strip;
      headerTabStrip_ = strip;
    }
  }
  // The trailing element outlives a header rebuilt without it: it waits
  // hidden on the canvas, never as a window of its own.
  if (config_.headerTrailing) {
    config_.headerTrailing->hide();
    config_.headerTrailing->setParent(canvas_);
  }
  // The old header must go only after the trailing element has been moved to the canvas: Qt
  // deletes children with their parent, and the element would be lost with the header.
  delete header_;
  header_ = new ui::PageHeader(std::move(params), canvas_);
  // The move to the canvas hid the element, so it has to be shown again. While collapsed it stays
  // hidden on the canvas.
  if (config_.headerTrailing && !collapsed_) config_.headerTrailing->show();
  header_->show();
}

void PageFrame::rebuildBar() {
  // Both bars are deleted and cleared first, so that just one of them exists afterwards; arrange()
  // picks whichever is set.
  delete bar_;
  bar_ = nullptr;
  delete compactBar_;
  compactBar_ = nullptr;
  if (collapsed_) {
    // The compact bar has room for the primary action only, and offers it neither in selection
    // mode nor while it is blocked. The empty label then makes CompactActionBar leave the action
    // out.
    const bool offerMain = !config_.selectionActions && !config_.primaryBlockedReason;
    compactBar_ = new CompactActionBar(config_.accentColor, offerMain ? config_.primaryLabel : QString(),
                                       config_.primaryIcon, offerMain ? config_.onPrimary : std::function<void()>(),
                                       canvas_);
    compactBar_->show();
    return;
  }
  ui::PageActionBarParams p;
  p.barColor = config_.accentColor;
  p.hideBack = config_.patientFacing;
  p.onBack = config_.onBack;
  // Selection mode takes over the whole bar: clearing the selection becomes the primary action,
  // and the page's own actions, menu and leading widget are not passed.
  if (config_.selectionActions) {
    const auto& s = *config_.selectionActions;
    p.firstAction = selectionAction(s.main);
    if (s.second) p.actionA = selectionAction(*s.second);
    p.primaryLabel = s.clearLabel;
    p.onPrimary = s.onClear;
    p.primaryIcon = pageicons::deselect;
    p.keepPrimaryLabelled = true;  // the bar option is always set in selection mode
  } else {
    const auto& a = config_.actions;
    // The actions fill the slots in order: with three of them firstAction, actionA and actionB are
    // set and the rest stay empty. A sixth action would not be shown.
    if (a.size() > 0) p.firstAction = pageAction(a[0]);
    if (a.size() > 1) p.actionA = pageAction(a[1]);
    if (a.size() > 2) p.actionB = pageAction(a[2]);
    if (a.size() > 3) p.actionC = pageAction(a[3]);
    if (a.size() > 4) p.actionD = pageAction(a[4]);
    p.primaryLabel = config_.primaryLabel;
    p.onPrimary = config_.onPrimary;
    p.primaryLockReason = config_.primaryBlockedReason;
    p.primaryIcon = config_.primaryIcon;
    p.keepPrimaryLabelled = config_.barOption;
    if (config_.barLeading) {
      p.leading = config_.barLeading;
      config_.barLeading = nullptr;  // the bar owns it now; it is built once
    }
    if (config_.pageMenu) p.shareMenu = shareMenuOf(*config_.pageMenu);
  }
  bar_ = new ui::PageActionBar(std::move(p), canvas_);
  // The guide figure keeps clear of the bar.
  new ui::TolObstructionReporter(ui::TolObstructionKind::bottomBar, bar_);
  bar_->show();
}

// Can be called as often as needed, since it derives each position from the current canvas size
// and state. It requires header, body and one of the bars to exist.
void PageFrame::arrange() {
  const int w = canvas_->width();
  const int h = canvas_->height();
  const int band = headerBandHeight();
  const int barH = actionBarHeight();
  header_->setGeometry(0, 0, w, band);
  if (tabbedBody_) {
    // The tabbed body runs down to the canvas's lower edge, beneath the bar; the clamp keeps the
    // height from going negative while the canvas is still smaller than the band.
    tabbedBody_->setGeometry(0, band, w, std::max(0, h - band));
    // Every tab's view, not only the one shown now: a tab opened later
    // must end above the bar too, or the bar covers (and swallows the
    // clicks of) its bottom.
    for (QWidget* view : tabbedBody_->views()) view->setContentsMargins(0, 0, 0, barH);
  } else {
    const auto insets = pageBodyInsets(config_.fullWidthBody, band, barH);
    body_->setGeometry(insets.left, insets.top, std::max(0, w - insets.left - insets.right),
                       std::max(0, h - insets.top - insets.bottom));
    // The inset goes into the page body's margins, not the scroll area's geometry, so it scrolls
    // along with the content.
    if (scroll_ && config_.pageBody) config_.pageBody->setContentsMargins(0, 0, 0, insets.extraBottomScreenInset);
  }
  QWidget* bar = bar_ ? static_cast<QWidget*>(bar_) : compactBar_;
  bar->setGeometry(0, h - barH, w, barH);
  if (toEnd_) {
    const auto place = scrollToEndPlacement(ui::bottomInsetAbove40(this));
    const QSize s = toEnd_->sizeHint().isValid() ? toEnd_->sizeHint() : QSize(40, 40);
    // The place is counted from the lower right corner: on a canvas of 1000 by 800, offsets of 16
    // and 80 and a button of 40 by 40 give 944, 680.
    toEnd_->setGeometry(w - place.right - s.width(), h - place.bottom - s.height(), s.width(), s.height());
  }
  // Siblings on the canvas are drawn in stacking order, so header and bar are lifted above the
  // body and the scroll button above both.
  header_->raise();
  bar->raise();
  if (toEnd_) toEnd_->raise();
}

void PageFrame::updateScrollToEnd() {
  if (!scroll_ || !toEnd_) return;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const bool visible = scrollToEndVisible(bar->value(), bar->maximum());
  // Scrolling calls this often; returning while the answer is the same lets a running fade finish
  // instead of starting it again.
  if (visible == toEndVisible_) return;
  toEndVisible_ = visible;
  toEnd_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  toEndFade_->stop();
  if (ui::reduceMotion()) {
    toEndOpacity_->setOpacity(visible ? 1 : 0);
    return;
  }
  // The fade starts from the present opacity, so one reversed halfway, say at 0.4, goes on from
  // there without a jump.
  toEndFade_->setStartValue(toEndOpacity_->opacity());
  toEndFade_->setEndValue(visible ? 1.0 : 0.0);
  toEndFade_->start();
}

void PageFrame::scrollPageToEnd() {
  if (!scroll_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (ui::reduceMotion()) {
    bar->setValue(bar->maximum());
    return;
  }
  // The animation belongs to the scroll bar and deletes itself when it stops. The value changes it
  // causes run through the schedule set up in addScrollToEnd, which is how the button fades out on
  // arrival.
  auto* anim = new QPropertyAnimation(bar, "value", bar);
  anim->setDuration(kScrollToEndMs);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setStartValue(bar->value());
  anim->setEndValue(bar->maximum());
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

double PageFrame::headerTitleWidth() const {
  if (collapsed_ || !config_.headerTrailing) return 0;
  // The header row before the selector: its margin of 8, the back button
  // (40) unless hidden, the title element and the gap of 8 after it.
  const int back = config_.patientFacing ? 0 : 40;
  // The size hint is raised to the minimum size where that is larger. A title element 200 wide
  // gives 8 + 40 + 200 + 8 = 256, or 216 on a page without the back button.
  const QSize title = config_.headerTrailing->sizeHint().expandedTo(config_.headerTrailing->minimumSize());
  return 8 + back + title.width() + 8;
}

void PageFrame::fitHeaderTabStrip() {
  // Built with the header, often before the frame had its width: the
  // selector's width is taken again whenever the frame's changes, and a
  // frame that crosses the line where the labels fit gets the other kind.
  if (!headerTabStrip_) return;
  const QSize screen = screenSizeOf(this);
  const auto plan = pageTabSelector(screen.width(), screen.height(), int(config_.pageTabs.size()), collapsed_,
                                    labelsWidth_, width(), headerTitleWidth());
  // A strip gets its kind when it is built, so a change between full and compact needs a new
  // header; otherwise adjusting the maximum width is enough.
  if (plan.shown && plan.compact != headerTabStrip_->isCompact()) {
    rebuildHeader();
    return;
  }
  headerTabStrip_->setMaximumWidth(headerTabStripWidth(plan, labelsWidth_));
}

void PageFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The strip is fitted first because this may replace the header, and the new one gets its
  // geometry only from arrange().
  fitHeaderTabStrip();
  arrange();
}

bool PageFrame::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // The canvas children are in no layout, so a layout request and the first showing must place
  // them here, after the base class has handled the event.
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) arrange();
  return handled;
}

}  // namespace tolvane::shell
