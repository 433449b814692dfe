#pragma once
// A row of the application's simple data tables: cells laid out in one
// line by fixed widths and weights (with minimum widths and cells hidden
// on narrow windows), hover-only action icons, a tap action and a context
// menu on right click or long press. UI thread only.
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
  QString text;
  int maxLines = 1;
  std::optional<QColor> textColor;
  bool medium = false;
  QWidget* child = nullptr;  // taken over; shown instead of the text
  double flex = 1;
  std::optional<double> width;
  double minWidth = 0;
  double minWindowWidth = 0;
  std::optional<QColor> leadingDot;  // a status dot before the content
  bool isTherapist = false;
  std::optional<Therapist> therapist;  // shown as a chip (or nothing)
  bool avatar = false;
  std::optional<NavBadge> avatarBadge;
  bool isCheckbox = false;
  std::optional<bool> ticked;
  std::function<void(bool)> onTicked;
  bool showOnHover = false;
  bool alwaysShow = false;
  std::optional<QColor> checkColor, checkmarkColor, borderColor;
  std::optional<IconGlyph> icon;
  bool editIcon = false;
  std::optional<IconGlyph> actionIcon;
  std::optional<QString> tooltip;
  std::function<void()> onPressed;
  bool spacer = false;
};

// The width rule of a cell: checkbox and spacer 40, icon cells 48, else its
// width or a share by flex with its minimum.
ColumnWidthSpec cellWidthSpec(const ListTableCell& cell);

struct ListTableRowParams {
  QList<ListTableCell> cells;
  std::function<void()> onTap;
  std::optional<QColor> accentColor;  // none: primary
  std::optional<QColor> textColor;
  int outerPadding = 8;
  int innerPadding = 8;
  QList<MenuEntry<std::function<void()>>> contextMenu;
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
  QSize sizeHint() const override;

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
