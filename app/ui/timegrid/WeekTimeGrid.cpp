#include "ui/timegrid/WeekTimeGrid.h"

#include "core/StoredCall.h"
#include "ui/theme/Motion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

// A wheel notch; touchpads send many small steps that add up to it.
constexpr double kWheelStep = 120;
// A drag further than this share of the width turns the page.
constexpr double kDragTurnShare = 0.25;
constexpr int kDragSlop = 8;

// The head of one day: built again whenever the day's notifier fires.
class DayHeadCell : public QWidget {
 public:
  DayHeadCell(const QDate& day, const TimeGridParams& params, QWidget* parent)
      : QWidget(parent), day_(day), builder_(params.dayHeadBuilder), updater_(params.dayHeadUpdater) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    if (params.eventStore)
      connect(&params.eventStore->dayNotifier(day), &DayChangeNotifier::changed, this, [this] { rebuild(); });
  }
  QWidget* child() const { return child_; }
  void rebuildWith(const TimeGridParams& params) {
    builder_ = params.dayHeadBuilder;
    updater_ = params.dayHeadUpdater;
    rebuild();
  }

 private:
  void rebuild() {
    // New parameters and the day's notifier both rebuild a head in one
    // switch: a head that can show its day as it is now is kept.
    if (child_ && builder_ && updater_ && updater_(child_, day_)) return;
    // The head may be inside its own event handler (a click whose action
    // changed the day): it goes once that handler has returned.
    if (child_) {
      child_->hide();
      child_->deleteLater();
    }
    child_ = builder_ ? builder_(day_) : nullptr;
    if (!child_) child_ = new QWidget;
    layout()->addWidget(child_);
  }

  QDate day_;
  TimeGridCellBuilder builder_;
  TimeGridCellUpdater updater_;
  QWidget* child_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- page

TimeGridPage::TimeGridPage(QList<QDate> days, QDate pageDate, const TimeGridParams& params,
                           SharedScrollController* scroll, const StateHolder<std::optional<double>>& headerHeight,
                           std::function<void(double)> report, QWidget* parent)
    : QWidget(parent),
      days_(std::move(days)),
      pageDate_(pageDate),
      params_(params),
      scroll_(scroll),
      headerHeight_(headerHeight),
      report_(std::move(report)),
      header_(new QWidget(this)) {
  if (params_.weekLabelBuilder) {
    weekLabel_ = params_.weekLabelBuilder(days_.isEmpty() ? pageDate_ : days_.first());
    if (weekLabel_) weekLabel_->setParent(header_);
    for (const QDate& day : days_) dayCells_.append(new DayHeadCell(day, params_, header_));
  } else {
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QDate& day : days_) {
      auto* cell = new DayHeadCell(day, params_, header_);
      dayCells_.append(cell);
      row->addWidget(cell, 1, Qt::AlignVCenter);
    }
  }
  headerHeightChanges_ = headerHeight_.changes().listen([this](const std::optional<double>&) { rebuildBody(); });
}

TimeGridPage::~TimeGridPage() = default;

void TimeGridPage::retire() {
  hide();
  // Hidden until deleted: it follows no new header height.
  headerHeightChanges_ = Subscription();
}

double TimeGridPage::columnWidth() const {
  return timeGridColumnWidth(width(), params_.timeColumnWidth, int(days_.size()));
}

QWidget* TimeGridPage::dayHead(int index) const {
  if (index < 0 || index >= dayCells_.size()) return nullptr;
  return static_cast<DayHeadCell*>(dayCells_[index])->child();
}

void TimeGridPage::resizeEvent(QResizeEvent*) {
  if (width() != builtForWidth_) {
    builtForWidth_ = width();
    rebuildBody();
    if (!params_.weekLabelBuilder) QTimer::singleShot(0, this, [this] { measureHeader(); });
  } else if (body_) {
    body_->setGeometry(rect());
    layoutHeader();
  }
}

void TimeGridPage::layoutHeader() {
  const double w = width();
  if (params_.weekLabelBuilder) {
    const double hh = params_.headerHeight;
    const double cw = columnWidth();
    const double tc = params_.timeColumnWidth;
    header_->setFixedSize(int(std::lround(w)), int(std::lround(hh)));
    if (weekLabel_) weekLabel_->setGeometry(0, 0, int(std::lround(tc)), int(std::lround(hh)));
    for (int i = 0; i < dayCells_.size(); ++i) {
      const int x0 = int(std::lround(tc + i * cw));
      const int x1 = int(std::lround(tc + (i + 1) * cw));
      dayCells_[i]->setGeometry(x0, 0, x1 - x0, int(std::lround(hh)));
    }
  } else {
    header_->setFixedSize(int(std::lround(w)), std::max(0, header_->sizeHint().height()));
  }
  if (header_->parentWidget() == this) {
    header_->move(0, 0);
    header_->raise();
  }
}

void TimeGridPage::measureHeader() {
  if (!report_) return;
  report_(header_->sizeHint().height());
}

void TimeGridPage::rebuildBody() {
  if (width() <= 0) return;
  layoutHeader();
  // The old body may be inside its own event handler (a click whose action
  // gave the grid new hours): it is hidden now and goes once that is over.
  // Its scroll bars leave the pages' shared position at once: until its
  // deletion they would still take part in it (their ranges and values
  // going as the old body goes).
  QWidget* old = body_.data();
  if (old) {
    for (QScrollBar* bar : old->findChildren<QScrollBar*>()) scroll_->detach(bar);
    old->hide();
    old->deleteLater();
  }
  // The header row goes from the old body straight into the new one (each
  // move restyles it); a body that does not take it gives it back to the
  // page below, before the old body goes.
  QWidget* body = params_.bodyFactory ? params_.bodyFactory(bodyContext()) : nullptr;
  if (!body) body = new QWidget(this);
  if (body->parentWidget() != this) body->setParent(this);
  if (header_->parentWidget() != this && !body->isAncestorOf(header_)) header_->setParent(this);
  body->setGeometry(rect());
  body->show();
  body_ = body;
  ++bodyBuilds_;
  header_->show();  // a new parent hides it
  if (header_->parentWidget() == this) {
    header_->move(0, 0);
    header_->raise();
  }
}

void TimeGridPage::refresh() {
  for (QWidget* cell : dayCells_) static_cast<DayHeadCell*>(cell)->rebuildWith(params_);
  if (!body_ || width() <= 0) return;  // built at the first resize
  if (!params_.bodyUpdater || !params_.bodyUpdater(body_, bodyContext())) {
    rebuildBody();
    return;
  }
  // A body that took the new parameters keeps the header row: its week
  // label and heads take the new ruler and columns.
  layoutHeader();
}

TimeGridBodyContext TimeGridPage::bodyContext() {
  TimeGridBodyContext context;
  context.page = this;
  context.width = width();
  context.bodyHeight = (params_.endHour - params_.startHour) * 60 * params_.pixelsPerMinute;
  context.columnWidth = columnWidth();
  context.headerRow = header_;
  context.measuredHeaderHeight = params_.weekLabelBuilder ? std::nullopt : headerHeight_.state();
  context.headerRoom =
      params_.weekLabelBuilder ? params_.headerHeight + 1 : headerHeight_.state().value_or(params_.headerHeight);
  context.verticalScroll = scroll_;
  context.days = days_;
  context.pageDate = pageDate_;
  context.params = &params_;
  return context;
}

// ---------------------------------------------------------------- pager

WeekTimeGrid::WeekTimeGrid(TimeGridParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), scroll_(params_.initialScrollOffset),
      animation_(new QVariantAnimation(this)) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  range_ = timeGridRange(params_.rangeStart, params_.rangeEnd, params_.initialDate, params_.daysPerPage);
  currentPageDate_ = clampedTimeGridDate(range_, alignedTimeGridDate(params_.initialDate, params_.daysPerPage));
  currentPage_ = timeGridPageOf(range_, currentPageDate_);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slideOffset_ = v.toDouble();
    placePages();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    slideOffset_ = 0;
    leaving_.reset();
    ensurePages();
  });
  ensurePages();
}

WeekTimeGrid::~WeekTimeGrid() {
  animation_->stop();
  for (auto& [index, page] : pages_) delete page;
  pages_.clear();
  // Replaced pages still waiting for their deletion listen to this grid's
  // scroll and header height: they go before those.
  for (const QPointer<TimeGridPage>& page : retired_) delete page.data();
}

void WeekTimeGrid::retirePage(TimeGridPage* page) {
  // A widget of the page may be inside its own event handler (a click that
  // rebuilt the grid): the page is hidden now and deleted once that is over.
  page->retire();
  retired_.removeIf([](const QPointer<TimeGridPage>& p) { return p.isNull(); });
  retired_.append(page);
  page->deleteLater();
}

QList<int> WeekTimeGrid::builtPages() const {
  QList<int> out;
  for (const auto& [index, page] : pages_) out.append(index);
  return out;
}

TimeGridPage* WeekTimeGrid::page(int index) const {
  const auto it = pages_.find(index);
  return it == pages_.end() ? nullptr : it->second;
}

bool WeekTimeGrid::isSliding() const { return animation_->state() == QAbstractAnimation::Running; }

void WeekTimeGrid::reportHeaderHeight(double height) {
  if (headerHeight_.state() == height) return;
  QPointer<WeekTimeGrid> self(this);
  QTimer::singleShot(0, this, [self, height] {
    if (self && self->headerHeight_.state() != height) self->headerHeight_.emit(height);
  });
}

void WeekTimeGrid::ensurePages(std::optional<int> keep) {
  const int from = std::max(0, currentPage_ - 1);
  const int to = std::min(range_.pageCount - 1, currentPage_ + 1);
  for (auto it = pages_.begin(); it != pages_.end();) {
    if ((it->first < from || it->first > to) && it->first != keep) {
      retirePage(it->second);
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = from; i <= to; ++i) {
    if (pages_.count(i)) continue;
    const QDate date = timeGridPageDate(range_, i);
    auto* page = new TimeGridPage(timeGridPageDays(date, range_.daysPerPage, params_.showWeekends), date, params_,
                                  &scroll_, headerHeight_, [this](double h) { reportHeaderHeight(h); }, this);
    pages_[i] = page;
  }
  placePages();
}

void WeekTimeGrid::rebuildPages() {
  animation_->stop();
  leaving_.reset();
  slideOffset_ = 0;
  for (auto& [index, page] : pages_) retirePage(page);
  pages_.clear();
  ensurePages();
}

void WeekTimeGrid::refreshPages() {
  for (auto& [index, page] : pages_) page->refresh();
}

namespace {

// Whether two parameter sets make the same pages: the same days under
// heads of the same kind, on the same days' notifiers. The hours, the
// scale and the columns' widths are the bodies' (and the header row's
// layout, which a body built anew lays out again).
bool samePages(const TimeGridParams& a, const TimeGridParams& b) {
  return a.eventStore == b.eventStore && a.daysPerPage == b.daysPerPage && a.showWeekends == b.showWeekends &&
         bool(a.weekLabelBuilder) == bool(b.weekLabelBuilder);
}

}  // namespace

void WeekTimeGrid::placePages() {
  const int w = width();
  const int h = height();
  for (auto& [index, page] : pages_) {
    double x = slideOffset_ + double(index - currentPage_) * w;
    bool visible = true;
    if (leaving_) {
      const int dir = currentPage_ > *leaving_ ? 1 : -1;
      if (index == *leaving_) x = slideOffset_ - dir * w;
      else if (index != currentPage_) visible = false;  // a far jump: only the two sliding pages show
    }
    page->setGeometry(int(std::lround(x)), 0, w, h);
    page->setVisible(visible && x > -w && x < w);
  }
}

void WeekTimeGrid::slide(double from) {
  animation_->stop();
  const int ms = motionDuration(params_.animationMs);
  if (ms <= 0 || from == 0) {
    slideOffset_ = 0;
    leaving_.reset();
    ensurePages();
    return;
  }
  animation_->setDuration(ms);
  animation_->setEasingCurve(params_.animationCurve);
  animation_->setStartValue(from);
  animation_->setEndValue(0.0);
  slideOffset_ = from;
  placePages();
  animation_->start();
}

void WeekTimeGrid::commitPage(int page, double fromOffset, bool animate) {
  page = std::clamp(page, 0, range_.pageCount - 1);
  if (page == currentPage_) {
    if (animate) slide(fromOffset);
    else slide(0);
    return;
  }
  animation_->stop();
  const int dir = page > currentPage_ ? 1 : -1;
  const int old = currentPage_;
  currentPage_ = page;
  currentPageDate_ = timeGridPageDate(range_, page);
  if (animate && motionDuration(params_.animationMs) > 0) {
    leaving_ = old;
    ensurePages(old);
    slide(fromOffset + dir * width());
  } else {
    leaving_.reset();
    slideOffset_ = 0;
    ensurePages();
  }
  callStored(params_.onPageChanged, currentPageDate_);
}

void WeekTimeGrid::goToPage(int page, bool animate) { commitPage(page, 0, animate); }

void WeekTimeGrid::goToDate(const QDate& date, bool animate) { commitPage(timeGridPageOf(range_, date), 0, animate); }

void WeekTimeGrid::setParams(TimeGridParams params) {
  const bool scaleChanged = params.scale != params_.scale;
  // Pages whose days stay are kept (the schedules and the practice's row
  // that come at the start change the hours twice before the first frame):
  // their heads take the new parameters, and a body that cannot is built
  // anew in its page.
  const bool keepPages = params.bodyUpdater && samePages(params_, params);
  params_ = std::move(params);
  const TimeGridRange range = timeGridRange(params_.rangeStart, params_.rangeEnd, params_.initialDate, params_.daysPerPage);
  const bool rangeChanged = range != range_;
  range_ = range;
  if (rangeChanged) {
    currentPageDate_ = clampedTimeGridDate(range_, currentPageDate_);
    const int page = timeGridPageOf(range_, currentPageDate_);
    const bool moved = page != currentPage_;
    currentPage_ = page;
    if (moved) currentPageDate_ = timeGridPageDate(range_, page);
    rebuildPages();
    if (moved) callStored(params_.onPageChanged, currentPageDate_);
  } else if (keepPages) {
    refreshPages();
  } else {
    rebuildPages();
  }
  if (scaleChanged) {
    // Kept pages' bodies took their new heights just now: they jump at
    // once, so that no frame shows the new scale at the old place; once the
    // pages are laid out, again (a body built anew learns its range then).
    if (keepPages && !rangeChanged) scroll_.jumpTo(params_.initialScrollOffset);
    QPointer<WeekTimeGrid> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->scroll_.jumpTo(self->params_.initialScrollOffset);
    });
  }
}

void WeekTimeGrid::resizeEvent(QResizeEvent*) { placePages(); }

void WeekTimeGrid::wheelEvent(QWheelEvent* event) {
  const double dx = !event->pixelDelta().isNull() ? event->pixelDelta().x() : event->angleDelta().x();
  if (!params_.userPaging || dx == 0) {
    event->ignore();
    return;
  }
  event->accept();
  if (isSliding()) return;
  wheelAccumulator_ += dx;
  if (std::abs(wheelAccumulator_) < kWheelStep) return;
  const int step = wheelAccumulator_ > 0 ? -1 : 1;  // a wheel turned left shows earlier days
  wheelAccumulator_ = 0;
  goToPage(currentPage_ + step);
}

void WeekTimeGrid::mousePressEvent(QMouseEvent* event) {
  if (!params_.userPaging || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressAt_ = event->position().toPoint();
  draggingPages_ = false;
  event->accept();
}

void WeekTimeGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) {
    event->ignore();
    return;
  }
  const QPoint d = event->position().toPoint() - *pressAt_;
  if (!draggingPages_ && std::abs(d.x()) > kDragSlop && std::abs(d.x()) > std::abs(d.y())) {
    draggingPages_ = true;
    animation_->stop();
    leaving_.reset();
  }
  if (!draggingPages_) return;
  double dx = d.x();
  // No page beyond either end: the drag stops at the edge.
  if (currentPage_ == 0) dx = std::min(dx, 0.0);
  if (currentPage_ == range_.pageCount - 1) dx = std::max(dx, 0.0);
  slideOffset_ = dx;
  placePages();
}

void WeekTimeGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressAt_) {
    event->ignore();
    return;
  }
  pressAt_.reset();
  if (!draggingPages_) return;
  draggingPages_ = false;
  const double turn = width() * kDragTurnShare;
  if (slideOffset_ <= -turn) commitPage(currentPage_ + 1, slideOffset_, true);
  else if (slideOffset_ >= turn) commitPage(currentPage_ - 1, slideOffset_, true);
  else slide(slideOffset_);
}

}  // namespace tolvane::ui
