// Equal tiles in rows by the available width.

#include "ui/layout/ResponsiveTileRows.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <limits>

namespace tolvane::ui {
namespace {

TEST(ResponsiveTileRows, SixTilesOfAtLeast150ByWidth) {
  struct Case {
    double width;
    QList<TileRow> rows;
  };
  const Case cases[] = {
      {1000, {{6, 6}}},
      {900, {{3, 3}, {3, 3}}},  // five fit: balanced into two rows of three
      {600, {{3, 3}, {3, 3}}},  // narrow: half the tiles per row
      {400, {{2, 2}, {2, 2}, {2, 2}}},
      {100, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(responsiveTileRows(6, c.width, 150), c.rows) << c.width;
}

TEST(ResponsiveTileRows, ABalancedShortLastRowKeepsItsEmptySlots) {
  // Five tiles where two fit: rows of two, the last one with a gap.
  EXPECT_EQ(responsiveTileRows(5, 400, 150), (QList<TileRow>{{2, 2}, {2, 2}, {1, 2}}));
  // Without a minimum width only the narrow rule splits, and rows are full.
  EXPECT_EQ(responsiveTileRows(5, 500, std::nullopt), (QList<TileRow>{{3, 3}, {2, 2}}));
  EXPECT_EQ(responsiveTileRows(6, std::numeric_limits<double>::infinity(), 150), (QList<TileRow>{{6, 6}}));
  EXPECT_TRUE(responsiveTileRows(0, 500, 150).isEmpty());
}

TEST(ResponsiveTileRows, TheWidgetPlacesItsTilesInEqualSlots) {
  QList<QWidget*> tiles;
  for (int i = 0; i < 6; ++i) tiles.append(new QLabel(QString::number(i)));
  ResponsiveTileRows rows(tiles, 150);
  rows.resize(400, rows.heightForWidth(400));
  rows.show();
  EXPECT_EQ(rows.rows().size(), 3);
  EXPECT_EQ(tiles[1]->geometry().left(), tiles[0]->geometry().right() + 1 + kTileGap);
  EXPECT_EQ(tiles[0]->width(), tiles[1]->width());
  EXPECT_GT(tiles[2]->geometry().top(), tiles[0]->geometry().bottom());
}

}  // namespace
}  // namespace tolvane::ui
