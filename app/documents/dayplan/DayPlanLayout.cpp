/*
 * Turns one day's columns of appointments, free windows, absences and meetings into A4 sheets with
 * a time grid. buildDayPlanDocument lets DayPlanPages split the columns into sheets, measures
 * header and footer to learn the height left for the grid, then stacks layers: painted background,
 * labels, painted boxes, box texts. SheetGeometry is the one mapping from minutes and column
 * numbers to points, so the painting functions and SheetBuilder must both go through it for shapes
 * and text to line up. The shown range is read from the data's firstMinute and lastMinute;
 * dayPlanTimeRange works out such a range but is not called while building.
 */
#include "documents/dayplan/DayPlanLayout.h"

#include "documents/PdfLayoutContext.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvane::documents {

namespace {

constexpr double kAxisWidth = 34.02;   // 12 mm of hour labels at the left
constexpr double kHeaderBand = 26;     // the column headers above the grid
// This limits the columns per sheet: A4 leaves about 516 points between the margins, less the axis
// about 482, and 482 / 74 gives 6 columns.
constexpr double kMinColumnWidth = 74;
constexpr double kBezier = 0.551784;   // a quarter circle as one cubic curve

const QMarginsF kMargins(14 * kPdfMm, 11 * kPdfMm, 14 * kPdfMm, 9 * kPdfMm);

// Hours do not wrap at midnight: 1440 gives "24:00" and 1500 would give "25:00", which is why
// callers cap an end time at 1440 first.
QString hhmm(int minute) {
  return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// Each channel c mixed toward white by t: c + (1 − c) · t.
QColor towardWhite(const QColor& c, double t) {
  // With t = 0.45 a channel of 0.2 becomes 0.2 + 0.8 · 0.45 = 0.56; t = 0 leaves the colour as it
  // is. Alpha is not carried over, so the result is opaque.
  const auto mix = [t](double v) { return v + (1 - v) * t; };
  return QColor::fromRgbF(float(mix(c.redF())), float(mix(c.greenF())), float(mix(c.blueF())));
}

// Runs from the left edge along the bottom, right and top back to the start. k is the distance of
// the control points from the corner, for a radius of 3.75 about 1.68. Callers cap the radius at
// half the height, otherwise the curves at the upper and lower corners would overlap.
QPainterPath roundedRect(const QRectF& r, double radius) {
  const double k = radius * (1 - kBezier);
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  QPainterPath path;
  path.moveTo(l, b - radius);
  path.cubicTo(l, b - k, l + k, b, l + radius, b);
  path.lineTo(rt - radius, b);
  path.cubicTo(rt - k, b, rt, b - k, rt, b - radius);
  path.lineTo(rt, t + radius);
  path.cubicTo(rt, t + k, rt - k, t, rt - radius, t);
  path.lineTo(l + radius, t);
  path.cubicTo(l + k, t, l, t + k, l, t + radius);
  path.closeSubpath();
  return path;
}

PdfTextOptions oneLine(bool scaleDown = false) {
  PdfTextOptions o;
  o.softWrap = false;
  o.maxLines = 1;
  o.clip = true;
  o.scaleDownToFit = scaleDown;
  return o;
}

// What one sheet's drawing needs of its box.
struct SheetGeometry {
  // The height includes the header band, so the grid itself is kHeaderBand shorter.
  double width = 0, height = 0;
  int firstMinute = 480, lastMinute = 1080;
  int columnCount = 0;

  // Points per minute: a height of 626 leaves 600 for the grid, and over 480 to 1080 that is 1
  // point a minute. Both lower bounds keep a tiny box or an empty range from giving a zero divisor
  // or a negative scale.
  double minutesToPoints() const {
    return std::max(height - kHeaderBand, 1.0) / std::max(lastMinute - firstMinute, 1);
  }
  double columnWidth() const {
    const double grid = std::max(width - kAxisWidth, 1.0);
    return columnCount > 0 ? grid / columnCount : grid;
  }
  double columnLeft(int j) const { return kAxisWidth + j * columnWidth(); }
  // Not clamped: minutes outside the range land above or below the grid, so spans go through
  // extent() first. firstMinute maps to the lower edge of the header band and lastMinute to the
  // bottom of the box.
  double y(int minute) const { return (minute - firstMinute) * minutesToPoints() + kHeaderBand; }
  // The span's top and height within the shown range; none when it lies outside.
  std::optional<std::pair<double, double>> extent(const DayPlanSpan& span) const {
    // In a range of 480 to 1080 a span of 450 to 510 is cut to 480 to 510 and drawn 30 minutes
    // high. std::clamp requires firstMinute <= lastMinute.
    const int start = std::clamp(span.start, firstMinute, lastMinute);
    const int end = std::clamp(span.end, firstMinute, lastMinute);
    // A span wholly outside collapses onto one edge of the range and ends up here, as does an
    // empty one.
    if (start >= end) return std::nullopt;
    return std::make_pair(y(start), (end - start) * minutesToPoints());
  }
};

int appointmentCount(const DayPlanColumn& column) {
  return int(std::count_if(column.entries.begin(), column.entries.end(),
                           [](const DayPlanEntry& e) { return e.kind == DayPlanEntryKind::appointment; }));
}

void paintBackground(QPainter& p, const SheetGeometry& g, const QList<DayPlanColumn>& columns,
                     const QList<DayPlanLabelledSpan>& meetings, const PdfPalette& palette) {
  // Without columns the sheet carries a message in place of the grid, so no lines are drawn behind
  // it.
  if (columns.isEmpty()) return;
  const double W = g.width, H = g.height, cw = g.columnWidth();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Grey is the ground for time that is not free; what follows is painted over it in order, so the
  // order of the steps decides what stays visible.
  p.fillRect(QRectF(kAxisWidth, kHeaderBand, W - kAxisWidth, H - kHeaderBand), QColor(0xF1, 0xF3, 0xF2));

  // The windows of all columns are gathered in one path and filled once. A QPainterPath fills by
  // the odd-even rule by default, so this relies on windows within a column not overlapping: an
  // area covered twice would stay grey.
  QPainterPath free;
  for (int j = 0; j < columns.size(); ++j)
    for (const DayPlanSpan& window : columns[j].freeWindows)
      if (const auto e = g.extent(window)) free.addRect(QRectF(g.columnLeft(j), e->first, cw, e->second));
  p.fillPath(free, Qt::white);

  for (int j = 0; j < columns.size(); ++j) {
    for (const DayPlanLabelledSpan& absence : columns[j].absences) {
      const auto e = g.extent(absence.span);
      if (!e) continue;
      const QRectF rect(g.columnLeft(j), e->first, cw, e->second);
      p.fillRect(rect, Qt::white);
      if (rect.width() <= 0 || rect.height() <= 0) continue;
      p.save();
      // The hatch lines start and end outside the rectangle, and the clip cuts them to it. The
      // surrounding save and restore take the clip and the hatch pen off again before the next
      // absence.
      p.setClipRect(rect);
      p.setPen(QPen(QColor(0xF7, 0xED, 0xED), 2.25, Qt::SolidLine, Qt::FlatCap));
      const double w = rect.width(), h = rect.height();
      // Each line rises at 45° from the bottom edge to the top edge, h further right. Starting at
      // -h is what covers the upper left corner, since a line starting at 0 already leaves it
      // bare.
      for (double o = -h; o < w + h; o += 7.4)
        p.drawLine(QPointF(rect.left() + o, rect.bottom()), QPointF(rect.left() + o + h, rect.top()));
      p.restore();
    }
  }

  // Dash lengths of a QPen count in widths of the pen.
  constexpr double kLine = 0.6;
  QPen halfHour(QColor(0xE2, 0xEB, 0xE9), kLine, Qt::CustomDashLine, Qt::FlatCap);
  // 2 / 0.6 is about 3.33 pen widths, which makes dashes of 2 points with gaps of 1.5, whatever
  // kLine is set to.
  halfHour.setDashPattern({2 / kLine, 1.5 / kLine});
  p.setPen(halfHour);
  // These lines fall on half hours only when firstMinute is a full hour, as the ranges from
  // dayPlanTimeRange are.
  for (int m = g.firstMinute + 30; m < g.lastMinute; m += 60) p.drawLine(QPointF(kAxisWidth, g.y(m)), QPointF(W, g.y(m)));

  p.setPen(QPen(QColor(0xCF, 0xDC, 0xD9), kLine, Qt::SolidLine, Qt::FlatCap));
  for (int m = g.firstMinute; m <= g.lastMinute; m += 60) p.drawLine(QPointF(kAxisWidth, g.y(m)), QPointF(W, g.y(m)));
  // Half the pen's width is taken off so that the closing line lies inside the box; the last
  // column line below is pulled in the same way.
  p.drawLine(QPointF(kAxisWidth, H - 0.3), QPointF(W, H - 0.3));

  p.setPen(QPen(QColor(0xDB, 0xE7, 0xE4), kLine, Qt::SolidLine, Qt::FlatCap));
  // One line more than there are columns, for the outer edge at the right.
  for (int m = 0; m <= columns.size(); ++m) {
    const double x = std::min(kAxisWidth + m * cw, W - 0.3);
    p.drawLine(QPointF(x, kHeaderBand), QPointF(x, H));
  }

  const QColor meetingBorder = pdfTint(palette.brand, 0.4);
  for (const DayPlanLabelledSpan& meeting : meetings) {
    const auto e = g.extent(meeting.span);
    if (!e) continue;
    // A meeting spans all columns and is painted after the grid lines, hiding them. The 0.75
    // points left free above and below separate it from its neighbours, and meetingLabels uses the
    // same inset to centre its text.
    const QRectF rect(kAxisWidth, e->first + 0.75, W - kAxisWidth, std::max(e->second - 1.5, 0.5));
    const QPainterPath path = roundedRect(rect, std::min(3.75, rect.height() / 2));
    p.fillPath(path, palette.fill);
    p.strokePath(path, QPen(meetingBorder, 0.8));
  }
}

// The box of an entry: x, top, width and height (step of the drawing).
struct EntryBox {
  QRectF rect;
  // The full lane before the inset is taken off; dayPlanBoxTitle judges by this width, not by that
  // of the rectangle.
  double laneWidth = 0;
};

// Entries side by side share the column in equal lanes. In a column of 120 points with 2 lanes, a
// lane is 60 wide, the inset is min(4.8, 3.4) = 3.4 and the box 53.2; lane 1 starts 63.4 from the
// column's left. A laneCount of 0 counts as one lane. Both paintBoxes and boxContents call this,
// which keeps the texts inside their boxes.
EntryBox entryBox(const SheetGeometry& g, int column, const DayPlanEntry& entry, std::pair<double, double> extent) {
  const int lanes = std::max(entry.laneCount, 1);
  const double laneWidth = g.columnWidth() / lanes;
  const double inset = std::min(laneWidth * 0.08, 3.40);
  const double x = g.columnLeft(column) + entry.lane * laneWidth + inset;
  return {QRectF(x, extent.first + 0.75, std::max(laneWidth - 2 * inset, 1.0), std::max(extent.second - 1.5, 0.5)),
          laneWidth};
}

void paintBoxes(QPainter& p, const SheetGeometry& g, const QList<DayPlanColumn>& columns) {
  p.setRenderHint(QPainter::Antialiasing);
  for (int j = 0; j < columns.size(); ++j) {
    const DayPlanColumn& column = columns[j];
    for (const DayPlanEntry& entry : column.entries) {
      const auto e = g.extent(entry.span);
      if (!e) continue;
      const EntryBox box = entryBox(g, j, entry, *e);
      // Past entries are faded by mixing fill and stroke toward white; entryText uses the same
      // 0.45 for its text colours, so change both together.
      const double dim = entry.past ? 0.45 : 0;
      const bool blocker = entry.kind == DayPlanEntryKind::blocker;
      const QColor fill = blocker ? QColor(Qt::white) : towardWhite(pdfTint(column.lightColor, 0.13), dim);
      const QColor stroke = towardWhite(blocker ? QColor(0xA9, 0xBD, 0xB9) : pdfTint(column.lightColor, 0.45), dim);
      const QPainterPath path = roundedRect(box.rect, std::min(box.rect.height() / 2, 3.75));
      p.fillPath(path, fill);
      QPen pen(stroke, 0.8, Qt::SolidLine, Qt::FlatCap);
      if (blocker) {
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({2.2 / 0.8, 1.6 / 0.8});
      }
      p.strokePath(path, pen);
    }
  }
}

class SheetBuilder {
 public:
  SheetBuilder(const PdfLayoutContext& context, const SheetGeometry& geometry)
      : c_(context), g_(geometry), palette_(context.palette()) {}

  PdfTextStyle style(double size, bool medium, QColor color) const {
    return c_.textStyle({.size = size, .medium = medium, .color = color});
  }

  void hourLabels(QList<PdfPositioned>& out) const {
    PdfTextOptions right = oneLine();
    right.align = PdfTextAlign::right;
    for (int m = g_.firstMinute; m <= g_.lastMinute; m += 60) {
      const double y = g_.y(m);
      // The last hour lies exactly on the bottom edge; the extra point keeps rounding from
      // dropping its label.
      if (y > g_.height + 1) break;
      // The label is lifted by 4.6 to sit beside its line rather than below it, and ends 34.02 -
      // 26.93 = 7.09 points before the grid.
      out.append({QPointF(0, y - 4.6), 26.93, std::nullopt,
                  pdfText(dayPlanHourLabel(m), style(7.5, false, palette_.muted), right)});
    }
  }

  void columnHeaders(QList<PdfPositioned>& out, const QList<DayPlanColumn>& columns) const {
    const double w = g_.columnWidth();
    // Columns narrower than 120 points get proportionally smaller side margins: at 90 the factor
    // is 0.75 and the left margin 6.375 instead of 8.50. dayPlanHeaderName subtracts the same
    // margins when it picks the name.
    const double f = std::min(w / 120, 1.0);
    for (int j = 0; j < columns.size(); ++j) {
      const DayPlanColumn& column = columns[j];
      const QColor dark = column.darkColor;
      const PdfBlock dot = pdfPainter(6.75, 6.75, [dark](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        p.drawEllipse(QRectF(QPointF(0, 0), size));
      });
      const PdfBlock subtitle = pdfText(dayPlanColumnSubtitle(column), style(7.5, false, palette_.faint), oneLine());
      const PdfBlock name = pdfText(dayPlanHeaderName(column, w), style(9.5, true, dark), oneLine());
      PdfBlock content;
      if (dayPlanHeaderHasTwoLines(w)) {
        content = pdfColumn({pdfRow({dot, pdfGap(4, 0), pdfExpanded(name)}, {.cross = PdfCrossAxis::center}), subtitle},
                            {.cross = PdfCrossAxis::start, .fillMain = false});
      } else {
        content = pdfRow({dot, pdfGap(5, 0), pdfExpanded(name), pdfGap(4, 0), subtitle}, {.cross = PdfCrossAxis::center});
      }
      PdfBoxOptions box;
      // One-line and two-line headers both rest on the bottom of their box, which starts at the
      // top of the sheet and ends above the grid.
      box.alignment = PdfAlignment::bottomLeft();
      out.append({QPointF(kAxisWidth + j * w + 8.50 * f, 0), std::max(w - 17.01 * f, 1.0), dayPlanHeaderHeight(w),
                  pdfBox(box, content)});
    }
  }

  void absenceLabels(QList<PdfPositioned>& out, const QList<DayPlanColumn>& columns) const {
    const double w = g_.columnWidth();
    for (int j = 0; j < columns.size(); ++j) {
      for (const DayPlanLabelledSpan& absence : columns[j].absences) {
        const auto e = g_.extent(absence.span);
        if (!e || e->second < 16) continue;
        // Low areas get the label roughly centred, taking it as 14 points high: 20 points give an
        // offset of 3. From 31 points up it stays 8.50 below the top.
        const double offset = std::min(e->second / 2 - 7, 8.50);
        PdfBoxOptions box;
        box.padding = QMarginsF(6, 1.5, 6, 1.5);
        box.decoration.fill = Qt::white;
        box.decoration.border = PdfBorder::all(0.6, QColor(0xE6, 0xC9, 0xC9));
        box.decoration.radius = 8;
        const PdfBlock label =
            pdfBox(box, pdfText(absence.label, style(w >= 90 ? 8 : 7, true, QColor(0x9A, 0x5A, 0x5A)), oneLine()));
        // The label is measured so that its border hugs the text and can be centred, but it never
        // gets wider than the column.
        const double labelWidth = std::min(pdfMeasure(label, w).width(), w);
        out.append({QPointF(g_.columnLeft(j) + (w - labelWidth) / 2, e->first + offset), labelWidth, std::nullopt,
                    label});
      }
    }
  }

  void meetingLabels(QList<PdfPositioned>& out, const QList<DayPlanLabelledSpan>& meetings) const {
    for (const DayPlanLabelledSpan& meeting : meetings) {
      const auto e = g_.extent(meeting.span);
      if (!e || e->second < 9) continue;
      const bool small = e->second < 12;
      // The meeting's own times are printed even where the shown range cuts the band; an end past
      // midnight reads 24:00.
      const QString time = hhmm(meeting.span.start) + QStringLiteral(" – ") + hhmm(std::min(meeting.span.end, 1440)) +
                           QStringLiteral(" · alle");
      const PdfBlock row = pdfRow({pdfFlexible(pdfText(meeting.label, style(small ? 7 : 8.5, true, palette_.brandText),
                                                       oneLine())),
                                   pdfGap(6, 0), pdfText(time, style(small ? 6.5 : 7.5, false, palette_.muted), oneLine())},
                                  {.main = PdfMainAxis::center, .cross = PdfCrossAxis::center});
      PdfBoxOptions box;
      box.alignment = PdfAlignment::center();
      out.append({QPointF(kAxisWidth, e->first + 0.75), std::max(g_.width - kAxisWidth, 1.0),
                  std::max(e->second - 1.5, 1.0), pdfBox(box, row)});
    }
  }

  void boxContents(QList<PdfPositioned>& out, const QList<DayPlanColumn>& columns) const {
    for (int j = 0; j < columns.size(); ++j) {
      const DayPlanColumn& column = columns[j];
      for (const DayPlanEntry& entry : column.entries) {
        const auto e = g_.extent(entry.span);
        if (!e) continue;
        const EntryBox box = entryBox(g_, j, entry, *e);
        if (auto text = entryText(column, entry, box)) out.append(*text);
      }
    }
  }

 private:
  std::optional<PdfPositioned> entryText(const DayPlanColumn& column, const DayPlanEntry& entry,
                                         const EntryBox& box) const {
    const double width = box.rect.width(), height = box.rect.height();
    // Below 9 points no text is placed, and the painted box stands alone.
    if (height < 9) return std::nullopt;
    // This is the full duration, while the height belongs to the part inside the shown range. A
    // long entry cut by the range can therefore still be too low for several lines, so both are
    // tested below.
    const int minutes = entry.span.end - entry.span.start;
    const double side = width >= 70 ? 5.67 : 3;
    // In compact boxes the space left beside a line of 10.5 points is halved: a height of 12 gives
    // 0.75, and 2.27 is the most.
    const double above = minutes > 30 && height >= 26 ? 3.97 : std::min(std::max(height - 10.5, 0.0) / 2, 2.27);
    const double inner = std::max(width - 2 * side, 1.0);
    const double dim = entry.past ? 0.45 : 0;
    const bool blocker = entry.kind == DayPlanEntryKind::blocker;
    const QColor titleColor = towardWhite(blocker ? palette_.muted : palette_.ink, dim);
    const QColor detailColor = towardWhite(blocker ? palette_.muted : column.darkColor, dim);
    const bool small = height < 12;
    const double titleSize = small ? 6.5 : 8.5;
    const double detailSize = small ? 6 : 7;
    const auto detail = [&](const QString& text) { return pdfText(text, style(detailSize, false, detailColor), oneLine()); };

    PdfBlock content;
    if (minutes <= 30 || height < 26) {
      // Narrow boxes show just the start: the part before the first " – ". A text without that
      // separator is kept whole.
      const QString time = inner >= 120 ? entry.timeText : entry.timeText.section(QStringLiteral(" – "), 0, 0);
      // Text widths are estimated from the number of characters, not measured. "08:00" at size 7
      // takes 5 · 7 · 0.52 = 18.2 plus the gap of 4, so an inner width of 60 leaves 37.8.
      const double remaining = inner - (time.size() * detailSize * 0.52 + 4);
      // The time gives way to the title. The short title may exceed its room by the factor 1.6
      // because its text is set to scale down to fit: with 37.8 left at size 8.5, up to 14
      // characters still allow the time.
      const bool showTime = remaining >= 30 && entry.shortTitle.size() * titleSize * 0.5 <= 1.6 * remaining;
      const QString title = dayPlanBoxTitle(entry, box.laneWidth, showTime ? remaining : inner, titleSize);
      QList<PdfBlock> parts{pdfFlexible(pdfText(title, style(titleSize, true, titleColor), oneLine(true)))};
      if (showTime) parts << pdfGap(4, 0) << detail(time);
      content = pdfRow(parts, {.cross = PdfCrossAxis::end});
    } else {
      const QString title = dayPlanBoxTitle(entry, box.laneWidth, inner, titleSize);
      QList<PdfBlock> lines{pdfText(title, style(titleSize, true, titleColor), oneLine(true)), pdfGap(0, 1)};
      const QString joined =
          entry.treatments.isEmpty() ? entry.timeText : entry.timeText + QStringLiteral(" · ") + entry.treatments;
      // At size 7 each character counts 3.5 points, so 30 characters need an inner width of 105.
      const bool fits = !(inner < joined.size() * detailSize * 0.5);
      lines.append(detail(fits ? joined : entry.timeText));
      // When time and treatments do not fit on one line, the treatments move to their own from 38
      // points of height. That takes the place of the room line, which then waits for 62 points;
      // the status needs 62 in either case.
      if (!fits && !entry.treatments.isEmpty() && height >= 38) lines.append(detail(entry.treatments));
      if ((fits && height >= 38) || height >= 62) {
        QStringList parts;
        if (!entry.room.isEmpty()) parts << entry.room;
        if (entry.homeVisit) parts << QStringLiteral("Hausbesuch");
        if (height >= 62 && !entry.statusText.isEmpty()) parts << entry.statusText;
        if (!parts.isEmpty()) lines.append(detail(parts.join(QStringLiteral(" · "))));
      }
      content = pdfColumn(lines, {.cross = PdfCrossAxis::stretch, .fillMain = false});
    }
    PdfBoxOptions holder;
    holder.alignment = PdfAlignment::topLeft();
    return PdfPositioned{QPointF(box.rect.left() + side, box.rect.top() + above), inner,
                         std::max(height - above - 1, 1.0), pdfBox(holder, content)};
  }

  // Held by reference, so the context must outlive the builder. The painters handed to the plan
  // must not capture the builder, since they can run after both are gone.
  const PdfLayoutContext& c_;
  SheetGeometry g_;
  PdfPalette palette_;
};

PdfBlock chip(const PdfLayoutContext& c, const QString& label, const QString& value) {
  PdfBoxOptions box;
  box.padding = QMarginsF(7.5, 3, 7.5, 3);
  box.decoration.fill = Qt::white;
  box.decoration.border = PdfBorder::all(0.75, c.palette().border);
  box.decoration.radius = 6;
  return pdfBox(box, pdfRow({pdfText(label, c.textStyle({.size = 8, .color = c.palette().muted}), oneLine()),
                             pdfGap(4.5, 0), pdfText(value, c.textStyle({.size = 9.5, .medium = true}), oneLine())},
                            {.cross = PdfCrossAxis::end, .fillMain = false}));
}

PdfBlock sheetHeader(const PdfLayoutContext& c, const DayPlanData& data, int sheet, int sheetCount, int columnsOnSheet,
                     int appointments) {
  // The German locale is named explicitly so that the weekday does not follow the system's
  // language.
  const QString day = QLocale(QLocale::German).toString(data.date, QStringLiteral("dddd, dd.MM.yyyy"));
  const PdfBlock title = pdfColumn({c.sectionTitle(QStringLiteral("Tagesplan")), pdfGap(0, 4),
                                    pdfText(day, c.textStyle({.size = 11, .medium = true}))},
                                   {.cross = PdfCrossAxis::start, .fillMain = false});
  // With several sheets this reads for example "2. Blatt (3 von 7)": the sheet's number counted
  // from 1, its columns and those of the whole day. The appointments chip, in contrast, shows the
  // day's total on every sheet.
  const QString therapists =
      sheetCount <= 1 ? QString::number(data.columns.size())
                      : QStringLiteral("%1. Blatt (%2 von %3)").arg(sheet + 1).arg(columnsOnSheet).arg(data.columns.size());
  const PdfBlock chips = pdfWrap({chip(c, QStringLiteral("Stand"), data.createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                                  chip(c, QStringLiteral("Termine"), QString::number(appointments)),
                                  chip(c, QStringLiteral("Therapeuten"), therapists)},
                                 4.5, 4);
  return pdfColumn({c.letterhead(), pdfGap(0, 17.01),
                    pdfRow({pdfExpanded(title), pdfGap(16, 0), chips}, {.cross = PdfCrossAxis::end})},
                   {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

}  // namespace

// Returns full hours that enclose all non-empty spans: 485 to 1000 becomes 480 to 1020. Without
// such a span it is 8:00 to 18:00.
std::pair<int, int> dayPlanTimeRange(const QList<DayPlanColumn>& columns, const QList<DayPlanLabelledSpan>& meetings) {
  int earliest = 1440, latest = 0;
  const auto take = [&](const DayPlanSpan& s) {
    if (s.isEmpty()) return;
    earliest = std::min(earliest, s.start);
    latest = std::max(latest, s.end);
  };
  for (const DayPlanColumn& column : columns) {
    for (const DayPlanEntry& e : column.entries) take(e.span);
    for (const DayPlanSpan& w : column.freeWindows) take(w);
    for (const DayPlanLabelledSpan& a : column.absences) take(a.span);
  }
  for (const DayPlanLabelledSpan& m : meetings) take(m.span);
  if (latest <= earliest) return {480, 1080};
  int first = earliest / 60 * 60;
  int last = (latest + 59) / 60 * 60;
  // Short ranges are widened to four hours, about evenly on both sides. For 600 to 660 three hours
  // are missing, one goes before and two after: 540 to 780. At the end of the day the range shifts
  // back instead: 1380 to 1440 becomes 1200 to 1440.
  if (last - first < 240) {
    const int missing = (240 - (last - first) + 59) / 60;
    const int s = first - (missing / 2) * 60;
    last = std::min(1440, std::max(0, s) + 240);
    first = std::max(0, last - 240);
  }
  return {first, last};
}

QList<QList<DayPlanColumn>> splitIntoSheets(const QList<DayPlanColumn>& columns, double contentWidth) {
  // One sheet without columns rather than no sheet, so that an empty day still yields a page and
  // DayPlanPages can index its first sheet.
  if (columns.isEmpty()) return {QList<DayPlanColumn>{}};
  const int perSheet = std::max(int(std::floor((contentWidth - kAxisWidth) / kMinColumnWidth)), 1);
  const int count = int(columns.size());
  if (count <= perSheet) return {columns};
  const int sheets = (count + perSheet - 1) / perSheet;
  // Spreads the columns evenly instead of filling sheets in turn: 7 columns at 6 per sheet become
  // 4 and 3, not 6 and 1. Rounding up cannot exceed perSheet.
  const int size = (count + sheets - 1) / sheets;
  QList<QList<DayPlanColumn>> out;
  for (int from = 0; from < count; from += size) out.append(columns.mid(from, size));
  return out;
}

double dayPlanContentWidth() { return pdfpage::a4.width() - kMargins.left() - kMargins.right(); }

QString dayPlanColumnSubtitle(const DayPlanColumn& column) {
  const int n = appointmentCount(column);
  const QString count = n == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(n);
  if (column.absences.isEmpty()) return count;
  if (column.absences.size() >= 2) return count + QStringLiteral(" · %1 Abwesenheiten").arg(column.absences.size());
  const DayPlanLabelledSpan& absence = column.absences.first();
  std::optional<int> latestBefore, earliestAfter;
  // Looks for free time before and after the single absence; a window overlapping it counts for
  // neither side. Free until 720 and absent from then on gives "bis 12:00" and the absence's
  // label, free on both sides gives the absence's own times, and free on neither the label alone.
  // In all these cases the appointment count is left out.
  for (const DayPlanSpan& w : column.freeWindows) {
    if (w.end <= absence.span.start) latestBefore = std::max(latestBefore.value_or(w.end), w.end);
    if (w.start >= absence.span.end) earliestAfter = std::min(earliestAfter.value_or(w.start), w.start);
  }
  const QString tail = QStringLiteral(" · ") + absence.label;
  if (latestBefore && !earliestAfter) return QStringLiteral("bis ") + hhmm(*latestBefore) + tail;
  if (earliestAfter && !latestBefore) return QStringLiteral("ab ") + hhmm(*earliestAfter) + tail;
  if (latestBefore && earliestAfter)
    return hhmm(absence.span.start) + QChar(0x2013) + hhmm(std::min(absence.span.end, 1440)) + tail;
  return absence.label;
}

bool dayPlanHeaderHasTwoLines(double columnWidth) { return columnWidth < 120; }

// Both heights must stay below kHeaderBand, or the header would run into the grid.
double dayPlanHeaderHeight(double columnWidth) { return dayPlanHeaderHasTwoLines(columnWidth) ? 24.5 : 18.91; }

QString dayPlanHeaderName(const DayPlanColumn& column, double w) {
  // What the name can use once margins, dot and gaps are taken off, and in one line the subtitle
  // too, at 3.9 points a character (7.5 · 0.52). At a width of 120 with "3 Termine" 51.89 remain,
  // enough for 10 characters at 4.94 each. The sizes mirror those in columnHeaders and must change
  // with them.
  const double available = dayPlanHeaderHasTwoLines(w)
                               ? w - 17.01 * w / 120 - 12
                               : w - 17.01 - 16 - dayPlanColumnSubtitle(column).size() * 3.9;
  return column.name.size() * 9.5 * 0.52 > available ? column.shortName : column.name;
}

QString dayPlanHourLabel(int minute) {
  // The end of the day is 24:00, not the next day's 00:00.
  if (minute >= 1440) return QStringLiteral("24:00");
  return QStringLiteral("%1:00").arg((minute / 60) % 24, 2, 10, QLatin1Char('0'));
}

QString dayPlanBoxTitle(const DayPlanEntry& entry, double laneWidth, double room, double titleSize) {
  const bool crowded = entry.laneCount > 1 || laneWidth < 100;
  const double length = entry.title.size();
  bool useLong = false;
  // Crowded boxes are judged by the lane alone at a fixed size of 6.5, ignoring room and
  // titleSize. A lane of 80 has 74 usable points, and with the allowed excess of a quarter, 92.5 /
  // 3.25 admits titles of up to 28 characters.
  if (crowded) {
    const double usable = laneWidth - 6;
    useLong = usable >= 56 && length * 6.5 * 0.5 <= usable * 1.25;
  } else {
    // Here the actual room and size count: 110 points at size 8.5 pass the minimum of about 73.2
    // and admit 32 characters.
    useLong = room >= 56 * titleSize / 6.5 && length * titleSize * 0.5 <= room * 1.25;
  }
  return useLong ? entry.title : entry.shortTitle;
}

QString dayPlanFileName(const QDate& date) {
  return QStringLiteral("Tagesplan_") + date.toString(QStringLiteral("dd.MM.yyyy")).replace(QLatin1Char('.'), QLatin1Char('-')) +
         QStringLiteral(".pdf");
}

namespace {

// What the pages share: the theme, the footer and the sheets, and where a
// sheet's body lies.
struct DayPlanPages {
  PdfLayoutContext context;
  PdfPageTheme theme;
  PdfPageCallback footer;
  QList<QList<DayPlanColumn>> sheets;
  int appointments = 0;
  double width = 0;

  explicit DayPlanPages(const DayPlanData& data) : context(PdfLayoutContext::create(data.office, data.logo)) {
    theme.pageSize = pdfpage::a4;
    theme.margins = kMargins;
    width = dayPlanContentWidth();
    for (const DayPlanColumn& column : data.columns) appointments += appointmentCount(column);
    sheets = splitIntoSheets(data.columns, width);
    // The footer callback goes into the plan, which outlives this object, so it captures copies
    // and not this.
    const Office office = data.office;
    const PdfFontSet fonts = context.fonts();
    const QColor ink = context.palette().ink;
    footer = [office, fonts, ink](int n, int count) {
      PdfFooterOptions options;
      options.color = ink;
      return buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options);
    };
  }

  PdfBlock header(const DayPlanData& data, int sheet) const {
    return sheetHeader(context, data, sheet, int(sheets.size()), int(sheets[sheet].size()), appointments);
  }

  // The body takes what the header and the footer leave (a hair less, so
  // that rounding never pushes it onto a page of its own).
  QRectF body(const DayPlanData& data, int sheet) const {
    const double headerHeight = pdfMeasure(header(data, sheet), width).height();
    // Takes sheet i to be page i + 1, which holds as long as each sheet fits on one page.
    const double footerHeight = pdfMeasure(footer(sheet + 1, int(sheets.size())), width).height();
    const double contentHeight = theme.pageSize.height() - kMargins.top() - kMargins.bottom();
    const double top = kMargins.top() + headerHeight + 14.17;
    // 14.17 and 8.50 are the gaps around the grid in buildDayPlanDocument's run.body; changing
    // them in one place alone would make the sheet overflow or leave a strip empty.
    return QRectF(kMargins.left(), top, width,
                  std::max(contentHeight - footerHeight - headerHeight - 14.17 - 8.50 - 0.01, 40.0));
  }
};

}  // namespace

QRectF dayPlanBodyRect(const DayPlanData& data, int sheet) {
  const DayPlanPages pages(data);
  // A sheet number out of range gives a null rectangle. Otherwise the result comes from the same
  // body() that sizes the drawn sheet, so the two agree.
  if (sheet < 0 || sheet >= pages.sheets.size()) return {};
  return pages.body(data, sheet);
}

PdfDocumentPlan buildDayPlanDocument(const DayPlanData& data) {
  const DayPlanPages pages(data);
  const PdfLayoutContext& context = pages.context;
  const double W = pages.width;

  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Tagesplan ") + data.date.toString(QStringLiteral("dd.MM.yyyy"));
  for (int i = 0; i < pages.sheets.size(); ++i) {
    const QList<DayPlanColumn>& columns = pages.sheets[i];
    const double H = pages.body(data, i).height();
    SheetGeometry g;
    g.width = W;
    g.height = H;
    g.firstMinute = data.firstMinute;
    g.lastMinute = data.lastMinute;
    g.columnCount = int(columns.size());

    const PdfPalette palette = context.palette();
    const QList<DayPlanLabelledSpan> meetings = data.meetings;
    QList<PdfPositioned> layers;
    // The painters run when the plan is written, after this function has returned, so everything
    // they need is captured by value.
    layers.append({QPointF(0, 0), W, H, pdfPainter(W, H, [g, columns, meetings, palette](QPainter& p, const QSizeF&) {
                     paintBackground(p, g, columns, meetings, palette);
                   })});
    const SheetBuilder builder(context, g);
    builder.hourLabels(layers);
    builder.columnHeaders(layers, columns);
    builder.absenceLabels(layers, columns);
    if (!columns.isEmpty()) builder.meetingLabels(layers, meetings);
    // The boxes come after the absence and meeting labels and cover them where they overlap; their
    // own texts must follow in a later layer to stay visible.
    layers.append({QPointF(0, 0), W, H,
                   pdfPainter(W, H, [g, columns](QPainter& p, const QSizeF&) { paintBoxes(p, g, columns); })});
    builder.boxContents(layers, columns);
    if (columns.isEmpty()) {
      PdfTextOptions centred = oneLine();
      centred.align = PdfTextAlign::center;
      layers.append({QPointF(kAxisWidth, 40), std::max(W - kAxisWidth, 1.0), std::nullopt,
                     pdfText(QStringLiteral("Keine Therapeuten ausgewählt."),
                             context.textStyle({.size = 9, .color = palette.muted}), centred)});
    }

    // Each sheet is a run of its own, with its own header and the footer shared by all.
    PdfPageRun run;
    run.theme = pages.theme;
    run.body = {pages.header(data, i), pdfGap(0, 14.17), pdfStack(W, H, layers), pdfGap(0, 8.50)};
    run.footer = pages.footer;
    plan.runs.append(run);
  }
  return plan;
}

QByteArray writeDayPlanPdf(const DayPlanData& data) { return writePdfDocument(buildDayPlanDocument(data)); }

}  // namespace tolvane::documents
