#pragma once
// The common body of list tabs on wide windows: the rows (or an empty
// state) under a sticky header row, and a search bar with an add button
// floating over the bottom edge. The rows keep 66 free above the first one
// (room for the header) and 100 below the last (room for the bar), so the
// last row can always be scrolled clear of the bar. Ctrl+N / Meta+N runs the
// add action. The page decides when it is used and supplies its content.
// UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/page/ListTableHeader.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tolvane::ui {

class AppSearchField;
class IconActionButton;

struct ListSearchBarParams {
  QPointer<TextController> searchController;
  std::optional<QString> searchHelp;
  QString addLabel;
  std::function<void()> onAdd;
};

// The search field ("Suchen") taking the width, 16 beside it the round add
// button (40 wide, the add label as its tooltip); 16 above and below.
class ListSearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit ListSearchBar(ListSearchBarParams params, QWidget* parent = nullptr);
  AppSearchField* searchField() const { return search_; }
  IconActionButton* addButton() const { return add_; }

 private:
  AppSearchField* search_;
  IconActionButton* add_;
};

struct SearchableListPanelParams {
  ListSearchBarParams bar;
  QString emptyText;
  IconGlyph emptyIcon{0xE88E};
  QWidget* emptyAction = nullptr;  // taken over; below the empty state
  QList<ListTableColumn> columns;
  int count = 0;
  std::function<QWidget*(int index)> rowBuilder;
};

class SearchableListPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpaceAboveRows = 66;
  static constexpr int kSpaceBelowRows = 100;
  explicit SearchableListPanel(SearchableListPanelParams params, QWidget* parent = nullptr);
  ListTableHeader* header() const { return header_; }
  ListSearchBar* searchBar() const { return bar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QList<QWidget*> rows() const { return rows_; }
  QWidget* emptyState() const { return empty_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrange();
  QWidget* body_;  // the list frame
  QWidget* headerHost_;
  QScrollArea* scroll_ = nullptr;
  ListTableHeader* header_;
  ListSearchBar* bar_;
  QWidget* empty_ = nullptr;
  QList<QWidget*> rows_;
};

}  // namespace tolvane::ui
