/*
 * Paints one day's header and turns its mouse events into calls on a DayHeaderMenuState, which
 * decides about the menu and answers through hooks that show or hide a QMenu. A zero-delay timer
 * stands for the end of the frame and a second timer delivers the tick for the delayed close.
 * Painting and the mouse handlers use the same rectangles and the same warning rule, so the
 * pointer reacts to what is drawn. A click or a menu action may delete the widget while its
 * handler runs, so the order of steps there matters.
 */
#include "daylist/DayHeaderWidget.h"

#include "calendarevents/CalendarFormats.h"
#include "ui/text/TextLines.h"
#include "ui/feedback/PointMenus.h"
#include "ui/theme/Theme.h"
#include "daylist/ViewText.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kNoteIcon{0xE745};
constexpr ui::IconGlyph kDoneAllIcon{0xE877};
constexpr ui::IconGlyph kCancelledIcon{0xE614};
constexpr ui::IconGlyph kPrintIcon{0xE8AD};

constexpr double kWeekdayTop = 8;
constexpr double kWeekdayHeight = 18;
constexpr double kLineHeight = 18;

ui::IconGlyph iconOf(DayMenuAction action) {
  switch (action) {
    case DayMenuAction::editNote: return kNoteIcon;
    case DayMenuAction::markAllCompleted: return kDoneAllIcon;
    case DayMenuAction::showCancelled: return kCancelledIcon;
    case DayMenuAction::printDayPlan: return kPrintIcon;
  }
  return kNoteIcon;
}

// Milliseconds since the first call, not a time of day. All headers share this timer, so a
// deadline and the tick that tests it are on one scale.
qint64 steadyMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

DayHeaderWidget::DayHeaderWidget(DayHeader header, std::function<DateTime()> clock, QWidget* parent)
    : QWidget(parent), header_(std::move(header)), clock_(std::move(clock)) {
  setCursor(Qt::PointingHandCursor);
  // Without tracking, move events arrive only while a button is held, and hovering over the note
  // would go unnoticed.
  setMouseTracking(true);
  startMenuState();
  setToolTip(QString());
}

bool DayHeaderWidget::takeHeader(DayHeader header, std::function<DateTime()> clock) {
  // Refuses while the menu is open, a click is running or the pointer is here: the fresh state
  // made below starts with all flags false and would forget that. On false the widget keeps its
  // old header.
  if (menu_ || clicking_ || underMouse() || pointerOnNote_ || !(header.date == header_.date)) return false;
  header_ = std::move(header);
  clock_ = std::move(clock);
  startMenuState();
  update();
  return true;
}

void DayHeaderWidget::startMenuState() {
  const DateTime local = header_.date.toLocal();
  DayHeaderMenuState::Hooks hooks;
  // A header the grid replaced during its own click (hidden until it is
  // deleted) opens nothing.
  hooks.openMenu = [this] {
    // Looks at this widget and its parents up to the window. A widget that was never shown is
    // hidden too, but without the explicit attribute, so only a deliberate hide stops the menu.
    for (const QWidget* w = this; w; w = w->isWindow() ? nullptr : w->parentWidget())
      if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) return;
    openMenu();
  };
  hooks.closeMenu = [this] { closeMenu(); };
  // Copies: the selection may delete this header while it runs.
  if (header_.selectDate)
    hooks.selectDay = [select = header_.selectDate, date = header_.date] { select(date); };
  // Replacing the old state runs its destructor, which gives up the slot if it held it. Timers
  // already under way read state_ when they fire and find nothing queued in the new one.
  state_ = std::make_unique<DayHeaderMenuState>(QDate(local.year(), local.month(), local.day()), std::move(hooks));
}

DayHeaderWidget::~DayHeaderWidget() {
  // The state goes first, so the shared slot no longer points to this header while the rest is
  // torn down.
  state_.reset();
  if (menu_) menu_->deleteLater();
}

qint64 DayHeaderWidget::nowMs() const { return steadyMs(); }

bool DayHeaderWidget::narrow() const {
  const QWidget* w = window();
  // Measures the whole window, not this header: 699 is narrow, 700 is not.
  return w && w->width() < 700;
}

QRectF DayHeaderWidget::circleRect() const {
  const QFontMetricsF fm(calendarViewFont(this, narrow() ? 16 : 22, 500));
  const double pad = narrow() ? 8 : 16;
  // Sized by a fixed sample instead of the day's own number, so the 1st and the 30th get equal
  // circles.
  const double d = std::max(fm.height(), fm.horizontalAdvance(QStringLiteral("30"))) + 2 * pad;
  // Caps the circle so that the line below still fits. At a height of 100 at most 52 remain: the
  // circle runs from 28 to 80 and the note line from 82 to 100.
  const double size = std::min(d, height() - kWeekdayTop - kWeekdayHeight - kLineHeight - 4);
  return QRectF(width() / 2.0 - size / 2, kWeekdayTop + kWeekdayHeight + 2, size, size);
}

QRectF DayHeaderWidget::noteRect() const {
  const QRectF circle = circleRect();
  return QRectF(4, circle.bottom() + 2, std::max(0, width() - 8), kLineHeight);
}

QString DayHeaderWidget::helpText() const { return dayHeaderHelpText(header_, clock_ ? clock_() : DateTime::now()); }

void DayHeaderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Read once, so the today circle and the warning cannot disagree within one painting.
  const DateTime now = clock_ ? clock_() : DateTime::now();
  const QColor primary = ui::primaryColor(this);
  const QColor ink = ui::onPrimaryContainerOf(this);

  p.setFont(calendarViewFont(this, 12, 500));
  p.setPen(ink);
  drawTextLine(p, QRectF(0, kWeekdayTop, width(), kWeekdayHeight), Qt::AlignCenter, formatWeekdayShort(header_.date));

  const QRectF circle = circleRect();
  const bool today = isToday(header_.date, now);
  if (today) {
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawEllipse(circle);
  }
  if (header_.isSelected) {
    p.setPen(QPen(primary, 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen width, so the outline stays inside the circle's rectangle.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  p.setFont(calendarViewFont(this, narrow() ? 16 : 22, 500));
  p.setPen(today ? ui::onPrimaryColor(this) : ink);
  drawTextLine(p, circle, Qt::AlignCenter, formatDayOfMonth(header_.date));

  const QRectF line = noteRect();
  const QColor secondary = ui::secondaryColor(this);
  // The warning takes the line from the note; a day with both shows only the warning.
  if (showsPastDayWarning(header_.date, header_.pastPlannedCount, now)) {
    const QString count = QString::number(header_.pastPlannedCount);
    const QFont badgeFont = calendarViewFont(this, 11, 700);
    // A short number gets 18, equal to the badge's height, which with radius 9 makes a circle;
    // wider numbers stretch it into a pill.
    const double badgeW = std::max(18.0, QFontMetricsF(badgeFont).horizontalAdvance(count) + 10);
    const QFont textFont = calendarViewFont(this, 11, 500);
    const QFontMetricsF fm(textFont);
    const QString text = fm.elidedText(QString::fromUtf8(kPastDayWarningText), Qt::ElideRight,
                                       std::max(0.0, line.width() - badgeW - 4));
    const double textW = fm.horizontalAdvance(text);
    // Centres text, gap and badge as one group. With the centre at 100, a text of 60 and a badge
    // of 18, x is 59 and the badge ends at 141.
    const double x = line.center().x() - (textW + 4 + badgeW) / 2;
    p.setFont(textFont);
    p.setPen(secondary);
    // Not clipped to the measured width: hinted glyphs can come out a pixel
    // wider than the metrics say, which cut the last letter off.
    p.drawText(QRectF(x, line.top(), textW, line.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
               text);
    const QRectF badge(x + textW + 4, line.center().y() - 9, badgeW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::errorColor(this));
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(badgeFont);
    p.setPen(Qt::white);
    drawTextLine(p, badge, Qt::AlignCenter, count);
  } else if (const auto preview = dayNotePreview(header_.noteText)) {
    const QFont textFont = calendarViewFont(this, 11, 400);
    p.setFont(textFont);
    p.setPen(secondary);
    drawTextLine(p, line, Qt::AlignCenter, QFontMetricsF(textFont).elidedText(preview->text, Qt::ElideRight, line.width()));
  }
}

void DayHeaderWidget::enterEvent(QEnterEvent* event) {
  const DateTime now = clock_ ? clock_() : DateTime::now();
  const bool onNote = noteRect().contains(event->position()) && dayNotePreview(header_.noteText) &&
                      !showsPastDayWarning(header_.date, header_.pastPlannedCount, now);
  pointerOnNote_ = onNote;
  // The note comes before the header: pointerEnteredHeader then sees the pointer on the note and
  // queues no opening.
  if (onNote) state_->pointerEnteredNote(nowMs());
  state_->pointerEnteredHeader(nowMs());
  scheduleFrameChecks();
}

void DayHeaderWidget::leaveEvent(QEvent*) {
  if (pointerOnNote_) {
    pointerOnNote_ = false;
    // This queues a check that could reopen the menu, but the header is left right after, before
    // the check runs, so it does nothing.
    state_->pointerLeftNote(nowMs());
  }
  state_->pointerLeftHeader(nowMs());
  scheduleFrameChecks();
  scheduleTick();
}

void DayHeaderWidget::mouseMoveEvent(QMouseEvent* event) {
  const DateTime now = clock_ ? clock_() : DateTime::now();
  const bool onLine = noteRect().contains(event->position());
  const bool warning = showsPastDayWarning(header_.date, header_.pastPlannedCount, now);
  // Stands before the early return below, so the warning's tooltip is requested on every move over
  // the line.
  if (onLine && warning) QToolTip::showText(event->globalPosition().toPoint(),
                                            pastDayWarningTooltip(header_.pastPlannedCount), this);
  const auto preview = dayNotePreview(header_.noteText);
  const bool onNote = onLine && !warning && preview.has_value();
  // Only crossing the note's edge is reported; further moves within the note queue no more checks.
  if (onNote == pointerOnNote_) return;
  pointerOnNote_ = onNote;
  if (onNote) {
    state_->pointerEnteredNote(nowMs());
    QToolTip::showText(event->globalPosition().toPoint(), preview->tooltip, this);
  } else {
    state_->pointerLeftNote(nowMs());
  }
  scheduleFrameChecks();
}

void DayHeaderWidget::mousePressEvent(QMouseEvent* event) {
  // Taken, so that the release (the click) comes here and not to the pager.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void DayHeaderWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The click's selection may give the grid new parameters: this head is
  // then replaced, not changed under its own handler.
  clicking_ = true;
  // Becomes null if the click deletes this widget; clicking_ must not be written then.
  const QPointer<DayHeaderWidget> self(this);
  state_->clicked();
  if (self) clicking_ = false;
}

bool DayHeaderWidget::eventFilter(QObject* watched, QEvent* event) {
  // The state is already gone while the destructor finishes, and events from the menu may still
  // arrive.
  if (watched == menu_ && state_) {
    if (event->type() == QEvent::Enter) {
      state_->pointerEnteredMenu(nowMs());
    } else if (event->type() == QEvent::Leave) {
      state_->pointerLeftMenu(nowMs());
      scheduleTick();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DayHeaderWidget::scheduleFrameChecks() {
  QPointer<DayHeaderWidget> self(this);
  // Fires when control is back in the event loop, after the current handler has made all its calls
  // to the state.
  QTimer::singleShot(0, this, [self] {
    if (self) self->state_->endOfFrame();
  });
}

void DayHeaderWidget::scheduleTick() {
  QPointer<DayHeaderWidget> self(this);
  // Each leave starts its own timer and none is cancelled; the state's deadline decides whether a
  // tick still counts.
  QTimer::singleShot(int(DayHeaderMenuState::kCloseDelayMs), this, [self] {
    if (self) self->state_->tick(self->nowMs());
  });
}

void DayHeaderWidget::openMenu() {
  if (menu_) return;
  const QList<DayMenuEntry> entries = dayHeaderMenuEntries(header_);
  QList<ui::MenuItemLook> looks;
  for (const DayMenuEntry& e : entries) looks.append({iconOf(e.action), e.label, true});
  QMenu* menu = ui::buildPointMenu(looks, this);
  menu->setFixedWidth(kDayMenuWidth);
  menu_ = menu;
  connect(menu, &QMenu::hovered, this, [this] { state_->pointerEnteredMenu(nowMs()); });
  // Leaving the menu starts the close timer as leaving the header does: a
  // menu opened by hovering closes once the pointer is on neither.
  menu->installEventFilter(this);
  // Also covers a menu dismissed by a click outside or by Escape, where closeMenu() was not
  // called; without it the state would go on believing the menu is open.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    state_->menuClosed();
    if (menu_) menu_->deleteLater();
    menu_ = nullptr;
  });
  connect(menu, &QMenu::triggered, this, [this, entries, menu](QAction* action) {
    // The action's position picks the entry, so this relies on buildPointMenu adding one action
    // per look in the same order.
    const int index = int(menu->actions().indexOf(action));
    if (index < 0 || index >= entries.size()) return;
    const DayMenuAction chosen = entries[index].action;
    const DayHeader header = header_;  // the action may rebuild this header
    // The menu is closed before the action runs, and the action comes last: it may delete this
    // widget, so no member is used after it.
    closeMenu();
    runDayMenuAction(header, chosen);
  });
  const QPoint bottomCentre = mapToGlobal(QPoint(width() / 2, height()));
  // Half the menu's width to the left of the header's middle centres it, 4 pixels below the bottom
  // edge.
  menu->popup(bottomCentre + QPoint(-kDayMenuWidth / 2, 4));
}

void DayHeaderWidget::closeMenu() {
  if (!menu_) return;
  QMenu* menu = menu_;
  // Cleared before hide(), which triggers the aboutToHide handler; that handler then finds no menu
  // left to dispose of. Deletion is deferred because this can run inside one of the menu's own
  // signals.
  menu_ = nullptr;
  menu->hide();
  menu->deleteLater();
}

}  // namespace tolvane
