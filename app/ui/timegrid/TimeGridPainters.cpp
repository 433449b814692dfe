/*
 * Draws the grid's lines straight from the fields of small value structs. TimeGridPainter draws
 * hour lines, then sub-hour lines, then day lines; DaySeparatorPainter uses the same dayLines
 * helper, so equal fields and sizes put its lines on the same pixels. Each paint saves and
 * restores the painter, so pens and hints don't leak to the caller.
 */
#include "ui/timegrid/TimeGridPainters.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

double crispLinePosition(double position, double extent) {
  const double last = std::max(0.0, std::ceil(extent) - 1);
  // In a canvas 100 wide, 40.7 becomes 40.5 and 100 becomes 99.5, so a line on the far edge still
  // shows.
  return std::clamp(std::floor(position), 0.0, last) + 0.5;
}

namespace {

QPen hairline(const QColor& color) {
  QPen pen(color, 1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// Draws with the pen the caller has set, unlike dayLines, which sets its own.
void horizontalLine(QPainter& p, double y, double fromX, const QSizeF& size) {
  if (y < 0 || y >= size.height() || fromX >= size.width()) return;
  const double cy = crispLinePosition(y, size.height());
  p.drawLine(QPointF(std::floor(fromX), cy), QPointF(size.width(), cy));
}

void dayLines(QPainter& p, double leftOffset, double columnWidth, int columns, const QSizeF& size) {
  p.setPen(hairline(kTimeGridLineColor));
  for (int j = 0; j <= columns; ++j) {
    const double x = leftOffset + j * columnWidth;
    if (x < 0 || x > size.width()) continue;
    const double cx = crispLinePosition(x, size.width());
    p.drawLine(QPointF(cx, 0), QPointF(cx, size.height()));
  }
}

}  // namespace

void TimeGridPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(hairline(kTimeGridLineColor));
  for (int j = 1; j < rows; ++j) horizontalLine(p, j * hourHeight, leftOffset, size);
  if (subdivisions > 1) {
    p.setPen(hairline(subLineColor));
    // At 60 px per hour and 2 subdivisions the lines fall at 30, 90, 150 and so on; l starts at 1
    // so that the hour lines aren't painted over.
    for (int j = 0; j < rows; ++j)
      for (int l = 1; l < subdivisions; ++l) horizontalLine(p, j * hourHeight + l * hourHeight / subdivisions, leftOffset, size);
  }
  dayLines(p, leftOffset, columnWidth, columns, size);
  p.restore();
}

bool TimeGridPainter::shouldRepaint(const TimeGridPainter& o) const {
  return leftOffset != o.leftOffset || columnWidth != o.columnWidth || columns != o.columns ||
         hourHeight != o.hourHeight || rows != o.rows || subLineColor != o.subLineColor ||
         subdivisions != o.subdivisions;
}

void DaySeparatorPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  dayLines(p, leftOffset, columnWidth, columns, size);
  p.restore();
}

bool DaySeparatorPainter::shouldRepaint(const DaySeparatorPainter& o) const {
  return leftOffset != o.leftOffset || columnWidth != o.columnWidth || columns != o.columns;
}

void NowLinePainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color, 2);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.drawLine(QPointF(x, y), QPointF(size.width(), y));
  // Without this the 2 px pen would outline the dot and widen its radius from 8 to 9.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(x, y), 8, 8);
  p.restore();
}

bool NowLinePainter::shouldRepaint(const NowLinePainter& o) const { return y != o.y || x != o.x || color != o.color; }

}  // namespace tolvane::ui
