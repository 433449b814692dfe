#pragma once
// The time grid's pager and the frame of one page. `WeekTimeGrid` pages
// horizontally by a fixed number of days; only the current page and its
// neighbours exist (five years of one-day pages are some 1,830). Each
// `TimeGridPage` lays out the header row (week label and day heads) and hands
// the rest to a body built by the caller's factory (the calendar's hour rows
// and tiles, the waitlist preview's small grid). All pages follow one shared
// vertical scroll position. UI thread only.
#include "core/StateHolder.h"
#include "core/Stream.h"
#include "ui/drag/SharedScroll.h"
#include "ui/timegrid/DayNotifiers.h"
#include "ui/timegrid/TimeGridPaging.h"

#include <QColor>
#include <QDate>
#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tolvane::ui {

struct TimeGridParams;

// What a page gives its body. The body places `headerRow` (it becomes the
// row's parent) and keeps `headerRoom` free above its scroll area. A body
// made with `page` as its parent is not moved into the page afterwards:
// under the application's style sheet a move restyles the whole new tree
// (and the header row, already polished, inside it).
struct TimeGridBodyContext {
  QWidget* page = nullptr;
  double width = 0;
  double bodyHeight = 0;  // hours · 60 · pixels per minute
  double columnWidth = 0;
  QWidget* headerRow = nullptr;
  std::optional<double> measuredHeaderHeight;  // none until measured, and always with a week label
  double headerRoom = 0;
  SharedScrollController* verticalScroll = nullptr;
  QList<QDate> days;
  QDate pageDate;
  const TimeGridParams* params = nullptr;
};

using TimeGridBodyFactory = std::function<QWidget*(const TimeGridBodyContext&)>;
// Gives a built body the new parameters' context; false: build it anew.
using TimeGridBodyUpdater = std::function<bool(QWidget* body, const TimeGridBodyContext&)>;
using TimeGridCellBuilder = std::function<QWidget*(const QDate&)>;
// Gives a built day head its day's look now in place; false: build it anew.
using TimeGridCellUpdater = std::function<bool(QWidget* head, const QDate&)>;

struct TimeGridParams {
  DayNotifierSource* eventStore = nullptr;  // the day heads' notifiers; none: heads never rebuild
  int daysPerPage = 7;
  bool showWeekends = true;
  QDate initialDate;
  QDate rangeStart;
  std::optional<QDate> rangeEnd;  // none: initialDate plus five years
  int startHour = 7;
  int endHour = 20;
  double pixelsPerMinute = 1;
  double timeColumnWidth = 56;
  double headerHeight = 48;
  TimeGridCellBuilder weekLabelBuilder;  // may be empty
  TimeGridCellBuilder dayHeadBuilder;
  // With an updater, a head whose day changed, or that new parameters
  // build again, is first given the chance to show the change in place.
  TimeGridCellUpdater dayHeadUpdater;
  // The calendar page's page-change handler: the first day of the new page.
  std::function<void(const QDate&)> onPageChanged;
  bool userPaging = true;  // false: wheel and drags do not page (the preview)
  double initialScrollOffset = 0;
  double scale = 1;
  std::optional<QColor> nowLineColor;  // none: the theme's primary
  int animationMs = 300;
  QEasingCurve animationCurve{QEasingCurve::OutCubic};
  TimeGridBodyFactory bodyFactory;
  // With an updater, new parameters over the same days keep the pages:
  // their day heads are built again and their bodies updated (or built
  // anew where the updater cannot take the new hours or widths).
  TimeGridBodyUpdater bodyUpdater;
};

class TimeGridPage;

class WeekTimeGrid : public QWidget {
  Q_OBJECT
 public:
  explicit WeekTimeGrid(TimeGridParams params, QWidget* parent = nullptr);
  ~WeekTimeGrid() override;

  const TimeGridParams& params() const { return params_; }
  // New parameters: a changed scale jumps to the initial offset, a changed
  // range keeps the shown week and jumps to its new page.
  void setParams(TimeGridParams params);

  const TimeGridRange& range() const { return range_; }
  int currentPage() const { return currentPage_; }
  QDate currentPageDate() const { return currentPageDate_; }
  // Slides (jumps under reduce motion or with animate false) to the page.
  void goToPage(int page, bool animate = true);
  void goToDate(const QDate& date, bool animate = true);

  // The pages that exist now, by index.
  QList<int> builtPages() const;
  TimeGridPage* page(int index) const;
  bool isSliding() const;

  SharedScrollController& verticalScroll() { return scroll_; }
  std::optional<double> headerHeight() const { return headerHeight_.state(); }
  // A page's measured header height: taken after the frame when it differs.
  void reportHeaderHeight(double height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuildPages();
  // The pages stay; their heads and bodies take the new parameters.
  void refreshPages();
  // Hides a replaced page and deletes it later.
  void retirePage(TimeGridPage* page);
  void ensurePages(std::optional<int> keep = std::nullopt);
  void placePages();
  void commitPage(int page, double fromOffset, bool animate);
  void slide(double from);

  TimeGridParams params_;
  TimeGridRange range_;
  int currentPage_ = 0;
  QDate currentPageDate_;
  SharedScrollController scroll_;
  StateHolder<std::optional<double>> headerHeight_{std::nullopt};
  std::map<int, TimeGridPage*> pages_;
  QList<QPointer<TimeGridPage>> retired_;  // replaced, waiting for their deletion
  std::optional<int> leaving_;  // the page sliding out
  double slideOffset_ = 0;      // x of the current page
  QVariantAnimation* animation_;
  double wheelAccumulator_ = 0;
  std::optional<QPoint> pressAt_;
  bool draggingPages_ = false;
};

// One page: the header row and the body.
class TimeGridPage : public QWidget {
  Q_OBJECT
 public:
  TimeGridPage(QList<QDate> days, QDate pageDate, const TimeGridParams& params, SharedScrollController* scroll,
               const StateHolder<std::optional<double>>& headerHeight, std::function<void(double)> report,
               QWidget* parent = nullptr);
  ~TimeGridPage() override;

  const QList<QDate>& days() const { return days_; }
  QDate pageDate() const { return pageDate_; }
  double columnWidth() const;
  QWidget* headerRow() const { return header_; }
  QWidget* body() const { return body_; }
  int bodyBuilds() const { return bodyBuilds_; }
  // The built head of a day (rebuilt when the day's notifier fires).
  QWidget* dayHead(int index) const;
  // Replaced: hidden and deaf to the grid until its deferred deletion.
  void retire();
  // The grid's parameters changed without changing the page's layout.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutHeader();
  void rebuildBody();
  TimeGridBodyContext bodyContext();
  void measureHeader();

  QList<QDate> days_;
  QDate pageDate_;
  const TimeGridParams& params_;
  SharedScrollController* scroll_;
  const StateHolder<std::optional<double>>& headerHeight_;
  std::function<void(double)> report_;
  QWidget* header_ = nullptr;
  QWidget* weekLabel_ = nullptr;
  QList<QWidget*> dayCells_;
  QPointer<QWidget> body_;
  int bodyBuilds_ = 0;
  int builtForWidth_ = -1;
  Subscription headerHeightChanges_;
};

}  // namespace tolvane::ui
