/*
 * Paints the sheet's tiles and IK comb by hand and arranges tiles in rows. A tile takes its state
 * at construction and has no setter: a tap only runs the stored action, and a changed mark needs a
 * new tile. The numbers in the size hints and in the paint code depend on each other and must
 * change together. A row picks one line or a stack from its own width and gives its tiles their
 * hinted heights.
 */
#include "prescriptions/form/sheet/SheetTiles.h"

#include "prescriptions/form/sheet/SheetRules.h"
#include "ui/paper/PaperBlocks.h"
#include "ui/scopes/Scopes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QTextOption>

namespace tolvane::sheet {

// ---- SheetToggleTile

SheetToggleTile::SheetToggleTile(QString label, ui::IconGlyph icon, bool selected, bool alertFrame,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      icon_(icon),
      selected_(selected),
      alertFrame_(alertFrame),
      action_(std::move(action)) {
  // Soft hyphens only mark where the label may break. They are removed from a copy, so the
  // accessible name has whole words while label_ keeps its break points.
  setAccessibleName(QString(label_).remove(QChar(0x00AD)));
  if (action_) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QColor SheetToggleTile::frameColor() const {
  const ui::PaperFormPalette p = ui::paperFormPaletteOf(this);
  if (selected_) return p.frame;
  return alertFrame() ? p.alert : p.grid;
}

void SheetToggleTile::click() {
  if (action_) action_();
}

QSize SheetToggleTile::sizeHint() const { return {70, heightForWidth(70)}; }

// 8 above the icon, 18 for it, the wrapped text and 6 below, but at least 48: a text 14 high gives
// 46 and so 48, one of 28 gives 60. The text is measured at w − 6 because paintEvent insets it by
// 3 on both sides.
int SheetToggleTile::heightForWidth(int w) const {
  const QFontMetrics fm(ui::paperLabelFont(10));
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(w - 6, 10), 200), Qt::TextWordWrap | Qt::AlignHCenter, label_);
  return std::max(48, 8 + 18 + text.height() + 6);
}

void SheetToggleTile::paintEvent(QPaintEvent*) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(frameColor(), alertFrame() ? 1.6 : 1));
  p.setBrush(selected_ ? pal.frame : QColor(Qt::white));
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  const QColor ink = selected_ ? QColor(Qt::white) : pal.label;
  p.setPen(ink);
  p.setFont(ui::iconFont(icon_.style, 16));
  p.drawText(QRect(0, 6, width(), 18), Qt::AlignCenter, ui::iconText(icon_));
  p.setFont(ui::paperLabelFont(10));
  p.drawText(QRect(3, 26, width() - 6, height() - 28), Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, label_);
}

void SheetToggleTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) click();
}

// ---- SheetCheckTile

SheetCheckTile::SheetCheckTile(QString label, bool ticked, bool dimmed, std::function<void()> action, QWidget* parent,
                               QString note)
    : QWidget(parent),
      label_(std::move(label)),
      note_(std::move(note)),
      ticked_(ticked),
      dimmed_(dimmed),
      action_(std::move(action)) {
  setAccessibleName(label_);
  if (action_) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SheetCheckTile::click() {
  if (action_) action_();
}

QSize SheetCheckTile::sizeHint() const {
  // Measured in Medium, the weight of a ticked label, so the hint is the same ticked or not. The
  // 46 covers 36 before the text, 4 after it and 6 to spare.
  const int text = QFontMetrics(ui::paperLabelFont(13.5, QFont::Medium)).horizontalAdvance(label_);
  return {text + 46, note_.isEmpty() ? 34 : 44};
}

void SheetCheckTile::paintEvent(QPaintEvent*) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (ticked_) {
    p.setPen(QPen(pal.grid, 1));
    p.setBrush(pal.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
  const QRectF box(6, (height() - 22) / 2.0, 22, 22);
  if (ticked_) {
    p.setPen(Qt::NoPen);
    p.setBrush(pal.frame);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::white);
    p.setFont(ui::iconFont(ui::icons::check.style, 18));
    p.drawText(box, Qt::AlignCenter, ui::iconText(ui::icons::check));
  } else {
    p.setPen(QPen(dimmed_ ? pal.grid : pal.frame, 1.4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 4, 4);
  }
  // Dimming shows only on an unticked tile; a ticked one keeps full ink, so a set mark stays
  // readable.
  p.setPen(dimmed_ && !ticked_ ? pal.hint : pal.ink);
  p.setFont(ui::paperLabelFont(13.5, ticked_ ? QFont::Medium : QFont::Normal));
  // In a tile 44 high the label is centred in the upper 28 and the note starts at 26.
  const QRect text(36, 0, width() - 40, note_.isEmpty() ? height() : height() - 16);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, label_);
  if (!note_.isEmpty()) {
    p.setPen(pal.hint);
    p.setFont(ui::paperLabelFont(11));
    p.drawText(QRect(36, height() - 18, width() - 40, 16), Qt::AlignLeft | Qt::AlignTop, note_);
  }
}

void SheetCheckTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) click();
}

// ---- SheetTileRow

SheetTileRow::SheetTileRow(QList<QWidget*> tiles, int minItemWidth, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), minItemWidth_(minItemWidth) {
  // Ignored makes the layout disregard the hint's width, so the row takes the width there is and
  // chooses its arrangement from that.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  for (QWidget* t : tiles_) {
    t->setParent(this);
    t->show();  // made without a parent: shown with the row
  }
  place(0);
}

QSize SheetTileRow::sizeHint() const { return {int(tiles_.size()) * minItemWidth_, heightForWidth(0)}; }

// Uses the same height hints and gaps as place(), so the height asked for matches the tiles'
// geometry. Three tiles of 34 need 34 in one row and 3 × 40 − 6 = 114 stacked; the max keeps an
// empty row at 0 instead of −6.
int SheetTileRow::heightForWidth(int width) const {
  const bool one = tilesFitInOneRow(width, int(tiles_.size()), minItemWidth_);
  int h = 0;
  for (QWidget* t : tiles_) h = one ? std::max(h, t->sizeHint().height()) : h + t->sizeHint().height() + 6;
  return one ? h : std::max(h - 6, 0);
}

void SheetTileRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place(width());
}

void SheetTileRow::place(int width) {
  oneRow_ = tilesFitInOneRow(width, int(tiles_.size()), minItemWidth_);
  setProperty("oneRow", oneRow_);
  const int n = int(tiles_.size());
  if (oneRow_) {
    // The gaps come off before dividing: three tiles in 460 get (460 − 16) / 3 = 148 and start at
    // 0, 156 and 312. The test for n avoids a division by zero in an empty row.
    const int w = n > 0 ? (width - 8 * (n - 1)) / n : 0;
    for (int i = 0; i < n; ++i) tiles_[i]->setGeometry(i * (w + 8), 0, w, tiles_[i]->sizeHint().height());
  } else {
    int y = 0;
    for (QWidget* t : tiles_) {
      t->setGeometry(0, y, width, t->sizeHint().height());
      y += t->sizeHint().height() + 6;
    }
  }
  // Switching between line and stack changes the height, so the surrounding layout must ask for it
  // again.
  updateGeometry();
}

// ---- heading

QWidget* sectionHeading(const QString& title, const QString& tag, QWidget* parent) {
  // These colours are written into style sheets and stay as they were when the heading was built;
  // the tiles read theirs at each paint.
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(parent);
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 4, 0, 2);
  l->setSpacing(10);
  auto* t = new QLabel(title, row);
  t->setFont(ui::paperLabelFont(13.5, QFont::DemiBold));
  t->setStyleSheet(QStringLiteral("color: %1;").arg(pal.label.name()));
  l->addWidget(t);
  if (!tag.isEmpty()) {
    auto* g = new QLabel(tag, row);
    g->setFont(ui::paperLabelFont(11.5));
    g->setStyleSheet(QStringLiteral("color: %1;").arg(pal.hint.name()));
    l->addWidget(g);
  }
  l->addStretch(1);
  return row;
}

// ---- ProviderIkComb

ProviderIkComb::ProviderIkComb(QString ik, QWidget* parent) : QWidget(parent), ik_(std::move(ik)) {
  setObjectName(QStringLiteral("sheet-ik-comb"));
  setAccessibleName(ik_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

// Boxes are 30 wide and the 1 holds the closing line: nine characters give 271 × 36.
QSize ProviderIkComb::sizeHint() const { return {int(ik_.size()) * 30 + 1, 36}; }

void ProviderIkComb::paintEvent(QPaintEvent*) {
  const ui::PaperFormPalette pal = ui::paperFormPaletteOf(this);
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(pal.grid, 1));
  for (int i = 1; i < ik_.size(); ++i) p.drawLine(i * 30, 2, i * 30, height() - 3);
  p.setPen(QPen(pal.frame, 1));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(pal.ink);
  p.setFont(ui::paperValueFont(18, true));
  for (int i = 0; i < ik_.size(); ++i) p.drawText(QRect(i * 30, 0, 30, height()), Qt::AlignCenter, QString(ik_[i]));
}

}  // namespace tolvane::sheet
