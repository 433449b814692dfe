/*
 * Turns the clock into a line position and repaints when the resulting picture changes. The
 * constructor, the timer and setParams all go through refresh, which asks nowLineY for the y,
 * builds a new painter from it and compares that with the stored one. paintEvent draws the stored
 * painter and never reads the clock.
 */
#include "ui/timegrid/NowLineOverlay.h"

#include <QPainter>

namespace tolvane::ui {

std::optional<double> nowLineY(const QList<QDate>& days, int startHour, int endHour, double pixelsPerMinute,
                               const DateTime& now) {
  const DateTime local = now.toLocal();
  if (!days.contains(QDate(local.year(), local.month(), local.day()))) return std::nullopt;
  const int minute = local.hour() * 60 + local.minute();
  if (minute < startHour * 60 || minute > endHour * 60) return std::nullopt;
  // With a start at 8, 2 px per minute and 9:30 now, this is (570 - 480) * 2 = 180.
  return (minute - startHour * 60) * pixelsPerMinute;
}

NowLineOverlay::NowLineOverlay(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &NowLineOverlay::refresh);
  refresh();
}

void NowLineOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The clock is looked at from the first show on, not while the page is
  // only being built.
  if (!timer_.isActive()) timer_.start();
}

void NowLineOverlay::refresh() {
  const DateTime now = params_.clock ? params_.clock() : DateTime::now();
  const std::optional<double> y = nowLineY(params_.days, params_.startHour, params_.endHour, params_.pixelsPerMinute, now);
  std::optional<NowLinePainter> next;
  if (y) next = NowLinePainter{*y, params_.x, params_.color};
  // The order matters: once both sides agree on having a value, a set next means painter_ is set
  // too and can be dereferenced.
  const bool changed = next.has_value() != painter_.has_value() || (next && next->shouldRepaint(*painter_));
  painter_ = next;
  if (changed) update();
}

void NowLineOverlay::setParams(Params params) {
  params_ = std::move(params);
  refresh();
}

void NowLineOverlay::paintEvent(QPaintEvent*) {
  if (!painter_) return;
  QPainter p(this);
  painter_->paint(p, size());
}

}  // namespace tolvane::ui
