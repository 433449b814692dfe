#pragma once
// Equal tiles in rows by the available width: all in one row where they
// fit, otherwise balanced rows. The annual absence overview and the
// working-hours cards lay out their figures with it. UI thread only.

#include <QList>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

// One row: how many tiles it holds and how many equal slots it is divided
// into (a short last row of a balanced layout keeps empty slots).
struct TileRow {
  int tiles = 0;
  int slots = 0;
  bool operator==(const TileRow&) const = default;
};

// The rows of `count` tiles in `width` (none: unbounded) with tiles at
// least `minWidth` wide (none: any); slots and rows 8 apart.
QList<TileRow> responsiveTileRows(int count, std::optional<double> width, std::optional<int> minWidth);

inline constexpr int kTileGap = 8;

// The tiles laid out by the rule above, anew at every width.
class ResponsiveTileRows : public QWidget {
  Q_OBJECT
 public:
  ResponsiveTileRows(QList<QWidget*> tiles, std::optional<int> minWidth, QWidget* parent = nullptr);
  const QList<TileRow>& rows() const { return rows_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int layoutTiles(int width, bool place) const;
  QList<QWidget*> tiles_;
  std::optional<int> minWidth_;
  mutable QList<TileRow> rows_;
};

}  // namespace tolvane::ui
