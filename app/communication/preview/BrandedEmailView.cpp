/*
 * Lays out a parsed mail from top to bottom with a running y and draws it when a painter is given.
 * The free functions serve two passes: with a null painter they only measure, with a real one they
 * draw and return the same height, so the widget's height calculation and its painting share one
 * layout. Backgrounds whose size depends on text are measured first, filled, and then written
 * over. The widget keeps the preview model, the logo and a flag for the logo request; a change of
 * preview or logo asks for new geometry and a repaint.
 */
#include "communication/preview/BrandedEmailView.h"

#include "communication/preview/PracticeLogo.h"
#include "communication/preview/SafeMailBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

namespace tolvane::communication {

namespace {

// Upper limit of the card's width; a narrower view gives the card its whole width instead.
constexpr int kCardMax = 600;

QFont arial(double size, bool bold = false) {
  QFont f(QStringLiteral("Arial"));
  // Pixel sizes are whole numbers, so 10.5 rounds to 11; the lower bound of 1 is there because Qt
  // rejects a pixel size of zero or less.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setBold(bold);
  return f;
}

// One wrapped text drawn at (x, y) within `width`; answers its height.
int drawText(QPainter* p, const QString& text, const QFont& font, const QColor& color, int x, int y, int width,
             bool strike = false, Qt::Alignment align = Qt::AlignLeft) {
  QFont f = font;
  f.setStrikeOut(strike);
  // The metrics come from the font with strike-out already set, and the measuring flags match the
  // drawing flags; otherwise the returned height could differ from what is drawn.
  const QFontMetrics metrics(f);
  const QRect bounds = metrics.boundingRect(QRect(x, y, width, 100000), int(align) | Qt::TextWordWrap, text);
  if (p) {
    p->setFont(f);
    p->setPen(color);
    p->drawText(QRect(x, y, width, bounds.height()), int(align) | Qt::TextWordWrap, text);
  }
  return bounds.height();
}

QColor hex(const QString& text) { return colorFromHex(text, QColor(0x23, 0x5b, 0x53)); }

// A laid-out document drawn at (x, y) in the text colour; answers its height.
int drawDocument(QPainter* p, QTextDocument& doc, const QColor& color, int x, int y, int width) {
  // The document's own default margin would shift the text against its neighbours, which are
  // placed by plain coordinates.
  doc.setDocumentMargin(0);
  doc.setTextWidth(width);
  // Rounded up so that a fractional last line is neither clipped below nor overlapped by what
  // follows.
  const int height = int(std::ceil(doc.size().height()));
  if (p) {
    p->save();
    p->translate(x, y);
    QAbstractTextDocumentLayout::PaintContext context;
    // The palette colour applies to text without a foreground of its own; colours set in the
    // document's formats win.
    context.palette.setColor(QPalette::Text, color);
    // The clip is in document coordinates, which is why it starts at 0, 0 after the translation.
    context.clip = QRectF(0, 0, width, height);
    doc.documentLayout()->draw(p, context);
    p->restore();
  }
  return height;
}

// One wrapped line of differently styled pieces.
struct Run {
  QString text;
  QFont font;
  QColor color;
};
int drawRuns(QPainter* p, const QList<Run>& runs, int x, int y, int width) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  for (const Run& run : runs) {
    if (run.text.isEmpty()) continue;
    QTextCharFormat format;
    format.setFont(run.font);
    format.setForeground(run.color);
    cursor.insertText(run.text, format);
  }
  // Black is a mere default here, since the inserted runs carry their own foreground.
  return drawDocument(p, doc, Qt::black, x, y, width);
}

// A mail's HTML fragment in the base style: nothing of it loads but data
// images and the practice's logo, no script runs.
int drawHtml(QPainter* p, const QString& html, const EmailPalette& pal, int x, int y, int width, const QUrl& logoUrl,
             const QImage& logo) {
  SafeMailDocument doc;
  if (!logo.isNull()) doc.setLogo(logoUrl, logo);
  doc.setDefaultFont(arial(15));
  // A default style sheet affects only content set afterwards, so this has to come before setHtml.
  doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; margin: 0; padding: 0; }").arg(pal.text));
  doc.setHtml(withoutScripts(html));
  return drawDocument(p, doc, hex(pal.text), x, y, width);
}

struct Pill {
  QColor background, text;
};
// Background and text colour of a status label. The switch has no default branch, so the
// transparent pair below covers "none" and any value without a case.
Pill pillOf(EmailAppointmentStatus s) {
  switch (s) {
    case EmailAppointmentStatus::newAppointment: return {QColor(0xe3, 0xf2, 0xe8), QColor(0x2e, 0x7d, 0x4f)};
    case EmailAppointmentStatus::moved: return {QColor(0xfd, 0xf0, 0xd9), QColor(0x8a, 0x5a, 0x00)};
    case EmailAppointmentStatus::canceled: return {QColor(0xfb, 0xe4, 0xe2), QColor(0xb3, 0x26, 0x1e)};
    case EmailAppointmentStatus::none: break;
  }
  return {Qt::transparent, Qt::transparent};
}

// Draws or measures one appointment row in four columns: weekday (34 wide), date with its details,
// time, and status pill. The date column takes what the others leave: at width 552 the inner width
// is 524, and with a time of 70 and a pill share of 90 it gets 524 - 34 - 70 - 90 = 330. Date and
// time are struck through for a canceled appointment.
int paintRow(QPainter* p, const PreviewAppointmentRow& row, const EmailPalette& pal, int x, int y, int width) {
  const int inner = x + 14;
  const int innerWidth = width - 28;
  const bool canceled = row.status == EmailAppointmentStatus::canceled;
  const QString label = emailAppointmentStatusLabel(row.status);
  const QFont pillFont = arial(10.5, true);
  // 16 is the padding inside the pill, 10 the gap before it; without a label the column takes no
  // room.
  const int pillWidth = label.isEmpty() ? 0 : QFontMetrics(pillFont).horizontalAdvance(label) + 16 + 10;
  const QFont base = arial(15);
  const int timeWidth = QFontMetrics(base).horizontalAdvance(row.time) + 8;
  // The minimum of 40 keeps the date column's width positive in a very narrow view.
  const int middle = std::max(40, innerWidth - 34 - timeWidth - pillWidth);
  int h = drawText(p, row.weekday, arial(13), hex(pal.muted), inner, y + 12, 34);
  int column = drawText(p, row.date, arial(15, true), hex(pal.strong), inner + 34, y + 12, middle, canceled);
  if (row.detail && !row.detail->isEmpty())
    column += drawText(p, *row.detail, arial(12), hex(pal.muted), inner + 34, y + 12 + column, middle);
  if (row.previous && !row.previous->isEmpty())
    column += drawText(p, QStringLiteral("vorher ") + *row.previous, arial(12), hex(pal.muted), inner + 34,
                       y + 12 + column, middle);
  // The row is as high as its tallest column; the 24 added at the end is the 12 above and below.
  h = std::max(h, column);
  h = std::max(h, drawText(p, row.time, base, hex(pal.text), inner + 34 + middle, y + 12, timeWidth, canceled));
  if (!label.isEmpty() && p) {
    const Pill pill = pillOf(row.status);
    const QRect r(inner + 34 + middle + timeWidth + 10, y + 12, pillWidth - 10, QFontMetrics(pillFont).height() + 4);
    p->setPen(Qt::NoPen);
    p->setBrush(pill.background);
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setFont(pillFont);
    p->setPen(pill.text);
    p->drawText(r, Qt::AlignCenter, label);
  }
  return h + 24;
}

}  // namespace

int paintBrandedEmail(QPainter* p, const BrandedEmailPreview& preview, int width, const QImage& logo) {
  const EmailPalette pal = deriveEmailPalette(preview.brandColor);
  // A view 632 wide gets a 600 card starting at x 16; one 400 wide gets a 400 card starting at 0.
  const int cardWidth = std::min(width, kCardMax);
  const int x0 = (width - cardWidth) / 2;
  int y = 16;
  const int cardTop = y;
  if (p) p->fillRect(QRect(0, 0, width, 100000), Qt::white);

  // Header.
  const QString kicker = preview.kicker && !preview.kicker->isEmpty() ? *preview.kicker : emailKindTitle(preview.kind);
  // The header's height is summed before drawing because its fill must lie under the text. The
  // parts (22, kicker, 4, heading, 20) have to match the steps of hy below.
  int headerHeight = 22;
  const int textWidth = cardWidth - 48;
  const QFont kickerFont = [] {
    QFont f = arial(12);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
  }();
  headerHeight += drawText(nullptr, kicker.toUpper(), kickerFont, Qt::white, 0, 0, textWidth) + 4;
  headerHeight += drawText(nullptr, preview.heading, arial(22, true), Qt::white, 0, 0, textWidth) + 20;
  if (p) p->fillRect(QRect(x0, y, cardWidth, headerHeight), hex(pal.primary));
  int hy = y + 22;
  hy += drawText(p, kicker.toUpper(), kickerFont, hex(pal.headerLight), x0 + 24, hy, textWidth) + 4;
  drawText(p, preview.heading, arial(22, true), Qt::white, x0 + 24, hy, textWidth);
  y += headerHeight;

  // Body.
  y += 22;
  // Outer line breaks are removed first, then two or more separate paragraphs: "\n\nA\nB\n\n\nC\n"
  // gives "A\nB" and "C", the single break staying inside its paragraph.
  static const QRegularExpression edges(QStringLiteral("^\\n+|\\n+$"));
  static const QRegularExpression paragraphsAt(QStringLiteral("\\n{2,}"));
  for (const PreviewBlock& block : preview.blocks) {
    if (const auto* t = std::get_if<PreviewTextBlock>(&block)) {
      // Works on a copy, as remove() changes the string in place and the preview is const.
      for (const QString& paragraph : QString(t->text).remove(edges).split(paragraphsAt)) {
        // A blank paragraph adds neither height nor the 12 gap.
        if (paragraph.trimmed().isEmpty()) continue;
        y += drawText(p, paragraph, arial(15), hex(pal.text), x0 + 24, y, textWidth) + 12;
      }
    } else if (const auto* h = std::get_if<PreviewHtmlBlock>(&block)) {
      y += drawHtml(p, h->html, pal, x0 + 24, y, textWidth, QUrl(preview.logoUrl.value_or(QString())), logo) + 12;
    } else if (const auto* c = std::get_if<PreviewCalloutBlock>(&block)) {
      // The box has 18 padding on each side, hence 36 less width and the text at x0 + 24 + 18.
      const int inner = textWidth - 36;
      // Measured ahead of drawing so the box can be filled first; cy further down repeats the same
      // steps.
      int boxHeight = 18;
      const bool titled = c->callout.title && !c->callout.title->isEmpty();
      if (titled) boxHeight += drawText(nullptr, *c->callout.title, arial(15, true), Qt::black, 0, 0, inner);
      boxHeight += drawText(nullptr, c->callout.description, arial(15), Qt::black, 0, 0, inner) + 12;
      const QFont button = arial(15, true);
      const int buttonHeight = QFontMetrics(button).height() + 22;
      boxHeight += buttonHeight + 18;
      if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(hex(pal.soft));
        p->drawRoundedRect(QRect(x0 + 24, y, textWidth, boxHeight), 12, 12);
      }
      int cy = y + 18;
      if (titled) cy += drawText(p, *c->callout.title, arial(15, true), hex(pal.strong), x0 + 42, cy, inner);
      cy += drawText(p, c->callout.description, arial(15), hex(pal.text), x0 + 42, cy, inner) + 12;
      if (p) {
        const QRect pill(x0 + 42, cy, QFontMetrics(button).horizontalAdvance(c->callout.buttonLabel) + 44, buttonHeight);
        p->setPen(Qt::NoPen);
        p->setBrush(hex(pal.primary));
        p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p->setFont(button);
        p->setPen(Qt::white);
        p->drawText(pill, Qt::AlignCenter, c->callout.buttonLabel);
      }
      y += boxHeight + 16;
    } else if (const auto* table = std::get_if<PreviewAppointmentTable>(&block)) {
      int rowsHeight = 0;
      // Rows are measured with the width they are later drawn at, so the outline fits them
      // exactly.
      for (const PreviewAppointmentRow& row : table->rows) rowsHeight += paintRow(nullptr, row, pal, 0, 0, textWidth);
      if (p) {
        p->setPen(QPen(hex(pal.border), 1));
        p->setBrush(Qt::NoBrush);
        // The half-pixel offset centres the 1 wide pen on whole pixels, giving a crisp line.
        p->drawRoundedRect(QRectF(x0 + 24.5, y + 0.5, textWidth - 1, rowsHeight - 1), 12, 12);
      }
      int ry = y;
      for (qsizetype i = 0; i < table->rows.size(); ++i) {
        // Dividers go between rows, not above the first, and start one pixel in, inside the
        // outline.
        if (i > 0 && p) {
          p->setPen(QPen(hex(pal.divider), 1));
          p->drawLine(x0 + 25, ry, x0 + 24 + textWidth - 1, ry);
        }
        ry += paintRow(p, table->rows[i], pal, x0 + 24, ry, textWidth);
      }
      y += rowsHeight + 16;
    }
  }
  y += 10;

  // Footer.
  const int footerTop = y;
  int fy = y + 18;
  // Footer lines are kept as functions because they run twice: first with a null painter to sum
  // the height for the background, then to draw on it. Each returns its height including its
  // spacing. They capture locals by reference and so must not outlive this call.
  QList<std::function<int(QPainter*, int)>> lines;
  if (!logo.isNull())
    lines << [&](QPainter* q, int at) {
      // Fits the logo into 220 by 40 with its proportions kept: 400 by 100 becomes 160 by 40, and
      // a smaller image is enlarged.
      const QImage scaled = logo.scaled(220, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      if (q) q->drawImage(x0 + 24, at, scaled);
      return scaled.height() + 10;
    };
  if (!preview.practiceName.isEmpty())
    lines << [&](QPainter* q, int at) {
      return drawText(q, preview.practiceName, arial(14, true), hex(pal.strong), x0 + 24, at, textWidth);
    };
  if (preview.phone && !preview.phone->isEmpty())
    lines << [&](QPainter* q, int at) {
      return drawRuns(q, {{QStringLiteral("Telefon "), arial(14), hex(pal.text)}, {*preview.phone, arial(14, true), hex(pal.primary)}},
                      x0 + 24, at, textWidth);
    };
  if (preview.website && !preview.website->isEmpty())
    lines << [&](QPainter* q, int at) {
      return drawText(q, websiteDisplayText(*preview.website), arial(14), hex(pal.primary), x0 + 24, at, textWidth);
    };
  if (preview.footerNote)
    lines << [&](QPainter* q, int at) {
      // The note's link text, where it occurs, stands out in the link style.
      const QString& text = preview.footerNote->text;
      const QString link = preview.footerNote->linkText.value_or(QString());
      // An empty link text counts as not found, because indexOf would report it at 0. For "Bitte
      // hier klicken" with link "hier" the position is 6, and the pieces are "Bitte ", "hier" and
      // " klicken". Only the first occurrence is styled.
      const qsizetype at0 = link.isEmpty() ? -1 : text.indexOf(link);
      if (at0 < 0) return 8 + drawText(q, text, arial(13), hex(pal.muted), x0 + 24, at + 8, textWidth);
      return 8 + drawRuns(q,
                          {{text.left(at0), arial(13), hex(pal.muted)},
                           {link, arial(13, true), hex(pal.primary)},
                           {text.mid(at0 + link.size()), arial(13), hex(pal.muted)}},
                          x0 + 24, at + 8, textWidth);
    };
  // 18 above the lines and 20 below them.
  int footerHeight = 38;
  for (const auto& line : lines) footerHeight += line(nullptr, 0);
  if (p) {
    p->fillRect(QRect(x0, footerTop, cardWidth, footerHeight), hex(pal.soft));
    p->setPen(QPen(hex(pal.divider), 1));
    p->drawLine(x0, footerTop, x0 + cardWidth - 1, footerTop);
  }
  for (const auto& line : lines) fy += line(p, fy);
  y = footerTop + footerHeight;

  // The card's outline with its rounded corners.
  if (p) {
    // Header and footer were filled as plain rectangles; painting the area outside the rounded
    // shape white cuts their corners, so this has to follow both fills.
    QPainterPath outside;
    outside.addRect(QRectF(x0 - 1, cardTop - 1, cardWidth + 2, y - cardTop + 2));
    QPainterPath card;
    card.addRoundedRect(QRectF(x0 + 0.5, cardTop + 0.5, cardWidth - 1, y - cardTop - 1), 16, 16);
    p->fillPath(outside.subtracted(card), Qt::white);
    p->setPen(QPen(hex(pal.border), 1));
    p->setBrush(Qt::NoBrush);
    p->drawPath(card);
  }

  // Credit line.
  if (preview.showCredit) {
    y += 14;
    const QFont credit = arial(12);
    // The row is a 16 square, a gap of 6 and the text, centred under the card. With a text width
    // of 180 in a 600 card it is 202 wide and starts 199 in. Longer text is capped to leave 24 of
    // the card's width free and wraps.
    const int textW = std::min(cardWidth - 24 - 22, QFontMetrics(credit).horizontalAdvance(preview.creditText) + 2);
    const int rowX = x0 + (cardWidth - (16 + 6 + textW)) / 2;
    if (p) {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor(0x23, 0x5b, 0x53));
      p->drawRoundedRect(QRect(rowX, y, 16, 16), 4, 4);
    }
    y += std::max(16, drawText(p, preview.creditText, credit, QColor(0x70, 0x76, 0x7d), rowX + 22, y, textW));
  }
  return y + 16;
}

BrandedEmailPreviewView::BrandedEmailPreviewView(BrandedEmailPreview preview, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)) {
  // Text wraps sooner in a narrower view, so layouts must ask for the height at a given width.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void BrandedEmailPreviewView::setPreview(const BrandedEmailPreview& preview) {
  if (preview == preview_) return;
  // Compared before the assignment below overwrites the old address.
  const bool otherLogo = preview.logoUrl != preview_.logoUrl;
  preview_ = preview;
  if (otherLogo) {
    // The old logo is dropped at once so it never appears with the new preview. A hidden view
    // leaves the loading to showEvent.
    logo_ = QImage();
    logoRequested_ = false;
    if (isVisible()) requestLogo();
  }
  updateGeometry();
  update();
}

void BrandedEmailPreviewView::setLogo(const QImage& logo) {
  logo_ = logo;
  updateGeometry();
  update();
}

int BrandedEmailPreviewView::heightForWidth(int width) const {
  // Runs the whole layout without a painter, with the same preview and logo that paintEvent uses.
  return paintBrandedEmail(nullptr, preview_, width, logo_);
}

// The full card plus 16 on either side.
QSize BrandedEmailPreviewView::sizeHint() const { return {kCardMax + 32, heightForWidth(kCardMax + 32)}; }

void BrandedEmailPreviewView::requestLogo() {
  if (logoRequested_ || !logo_.isNull()) return;
  // Set before the load starts and left set even if a null image arrives, so showing the view
  // again does not repeat the request; a changed logo address resets it.
  logoRequested_ = true;
  const QString url = preview_.logoUrl.value_or(QString());
  loadPracticeLogo(this, url, [this, url](const QImage& image) {
    // The preview may have changed while the image was loading; an image for an address no longer
    // in use is ignored.
    if (preview_.logoUrl.value_or(QString()) == url) setLogo(image);
  });
}

void BrandedEmailPreviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The logo loads when the preview is first shown, not when it is built.
  requestLogo();
}

void BrandedEmailPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBrandedEmail(&painter, preview_, width(), logo_);
}

}  // namespace tolvane::communication
