/*
 * Shows the current week, and the next one if needed, as small calendars inside rounded frames.
 * WaitlistWeekPreview works out today and the number of weeks, then sets up one WeekTimeGrid for
 * each, with builders for its labels and heads and a factory for its body. WaitlistPreviewBody
 * computes its entry boxes once at construction, and its paintEvent draws grid, hour labels and
 * boxes from those stored values. A NowLineOverlay child carries the time line above them. The
 * outer widget paints the frames and cuts the weeks to their corners on resize.
 */
#include "ui/timegrid/WaitlistWeekPreview.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "ui/timegrid/NowLineOverlay.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvane::ui {

namespace {

constexpr double kFrameRadius = 32;
constexpr int kWeekGap = 16;

QFont previewFont(const QWidget* context, int pixelSize, int weight = 400) {
  TextStyle style;
  style.family = themeOf(context).fonts.body;
  style.pixelSize = pixelSize;
  style.weight = weight;
  return style.font();
}

// The day is taken after conversion to local time: 22:30 UTC at UTC+2 is 00:30 on the next day,
// and the entry must land in that column.
QDate localDate(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

class WeekLabelCell : public QWidget {
 public:
  WeekLabelCell(const QDate& day, QWidget* parent = nullptr)
      : QWidget(parent), text_(QStringLiteral("KW ") + QString::number(isoWeekNumber(day))) {}
  QSize sizeHint() const override { return {int(kPreviewTimeColumn), int(kPreviewHeaderHeight)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(previewFont(this, 10));
    p.setPen(onPrimaryContainerOf(this));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// Short weekday in upper case over the day of month in a circle, filled for today.
class PreviewDayHead : public QWidget {
 public:
  // The locale is fixed to German, so the weekday doesn't follow the system language. The caller
  // settles whether the day is today.
  PreviewDayHead(const QDate& day, bool today, QWidget* parent = nullptr)
      : QWidget(parent),
        weekday_(QLocale(QLocale::German).toString(day, QStringLiteral("ddd")).toUpper()),
        number_(QString::number(day.day())),
        today_(today) {}
  QSize sizeHint() const override { return {32, int(kPreviewHeaderHeight)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = onPrimaryContainerOf(this);
    p.setFont(previewFont(this, 10));
    p.setPen(ink);
    p.drawText(QRectF(0, 2, width(), 14), Qt::AlignCenter, weekday_);
    const QRectF circle(width() / 2.0 - 10, 17, 20, 20);
    if (today_) {
      p.setPen(Qt::NoPen);
      p.setBrush(primaryColor(this));
      p.drawEllipse(circle);
    }
    p.setFont(previewFont(this, 11, today_ ? 600 : 400));
    p.setPen(today_ ? onPrimaryColor(this) : ink);
    p.drawText(circle, Qt::AlignCenter, number_);
  }

 private:
  QString weekday_;
  QString number_;
  bool today_;
};

}  // namespace

int waitlistPreviewWeekCount(const QDate& today, int days) {
  // On a Friday, 3 days end on Sunday and give 1 week; 4 days reach Monday and give 2. Longer
  // spans stay at 2, and zero or negative days count as one.
  const QDate sunday = today.addDays(7 - today.dayOfWeek());
  return today.addDays(std::max(1, days) - 1) > sunday ? 2 : 1;
}

double waitlistPreviewHeight(int startHour, int endHour) {
  return (endHour - startHour) * 60 * kPreviewPixelsPerMinute + 50;
}

// ---------------------------------------------------------------- body

WaitlistPreviewBody::WaitlistPreviewBody(const TimeGridBodyContext& context, QList<TimeGridEntry<QVariant>> entries,
                                         QColor color, QColor nowLineColor, std::function<DateTime()> clock,
                                         QWidget* parent)
    : QWidget(parent),
      startHour_(context.params->startHour),
      endHour_(context.params->endHour),
      top_(context.headerRoom),
      color_(std::move(color)),
      headerRow_(context.headerRow) {
  const TimeGridParams& params = *context.params;
  const double ppm = params.pixelsPerMinute;
  grid_ = TimeGridPainter{params.timeColumnWidth, context.columnWidth, int(context.days.size()), ppm * 60,
                          params.endHour - params.startHour, QColor(0xF9, 0xF9, 0xF9), 2};
  // Each day is laid out alone, because layoutTimeGridLanes places by time of day and ignores the
  // date. An entry is filed under its start day; one that runs past midnight fills that column to
  // the end of the shown hours and doesn't appear in the next.
  for (int i = 0; i < context.days.size(); ++i) {
    QList<TimeGridEntry<QVariant>> ofDay;
    for (const auto& e : entries)
      if (localDate(e.start) == context.days[i]) ofDay.append(e);
    const double x = params.timeColumnWidth + i * context.columnWidth;
    for (const auto& placed :
         layoutTimeGridLanes(context.columnWidth, params.startHour, ppm, ofDay, params.endHour, 0.0)) {
      // Placements hold insets from both column edges, so the width is what remains: a 100 px
      // column with left 50 and right 0 gives 50.
      boxes_.append(QRectF(x + placed.left, top_ + placed.top, context.columnWidth - placed.left - placed.right,
                           placed.height));
    }
  }
  if (headerRow_) {
    // setParent hides a widget, so the header row has to be shown again afterwards.
    headerRow_->setParent(this);
    headerRow_->move(0, 0);
    headerRow_->show();
  }
  NowLineOverlay::Params now;
  now.days = context.days;
  now.startHour = params.startHour;
  now.endHour = params.endHour;
  now.pixelsPerMinute = ppm;
  now.x = params.timeColumnWidth;
  now.color = std::move(nowLineColor);
  now.clock = std::move(clock);
  auto* line = new NowLineOverlay(std::move(now), this);
  // The overlay counts y from the first hour, so it starts at top_, below the header row.
  line->setGeometry(0, int(std::lround(top_)), int(std::lround(context.width)),
                    int(std::ceil(context.bodyHeight)));
  nowLine_ = line;
}

void WaitlistPreviewBody::resizeEvent(QResizeEvent*) {
  if (nowLine_) nowLine_->resize(width(), nowLine_->height());
}

void WaitlistPreviewBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QSizeF area(width(), height() - top_);
  // The divider under the header row.
  p.fillRect(QRectF(0, top_ - 1, width(), 1), kTimeGridLineColor);
  p.save();
  p.translate(0, top_);
  grid_.paint(p, area);
  p.restore();

  p.setFont(previewFont(this, 10));
  p.setPen(onPrimaryContainerOf(this));
  // Stops before endHour_, so a grid up to 24 ends with the label 23 and never builds the invalid
  // time 24:00.
  for (int j = 0; j < endHour_ - startHour_; ++j) {
    const QRectF cell(0, top_ + j * grid_.hourHeight, grid_.leftOffset - 4, grid_.hourHeight);
    p.drawText(cell, Qt::AlignTop | Qt::AlignRight, formatHourLabel(QTime(startHour_ + j, 0)));
  }

  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = color_;
  fill.setAlphaF(0.85f);
  p.setBrush(fill);
  for (const QRectF& box : boxes_) {
    // One px off each side leaves 2 px between neighbouring lanes; a box 2 px or less in width or
    // height has nothing left and is skipped.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    if (inner.width() > 0 && inner.height() > 0) p.drawRoundedRect(inner, 4, 4);
  }
}

// ---------------------------------------------------------------- preview

WaitlistWeekPreview::WaitlistWeekPreview(WaitlistWeekPreviewParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  const DateTime now = params_.clock ? params_.clock() : DateTime::now();
  const QDate today = localDate(now);
  const int weeks = waitlistPreviewWeekCount(today, params_.days);
  const QColor color = params_.color.value_or(primaryColor(this));
  for (int w = 0; w < weeks; ++w) {
    TimeGridParams grid;
    grid.daysPerPage = 7;
    grid.showWeekends = true;
    // With start and end on the same date, timeGridRange yields a single page, aligned to the
    // Monday of that week. Adding 7 days moves the second grid to the next week.
    grid.initialDate = today.addDays(7 * w);
    grid.rangeStart = grid.initialDate;
    grid.rangeEnd = grid.initialDate;
    grid.startHour = params_.startHour;
    grid.endHour = params_.endHour;
    grid.pixelsPerMinute = kPreviewPixelsPerMinute;
    grid.timeColumnWidth = kPreviewTimeColumn;
    grid.headerHeight = kPreviewHeaderHeight;
    grid.userPaging = false;
    grid.animationMs = 300;
    grid.animationCurve = cubicCurve(0.25, 0.1, 0.25, 1.0);
    grid.weekLabelBuilder = [](const QDate& day) -> QWidget* { return new WeekLabelCell(day); };
    grid.dayHeadBuilder = [today](const QDate& day) -> QWidget* { return new PreviewDayHead(day, day == today); };
    const QColor nowColor = primaryColor(this);
    // The captures are copies, so the factory stays valid after this constructor returns. The body
    // gets the page as its parent, which then owns it.
    grid.bodyFactory = [entries = params_.entries, color, nowColor, clock = params_.clock](const TimeGridBodyContext& c) {
      return new WaitlistPreviewBody(c, entries, color, nowColor, clock, c.page);
    };
    auto* week = new WeekTimeGrid(std::move(grid), this);
    weeks_.append(week);
  }
  setFixedHeight(int(std::ceil(waitlistPreviewHeight(params_.startHour, params_.endHour))));
  setAttribute(Qt::WA_NoSystemBackground);
}

QSize WaitlistWeekPreview::sizeHint() const {
  return {int(weeks_.size()) * 360 + int(weeks_.size() - 1) * kWeekGap,
          int(std::ceil(waitlistPreviewHeight(params_.startHour, params_.endHour)))};
}

QRectF WaitlistWeekPreview::frameOf(int week) const {
  const int n = int(weeks_.size());
  // At 736 px and two weeks each frame gets (736 - 16) / 2 = 360, and the second starts at 376.
  const double w = (width() - kWeekGap * (n - 1)) / double(n);
  return QRectF(week * (w + kWeekGap), 0, w, height());
}

void WaitlistWeekPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each week sits 1 px inside its frame and is cut to the frame's corners.
  for (int i = 0; i < weeks_.size(); ++i) {
    const QRect inner = frameOf(i).adjusted(1, 1, -1, -1).toAlignedRect();
    weeks_[i]->setGeometry(inner);
    // Child widgets are rectangles and could paint over the frame's rounded corners. The radius is
    // 1 px smaller because the week is inset by 1 px, which keeps both curves parallel.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), kFrameRadius - 1, kFrameRadius - 1);
    weeks_[i]->setMask(QRegion(corners.toFillPolygon().toPolygon()));
  }
}

void WaitlistWeekPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < weeks_.size(); ++i) {
    const QRectF frame = frameOf(i);
    QPainterPath path;
    // Half a pixel inwards puts the 1 px pen on pixel centres, in the ring the weeks leave free.
    path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius, kFrameRadius);
    p.setBrush(primaryContainerOf(this));
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(path);
  }
}

}  // namespace tolvane::ui
