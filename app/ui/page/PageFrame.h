#pragma once
// The parts of every full page's frame (the shell composes them): the frosted header with its title,
// breadcrumbs and tabs, and the frosted action bar at the bottom with the
// back button, the secondary actions, the output menu and the main action,
// which become icon buttons when their labels would not fit. UI thread only.
#include "ui/feedback/ShareMenu.h"
#include "ui/page/PageRules.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedWidget;

namespace tolvane::ui {

class FrostedPanel;

struct BreadcrumbItem {
  QString label;
  std::function<void()> onTap;
};

// The path of the page in one scrolling row: "›" between items, the last
// in weight 700 and on-primary, earlier ones in weight 400 at alpha 200.
class Breadcrumbs : public QWidget {
  Q_OBJECT
 public:
  explicit Breadcrumbs(QList<BreadcrumbItem> items, QWidget* parent = nullptr);
  // Items and separators in row order.
  QList<QWidget*> parts() const { return parts_; }

 private:
  QList<QWidget*> parts_;
};

class ActiveViewTracker;

// The trail of an editor page's own frame (the dialog-like scaffold of
// full editor pages): the current section's label first (`onSection`),
// then, with a key, the entries before the page's own entry with their
// return actions, and last the page's own label. None when the page has no
// label of its own or nothing precedes it.
std::optional<QList<BreadcrumbItem>> scaffoldBreadcrumbs(const ActiveViewTracker& tracker,
                                                         const std::optional<QString>& key, const QString& ownLabel,
                                                         std::function<void()> onSection);

struct PageHeaderParams {
  QString title;
  std::optional<QColor> color;  // none: secondary
  int topInset = 0;
  bool hideBack = false;
  std::function<void()> onBack;
  QList<BreadcrumbItem> breadcrumbs;
  QWidget* titleElement = nullptr;  // taken over
  PageTabStrip* tabStrip = nullptr;  // taken over
  std::optional<int> titleMaxWidth;
};

// The header decides its arrangement from the window's orientation and its
// parts; a change of orientation arranges it again.
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit PageHeader(PageHeaderParams params, QWidget* parent = nullptr);
  ~PageHeader() override;
  const PageHeaderParams& params() const { return params_; }
  FrostedPanel* panel() const { return panel_; }
  int panelAlpha() const;
  Breadcrumbs* breadcrumbs() const { return breadcrumbs_; }
  QWidget* backButton() const { return back_; }
  QWidget* titleText() const { return title_; }
  // The title row's height (72, or 96 with a title element or tabs).
  int titleRowHeight() const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrange();
  PageHeaderParams params_;
  FrostedPanel* panel_;
  QWidget* body_;
  Breadcrumbs* breadcrumbs_ = nullptr;
  QWidget* back_ = nullptr;
  QWidget* backSpacer_ = nullptr;
  QWidget* title_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QPointer<QWidget> watchedWindow_;
  std::optional<bool> arrangedPortrait_;
};

struct PageAction {
  QString label;
  std::function<void()> onPressed;
  std::optional<IconGlyph> icon;
  bool isSet() const { return !label.isEmpty() && icon.has_value(); }
};

struct PageActionBarParams {
  PageAction firstAction;  // shown with a label; its icon needs the label
  PageAction actionA, actionB, actionC, actionD;  // shown with label and icon
  QString primaryLabel;
  std::function<void()> onPrimary;
  std::optional<QString> primaryLockReason;
  std::optional<IconGlyph> primaryIcon;  // none: arrow-forward
  bool keepPrimaryLabelled = false;
  std::optional<QColor> barColor;  // none: primary
  std::optional<QColor> outlineColor;
  bool hideBack = false;
  std::function<void()> onBack;
  QWidget* leading = nullptr;  // taken over
  std::optional<ShareMenu> shareMenu;
};

// The property that names the bar's kind of obstruction for the guide
// character ("bottomBar"); the shell's obstruction reporter reads it.
inline constexpr char kObstructionKindProperty[] = "tolObstructionKind";

class PageActionBar : public QWidget {
  Q_OBJECT
 public:
  explicit PageActionBar(PageActionBarParams params, QWidget* parent = nullptr);
  ~PageActionBar() override;
  const PageActionBarParams& params() const { return params_; }
  // Nothing to show: an empty box.
  bool isEmptyBar() const;
  bool compact() const { return compact_; }
  bool backShown() const;
  QWidget* backButton() const { return back_; }
  // The built buttons in row order (secondary actions, first action, share
  // menu, primary), for tests and the obstruction report.
  QList<QWidget*> actionWidgets() const { return actions_; }
  QWidget* primaryWidget() const { return primary_; }
  // What the labelled bar needs, measured with the title-medium style.
  double measuredWidth() const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void scheduleRebuild();
  void rebuild();
  bool wantCompact() const;
  PageActionBarParams params_;
  FrostedPanel* panel_ = nullptr;
  QWidget* row_ = nullptr;
  QWidget* back_ = nullptr;
  QWidget* primary_ = nullptr;
  QWidget* share_ = nullptr;
  QList<QWidget*> actions_;
  bool compact_ = false;
  std::optional<bool> builtCompact_;
  std::optional<bool> builtBack_;
  bool rebuildQueued_ = false;
  QPointer<QWidget> watchedWindow_;
};

// The body of a tabbed page: a surface with rounded top corners and an
// optional faint picture holding the tab views (the one the controller
// selects), on a band in bandColor; with tabsInBody the band is frosted and
// shows the tab strip, the surface covering its lower part.
struct TabbedPageBodyParams {
  QList<PageTabEntry> tabs;
  QList<QWidget*> views;  // taken over
  std::function<void(int)> onTabChanged;
  std::optional<QString> backdropImage;
  std::optional<QColor> backdropTint;
  bool tabsInBody = false;
  std::optional<QColor> surfaceColor;  // none: secondary
  std::optional<QColor> bandColor;     // none: primary
  QWidget* header = nullptr;           // above the views, taken over
  // Two options of the page's tabs, kept for the views that honour them.
  bool tabOptionA = false;
  bool tabOptionB = false;
};

class TabbedPageBody : public QWidget {
  Q_OBJECT
 public:
  TabbedPageBody(TabbedPageBodyParams params, PageTabController* controller, QWidget* parent = nullptr);
  const TabbedPageBodyParams& params() const { return params_; }
  QWidget* surface() const { return surface_; }
  PageTabStrip* tabStrip() const { return strip_; }
  QWidget* currentView() const;
  QList<QWidget*> views() const;  // every tab's view, in tab order
  bool hasBackdropImage() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class TabbedSurface;
  TabbedPageBodyParams params_;
  QPointer<PageTabController> controller_;
  QWidget* surface_;
  QWidget* band_ = nullptr;
  PageTabStrip* strip_ = nullptr;
  QStackedWidget* stack_;
  QImage image_;
};

}  // namespace tolvane::ui
