#include "ui/page/ListTableHeader.h"

#include "ui/page/PageRules.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace tolvane::ui {

namespace {
constexpr int kInset = 16;  // outer and inner padding of the rows below
}

bool ListTableSortState::tap(int tapped) {
  ascending = column == tapped ? !ascending : false;
  column = tapped;
  return ascending;
}

ListTableHeader::ListTableHeader(QList<ListTableColumn> columns, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)) {
  for (int i = 0; i < columns_.size(); ++i) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    if (columns_[i].sortable) {
      label->setCursor(Qt::PointingHandCursor);
      label->installEventFilter(this);
    }
    labels_.append(label);
  }
  refreshLabels();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* ListTableHeader::columnWidget(int index) const {
  return index >= 0 && index < labels_.size() ? labels_[index] : nullptr;
}

QSize ListTableHeader::sizeHint() const { return {400, 40}; }

void ListTableHeader::tapColumn(int index) {
  if (index < 0 || index >= columns_.size() || !columns_[index].sortable) return;
  const bool ascending = memory_.tap(index);
  refreshLabels();
  if (columns_[index].onSort) columns_[index].onSort(ascending);
}

void ListTableHeader::refreshLabels() {
  for (int i = 0; i < columns_.size(); ++i) {
    QString text = columns_[i].label;
    if (memory_.column == i) text += memory_.ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
    labels_[i]->setText(text);
    QFont f = bodyMediumStyleOf(this).font();
    f.setWeight(QFont::DemiBold);
    labels_[i]->setFont(f);
    // The rows below draw their texts in the on-primary colour too.
    QPalette palette = labels_[i]->palette();
    palette.setColor(QPalette::WindowText, onPrimaryColor(this));
    labels_[i]->setPalette(palette);
  }
}

bool ListTableHeader::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int index = int(labels_.indexOf(static_cast<QLabel*>(watched)));
    if (mouse->button() == Qt::LeftButton && index >= 0) {
      tapColumn(index);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool ListTableHeader::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) arrange();
  return QWidget::event(e);
}

void ListTableHeader::resizeEvent(QResizeEvent*) { arrange(); }

void ListTableHeader::arrange() {
  QList<double> minWindow;
  for (const ListTableColumn& c : columns_) minWindow.append(c.minWindowWidth);
  visible_ = visibleCellIndexes(minWindow, windowSizeOf(this).width());
  QList<ColumnWidthSpec> rules;
  for (int i : visible_) rules.append(ColumnWidthSpec{columns_[i].width, columns_[i].flex, 0});
  const double available = std::max(0, width() - 2 * kInset);
  const QList<double> widths = distributeCellWidths(dataTableCellPlans(rules, available), available);
  for (int i = 0; i < labels_.size(); ++i) labels_[i]->setVisible(visible_.contains(i));
  double x = kInset;
  for (int k = 0; k < visible_.size(); ++k) {
    labels_[visible_[k]]->setGeometry(int(std::round(x)), 0, int(std::floor(widths[k])), height());
    x += widths[k] + kListTableGap;
  }
}

}  // namespace tolvane::ui
