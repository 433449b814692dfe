#pragma once
// The tab selection of a page and what shows it: the selection holder keyed
// by (page key, tab count), the page's tab strip, the tab caption with its
// count badge, and the interface through which application-wide requests
// to open a tab reach the headers. UI thread only.
#include "ui/components/Badges.h"
#include "ui/page/PageRules.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The selection of a page's tabs. A change of the page key or of the
// number of tabs starts again at the initial index. A move to another tab
// runs for the views' slide (300 ms, none under reduce motion); `settled`
// follows once it is over, not while the selection still moves.
class PageTabController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMoveMs = 300;
  PageTabController(int tabCount, int initialIndex, QVariant pageKey = {}, QObject* parent = nullptr);
  void configure(QVariant pageKey, int tabCount, int initialIndex);
  int index() const { return index_; }
  int tabCount() const { return tabCount_; }
  const QVariant& pageKey() const { return pageKey_; }
  bool indexIsChanging() const { return move_->state() == QAbstractAnimation::Running; }
  // Moves the selection (clamped); the same index changes nothing.
  void animateTo(int index);
  // Sets the selection without a move and without `settled`.
  void jumpTo(int index);
  // Ends a running move now (tests, and a new page).
  void finishMove();

 Q_SIGNALS:
  void indexChanged(int index);
  void settled(int index);

 private:
  int tabCount_;
  int initialIndex_;
  QVariant pageKey_;
  int index_;
  QVariantAnimation* move_;
};

// Calls onTabChanged with the index once a change of the selection settled.
void notifyTabChanges(PageTabController* controller, QObject* owner, std::function<void(int)> onTabChanged);

// Marks `host` as the place whose descendants find `controller` as their
// enclosing tab controller.
void provideTabController(QWidget* host, PageTabController* controller);
// The controller of the nearest ancestor (or the widget itself) that
// provides one; null when none does.
PageTabController* enclosingTabController(const QWidget* widget);

// Wraps a child and reports the settled index of the enclosing tab
// controller: a change reached without a move at once, a moving change once
// it is over, nothing while it moves. It follows a new controller when its
// place changes and stops listening when it goes.
class TabIndexReporter : public QWidget {
  Q_OBJECT
 public:
  TabIndexReporter(QWidget* child, std::function<void(int)> onIndexChanged, QWidget* parent = nullptr);
  PageTabController* controller() const { return controller_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void follow();
  void report();
  std::function<void(int)> onIndexChanged_;
  QPointer<PageTabController> controller_;
  QMetaObject::Connection changed_, settled_;
  std::optional<int> lastReported_;
};

// Requests to open a tab of a page, held application-wide by the shell.
class TabRequestSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<TabRequest> pendingTabRequest() const = 0;
  virtual void clearTabRequest() = 0;

 Q_SIGNALS:
  void tabRequestChanged();
};
// The source installed in the kit's services (`KitServices.h`), or null.
TabRequestSource* tabRequestSourceOrNull();

struct PageTabEntry {
  QString label;
  std::optional<IconGlyph> icon;
  std::optional<NavBadge> badge;
};

// The tab bar of a tabbed page: per tab the icon with its badge above the
// label, all in on-primary; the indicator under the current tab in
// on-secondary. Labels in body-small below 600 wide, else title-small. With
// centered the tabs keep their own widths in the middle; a centered strip
// narrower than that takes their side padding down to the compact form's,
// then their labels one step smaller, and cuts labels short only when even
// that does not fit. Otherwise they share the width from the start edge. The compact form, for bars whose
// labels do not fit, shows a tab with an icon by its icon alone (the label
// as its tooltip) and elides the other labels.
class PageTabStrip : public QWidget {
  Q_OBJECT
 public:
  PageTabStrip(QList<PageTabEntry> tabs, PageTabController* controller, std::function<void(int)> onTap,
               bool centered = false, QWidget* parent = nullptr, bool compact = false);
  const QList<PageTabEntry>& tabs() const { return tabs_; }
  bool isCompact() const { return compact_; }
  QList<QWidget*> tabWidgets() const { return tabWidgets_; }
  // Replaces one tab's badge (none: no badge); the tab is drawn anew.
  void setBadge(int index, std::optional<NavBadge> badge);
  // The indicator's place under the current tab.
  QRect indicatorRect() const;
  void tap(int index);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void arrange();
  int tabAt(const QPoint& p) const;
  QWidget* makeTab(const PageTabEntry& e);
  void noteTab(int index);
  QList<PageTabEntry> tabs_;
  QPointer<PageTabController> controller_;
  std::function<void(int)> onTap_;
  bool centered_;
  bool compact_;
  QList<QWidget*> tabWidgets_;
  // Each tab's width at its own padding and label size, and its label's
  // own style (none without a label).
  QList<int> ownWidths_;
  QList<std::optional<TextStyle>> labelStyles_;
};

// The caption of a tab of the shared tab strip, with a count badge and, on
// foldable tabs, a 14 wide arrow slot that stays (empty) on tabs that are
// not current, so captions do not shift.
struct TabLabelParams {
  QString caption;
  bool emphasis = false;  // the strip's emphasis flag
  std::optional<TextStyle> style;  // none: title-small
  std::optional<QColor> color;
  bool foldable = false;
  bool current = false;
  bool expanded = false;
  std::function<void()> onTap;  // foldable tabs only
  std::optional<int> badgeCount;
  std::optional<QString> badgeTooltip;
  int maxLines = 1;
};
// The given colour, else black at 87 % with the emphasis flag, else primary.
QColor tabLabelColor(const TabLabelParams& params, const QWidget* context);
bool tabLabelShowsBadge(const TabLabelParams& params);

class TabLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TabLabel(TabLabelParams params, QWidget* parent = nullptr);
  const TabLabelParams& params() const { return params_; }
  QWidget* caption() const { return caption_; }
  CountBadge* badge() const { return badge_; }
  QWidget* arrowSlot() const { return arrow_; }  // null unless foldable
  // The arrow's glyph on the current tab, none on others.
  std::optional<IconGlyph> arrowGlyph() const;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TabLabelParams params_;
  QWidget* caption_ = nullptr;
  CountBadge* badge_ = nullptr;
  QWidget* arrow_ = nullptr;
};

}  // namespace tolvane::ui
