#pragma once
// The master-data tab's grid of cards: each card goes into the column that
// is shortest so far, 16 apart both ways; one column below 700, two from
// 700, three from 1100. It grows with its cards (it does not scroll).
#include <QLayout>
#include <QList>

namespace tolvane::patients {

int masonryColumnCount(int width);

class MasonryLayout : public QLayout {
 public:
  explicit MasonryLayout(QWidget* parent = nullptr);
  ~MasonryLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

  // The column each item went into at the last arrangement (hidden: -1).
  QList<int> columnsOfItems() const { return columnsOfItems_; }

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  mutable QList<int> columnsOfItems_;
};

}  // namespace tolvane::patients
