/*
 * Turns a tile's inputs and its model into the list of things to draw and touch: texts, glyphs,
 * circle buttons and tooltip regions, placed in the coordinates of the tile's rectangle. A blocker
 * gets its own layout; otherwise the tile's size picks one of four. Each layout takes padding off
 * the rectangle, cuts off a strip for the status control where it shows one, and centres the name
 * and its rows in what is left. Everything is appended to one shared body, and the ink bounds are
 * measured from it at the end. Hit tests later run on the finished body's button rectangles.
 */
#include "tiles/TileBody.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/StatusCircleLook.h"
#include "appointments/TimeFormats.h"
#include "tiles/AppointmentTileModel.h"
#include "ui/text/TextLines.h"
#include "model/FeatureEnums.h"
#include "ui/theme/Theme.h"


#include <algorithm>

namespace tolvane {

namespace {

constexpr double kButton = 24;
// The medium layout cuts this height off the tile's bottom. The large layout only subtracts it
// from the height its thresholds look at; its strip is `kButton` high with a gap of 2.
constexpr double kCircleStrip = 30;
constexpr double kGlyphGap = 2;

// The texts keep the very font that their fitting was measured with, so the widths computed here
// belong to the font stored in the body.
QFont roboto(int pixelSize, int weight = 400) {
  ui::TextStyle style;
  style.family = QStringLiteral("Roboto");
  style.pixelSize = pixelSize;
  style.weight = weight;
  return measuredAsDrawn(style.font());
}

double lineHeightOf(const QFont& font) { return keptLineHeight(font); }
double advanceOf(const QFont& font, const QString& text) { return keptTextAdvance(font, text); }

// "9–9:30" style: the hour alone on the full hour.
QString shortClock(const DateTime& time) {
  // The minutes are padded and the hour is not: 9:00 gives "9", 9:05 gives "9:05".
  if (time.minute() == 0) return QString::number(time.hour());
  return QString::number(time.hour()) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Where painting the body can leave ink, or blend it differently through
// the tile's clip. The tile painter draws each line of a text in its own
// box: where its alignment puts its advance, as tall as the font or its box,
// with two pixels for accents and bearings. A line that does not surely fit
// its box counts with the whole box as well: QPainter::drawText clips such
// a text to its rectangle, and where that clip's edge cuts the ink, the
// pixels come out differently with the tile's clip around it (a line wider
// than its box keeps its whole advance, so its tile stays clipped). The
// glyphs get half their size around them (an icon font's line box is
// taller than its glyphs); the buttons their circles.
QRectF inkBoundsOf(const TileBody& body) {
  constexpr double kMargin = 2;
  // A line this close to its box's edge counts as not fitting: in a box 40 wide, an advance of
  // 39.6 already adds the whole box.
  constexpr double kUnsure = 0.5;
  // Starts as a null rectangle, which leaves no trace when united with another, so a body that
  // draws nothing has null bounds.
  QRectF ink;
  for (const TileBodyText& t : body.texts) {
    // `row` also appends a time range that gave way to nothing, and such a text has no lines. It
    // leaves no ink, and the line height below would divide by zero.
    if (t.lines.isEmpty()) continue;
    const double lineHeight = t.rect.height() / t.lines.size();
    const double fontHeight = lineHeightOf(t.font);
    // The taller of the two is centred on the line: with a line box of 13 and a font of 16, the
    // ink starts 1.5 above the box, and 3.5 with the margin.
    const double extent = std::max(lineHeight, fontHeight);
    double y = t.rect.top();
    for (const QString& line : t.lines) {
      const double advance = advanceOf(t.font, line);
      double left = t.rect.left();
      // A centred line wider than its box sticks out on both sides: an advance of 50 in a width of
      // 40 starts 5 to the left of the box.
      if (t.alignment & Qt::AlignHCenter) left += (t.rect.width() - advance) / 2;
      else if (t.alignment & Qt::AlignRight) left = t.rect.right() - advance;
      const QRectF box(t.rect.left(), y, t.rect.width(), lineHeight);
      const QRectF drawn =
          QRectF(left, y + lineHeight / 2 - extent / 2, advance, extent).adjusted(-kMargin, -kMargin, kMargin, kMargin);
      const bool fits = advance < box.width() - kUnsure && fontHeight < box.height() - kUnsure;
      ink |= fits ? drawn : drawn.united(box);
      y += lineHeight;
    }
  }
  for (const TileBodyGlyph& g : body.glyphs) {
    const double half = g.pixelSize / 2.0;
    ink |= g.rect.adjusted(-half - kMargin, -half - kMargin, half + kMargin, half + kMargin);
  }
  for (const TileCircleButton& b : body.buttons) ink |= b.rect.adjusted(-1, -1, 1, 1);
  return ink;
}

// One row of parts laid out left to right and centred in its box as a
// whole; a text part may shrink to what is left.
struct RowPart {
  std::optional<TileBodyGlyph> glyph;
  std::optional<TileBodyText> text;
  // The uncut content. `row` fits again from this, because the lines in `text` may already have
  // been cut to the part's first width.
  QString fullText;
  // A time range gives way whole: first to its start time, then to
  // nothing, never to a cut inside its digits.
  QString startOnly;
  double width = 0;
  // Counted in the row's total width even after the last part, so a last part should leave it at 0
  // for the row to be centred.
  double gapAfter = 0;
};

// The range when it fits, else its start alone, else nothing.
QString fittedTimeRange(const QString& range, const QString& start, const QFont& font, double width) {
  if (advanceOf(font, range) <= width) return range;
  if (advanceOf(font, start) <= width) return start;
  return QString();
}

// Good for a single `build`, since the layouts append to `body_` and nothing clears it. The inputs
// and the model are held by reference and must outlive the builder.
class BodyBuilder {
 public:
  BodyBuilder(const AppointmentTileInputs& in, const AppointmentTileModel& tile)
      : in_(in), tile_(tile), a_(in.item.appointment), white_(ui::onSecondaryColorOf(nullptr)) {
    nameStyle_ = ui::secondarySmallTextStyle(nullptr);
  }

  TileBody build() {
    const QRectF r = tile_.rect;
    // A tile without area gets the default body: no kind is chosen and no ink bounds are measured.
    if (r.width() <= 0 || r.height() <= 0) return body_;
    if (a_.blocker) {
      freeSlot();
    } else {
      switch (tile_.size) {
        case TileSize::l: large(); break;
        case TileSize::m: medium(); break;
        case TileSize::s: small(); break;
        case TileSize::xs: tiny(); break;
      }
    }
    // Must come after the layout, as it measures what the layout appended.
    body_.inkBounds = inkBoundsOf(body_);
    return body_;
  }

 private:
  // The tile less padding, and less the corner row where there is room.
  QRectF inner() const {
    QRectF area = tile_.rect.adjusted(4, 2, -4, -2);
    const bool corners = !tile_.badges.isEmpty() || tile_.counter;
    // The height is tested after the padding, so the corner row is kept free from a tile height of
    // 48: 44 remain, less 18 leaves 26. In a lower tile the body uses the whole padded area and
    // may share it with the corners.
    if (corners && area.height() >= 44) area.setTop(area.top() + 18);
    return area;
  }

  // A centred column of rows of the given heights in `area`; answers the
  // top of each row (from the area's top when the rows are taller).
  static QList<double> column(const QRectF& area, const QList<double>& heights) {
    double total = 0;
    for (double h : heights) total += h;
    // In an area 60 high, rows of 16 and 14 start at 15 and 31 below its top. Rows that add up to
    // more than the area start at its top and run over its bottom.
    double y = area.top() + std::max(0.0, (area.height() - total) / 2);
    QList<double> tops;
    for (double h : heights) {
      tops.append(y);
      y += h;
    }
    return tops;
  }

  // The name and `rows` rows below it as one centred column; answers the
  // rows' tops.
  QList<double> nameAndRows(TileBodyText name, const QRectF& area, int rows, double rowHeight) {
    QList<double> heights{name.rect.height()};
    for (int i = 0; i < rows; ++i) heights.append(rowHeight);
    QList<double> tops = column(area, heights);
    // Taking the name's top off the list makes index 0 of the answer the first row below the name.
    name.rect.moveTop(tops.takeFirst());
    body_.texts.append(name);
    return tops;
  }

  // The top is only provisional, as each layout moves the name once its column is known. The
  // height follows the lines that came out of the fitting, not `maxLines`, so a short name takes
  // less room in the column.
  TileBodyText nameText(AppointmentNameVariant variant, int maxLines, const QRectF& box, bool wrap = true) const {
    const QFont font = measuredAsDrawn(nameStyle_.font());
    const QString name = appointmentDisplayName(in_.item.patient.get(), variant);
    TileBodyText text;
    text.font = font;
    text.color = nameStyle_.color;
    text.lines = fitTextLines(name, font, box.width(), maxLines, wrap).lines;
    text.rect = QRectF(box.left(), box.top(), box.width(), lineHeightOf(font) * text.lines.size());
    return text;
  }

  int nameLinesFor(const QRectF& box, int wanted) const {
    // Truncation counts whole lines only: a height of 40 with lines of 15 gives 2. A box too low
    // for a single line still gets one. Rows below the name are not considered here.
    const int room = int(box.height() / lineHeightOf(measuredAsDrawn(nameStyle_.font())));
    return std::max(1, std::min(wanted, room));
  }

  TileBodyText smallText(const QString& content, int pixelSize, double width, double opacity = 1,
                         int weight = 400) const {
    TileBodyText text;
    text.font = roboto(pixelSize, weight);
    text.color = white_;
    text.opacity = opacity;
    text.lines = fitTextLines(content, text.font, width, 1, false).lines;
    // The box is the measured text plus one pixel, but never wider than `width`. Its position
    // stays at the origin until `row` places it.
    text.rect = QRectF(0, 0, std::min(width, advanceOf(text.font, text.lines.value(0)) + 1),
                       lineHeightOf(text.font));
    return text;
  }

  // Lays the parts out on one line centred in `box` at `top`; the part at
  // `shrinkable` gives up width when the row is too wide.
  void row(QList<RowPart> parts, const QRectF& box, double top, double height, int shrinkable = -1) {
    double total = 0;
    for (const RowPart& p : parts) total += p.width + p.gapAfter;
    // Only a text part can give way. Without one, a row that is too wide starts at the box's left
    // edge and runs over the right one.
    if (total > box.width() && shrinkable >= 0 && parts[shrinkable].text) {
      RowPart& p = parts[shrinkable];
      // With a total of 100 in a box of 80, a part 50 wide keeps 30. A plain text then fills those
      // 30 and the row fills the box.
      const double available = std::max(0.0, p.width - (total - box.width()));
      if (!p.startOnly.isEmpty()) {
        const QString fitted = fittedTimeRange(p.fullText, p.startOnly, p.text->font, available);
        p.text->lines = fitted.isEmpty() ? QStringList{} : QStringList{fitted};
        // A time range takes only what its shorter form needs, so the row can become narrower than
        // the box and is centred again: if the start needs 23 of the 30, the total drops from 100
        // to 73 and the row starts 3.5 into the box.
        const double used = fitted.isEmpty() ? 0 : std::min(available, advanceOf(p.text->font, fitted) + 1);
        total -= p.width - used;
        p.width = used;
      } else {
        p.text->lines = fitTextLines(p.fullText, p.text->font, available, 1, false).lines;
        p.width = available;
        total = box.width();
      }
    }
    double x = box.left() + std::max(0.0, (box.width() - total) / 2);
    for (RowPart& p : parts) {
      if (p.glyph) {
        p.glyph->rect = QRectF(x, top + (height - p.glyph->pixelSize) / 2, p.glyph->pixelSize, p.glyph->pixelSize);
        body_.glyphs.append(*p.glyph);
      }
      if (p.text) {
        p.text->rect = QRectF(x, top + (height - p.text->rect.height()) / 2, p.width, p.text->rect.height());
        p.text->alignment = Qt::AlignLeft | Qt::AlignVCenter;
        body_.texts.append(*p.text);
      }
      x += p.width + p.gapAfter;
    }
  }

  RowPart glyphPart(const QString& key, ui::IconGlyph glyph, int pixelSize, double gapAfter) const {
    RowPart part;
    // The rectangle stays empty here; `row` sets it when it knows the part's place.
    part.glyph = TileBodyGlyph{key, {}, glyph, pixelSize, white_};
    part.width = pixelSize;
    part.gapAfter = gapAfter;
    return part;
  }

  RowPart textPart(const QString& content, int pixelSize, double maxWidth, double opacity = 1) const {
    RowPart part;
    part.text = smallText(content, pixelSize, maxWidth, opacity);
    part.fullText = content;
    part.width = part.text->rect.width();
    return part;
  }

  // A time range ("09:00 – 09:45") that gives way whole when it is short
  // of room.
  TileBodyText timeRangeText(const QString& range, const QString& start, double width) const {
    // The empty text supplies just the font, the colour and the line height. The range itself must
    // not pass through the general line fitting, which could cut it inside its digits.
    TileBodyText text = smallText(QString(), 10, width);
    const QString fitted = fittedTimeRange(range, start, text.font, width);
    text.lines = fitted.isEmpty() ? QStringList{} : QStringList{fitted};
    text.rect.setWidth(std::min(width, advanceOf(text.font, fitted) + 1));
    return text;
  }

  RowPart timeRangePart(const QString& range, const QString& start, double maxWidth) const {
    RowPart part;
    part.text = timeRangeText(range, start, maxWidth);
    part.fullText = range;
    part.startOnly = start;
    part.width = part.text->rect.width();
    return part;
  }

  // The place in the prescription: compact with the prescription glyph.
  QList<RowPart> positionParts(bool compact, double maxWidth) const {
    QList<RowPart> parts;
    if (compact) parts.append(glyphPart(QStringLiteral("appointment_prescription_icon"), kPrescriptionGlyph, 11, kGlyphGap));
    // Reads the position without a check, as does `addPositionTooltip`; callers must have made
    // sure that the item has one.
    parts.append(textPart(prescriptionPositionText(*in_.item.unitPosition), 10, maxWidth, 0.85));
    return parts;
  }

  void addPositionTooltip(const QRectF& rect) {
    const UnitPosition& position = *in_.item.unitPosition;
    body_.tooltips.append(TileTooltipRegion{QStringLiteral("appointment_position_badge"), rect, prescriptionPositionTooltip(position),
                           tile_.accent, QStringLiteral("Termin im Rezept"), prescriptionPositionHelpText(position)});
  }

  // The status circle or, for an online request with a decision action,
  // its two buttons, right-aligned in `strip`.
  void statusControl(const QRectF& strip) {
    // The control shrinks with its strip and is centred in its height: a strip 30 high gives a
    // circle of 24 that starts 3 below its top.
    const double size = std::min({kButton, strip.height(), strip.width()});
    if (size <= 0) return;
    const double y = strip.top() + (strip.height() - size) / 2;
    // Both conditions are needed. A requested appointment without a decision action falls through
    // to the ordinary status circle.
    if (a_.status == QStringLiteral("requested") && in_.hasRequestDecision) {
      // An appointment that has no id yet cannot be looked up and so counts as not busy. Both
      // buttons share the flag: while one decision is running, neither can be tapped.
      const bool busy = a_.id && in_.busyIds.contains(*a_.id);
      // Two buttons and a gap of 4 have to share the width: a strip 40 wide gives 18 each, with
      // decline starting 40 and accept 18 from the right edge. The side strip of the large layout,
      // 24 wide, leaves 10 each.
      const double each = std::min(size, (strip.width() - 4) / 2);
      const auto button = [&](const char* key, ui::IconGlyph glyph, const char* tooltip, double x) {
        TileCircleButton b;
        b.key = QString::fromLatin1(key);
        b.rect = QRectF(x, y, each, each);
        b.icon = glyph;
        b.iconColor = kRequestRed;
        b.background = QColor(Qt::white);
        b.busy = busy;
        b.spinnerColor = kRequestRed;
        b.tappable = !busy;
        b.tooltip = QString::fromUtf8(tooltip);
        return b;
      };
      const double right = strip.right();
      body_.buttons.append(button("appointment_request_decline", kDeclineGlyph, "Terminanfrage ablehnen",
                                  right - 2 * each - 4));
      body_.buttons.append(button("appointment_request_accept", kAcceptGlyph, "Termin bestätigen", right - each));
      return;
    }
    const StatusCircleLook look =
        statusCircleLook(in_.item, StatusCircleFacts{in_.hasStatusTap, in_.now, in_.busyIds, in_.billedPrescriptionIds});
    TileCircleButton b;
    b.key = QStringLiteral("status_circle");
    b.rect = QRectF(strip.right() - size, y, size, size);
    if (look.icon) b.icon = ui::IconGlyph{*look.icon};
    b.iconColor = look.iconColor == StatusCircleIconColor::white ? QColor(Qt::white) : ui::onPrimaryColor(nullptr);
    switch (look.background) {
      case StatusCircleBackground::whiteTranslucent: b.background = QColor(255, 255, 255, 75); break;
      case StatusCircleBackground::error: b.background = ui::errorColor(nullptr); break;
      // Leaves the background at the button's own default.
      case StatusCircleBackground::buttonDefault: break;
    }
    b.busy = look.busy;
    b.spinnerColor = Qt::white;
    // A circle without a tap action is still drawn and keeps its tooltip and help text.
    b.tappable = in_.hasStatusTap && !look.busy;
    b.tooltip = look.label;
    b.helpName = QStringLiteral("Status-Kreis");
    b.helpText = statusCircleHelpText(look.label);
    body_.buttons.append(b);
  }

  void large() {
    body_.kind = TileBodyKind::large;
    QRectF area = inner();
    std::optional<QRectF> strip;
    if (tile_.statusCircle) {
      // The strip goes below the text from an area height of 40, which leaves at least 14 for the
      // text; a lower area has it at the right edge instead. Without a corner row that means a
      // tile 44 high, with one 62.
      if (area.height() >= kButton + 16) {
        strip = QRectF(area.left(), area.bottom() - kButton, area.width(), kButton);
        area.setBottom(area.bottom() - kButton - 2);
      } else {
        strip = QRectF(area.right() - kButton, area.top(), kButton, area.height());
        area.setRight(area.right() - kButton - 2);
      }
    }
    // The circle's share is taken off wherever the strip sits, so a tile with a circle has to be
    // 76 high for the time row, one without it 46.
    const double height = tile_.rect.height() - (tile_.statusCircle ? kCircleStrip : 0);
    const bool timeRow = height >= 46 && area.width() > 60;
    const bool hasRoom = in_.item.room.has_value();
    const bool hasPosition = in_.item.unitPosition.has_value();
    // A position alone earns a row only where the time row fits too; next to a room it simply
    // joins the room's row.
    const bool secondRow = hasRoom || (hasPosition && timeRow);
    // With both rows present the name keeps a single line below a height of 72, so that they do
    // not push each other out of the area.
    const int wantedLines = timeRow && secondRow && height < 72 ? 1 : tile_.nameLines;
    TileBodyText name = nameText(AppointmentNameVariant::full, nameLinesFor(area, wantedLines), area);
    const double rowHeight = 14;
    const QList<double> tops = nameAndRows(name, area, int(secondRow) + int(timeRow), rowHeight);
    int next = 0;
    if (secondRow) {
      QList<RowPart> parts;
      int shrinkable = -1;
      if (hasRoom) {
        parts.append(glyphPart(QString(), kRoomGlyph, 11, kGlyphGap));
        parts.append(textPart(in_.item.room->name, 10, area.width()));
        // The index of the room's name, right after its glyph. The name gives up width so that the
        // position beside it stays whole.
        shrinkable = 1;
        if (hasPosition) parts.last().gapAfter = 6;
      }
      if (hasPosition) parts.append(positionParts(true, area.width()));
      row(parts, area, tops[next], rowHeight, shrinkable);
      if (hasPosition) {
        // Relies on `row` having just appended the position's glyph and text as the last ones, so
        // this has to happen before the time row is added.
        const QRectF start = body_.glyphs.last().rect, end = body_.texts.last().rect;
        addPositionTooltip(start.united(end).adjusted(-2, -2, 2, 2));
      }
      ++next;
    }
    if (timeRow) {
      QList<RowPart> parts;
      if (area.width() >= 96) parts.append(glyphPart(QStringLiteral("appointment_time_icon"), kClockGlyph, 11, kGlyphGap));
      parts.append(timeRangePart(formatTime(a_.start) + QStringLiteral(" – ") + formatTime(a_.end), formatTime(a_.start),
                                 area.width()));
      // The range is the last part with or without the clock glyph, which appears only from a
      // width of 96.
      row(parts, area, tops[next], rowHeight, parts.size() - 1);
    }
    if (strip) statusControl(*strip);
  }

  void medium() {
    body_.kind = TileBodyKind::medium;
    QRectF area = inner();
    const double height = tile_.rect.height();
    // Below 56 the circle is dropped and the text gets the whole height.
    const bool circle = tile_.statusCircle && height >= 56;
    const double remaining = circle ? height - kCircleStrip : height;
    std::optional<QRectF> strip;
    if (circle) {
      // Measured from the tile's bottom edge, not from the padded area, so the strip includes the
      // bottom padding.
      strip = QRectF(area.left(), tile_.rect.bottom() - kCircleStrip, area.width(), kCircleStrip);
      area.setBottom(strip->top());
    }
    TileBodyText name = nameText(AppointmentNameVariant::short_, nameLinesFor(area, tile_.nameLines), area);
    // With the circle's 30 taken off, the position needs a tile 90 high and the times 76; without
    // a circle, 60 and 46 are enough.
    const bool position = in_.item.unitPosition && remaining >= 60;
    const bool times = remaining >= 46;
    const double rowHeight = 13;
    const QList<double> tops = nameAndRows(name, area, int(position) + int(times), rowHeight);
    int next = 0;
    if (position) {
      row(positionParts(false, area.width()), area, tops[next++], rowHeight, 0);
      // The position has no glyph in this layout, so its text alone is the region. It is the last
      // text only until the times are added.
      addPositionTooltip(body_.texts.last().rect.adjusted(-2, -2, 2, 2));
    }
    if (times) {
      row({timeRangePart(shortClock(a_.start) + QStringLiteral("–") + shortClock(a_.end), shortClock(a_.start),
                         area.width())},
          area,
          tops[next], rowHeight, 0);
    }
    if (strip) statusControl(*strip);
  }

  void small() {
    body_.kind = TileBodyKind::small;
    QRectF area = inner();
    TileBodyText name = nameText(AppointmentNameVariant::initials, 1, area, false);
    if (tile_.statusCircle) {
      // In an area lower than the button, the strip starts at the area's top and takes its height,
      // so the circle shrinks instead of leaving the area.
      const QRectF strip(area.left(), std::max(area.top(), area.bottom() - kButton), area.width(),
                         std::min(kButton, area.height()));
      // The name above the circle where both fit, else at the top.
      if (area.height() >= name.rect.height() + kButton + 2) {
        area.setBottom(strip.top() - 2);
        // The area now ends 2 above the strip, so the name is centred in the space over the
        // circle.
        name.rect.moveTop(column(area, {name.rect.height()})[0]);
      } else {
        name.rect.moveTop(area.top());
      }
      body_.texts.append(name);
      statusControl(strip);
      return;
    }
    name.rect.moveTop(column(area, {name.rect.height()})[0]);
    body_.texts.append(name);
  }

  void tiny() {
    body_.kind = TileBodyKind::tiny;
    // Uses a padding of 1 and not `inner`, so no corner row is kept free, and no status control is
    // added at this size.
    const QRectF area = tile_.rect.adjusted(1, 1, -1, -1);
    TileBodyText name = nameText(AppointmentNameVariant::initialsStacked, 2, area, false);
    name.rect.moveTop(column(area, {name.rect.height()})[0]);
    body_.texts.append(name);
  }

  void freeSlot() {
    body_.kind = TileBodyKind::freeSlot;
    const QRectF r = tile_.rect;
    // A note of nothing but spaces counts as none and gets the default label.
    const QString note = a_.note.value_or(QString()).trimmed();
    const QString label = note.isEmpty() ? QStringLiteral("Freier Termin") : note;
    const bool shown = r.height() >= 18;
    const bool times = r.height() >= 48 && r.width() > 60;
    // Tells whether the label cannot be read in full on the tile. In a tile lower than 18 no text
    // is drawn at all, which counts as cut from the start.
    bool cut = !shown;
    if (shown) {
      TileBodyText text;
      text.font = roboto(11, 600);
      text.color = tile_.accent;
      const QRectF area = r.adjusted(4, 2, -4, -2);
      const FittedLines fitted = fitTextLines(label, text.font, r.width() - 8, r.height() >= 64 ? 2 : 1);
      cut = fitted.cut;
      text.lines = fitted.lines;
      const double lineHeight = lineHeightOf(text.font);
      QList<double> heights{lineHeight * text.lines.size()};
      // The label's height follows its fitted lines, at most two from a tile height of 64, and the
      // time row is added below it before the column is centred.
      if (times) heights.append(13);
      const QList<double> tops = column(area, heights);
      text.rect = QRectF(area.left(), tops[0], area.width(), heights[0]);
      body_.texts.append(text);
      if (times) {
        TileBodyText time = timeRangeText(formatTime(a_.start) + QStringLiteral(" – ") + formatTime(a_.end),
                                          formatTime(a_.start), area.width());
        time.color = tile_.accent;
        // Replaces the fitted box with the full width of the area, so the time has the same left
        // and right edges as the label.
        time.rect = QRectF(area.left(), tops[1], area.width(), heights[1]);
        // In a tile too narrow even for the start time, the text has no lines and is left out,
        // though its row stays reserved in the column.
        if (!time.lines.isEmpty()) body_.texts.append(time);
      }
    }
    // The region is the whole tile and carries the full label; a label that is shown uncut needs
    // no tooltip.
    if (cut) body_.tooltips.append(TileTooltipRegion{QStringLiteral("free_slot_label"), r, label, tile_.accent, QString(), QString()});
  }

  const AppointmentTileInputs& in_;
  const AppointmentTileModel& tile_;
  const Appointment& a_;
  // The theme's colour for content on the secondary colour, which need not be white despite the
  // name.
  QColor white_;
  ui::TextStyle nameStyle_;
  TileBody body_;
};

}  // namespace

// Tests the rectangle, so the corners outside the drawn circle count as well. Busy buttons are
// found too; the caller has to look at `tappable`. The pointer refers into this body's list and is
// valid only as long as that list is unchanged.
const TileCircleButton* TileBody::buttonAt(const QPointF& position) const {
  for (const TileCircleButton& b : buttons) {
    if (b.rect.contains(position)) return &b;
  }
  return nullptr;
}

TileBody buildTileBody(const AppointmentTileInputs& inputs, const AppointmentTileModel& tile) {
  return BodyBuilder(inputs, tile).build();
}

}  // namespace tolvane
