/*
 * First decides how many tiles go in each row, then turns those rows into geometry. Measuring and
 * placing run through layoutTiles(), which recomputes the rows for the given width, so the
 * reported height agrees with the placement at that width. The widget becomes the tiles' parent
 * and positions them itself, without a QLayout.
 */
#include "ui/layout/ResponsiveTileRows.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

QList<TileRow> responsiveTileRows(int count, std::optional<double> width, std::optional<int> minWidth) {
  QList<TileRow> rows;
  if (count <= 0) return rows;
  const auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
  int perRow = count;
  if (width && *width < 700 && count > 4) perRow = ceilDiv(count, 2);
  bool balanced = false;
  if (minWidth && width && std::isfinite(*width)) {
    // The extra gap in the width accounts for n tiles needing n - 1 gaps: 720 wide with a minimum
    // of 170 gives 728 / 178, so 4 fit.
    const int fit = std::clamp(int(std::floor((*width + kTileGap) / (*minWidth + kTileGap))), 1, count);
    if (fit < perRow) {
      // Evens out the rows: 5 tiles where 4 fit need 2 rows, so 3 per row gives 3 + 2 rather than
      // 4 + 1.
      perRow = ceilDiv(count, ceilDiv(count, fit));
      balanced = true;
    }
  }
  if (perRow >= count) return {TileRow{count, count}};
  for (int done = 0; done < count; done += perRow) {
    const int tiles = std::min(perRow, count - done);
    // Balanced rows share one tile width; otherwise a short last row stretches its tiles across
    // the full width.
    rows.append(TileRow{tiles, balanced ? perRow : tiles});
  }
  return rows;
}

ResponsiveTileRows::ResponsiveTileRows(QList<QWidget*> tiles, std::optional<int> minWidth, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), minWidth_(minWidth) {
  for (QWidget* t : tiles_) t->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int ResponsiveTileRows::layoutTiles(int width, bool place) const {
  rows_ = responsiveTileRows(int(tiles_.size()), double(width), minWidth_);
  int y = 0;
  int index = 0;
  for (int r = 0; r < rows_.size(); ++r) {
    const TileRow& row = rows_[r];
    // Kept fractional so that rounding does not add up: 500 wide with 3 slots gives 161.33,
    // placing tiles 161 wide at 0, 169 and 339.
    const double slot = (width - kTileGap * (row.slots - 1)) / double(std::max(1, row.slots));
    int height = 0;
    for (int i = 0; i < row.tiles; ++i) {
      QWidget* tile = tiles_[index + i];
      const int w = std::max(0, int(slot));
      height = std::max(height, tile->hasHeightForWidth() ? tile->heightForWidth(w) : tile->sizeHint().height());
    }
    // A second pass, because the tallest tile must be known before the row can share its height.
    for (int i = 0; i < row.tiles; ++i) {
      if (place) tiles_[index + i]->setGeometry(int(std::lround(i * (slot + kTileGap))), y, int(slot), height);
    }
    index += row.tiles;
    y += height + (r + 1 < rows_.size() ? kTileGap : 0);
  }
  return y;
}

int ResponsiveTileRows::heightForWidth(int width) const { return layoutTiles(width, false); }

QSize ResponsiveTileRows::sizeHint() const {
  const int w = std::max(width(), 600);
  return QSize(w, heightForWidth(w));
}

QSize ResponsiveTileRows::minimumSizeHint() const { return QSize(minWidth_.value_or(100), heightForWidth(minWidth_.value_or(100))); }

void ResponsiveTileRows::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutTiles(e->size().width(), true);
}

}  // namespace tolvane::ui
