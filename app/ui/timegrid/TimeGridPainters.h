#pragma once
// The painters of the time grid: the hour, sub-hour and day lines behind the
// entries, the day lines drawn again above them, and the current-time line.
// Values built anew on every rebuild; `shouldRepaint` compares the fields
// that change the picture. Lines of 1 px land on half-pixel positions so
// they stay crisp at any hour height.
#include <QColor>
#include <QSizeF>

class QPainter;

namespace tolvane::ui {

inline const QColor kTimeGridLineColor{0xC2, 0xC2, 0xC2};

struct TimeGridPainter {
  double leftOffset = 0;  // width of the time column
  double columnWidth = 0;
  int columns = 0;
  double hourHeight = 60;  // pixels per minute · 60
  int rows = 0;            // hour rows
  QColor subLineColor{0xF9, 0xF9, 0xF9};
  int subdivisions = 1;  // per hour; 1: no sub-lines

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const TimeGridPainter& previous) const;
};

// The day lines above the entries; the grid adds it only with two or more
// day columns.
struct DaySeparatorPainter {
  double leftOffset = 0;
  double columnWidth = 0;
  int columns = 0;

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DaySeparatorPainter& previous) const;
};

// A 2 px line from (x, y) to the right edge with a dot of radius 8 at (x, y).
struct NowLinePainter {
  double y = 0;
  double x = 0;
  QColor color;

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const NowLinePainter& previous) const;
};

// The centre of a 1 px line at `position`, kept inside a canvas `extent` wide.
double crispLinePosition(double position, double extent);

}  // namespace tolvane::ui
