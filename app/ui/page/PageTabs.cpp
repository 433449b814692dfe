/*
 * Holds a page's tab selection and draws the widgets that show it. A tap on the strip goes only to
 * its callback; the selection changes when something calls the controller, which stores the new
 * index at once, emits indexChanged, and emits settled when an animated move has run out. The
 * strip repaints its indicator on indexChanged, while a reporter waits until nothing moves and
 * then passes the index on. Widgets find their controller through a property set on an ancestor.
 * Tab widgets are laid out by hand, so a replaced badge or a new strip size has to go through the
 * same arranging step.
 */
#include "ui/page/PageTabs.h"

#include "ui/KitServices.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Motion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

// The count is kept at 1 or more and the index within it, so index() never needs a check for an
// empty page. The finished handler reads index_ when the move ends, not when it starts, and so
// tells the latest target.
PageTabController::PageTabController(int tabCount, int initialIndex, QVariant pageKey, QObject* parent)
    : QObject(parent),
      tabCount_(std::max(1, tabCount)),
      initialIndex_(initialIndex),
      pageKey_(std::move(pageKey)),
      index_(clampedTabIndex(initialIndex, tabCount)),
      move_(new QVariantAnimation(this)) {
  move_->setStartValue(0.0);
  move_->setEndValue(1.0);
  connect(move_, &QVariantAnimation::finished, this, [this] { Q_EMIT settled(index_); });
}

// Called again with the same key and count, this only stores the new initial index, and the
// current selection stays. A new key or count stops a running move, whose settled then never
// comes, and a changed index is told by indexChanged alone.
void PageTabController::configure(QVariant pageKey, int tabCount, int initialIndex) {
  tabCount = std::max(1, tabCount);
  initialIndex_ = initialIndex;
  if (pageKey == pageKey_ && tabCount == tabCount_) return;
  pageKey_ = std::move(pageKey);
  tabCount_ = tabCount;
  move_->stop();
  const int next = clampedTabIndex(initialIndex_, tabCount_);
  const bool changed = next != index_;
  index_ = next;
  if (changed) Q_EMIT indexChanged(index_);
}

// index() is the target from the first moment of a move. Asking again for that target returns
// early and leaves the running move alone; another target stops it and starts a full one, so
// settled comes once, for the last target.
void PageTabController::animateTo(int index) {
  index = clampedTabIndex(index, tabCount_);
  if (index == index_) return;
  index_ = index;
  move_->stop();
  const int ms = motionDuration(kMoveMs);
  if (ms == 0) {
    Q_EMIT indexChanged(index_);
    Q_EMIT settled(index_);
    return;
  }
  // Running before the change is told, so listeners see that it still moves.
  move_->setDuration(ms);
  move_->start();
  // Going from 0 to 2, listeners get indexChanged(2) here with indexIsChanging() true, and
  // settled(2) when the duration has passed.
  Q_EMIT indexChanged(index_);
}

// A running move is stopped even when the index already matches. Stopping short of the end does
// not emit `finished`, so settled stays silent.
void PageTabController::jumpTo(int index) {
  index = clampedTabIndex(index, tabCount_);
  move_->stop();
  if (index == index_) return;
  index_ = index;
  Q_EMIT indexChanged(index_);
}

void PageTabController::finishMove() {
  if (move_->state() != QAbstractAnimation::Running) return;
  move_->setCurrentTime(move_->duration());  // ends the move: `finished` follows
}

// The owner is the connection's context: the callback may use the owner's state, since the
// connection goes with it. Without a controller or a callback nothing is connected.
void notifyTabChanges(PageTabController* controller, QObject* owner, std::function<void(int)> onTabChanged) {
  if (!controller || !onTabChanged) return;
  QObject::connect(controller, &PageTabController::settled, owner, [onTabChanged](int index) { onTabChanged(index); });
}

namespace {
constexpr const char* kTabControllerProperty = "tolvaneTabController";
}

// The property holds a plain pointer and takes no ownership, so the controller must outlive
// lookups below the host. Providing null still makes a valid property, which hides a controller
// provided further up.
void provideTabController(QWidget* host, PageTabController* controller) {
  if (host) host->setProperty(kTabControllerProperty, QVariant::fromValue<QObject*>(controller));
}

PageTabController* enclosingTabController(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kTabControllerProperty);
    if (v.isValid()) return qobject_cast<PageTabController*>(v.value<QObject*>());
  }
  return nullptr;
}

TabIndexReporter::TabIndexReporter(QWidget* child, std::function<void(int)> onIndexChanged, QWidget* parent)
    : QWidget(parent), onIndexChanged_(std::move(onIndexChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (child) column->addWidget(child);
  follow();
}

// ParentChange reaches only the widget that was itself given a new parent. Show also catches an
// ancestor that moved, or a controller provided after this widget was built.
bool TabIndexReporter::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) follow();
  return QWidget::event(e);
}

void TabIndexReporter::follow() {
  PageTabController* found = enclosingTabController(parentWidget());
  if (found == controller_) return;
  disconnect(changed_);
  disconnect(settled_);
  controller_ = found;
  lastReported_.reset();
  if (!found) return;
  // The index found on joining counts as already reported, so starting to follow a controller does
  // not call the callback.
  lastReported_ = found->index();
  changed_ = connect(found, &PageTabController::indexChanged, this, [this] { report(); });
  settled_ = connect(found, &PageTabController::settled, this, [this] { report(); });
}

// Both signals lead here. During a move indexChanged is dropped and settled reports. Going from 0
// to 1 and back to 0 before the move ends reports nothing, because the last reported index is
// still 0.
void TabIndexReporter::report() {
  if (!controller_ || controller_->indexIsChanging() || !onIndexChanged_) return;
  // A change without a move tells both of the controller's signals.
  if (lastReported_ == controller_->index()) return;
  // Stored before the callback runs, so a callback that switches the tab itself is compared with
  // the right index when it comes back here.
  lastReported_ = controller_->index();
  onIndexChanged_(*lastReported_);
}

// The pointer does not keep the source alive; ask again for each use instead of storing it.
TabRequestSource* tabRequestSourceOrNull() { return installedKitServices().tabRequests.lock().get(); }

// PageTabStrip -------------------------------------------------------------------

namespace {
// A tab's padding left and right; the compact form's, and a strip short of
// room, keeps the tight one.
constexpr int kTabPadding = 12;
constexpr int kTightTabPadding = 4;

void setSidePadding(QWidget* tab, int padding) {
  QLayout* l = tab->layout();
  const QMargins m = l->contentsMargins();
  if (m.left() != padding || m.right() != padding) l->setContentsMargins(padding, m.top(), padding, m.bottom());
}

TextStyle stripLabelStyle(const QWidget* context) {
  const TextStyle base = isNarrowerThan(context, 600) ? themeSmallBodyStyle(context) : titleSmallStyleOf(context);
  return base.withColor(onPrimaryColor(context));
}

// One step (about two pixels) smaller, for a strip short of room.
TextStyle smallerStep(const TextStyle& style) {
  // A size of 16 becomes 14, and 14 becomes 12 (12.25 rounded); 10 is the floor.
  return style.withSize(std::max(10, int(std::lround(style.pixelSize * 0.875))));
}
}  // namespace

PageTabStrip::PageTabStrip(QList<PageTabEntry> tabs, PageTabController* controller, std::function<void(int)> onTap,
                           bool centered, QWidget* parent, bool compact)
    : QWidget(parent),
      tabs_(std::move(tabs)),
      controller_(controller),
      onTap_(std::move(onTap)),
      centered_(centered),
      compact_(compact) {
  setCursor(Qt::PointingHandCursor);
  for (const PageTabEntry& e : tabs_) {
    tabWidgets_.append(makeTab(e));
    // tabs_, tabWidgets_, ownWidths_ and labelStyles_ run in parallel, one entry per tab in the
    // same order.
    noteTab(int(tabWidgets_.size()) - 1);
  }
  if (controller_) {
    connect(controller_, &PageTabController::indexChanged, this, [this] { update(); });
  }
}

QWidget* PageTabStrip::makeTab(const PageTabEntry& e) {
  auto* tab = new QWidget(this);
  // Mouse events pass through to the strip, which works out the tab from the position.
  tab->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* col = new QVBoxLayout(tab);
  col->setContentsMargins(compact_ ? kTightTabPadding : kTabPadding, 6, compact_ ? kTightTabPadding : kTabPadding, 10);
  col->setSpacing(2);
  if (e.icon) {
    auto* icon = new AppIcon(*e.icon, 24, onPrimaryColor(this));
    col->addWidget(new BadgedIcon(e.badge, icon), 0, Qt::AlignHCenter);
  }
  // Such a tab has no StyledText at all, so noteTab stores no style for it and the smaller label
  // step passes it by.
  if (compact_ && e.icon) {
    tab->setToolTip(e.label);
    tab->setAccessibleName(e.label);
  } else {
    auto* label = new StyledText(e.label, stripLabelStyle(this), 1, Qt::AlignCenter);
    if (!e.icon && e.badge) {
      // A tab without an icon carries its badge at its label's top right,
      // beside the text: the label keeps free room on its right as wide as
      // the part of the mark that would lie over it.
      auto* holder = new QWidget;
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(label);
      auto* badged = new BadgedIcon(e.badge, holder);
      if (QWidget* mark = badged->mark()) {
        // A mark 16 wide with an x offset of 10 reaches 6 over, so the label's right margin
        // becomes 8; a mark that does not reach over leaves 0.
        const int over = mark->sizeHint().width() - badgeMarkFor(this, *e.badge, std::nullopt).offset.x();
        row->setContentsMargins(0, 0, std::max(0, over + 2), 0);
      }
      col->addWidget(badged, 0, Qt::AlignHCenter);
    } else {
      col->addWidget(label, 0, Qt::AlignHCenter);
    }
  }
  // Set last, so a badge's message replaces the label as the tooltip; the accessible name stays
  // the label.
  if (e.badge && e.badge->message) tab->setToolTip(*e.badge->message);
  return tab;
}

// Must run right after makeTab, before arrange changes padding or label size, or the reduced width
// and style would be kept as the tab's own.
void PageTabStrip::noteTab(int index) {
  const StyledText* label = tabWidgets_[index]->findChild<StyledText*>();
  const std::optional<TextStyle> style = label ? std::optional<TextStyle>(label->style()) : std::nullopt;
  const int own = tabWidgets_[index]->sizeHint().width();
  if (index < ownWidths_.size()) {
    ownWidths_[index] = own;
    labelStyles_[index] = style;
  } else {
    ownWidths_ << own;
    labelStyles_ << style;
  }
}

void PageTabStrip::setBadge(int index, std::optional<NavBadge> badge) {
  if (index < 0 || index >= tabs_.size() || tabs_[index].badge == badge) return;
  tabs_[index].badge = std::move(badge);
  QWidget* old = tabWidgets_[index];
  // The badge is built into the tab's layout, so the whole tab is made again. A child added to a
  // visible parent stays hidden until shown; the old one is hidden because it lives on until the
  // event loop deletes it.
  tabWidgets_[index] = makeTab(tabs_[index]);
  noteTab(index);
  tabWidgets_[index]->show();
  old->deleteLater();
  old->hide();
  arrange();
  updateGeometry();
}

QSize PageTabStrip::sizeHint() const {
  // The tabs at their own padding and label size, however a narrow strip
  // has set them.
  int w = 0, h = 0;
  for (qsizetype i = 0; i < tabWidgets_.size(); ++i) {
    w += ownWidths_.value(i);
    h = std::max(h, tabWidgets_[i]->sizeHint().height());
  }
  return {w, h};
}

void PageTabStrip::arrange() {
  if (tabWidgets_.isEmpty()) return;
  const int n = int(tabWidgets_.size());
  if (centered_) {
    // At their own widths in the middle. A strip narrower than that first
    // takes the tabs' side padding down to the compact form's, then sets
    // the labels one step smaller, and cuts labels short only when even
    // that does not fit.
    const auto widths = [this](int padding, bool smaller, int* total) {
      // Measuring also applies the padding and label style to the tabs, so the last call decides
      // how they look. Each arrangement starts from the full form, which brings the labels back
      // when the strip grows.
      QList<int> out;
      *total = 0;
      for (qsizetype i = 0; i < tabWidgets_.size(); ++i) {
        QWidget* t = tabWidgets_[i];
        setSidePadding(t, padding);
        if (auto* label = t->findChild<StyledText*>(); label && labelStyles_.value(i))
          label->setStyle(smaller ? smallerStep(*labelStyles_[i]) : *labelStyles_[i]);
        out << t->sizeHint().width();
        *total += out.last();
      }
      return out;
    };
    int total = 0;
    const QList<int> own = widths(kTabPadding, false, &total);
    // Compared first, so that an ordinary resize does not ask the parent layout for a new pass
    // each time.
    if (own != ownWidths_) {
      ownWidths_ = own;
      updateGeometry();
    }
    if (total <= width()) {
      int x = (width() - total) / 2;
      for (int i = 0; i < n; ++i) {
        tabWidgets_[i]->setGeometry(x, 0, own[i], height());
        x += own[i];
      }
      return;
    }
    QList<int> tight = widths(kTightTabPadding, false, &total);
    if (total > width()) tight = widths(kTightTabPadding, true, &total);
    // The room beyond the tight widths shared evenly; without any, the
    // width shared by the tight widths. Each edge from the running sum, so
    // that the tabs fill the strip to its last pixel.
    const int room = width() - total;
    // With width 100 and tight widths 30, 30, 30 the room is 10 and the edges fall at 0, 33, 66,
    // 100. With width 80 and widths 40, 40, 20 the edges are 0, 32, 64, 80.
    int before = 0;
    for (int i = 0; i < n; ++i) {
      const int after = before + tight[i];
      const int x0 = room >= 0 ? before + room * i / n : width() * before / std::max(1, total);
      const int x1 = room >= 0 ? after + room * (i + 1) / n : width() * after / std::max(1, total);
      tabWidgets_[i]->setGeometry(x0, 0, x1 - x0, height());
      before = after;
    }
    return;
  }
  // Edges come from the running product, not a rounded tab width: 100 over three tabs gives 33, 33
  // and 34, with no gap at the end.
  for (int i = 0; i < n; ++i) {
    const int x0 = width() * i / n, x1 = width() * (i + 1) / n;
    tabWidgets_[i]->setGeometry(x0, 0, x1 - x0, height());
  }
}

void PageTabStrip::resizeEvent(QResizeEvent*) { arrange(); }

QRect PageTabStrip::indicatorRect() const {
  // The controller may be gone or count more tabs than the strip has; the empty rectangle then
  // makes paintEvent draw nothing. A tab 16 wide or less has no indicator either.
  if (!controller_ || controller_->index() >= tabWidgets_.size()) return {};
  const QRect tab = tabWidgets_[controller_->index()]->geometry();
  return QRect(tab.left() + 8, height() - 3, std::max(0, tab.width() - 16), 3);
}

void PageTabStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(onSecondaryColorOf(this));
  const QRect r = indicatorRect();
  if (!r.isEmpty()) p.drawRoundedRect(QRectF(r), 1.5, 1.5);
}

// Gives -1 beside centered tabs or outside the strip, which tap ignores.
int PageTabStrip::tabAt(const QPoint& pos) const {
  for (int i = 0; i < tabWidgets_.size(); ++i) {
    if (tabWidgets_[i]->geometry().contains(pos)) return i;
  }
  return -1;
}

void PageTabStrip::tap(int index) {
  if (index < 0 || index >= tabs_.size()) return;
  if (onTap_) onTap_(index);
}

void PageTabStrip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) tap(tabAt(e->position().toPoint()));
}

// TabLabel -----------------------------------------------------------------------

namespace {
inline constexpr IconGlyph kExpandMore{0xE5CF};
}

QColor tabLabelColor(const TabLabelParams& params, const QWidget* context) {
  if (params.color) return *params.color;
  // 0.87 × 255 + 0.5 is 222.35, cut to an alpha of 222.
  if (params.emphasis) return QColor(0, 0, 0, int(0.87 * 255 + 0.5));
  return primaryColor(context);
}

bool tabLabelShowsBadge(const TabLabelParams& params) { return params.badgeCount && *params.badgeCount >= 1; }

TabLabel::TabLabel(TabLabelParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  const QColor color = tabLabelColor(params_, this);
  const TextStyle style = params_.style.value_or(titleSmallStyleOf(this)).withColor(color);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  caption_ = new StyledText(params_.caption, style, params_.maxLines);
  // On foldable tabs the caption takes the spare width, which keeps the arrow slot at the right
  // edge.
  row->addWidget(caption_, params_.foldable ? 1 : 0);
  if (tabLabelShowsBadge(params_)) {
    row->addSpacing(4);
    badge_ = new CountBadge(*params_.badgeCount, errorColor(this));
    const QString tip = params_.badgeTooltip.value_or(QString()).trimmed();
    if (!tip.isEmpty()) badge_->setToolTip(tip);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
  }
  if (params_.foldable) {
    row->addSpacing(4);
    // Read once here; a change of current or expanded needs a new TabLabel. Without a glyph the
    // icon is still built, with a stand-by glyph, and hidden.
    const std::optional<IconGlyph> glyph = arrowGlyph();
    auto* arrow = new AppIcon(glyph.value_or(kExpandMore), 14, color);
    arrow->setFixedSize(14, 14);
    if (!glyph) arrow->setVisible(false);
    // The slot keeps its width when the arrow is hidden.
    auto* slot = new QWidget();
    slot->setFixedSize(14, 14);
    arrow->setParent(slot);
    arrow_ = slot;
    row->addWidget(slot, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
  }
}

std::optional<IconGlyph> TabLabel::arrowGlyph() const {
  if (!params_.foldable || !params_.current) return std::nullopt;
  return params_.expanded ? icons::expandLess : kExpandMore;
}

void TabLabel::mouseReleaseEvent(QMouseEvent* e) {
  // A widget that took the press also gets a release outside its bounds, so the position is
  // checked.
  if (params_.foldable && params_.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    params_.onTap();
  }
}

}  // namespace tolvane::ui
