/*
 * Lays out a tree of blocks in points and paints the result as the pages of a PDF. A parent hands
 * a range of permitted sizes down to its children; what comes back up is a size and a function
 * that paints at a given position. The flow places the blocks of a run from top to bottom and asks
 * a block to divide itself when the rest of the page is too short for it. Because a footer may
 * depend on the page count, the flow can run again before anything is painted. Painting then uses
 * the stored layouts as they are and finally rewrites the page boxes in the finished bytes.
 */
#include "documents/PdfEngine.h"

#include "core/QrMatrix.h"

#include <QBuffer>
#include <QFont>
#include <QFontInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <tuple>

namespace tolvane::documents {

namespace pdfdetail {

// Marks a direction without a limit. boundedW and boundedH test for it, and sizes that would fill
// the room fall back to a natural size where it is set.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Rounding slack when a measured height is compared with the room left.
constexpr double kSlack = 1e-6;

// The range of sizes a parent permits, in points. Left at its defaults it permits everything.
struct Constraints {
  double minW = 0, maxW = kInf, minH = 0, maxH = kInf;

  static Constraints tight(double w, double h) { return {w, w, h, h}; }
  // Drops the lower limits but keeps the upper ones, so that a child may be smaller than its
  // parent and can then be moved about inside it.
  Constraints loosened() const { return {0, maxW, 0, maxH}; }
  bool boundedW() const { return std::isfinite(maxW); }
  bool boundedH() const { return std::isfinite(maxH); }
  // The lower limit is applied last and so wins when the two contradict each other: with minW 100
  // and maxW 50, a width of 70 becomes 100.
  double clampW(double w) const { return std::max(minW, std::min(w, maxW)); }
  double clampH(double h) const { return std::max(minH, std::min(h, maxH)); }
  QSizeF constrain(const QSizeF& s) const { return {clampW(s.width()), clampH(s.height())}; }
  // Takes a padding off both limits. An infinite limit stays infinite, and nothing drops below
  // zero: with 20 pt on either side, maxW 500 becomes 460 and maxW 30 becomes 0.
  Constraints deflated(const QMarginsF& m) const {
    const double h = m.left() + m.right(), v = m.top() + m.bottom();
    return {std::max(0.0, minW - h), std::max(0.0, maxW - h), std::max(0.0, minH - v), std::max(0.0, maxH - v)};
  }
};

using PaintAt = std::function<void(QPainter&, QPointF)>;

// The outcome of one layout. The paint function holds copies or shared pointers of what it draws,
// including the layouts of child blocks, so painting does not measure anything again.
struct Laid {
  QSizeF size;
  PaintAt paint;  // may be empty
};

using Split = std::optional<std::pair<PdfBlock, PdfBlock>>;

// Base of the blocks. layout and split are const and may run several times on one node with
// different limits (a stretched row, a repeated flow), so a node must not remember anything from
// an earlier call.
class Node {
 public:
  virtual ~Node() = default;
  virtual Laid layout(const Constraints& c) const = 0;
  // A first part that fits into `height` and the rest, when the block does
  // not fit whole and can be divided there (none when it fits); `force`
  // asks for a division even of blocks that prefer to stay whole, and for
  // at least one piece (the page is empty).
  virtual Split split(const Constraints&, double, bool) const { return std::nullopt; }
  // In a row or column: the share of the free room (0: none).
  virtual int flex() const { return 0; }
  // Whether the share is also the least size the child may take. Otherwise it is just the upper
  // limit, and the child may stay smaller.
  virtual bool fillsFlex() const { return true; }
};

// The check is needed because a Laid without content, such as that of an empty block or a missing
// table cell, carries no function, and calling an empty std::function throws.
void paintChild(const Laid& laid, QPainter& p, QPointF at) {
  if (laid.paint) laid.paint(p, at);
}

// Takes the smallest size permitted: nothing under loose limits, the full size under tight ones.
class EmptyNode : public Node {
 public:
  Laid layout(const Constraints& c) const override { return {c.constrain({0, 0}), {}}; }
};

// ---- text

// Text is laid out in the pixels of Qt's default resolution (the screen's
// logical dpi) and drawn scaled to points. Laid out for a 72 dpi device
// instead, Qt drops absolute letter spacing (it scales it by the whole
// number of times the device's dpi holds the default).
double pointsPerLayoutPixel() {
  // 72 points are one inch, so the pixel size Qt resolves for this font is the dpi itself. At 96
  // dpi a layout pixel is 72 / 96 = 0.75 points.
  QFont probe;
  probe.setPointSizeF(72);
  const int dpi = QFontInfo(probe).pixelSize();
  return dpi > 0 ? 72.0 / dpi : 1.0;
}

// DejaVu Sans stands in for a family the process does not have (and for
// the glyphs a font lacks).
QFont fontOf(const PdfTextStyle& style, double scale, double pointsPerPixel) {
  QFont font(style.font.family);
  font.setFamilies({style.font.family, QStringLiteral("DejaVu Sans")});
  font.setWeight(QFont::Weight(style.font.weight));
  font.setItalic(style.font.italic);
  // Qt ignores a point size of zero or less and would keep its default size, hence the floor.
  font.setPointSizeF(std::max(0.1, style.size * scale));
  // The spacing is given in points but the font wants layout pixels: 1.5 pt at 0.75 points per
  // pixel become 2 pixels.
  if (style.letterSpacing)
    font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing * scale / pointsPerPixel);
  font.setUnderline(style.decoration == PdfTextDecoration::underline);
  font.setStrikeOut(style.decoration == PdfTextDecoration::lineThrough);
  // Hinting would fit the glyphs to the pixel grid of the layout resolution, which means nothing
  // once the text is scaled to points.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Styled spans set as one running text. layout, split and the search for a fitting scale all go
// through build, so they break the lines by the same rules.
class TextNode : public Node {
 public:
  TextNode(QList<PdfSpan> spans, PdfTextOptions options) : spans_(std::move(spans)), options_(options) {
    // At least one span must exist, since the methods below read spans_.first() without asking.
    if (spans_.isEmpty()) spans_.append(PdfSpan{});
  }

  Laid layout(const Constraints& c) const override {
    const double k = pointsPerLayoutPixel();
    double scale = 1;
    Built built = build(c.maxW, scale, k);
    // Halves the range between 0.05 and 1 twelve times, which leaves an interval of about 0.0002.
    // The lower end is used because it was itself found to fit; if no tried scale fits, it is
    // still 0.05. Each try sets the text anew, as line breaks change with the font size.
    if (options_.scaleDownToFit && !fits(built, c.maxW)) {
      double low = 0.05, high = 1;
      for (int i = 0; i < 12; ++i) {
        const double mid = (low + high) / 2;
        if (fits(build(c.maxW, mid, k), c.maxW))
          low = mid;
        else
          high = mid;
      }
      scale = low;
      built = build(c.maxW, scale, k);
    }
    const QSizeF size = c.constrain({built.width, built.height});
    // The lines placed by the alignment within the block's width.
    for (int i = 0; i < built.layout->lineCount(); ++i) {
      QTextLine line = built.layout->lineAt(i);
      // Both terms are in layout pixels, hence the division by k. A line wider than the block
      // gives a negative value: aligned right it begins left of the block, centred it overhangs on
      // both sides.
      const double free = size.width() / k - line.naturalTextWidth();
      const double x = options_.align == PdfTextAlign::right    ? free
                       : options_.align == PdfTextAlign::center ? free / 2
                                                                : 0;
      line.setPosition(QPointF(x, line.position().y()));
    }
    // A QTextLayout cannot be copied but a std::function must be copyable, so the closure shares
    // the layout.
    const std::shared_ptr<QTextLayout> layout = built.layout;
    // The pen colours text that has no format ranges. Where build has set ranges, the foreground
    // of each range takes its place.
    const QColor color = spans_.first().style.color;
    const bool clip = options_.clip;
    return {size, [layout, color, clip, size, k](QPainter& p, QPointF at) {
              p.save();
              // The clip is set before the painter is moved and scaled, because its rectangle is
              // in the points of the surrounding coordinates.
              if (clip) p.setClipRect(QRectF(at, size), Qt::IntersectClip);
              p.translate(at);
              p.scale(k, k);
              p.setPen(color);
              layout->draw(&p, QPointF(0, 0));
              p.restore();
            }};
  }

  // Divides between two lines: the lines that fit stay, the rest of the
  // text goes on (a text with a line limit or fitted to its width stays whole).
  Split split(const Constraints& c, double height, bool force) const override {
    if (options_.maxLines > 0 || options_.scaleDownToFit) return std::nullopt;
    const double k = pointsPerLayoutPixel();
    // Scale 1 is right here, since texts that may be scaled down have already been turned away.
    const Built built = build(c.maxW, 1, k);
    const int lines = built.layout->lineCount();
    int fitting = 0;
    while (fitting < lines) {
      const QTextLine line = built.layout->lineAt(fitting);
      // Compares the lower edge of the line in points. The line's position already contains the
      // spacing above it.
      if ((line.position().y() + line.ascent() + line.descent()) * k > height + kSlack) break;
      ++fitting;
    }
    // Taking one line even when it is too tall makes sure that an empty page uses up some text;
    // otherwise the same text would come back unchanged on the next page.
    if (fitting == 0 && force) fitting = 1;
    // Without a fitting line the text moves on whole, and with all lines fitting there is nothing
    // to divide.
    if (fitting == 0 || fitting >= lines) return std::nullopt;
    // A position in the joined text of the spans. It can be applied to the spans directly because
    // build replaces a line break by exactly one character.
    const int cut = built.layout->lineAt(fitting).textStart();
    QList<PdfSpan> head, tail;
    int start = 0;
    // Hands the spans out to both sides and cuts the one that straddles the position. With "Hello
    // " and "big world" and a cut at 10, the head gets "Hello " and "big " and the tail gets
    // "world", each piece in its own style.
    for (const PdfSpan& span : spans_) {
      const int end = start + int(span.text.size());
      if (start < cut) head.append(PdfSpan{span.text.left(std::min(end, cut) - start), span.style});
      if (end > cut) tail.append(PdfSpan{span.text.mid(std::max(0, cut - start)), span.style});
      start = end;
    }
    return std::pair{PdfBlock(std::make_shared<TextNode>(head, options_)),
                     PdfBlock(std::make_shared<TextNode>(tail, options_))};
  }

 private:
  // A text set once. The sizes are in points, while the positions inside the layout stay in layout
  // pixels.
  struct Built {
    std::shared_ptr<QTextLayout> layout;
    double width = 0;
    double height = 0;
    double widest = 0;     // of the lines, before any limit
    bool dropped = false;  // lines left out by maxLines
  };

  // A single span is fully described by the layout's font and the pen. Ranges are needed when
  // styles can differ, or when the underline has a colour other than the text, which the pen alone
  // cannot express.
  static bool needsFormats(const QList<PdfSpan>& spans) {
    if (spans.size() > 1) return true;
    const PdfTextStyle& s = spans.first().style;
    return s.decoration == PdfTextDecoration::underline && s.decorationColor.isValid() &&
           s.decorationColor != s.color;
  }

  // In points; the layout itself in layout pixels of `k` points each.
  Built build(double maxWidth, double scale, double k) const {
    QString text;
    QList<QTextLayout::FormatRange> ranges;
    double lineSpacing = 0;
    for (const PdfSpan& span : spans_) {
      // Works on a copy, so the span keeps its own line breaks for a later split.
      QString part = span.text;
      // A line break of the text starts a new line of the block.
      part.replace(QLatin1Char('\n'), QChar::LineSeparator);
      QTextLayout::FormatRange range;
      range.start = int(text.size());
      range.length = int(part.size());
      // All font properties are set, so that one left at its default in this span does not fall
      // back to the layout's font, which is that of the first span.
      range.format.setFont(fontOf(span.style, scale, k), QTextCharFormat::FontPropertiesAll);
      range.format.setForeground(span.style.color);
      if (span.style.decorationColor.isValid()) range.format.setUnderlineColor(span.style.decorationColor);
      ranges.append(range);
      text += part;
      // The largest spacing of the spans applies between all lines, whichever spans a line
      // contains.
      lineSpacing = std::max(lineSpacing, span.style.lineSpacing * scale / k);
    }
    Built b;
    b.layout = std::make_shared<QTextLayout>(text, fontOf(spans_.first().style, scale, k));
    QTextOption option;
    option.setWrapMode(options_.softWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Design metrics keep the widths free of rounding to device pixels, so that the breaks suit
    // the scaled output.
    option.setUseDesignMetrics(true);
    b.layout->setTextOption(option);
    if (needsFormats(spans_)) b.layout->setFormats(ranges);
    // Text without wrapping or without a width limit gets a line so wide that just its own line
    // breaks end a line.
    const double lineWidth = options_.softWrap && std::isfinite(maxWidth) ? std::max(0.0, maxWidth) / k : 1e7;
    double y = 0;
    int count = 0;
    b.layout->beginLayout();
    for (;;) {
      // Tested before createLine, because a further line would already belong to the layout and be
      // drawn. If the last permitted line covers positions 20 to 34 of a 40 character text, it
      // ends at 35 and the text counts as cut short.
      if (options_.maxLines > 0 && count == options_.maxLines) {
        // Whether anything is left for a further line.
        b.dropped = count > 0 && b.layout->lineAt(count - 1).textStart() + b.layout->lineAt(count - 1).textLength() <
                                     text.size();
        break;
      }
      QTextLine line = b.layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      // Spacing goes between lines and not above the first or below the last: three lines of 12
      // with a spacing of 2 are 40 high.
      if (count > 0) y += lineSpacing;
      line.setPosition(QPointF(0, y));
      // Ascent and descent as they are (height() rounds up to whole pixels).
      y += line.ascent() + line.descent();
      // The natural width is measured instead of the width given to the line, so that a short text
      // yields a narrow block.
      b.widest = std::max(b.widest, line.naturalTextWidth());
      ++count;
    }
    b.layout->endLayout();
    b.widest *= k;
    b.width = b.widest;
    b.height = y * k;
    return b;
  }

  // Text cut off by the line limit does not fit either, so scaling down goes on until it fits into
  // the permitted lines. The small tolerance absorbs rounding from the conversion between pixels
  // and points.
  bool fits(const Built& b, double maxWidth) const {
    if (b.dropped) return false;
    return !std::isfinite(maxWidth) || b.widest <= maxWidth + 0.01;
  }

  QList<PdfSpan> spans_;
  PdfTextOptions options_;
};

// ---- image

class ImageNode : public Node {
 public:
  ImageNode(QImage image, std::optional<double> w, std::optional<double> h, PdfAlignment a, bool lossless)
      : image_(std::move(image)), width_(w), height_(h), alignment_(a), lossless_(lossless) {}

  // The size depends on what was given. For a picture of 800 x 400 in a width of 500: a height of
  // 100 alone gives a block of 500 x 100 with the picture drawn 200 x 100 in it; a width of 300
  // alone gives 300 x 150; with neither, pixels count as points and the excess width is scaled
  // down to 500 x 250.
  Laid layout(const Constraints& c) const override {
    // A null image counts as square, which avoids dividing by zero. It still takes up its room but
    // paints nothing.
    const double aspect = image_.isNull() || image_.height() == 0 ? 1.0 : double(image_.width()) / image_.height();
    double w = 0, h = 0;
    if (width_ && height_) {
      w = *width_;
      h = *height_;
    } else if (height_) {
      h = *height_;
      w = c.boundedW() ? c.maxW : h * aspect;
    } else if (width_) {
      w = *width_;
      h = w / aspect;
    } else {
      w = image_.width();
      h = image_.height();
      if (c.boundedW() && w > c.maxW) {
        w = c.maxW;
        h = w / aspect;
      }
    }
    const QSizeF size = c.constrain({w, h});
    // A size of the right proportions, enlarged to the biggest one that fits the block. The
    // picture is thus not distorted, even when both sides were given or the limits changed the
    // size.
    QSizeF fitted(aspect, 1.0);
    fitted.scale(size, Qt::KeepAspectRatio);
    // Maps -1 to the left or top edge, 0 to the middle and 1 to the far edge: with 300 pt free, an
    // x of 0 shifts the picture by 150.
    const QPointF offset((size.width() - fitted.width()) * (alignment_.x + 1) / 2,
                         (size.height() - fitted.height()) * (alignment_.y + 1) / 2);
    const QImage image = image_;
    const bool lossless = lossless_;
    return {size, [image, offset, fitted, lossless](QPainter& p, QPointF at) {
              if (image.isNull()) return;
              p.save();
              p.setRenderHint(QPainter::SmoothPixmapTransform);
              // Without this hint Qt may compress pictures in a PDF as JPEG, which blurs sharp
              // edges.
              p.setRenderHint(QPainter::LosslessImageRendering, lossless);
              p.drawImage(QRectF(at + offset, fitted), image);
              p.restore();
            }};
  }

 private:
  QImage image_;
  std::optional<double> width_, height_;
  PdfAlignment alignment_;
  bool lossless_ = false;
};

// ---- boxes

void paintDecoration(QPainter& p, const QRectF& r, const PdfDecoration& d) {
  const bool anyBorder = d.border.top.width > 0 || d.border.right.width > 0 || d.border.bottom.width > 0 ||
                         d.border.left.width > 0;
  // A colour that is not valid means no fill, so a plain box leaves the painter untouched.
  if (!d.fill.isValid() && !anyBorder) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (d.fill.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(d.fill);
    if (d.radius > 0)
      p.drawRoundedRect(r, d.radius, d.radius);
    else
      p.drawRect(r);
  }
  if (anyBorder) {
    // A rounded border is a single stroke and so needs one width and one colour for all sides.
    // Other borders are drawn as four straight strips, even when the fill has rounded corners.
    if (d.radius > 0 && d.border.isUniform()) {
      const double w = d.border.top.width;
      p.setPen(QPen(d.border.top.color, w));
      p.setBrush(Qt::NoBrush);
      // A stroke lies centred on its path, so the path is moved in by half the width to keep the
      // border inside the box. A width of 2 and a radius of 6 give a path 1 pt further in with a
      // radius of 5.
      const QRectF inner = r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
      const double radius = std::max(0.0, d.radius - w / 2);
      p.drawRoundedRect(inner, radius, radius);
    } else {
      p.setPen(Qt::NoPen);
      const PdfBorder& b = d.border;
      if (b.top.width > 0) p.fillRect(QRectF(r.left(), r.top(), r.width(), b.top.width), b.top.color);
      if (b.bottom.width > 0)
        p.fillRect(QRectF(r.left(), r.bottom() - b.bottom.width, r.width(), b.bottom.width), b.bottom.color);
      // The side strips run the full height and are painted last, so their colour wins in the
      // corners.
      if (b.left.width > 0) p.fillRect(QRectF(r.left(), r.top(), b.left.width, r.height()), b.left.color);
      if (b.right.width > 0)
        p.fillRect(QRectF(r.right() - b.right.width, r.top(), b.right.width, r.height()), b.right.color);
    }
  }
  p.restore();
}

// One box for padding, fixed sizes, fill, border and placement. Its size is settled first, from
// the options and the child, and the child is placed within it afterwards.
class BoxNode : public Node {
 public:
  BoxNode(PdfBoxOptions options, std::optional<PdfBlock> child) : o_(std::move(options)), child_(std::move(child)) {}

  Laid layout(const Constraints& c) const override {
    Constraints inner = c;
    // A wanted size is a wish within the limits of the parent: a box of 600 in a room of 500
    // becomes 500 wide.
    if (o_.width) inner.minW = inner.maxW = c.clampW(*o_.width);
    if (o_.height) inner.minH = inner.maxH = c.clampH(*o_.height);
    // The least height yields to the upper limit: 50 wanted where 30 are permitted gives 30.
    if (o_.minHeight) inner.minH = std::min(std::max(inner.minH, *o_.minHeight), inner.maxH);
    const QMarginsF& pad = o_.padding;
    const double padW = pad.left() + pad.right(), padH = pad.top() + pad.bottom();
    QSizeF size;
    Laid child;
    QPointF childAt;
    if (child_) {
      Constraints cc = inner.deflated(pad);
      // With the lower limits kept, the child would have to fill the box and there would be no
      // free room to align it in.
      if (o_.alignment) cc = cc.loosened();
      child = child_->node().layout(cc);
      double w = child.size.width() + padW, h = child.size.height() + padH;
      // An aligned box takes all the room it has in a limited direction, since alignment needs
      // space. In a direction without a limit, such as the height on a page, it stays as large as
      // child and padding.
      if (o_.alignment) {
        if (inner.boundedW()) w = inner.maxW;
        if (inner.boundedH()) h = inner.maxH;
      }
      size = inner.constrain({w, h});
      const PdfAlignment a = o_.alignment.value_or(PdfAlignment::topLeft());
      // In a box 200 wide with 10 of padding on either side, a child of 80 leaves 100 free;
      // centred, it begins at 10 + 50 = 60.
      const double freeW = size.width() - padW - child.size.width();
      const double freeH = size.height() - padH - child.size.height();
      childAt = QPointF(pad.left() + freeW * (a.x + 1) / 2, pad.top() + freeH * (a.y + 1) / 2);
    } else {
      // Without a child the box takes the room it is given.
      size = inner.constrain({inner.boundedW() ? inner.maxW : padW, inner.boundedH() ? inner.maxH : padH});
    }
    const PdfDecoration decoration = o_.decoration;
    return {size, [decoration, child, childAt, size](QPainter& p, QPointF at) {
              paintDecoration(p, QRectF(at, size), decoration);
              paintChild(child, p, at + childAt);
            }};
  }

 private:
  PdfBoxOptions o_;
  std::optional<PdfBlock> child_;
};

// ---- rows and columns

class FlexChildNode : public Node {
 public:
  // A flex of zero marks an ordinary child in FlexNode, so smaller values are raised to 1.
  FlexChildNode(PdfBlock child, int flex, bool fills) : child_(std::move(child)), flex_(std::max(1, flex)), fills_(fills) {}
  Laid layout(const Constraints& c) const override { return child_.node().layout(c); }
  // Passed on, so that a flexible child does not keep a column from being divided inside it.
  Split split(const Constraints& c, double height, bool force) const override {
    return child_.node().split(c, height, force);
  }
  int flex() const override { return flex_; }
  bool fillsFlex() const override { return fills_; }

 private:
  PdfBlock child_;
  int flex_;
  bool fills_;
};

// Rows and columns share this code. The main axis is the one the children follow each other on,
// the cross axis the other one; horizontal_ decides which is which.
class FlexNode : public Node {
 public:
  FlexNode(QList<PdfBlock> children, PdfFlexOptions options, bool horizontal)
      : children_(std::move(children)), o_(options), horizontal_(horizontal) {}

  // Works in passes that depend on each other: children without flex first, then the flexible ones
  // in the room left over, then if needed a second layout for stretching, and last the offsets.
  Laid layout(const Constraints& c) const override {
    const double mainMax = horizontal_ ? c.maxW : c.maxH;
    const double mainMin = horizontal_ ? c.minW : c.minH;
    const double crossMax = horizontal_ ? c.maxH : c.maxW;
    const double crossMin = horizontal_ ? c.minH : c.minW;
    const bool boundedMain = std::isfinite(mainMax);
    const bool boundedCross = std::isfinite(crossMax);
    const bool stretch = o_.cross == PdfCrossAxis::stretch;
    const auto make = [&](double mainLo, double mainHi, double crossLo, double crossHi) {
      return horizontal_ ? Constraints{mainLo, mainHi, crossLo, crossHi} : Constraints{crossLo, crossHi, mainLo, mainHi};
    };
    const auto mainOf = [&](const QSizeF& s) { return horizontal_ ? s.width() : s.height(); };
    const auto crossOf = [&](const QSizeF& s) { return horizontal_ ? s.height() : s.width(); };
    // With equal lower and upper limits the child has to fill the cross axis.
    const double crossLo = stretch && boundedCross ? crossMax : 0;

    QList<Laid> laid(children_.size());
    double used = 0;
    int totalFlex = 0;
    for (qsizetype i = 0; i < children_.size(); ++i) {
      const Node& n = children_[i].node();
      // Without a limit there is no free room to share out, so flexible children are then measured
      // like the others.
      if (n.flex() > 0 && boundedMain) {
        totalFlex += n.flex();
        continue;
      }
      // A child may use what those before it have left. In a row of 500, children of 120 and 80
      // leave 300 to the third; once the room is used up, the limit is 0.
      laid[i] = n.layout(make(0, boundedMain ? std::max(0.0, mainMax - used) : kInf, crossLo, crossMax));
      used += mainOf(laid[i].size);
    }
    if (totalFlex > 0) {
      // Fixed before the loop, because used goes on growing in it and later shares would shrink.
      // With 300 free, flex values of 1 and 2 get 100 and 200. What a child that need not fill
      // leaves of its share goes to the main axis alignment below.
      const double free = std::max(0.0, mainMax - used);
      for (qsizetype i = 0; i < children_.size(); ++i) {
        const Node& n = children_[i].node();
        if (n.flex() <= 0) continue;
        const double share = free * n.flex() / totalFlex;
        laid[i] = n.layout(make(n.fillsFlex() ? share : 0, share, crossLo, crossMax));
        used += mainOf(laid[i].size);
      }
    }
    double crossSize = 0;
    for (const Laid& l : laid) crossSize = std::max(crossSize, crossOf(l.size));
    if (stretch && boundedCross) crossSize = crossMax;
    crossSize = std::max(crossMin, std::min(crossSize, crossMax));
    if (stretch && !boundedCross) {
      // Stretched to the tallest (widest) child, measured with the room it had.
      for (qsizetype i = 0; i < children_.size(); ++i) {
        // The length along the main axis is pinned to the one measured before, so the second
        // layout cannot change the sum in used.
        const double m = mainOf(laid[i].size);
        laid[i] = children_[i].node().layout(make(m, m, crossSize, crossSize));
      }
    }
    // Without fillMain, or without a limit, the block is as long as its children. The limits of
    // the parent are applied afterwards.
    double mainSize = o_.fillMain && boundedMain ? mainMax : used;
    mainSize = std::max(mainMin, std::min(mainSize, mainMax));

    // Not below zero, so children that are too long together simply run on from the start instead
    // of being pushed back or overlapped.
    const double remaining = std::max(0.0, mainSize - used);
    const qsizetype n = children_.size();
    double lead = 0, between = 0;
    // With 60 left over and three children: spaceBetween puts 30 between them and nothing at the
    // ends, spaceAround 20 between and 10 at either end, spaceEvenly 15 everywhere.
    switch (o_.main) {
      case PdfMainAxis::start:
        break;
      case PdfMainAxis::end:
        lead = remaining;
        break;
      case PdfMainAxis::center:
        lead = remaining / 2;
        break;
      // A single child stays at the start, and the division by zero is avoided.
      case PdfMainAxis::spaceBetween:
        between = n > 1 ? remaining / double(n - 1) : 0;
        break;
      case PdfMainAxis::spaceAround:
        between = n > 0 ? remaining / double(n) : 0;
        lead = between / 2;
        break;
      case PdfMainAxis::spaceEvenly:
        between = remaining / double(n + 1);
        lead = between;
        break;
    }
    QList<QPointF> offsets;
    double pos = lead;
    for (const Laid& l : laid) {
      const double free = crossSize - crossOf(l.size);
      const double cross = o_.cross == PdfCrossAxis::end ? free : o_.cross == PdfCrossAxis::center ? free / 2 : 0;
      offsets.append(horizontal_ ? QPointF(pos, cross) : QPointF(cross, pos));
      pos += mainOf(l.size) + between;
    }
    const QSizeF size = horizontal_ ? QSizeF(mainSize, crossSize) : QSizeF(crossSize, mainSize);
    return {size, [laid, offsets](QPainter& p, QPointF at) {
              for (qsizetype i = 0; i < laid.size(); ++i) paintChild(laid[i], p, at + offsets[i]);
            }};
  }

  // A column divides between its children, or inside the first child that
  // does not fit.
  Split split(const Constraints& c, double height, bool force) const override {
    // The children of a row stand side by side, so a row is not divided and moves on whole.
    if (horizontal_ || children_.isEmpty()) return std::nullopt;
    const bool stretch = o_.cross == PdfCrossAxis::stretch && c.boundedW();
    // The height is open, so children are measured at their natural height, as on a page. The
    // width limits match those layout uses, or the heights found here would differ from the
    // painted ones.
    const Constraints cc{stretch ? c.maxW : 0, c.maxW, 0, kInf};
    double y = 0;
    for (qsizetype i = 0; i < children_.size(); ++i) {
      const double h = children_[i].node().layout(cc).size.height();
      // Children that fit are counted off. With a height of 250 and children of 100 each, the
      // third is the first that does not fit and has 50 left to divide in.
      if (y + h <= height + kSlack) {
        y += h;
        continue;
      }
      // Children of no height before it count as nothing placed yet.
      const bool nothingBefore = y <= kSlack;
      QList<PdfBlock> head = children_.mid(0, i), tail = children_.mid(i);
      // The force is passed on just while nothing of any height stands before the child. Otherwise
      // the head already holds something, and the child may move to the next page whole.
      if (Split inner = children_[i].node().split(cc, height - y, force && nothingBefore)) {
        head.append(inner->first);
        tail[0] = inner->second;
      } else if (nothingBefore) {
        // A head without visible content would bring the flow no further, so the column reports
        // that it cannot be divided here.
        return std::nullopt;
      }
      // Both parts are columns with the same options, so the rest can be divided again on the next
      // page.
      return std::pair{PdfBlock(std::make_shared<FlexNode>(head, o_, false)),
                       PdfBlock(std::make_shared<FlexNode>(tail, o_, false))};
    }
    return std::nullopt;
  }

 private:
  QList<PdfBlock> children_;
  PdfFlexOptions o_;
  bool horizontal_;
};

// Puts children side by side and begins a new line when the next one no longer fits.
class WrapNode : public Node {
 public:
  WrapNode(QList<PdfBlock> children, double spacing, double runSpacing)
      : children_(std::move(children)), spacing_(spacing), runSpacing_(runSpacing) {}

  Laid layout(const Constraints& c) const override {
    QList<Laid> laid;
    QList<QPointF> offsets;
    double x = 0, y = 0, runHeight = 0, width = 0;
    const Constraints cc{0, c.maxW, 0, kInf};
    for (const PdfBlock& child : children_) {
      Laid l = child.node().layout(cc);
      // The first child of a line stays there even when it is too wide, otherwise an empty line
      // would come before it. With a width of 200 and a spacing of 10, two children of 90 stand at
      // 0 and 100; the third would end at 290 and moves down.
      if (x > 0 && c.boundedW() && x + l.size.width() > c.maxW + kSlack) {
        y += runHeight + runSpacing_;
        x = 0;
        runHeight = 0;
      }
      offsets.append(QPointF(x, y));
      // Taken before the spacing is added, so the gap after the last child does not widen the
      // block.
      width = std::max(width, x + l.size.width());
      x += l.size.width() + spacing_;
      runHeight = std::max(runHeight, l.size.height());
      laid.append(std::move(l));
    }
    const QSizeF size = c.constrain({width, y + runHeight});
    return {size, [laid, offsets](QPainter& p, QPointF at) {
              for (qsizetype i = 0; i < laid.size(); ++i) paintChild(laid[i], p, at + offsets[i]);
            }};
  }

 private:
  QList<PdfBlock> children_;
  double spacing_, runSpacing_;
};

class PainterNode : public Node {
 public:
  PainterNode(std::optional<double> width, double height, PdfPaintFunction paint)
      : width_(width), height_(height), paint_(std::move(paint)) {}

  Laid layout(const Constraints& c) const override {
    // Without a width of its own the drawing takes the full width, or none where the width has no
    // limit.
    const QSizeF size = c.constrain({width_ ? *width_ : (c.boundedW() ? c.maxW : 0), height_});
    const PdfPaintFunction paint = paint_;
    return {size, [paint, size](QPainter& p, QPointF at) {
              if (!paint) return;
              // The function draws from (0, 0) within the given size. Saving the state keeps its
              // pens, brushes and transforms away from the blocks painted later.
              p.save();
              p.translate(at);
              paint(p, size);
              p.restore();
            }};
  }

 private:
  std::optional<double> width_;
  double height_;
  PdfPaintFunction paint_;
};

// Has a type of its own so that the flow can recognise it. The flow looks at the direct entries of
// a run's body; inside another block it is just an empty block.
class PageBreakNode : public EmptyNode {};

// Refuses to be divided on a page that already holds something, so the flow moves it to a new page
// whole. With force, it lets the child divide, because a child taller than a page would otherwise
// be cut off.
class KeepTogetherNode : public Node {
 public:
  explicit KeepTogetherNode(PdfBlock child) : child_(std::move(child)) {}
  Laid layout(const Constraints& c) const override { return child_.node().layout(c); }
  Split split(const Constraints& c, double height, bool force) const override {
    if (!force) return std::nullopt;
    return child_.node().split(c, height, force);
  }

 private:
  PdfBlock child_;
};

// Places children at fixed positions, later ones on top of earlier ones. The size comes from the
// given width and height, not from the children, and nothing clips a child that reaches beyond
// them.
class StackNode : public Node {
 public:
  StackNode(double width, double height, QList<PdfPositioned> children)
      : width_(width), height_(height), children_(std::move(children)) {}

  Laid layout(const Constraints& c) const override {
    const QSizeF size = c.constrain({width_, height_});
    QList<std::pair<Laid, QPointF>> laid;
    laid.reserve(children_.size());
    for (const PdfPositioned& p : children_) {
      // Without a width or height of its own, a child is measured without a limit in that
      // direction, regardless of the size of the stack.
      Constraints inner;
      if (p.width) inner.minW = inner.maxW = std::max(0.0, *p.width);
      if (p.height) inner.minH = inner.maxH = std::max(0.0, *p.height);
      laid.append({p.child.node().layout(inner), p.at});
    }
    return {size, [laid = std::move(laid)](QPainter& p, QPointF at) {
              for (const auto& [child, offset] : laid) paintChild(child, p, at + offset);
            }};
  }

 private:
  double width_, height_;
  QList<PdfPositioned> children_;
};

// ---- tables

class TableNode : public Node {
 public:
  explicit TableNode(PdfTable table) : t_(std::move(table)) {}

  // Rows are measured first, since the height of a row is known only after its tallest cell; the
  // cells are then placed in it.
  Laid layout(const Constraints& c) const override {
    const Measured m = measure(c);
    QList<QList<Laid>> cells;
    QList<QList<QPointF>> cellOffsets;
    double y = 0;
    QList<double> rowTops;
    for (qsizetype r = 0; r < t_.rows.size(); ++r) {
      QList<Laid> row;
      QList<QPointF> offsets;
      double x = 0;
      for (qsizetype col = 0; col < m.widths.size(); ++col) {
        Laid cell;
        // A row with too few cells gets empty ones, and cells beyond the last column are not laid
        // out.
        if (col < t_.rows[r].cells.size()) {
          const Node& node = t_.rows[r].cells[col].node();
          // Filling cells are laid out a second time with the final row height, so that their own
          // background reaches the row's edge. The other alignments reuse the measured layout and
          // move it.
          cell = t_.cellAlignment == PdfCellAlignment::fill
                     ? node.layout(Constraints::tight(m.widths[col], m.heights[r]))
                     : m.cells[r][col];
        }
        const double free = m.heights[r] - cell.size.height();
        const double dy = t_.cellAlignment == PdfCellAlignment::middle   ? free / 2
                          : t_.cellAlignment == PdfCellAlignment::bottom ? free
                                                                         : 0;
        offsets.append(QPointF(x, y + dy));
        row.append(std::move(cell));
        x += m.widths[col];
      }
      rowTops.append(y);
      y += m.heights[r];
      cells.append(std::move(row));
      cellOffsets.append(std::move(offsets));
    }
    const QSizeF size = c.constrain({m.width, y});
    QList<PdfDecoration> decorations;
    for (const PdfTableRow& row : t_.rows) decorations.append(row.decoration);
    const PdfTableBorder border = t_.border;
    const QList<double> widths = m.widths;
    const QList<double> heights = m.heights;
    return {size, [=](QPainter& p, QPointF at) {
              // Row backgrounds come before their cells, and the lines follow after the last row,
              // so that no background covers them.
              for (qsizetype r = 0; r < cells.size(); ++r) {
                paintDecoration(p, QRectF(at + QPointF(0, rowTops[r]), QSizeF(size.width(), heights[r])),
                                decorations[r]);
                for (qsizetype col = 0; col < cells[r].size(); ++col)
                  paintChild(cells[r][col], p, at + cellOffsets[r][col]);
              }
              paintBorders(p, QRectF(at, size), border, rowTops, widths);
            }};
  }

  // Rows are measured only until the page is full.
  Split split(const Constraints& c, double height, bool force) const override {
    const QList<double> widths = columnWidths(c).first;
    const qsizetype header = std::min<qsizetype>(t_.headerRows, t_.rows.size());
    double y = 0;
    // The header rows are repeated on the following pages, so their height is taken off the room
    // first.
    for (qsizetype r = 0; r < header; ++r) y += rowHeight(t_.rows[r], widths);
    qsizetype end = header;
    while (end < t_.rows.size()) {
      const double h = rowHeight(t_.rows[end], widths);
      if (y + h > height + kSlack) break;
      y += h;
      ++end;
    }
    if (end == header) {
      // Not one row fits below the header: only on an empty page is a row
      // taken anyway (else the table would never start).
      if (!force || end >= t_.rows.size()) return std::nullopt;
      // The row is taken although it is too tall for the room, because the next page would offer
      // no more.
      ++end;
    }
    // Nothing is left for a second part, so the table is placed whole.
    if (end >= t_.rows.size()) return std::nullopt;
    PdfTable head = t_, tail = t_;
    head.rows = t_.rows.mid(0, end);
    // The rest begins with the header again. Of ten rows with one header row and a division at 6,
    // the head holds rows 0 to 5 and the tail row 0 and rows 6 to 9.
    tail.rows = t_.rows.mid(0, header) + t_.rows.mid(end);
    return std::pair{PdfBlock(std::make_shared<TableNode>(head)), PdfBlock(std::make_shared<TableNode>(tail))};
  }

 private:
  struct Measured {
    QList<double> widths;
    QList<double> heights;
    QList<QList<Laid>> cells;
    double width = 0;
  };

  std::pair<QList<double>, double> columnWidths(const Constraints& c) const {
    QList<double> widths;
    double fixed = 0, flex = 0, total = 0;
    // Sums up points for the fixed columns and shares for the others; the two are not in the same
    // unit.
    for (const PdfColumnWidth& w : t_.columns) (w.kind == PdfColumnWidth::Kind::fixed ? fixed : flex) += w.value;
    // In a width of 500 with one fixed column of 100, flexible columns of 1 and 3 get 100 and 300.
    // When the fixed columns use up the width, or it has no limit, flexible columns are 0 wide.
    const double free = c.boundedW() ? std::max(0.0, c.maxW - fixed) : 0;
    for (const PdfColumnWidth& w : t_.columns) {
      const double width = w.kind == PdfColumnWidth::Kind::fixed ? w.value : (flex > 0 ? free * w.value / flex : 0);
      widths.append(width);
      total += width;
    }
    return {widths, total};
  }

  // The width of a cell is fixed to its column and the height is open, which gives the natural
  // height that decides the row.
  static QList<Laid> layoutRow(const PdfTableRow& row, const QList<double>& widths) {
    QList<Laid> laid;
    for (qsizetype col = 0; col < widths.size(); ++col) {
      Laid cell;
      if (col < row.cells.size())
        cell = row.cells[col].node().layout(Constraints{widths[col], widths[col], 0, kInf});
      laid.append(std::move(cell));
    }
    return laid;
  }

  // Lets split measure row by row. It must use the same cell layout as measure, or the rows chosen
  // for a page would not match the heights drawn there.
  static double rowHeight(const PdfTableRow& row, const QList<double>& widths) {
    double h = 0;
    for (const Laid& cell : layoutRow(row, widths)) h = std::max(h, cell.size.height());
    return h;
  }

  Measured measure(const Constraints& c) const {
    Measured m;
    std::tie(m.widths, m.width) = columnWidths(c);
    for (const PdfTableRow& row : t_.rows) {
      QList<Laid> laid = layoutRow(row, m.widths);
      double h = 0;
      for (const Laid& cell : laid) h = std::max(h, cell.size.height());
      m.heights.append(h);
      m.cells.append(std::move(laid));
    }
    return m;
  }

  // Lines are centred on the edges, so half of an outer line lies outside the table's rectangle: a
  // 1 pt line at the top covers -0.5 to 0.5.
  static void paintBorders(QPainter& p, const QRectF& r, const PdfTableBorder& b, const QList<double>& rowTops,
                           const QList<double>& widths) {
    const auto horizontal = [&](double y, const PdfBorderSide& s) {
      if (s.width > 0) p.fillRect(QRectF(r.left(), r.top() + y - s.width / 2, r.width(), s.width), s.color);
    };
    const auto vertical = [&](double x, const PdfBorderSide& s) {
      if (s.width > 0) p.fillRect(QRectF(r.left() + x - s.width / 2, r.top(), s.width, r.height()), s.color);
    };
    // Inner lines stand at the top of each row but the first.
    for (qsizetype i = 1; i < rowTops.size(); ++i) horizontal(rowTops[i], b.horizontalInside);
    double x = 0;
    // The argument also moves x on to the right edge of the column. The last column is left out,
    // since its edge belongs to the outer border, which is painted afterwards and covers the ends
    // of the inner lines.
    for (qsizetype i = 0; i + 1 < widths.size(); ++i) vertical(x += widths[i], b.verticalInside);
    horizontal(0, b.top);
    horizontal(r.height(), b.bottom);
    vertical(0, b.left);
    vertical(r.width(), b.right);
  }

  PdfTable t_;
};

}  // namespace pdfdetail

using namespace pdfdetail;

// A default block gets a node as well, so that node() has something to refer to.
PdfBlock::PdfBlock() : node_(std::make_shared<EmptyNode>()) {}

PdfBlock pdfText(const QString& text, const PdfTextStyle& style, const PdfTextOptions& options) {
  return PdfBlock(std::make_shared<TextNode>(QList<PdfSpan>{PdfSpan{text, style}}, options));
}
PdfBlock pdfRichText(const QList<PdfSpan>& spans, const PdfTextOptions& options) {
  return PdfBlock(std::make_shared<TextNode>(spans, options));
}
PdfBlock pdfImage(const QImage& image, std::optional<double> width, std::optional<double> height,
                  PdfAlignment alignment, PdfImageEncoding encoding) {
  return PdfBlock(std::make_shared<ImageNode>(image, width, height, alignment, encoding == PdfImageEncoding::lossless));
}
PdfBlock pdfBox(const PdfBoxOptions& options, std::optional<PdfBlock> child) {
  return PdfBlock(std::make_shared<BoxNode>(options, std::move(child)));
}
PdfBlock pdfPadding(const QMarginsF& padding, const PdfBlock& child) {
  PdfBoxOptions o;
  o.padding = padding;
  return pdfBox(o, child);
}
// Both sizes are set, even when one is 0. A box without a child and without a width would instead
// take the whole width it is offered.
PdfBlock pdfGap(double width, double height) {
  PdfBoxOptions o;
  o.width = width;
  o.height = height;
  return pdfBox(o);
}
PdfBlock pdfRow(const QList<PdfBlock>& children, const PdfFlexOptions& options) {
  return PdfBlock(std::make_shared<FlexNode>(children, options, true));
}
PdfBlock pdfColumn(const QList<PdfBlock>& children, const PdfFlexOptions& options) {
  return PdfBlock(std::make_shared<FlexNode>(children, options, false));
}
// The child has to fill its share: with a share of 200, a text 60 wide still occupies 200.
PdfBlock pdfExpanded(const PdfBlock& child, int flex) {
  return PdfBlock(std::make_shared<FlexChildNode>(child, flex, true));
}
// The share is just an upper limit here: with a share of 200, a text 60 wide occupies 60, and the
// rest is left to the alignment of the row or column.
PdfBlock pdfFlexible(const PdfBlock& child, int flex) {
  return PdfBlock(std::make_shared<FlexChildNode>(child, flex, false));
}
PdfBlock pdfWrap(const QList<PdfBlock>& children, double spacing, double runSpacing) {
  return PdfBlock(std::make_shared<WrapNode>(children, spacing, runSpacing));
}
PdfBlock pdfPainter(std::optional<double> width, double height, PdfPaintFunction paint) {
  return PdfBlock(std::make_shared<PainterNode>(width, height, std::move(paint)));
}
PdfBlock pdfQrCode(const QrMatrix& matrix, double size, int quietModules) {
  return pdfPainter(size, size, [matrix, quietModules](QPainter& p, const QSizeF& area) {
    // The white ground covers the quiet zone too, so the code keeps its light edge on a coloured
    // background.
    p.fillRect(QRectF(QPointF(0, 0), area), Qt::white);
    if (matrix.isEmpty()) return;
    // The quiet zone counts on both sides: 21 modules with a zone of 4 in a size of 58 give 58 /
    // 29 = 2 pt per module, and the first module begins at 8.
    const double unit = area.width() / (matrix.size() + 2 * std::max(0, quietModules));
    const double offset = std::max(0, quietModules) * unit;
    // One path of all dark modules: no hairline seams between neighbours.
    QPainterPath dark;
    for (int y = 0; y < matrix.size(); ++y)
      for (int x = 0; x < matrix.size(); ++x)
        if (matrix.isDark(x, y)) dark.addRect(QRectF(offset + x * unit, offset + y * unit, unit, unit));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(dark.simplified());
  });
}

PdfBlock pdfKeepTogether(const PdfBlock& child) { return PdfBlock(std::make_shared<KeepTogetherNode>(child)); }
PdfBlock pdfPageBreak() { return PdfBlock(std::make_shared<PageBreakNode>()); }

// Uses the same open height as the flow, so the result is the height the block takes on a page
// with this content width.
QSizeF pdfMeasure(const PdfBlock& block, double maxWidth) {
  return block.node().layout(Constraints{0, std::max(0.0, maxWidth), 0, kInf}).size;
}
// Lays the block out anew and paints it at the painter's origin, with one painter unit for one
// point.
void pdfPaintBlock(const PdfBlock& block, double maxWidth, QPainter& painter) {
  paintChild(block.node().layout(Constraints{0, std::max(0.0, maxWidth), 0, kInf}), painter, QPointF(0, 0));
}
PdfBlock pdfTable(const PdfTable& table) { return PdfBlock(std::make_shared<TableNode>(table)); }
PdfBlock pdfStack(double width, double height, const QList<PdfPositioned>& children) {
  return PdfBlock(std::make_shared<StackNode>(width, height, children));
}

// ---- documents

struct PlacedPage {
  PdfPageTheme theme;
  // Positions are in page coordinates and already include the margins.
  QList<std::pair<Laid, QPointF>> items;
  // Points into the plan held by the layout result, so the pages must not outlive that plan.
  const PdfPageRun* run = nullptr;
  double footerHeight = 0;  // the one the flow left room for
  Laid footer;
  QPointF footerAt;
};

class PdfLayoutResult {
 public:
  QList<PlacedPage> pages;
  std::shared_ptr<const PdfDocumentPlan> plan;  // keeps the runs the pages point to
};

namespace {

// The width between the margins. The height stays open because the flow itself compares a block's
// height with the room left.
Constraints contentConstraints(const PdfPageTheme& theme) {
  const double w = theme.pageSize.width() - theme.margins.left() - theme.margins.right();
  return {0, std::max(0.0, w), 0, kInf};
}

Laid footerOf(const PdfPageRun& run, int number, int count) {
  if (!run.footer) return {};
  return run.footer(number, count).node().layout(contentConstraints(run.theme));
}

// Lays the runs out on pages, leaving room for footers that assume
// `assumedCount` pages.
QList<PlacedPage> flow(const PdfDocumentPlan& plan, int assumedCount) {
  // No layout needs more pages than this; a block that cannot be placed
  // would otherwise start page after page.
  constexpr qsizetype kMaxPages = 10000;
  QList<PlacedPage> pages;
  for (const PdfPageRun& run : plan.runs) {
    const PdfPageTheme& theme = run.theme;
    const Constraints body = contentConstraints(theme);
    // Shared with startPage, which resets both for the new page.
    double y = 0, bottom = 0;
    const auto startPage = [&] {
      PlacedPage page;
      page.theme = theme;
      page.run = &run;
      // Laid out here for its height alone; the final footer follows once the page count is known.
      // The number counts on through all runs, because pages holds those of the earlier ones too.
      page.footerHeight = footerOf(run, int(pages.size()) + 1, assumedCount).size.height();
      pages.append(page);
      y = theme.margins.top();
      bottom = theme.pageSize.height() - theme.margins.bottom() - page.footerHeight;
    };
    // A run begins on a new page, and a run without a body still gets one.
    startPage();
    // A queue, because the rest of a divided block goes back to the front and is handled like any
    // other block.
    std::deque<PdfBlock> queue(run.body.begin(), run.body.end());
    while (!queue.empty() && pages.size() < kMaxPages) {
      const PdfBlock block = queue.front();
      const double room = bottom - y;
      // Judged by the items placed and not by their height, so a block of no height also makes the
      // page count as begun.
      const bool emptyPage = pages.last().items.isEmpty();
      if (dynamic_cast<const PageBreakNode*>(&block.node())) {
        queue.pop_front();
        // A break on an empty page does nothing, so a break at the start of a run or two in a row
        // leave no blank page.
        if (!emptyPage) startPage();
        continue;
      }
      // A division exists only where the block does not fit whole; asking
      // for it first spares measuring all of a long table on every page.
      if (Split parts = block.node().split(body, room, emptyPage)) {
        // The first part is laid out now, and the rest waits at the front for the new page, where
        // it may be divided again.
        Laid head = parts->first.node().layout(body);
        pages.last().items.append({std::move(head), QPointF(theme.margins.left(), y)});
        queue.front() = parts->second;
        startPage();
        continue;
      }
      Laid laid = block.node().layout(body);
      // On a page 842 high with margins of 40 and a footer of 20, the content ends at 782 and has
      // 742 of room; a block of 700 leaves 42.
      if (laid.size.height() <= room + kSlack) {
        const double height = laid.size.height();
        pages.last().items.append({std::move(laid), QPointF(theme.margins.left(), y)});
        y += height;
        queue.pop_front();
        continue;
      }
      // The block stays in the queue and is tried again on the new page, this time with force, as
      // that page is empty.
      if (!emptyPage) {
        startPage();
        continue;
      }
      // Taller than a page and not divisible: placed anyway, cut at the page's edge.
      pages.last().items.append({std::move(laid), QPointF(theme.margins.left(), y)});
      queue.pop_front();
      // Started just when something follows, so an oversized last block leaves no blank page
      // behind it.
      if (!queue.empty()) startPage();
    }
  }
  return pages;
}

// Qt writes a page's box in whole points; the exact size goes in its place,
// kept to the same number of bytes so that no offset of the file moves. The
// page's top stays where Qt put it (its drawing is measured from there).
void writeExactPageBoxes(QByteArray& pdf, const QList<QSizeF>& sizes) {
  const QByteArray key = "/MediaBox [";
  // Moves on past each box found, so that the boxes in the file and the sizes are paired in page
  // order.
  qsizetype from = 0;
  for (const QSizeF& size : sizes) {
    const qsizetype at = pdf.indexOf(key, from);
    if (at < 0) return;
    const qsizetype start = at + key.size();
    const qsizetype end = pdf.indexOf(']', start);
    if (end < 0) return;
    from = end;
    const QList<QByteArray> numbers = pdf.mid(start, end - start).simplified().split(' ');
    // A box that cannot be read is left as it is. The search has already moved past it, so the
    // later pages keep their own sizes.
    if (numbers.size() != 4) continue;
    bool ok = false;
    const double top = numbers[3].toDouble(&ok);
    if (!ok) continue;
    const auto text = [](double v) {
      // Two decimals without trailing zeros, to save bytes: 595.2756 becomes 595.28 and 842 stays
      // 842.
      QByteArray t = QByteArray::number(v, 'f', 2);
      while (t.contains('.') && (t.endsWith('0') || t.endsWith('.'))) t.chop(1);
      return t;
    };
    // For an A4 page whose box ends at 842, the lower edge becomes 842 - 841.8898, written 0.11,
    // giving "0 0.11 595.28 842". If the new text is longer than the old one, Qt's box stays.
    QByteArray box = "0 " + text(top - size.height()) + ' ' + text(size.width()) + ' ' + text(top);
    if (box.size() > end - start) continue;
    // Filled up with spaces, which a PDF permits between the entries of an array.
    box.append(QByteArray(end - start - box.size(), ' '));
    pdf.replace(start, end - start, box);
  }
}

// No margins are set, because the positions of the items contain them already. ExactMatch keeps Qt
// from replacing the size with a similar standard one, and Portrait keeps width and height in the
// order given.
QPageLayout pageLayoutOf(const PdfPageTheme& theme) {
  return QPageLayout(QPageSize(theme.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

}  // namespace

std::shared_ptr<const PdfLayoutResult> layoutPdfDocument(const PdfDocumentPlan& plan) {
  auto result = std::make_shared<PdfLayoutResult>();
  // Copied before the flow, since the pages point to the runs of this copy and the caller's plan
  // may be gone by the time they are painted.
  result->plan = std::make_shared<PdfDocumentPlan>(plan);
  // First with footers for one page; when the count then differs and a
  // footer changes its height with it, the flow is repeated with the count.
  int assumed = 1;
  QList<PlacedPage> pages;
  // The number of passes is limited, because a footer that grows with the count can change the
  // count again, and the two need not settle.
  for (int attempt = 0; attempt < 4; ++attempt) {
    pages = flow(*result->plan, assumed);
    const int count = int(pages.size());
    bool same = true;
    for (int i = 0; i < count; ++i) {
      PlacedPage& page = pages[i];
      // Now with the real count. If the first pass, made for one page, yields 12, the footers are
      // set with 12; the flow is repeated with 12 only if one of them has a different height.
      page.footer = footerOf(*page.run, i + 1, count);
      same = same && std::abs(page.footer.size.height() - page.footerHeight) < kSlack;
    }
    // Equal heights mean the room left was right. A count equal to the assumed one would give the
    // same pages again.
    if (same || count == assumed) break;
    assumed = count;
  }
  for (PlacedPage& page : pages) {
    const PdfPageTheme& t = page.theme;
    // Set from the height of the final footer, so that its lower edge rests on the bottom margin.
    page.footerAt = QPointF(t.margins.left(), t.pageSize.height() - t.margins.bottom() - page.footer.size.height());
  }
  result->pages = std::move(pages);
  return result;
}

int pageCountOf(const PdfLayoutResult& result) { return int(result.pages.size()); }

QByteArray paintPdfDocument(const PdfLayoutResult& result, const QString& title) {
  QByteArray pdf;
  if (result.pages.isEmpty()) return pdf;
  {
    // The inner block ends the writer and the buffer before the bytes are edited below, as both
    // still refer to pdf.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, so the sizes of the layout can be used without
    // conversion.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tolvane"));
    // The first page exists as soon as the painter starts, so its size must be set before that;
    // for later pages it must be set before newPage.
    writer.setPageLayout(pageLayoutOf(result.pages.first().theme));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < result.pages.size(); ++i) {
      const PlacedPage& page = result.pages[i];
      if (i > 0) {
        writer.setPageLayout(pageLayoutOf(page.theme));
        writer.newPage();
      }
      if (page.theme.background) {
        // Painted first, so that it lies under the content, and enclosed by save and restore so
        // that its settings do not reach the blocks.
        painter.save();
        page.theme.background(painter, page.theme.pageSize);
        painter.restore();
      }
      for (const auto& [laid, at] : page.items) paintChild(laid, painter, at);
      paintChild(page.footer, painter, page.footerAt);
    }
    // Ending the painter makes Qt write the closing parts of the file, which must be in the buffer
    // before it goes away.
    painter.end();
  }
  QList<QSizeF> sizes;
  for (const PlacedPage& page : result.pages) sizes.append(page.theme.pageSize);
  writeExactPageBoxes(pdf, sizes);
  return pdf;
}

QByteArray writePdfDocument(const PdfDocumentPlan& plan) {
  return paintPdfDocument(*layoutPdfDocument(plan), plan.title);
}

}  // namespace tolvane::documents
