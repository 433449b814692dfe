/*
 * Keeps a map from row index to live widget in step with the visible range: cells outside it go
 * first, then missing ones are built, and the cells in range are placed and shown again.
 */
#include "ui/layout/LazyCells.h"

#include <QWidget>

namespace tolvane::ui {

namespace {

// Later, not now: the cell may be the one whose event led here.
void drop(QWidget* cell) {
  cell->hide();
  cell->deleteLater();
}

}  // namespace

void LazyCells::showRange(int first, int last, QWidget* parent, const Builder& build, const Placer& place) {
  for (auto it = built_.begin(); it != built_.end();) {
    if (it.key() < first || it.key() > last) {
      drop(it.value());
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = first; i <= last; ++i) {
    QWidget* cell = built_.value(i, nullptr);
    if (!cell) {
      cell = build ? build(i, parent) : nullptr;
      // A refused index is not stored, so the builder is asked again on the next call.
      if (!cell) continue;
      cell->setParent(parent);
      built_.insert(i, cell);
    }
    if (place) place(i, cell);
    cell->show();
  }
}

void LazyCells::clear() {
  for (QWidget* cell : std::as_const(built_)) drop(cell);
  built_.clear();
}

}  // namespace tolvane::ui
