/*
 * Builds and paints the parts of a paper-like form out of plain Qt widgets. The constructors take
 * parameter structs, decide once which children to create and store the callbacks; a change of
 * value therefore needs a new widget. Cells are built first and then handed to a grid, which packs
 * their spans into rows, becomes their parent and tells them whether to draw their own outline.
 * Painting asks for the form palette again each time, while label colours are fixed in style
 * sheets during construction. Mouse releases run the stored actions, and a resize makes a cell fit
 * its type to the new width.
 */
#include "ui/paper/PaperBlocks.h"

#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QFontMetricsF>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::ui {

namespace {

// The alpha channel is kept, so opaque white becomes #ffffffff.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// Plain text format shows characters such as < as typed, and the transparent background lets the
// fill painted by the parent show through.
QLabel* paperLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A label of at most two lines: wraps, and is cut off below the second.
void limitToTwoLines(QLabel* l) {
  l->setWordWrap(true);
  // Taken from the label's current font, so the font must be set before this is called. A line
  // spacing of 14 gives a limit of 30.
  l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * 2 + 2);
}

}  // namespace

QFont paperValueFont(double pixelSize, bool bold) {
  QFont f(kPaperValueFamily);
  // Pixel sizes are whole numbers in Qt; halves round up here, so 10.5 becomes 11.
  f.setPixelSize(int(std::lround(pixelSize)));
  f.setBold(bold);
  // Lets Qt choose another fixed-width face when the family is not installed.
  f.setStyleHint(QFont::Monospace);
  return f;
}

QFont paperLabelFont(double pixelSize, QFont::Weight weight) {
  QFont f(kPaperLabelFamily);
  f.setPixelSize(int(std::lround(pixelSize)));
  f.setWeight(weight);
  return f;
}

// ---- PaperAddLink

PaperAddLink::PaperAddLink(bool required, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent), required_(required), onAdd_(std::move(onAdd)) {
  setObjectName(QStringLiteral("paper-add-link"));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Hinzufügen"));
  // The size hint is the upper limit for the width and the exact height, so a wide cell does not
  // stretch the clickable area.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor PaperAddLink::textColor() const {
  const PaperFormPalette p = paperFormPaletteOf(this);
  return required_ ? p.alert : p.frame;
}

void PaperAddLink::trigger() {
  // Calling an empty std::function throws, so a link without an action does nothing instead.
  if (onAdd_) onAdd_();
}

QSize PaperAddLink::sizeHint() const {
  QFont f = paperLabelFont(13);
  f.setItalic(true);
  // Must match paintEvent: the text starts at x = 20 and has 4 pixels to spare, so a text 70 wide
  // asks for 94. The font has to be the same italic one in both places.
  return {QFontMetrics(f).horizontalAdvance(QStringLiteral("Hinzufügen")) + 24, 24};
}

void PaperAddLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(textColor());
  p.setFont(iconFont(IconStyle::outlined, 16));
  p.drawText(QRect(0, 0, 18, height()), Qt::AlignCenter, iconText(IconGlyph{0xE145}));
  QFont f = paperLabelFont(13);
  f.setItalic(true);
  p.setFont(f);
  p.drawText(QRect(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Hinzufügen"));
}

void PaperAddLink::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // position check lets the user drag off to cancel. The event stays accepted and does not travel
  // on to the enclosing cell, whose own tap would otherwise run as well.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) trigger();
}

// ---- PaperFieldCell

PaperFieldCell::PaperFieldCell(PaperFieldCellParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_StyledBackground, false);
  // The width comes from the grid's stretch factors alone; with a content-based policy a long word
  // would widen its column and push the others out of line.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
  // These colours go into the labels' style sheets and are not refreshed later, so the parent
  // passed in should already lie within the wanted palette.
  const PaperFormPalette pal = paperFormPaletteOf(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 6, 10, 8);
  column->setSpacing(2);
  // Depends only on params_, so it can be asked before any child exists.
  const bool alert = alerting();
  label_ = paperLabel(params_.label, paperLabelFont(11, alert ? QFont::Medium : QFont::Normal),
                      alert ? pal.alert : pal.label, this);
  label_->setObjectName(QStringLiteral("paper-cell-label"));
  limitToTwoLines(label_);
  column->addWidget(label_);
  if (params_.editing && params_.editor) {
    // The input carries the label itself.
    label_->hide();
    // Reparenting hides a widget in Qt, which is why show() has to follow.
    params_.editor->setParent(this);
    // Made under another parent: shown with the cell from now on.
    params_.editor->show();
    // Keeps the layout from squeezing the input below its natural height; the minimum also counts
    // in the cell's own minimum height set at the end.
    params_.editor->setMinimumHeight(params_.editor->sizeHint().height());
    // Replaces the family only, leaving the size and weight the editor came with.
    if (params_.editor->font().family() != kPaperValueFamily) {
      QFont f = params_.editor->font();
      f.setFamily(kPaperValueFamily);
      params_.editor->setFont(f);
    }
    column->addWidget(params_.editor);
    if (params_.custom) params_.custom->hide();
  } else {
    if (params_.editor) params_.editor->hide();
    const double size = params_.valueSize + (params_.large ? 2 : 0);
    // The order decides what is seen: a custom widget wins over everything, then the add link for
    // a missing value, then the single value, and last the list of lines.
    if (params_.custom) {
      params_.custom->setParent(this);
      params_.custom->show();
      column->addWidget(params_.custom);
    } else if (missing()) {
      // Without an onAdd the link runs onTap, so a cell given only a tap action still offers a
      // working link. With neither, the link is shown but does nothing.
      add_ = new PaperAddLink(params_.required, params_.onAdd ? params_.onAdd : params_.onTap, this);
      column->addWidget(add_, 0, Qt::AlignLeft);
    } else if (params_.lines.isEmpty()) {
      // The label is rich text so that the suffix can have its own font and colour; the value must
      // be escaped, or "a < b" would be read as markup.
      QString text = params_.value.trimmed().toHtmlEscaped();
      // The two non-breaking spaces keep the suffix on the line of the value's last word. Colour
      // and suffix are inserted by one arg() call, so a percent sequence inside the suffix is not
      // replaced in turn.
      if (!params_.suffix.isEmpty())
        text += QStringLiteral("&nbsp;&nbsp;<span style=\"font-family:'%1'; font-size:%2px; color:%3;\">%4</span>")
                    .arg(kPaperLabelFamily)
                    .arg(11)
                    .arg(pal.hint.name(), params_.suffix.toHtmlEscaped());
      value_ = new QLabel(this);
      value_->setTextFormat(Qt::RichText);
      value_->setText(text);
      value_->setFont(paperValueFont(size));
      value_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(pal.ink)));
      value_->setWordWrap(true);
      value_->setObjectName(QStringLiteral("paper-cell-value"));
      column->addWidget(value_);
    } else {
      // Blank entries are dropped and the rest trimmed: "A", " ", "B" is shown as two lines, A and
      // B.
      QStringList shown;
      for (const QString& l : params_.lines)
        if (!l.trimmed().isEmpty()) shown << l.trimmed();
      value_ = paperLabel(shown.join(QLatin1Char('\n')), paperValueFont(size), pal.ink, this);
      value_->setWordWrap(true);
      value_->setObjectName(QStringLiteral("paper-cell-value"));
      column->addWidget(value_);
    }
    if (params_.onTap) setCursor(Qt::PointingHandCursor);
  }
  // Takes up the surplus height when a neighbour makes the row taller, so label and value stay at
  // the top.
  column->addStretch(1);
  // An input of several rows keeps its height in a row of shorter cells.
  if (params_.editing && params_.editor) setMinimumHeight(column->totalSizeHint().height());
}

// Fitting depends on the width, so it is repeated at every resize, each time from the nominal
// size; type that shrank in a narrow cell grows back when the cell widens. A font change can alter
// the cell's wanted height but not its width, so the fitting does not feed on itself.
void PaperFieldCell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitValue();
  fitLabel();
}

namespace {

// Runs of whitespace, line breaks included, count as one separator. Blank text gives an empty
// list, which wordsFit accepts as fitting.
QStringList wordsOf(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Whether every word is at most `room` wide in `font`.
bool wordsFit(const QStringList& words, const QFont& font, int room) {
  // Fractional metrics keep a word 50.4 wide from passing as 50.
  const QFontMetricsF fm(font);
  return std::all_of(words.begin(), words.end(), [&](const QString& w) { return fm.horizontalAdvance(w) <= room; });
}

// `font` made smaller pixel by pixel, not below `floorPixels`, until every
// word fits `room`; sets it on `label` and says whether the words fit.
// Measured as drawn: what the font leaves unset (its letter spacing) comes
// from the label's.
bool fitWords(QLabel* label, QFont font, const QStringList& words, int room, int floorPixels) {
  font = font.resolve(label->font());
  // The size tested is the one currently set. From 18 with a floor of 11, a word that first fits
  // at 14 fails at 18, 17, 16 and 15 and the loop stops at 14. If nothing fits it ends at 11,
  // which only the final return tests. A font that starts at or below the floor is left as it is.
  for (int px = font.pixelSize(); px > floorPixels && !wordsFit(words, font, room); --px) font.setPixelSize(px - 1);
  // Setting a font makes the layout run again, so an unchanged one is not set during a resize.
  if (font != label->font()) label->setFont(font);
  return wordsFit(words, font, room);
}

}  // namespace

// With the side margins of 10 each, a cell 200 wide has room for 180.
int PaperFieldCell::contentRoom() const { return contentsRect().marginsRemoved(layout()->contentsMargins()).width(); }

// The value wraps between its words; a word longer than the cell is wide
// ("Physiotherapie" in a narrow column) cannot, and would be cut at the
// cell's edge: the value's type gets smaller until its longest word fits,
// down to the size of the labels, and past that the whole value is its
// tooltip.
void PaperFieldCell::fitValue() {
  // There is no value label while an editor, a custom widget or the add link takes its place.
  if (!value_) return;
  // Must be the same sum as in the constructor, or the first resize would change the type size.
  const double nominal = params_.valueSize + (params_.large ? 2 : 0);
  const int room = contentRoom();
  // A cell no wider than its padding has nothing to measure against; the font waits for the next
  // resize.
  if (room <= 0) return;
  const QStringList words =
      wordsOf((params_.lines.isEmpty() ? QStringList{params_.value} : params_.lines).join(QLatin1Char(' ')));
  const bool fits = fitWords(value_, paperValueFont(nominal, value_->font().bold()), words, room, 11);
  // The empty string also clears a tooltip left from a narrower width.
  value_->setToolTip(fits ? QString() : words.join(QLatin1Char(' ')));
}

// The same for the label: one long word ("Kostenträgerkennung" in a cell
// of the statutory grid at 1280) goes down to 9 pixels before it is cut,
// and past that the label is its tooltip.
void PaperFieldCell::fitLabel() {
  // isHidden() is true only for a label hidden on purpose, as while editing; one whose window is
  // not shown yet is still fitted.
  if (!label_ || label_->isHidden()) return;
  const int room = contentRoom();
  if (room <= 0) return;
  const QStringList words = wordsOf(params_.label);
  // The weight is read back from the label, so the emphasis chosen for an alerting cell survives
  // the fitting.
  const QFont nominal = paperLabelFont(11, label_->font().weight() >= QFont::Medium ? QFont::Medium : QFont::Normal);
  const bool fits = fitWords(label_, nominal, words, room, 9);
  label_->setToolTip(fits ? QString() : words.join(QLatin1Char(' ')));
}

bool PaperFieldCell::missing() const { return paperCellMissing(params_.value, params_.lines, params_.custom != nullptr); }

bool PaperFieldCell::alerting() const { return paperCellAlerting(missing(), params_.required, params_.editing); }

// White means filled in or being filled in; only a missing value gets a tint, the alert one if it
// is required.
QColor PaperFieldCell::backgroundColor() const {
  const PaperFormPalette p = paperFormPaletteOf(this);
  if (params_.editing || !missing()) return Qt::white;
  return params_.required ? p.alertFill : p.fill;
}

// The order matters: a required missing value is in the alert colour before the other cases are
// looked at. A filled or edited cell then gets the frame colour, and an optional empty one the
// fainter grid colour. In a ruled grid there is none, because the grid draws the lines.
std::optional<QColor> PaperFieldCell::outlineColor() const {
  if (!boxed_) return std::nullopt;
  const PaperFormPalette p = paperFormPaletteOf(this);
  if (alerting()) return p.alert;
  if (!missing() || params_.editing) return p.frame;
  return p.grid;
}

void PaperFieldCell::setBoxed(bool boxed) {
  boxed_ = boxed;
  update();
}

void PaperFieldCell::tap() {
  // A click beside the input must not start the tap action in the middle of an edit.
  if (params_.editing) return;
  // onTap goes first: in an empty cell with both actions, a tap beside the link runs onTap and a
  // tap on the link runs onAdd.
  if (params_.onTap)
    params_.onTap();
  else if (add_)
    add_->trigger();
}

void PaperFieldCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
  if (const auto outline = outlineColor()) {
    QPen pen(*outline, 2);
    // Dash lengths count in pen widths, so at width 2 the dashes are 8 pixels long with gaps of 6.
    if (outlineDashed()) pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the whole stroke lies inside the cell and is not clipped.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void PaperFieldCell::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) tap();
}

// ---- the grids

PaperCellGrid::PaperCellGrid(int columns, QList<PaperFieldCell*> cells, QWidget* parent)
    : PaperCellGrid(columns, std::move(cells), 0, parent) {}

// A spacing of 0 selects the ruled form, which still leaves one-pixel gaps for paintEvent to draw
// its rules in; any other value gives separate boxes that far apart. The cells must not be null,
// and the grid becomes their parent.
PaperCellGrid::PaperCellGrid(int columns, QList<PaperFieldCell*> cells, int spacing, QWidget* parent)
    : QWidget(parent), cells_(std::move(cells)), ruled_(spacing == 0) {
  setObjectName(ruled_ ? QStringLiteral("paper-cell-grid") : QStringLiteral("paper-boxed-grid"));
  QList<int> spans;
  for (PaperFieldCell* c : cells_) spans << c->span();
  rows_ = packPaperRows(spans, columns);
  auto* column = new QVBoxLayout(this);
  // Leaves the outermost pixel free for the frame, which child widgets would otherwise cover.
  const int inset = ruled_ ? 1 : 0;
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(ruled_ ? 1 : spacing);
  for (const PaperRow& row : rows_) {
    auto* line = new QHBoxLayout;
    line->setSpacing(ruled_ ? 1 : spacing);
    QList<QWidget*> placed;
    for (const PaperRowSlot& slot : row) {
      QWidget* w = nullptr;
      // A slot holds an index into cells_; a negative one marks empty columns.
      if (slot.cell >= 0) {
        PaperFieldCell* cell = cells_[slot.cell];
        cell->setParent(this);
        cell->setBoxed(!ruled_);
        w = cell;
      } else {
        // Fillers hold the unused columns, so the cells beside them keep their share of the width:
        // a cell of span 2 next to a filler of span 1 gets about two thirds of the row. Like the
        // cells, they ignore their content's width.
        w = new QWidget(this);
        w->setObjectName(QStringLiteral("paper-filler"));
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      }
      line->addWidget(w, slot.span);
      placed << w;
    }
    // The row is as high as its highest input (a nested layout's height for
    // a width can fall short of it).
    int rowMin = 0;
    for (QWidget* w : placed) rowMin = std::max(rowMin, w->minimumHeight());
    // A spacer of no width acts as a strut: minimum heights of 0, 40 and 72 make the row at least
    // 72 high. The cell's constructor sets a minimum only while editing, so other rows usually
    // need none.
    if (rowMin > 0) line->addItem(new QSpacerItem(0, rowMin, QSizePolicy::Fixed, QSizePolicy::Fixed));
    column->addLayout(line);
    placed_ << placed;
  }
}

void PaperCellGrid::paintEvent(QPaintEvent*) {
  if (!ruled_) return;
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(pal.grid, 1));
  for (int r = 0; r < placed_.size(); ++r) {
    const QList<QWidget*>& row = placed_[r];
    if (row.isEmpty()) continue;
    const QRect first = row.first()->geometry();
    // The rule lies in the one-pixel gap above the row: a row starting at y = 41 has it at y = 40.
    // It runs from 1 to width - 2 to stay within the frame.
    if (r > 0) p.drawLine(QPoint(1, first.top() - 1), QPoint(width() - 2, first.top() - 1));
    for (int i = 1; i < row.size(); ++i) {
      const QRect g = row[i]->geometry();
      // Drawn in the gap left of each widget after the first. Fillers are in placed_ too, so the
      // columns they hold are also ruled off.
      p.drawLine(QPoint(g.left() - 1, first.top()), QPoint(g.left() - 1, first.bottom()));
    }
  }
  p.setPen(QPen(pal.frame, 1));
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so without the
  // adjustment the right and bottom edges would be clipped.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

PaperBoxedCellGrid::PaperBoxedCellGrid(int columns, QList<PaperFieldCell*> cells, QWidget* parent)
    : PaperCellGrid(columns, std::move(cells), 8, parent) {}

// ---- PaperChoiceChip

PaperChoiceChip::PaperChoiceChip(PaperChoiceChipParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("paper-chip"));
  setAccessibleName(params_.label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PaperChoiceChip::trigger() {
  if (params_.action) params_.action();
}

QSize PaperChoiceChip::sizeHint() const {
  // Measured as the painter draws it: what the label font leaves unset
  // (its letter spacing) comes from the chip's own font.
  const int text =
      QFontMetrics(paperLabelFont(13, QFont::Medium).resolve(font())).horizontalAdvance(params_.label);
  // The sums follow paintEvent's offsets. With an icon, 14 before it, 22 for it and 10 after the
  // text make 46, so a text 60 wide asks for 106; without one, 14 + 10 and 4 to spare make 28,
  // giving 88.
  return {text + (params_.icon ? 46 : 28), 34};
}

void PaperChoiceChip::paintEvent(QPaintEvent*) {
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on pixels, which keeps it sharp under
  // antialiasing.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(params_.primary ? QPen(pal.frame, 1) : QPen(pal.grid, 1));
  p.setBrush(params_.primary ? pal.frame : QColor(Qt::white));
  // Half the height as radius gives fully round ends, 17 at the hinted height of 34.
  p.drawRoundedRect(box, height() / 2.0, height() / 2.0);
  const QColor ink = params_.primary ? QColor(Qt::white) : pal.label;
  int x = 14;
  if (params_.icon) {
    p.setPen(ink);
    p.setFont(iconFont(params_.icon->style, 16));
    p.drawText(QRect(x, 0, 18, height()), Qt::AlignCenter, iconText(*params_.icon));
    x += 22;
  }
  p.setPen(ink);
  p.setFont(paperLabelFont(13, QFont::Medium));
  p.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, params_.label);
}

void PaperChoiceChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) trigger();
}

// ---- PaperEmptyState

PaperEmptyState::PaperEmptyState(PaperEmptyStateParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("paper-empty-state"));
  const PaperFormPalette pal = paperFormPaletteOf(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);
  auto* badge = new QLabel(iconText(params_.icon), this);
  badge->setObjectName(QStringLiteral("paper-empty-badge"));
  badge->setFont(iconFont(params_.icon.style, 22));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(40, 40);
  const QColor badgeColor = params_.alerting ? pal.alert : pal.frame;
  // The radius is half of the fixed 40 by 40 size, which makes the badge a circle; the two must
  // change together.
  badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 20px;").arg(css(badgeColor)));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  title_ = paperLabel(params_.title, paperLabelFont(14, QFont::DemiBold), pal.ink, this);
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  column->addWidget(title_);
  if (!params_.description.isEmpty()) {
    QLabel* description = paperLabel(params_.description, paperLabelFont(12), pal.hint, this);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    column->addWidget(description);
  }
  if (params_.onAdd) {
    // The alerting flag doubles as the link's required flag, so the link takes the same colour as
    // the badge.
    add_ = new PaperAddLink(params_.alerting, params_.onAdd, this);
    column->addWidget(add_, 0, Qt::AlignHCenter);
  }
  if (!params_.chips.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Equal stretches on both sides keep the chips centred.
    row->addStretch(1);
    for (const PaperChoiceChipParams& c : params_.chips) {
      auto* chip = new PaperChoiceChip(c, this);
      chips_ << chip;
      row->addWidget(chip);
    }
    row->addStretch(1);
    column->addLayout(row);
  }
}

void PaperEmptyState::paintEvent(QPaintEvent*) {
  // Without the highlight the card has no background of its own, so it can sit inside another box.
  if (!params_.highlighted) return;
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(params_.alerting ? pal.alertFill : pal.fill);
  QPen pen(params_.alerting ? pal.alert : pal.grid, 1.5);
  pen.setDashPattern({4, 3});
  p.setPen(pen);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

// ---- DoctorStampBox

DoctorStampBox::DoctorStampBox(DoctorStampBoxParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("paper-doctor-stamp"));
  const PaperFormPalette pal = paperFormPaletteOf(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  // The top margin clears the caption, which paintEvent draws in the uppermost 16 pixels.
  column->setContentsMargins(14, 18, 14, 12);
  column->setSpacing(2);
  if (params_.editing && params_.editor) {
    params_.editor->setParent(this);
    params_.editor->show();
    QFont f = params_.editor->font();
    f.setFamily(kPaperValueFamily);
    params_.editor->setFont(f);
    column->addWidget(params_.editor);
  } else if (blank()) {
    if (params_.editor) params_.editor->hide();
    // highlighted stays false: the stamp box paints its own dashed outline, and the card would add
    // a second one.
    PaperEmptyStateParams e;
    e.icon = IconGlyph{0xE7FD};
    e.title = QStringLiteral("Kein Arztstempel");
    e.description = QStringLiteral("Den verordnenden Arzt eintragen — mit Praxis, Anschrift und Telefon.");
    e.onAdd = params_.onAdd;
    e.alerting = params_.required;
    empty_ = new PaperEmptyState(e, this);
    column->addWidget(empty_);
  } else {
    if (params_.editor) params_.editor->hide();
    bool first = true;
    for (const QString& line : params_.lines) {
      if (line.trimmed().isEmpty()) continue;
      // The first non-blank line is bold at 17 and the others regular at 15. With "", "A", "B" it
      // is A that stands out, because skipped lines leave the flag alone.
      QLabel* l = paperLabel(line.trimmed(), paperValueFont(first ? 17 : 15, first), pal.ink, this);
      l->setAlignment(Qt::AlignHCenter);
      l->setWordWrap(true);
      lineLabels_ << l;
      column->addWidget(l);
      first = false;
    }
    if (!params_.footer.isEmpty()) {
      auto* rule = new QWidget(this);
      rule->setFixedHeight(1);
      rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(pal.grid)));
      column->addSpacing(6);
      column->addWidget(rule);
      QLabel* footer = paperLabel(params_.footer, paperLabelFont(11), pal.hint, this);
      footer->setAlignment(Qt::AlignHCenter);
      column->addWidget(footer);
    }
    if (params_.onTap) setCursor(Qt::PointingHandCursor);
  }
  column->addStretch(1);
}

// An empty list counts as blank too, since all_of is true when there is nothing to test.
bool DoctorStampBox::blank() const {
  return std::all_of(params_.lines.cbegin(), params_.lines.cend(),
                     [](const QString& l) { return l.trimmed().isEmpty(); });
}

void DoctorStampBox::paintEvent(QPaintEvent*) {
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The top edge lies 8 pixels down, at half the height of the 16-pixel legend, so the caption
  // straddles the line.
  const QRectF box = QRectF(rect()).adjusted(1, 8, -1, -1);
  const bool emptyLook = blank() && !params_.editing;
  QPen pen(emptyLook ? (params_.required ? pal.alert : pal.grid) : pal.frame, emptyLook ? 1.5 : 1.2);
  if (emptyLook) pen.setDashPattern({4, 3});
  p.setPen(pen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 6, 6);
  // The caption sits on the top edge like a fieldset's legend.
  QFont f = paperLabelFont(10.5, QFont::DemiBold);
  // The spacing widens the text, so it has to be set before the caption is measured.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  const QString caption = params_.label.toUpper();
  const int w = QFontMetrics(f).horizontalAdvance(caption) + 12;
  const QRect legend(12, 0, w, 16);
  // Painted after the outline to cut a gap into it for the caption; the 12 added to the width
  // leave 6 on either side.
  p.fillRect(legend, Qt::white);
  p.setFont(f);
  p.setPen(pal.label);
  p.drawText(legend, Qt::AlignCenter, caption);
}

void DoctorStampBox::mouseReleaseEvent(QMouseEvent* e) {
  // A blank stamp does not react as a whole; only the add link inside it does.
  if (e->button() == Qt::LeftButton && !params_.editing && !blank() && params_.onTap) params_.onTap();
}

// ---- PaperFieldPair

PaperFieldPair::PaperFieldPair(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  for (QWidget* w : {first, second}) {
    w->setParent(this);
    // Ignoring both width hints and giving equal stretch makes the halves equal whatever they
    // contain: 210 pixels less the gap of 10 leave 100 each. Both widgets must exist; their
    // vertical policies are kept.
    w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
    row->addWidget(w, 1);
  }
}

// ---- ValidUntilRemoveButton

ValidUntilRemoveButton::ValidUntilRemoveButton(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), onPressed_(std::move(onPressed)) {
  setObjectName(QStringLiteral("valid-until-remove"));
  setToolTip(QStringLiteral("„Gültig bis\" entfernen"));
  setAccessibleName(toolTip());
  setCursor(Qt::PointingHandCursor);
  setFixedSize(24, 24);
}

void ValidUntilRemoveButton::trigger() {
  if (onPressed_) onPressed_();
}

void ValidUntilRemoveButton::paintEvent(QPaintEvent*) {
  const PaperFormPalette pal = paperFormPaletteOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal.frame, 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  p.setFont(iconFont(icons::close.style, 16));
  p.drawText(rect(), Qt::AlignCenter, iconText(icons::close));
}

void ValidUntilRemoveButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) trigger();
}

}  // namespace tolvane::ui
