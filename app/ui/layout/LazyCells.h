#pragma once
// The cells of a view over very many rows: built when they come into sight
// and dropped when they leave it, so a view costs what it shows, not what it
// lists. The view decides which indices are in sight and where each cell
// goes. UI thread only.

#include <QHash>

#include <functional>

class QWidget;

namespace tolvane::ui {

class LazyCells {
 public:
  // May return nullptr for an index that has no cell.
  using Builder = std::function<QWidget*(int index, QWidget* parent)>;
  using Placer = std::function<void(int index, QWidget* cell)>;

  LazyCells() = default;
  LazyCells(const LazyCells&) = delete;
  LazyCells& operator=(const LazyCells&) = delete;

  // Keeps the cells first..last (building the missing ones into `parent`),
  // drops every other and places and shows each kept cell.
  void showRange(int first, int last, QWidget* parent, const Builder& build, const Placer& place);
  // Drops every cell.
  void clear();
  // The cells built now, by index.
  const QHash<int, QWidget*>& built() const { return built_; }

 private:
  QHash<int, QWidget*> built_;
};

}  // namespace tolvane::ui
