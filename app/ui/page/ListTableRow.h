#pragma once
// A row of the application's list tables: typed cells laid out in one line
// by fixed widths and weights (with minimum widths and cells hidden on
// narrow windows), hover-only buttons and checkboxes, a tap action and a
// context menu on right click or long press. A screen gives its header
// (ListTableHeader) the same column layout, so headings and cells line up.
// UI thread only.
#include "model/Staff.h"
#include "ui/components/Badges.h"
#include "ui/feedback/PointMenus.h"
#include "ui/page/PageRules.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct ListTableCell {
  QString text;  // also the name behind the avatar's initials
  double flex = 1;
  std::optional<double> fixedWidth;
  double minWidth = 0;
  double minScreenWidth = 0;  // left out while the window is narrower
  bool deleteButton = false;  // a delete button …
  bool editButton = false;    // … or an edit button, which wins
  bool spacer = false;        // an empty 40 × 40 cell
  std::optional<Therapist> therapist;
  std::function<void()> onPressed;  // the cell's button
  bool therapistCell = false;       // `therapist` as a chip (or nothing)
  int maxLines = 1;
  QWidget* child = nullptr;  // taken over; shown instead of the text
  bool checkboxCell = false;
  std::optional<bool> ticked;
  std::function<void(bool)> onTicked;
  bool checkboxOnHover = false;  // shown only while hovered or ticked …
  bool checkboxAlwaysVisible = false;  // … unless this overrides it
  std::optional<QColor> checkboxColor, checkColor, checkboxBorderColor;
  QWidget* leading = nullptr;  // taken over; before the content, 8 apart
  std::optional<QColor> leadingDot;  // a status dot before the content
  bool showAvatar = false;
  std::optional<NavBadge> avatarBadge;
  QByteArray avatarImage;  // covers the initials when it decodes
  std::optional<QColor> textColor;
  bool emphasis = false;  // medium weight (500)
  std::optional<IconGlyph> icon;  // a custom icon button
  std::optional<QString> tooltip;  // of the custom icon button, else of the text
};

// The width rule of a cell: checkbox and spacer 40, button cells 48, else its
// fixed width or a share by flex with its minimum.
ColumnWidthSpec cellWidthSpec(const ListTableCell& cell);

struct ListTableRowParams {
  QList<ListTableCell> cells;
  std::function<void()> onTap;
  std::optional<QColor> accentColor;  // none: primary
  std::optional<QColor> textColor;
  int outerPadding = 8;
  int innerPadding = 8;
  QList<MenuEntry<std::function<void()>>> menuEntries;
};

class ListTableRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  explicit ListTableRow(ListTableRowParams params, QWidget* parent = nullptr);
  const ListTableRowParams& params() const { return params_; }
  bool hovered() const { return hovered_; }
  void setHovered(bool hovered);
  // The cells shown now (indexes into params().cells) and their widgets.
  QList<int> visibleCells() const { return visible_; }
  QWidget* cellWidget(int cellIndex) const;
  // Where a long press opens the menu, in the row's coordinates.
  QPoint longPressAnchor() const;
  // Opens the context menu at a point of the row; the chosen action runs.
  void openContextMenu(QPoint local);
  // What a long press does (the press timer calls it).
  void longPress();
  // At least 52 high, and as high as the tallest cell at the width it gets
  // (a wrapping cell answers for that width).
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  void rebuildCells();
  QList<int> cellsShownNow() const;
  // The widths of the shown cells in a row of that width.
  QList<double> cellWidths(const QList<int>& shown, int rowWidth) const;
  void arrange();
  void refreshHover();
  QWidget* buildCell(const ListTableCell& cell);
  ListTableRowParams params_;
  QList<int> visible_;
  QList<QWidget*> cellWidgets_;        // per cell of params, null when not built
  QList<QWidget*> hoverOnly_;          // drawn only while hovered
  bool hovered_ = false;
  bool pressed_ = false;
  std::optional<QPoint> lastPress_;
  QTimer* pressTimer_;
  QPointer<QWidget> watchedWindow_;
};

}  // namespace tolvane::ui
