#pragma once
// The context menu that opens at a point (or under a control), answering
// the chosen entry's value; awaited, no nested event loop. Every open menu
// is in one application-wide set that `closeAllContextMenus` empties (the
// device lock calls it). UI thread only.
#include "ui/theme/Icons.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QMenu;

namespace tolvane::ui {

template <class T>
struct MenuEntry {
  std::optional<IconGlyph> icon;
  QString label;
  T value;
  bool enabled = true;
};

// What the menu shows of an entry.
struct MenuItemLook {
  std::optional<IconGlyph> icon;
  QString label;
  bool enabled = true;
};
inline constexpr int kPointMenuItemHeight = 48;
inline constexpr int kPointMenuRadius = 24;
inline constexpr int kPointMenuDisabledAlpha = 110;

// Gives a kit menu its rounded surface without relying on a compositor:
// frameless, opaque, and clipped to the rounded rectangle of `radius` each
// time it is resized. A translucent window would need a compositing manager
// for its corners; under a plain X server they show black.
void giveMenuRoundedSurface(QMenu* menu, int radius);

// Each time the menu opens, it is moved to lie inside the window of
// `anchor` where it would pass the window's edge (a button's menu opens
// below the button, and Qt keeps it on the screen only, which is larger
// than a window that does not fill it).
void keepMenuInsideWindow(QMenu* menu, QWidget* anchor);

// The menu built for the items (not shown): primary colour, radius 24,
// items 48 high, disabled items in on-primary at alpha 110.
QMenu* buildPointMenu(const QList<MenuItemLook>& items, QWidget* context);

// The index of the chosen item, or none when the menu was dismissed. The
// anchor is a global point, or a global rectangle the menu opens below.
QCoro::Task<std::optional<int>> showPointMenu(QPoint globalPosition, QList<MenuItemLook> items,
                                              QPointer<QWidget> context);
QCoro::Task<std::optional<int>> showAnchoredMenu(QRect globalAnchor, QList<MenuItemLook> items,
                                                 QPointer<QWidget> context);

// Closes every open context menu.
void closeAllContextMenus();
// The open context menus (tests).
QList<QMenu*> openContextMenus();

namespace detail {
// Carries the outcome of one menu: the triggered index arrives before the
// queued end, so a dismissal and a choice are told apart.
class PointMenuRun : public QObject {
  Q_OBJECT
 public:
  explicit PointMenuRun(QMenu* menu);

 Q_SIGNALS:
  void finished(int index);

 private:
  int chosen_ = -1;
};

template <class T>
QList<MenuItemLook> menuLooks(const QList<MenuEntry<T>>& entries) {
  QList<MenuItemLook> looks;
  looks.reserve(entries.size());
  for (const MenuEntry<T>& e : entries) looks.append({e.icon, e.label, e.enabled});
  return looks;
}
template <class T>
std::optional<T> chosenValue(const QList<MenuEntry<T>>& entries, std::optional<int> index) {
  if (!index || *index < 0 || *index >= entries.size() || !entries[*index].enabled) return std::nullopt;
  return entries[*index].value;
}
}  // namespace detail

template <class T>
QCoro::Task<std::optional<T>> showMenuAtWidget(QPoint globalPosition, QList<MenuEntry<T>> entries,
                                               QPointer<QWidget> context) {
  auto shown = showPointMenu(globalPosition, detail::menuLooks(entries), context);
  const std::optional<int> index = co_await std::move(shown);
  co_return detail::chosenValue(entries, index);
}

template <class T>
QCoro::Task<std::optional<T>> showMenuAtAnchor(QRect globalAnchor, QList<MenuEntry<T>> entries,
                                               QPointer<QWidget> context) {
  auto shown = showAnchoredMenu(globalAnchor, detail::menuLooks(entries), context);
  const std::optional<int> index = co_await std::move(shown);
  co_return detail::chosenValue(entries, index);
}

}  // namespace tolvane::ui
