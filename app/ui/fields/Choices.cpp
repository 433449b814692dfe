/*
 * Builds, measures, paints and hit-tests the choice widgets. A tap travels from the widget's mouse
 * release to the callback it was constructed with; the new state comes back through a setter or
 * refresh(). The chip field and the option grid answer by deleting their children and creating new
 * ones from stored parameters, whereas the yes/no toggle keeps its two segments and fades their
 * fill. Wrapping and column counts depend on the width, so heights are computed for a given width
 * and checked again on resize.
 */
#include "ui/fields/Choices.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/fields/FieldIcons.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvane::ui {

// ---- FlowLayout

FlowLayout::FlowLayout(int hGap, int vGap, QWidget* parent) : QLayout(parent), hGap_(hGap), vGap_(vGap) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so they are deleted here; the loop ends when takeAt() returns null
// for an empty list. Deleting an item leaves its widget alone, which belongs to its parent widget.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }

QSize FlowLayout::sizeHint() const { return minimumSize(); }

// The largest single item in each direction, not the sum, so the layout may shrink until each line
// holds one item. The height really needed comes from heightForWidth().
QSize FlowLayout::minimumSize() const {
  QSize s;
  for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
  return s;
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  doLayout(r, true);
}

// One pass serves both measuring and placing, so the height reported and the positions given
// cannot drift apart. With gaps of 4, a width of 100 and three items of 40 × 28, the items start
// at x 0 and 44; the third would end at 88 + 40 = 128, so it goes to y 32 and the result is 60.
int FlowLayout::doLayout(const QRect& r, bool apply) const {
  int x = r.x(), y = r.y(), lineHeight = 0;
  for (QLayoutItem* item : items_) {
    const QSize hint = item->sizeHint();
    // The first item of a line stays there even when it is wider than the line; without that test
    // it would leave an empty line above it. QRect::right() is x + width − 1, hence the + 1.
    if (x > r.x() && x + hint.width() > r.right() + 1) {
      x = r.x();
      y += lineHeight + vGap_;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + hGap_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - r.y();
}

// ---- ChoiceChip

ChoiceChip::ChoiceChip(Kind kind, QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), kind_(kind), label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Used by both sizeHint() and paintEvent(), so the text is drawn in the font it was measured with.
QFont ChoiceChip::chipFont() const {
  switch (kind_) {
    case Kind::plain: return themeSmallBodyStyle(this).font();
    case Kind::pill: return bodyMediumStyleOf(this).withWeight(600).font();
    case Kind::filter: return titleSmallStyleOf(this).font();
  }
  return font();
}

QColor ChoiceChip::fillColor() const { return selected_ ? primaryColor(this) : QColor(Qt::transparent); }

// Filter chips keep the same text colour in both states; there the fill alone shows the selection.
QColor ChoiceChip::textColor() const {
  if (kind_ == Kind::filter) return onPrimaryColor(this);
  return selected_ ? onPrimaryColor(this) : primaryColor(this);
}

QColor ChoiceChip::borderColor() const {
  QColor c = primaryColor(this);
  if (kind_ != Kind::filter && !selected_) c.setAlpha(120);
  return c;
}

void ChoiceChip::click() {
  if (onTap_) onTap_();
}

// The 24 is the 12 of padding that paintEvent() leaves on each side, the 16 + 4 the check mark and
// its gap. A label 50 wide gives 74, and 94 for a selected pill. Change these numbers together
// with those in paintEvent().
QSize ChoiceChip::sizeHint() const {
  const QFontMetrics fm(chipFont());
  int w = fm.horizontalAdvance(label_) + 24;
  if (kind_ == Kind::pill && selected_) w += 16 + 4;
  return {w, std::max(28, fm.height() + 12)};
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so the 1 wide outline is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = kind_ == Kind::plain ? 20 : kind_ == Kind::filter ? 24 : box.height() / 2;
  // Capped at half the height: in a chip 28 high the box is 27, so a radius of 20 or 24 becomes
  // 13.5.
  const double r = std::min(radius, box.height() / 2);
  p.setPen(QPen(borderColor(), 1));
  p.setBrush(fillColor());
  p.drawRoundedRect(box, r, r);
  QRect text = rect().adjusted(12, 0, -12, 0);
  if (kind_ == Kind::pill && selected_) {
    paintIcon(p, QRectF(text.left(), 0, 16, height()), fieldicons::check, 16, textColor());
    text.setLeft(text.left() + 20);
  }
  p.setFont(chipFont());
  p.setPen(textColor());
  p.drawText(text, Qt::AlignCenter, label_);
}

// Only a left release inside the chip counts, so dragging off before letting go cancels the tap.
void ChoiceChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}

// ---- ChoiceChipsField

ChoiceChipsField::ChoiceChipsField(ChoiceChipsParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  if (params_.filters) {
    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(curves::easeOutCubic());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      // Each step fixes the widget's height while content_ keeps its full height, so the panel is
      // uncovered or clipped instead of squeezed.
      shownHeight_ = v.toInt();
      setFixedHeight(shownHeight_);
      updateGeometry();
    });
  }
  build();
}

// Recreates the whole content from params_. The chips and the close button are descendants of
// content_ and die with it, so chips_ and close_ are reset before anything can read them.
void ChoiceChipsField::build() {
  delete content_;
  chips_.clear();
  close_ = nullptr;
  content_ = new QWidget(this);
  if (!params_.filters) {
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    TextOptions o;
    o.color = onPrimaryContainerOf(this);
    col->addWidget(new AppText(params_.label, o, content_));
    col->addSpacing(6);
    auto* flow = new FlowLayout(4, 4);
    for (const QString& option : params_.options) {
      auto* chip = new ChoiceChip(params_.pillStyle ? ChoiceChip::Kind::pill : ChoiceChip::Kind::plain, option,
                                  params_.selected.contains(option), [this, option] {
                                    if (params_.onToggle) params_.onToggle(option);
                                  }, content_);
      chips_.append(chip);
      flow->addWidget(chip);
    }
    col->addLayout(flow);
    // A widget can hold only one layout, so a rebuild reuses the outer one; the deleted content_
    // has already dropped out of it.
    auto* outer = layout() ? static_cast<QVBoxLayout*>(layout()) : new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    return;
  }
  // The filter panel: one row and a gap of 16 below; positioned by hand so
  // the animated height clips it.
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 16);
  row->setSpacing(0);
  auto* labelBox = new QVBoxLayout();
  labelBox->setContentsMargins(0, 4, 0, 0);
  labelBox->addWidget(new SubtitleText(params_.label, {}, content_));
  labelBox->addStretch(1);
  row->addLayout(labelBox);
  row->addSpacing(8);
  auto* chipsBox = new QWidget(content_);
  auto* flow = new FlowLayout(8, 4, chipsBox);
  for (const FilterChipEntry& e : *params_.filters) {
    // The closure copies the callback and the state, since setFilters() replaces the entries. It
    // reports the opposite of the state at build time, which stays right because new entries bring
    // new chips.
    auto onSelected = e.onSelected;
    const bool selected = e.selected;
    auto* chip = new ChoiceChip(ChoiceChip::Kind::filter, e.label, selected, [onSelected, selected] {
      if (onSelected) onSelected(!selected);
    }, chipsBox);
    chips_.append(chip);
    flow->addWidget(chip);
  }
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  chipsBox->setSizePolicy(sp);
  row->addWidget(chipsBox, 1);
  if (params_.onClose) {
    IconButtonParams ip;
    ip.icon = fieldicons::close;
    ip.color = onPrimaryColor(this);
    ip.tooltip = QStringLiteral("Filter schließen");
    ip.onPressed = params_.onClose;
    close_ = new IconActionButton(ip, content_);
    row->addWidget(close_, 0, Qt::AlignTop);
  }
  // No layout manages content_ in this mode, so when a rebuild happens on screen the new child has
  // to be shown explicitly.
  content_->show();
  const int target = targetHeight();
  // A negative height means nothing has been shown yet. Later builds move from the height
  // currently shown to the new one.
  if (shownHeight_ < 0) {
    shownHeight_ = target;  // the first build shows the end state
    setFixedHeight(shownHeight_);
  } else {
    animateTo(target);
  }
  // Always the full height for this width, even while the panel is closed or moving; the parent
  // does the clipping.
  content_->setGeometry(0, 0, width(), content_->layout()->heightForWidth(std::max(1, width())));
}

// The height to settle at: 0 for a hidden panel, otherwise what the wrapped chips need at the
// current width. 600 stands in while the width is 0, and the size hint when the layout gives no
// positive height.
int ChoiceChipsField::targetHeight() const {
  if (!params_.filters) return sizeHint().height();
  if (!params_.visible || !content_) return 0;
  const int w = width() > 0 ? width() : 600;
  const int h = content_->layout()->hasHeightForWidth() ? content_->layout()->heightForWidth(w) : -1;
  return h > 0 ? h : content_->sizeHint().height();
}

// Starts from the height on screen, so reversing halfway does not jump: a panel closing from 48
// and stopped at 20 reopens from 20. Needs animation_, which the constructor creates only for a
// filter panel.
void ChoiceChipsField::animateTo(int height) {
  animation_->stop();
  animation_->setStartValue(shownHeight_);
  animation_->setEndValue(height);
  animation_->setDuration(motionDuration(250));
  if (animation_->duration() == 0 || shownHeight_ == height) {
    // Set before setFixedHeight(), because the resize this causes compares shownHeight_ with
    // targetHeight() and would start another change if it were stale.
    shownHeight_ = height;
    setFixedHeight(height);
    return;
  }
  animation_->start();
}

void ChoiceChipsField::setSelected(const QSet<QString>& selected) {
  if (selected == params_.selected) return;
  params_.selected = selected;
  build();
}

// Rebuilds without comparing, unlike setSelected(): the entries hold std::function callbacks,
// which cannot be compared for equality.
void ChoiceChipsField::setFilters(const QList<FilterChipEntry>& filters) {
  params_.filters = filters;
  build();
}

// Changes the height only; the chips stay alive while the panel is closed. Has no effect on a
// plain chip group.
void ChoiceChipsField::setPanelVisible(bool visible) {
  if (!params_.filters || visible == params_.visible) return;
  params_.visible = visible;
  animateTo(targetHeight());
}

// With duplicate labels the first chip wins; null when none matches.
ChoiceChip* ChoiceChipsField::chip(const QString& label) const {
  for (ChoiceChip* c : chips_)
    if (c->label() == label) return c;
  return nullptr;
}

// For the panel this is the animated height, so the surrounding layout follows each step.
QSize ChoiceChipsField::sizeHint() const {
  if (params_.filters) return {content_ ? content_->sizeHint().width() : 0, std::max(0, shownHeight_)};
  return QWidget::sizeHint();
}

QSize ChoiceChipsField::minimumSizeHint() const {
  if (params_.filters) return {0, std::max(0, shownHeight_)};
  return QWidget::minimumSizeHint();
}

// A new width can wrap the chips differently and so change the height needed. The check is skipped
// during an animation, whose own height steps also arrive here and would otherwise restart it.
void ChoiceChipsField::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!params_.filters || !content_) return;
  content_->setGeometry(0, 0, width(), content_->layout()->heightForWidth(std::max(1, width())));
  if ((!animation_ || animation_->state() != QAbstractAnimation::Running) && shownHeight_ != targetHeight())
    animateTo(targetHeight());
}

// ---- OptionGrid

OptionGrid::OptionGrid(QStringList options, std::function<bool(const QString&)> isSelected,
                       std::function<void(const QString&)> onTap, int maxColumns, double minCellWidth, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), isSelected_(std::move(isSelected)), onTap_(std::move(onTap)),
      maxColumns_(maxColumns), minCellWidth_(minCellWidth) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  new QGridLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  // The same gap of 4 is part of optionGridColumns() and heightForWidth(); all three must agree.
  static_cast<QGridLayout*>(layout())->setSpacing(4);
  // The width is provisional before the first resize; resizeEvent() corrects the column count.
  relayout(optionGridColumns(width(), maxColumns_, minCellWidth_));
}

int OptionGrid::rows() const { return int(cells_.size()); }

// Null also for a row or column out of range.
OptionCell* OptionGrid::cellAt(int row, int column) const {
  if (row < 0 || row >= cells_.size() || column < 0 || column >= cells_[row].size()) return nullptr;
  return cells_[row][column];
}

// Cells get their selected state at construction, so showing a new selection means asking
// isSelected_ again and recreating them.
void OptionGrid::refresh() { relayout(columns_); }

void OptionGrid::relayout(int columns) {
  auto* grid = static_cast<QGridLayout*>(layout());
  for (const QList<OptionCell*>& row : cells_)
    for (OptionCell* c : row) delete c;
  cells_.clear();
  // QGridLayout keeps its column count after cells go. Going from 3 columns to 2, the old stretch
  // would leave an empty third column taking its share of the width.
  for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
  columns_ = columns;
  const auto rows = optionGridRows(options_, columns);
  for (int r = 0; r < rows.size(); ++r) {
    QList<OptionCell*> row;
    for (int c = 0; c < rows[r].size(); ++c) {
      if (!rows[r][c]) {
        // A null keeps the row at full length: 5 options in 3 columns end with two cells and one
        // null.
        row.append(nullptr);
        continue;
      }
      const QString option = *rows[r][c];
      auto* cell = new OptionCell(std::nullopt, option, std::nullopt, isSelected_ && isSelected_(option), [this, option] {
        if (onTap_) onTap_(option);
      }, this);
      // The cell's own width is ignored, so a long option cannot widen its column.
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      grid->addWidget(cell, r, c);
      row.append(cell);
    }
    cells_.append(row);
  }
  // Equal columns, the empty cells of a short last row included.
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

// Works from w rather than columns_, as a layout may ask about a width not yet applied. Rows round
// up: 7 options in 3 columns give (7 + 2) / 3 = 3 rows, and with cells 40 high 3 × 40 + 2 × 4 =
// 128. No options give 0.
int OptionGrid::heightForWidth(int w) const {
  const int columns = optionGridColumns(w, maxColumns_, minCellWidth_);
  const int rows = int((options_.size() + columns - 1) / columns);
  int cellHeight = 0;
  for (const QList<OptionCell*>& row : cells_)
    for (OptionCell* c : row)
      if (c) cellHeight = std::max(cellHeight, c->sizeHint().height());
  return rows * cellHeight + std::max(0, rows - 1) * 4;
}

void OptionGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Cells are recreated only when the count changes. At width 300 with at most 3 columns of at
  // least 100, (300 − 8) / 3 is about 97, so 2 columns remain.
  const int columns = optionGridColumns(width(), maxColumns_, minCellWidth_);
  if (columns != columns_) relayout(columns);
}

// ---- ChoiceOption

ChoiceOption::ChoiceOption(QString text, bool ticked, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), ticked_(ticked), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize ChoiceOption::sizeHint() const {
  const QFontMetrics fm(themeOf(this).text.bodyLarge.font());
  return {20 + 4 + fm.horizontalAdvance(text_) + 16, std::max(32, fm.height() + 8)};
}

void ChoiceOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor on = onPrimaryColor(this);
  const QRectF box(8, (height() - 20) / 2.0, 20, 20);
  p.setPen(QPen(on, 2));
  p.setBrush(ticked_ ? on : QColor(Qt::transparent));
  // Inset by 1 so the 2 wide outline stays inside the 20 × 20 box.
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
  if (ticked_) paintIcon(p, box, fieldicons::check, 16, primaryColor(this));
  const QFont f = themeOf(this).text.bodyLarge.font();
  p.setFont(f);
  p.setPen(on);
  // Matches sizeHint(): for a text 100 wide the hint is 140, the box ends at 28 and the text runs
  // from 32 to 132, leaving 8 at the right. Any narrower and the text is elided.
  const QRect text(int(box.right()) + 4, 0, width() - int(box.right()) - 12, height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text_, Qt::ElideRight, text.width()));
}

void ChoiceOption::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// ---- YesNoToggle

namespace {
// One half of the toggle. It stores no selection but asks the toggle, its parent; its only
// changing state is the fill currently shown.
class Segment : public QWidget {
 public:
  Segment(YesNoToggle* toggle, bool value) : QWidget(toggle), toggle_(toggle), value_(value), anim_(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(62);
    fill_ = toggle->segmentTargetFill(value);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      fill_ = v.value<QColor>();
      update();
    });
  }
  // Fades from the fill shown now to the one the toggle wants, so a change during a fade continues
  // smoothly. The toggle's value must be updated before this call.
  void sync() {
    const QColor target = toggle_->segmentTargetFill(value_);
    anim_->stop();
    anim_->setDuration(motionDuration(200));
    if (anim_->duration() == 0) {
      fill_ = target;
      update();
      return;
    }
    anim_->setStartValue(fill_);
    anim_->setEndValue(target);
    anim_->start();
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font_());
    return {std::max(62, fm.horizontalAdvance(text()) + 24), fm.height() + 12};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(font_());
    // The text colour follows the selection at once, while the fill behind it fades.
    p.setPen(toggle_->segmentSelected(value_) ? onPrimaryColor(this) : withOpacity(onPrimaryContainerOf(this), 0.75));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) toggle_->tap(value_);
  }

 private:
  QString text() const { return value_ ? QStringLiteral("Ja") : QStringLiteral("Nein"); }
  QFont font_() const { return bodyMediumStyleOf(this).withWeight(600).font(); }
  YesNoToggle* toggle_;
  bool value_;
  QColor fill_;
  QVariantAnimation* anim_;
};
}  // namespace

YesNoToggle::YesNoToggle(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(3);
  // The segments read their first fill from value_ while being constructed, so it must already be
  // set.
  yes_ = new Segment(this, true);
  no_ = new Segment(this, false);
  row->addWidget(yes_);
  row->addWidget(no_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only "Ja" is filled with the primary colour; a selected "Nein" gets a muted fill, and an
// unselected segment is fully transparent.
QColor YesNoToggle::segmentTargetFill(bool value) const {
  if (!segmentSelected(value)) return QColor(0, 0, 0, 0);
  return value ? primaryColor(this) : withOpacity(onPrimaryContainerOf(this), 0.45);
}

// value_ changes first because sync() reads it back. onChanged_ is not called, so a caller may set
// the value from inside that callback without a loop. An empty value fades out whichever segment
// was selected.
void YesNoToggle::setValue(std::optional<bool> value) {
  if (value == value_) return;
  value_ = value;
  static_cast<Segment*>(yes_)->sync();
  static_cast<Segment*>(no_)->sync();
  update();
}

void YesNoToggle::tap(bool segmentValue) {
  if (onChanged_) onChanged_(segmentValue);
}

void YesNoToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withOpacity(onPrimaryContainerOf(this), 0.22), 1.5));
  // The outline is 1.5 wide, so the box is inset by half of that, 0.75.
  p.setBrush(withOpacity(onPrimaryColor(this), 0.55));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

}  // namespace tolvane::ui
