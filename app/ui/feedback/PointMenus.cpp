/*
 * Builds themed context menus and lets a coroutine wait for their outcome. A show function builds
 * the menu and hands it to runMenu, which attaches a PointMenuRun, enters the menu in the shared
 * list, pops it up and suspends until the run reports an index. Hiding the menu, by a choice, a
 * dismissal or closeAllContextMenus, takes it off the list and ends the wait. Two event filters,
 * owned by their menus, shape and place the window.
 */
#include "ui/feedback/PointMenus.h"

#include "ui/theme/Theme.h"

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>

namespace tolvane::ui {

namespace {

QList<QPointer<QMenu>>& openMenus() {
  static QList<QPointer<QMenu>> menus;
  return menus;
}

// Drops entries whose menu is already destroyed along with the given one, so the list doesn't
// gather null pointers.
void forget(QMenu* menu) {
  openMenus().removeIf([menu](const QPointer<QMenu>& m) { return !m || m == menu; });
}

QPixmap iconPixmap(IconGlyph glyph, const QColor& color) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintIcon(p, QRectF(0, 0, 24, 24), glyph, 24, color);
  return pm;
}

QCoro::Task<std::optional<int>> runMenu(QMenu* built, QPoint at) {
  // The menu belongs to a window that may be destroyed during the wait, so it is tested again
  // before deleteLater.
  QPointer<QMenu> menu = built;
  // Connected before popup, so that no trigger or hide can be missed. As a child of the menu, the
  // run goes when the menu goes.
  auto* run = new detail::PointMenuRun(menu);
  openMenus().append(menu);
  menu->popup(at);
  const int index = co_await qCoro(run, &detail::PointMenuRun::finished);
  if (menu) menu->deleteLater();
  if (index < 0) co_return std::nullopt;
  co_return index;
}

// Keeps the menu's mask the rounded rectangle of its current size.
class RoundedMask : public QObject {
 public:
  RoundedMask(QMenu* menu, int radius) : QObject(menu), radius_(radius) { menu->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The mask is a fixed region that doesn't follow the widget's size, so it is cut anew on
    // resize and on show.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* widget = static_cast<QWidget*>(watched);
      QPainterPath path;
      path.addRoundedRect(QRectF(widget->rect()), radius_, radius_);
      widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return false;
  }

 private:
  int radius_;
};

// Moves the menu back inside its anchor's window when it opens.
class InsideWindow : public QObject {
 public:
  InsideWindow(QMenu* menu, QWidget* anchor) : QObject(menu), anchor_(anchor) { menu->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !anchor_) return false;
    auto* menu = static_cast<QWidget*>(watched);
    const QWidget* window = anchor_->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    QRect place = menu->geometry();
    // Left and top are corrected last, so a menu larger than the window keeps its top left corner
    // in view. With a window spanning x 100 to 899 and a menu 200 wide at 750, the right edge 949
    // moves to 899 and the left to 700.
    if (place.right() > inside.right()) place.moveRight(inside.right());
    if (place.bottom() > inside.bottom()) place.moveBottom(inside.bottom());
    if (place.left() < inside.left()) place.moveLeft(inside.left());
    if (place.top() < inside.top()) place.moveTop(inside.top());
    if (place.topLeft() != menu->pos()) menu->move(place.topLeft());
    return false;
  }

 private:
  QPointer<QWidget> anchor_;
};

}  // namespace

void keepMenuInsideWindow(QMenu* menu, QWidget* anchor) { new InsideWindow(menu, anchor); }

void giveMenuRoundedSurface(QMenu* menu, int radius) {
  menu->setAttribute(Qt::WA_TranslucentBackground, false);
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  new RoundedMask(menu, radius);
}

detail::PointMenuRun::PointMenuRun(QMenu* menu) : QObject(menu) {
  const QList<QAction*> actions = menu->actions();
  for (int i = 0; i < actions.size(); ++i) {
    // The index is the action's position, which equals the item's position in buildPointMenu's
    // list, as each item adds exactly one action.
    connect(actions[i], &QAction::triggered, this, [this, i] { chosen_ = i; });
  }
  connect(menu, &QMenu::aboutToHide, this, [this, menu] {
    forget(menu);
    // QMenu hides before it triggers the chosen action. Emitting straight away would report -1 for
    // a choice; the zero timer lets the trigger set chosen_ first.
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(chosen_); });
  });
}

QMenu* buildPointMenu(const QList<MenuItemLook>& items, QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  const QColor bg = primaryColor(context);
  const QColor fg = onPrimaryColor(context);
  QColor dim = fg;
  dim.setAlpha(kPointMenuDisabledAlpha);
  auto* menu = new QMenu(window);
  giveMenuRoundedSurface(menu, kPointMenuRadius);
  menu->setStyleSheet(QStringLiteral("QMenu { background-color: %1; border: none; border-radius: %3px; padding: 8px; }"
                                     "QMenu::item { color: %2; min-height: %4px; max-height: %4px; padding: 0px 16px; "
                                     "border-radius: 12px; }"
                                     "QMenu::item:disabled { color: %5; }"
                                     "QMenu::icon { padding-left: 12px; }"
                                     "QMenu::item:selected { background-color: rgba(255,255,255,0.12); }")
                          .arg(bg.name(), fg.name())
                          .arg(kPointMenuRadius)
                          .arg(kPointMenuItemHeight)
                          .arg(dim.name(QColor::HexArgb)));
  for (const MenuItemLook& item : items) {
    QAction* a = menu->addAction(item.label);
    // The stylesheet colours only the text, so a disabled item's icon has to be painted in the
    // dimmed colour here.
    if (item.icon) a->setIcon(QIcon(iconPixmap(*item.icon, item.enabled ? fg : dim)));
    a->setEnabled(item.enabled);
  }
  return menu;
}

QCoro::Task<std::optional<int>> showPointMenu(QPoint globalPosition, QList<MenuItemLook> items,
                                              QPointer<QWidget> context) {
  if (!context || items.isEmpty()) co_return std::nullopt;
  // A QCoro task starts running when it is called, so the menu is already up before the co_await.
  auto running = runMenu(buildPointMenu(items, context), globalPosition);
  co_return co_await std::move(running);
}

QCoro::Task<std::optional<int>> showAnchoredMenu(QRect globalAnchor, QList<MenuItemLook> items,
                                                 QPointer<QWidget> context) {
  if (!context || items.isEmpty()) co_return std::nullopt;
  // top + height is the first row below the anchor: top 100 and height 40 give 140, where
  // QRect::bottom() would give 139.
  auto running = runMenu(buildPointMenu(items, context), QPoint(globalAnchor.left(), globalAnchor.top() + globalAnchor.height()));
  co_return co_await std::move(running);
}

void closeAllContextMenus() {
  // Closing a menu runs forget, which edits the shared list, so the loop goes over a copy.
  const QList<QPointer<QMenu>> menus = openMenus();
  openMenus().clear();
  for (const QPointer<QMenu>& m : menus) {
    if (m && m->isVisible()) m->close();
  }
}

QList<QMenu*> openContextMenus() {
  QList<QMenu*> out;
  for (const QPointer<QMenu>& m : openMenus()) {
    if (m) out.append(m);
  }
  return out;
}

}  // namespace tolvane::ui

