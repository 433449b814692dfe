/*
 * Builds one widget per cell and places them by hand, since the window's width decides which cells
 * show and the row's own width how wide they are. The constructor builds the cells once; after
 * that arrange() runs when the row is shown, reparented or resized and when its window is resized.
 * Hover passes from the enter and leave events through setHovered() to the buttons, the checkboxes
 * and the painted surface. A left press starts a possible tap and, with menu entries, the
 * long-press timer as well; the release tells the two apart.
 */
#include "ui/page/ListTableRow.h"

#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/TherapistChip.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Theme.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

inline constexpr IconGlyph kEditIcon{0xF097};
inline constexpr IconGlyph kDeleteIcon{0xE92E};
constexpr int kMinRowHeight = 52;

// The parameters are taken by value because they live on in the coroutine while the menu is open,
// when the caller has long returned. Nothing after the co_await touches the row. The inner check
// skips an entry without an action, as calling an empty std::function throws.
QCoro::Task<void> runRowMenu(QPointer<ListTableRow> row, QPoint global,
                             QList<MenuEntry<std::function<void()>>> entries) {
  auto shown = showMenuAtWidget<std::function<void()>>(global, std::move(entries), row.data());
  const std::optional<std::function<void()>> chosen = co_await std::move(shown);
  if (chosen && *chosen) (*chosen)();
}

// The round 32 × 32 avatar with the initials of the text; a picture that
// decodes covers the circle (cropped to fill), else the initials stay.
class InitialsAvatar : public QWidget {
 public:
  InitialsAvatar(QString initials, QColor fill, const QByteArray& image)
      : initials_(std::move(initials)), fill_(fill) {
    setFixedSize(32, 32);
    // Bytes that do not decode leave the image null, which is what showsPicture() tests.
    if (!image.isEmpty()) picture_.loadFromData(image);
  }
  bool showsPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    if (showsPicture()) {
      QPainterPath circle;
      circle.addEllipse(QRectF(rect()));
      p.setClipPath(circle);
      // Scaled until the shorter side fills the circle, then centred: a picture of 100 × 50
      // becomes 64 × 32 and starts at x = (32 - 64) / 2 = -16, so its middle 32 columns show.
      const QSize covered = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
      p.drawImage(target, picture_);
      return;
    }
    p.setBrush(fill_);
    p.drawEllipse(rect());
    QFont f = bodyMediumStyleOf(this).font();
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(onPrimaryColor(this));
    p.drawText(rect(), Qt::AlignCenter, initials_);
  }

 private:
  QString initials_;
  QColor fill_;
  QImage picture_;
};

// The compact checkbox of a table cell (40 wide).
class TableCheck : public QWidget {
 public:
  TableCheck(const ListTableCell& cell, QColor accent) : cell_(cell), accent_(accent) {
    setFixedSize(40, 40);
    if (cell_.onTicked) setCursor(Qt::PointingHandCursor);
  }
  // An unset value counts as unticked, so the first click on such a cell reports true.
  bool ticked() const { return cell_.ticked.value_or(false); }
  bool hiddenUntilHover() const { return cell_.checkboxOnHover && !cell_.checkboxAlwaysVisible && !ticked(); }
  void setRowHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (hiddenUntilHover() && !hovered_) return;  // its place is kept
    const QColor check = cell_.checkboxColor.value_or(accent_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(11, 11, 18, 18);
    QColor fill = Qt::transparent;
    // Without a callback the box cannot be changed, and a ticked one is filled at 40 % to show it.
    if (ticked()) fill = cell_.onTicked ? check : withOpacity(check, 0.4);
    p.setPen(QPen(cell_.checkboxBorderColor.value_or(check), 2));
    p.setBrush(fill);
    p.drawRoundedRect(box, 2, 2);
    if (ticked()) {
      p.setPen(QPen(cell_.checkColor.value_or(onPrimaryColor(this)), 2));
      QPainterPath mark;
      mark.moveTo(15, 20);
      mark.lineTo(18.5, 23.5);
      mark.lineTo(25, 16.5);
      p.drawPath(mark);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Reports the wanted state and leaves cell_ as it is, so the box goes on drawing the old
    // value; the owner of the data decides what a click changes.
    if (cell_.onTicked && e->button() == Qt::LeftButton) cell_.onTicked(!ticked());
  }

 private:
  ListTableCell cell_;
  QColor accent_;
  bool hovered_ = false;
};

// The height a cell's widget takes at the width it gets: a cell whose
// height follows its width (a chip or a text that wraps) is asked for that
// width, any other gives its size hint.
int cellHeightAt(const QWidget* cell, int width) {
  // A bare widget of a fixed size, such as the 40 × 40 spacer, has a size hint of -1, and its
  // minimum height supplies the 40. heightForWidth() may answer -1 too, which falls back to the
  // size hint.
  const int wanted = cell->hasHeightForWidth() ? cell->heightForWidth(width) : -1;
  return std::max(wanted >= 0 ? wanted : cell->sizeHint().height(), cell->minimumHeight());
}

}  // namespace

// The first rule that matches wins, so a button cell is 48 wide even if it also names a fixed
// width of 100. The minimum counts for weighted cells alone; the others pass 0.
ColumnWidthSpec cellWidthSpec(const ListTableCell& cell) {
  if (cell.checkboxCell || cell.spacer) return {40.0, cell.flex, 0};
  if (cell.icon || cell.deleteButton || cell.editButton) return {48.0, cell.flex, 0};
  if (cell.fixedWidth) return {*cell.fixedWidth, cell.flex, 0};
  return {std::nullopt, cell.flex, cell.minWidth};
}

ListTableRow::ListTableRow(ListTableRowParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), pressTimer_(new QTimer(this)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  if (params_.onTap) setCursor(Qt::PointingHandCursor);
  pressTimer_->setSingleShot(true);
  pressTimer_->setInterval(kLongPressMs);
  connect(pressTimer_, &QTimer::timeout, this, [this] { longPress(); });
  // Comes last because buildCell() reads params_ and the colours of this widget.
  rebuildCells();
}

// Returns a widget without a parent; rebuildCells() hands it to the row. Checkbox, button and
// spacer cells return early. Other cells get their content first and are then wrapped from the
// inside out, so that from left to right stand the dot, the leading widget and the content.
QWidget* ListTableRow::buildCell(const ListTableCell& cell) {
  const QColor accent = params_.accentColor.value_or(primaryColor(this));
  const QColor rowText = params_.textColor.value_or(onPrimaryColor(this));
  const QColor textColor = cell.textColor.value_or(rowText);
  auto textWidget = [&]() -> QWidget* {
    if (cell.child) return cell.child;
    TextStyle style = bodyMediumStyleOf(this).withColor(textColor);
    // Beside an avatar the text keeps its normal weight even with emphasis set.
    if (cell.emphasis && !cell.showAvatar) style = style.withWeight(500);
    auto* text = new StyledText(cell.text, style, cell.maxLines);
    if (cell.tooltip) text->setToolTip(*cell.tooltip);
    return text;
  };
  if (cell.checkboxCell) return new TableCheck(cell, accent);
  if (cell.icon || cell.deleteButton || cell.editButton) {
    IconButtonParams ip;
    // A custom icon goes before both flags, and edit before delete.
    ip.icon = cell.icon ? *cell.icon : cell.editButton ? kEditIcon : kDeleteIcon;
    ip.onPressed = cell.onPressed;
    ip.size = 40;
    // Unlike text, a button without a colour from its cell or row takes the accent colour.
    ip.color = cell.textColor.value_or(params_.textColor.value_or(accent));
    if (cell.icon) ip.tooltip = cell.tooltip;
    auto* button = new IconActionButton(ip);
    // Transparent but still taking taps while the pointer is elsewhere.
    auto* fade = new QGraphicsOpacityEffect(button);
    fade->setOpacity(0);
    button->setGraphicsEffect(fade);
    // refreshHover() finds the fade again through the button's graphicsEffect(), so the button
    // must keep this effect.
    hoverOnly_.append(button);
    return button;
  }
  if (cell.spacer) {
    auto* box = new QWidget();
    box->setFixedSize(40, 40);
    return box;
  }
  QWidget* content = nullptr;
  // A fixed width goes before the chip and the avatar: such a cell shows its child or text even if
  // therapistCell or showAvatar is set.
  if (cell.fixedWidth) {
    content = textWidget();
  } else if (cell.therapistCell) {
    content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new OptionalTherapistChip(cell.therapist), 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
  } else if (cell.showAvatar && !cell.child) {
    content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QWidget* avatar = new InitialsAvatar(avatarInitials(cell.text), accent, cell.avatarImage);
    if (cell.avatarBadge) avatar = new BadgedIcon(cell.avatarBadge, avatar);
    row->addWidget(avatar);
    row->addWidget(textWidget(), 1);
  } else {
    content = textWidget();
  }
  if (cell.leading) {
    auto* withLeading = new QWidget();
    auto* row = new QHBoxLayout(withLeading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(cell.leading, 0, Qt::AlignVCenter);
    row->addWidget(content, 1);
    content = withLeading;
  }
  if (!cell.leadingDot) return content;
  auto* withDot = new QWidget();
  auto* row = new QHBoxLayout(withDot);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new StatusDot(*cell.leadingDot), 0, Qt::AlignVCenter);
  row->addWidget(content, 1);
  return withDot;
}

// Appends without emptying the lists, so it may run once per row. cellWidgets_ must stay parallel
// to params_.cells, since the indexes in visible_ are used for both.
void ListTableRow::rebuildCells() {
  for (const ListTableCell& cell : params_.cells) {
    QWidget* w = buildCell(cell);
    w->setParent(this);
    cellWidgets_.append(w);
  }
  refreshHover();
}

// An index out of range gives null, because QList::value() returns a default value then.
QWidget* ListTableRow::cellWidget(int cellIndex) const { return cellWidgets_.value(cellIndex); }

QSize ListTableRow::sizeHint() const {
  // With a wrapping cell the height depends on the width, so the row answers for the width it has
  // now. Otherwise the tallest hint among the visible cells counts, and 52 when none is visible
  // yet.
  if (width() > 0 && hasHeightForWidth()) return {QWidget::sizeHint().width(), heightForWidth(width())};
  int h = kMinRowHeight;
  for (int i : visible_) h = std::max(h, cellWidgets_[i]->sizeHint().height());
  return {QWidget::sizeHint().width(), h};
}

// Asks the left-out cells too, so the answer does not change when the window's width hides or
// shows a cell.
bool ListTableRow::hasHeightForWidth() const {
  return std::any_of(cellWidgets_.begin(), cellWidgets_.end(), [](const QWidget* w) { return w->hasHeightForWidth(); });
}

// Works out the cells and widths afresh instead of using visible_, as a layout may ask for a width
// the row does not have yet. The rounding down and the cap by maximumWidth() must match arrange(),
// or a wrapping text would be measured for another width than it gets.
int ListTableRow::heightForWidth(int width) const {
  const QList<int> shown = cellsShownNow();
  const QList<double> widths = cellWidths(shown, width);
  int h = kMinRowHeight;
  for (int k = 0; k < shown.size(); ++k) {
    const QWidget* cell = cellWidgets_[shown[k]];
    h = std::max(h, cellHeightAt(cell, std::min(int(std::floor(widths[k])), cell->maximumWidth())));
  }
  return h;
}

QList<int> ListTableRow::cellsShownNow() const {
  QList<double> minWindow;
  for (const ListTableCell& c : params_.cells) minWindow.append(c.minScreenWidth);
  return visibleColumnIndexes(minWindow, windowSizeOf(this).width());
}

// The result is parallel to `shown`, not to the cells. With both paddings at 8 the inset is 16 on
// each side, so a row 600 wide hands 568 to placeColumnWidths(); a row narrower than its insets
// hands over 0.
QList<double> ListTableRow::cellWidths(const QList<int>& shown, int rowWidth) const {
  QList<ColumnWidthSpec> rules;
  for (int i : shown) rules.append(cellWidthSpec(params_.cells[i]));
  const int inset = params_.outerPadding + params_.innerPadding;
  return placeColumnWidths(rules, std::max(0, rowWidth - 2 * inset));
}

// The window is known once the row stands in it and can change with a new parent, so the filter
// moves along. It is needed because the window can cross a cell's minScreenWidth while the row
// keeps its own width, and then no resizeEvent() comes.
bool ListTableRow::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
    QWidget* window = this->window();
    if (window != this && window != watchedWindow_) {
      if (watchedWindow_) watchedWindow_->removeEventFilter(this);
      watchedWindow_ = window;
      window->installEventFilter(this);
    }
    arrange();
  }
  return QWidget::event(e);
}

bool ListTableRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) arrange();
  return QWidget::eventFilter(watched, event);
}

void ListTableRow::resizeEvent(QResizeEvent*) { arrange(); }

void ListTableRow::arrange() {
  const QList<int> visible = cellsShownNow();
  if (visible != visible_) {
    // Set before updateGeometry(), since sizeHint() reads visible_ when the layout asks again.
    visible_ = visible;
    updateGeometry();
  }
  const QList<double> widths = cellWidths(visible_, width());
  for (int i = 0; i < cellWidgets_.size(); ++i) cellWidgets_[i]->setVisible(visible_.contains(i));
  double x = params_.outerPadding + params_.innerPadding;
  for (int k = 0; k < visible_.size(); ++k) {
    QWidget* w = cellWidgets_[visible_[k]];
    // Widths are rounded down per cell while x keeps its fractions, so rounding errors do not add
    // up along the row. A widget at most 40 wide in a cell of 48 starts (48 - 40) / 2 = 4 further
    // right.
    const int cellWidth = int(std::floor(widths[k]));
    // A widget of a fixed size (icon buttons) stands centred in its cell.
    const int cw = std::min(cellWidth, w->maximumWidth());
    const int ch = std::min(height(), cellHeightAt(w, cw));
    w->setGeometry(int(std::round(x)) + (cellWidth - cw) / 2, (height() - ch) / 2, cw, ch);
    x += widths[k] + kListTableGap;
  }
}

void ListTableRow::paintEvent(QPaintEvent*) {
  // Hovering marks the row if a tap would do something; a press marks it in either case, twice as
  // strongly.
  if (!(hovered_ && params_.onTap) && !pressed_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, pressed_ ? 40 : 20));
  const QRectF surface = QRectF(rect()).adjusted(params_.outerPadding, 0, -params_.outerPadding, 0);
  p.drawRoundedRect(surface, 16, 16);
}

void ListTableRow::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  refreshHover();
  update();
}

void ListTableRow::refreshHover() {
  for (QWidget* w : hoverOnly_) {
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())) fade->setOpacity(hovered_ ? 1 : 0);
  }
  // TableCheck has no Q_OBJECT macro, so it takes a dynamic_cast rather than a qobject_cast to
  // find it.
  for (QWidget* w : cellWidgets_) {
    if (auto* check = dynamic_cast<TableCheck*>(w)) check->setRowHovered(hovered_);
  }
}

void ListTableRow::enterEvent(QEnterEvent*) { setHovered(true); }
void ListTableRow::leaveEvent(QEvent*) { setHovered(false); }

void ListTableRow::mousePressEvent(QMouseEvent* e) {
  // Kept for any button, as the place where a long press opens the menu.
  lastPress_ = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    pressed_ = true;
    if (!params_.menuEntries.isEmpty()) pressTimer_->start();
    update();
  }
}

void ListTableRow::mouseReleaseEvent(QMouseEvent* e) {
  // Has to be read before stop(), after which the timer is never active and each click would look
  // like a long press. Released after 200 ms the timer still runs and the click is a tap; after
  // 600 ms it has fired, the menu was opened and no tap follows. Without menu entries the timer
  // never starts, hence the last condition.
  const bool wasLongPress = pressed_ && !pressTimer_->isActive() && !params_.menuEntries.isEmpty();
  pressTimer_->stop();
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (e->button() != Qt::LeftButton || !wasPressed || wasLongPress) return;
  // A release outside the row cancels the tap. The call stays last because the action may replace
  // the rows, this one included.
  if (params_.onTap && rect().contains(e->position().toPoint())) params_.onTap();
}

void ListTableRow::contextMenuEvent(QContextMenuEvent* e) {
  if (params_.menuEntries.isEmpty()) {
    // The base class ignores the event, so a parent widget can still offer its own menu.
    QWidget::contextMenuEvent(e);
    return;
  }
  openContextMenu(e->pos());
}

QPoint ListTableRow::longPressAnchor() const { return lastPress_.value_or(QPoint(0, 0)); }

void ListTableRow::longPress() {
  if (params_.menuEntries.isEmpty()) return;
  openContextMenu(longPressAnchor());
}

void ListTableRow::openContextMenu(QPoint local) {
  if (params_.menuEntries.isEmpty()) return;
  // The point is turned into global coordinates now, and the coroutine gets its own copy of the
  // entries, so the row keeps its set for the next menu.
  launch(runRowMenu(QPointer<ListTableRow>(this), mapToGlobal(local), params_.menuEntries), this);
}

}  // namespace tolvane::ui
