#include "ui/page/ListTableHeader.h"

#include "ui/components/Components.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvane::ui {

namespace {
inline constexpr IconGlyph kArrowUp{0xE5D8};
inline constexpr IconGlyph kArrowDown{0xE5DB};
constexpr int kLineHeight = 24;
const QColor kPlainLabel(0, 0, 0, 221);  // black at 0.867

// The small pill after a label: the count in bold white, 18 high.
class CountPill : public QWidget {
 public:
  CountPill(int count, std::optional<QString> tooltip) : text_(QString::number(count)) {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    setFont(f);
    setFixedSize(std::max(18, fontMetrics().horizontalAdvance(text_) + 10), 18);
    if (tooltip) setToolTip(*tooltip);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeTeal);
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// The select-all checkbox of a heading (40 wide); tristate columns cycle
// through the undecided value as well.
class HeaderCheck : public QWidget {
 public:
  HeaderCheck(const ListTableColumn& column, QColor color) : column_(column), color_(color) {
    setFixedSize(40, 40);
    if (column_.onCheckboxChanged) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor c = column_.checkboxColor.value_or(color_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(11, 11, 18, 18);
    const bool undecided = column_.checkboxTristate && !column_.checkboxValue;
    const bool ticked = column_.checkboxValue.value_or(false);
    p.setPen(QPen(c, 2));
    p.setBrush(ticked || undecided ? c : QColor(Qt::transparent));
    p.drawRoundedRect(box, 2, 2);
    p.setPen(QPen(column_.checkColor.value_or(onPrimaryColor(this)), 2));
    if (undecided) {
      p.drawLine(QPointF(15, 20), QPointF(25, 20));
    } else if (ticked) {
      QPainterPath mark;
      mark.moveTo(15, 20);
      mark.lineTo(18.5, 23.5);
      mark.lineTo(25, 16.5);
      p.drawPath(mark);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!column_.onCheckboxChanged || e->button() != Qt::LeftButton) return;
    std::optional<bool> next;
    if (column_.checkboxTristate) {
      // false → true → undecided → false, as a tristate box cycles
      if (!column_.checkboxValue) next = false;
      else if (*column_.checkboxValue) next = std::nullopt;
      else next = true;
    } else {
      next = !column_.checkboxValue.value_or(false);
    }
    column_.onCheckboxChanged(next);
  }

 private:
  ListTableColumn column_;
  QColor color_;
};

}  // namespace

// One sortable or plain heading: the label, the count pill and the arrow slot.
class ListTableHeaderCell : public QWidget {
 public:
  ListTableHeaderCell(const ListTableColumn& column, QColor labelColor, QColor arrowColor, QWidget* parent)
      : QWidget(parent), sortable_(column.sortable), arrowColor_(arrowColor) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    TextStyle style = bodyMediumStyleOf(this).withColor(labelColor).withWeight(600);
    label_ = new StyledText(column.label, style, std::max(1, column.maxLines));
    row->addWidget(label_, 0, Qt::AlignVCenter);
    if (column.count && *column.count >= 1) row->addWidget(new CountPill(*column.count, column.countTooltip), 0, Qt::AlignVCenter);
    if (sortable_) {
      arrow_ = new QWidget(this);
      arrow_->setFixedSize(14, 14);
      arrow_->installEventFilter(this);
      row->addWidget(arrow_, 0, Qt::AlignVCenter);
      setCursor(Qt::PointingHandCursor);
    }
    row->addStretch(1);
  }
  QString text() const { return label_->text(); }
  // The arrow shown now: none on columns that are not sorted.
  std::optional<IconGlyph> arrow() const { return arrowGlyph_; }
  void setArrow(std::optional<IconGlyph> glyph) {
    arrowGlyph_ = glyph;
    if (arrow_) arrow_->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == arrow_ && event->type() == QEvent::Paint && arrowGlyph_) {
      QPainter p(arrow_);
      p.setFont(iconFont(arrowGlyph_->style, 14));
      p.setPen(arrowColor_);
      p.drawText(arrow_->rect(), Qt::AlignCenter, iconText(*arrowGlyph_));
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  StyledText* label_ = nullptr;
  QWidget* arrow_ = nullptr;
  bool sortable_ = false;
  QColor arrowColor_;
  std::optional<IconGlyph> arrowGlyph_;
};

ColumnWidthSpec columnWidthSpec(const ListTableColumn& column) {
  if (column.checkboxColumn || column.iconColumn) return {40.0, column.flex, 0};
  if (column.fixedWidth) return {*column.fixedWidth, column.flex, 0};
  return {std::nullopt, column.flex, column.minWidth};
}

bool ListTableSortState::tap(int tapped, bool defaultAscending) {
  ascending = column == tapped ? !ascending : defaultAscending;
  column = tapped;
  return ascending;
}

FrostedPanelParams listTableHeaderPanel(const ListTableHeaderParams& params) {
  FrostedPanelParams panel;
  panel.padding = QMargins(16, 16, 16, 16);
  panel.darken = true;
  panel.alpha = 230;
  panel.blurRadius = 4;
  panel.cornerRadius = 0;
  panel.transparent = params.plainStyle || params.transparentPanel;
  return panel;
}

ListTableHeader::ListTableHeader(QList<ListTableColumn> columns, QWidget* parent)
    : ListTableHeader(std::move(columns), ListTableHeaderParams{}, parent) {}

ListTableHeader::ListTableHeader(QList<ListTableColumn> columns, ListTableHeaderParams params, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)), params_(std::move(params)) {
  if (params_.frosted) {
    panel_ = new FrostedPanel(listTableHeaderPanel(params_), nullptr, this);
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The rows below draw their texts in the on-primary colour too.
  const QColor label = params_.labelColor.value_or(params_.plainStyle ? kPlainLabel : onPrimaryColor(this));
  const QColor arrow = params_.labelColor.value_or(params_.plainStyle ? kPlainLabel : label);
  for (const ListTableColumn& column : columns_) {
    QWidget* cell = nullptr;
    if (column.checkboxColumn) cell = new HeaderCheck(column, params_.labelColor.value_or(primaryColor(this)));
    else if (column.iconColumn) cell = new QWidget();
    else cell = new ListTableHeaderCell(column, label, arrow, nullptr);
    cell->setParent(this);
    if (column.sortable && !column.checkboxColumn && !column.iconColumn) cell->installEventFilter(this);
    cells_.append(cell);
  }
  if (panel_) panel_->lower();  // behind the headings
  refreshCells();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* ListTableHeader::columnWidget(int index) const { return cells_.value(index); }

int ListTableHeader::topGap() const { return params_.dense ? 8 : 16; }
int ListTableHeader::bottomGap() const { return params_.dense ? 4 : 16; }

QSize ListTableHeader::sizeHint() const {
  int line = kLineHeight;
  for (QWidget* w : cells_) line = std::max(line, w->sizeHint().height());
  return {400, topGap() + line + bottomGap() + 1};
}

ListTableSortState ListTableHeader::currentSort() const {
  if (params_.sortColumn) return {params_.sortColumn, params_.sortAscending};
  return memory_;
}

void ListTableHeader::tapColumn(int index) {
  if (index < 0 || index >= columns_.size() || !columns_[index].sortable) return;
  // A screen that controls the sort column decides the flip from its own state.
  ListTableSortState next = currentSort();
  const bool ascending = next.tap(index, columns_[index].defaultAscending);
  memory_ = next;
  params_.sortColumn.reset();
  refreshCells();
  if (columns_[index].onSort) columns_[index].onSort(ascending);
}

void ListTableHeader::refreshCells() {
  const ListTableSortState sort = currentSort();
  for (int i = 0; i < cells_.size(); ++i) {
    auto* cell = dynamic_cast<ListTableHeaderCell*>(cells_[i]);
    if (!cell || !columns_[i].sortable) continue;
    if (sort.column == i) cell->setArrow(sort.ascending ? kArrowUp : kArrowDown);
    else cell->setArrow(std::nullopt);
  }
}

bool ListTableHeader::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) arrange();
  return QWidget::event(e);
}

bool ListTableHeader::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int index = int(cells_.indexOf(static_cast<QWidget*>(watched)));
    if (mouse->button() == Qt::LeftButton && index >= 0) {
      tapColumn(index);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ListTableHeader::resizeEvent(QResizeEvent*) { arrange(); }

void ListTableHeader::arrange() {
  QList<double> minScreen;
  for (const ListTableColumn& c : columns_) minScreen.append(c.minScreenWidth);
  visible_ = visibleColumnIndexes(minScreen, windowSizeOf(this).width());
  // The header clips the panel to its own height.
  if (panel_) panel_->setGeometry(0, 0, width(), kListTableHeaderPanelHeight);
  QList<ColumnWidthSpec> specs;
  for (int i : visible_) specs.append(columnWidthSpec(columns_[i]));
  const double available = std::max(0.0, width() - 2 * params_.horizontalPadding);
  const QList<double> widths = placeColumnWidths(specs, available);
  for (int i = 0; i < cells_.size(); ++i) cells_[i]->setVisible(visible_.contains(i));
  const int lineHeight = height() - topGap() - bottomGap() - 1;
  double x = params_.horizontalPadding;
  for (int k = 0; k < visible_.size(); ++k) {
    QWidget* w = cells_[visible_[k]];
    const int cellWidth = int(std::floor(widths[k]));
    const int ch = std::min(lineHeight, std::max(w->sizeHint().height(), w->minimumHeight()));
    w->setGeometry(int(std::round(x)), topGap() + (lineHeight - ch) / 2, cellWidth, ch);
    x += widths[k] + kListTableGap;
  }
}

void ListTableHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor divider = params_.dividerColor.value_or(params_.labelColor.value_or(secondaryColor(this)));
  p.fillRect(QRectF(0, height() - 1, width(), 1), divider);
}

}  // namespace tolvane::ui
