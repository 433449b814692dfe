/*
 * Places each item in the column that is shortest so far. arrange serves both heightForWidth,
 * which only measures, and setGeometry, which also moves the items and records their columns, so
 * the height reported for a width is the one laid out at that width.
 */
#include "patients/detail/MasonryLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace tolvane::patients {

namespace {
constexpr int kGap = 16;

int itemHeight(QLayoutItem* item, int width) {
  const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  return std::max(h, item->minimumSize().height());
}
}  // namespace

int masonryColumnCount(int width) {
  if (width >= 1100) return 3;
  if (width >= 700) return 2;
  return 1;
}

MasonryLayout::MasonryLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

MasonryLayout::~MasonryLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void MasonryLayout::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* MasonryLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize MasonryLayout::sizeHint() const {
  const int w = geometry().width() > 0 ? geometry().width() : 360;
  return {w, heightForWidth(w)};
}

QSize MasonryLayout::minimumSize() const { return {200, 0}; }

int MasonryLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void MasonryLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int MasonryLayout::arrange(const QRect& rect, bool apply) const {
  const int columns = masonryColumnCount(rect.width());
  // At width 1132 there are 3 columns of (1132 - 32) / 3 = 366. The lower bound of 1 keeps a very
  // narrow rect from giving a zero or negative width.
  const int columnWidth = std::max(1, (rect.width() - kGap * (columns - 1)) / columns);
  std::vector<int> heights(std::size_t(columns), 0);
  if (apply) columnsOfItems_.clear();
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) {
      // Keeps the list aligned with items_, one entry per item.
      if (apply) columnsOfItems_ << -1;
      continue;
    }
    // Of equally short columns the leftmost wins, so the first item goes to column 0.
    const auto shortest = std::min_element(heights.begin(), heights.end());
    const int column = int(shortest - heights.begin());
    const int h = itemHeight(item, columnWidth);
    if (apply) {
      item->setGeometry(QRect(rect.x() + column * (columnWidth + kGap), rect.y() + *shortest, columnWidth, h));
      columnsOfItems_ << column;
    }
    *shortest += h + kGap;
  }
  const int tallest = *std::max_element(heights.begin(), heights.end());
  // Each item added a gap below itself; the last one is taken off. Without visible items this
  // would be -16, hence the bound.
  return std::max(0, tallest - kGap);
}

}  // namespace tolvane::patients
