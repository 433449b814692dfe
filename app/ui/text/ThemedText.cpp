#include "ui/text/ThemedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace tolvane::ui {

TextStyle baseStyleFor(TextRole role, const Theme& theme) {
  const TextTheme& t = theme.text;
  switch (role) {
    case TextRole::title: return t.titleLarge;
    case TextRole::subtitle: return t.titleMedium;
    case TextRole::smallTitle: return t.titleSmall;
    case TextRole::body: return t.bodyLarge;
    case TextRole::app: return t.bodyMedium;
    case TextRole::small: return t.bodySmall;
    case TextRole::display: return t.displayMedium;
    case TextRole::headline: return t.headlineSmall;
  }
  return t.bodyMedium;
}

TextStyle colouredStyleFor(TextRole role, const Theme& theme) {
  const QColor ink = theme.colors.onPrimaryContainer.value_or(theme.colors.onPrimary);
  return baseStyleFor(role, theme).withColor(ink);
}

TextStyle resolveTextStyle(const TextStyle& base, const TextStyle& coloured, const TextOptions& o) {
  TextStyle s = o.useColouredStyle ? coloured : base;
  if (o.fontWeight) s.weight = *o.fontWeight;
  if (o.italic) s.italic = *o.italic;
  if (o.color) s.color = *o.color;
  // The decoration takes the style's (possibly replaced) colour: QPainter
  // draws underline and strike-through with the text pen.
  s.underline = o.decoration == TextDecoration::underline;
  s.strikeOut = o.decoration == TextDecoration::strikeThrough;
  return s;
}

TextOverflow resolveOverflow(const TextOptions& o) {
  if (o.overflow) return *o.overflow;
  if (o.maxLines) return TextOverflow::ellipsis;
  return TextOverflow::visible;
}

namespace {

// One paragraph on one line, as the natural width measures it; `keep`
// keeps its shaped glyphs for drawing it.
std::shared_ptr<QTextLayout> oneLineLayout(const QString& paragraph, const QFont& font, bool keep, qreal* width) {
  auto layout = std::make_shared<QTextLayout>(paragraph, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(keep);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    if (width) *width = std::max(*width, line.naturalTextWidth());
  }
  layout->endLayout();
  return layout;
}

}  // namespace

TextLines layoutText(const QString& text, const QFont& font, int width, std::optional<int> maxLines,
                     TextOverflow overflow) {
  TextLines out;
  const QFontMetrics fm(font);
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  const int limit = maxLines.value_or(std::numeric_limits<int>::max());
  for (int pi = 0; pi < paragraphs.size(); ++pi) {
    const QString& para = paragraphs[pi];
    QTextLayout layout(para, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Past the limit only the first line cut off is read (for the
    // ellipsis): a long text kept to one line breaks two lines, not all.
    const qint64 wanted = qint64(limit) - out.lines.size() + 1;
    while (lines.size() < wanted) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(1, width));
      lines << para.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    for (int li = 0; li < lines.size(); ++li) {
      if (out.lines.size() == limit) {
        out.cut = true;
        if (overflow == TextOverflow::ellipsis && !out.lines.isEmpty()) {
          // The last kept line with the rest of the text behind it, elided.
          QString rest = out.lines.last();
          out.lines.last() = fm.elidedText(rest + QStringLiteral(" ") + lines[li], Qt::ElideRight, width);
        }
        return out;
      }
      out.lines << lines[li];
    }
  }
  // `limit`, not `maxLines == 1`: GCC's optimiser tests the payload of an
  // empty optional before its flag, and memcheck reports that read.
  if (limit == 1 && !out.lines.isEmpty() && fm.horizontalAdvance(out.lines.first()) > width) out.cut = true;
  return out;
}

ThemedText::ThemedText(TextRole role, QString text, TextOptions options, QWidget* parent)
    : QWidget(parent), role_(role), text_(std::move(text)), options_(options) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);
}

void ThemedText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  for (MeasuredHeight& m : measured_) m.width = -1;
  natural_.reset();
  naturalLine_.reset();
  longestWord_.reset();
  updateGeometry();
  update();
}

void ThemedText::setOptions(const TextOptions& options) {
  options_ = options;
  for (MeasuredHeight& m : measured_) m.width = -1;
  updateGeometry();
  update();
}

TextStyle ThemedText::effectiveStyle() const {
  const Theme& theme = themeOf(this);
  return resolveTextStyle(baseStyleFor(role_, theme), colouredStyleFor(role_, theme), options_);
}

int ThemedText::lineHeightOf(const TextStyle& s) {
  if (s.lineHeight) return int(std::ceil(*s.lineHeight * s.pixelSize));
  return QFontMetrics(s.font()).height();
}

int ThemedText::lineHeight() const { return lineHeightFor(effectiveStyle()); }

int ThemedText::lineHeightFor(const TextStyle& s) const {
  if (lineHeight_ && lineHeight_->style == s) return lineHeight_->width;
  lineHeight_ = NaturalWidth{lineHeightOf(s), s};
  return lineHeight_->width;
}

bool ThemedText::isCut() const {
  const TextStyle s = effectiveStyle();
  return layoutText(text_, s.font(), width(), options_.maxLines, effectiveOverflow()).cut;
}

QSize ThemedText::sizeHint() const {
  const TextStyle s = effectiveStyle();
  const int lines = std::min<int>(int(text_.count(QLatin1Char('\n'))) + 1, options_.maxLines.value_or(1 << 20));
  return {naturalWidth(s), lines * lineHeightFor(s)};
}

int ThemedText::naturalWidth(const TextStyle& s) const {
  // Measured by the same line breaker that paints: the font metrics' hinted
  // advance came out a fraction narrower than the laid-out line, and a
  // widget given exactly its hint then broke "App-Feedback" at the hyphen.
  // Laid out once per text and style: the layouts ask for the hint again
  // at every pass, and the one-line test of the heights reads it too.
  if (natural_ && natural_->style == s) return natural_->width;
  naturalLine_.reset();
  qreal w = 0;
  const QStringList paragraphs = text_.split(QLatin1Char('\n'));
  // One paragraph keeps its shaped glyphs for the paint.
  const bool keep = paragraphs.size() == 1;
  for (const QString& paragraph : paragraphs) {
    std::shared_ptr<QTextLayout> layout = oneLineLayout(paragraph, s.font(), keep, &w);
    if (keep) naturalLine_ = std::move(layout);
  }
  natural_ = NaturalWidth{int(std::ceil(w)) + 1, s};
  return natural_->width;
}

QSize ThemedText::minimumSizeHint() const {
  // A text cut with an ellipsis may shrink to nothing. A wrapping text may
  // shrink to its longest word: narrower, the line breaker would split the
  // word itself ("unvollständi" over "g").
  if (options_.maxLines == 1 || effectiveOverflow() == TextOverflow::ellipsis) return {0, lineHeight()};
  const TextStyle s = effectiveStyle();
  if (!longestWord_ || !(longestWord_->style == s)) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QFontMetricsF fm(s.font());
    qreal longest = 0;
    for (const QString& word : text_.split(spaces, Qt::SkipEmptyParts))
      longest = std::max(longest, fm.horizontalAdvance(word));
    longestWord_ = NaturalWidth{int(std::ceil(longest)) + 1, s};
  }
  return {longestWord_->width, lineHeightFor(s)};
}

int ThemedText::heightForWidth(int width) const {
  const TextStyle s = effectiveStyle();
  for (const MeasuredHeight& m : measured_)
    if (m.width == width && m.style == s) return m.height;
  int height = 0;
  // A text kept to one line is one line high at any width: the line
  // breaker's first line, cut or not.
  if (options_.maxLines == 1 || fitsOnOneLine(s, width)) {
    height = lineHeightFor(s);
  } else {
    const TextLines lines = layoutText(text_, s.font(), width, options_.maxLines, effectiveOverflow());
    height = int(lines.lines.size()) * lineHeightFor(s);
  }
  measured_[nextMeasured_] = {width, height, s};
  nextMeasured_ = (nextMeasured_ + 1) % 2;
  return height;
}

bool ThemedText::fitsOnOneLine(const TextStyle& s, int width) const {
  // A table asks each of its cells at every new width; a one-line text that
  // fits the width needs no line breaking, and its natural width is laid out
  // once for all of them.
  // The line breaker also ends a line at a Unicode line separator: such a
  // text is laid out like one of several paragraphs.
  if (options_.maxLines == 0 || text_.contains(QLatin1Char('\n')) || text_.contains(QChar(QChar::LineSeparator)))
    return false;
  return width >= std::max(1, naturalWidth(s));
}

void ThemedText::paintEvent(QPaintEvent*) {
  const TextStyle s = effectiveStyle();
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(s.font());
  p.setPen(s.color);
  // A text that fits its width is its one line, as the line breaker would
  // give it.
  const bool fits = fitsOnOneLine(s, width());
  const TextLines lines = fits ? TextLines{QStringList{text_}, false}
                               : layoutText(text_, s.font(), width(), options_.maxLines, effectiveOverflow());
  const Qt::Alignment h = options_.align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
  const int lh = lineHeightFor(s);
  int totalHeight = int(lines.lines.size()) * lh;
  int y = 0;
  const Qt::Alignment v = options_.align.value_or(Qt::AlignTop) & Qt::AlignVertical_Mask;
  if (v & Qt::AlignVCenter) y = (height() - totalHeight) / 2;
  if (v & Qt::AlignBottom) y = height() - totalHeight;
  if (effectiveOverflow() == TextOverflow::clip) p.setClipRect(rect());
  for (const QString& line : lines.lines) {
    const QRect box(0, y, width(), lh);
    if (!fits || !paintKeptLine(p, s, box, h))
      p.drawText(box, int(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
    y += lh;
  }
}

void ThemedText::hideEvent(QHideEvent* event) {
  // The kept glyphs are for painting: a hidden text (a page behind
  // another, a row scrolled away) does not hold them.
  naturalLine_.reset();
  QWidget::hideEvent(event);
}

bool ThemedText::paintKeptLine(QPainter& p, const TextStyle& s, const QRect& box, Qt::Alignment h) const {
  // What QPainter::drawText does with one line in a box, centred in its
  // height, without laying the text out again. Its own layout differs from
  // the kept one where a text is written right to left, has tabs, returns
  // or trailing spaces, is justified or decorated (the decorations are
  // joined across the line's parts): those are drawn by drawText.
  if (!natural_ || !(natural_->style == s) || text_.isEmpty()) return false;
  if (s.underline || s.strikeOut || (h & Qt::AlignJustify) || layoutDirection() != Qt::LeftToRight ||
      text_.isRightToLeft() || text_.back().isSpace() || text_.contains(QLatin1Char('\t')) ||
      text_.contains(QLatin1Char('\r')) || text_.contains(QChar(0x9C)))
    return false;
  // Given back when the text was hidden: laid out once more, and kept.
  if (!naturalLine_) naturalLine_ = oneLineLayout(text_, s.font(), true, nullptr);
  if (naturalLine_->lineCount() != 1) return false;
  const QTextLine line = naturalLine_->lineAt(0);
  if (line.textLength() != text_.size()) return false;
  const QRectF r(box);
  const qreal height = line.ascent() + line.descent();
  const qreal width = line.naturalTextWidth();
  const qreal yoff = (r.height() - height) / 2;
  qreal xoff = 0;
  if (h & Qt::AlignRight)
    xoff = r.width() - width;
  else if (h & Qt::AlignHCenter)
    xoff = (r.width() - width) / 2;
  // drawText clips to its box what reaches out of it.
  const bool clip = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, width, height));
  if (clip) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
  }
  const qreal advance = line.horizontalAdvance();
  xoff = 0;
  if (h & Qt::AlignRight)
    xoff = r.width() - advance;
  else if (h & Qt::AlignHCenter)
    xoff = (r.width() - advance) / 2;
  line.draw(&p, QPointF(r.x() + xoff, r.y() + yoff));
  if (clip) p.restore();
  return true;
}

HeadingText::HeadingText(QString text, std::optional<int> maxLines, std::optional<Qt::Alignment> align,
                         QWidget* parent)
    : TitleText(std::move(text),
                textOptions(std::nullopt, align, maxLines, maxLines ? std::optional(TextOverflow::ellipsis) : std::nullopt), parent) {
}

}  // namespace tolvane::ui
