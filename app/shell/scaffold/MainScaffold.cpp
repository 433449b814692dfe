/*
 * Builds the app's main frame: a side menu in landscape or a bottom bar in portrait beside a stack
 * of tab pages. MainScaffoldViewModel gathers connectivity, access, badges and practice settings
 * into one state, and render() turns it into notices, a tab router and a navigation layout. Taps
 * run the other way: a slot reaches chooseNavSlot(), which opens the sheet of hidden entries or
 * calls setActiveIndex(), where a page is built on its first visit and handed to the switcher. The
 * lists visible_ and pages_ and the index active_ share one numbering, so they are reset together
 * when the router key changes.
 */
#include "shell/scaffold/MainScaffold.h"

#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/ConnectivityWatch.h"
#include "model/FeatureEnums.h"
#include "model/TextForm.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/ViewLog.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "shell/scaffold/ScaffoldGuide.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/UpdateNotices.h"
#include "shell/version/WhatsNew.h"
#include "ui/guide/FeatureHint.h"
#include "ui/guide/TolObstruction.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncProgress.h"
#include "ui/ActiveViewTracker.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "ui/theme/FontScale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {
// A navigation badge inside the state's text form. The kit's tone has the
// values of the feature enumeration in the same order, which names them.
static QString recordText(const NavBadge& badge) {
  return records::TextForm("NavBadge")
      .add("tone", static_cast<::tolvane::MainNavBadgeTone>(badge.tone))
      .add("count", badge.count)
      .add("message", badge.message)
      .done();
}
}  // namespace tolvane::ui

namespace tolvane::shell {

QString MainScaffoldPage::liveChangesLateText() {
  return QStringLiteral("Änderungen anderer Geräte kommen gerade verzögert an — die Verbindung zum Server wird "
                        "neu aufgebaut.");
}

QString MainScaffoldState::toString() const {
  // The shell's entry type has no enumeration table of its own: its keys
  // print in the same "Type.value" form, sorted by that text.
  QMap<QString, ui::NavBadge> badges;
  for (auto it = navBadges.cbegin(); it != navBadges.cend(); ++it)
    badges.insert(QStringLiteral("MainNavItemType.") + mainNavItemTypeName(it.key()), it.value());
  return records::TextForm("MainScaffoldState")
      .add("online", online)
      .add("userRole", userRole)
      .add("permissions", permissions)
      .add("navBadges", badges)
      .add("heldAppointmentMailsCount", heldAppointmentMailsCount)
      .add("currentAccessNeedsPinSetup", currentAccessNeedsPinSetup)
      .add("roomManagementEnabled", roomManagementEnabled)
      .add("appointmentRequestsEnabled", appointmentRequestsEnabled)
      .done();
}

// ---------------------------------------------------------------------------
// The view model

MainScaffoldViewModel::MainScaffoldViewModel(ServiceLocator& locator)
    : BaseViewModel(MainScaffoldState{}, locator.get<ui::ToastService>()), locator_(locator) {
  // The first state from the values as they stand; what follows them is
  // opened by start() at the page's first show.
  if (locator.isRegistered<ConnectivityService>())
    online_ = locator.get<ConnectivityService>()->isOnline().value_or(true);
  refresh();
}

void MainScaffoldViewModel::start() {
  // The page calls this at every show; the flag keeps the subscriptions below from being opened
  // twice.
  if (started_ || isDisposed()) return;
  started_ = true;
  if (locator_.isRegistered<ConnectivityService>()) {
    auto connectivity = locator_.get<ConnectivityService>();
    // Read again, because the connection may have changed between construction and the first show.
    online_ = connectivity->isOnline().value_or(true);
    listen<bool>(connectivity->onlineListenable(), [this](const bool& online) {
      online_ = online;
      refresh();
    });
  }
  if (auto* access = scaffoldAccessSource())
    connect(access, &ScaffoldAccessSource::changed, this, &MainScaffoldViewModel::refresh);
  listen<MainNavBadges>(mainNavBadges().changes(), [this](const MainNavBadges&) { refresh(); });
  listen<int>(heldAppointmentMailsCount().changes(), [this](const int&) { refresh(); });
  // The current value is taken here and the listener brings later ones; the refresh at the end
  // publishes it.
  liveChangesLate_ = liveChangesLate().state();
  listen<bool>(liveChangesLate().changes(), [this](const bool& value) {
    liveChangesLate_ = value;
    refresh();
  });
  // The practice row: its room management and online booking settings.
  if (locator_.isRegistered<OfficeService>())
    listen<std::optional<Office>>(
        locator_.get<OfficeService>()->watchOffice(),
        [this](const std::optional<Office>& office) {
          office_ = office;
          refresh();
        },
        [](std::exception_ptr) {});  // the last row stays
  // Publishes whatever changed between the constructor's refresh and the subscriptions above.
  refresh();
}

void MainScaffoldViewModel::dispose() {
  // Drops all connections from the access source to this model first, so a later change cannot
  // call refresh() on a disposed model.
  if (auto* access = scaffoldAccessSource()) disconnect(access, nullptr, this, nullptr);
  BaseViewModel::dispose();
}

// Rebuilds the whole state instead of patching the last one. Listeners therefore store their own
// value, if it is cached here at all, and call this. Without an access source, the role, the
// permissions and the two access flags keep the defaults of MainScaffoldState.
void MainScaffoldViewModel::refresh() {
  MainScaffoldState next;
  next.online = online_;
  next.liveChangesLate = liveChangesLate_;
  if (auto* access = scaffoldAccessSource()) {
    next.userRole = access->role();
    next.permissions = access->permissions();
    next.currentAccessNeedsPinSetup = access->needsPinSetup();
    next.personPending = access->personPending();
  }
  next.navBadges = mainNavBadges().state();
  next.heldAppointmentMailsCount = heldAppointmentMailsCount().state();
  // Until a practice row has arrived, both settings keep their default values. A missing setting
  // inside a row counts as off.
  if (office_) {
    next.roomManagementEnabled = office_->roomManagementEnabled.value_or(false);
    // Requests wait for the practice only when online booking is on and
    // does not confirm by itself.
    next.appointmentRequestsEnabled =
        office_->onlineBookingEnabled.value_or(false) && !office_->onlineBookingAutoConfirm.value_or(false);
  }
  emit(std::move(next));
}

void MainScaffoldViewModel::lockDevice(QWidget* context) {
  if (auto* access = scaffoldAccessSource()) access->lockNow(context);
}

void MainScaffoldViewModel::setTrailRoot(const QString& label) {
  if (!locator_.isRegistered<ui::ActiveViewTracker>()) return;
  locator_.get<ui::ActiveViewTracker>()->setCurrentSection(label);
}

// ---------------------------------------------------------------------------
// The page switcher

MainPagesSwitcher::MainPagesSwitcher(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main-tabs"));
  slide_ = new QVariantAnimation(this);
  // The animation only runs a progress from 0 to 1; show() turns it into a distance for the page
  // concerned.
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setEasingCurve(ui::curves::easeInOutCubic());
}

bool MainPagesSwitcher::isSliding() const { return slide_->state() == QAbstractAnimation::Running; }

void MainPagesSwitcher::finishSlide() {
  if (!isSliding()) return;
  // Going to the end time lets the animation complete, which emits finished and so hides the old
  // page. A bare stop() before the end would not emit that signal and would leave both pages
  // visible.
  slide_->setCurrentTime(slide_->duration());
  slide_->stop();
}

void MainPagesSwitcher::show(QWidget* page, std::optional<SlideEdge> edge) {
  // A slide still running is completed before current_ changes, so its finished handler hides the
  // page that was leaving then and not one of the new pair.
  finishSlide();
  QPointer<QWidget> old = current_;
  if (page->parentWidget() != this) page->setParent(this);
  current_ = page;
  page->setGeometry(rect());
  page->show();
  page->raise();
  const int duration = ui::reduceMotion() ? 0 : 300;
  // The first page, the same page, a missing edge, reduced motion and an empty area all switch
  // without a slide. The old page is then hidden at once, unless it is the new one.
  if (!old || old == page || !edge || duration == 0 || width() <= 0 || height() <= 0) {
    if (old && old != page) old->hide();
    return;
  }
  QPoint from;
  switch (*edge) {
    case SlideEdge::right: from = QPoint(width(), 0); break;
    case SlideEdge::left: from = QPoint(-width(), 0); break;
    case SlideEdge::bottom: from = QPoint(0, height()); break;
    case SlideEdge::top: from = QPoint(0, -height()); break;
  }
  page->move(from);
  // Removes the handlers of the previous slide. The animation object is reused, so without this
  // each run would also move the pages of earlier runs.
  slide_->disconnect(this);
  slide_->setDuration(duration);
  QPointer<QWidget> incoming = page;
  // The offset shrinks to zero: entering from the right at width 1000, the page stands at x = 1000
  // for t = 0, at 250 for t = 0.75 and at 0 for t = 1. The guarded pointer covers a page deleted
  // during the slide.
  connect(slide_, &QVariantAnimation::valueChanged, this, [incoming, from](const QVariant& v) {
    if (!incoming) return;
    const double t = v.toDouble();
    incoming->move(QPoint(int(std::lround(from.x() * (1 - t))), int(std::lround(from.y() * (1 - t)))));
  });
  // The old page stays visible underneath until the new one covers it. The comparison with
  // current_ spares a page that has become the current one again.
  connect(slide_, &QVariantAnimation::finished, this, [this, old, incoming] {
    if (incoming) incoming->move(0, 0);
    if (old && old != current_) old->hide();
  });
  slide_->start();
}

void MainPagesSwitcher::resizeEvent(QResizeEvent*) {
  // The start offset was computed for the former size, so the slide ends before the page gets the
  // new area. Hidden pages are not resized here; show() gives them the current rectangle at their
  // next turn.
  finishSlide();
  if (current_) current_->setGeometry(rect());
}

// ---------------------------------------------------------------------------
// Destinations

NavDestination::NavDestination(const MainNavItem& item, std::optional<ui::NavBadge> badge, bool selected, QColor color,
                               QWidget* parent)
    : QWidget(parent), selected_(selected) {
  setObjectName(QStringLiteral("nav-") + mainNavItemTypeName(item.type));
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(4);
  auto* icon = new ui::AppIcon(item.icon, 24, color);
  auto* badged = new ui::BadgedIcon(badge, icon, std::nullopt, this);
  icon_ = badged;
  column->addWidget(badged, 0, Qt::AlignHCenter);
  label_ = new QLabel(item.label, this);
  label_->setAlignment(Qt::AlignCenter);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, color);
  label_->setPalette(palette);
  QFont font = label_->font();
  font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  label_->setFont(font);
  column->addWidget(label_);
}

QString NavDestination::label() const { return label_->text(); }

void NavDestination::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  pressed_ = true;
}

void NavDestination::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  // A tap needs press and release on the same row. The flag is cleared in either case, so a
  // release outside does not leave a press behind for later.
  if (!std::exchange(pressed_, false) || !rect().contains(event->position().toPoint())) return;
  if (onTap) {
    auto tap = onTap;  // the tap may rebuild the menu and delete this row
    tap();
  }
}

void NavDestination::paintEvent(QPaintEvent*) {
  // Only the selected row paints a background; the others let the colour of the menu, bar or sheet
  // show through.
  if (!selected_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor highlight(255, 255, 255, 41);  // white at 16 %
  p.setPen(Qt::NoPen);
  p.setBrush(highlight);
  p.drawRoundedRect(QRectF(rect()).adjusted(6, 4, -6, -4), 12, 12);
}

namespace {

// The type is one that the menu table does not contain, so it cannot be mistaken for a real entry.
// Both callers replace the object name derived from it.
MainNavItem moreItem() {
  return MainNavItem{MainNavItemType::leistungen, QStringLiteral("Mehr"), ui::icons::moreHoriz, false, {}};
}

std::optional<ui::NavBadge> badgeOf(const MainNavBadges& badges, MainNavItemType type) {
  const auto it = badges.constFind(type);
  if (it == badges.cend()) return std::nullopt;
  return *it;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A rebuild can run inside the tap handler of one of these rows, so the widget is hidden now
      // and deleted later. Deleting the layout item below does not delete the widget.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// The size of the application font when the first scaffold was made: the
// default the text scale of the side menu is measured against.
double defaultFontSize() {
  // Set at the first call and kept, so later font changes are measured against it. A font sized in
  // pixels reports a point size of −1, for which 10 stands in.
  static const double size = QGuiApplication::font().pointSizeF() > 0 ? QGuiApplication::font().pointSizeF() : 10.0;
  return size;
}

}  // namespace

// ---------------------------------------------------------------------------
// The side menu

MainSideMenu::MainSideMenu(MainScaffoldPage* scaffold) : QWidget(scaffold), scaffold_(scaffold) {
  setObjectName(QStringLiteral("MainSideMenu"));
  setFixedWidth(96);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(0);
  rail_ = new QVBoxLayout;
  rail_->setSpacing(0);
  column->addLayout(rail_);
  column->addStretch(1);
  // Where the guide character docks.
  dock_ = new QWidget(this);
  dock_->setObjectName(QStringLiteral("guideDock"));
  dock_->setFixedSize(56, 56);
  column->addWidget(dock_, 0, Qt::AlignHCenter);
  new ui::TolObstructionReporter(ui::TolObstructionKind::dock, dock_);
  column->addSpacing(24);
  MainNavItem lockItem{MainNavItemType::leistungen, QStringLiteral("Sperren"), ui::icons::lock, false, {}};
  auto* lock = new NavDestination(lockItem, std::nullopt, false, ui::themeOf(this).colors.onPrimary, this);
  lock->setObjectName(QStringLiteral("SideMenuLockButton"));
  followViewPlace(lock);  // the random input keeps off it
  lock->onTap = [this] { scaffold_->lockDevice(); };
  lock_ = lock;
  column->addWidget(lock_, 0, Qt::AlignHCenter);

  // Once, after an appointment mail was held: where such mails wait.
  heldMailsTarget_ = new QWidget(this);
  heldMailsTarget_->setObjectName(QStringLiteral("held_mails_intro_target"));
  // The target is only a marker at the place of the messages icon; pointer input passes through it
  // to the row.
  heldMailsTarget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  heldMailsTarget_->hide();
  ui::FeatureHint::attach(heldMailsTarget_, heldMailsIntroHint(ui::HintBubbleSide::rightOfTarget), false);
  attention_ = heldMailsAttention().changes().listen([this](const bool&) { updateHeldMailsHint(); });
}

bool MainSideMenu::eventFilter(QObject* watched, QEvent* event) {
  // Both the icon and its row are watched, because a layout pass may move the row while the icon
  // keeps its position inside it. The target would otherwise stay at the old place.
  const bool ofMessages = messagesIcon_ && (watched == messagesIcon_ || watched == messagesIcon_->parent());
  if (ofMessages && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                   event->type() == QEvent::Show))
    placeHeldMailsTarget();
  return QWidget::eventFilter(watched, event);
}

void MainSideMenu::placeHeldMailsTarget() {
  // There is no icon when the person lacks the messages entry or when that entry has moved under
  // the overflow slot.
  if (!messagesIcon_) {
    heldMailsTarget_->hide();
    return;
  }
  heldMailsTarget_->setGeometry(QRect(messagesIcon_->mapTo(this, QPoint(0, 0)), messagesIcon_->size()));
  heldMailsTarget_->show();
}

void MainSideMenu::updateHeldMailsHint() {
  if (ui::FeatureHint* hint = ui::FeatureHint::of(heldMailsTarget_))
    hint->setEnabled(heldMailsAttention().state() && heldMails_ > 0);
}

// Reads the menu's current height, so relayoutNav() sets the geometry before it calls rebuild().
// At the default font, a height of 700 fits (700 − 197) / 90 = 5 rows, so 8 entries become 4 and
// the overflow slot.
NavOverflow MainSideMenu::layoutFor(int n) const {
  const double scale = sideMenuTextScale(QApplication::font().pointSizeF(), defaultFontSize());
  return sideMenuOverflow(sideMenuRowFit(height(), scale, 0, 0), n);
}

void MainSideMenu::rebuild(const QList<MainNavItem>& items, const MainNavBadges& badges, int activeIndex,
                           int heldMails) {
  // Stored before the early return below: the count is not among the compared inputs, yet the hint
  // depends on it even when the rows are kept.
  heldMails_ = heldMails;
  const NavOverflow layout = layoutFor(int(items.size()));
  const int selected = selectedSlot(activeIndex, layout);
  const QColor color = ui::themeOf(this).colors.onPrimary;
  // The scaffold lays its navigation out at every render and resize; rows
  // that would show the same are kept (made anew, each was shown and laid
  // out again).
  RailInputs inputs{items, badges, selected, layout, color};
  // The inputs hold everything the rows display. Anything new that a row shows has to join them,
  // or a change of it would leave the old rows standing.
  if (railInputs_ && *railInputs_ == inputs) {
    placeHeldMailsTarget();
    updateHeldMailsHint();
    return;
  }
  railInputs_ = std::move(inputs);
  clearLayout(rail_);
  // The old rows are only scheduled for deletion and still exist, so the pointer has to be reset
  // by hand. It stays null if the messages entry is not shown.
  messagesIcon_ = nullptr;
  for (int i = 0; i < layout.shown; ++i) {
    auto* row = new NavDestination(items[i], badgeOf(badges, items[i].type), i == selected, color, this);
    // The slot number equals the entry's position in the visible list, because shown entries start
    // at position 0.
    row->onTap = [this, i] { scaffold_->chooseNavSlot(i); };
    rail_->addWidget(row);
    if (items[i].type == MainNavItemType::communication) {
      messagesIcon_ = row->icon();
      // The icon moves with its row, and the row with the rail.
      row->icon()->installEventFilter(this);
      row->installEventFilter(this);
    }
  }
  placeHeldMailsTarget();
  updateHeldMailsHint();
  if (layout.overflows) {
    const QList<MainNavItem> hidden = items.mid(layout.shown);
    auto* more = new NavDestination(moreItem(), overflowBadge(hidden, badges), selected == layout.shown, color, this);
    more->setObjectName(QStringLiteral("nav-more"));
    // The first slot after the shown entries; chooseSlot() answers it by opening the sheet instead
    // of a page.
    const int slot = layout.shown;
    more->onTap = [this, slot] { scaffold_->chooseNavSlot(slot); };
    rail_->addWidget(more);
  }
}

QList<NavDestination*> MainSideMenu::destinations() const {
  QList<NavDestination*> out;
  // Walks the rail only, so the overflow row is included, while the lock button in the outer
  // column is not.
  for (int i = 0; i < rail_->count(); ++i)
    if (auto* d = qobject_cast<NavDestination*>(rail_->itemAt(i)->widget())) out << d;
  return out;
}

void MainSideMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.primary);
}

// ---------------------------------------------------------------------------
// The bottom bar

MainBottomBar::MainBottomBar(MainScaffoldPage* scaffold) : QWidget(scaffold), scaffold_(scaffold) {
  setObjectName(QStringLiteral("MainBottomBar"));
  setFixedHeight(72);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
}

void MainBottomBar::rebuild(const QList<MainNavItem>& items, const MainNavBadges& badges, int activeIndex,
                            int windowWidth) {
  clearLayout(row_);
  // Kept as a member because the pointer handling needs the slot count later. With 8 entries, a
  // width of 700 gives 4 entries and the overflow slot, while 800 shows all 8.
  layout_ = bottomBarOverflow(windowWidth, int(items.size()));
  const int selected = selectedSlot(activeIndex, layout_);
  const QColor color = ui::themeOf(this).colors.onSurface;
  QHBoxLayout* row = row_;
  for (int i = 0; i < layout_.shown; ++i) {
    auto* d = new NavDestination(items[i], badgeOf(badges, items[i].type), i == selected, color, this);
    // The bar takes the pointer itself (the slot under it).
    d->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (items[i].type == MainNavItemType::office) d->setToolTip(QString());
    // Every destination gets the same stretch, to match the even division that slotUnderPointer()
    // assumes.
    row->addWidget(d, 1);
  }
  if (layout_.overflows) {
    auto* more =
        new NavDestination(moreItem(), overflowBadge(items.mid(layout_.shown), badges), selected == layout_.shown,
                           color, this);
    more->setObjectName(QStringLiteral("nav-more"));
    more->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(more, 1);
  }
}

QList<NavDestination*> MainBottomBar::destinations() const {
  QList<NavDestination*> out;
  for (int i = 0; i < row_->count(); ++i)
    if (auto* d = qobject_cast<NavDestination*>(row_->itemAt(i)->widget())) out << d;
  return out;
}

void MainBottomBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  // Acts on the press, unlike the side menu's rows. At width 750 with 5 slots, x = 640 gives slot
  // 4; with 4 entries shown, that one opens the sheet. An empty bar has no slot and ignores the
  // press.
  if (const auto slot = slotUnderPointer(event->position().x(), width(), layout_.slotCount()))
    scaffold_->chooseNavSlot(*slot);
}

void MainBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ui::Theme& theme = ui::themeOf(this);
  p.fillRect(rect(), theme.colors.surface);
  p.setPen(theme.colors.outline);
  p.drawLine(rect().topLeft(), rect().topRight());
}

// ---------------------------------------------------------------------------
// The "Mehr" sheet

MoreSheet::MoreSheet(MainScaffoldPage* scaffold, int firstHidden)
    : QWidget(scaffold->window()), scaffold_(scaffold), firstHidden_(firstHidden) {
  // The parent is the window and not the scaffold, so the sheet also covers the navigation. Its
  // lifetime is therefore not tied to the page, whose destructor deletes it explicitly.
  setObjectName(QStringLiteral("MoreSheet"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  sheet_ = new QWidget(this);
  sheet_->setObjectName(QStringLiteral("MoreSheetBody"));
  sheet_->setAutoFillBackground(true);
  QPalette palette = sheet_->palette();
  palette.setColor(QPalette::Window, ui::themeOf(this).colors.primary);
  sheet_->setPalette(palette);
  auto* column = new QVBoxLayout(sheet_);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Mehr"), sheet_);
  title->setObjectName(QStringLiteral("MoreSheetTitle"));
  QFont titleFont = ui::scaledFont(title->font(), 1.15);
  titleFont.setWeight(QFont::Medium);
  title->setFont(titleFont);
  QPalette tp = title->palette();
  tp.setColor(QPalette::WindowText, ui::themeOf(this).colors.onPrimary);
  title->setPalette(tp);
  column->addWidget(title);
  column->addSpacing(8);
  // Rows are a snapshot taken at opening. A change of the visible entries makes a new router,
  // which closes the sheet, so the positions behind the rows stay valid.
  const auto& items = scaffold->visibleItems();
  const auto& badges = scaffold->model()->state().navBadges;
  // Row j stands for position firstHidden_ + j: with 4 entries shown in the navigation, row 0 is
  // position 4.
  for (int j = 0; firstHidden_ + j < items.size(); ++j) {
    const MainNavItem& item = items[firstHidden_ + j];
    const bool active = scaffold->activeIndex() == firstHidden_ + j;
    auto* row = new NavDestination(item, badgeOf(badges, item.type), active, ui::themeOf(this).colors.onPrimary, sheet_);
    row->setObjectName(QStringLiteral("more-") + mainNavItemTypeName(item.type));
    row->onTap = [this, j] { tapRow(j); };
    column->addWidget(row);
  }
  column->addSpacing(8);
  // The sheet is placed by hand and not by a layout, so it has to watch the window for size
  // changes.
  window()->installEventFilter(this);
  place();
  QWidget::show();
  raise();
  // Without the focus, the Escape key would not arrive in keyPressEvent().
  setFocus();
}

QList<NavDestination*> MoreSheet::rows() const { return sheet_->findChildren<NavDestination*>(); }

void MoreSheet::tapRow(int j) {
  // Scaffold and position are taken before close(), so nothing after it depends on the sheet. The
  // guarded pointer covers a scaffold that is already gone.
  QPointer<MainScaffoldPage> scaffold = scaffold_;
  const int position = firstHidden_ + j;
  close();
  if (scaffold) scaffold->setActiveIndex(position);
}

void MoreSheet::close() {
  if (closed_) return;
  // Set first, so a repeated call returns at once; the object itself lives on until the event loop
  // deletes it.
  closed_ = true;
  hide();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  deleteLater();
}

void MoreSheet::place() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  // The body sits at the bottom edge and takes at most 85 % of the height: 680 in a window 800
  // high.
  const int maxHeight = int(height() * 0.85);
  const int h = std::min(sheet_->sizeHint().height(), maxHeight);
  sheet_->setGeometry(0, height() - h, width(), h);
}

bool MoreSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // False lets the window go on handling its own event.
  return false;
}

void MoreSheet::mousePressEvent(QMouseEvent* event) {
  // Accepted in every case, so a press on the dimmed area does not reach what lies behind the
  // sheet.
  event->accept();
  if (!sheet_->geometry().contains(event->position().toPoint())) close();
}

void MoreSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MoreSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at about 32 % (82 of 255).
  p.fillRect(rect(), QColor(0, 0, 0, 82));
}

// ---------------------------------------------------------------------------
// The scaffold page

MainScaffoldPage::MainScaffoldPage(ServiceLocator& locator, RouteObject route, QWidget* parent)
    : ViewModelPage(parent) {
  setObjectName(QStringLiteral("MainScaffold"));
  // Only remembered here: the visible entries are not known yet, so render() opens the child once
  // a router exists.
  if (!route.initialChildren.isEmpty()) pendingChild_ = route.initialChildren.first().name;
  sideMenu_ = new MainSideMenu(this);
  bottomBar_ = new MainBottomBar(this);
  column_ = new QWidget(this);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  offline_ = new OfflineBanner(column_);
  column->addWidget(offline_);
  lateNotice_ = new QLabel(liveChangesLateText(), column_);
  lateNotice_->setObjectName(QStringLiteral("LiveChangesLateNotice"));
  lateNotice_->setAlignment(Qt::AlignCenter);
  lateNotice_->setWordWrap(true);
  lateNotice_->setContentsMargins(16, 4, 16, 4);
  {
    const ui::Theme& theme = ui::themeOf(this);
    QPalette palette = lateNotice_->palette();
    palette.setColor(QPalette::Window, theme.colors.tertiary);
    palette.setColor(QPalette::WindowText, theme.colors.onTertiary);
    lateNotice_->setPalette(palette);
    lateNotice_->setAutoFillBackground(true);
  }
  lateNotice_->hide();
  column->addWidget(lateNotice_);
  AppVersionService* versions =
      locator.isRegistered<AppVersionService>() ? locator.get<AppVersionService>().get() : nullptr;
  updateSlot_ = new QWidget(column_);
  updateSlot_->setObjectName(QStringLiteral("UpdateBannerSlot"));
  auto* slotLayout = new QVBoxLayout(updateSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  if (versions) slotLayout->addWidget(new UpdateBanner(versions, {}, updateSlot_));
  column->addWidget(updateSlot_);
  // Made without a parent, because the branches below place it either inside WhatsNewHost, itself
  // wrapped by UpdateCheckHost, or directly in the column.
  switcher_ = new MainPagesSwitcher;
  if (versions) {
    // Checks the version after the first frame, every 6 hours and on every
    // change of the record.
    UpdateCheckHost::Options options;
    options.service = versions;
    if (locator.isRegistered<PreferenceStore>()) options.preferences = locator.get<PreferenceStore>().get();
    SyncProgressNotifier* progress =
        locator.isRegistered<SyncProgressNotifier>() ? locator.get<SyncProgressNotifier>().get() : nullptr;
    // Reads options.preferences, so it has to come before the options are moved away in the next
    // statement. The pointer stays null without a registered store.
    auto* whatsNew = new WhatsNewHost(switcher_, options.preferences, progress);
    column->addWidget(new UpdateCheckHost(whatsNew, std::move(options), column_), 1);
  } else {
    switcher_->setParent(column_);
    column->addWidget(switcher_, 1);
  }
  // Comes after the widgets, since render() works on the notices, the switcher and both
  // navigations.
  attachViewModel(std::make_unique<MainScaffoldViewModel>(locator));
  if (locator.isRegistered<ui::ActiveViewTracker>())
    trailListener_ = std::make_unique<ui::TrailGrowthListener>(locator.get<ui::ActiveViewTracker>(),
                                                               &clearSelectedAppointment);
}

MainScaffoldPage::~MainScaffoldPage() {
  // The sheet belongs to the window and its rows call back into this page, so it must not outlive
  // it.
  if (sheet_) delete sheet_.data();
}

// After close() the object still exists until its deferred deletion, so a non-null pointer alone
// does not mean an open sheet.
MoreSheet* MainScaffoldPage::moreSheet() const { return sheet_ && !sheet_->isClosed() ? sheet_.data() : nullptr; }

MainScaffoldViewModel* MainScaffoldPage::model() const { return static_cast<MainScaffoldViewModel*>(viewModel()); }

QWidget* MainScaffoldPage::pageAt(int index) const {
  // Null means either a position out of range or a tab whose page has not been built;
  // setActiveIndex() tells the two apart by checking the range first.
  if (index < 0 || index >= int(pages_.size())) return nullptr;
  return pages_[std::size_t(index)].data();
}

bool MainScaffoldPage::isPortrait() const { return ui::screenOrientationOf(size()) == ui::ScreenOrientation::portrait; }

// The bar answers with its own slots, while the side menu computes them anew from its present
// height. Both are based on what the last relayoutNav() set up.
NavOverflow MainScaffoldPage::navLayout() const {
  return isPortrait() ? bottomBar_->navSlots() : sideMenu_->layoutFor(int(visible_.size()));
}

void MainScaffoldPage::render() {
  const MainScaffoldState& state = model()->state();
  // The hook runs only when the state differs from the one it saw last. On the first call there is
  // no earlier state, so before and after are equal. The new state is stored before the call, so a
  // nested render does not report it again.
  if (const auto& hook = scaffoldGuideHooks().stateChanged; hook && guideState_ != state) {
    const MainScaffoldState before = guideState_.value_or(state);
    guideState_ = state;
    hook(*this, before, state);
  }
  offline_->setVisible(!state.online);
  // Offline takes precedence: the two notices are never visible together.
  lateNotice_->setVisible(state.online && state.liveChangesLate);
  // Under the cover of a start whose person is not known yet, a router for
  // the stand-in role would build its first tab only for the answer to
  // build it again: the first router waits for the person (and keeps the
  // page asked for).
  if (state.personPending && routerKey_.isEmpty()) {
    // No router has been made, so visible_ is still empty and the navigation is laid out without
    // entries.
    relayoutNav();
    return;
  }
  rebuildRouterIfNeeded();
  if (!pendingChild_.isEmpty()) {
    // Taken out before use, so the request is served once. A name that is not among the visible
    // entries is dropped and the active tab stays.
    const QString child = std::exchange(pendingChild_, QString());
    if (!showChild(child) && !pageAt(active_)) setActiveIndex(active_);
  } else if (!pageAt(active_)) {
    setActiveIndex(active_);
  }
  relayoutNav();
}

void MainScaffoldPage::rebuildRouterIfNeeded() {
  const MainScaffoldState& state = model()->state();
  const QList<MainNavItem> visible = visibleMainNavItems(state.userRole, state.permissions);
  const QString key = mainTabRouterKey(state.userRole, visible);
  // The same key means the same role and entries, so the built pages and the chosen tab survive
  // ordinary state changes such as a new badge.
  if (key == routerKey_) return;
  // A new router: its pages are built anew, starting on the first tab.
  if (sheet_) sheet_->close();
  // Ends the slide while the pages it moves still exist.
  switcher_->finishSlide();
  for (auto& page : pages_)
    if (page) page->deleteLater();
  // One empty place per visible entry; setActiveIndex() fills each on its first visit.
  pages_.assign(std::size_t(visible.size()), nullptr);
  visible_ = visible;
  routerKey_ = key;
  active_ = 0;
  // With the last index at 0 as well, opening tab 0 below counts as no change, so a new router
  // appears without a slide.
  lastIndex_ = 0;
  direction_ = 1;
  if (!visible_.isEmpty()) setActiveIndex(0);
}

bool MainScaffoldPage::showChild(const QString& childRouteName) {
  // Searches the visible entries only, so a route the person has no right to gives false and
  // leaves the tab as it is.
  for (int i = 0; i < visible_.size(); ++i) {
    if (visible_[i].routeName == childRouteName) {
      setActiveIndex(i);
      return true;
    }
  }
  return false;
}

void MainScaffoldPage::setActiveIndex(int index) {
  // Leaves everything untouched for a position outside the visible list, which also covers an
  // empty list.
  if (index < 0 || index >= visible_.size()) return;
  QWidget* page = pageAt(index);
  if (!page) {
    const MainNavItem& item = visible_[index];
    auto* holder = new QWidget(switcher_);
    holder->setObjectName(QStringLiteral("tab-") + item.routeName);
    auto* column = new QVBoxLayout(holder);
    // The space above the page belongs to the holder, so the page itself is built without knowing
    // about it.
    column->setContentsMargins(0, pageTopInset(item.type), 0, 0);
    RouteObject route(item.routeName);
    QWidget* built = buildRoutePage(RoutePageRequest{route, true, holder});
    noteRootView(built);  // the view log of the window tests names the area's page too
    column->addWidget(built);
    // The holder is stored, not the built page, because the switcher moves, shows and hides the
    // holder as a whole. It is kept for later visits.
    pages_[std::size_t(index)] = holder;
    page = holder;
  }
  // Choosing the active tab again neither slides nor clears the selected appointment, but the
  // steps below still run, the guide's hook included.
  const bool changed = index != lastIndex_;
  if (changed) {
    // The direction needs the old index, so it is computed before lastIndex_ is overwritten.
    direction_ = slideDirection(lastIndex_, index);
    lastIndex_ = index;
    clearSelectedAppointment();
  }
  active_ = index;
  // With a single entry there is no section to name.
  if (visible_.size() > 1) model()->setTrailRoot(visible_[index].label);
  // Going from tab 1 to tab 3 gives +1: the page enters from the right in portrait and from the
  // bottom in landscape.
  switcher_->show(page, changed ? std::optional<SlideEdge>(slideEdge(direction_, isPortrait())) : std::nullopt);
  // Moves the highlight to the new entry, which is why active_ has to be set by now.
  relayoutNav();
  if (const auto& hook = scaffoldGuideHooks().tabChanged) {
    hook(*this, std::optional<QString>(visible_[index].label));
  }
}

void MainScaffoldPage::chooseNavSlot(int slot) {
  // Shown entries and the overflow slot are numbered together, so the current layout is needed to
  // tell them apart.
  const SlotChoice choice = chooseSlot(slot, navLayout());
  if (choice.openMore) {
    showOverflowSheet();
    return;
  }
  setActiveIndex(choice.activate);
}

void MainScaffoldPage::showOverflowSheet() {
  if (moreSheet()) return;
  const NavOverflow layout = navLayout();
  // Without hidden entries the sheet would have no rows, so it is not made.
  if (!layout.overflows) return;
  sheet_ = new MoreSheet(this, layout.shown);
}

void MainScaffoldPage::lockDevice() { model()->lockDevice(this); }

void MainScaffoldPage::readRoute() {
  Navigator* navigator = navigatorOf(this);
  // The signal also arrives when another page is on top; that page's route must not change the tab
  // here.
  if (!navigator || navigator->topPage() != this || !navigator->topRoute()) return;
  // Back on top after a pop, the route is the one already served: the tab
  // chosen meanwhile stays.
  if (navigator->topRouteSerial() == servedRouteSerial_) return;
  // Recorded before the checks below, so a route without a child counts as served too.
  servedRouteSerial_ = navigator->topRouteSerial();
  const RouteObject& route = *navigator->topRoute();
  if (route.name != QLatin1String(MainScaffold::kName) || route.initialChildren.isEmpty()) return;
  if (routerKey_.isEmpty()) {
    pendingChild_ = route.initialChildren.first().name;  // shown once the first router is made
    return;
  }
  showChild(route.initialChildren.first().name);
}

// Shows one navigation and gives the column the rest: beside the menu of 96, a width of 1000
// leaves 904; above the bar of 72, a height of 800 leaves 728. Only the visible navigation is
// rebuilt, and the other catches up when the orientation changes.
void MainScaffoldPage::relayoutNav() {
  const bool portrait = isPortrait();
  sideMenu_->setVisible(!portrait);
  bottomBar_->setVisible(portrait);
  const QRect all = rect();
  if (portrait) {
    const int barHeight = bottomBar_->height();
    column_->setGeometry(0, 0, all.width(), std::max(0, all.height() - barHeight));
    bottomBar_->setGeometry(0, all.height() - barHeight, all.width(), barHeight);
    bottomBar_->rebuild(visible_, model()->state().navBadges, active_, all.width());
  } else {
    const int menuWidth = sideMenu_->width();
    sideMenu_->setGeometry(0, 0, menuWidth, all.height());
    column_->setGeometry(menuWidth, 0, std::max(0, all.width() - menuWidth), all.height());
    sideMenu_->rebuild(visible_, model()->state().navBadges, active_, model()->state().heldAppointmentMailsCount);
  }
}

void MainScaffoldPage::resizeEvent(QResizeEvent* event) {
  ViewModelPage::resizeEvent(event);
  relayoutNav();
}

bool MainScaffoldPage::event(QEvent* event) {
  // The navigator may not be reachable while the page is being constructed, so it is looked up on
  // both occasions.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) followNavigator();
  return ViewModelPage::event(event);
}

void MainScaffoldPage::showEvent(QShowEvent* event) {
  ViewModelPage::showEvent(event);
  model()->start();
  if (!guideStarted_) {
    // Set before the hooks run, so another show event during them does not start the guide twice.
    guideStarted_ = true;
    if (const auto& started = scaffoldGuideHooks().started) started(*this);
    if (scaffoldGuideHooks().startChecks) {
      // With the page as context, the timer does nothing once the page is destroyed. The hook is
      // read again when it fires, since it may have been replaced or removed in between.
      QTimer::singleShot(kScaffoldStartChecksMs, this, [this] {
        if (const auto& checks = scaffoldGuideHooks().startChecks) checks(*this);
      });
    }
  }
}

// The navigator hands a MainScaffold entry a new route (a quick action
// asking for a tab): follow it whenever its top changes.
void MainScaffoldPage::followNavigator() {
  // This runs at every show and parent change; the unique connection keeps readRoute() from being
  // connected several times to the same navigator.
  if (auto* navigator = navigatorOf(this))
    connect(navigator, &Navigator::topChanged, this, &MainScaffoldPage::readRoute, Qt::UniqueConnection);
}

RoutePageBuilder mainScaffoldPageBuilder() {
  return [](const RoutePageRequest& request) -> QWidget* {
    // The view model's constructor fetches the toast service without first asking whether it is
    // registered, so making the page can throw.
    try {
      return new MainScaffoldPage(ServiceLocator::instance(), request.route, request.parent);
    } catch (const ServiceNotRegistered&) {
      return nullptr;  // no toast service yet: the registry shows its placeholder
    }
  };
}

}  // namespace tolvane::shell
