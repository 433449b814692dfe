#pragma once
// A masonry grid: the number of columns follows the layout's width
// (masterDataColumnCount), every column is equally wide, and each item in
// its order goes into the column that is shortest so far (the leftmost of
// equal ones). Items take their height for the column width. UI thread only.
#include <QLayout>
#include <QList>

#include <functional>

namespace tolvane::ui {

class MasonryLayout : public QLayout {
 public:
  // `columnsForWidth` decides the column count of a width.
  explicit MasonryLayout(std::function<int(int)> columnsForWidth, int gap = 16, QWidget* parent = nullptr);
  ~MasonryLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

  // The column each item was placed in at the last arrangement.
  const QList<int>& placedColumns() const { return placed_; }

 private:
  // Places the items for `rect`; returns the height used. Moves them only when `apply`.
  int arrange(const QRect& rect, bool apply) const;

  std::function<int(int)> columnsForWidth_;
  int gap_;
  QList<QLayoutItem*> items_;
  mutable QList<int> placed_;
};

}  // namespace tolvane::ui
