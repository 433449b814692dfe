/*
 * Measuring and placing share one routine, arrange(), so the height reported for a width matches
 * what setGeometry() later produces for it. Qt asks for the height first and then hands over the
 * final rectangle. The layout owns its items until takeAt() gives them away, and the destructor
 * deletes the rest.
 */
#include "ui/layout/MasonryLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace tolvane::ui {

MasonryLayout::MasonryLayout(std::function<int(int)> columnsForWidth, int gap, QWidget* parent)
    : QLayout(parent), columnsForWidth_(std::move(columnsForWidth)), gap_(gap) {
  setContentsMargins(0, 0, 0, 0);
}

MasonryLayout::~MasonryLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void MasonryLayout::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* MasonryLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* MasonryLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize MasonryLayout::minimumSize() const {
  int width = 0;
  for (QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
  const QMargins m = contentsMargins();
  // The widest single item sets the width, since one column is the narrowest arrangement.
  return {width + m.left() + m.right(), 0};
}

QSize MasonryLayout::sizeHint() const {
  const int width = std::max(minimumSize().width(), 360);
  return {width, heightForWidth(width)};
}

int MasonryLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void MasonryLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int MasonryLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int columns = std::max(1, columnsForWidth_ ? columnsForWidth_(area.width()) : 1);
  // Integer division can leave a few pixels free at the right: 360 wide with 3 columns and a gap
  // of 16 gives (360 - 32) / 3 = 109.
  const int columnWidth = std::max(0, (area.width() - (columns - 1) * gap_) / columns);
  std::vector<int> heights(std::size_t(columns), 0);
  placed_.clear();
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) {
      // Empty items, such as those of hidden widgets, take no space; the -1 keeps placed_ aligned
      // with the item indices.
      placed_ << -1;
      continue;
    }
    const auto shortest = std::min_element(heights.begin(), heights.end());
    const int column = int(shortest - heights.begin());
    const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
    if (apply)
      item->setGeometry(QRect(area.x() + column * (columnWidth + gap_), area.y() + *shortest, columnWidth, height));
    *shortest += height + gap_;
    placed_ << column;
  }
  const int used = *std::max_element(heights.begin(), heights.end());
  const QMargins m = contentsMargins();
  // A filled column ends with a gap that nothing follows, so one is taken off; without items the
  // clamp gives 0 instead of -gap_.
  return std::max(0, used - gap_) + m.top() + m.bottom();
}

}  // namespace tolvane::ui
