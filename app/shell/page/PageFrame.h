#pragma once
// The common frame of full pages: header with title, trail and tab
// selector, the body (scrolling, or tabbed), the action bar at the bottom
// (a compact bar with only the main action while the on-screen keyboard
// covers the page), the background picture, the scroll-to-end button and
// the page's keys. Built once from an immutable PageFrameConfig; the trail
// follows the ActiveViewTracker. UI thread only.
#include "core/Stream.h"
#include "shell/page/PageFrameConfig.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QScrollArea;

namespace tolvane::ui {
class ActiveViewTracker;
class KeyboardToolbar;
class OfflineBanner;
class PageActionBar;
class PageHeader;
class PageTabController;
class PageTabStrip;
class ShortcutScope;
class TabbedPageBody;
class TrailRegistration;
}  // namespace tolvane::ui

namespace tolvane::shell {

// The slim bar of a frame collapsed under the on-screen keyboard: the
// keyboard's toolbar (previous and next field, the focused field's name,
// "Fertig") in the accent, with the main action when it is given whole.
class CompactActionBar : public QWidget {
  Q_OBJECT
 public:
  CompactActionBar(std::optional<QColor> accent, QString label, std::optional<ui::IconGlyph> icon,
                   std::function<void()> onPressed, QWidget* parent = nullptr);
  // The main action's button, or null when the bar shows none.
  QWidget* primaryWidget() const;
  ui::KeyboardToolbar* toolbar() const { return toolbar_; }

 private:
  ui::KeyboardToolbar* toolbar_ = nullptr;
};

class PageFrame : public QWidget {
  Q_OBJECT
 public:
  // The tracker may be null (no trail).
  PageFrame(PageFrameConfig config, std::shared_ptr<ui::ActiveViewTracker> tracker, QWidget* parent = nullptr);
  ~PageFrame() override;

  const PageFrameConfig& config() const { return config_; }

  // Where the on-screen keyboard lies in global coordinates; the platform's
  // input method by default (empty on desktops).
  void setKeyboardRectangleSource(std::function<QRectF()> source);
  // Evaluates the keyboard-collapsed rule again (also done on every change
  // of focus or of the keyboard).
  void updateKeyboardCollapsed();
  bool keyboardCollapsed() const { return collapsed_; }

  ui::PageHeader* header() const { return header_; }
  // The bar "Keine Verbindung: Offlinemodus" at the frame's top.
  ui::OfflineBanner* offlineBanner() const { return offline_; }
  // The full bar, or null while collapsed.
  ui::PageActionBar* actionBar() const { return bar_; }
  // The slim bar, or null unless collapsed.
  CompactActionBar* compactBar() const { return compactBar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ui::PageTabController* tabController() const { return tabs_; }
  // The page's place in the trail, or null without a key or a tracker.
  ui::TrailRegistration* trailRegistration() const { return trail_; }
  ui::TabbedPageBody* tabbedBody() const { return tabbedBody_; }
  // Replaces one tab's badge in every strip that shows the tabs.
  void setTabBadge(int index, std::optional<ui::NavBadge> badge);
  QWidget* scrollToEndButton() const { return toEnd_; }
  bool scrollToEndShown() const { return toEndVisible_; }
  // The band the body starts below.
  int headerBandHeight() const;
  int actionBarHeight() const;
  // Evaluates the scroll-to-end flag now (scroll changes schedule it).
  void updateScrollToEnd();
  // Animates the scroll view to its end.
  void scrollPageToEnd();

  // The page's own frame: the page itself or the first frame inside it.
  static PageFrame* frameOf(const QWidget* page);
  // The frame a widget lies in (its nearest enclosing one), or null.
  static PageFrame* enclosingFrame(const QWidget* widget);

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void buildTabbedBody();
  void buildScrollBody();
  void addScrollToEnd();
  void followTrail();
  void rebuildHeader();
  void rebuildBar();
  void arrange();
  // The header tab selector's width for the frame's current width.
  void fitHeaderTabStrip();
  // The width of the header row before its tab selector when the header
  // carries a title element; 0 otherwise.
  double headerTitleWidth() const;
  bool trailShown() const;
  bool headerTabSelectorShown() const;

  PageFrameConfig config_;
  std::shared_ptr<ui::ActiveViewTracker> tracker_;
  std::function<QRectF()> keyboardRect_;
  bool collapsed_ = false;
  bool toEndVisible_ = false;
  bool toEndQueued_ = false;
  QWidget* canvas_ = nullptr;
  ui::OfflineBanner* offline_ = nullptr;
  ui::PageHeader* header_ = nullptr;
  ui::PageActionBar* bar_ = nullptr;
  CompactActionBar* compactBar_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ui::PageTabController* tabs_ = nullptr;
  ui::TabbedPageBody* tabbedBody_ = nullptr;
  QWidget* toEnd_ = nullptr;
  QGraphicsOpacityEffect* toEndOpacity_ = nullptr;
  QPropertyAnimation* toEndFade_ = nullptr;
  ui::ShortcutScope* shortcuts_ = nullptr;
  ui::TrailRegistration* trail_ = nullptr;
  double labelsWidth_ = 0;
  // The header's tab selector while it is shown: its width follows the frame's.
  QPointer<ui::PageTabStrip> headerTabStrip_;
  Subscription trailChanges_;  // last: cancelled before the rest goes
};

}  // namespace tolvane::shell
