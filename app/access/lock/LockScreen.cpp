/*
 * Shows the people who can unlock the device as a grid of cards, with a title above and a logout
 * button below. New inputs rebuild the cards from the access and the failed attempts, then lay out
 * the column again; a resize only lays it out. Each card keeps its own status, refreshed by a
 * countdown, and that status decides its cursor, its painting and whether it takes a tap. Taps
 * leave through the action hooks, while arrow keys come back to the screen, which moves the focus
 * between cards.
 */
#include "access/lock/LockScreen.h"

#include "access/lock/LockBackdrop.h"
#include "access/login/CountdownBuilder.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/TherapistChip.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace tolvane::access {

namespace {


constexpr int kGap = 16;
constexpr int kMaxColumnWidth = 1200;
constexpr int kCircle = 112;
constexpr int kCircleBorder = 5;

LockAttemptInfo infoOf(const LockAttemptInfos& attempts, const QString& key) {
  return attempts.contains(key) ? attempts.value(key) : LockAttemptInfo{};
}

// Wrapping text needs more height the narrower it gets, so the height is asked for the given width
// where the widget can tell.
int heightAt(QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

}  // namespace

// The order here (account, local users, active therapists) is also the order of the grid, the Tab
// key and the arrow keys.
QList<LockScreenTile> lockScreenTiles(const ActiveAccess& access, const LockAttemptInfos& attempts) {
  QList<LockScreenTile> tiles;
  if (access.profile) {
    const UserProfile& profile = *access.profile;
    LockScreenTile t;
    t.kind = LockTileKind::account;
    t.name = profile.email;
    t.roleLabel = roleLabel(userRoleFromText(profile.role));
    t.photoUrl = profile.imageUrl;
    t.selected = access.type == ActiveAccessType::authenticatedUser && access.userId.has_value();
    t.attemptKey = accountAttemptKey();
    t.info = infoOf(attempts, t.attemptKey);
    t.user = profile;
    tiles << t;
  }
  for (const UserProfile& user : access.localUsers) {
    LockScreenTile t;
    t.kind = LockTileKind::localUser;
    t.name = userDisplayName(user);
    t.roleLabel = roleLabel(userRoleFromText(user.role));
    t.photoUrl = user.imageUrl;
    // The type is compared too, because `userId` also holds the account's id when the account is
    // unlocked.
    t.selected = access.type == ActiveAccessType::localUser && access.userId == user.id;
    t.attemptKey = localUserAttemptKey(user.id);
    t.info = infoOf(attempts, t.attemptKey);
    t.user = user;
    tiles << t;
  }
  for (const Therapist& therapist : access.therapists) {
    if (!therapist.active) continue;
    LockScreenTile t;
    t.kind = LockTileKind::therapist;
    t.name = fullName(therapist);
    t.roleLabel = roleLabel(UserRole::therapist);
    t.photoUrl = therapist.imageUrl;
    // The id must exist: two empty optionals compare equal, so a therapist without an id would
    // otherwise look chosen while no therapist is unlocked.
    t.selected = therapist.id.has_value() && access.therapistId == therapist.id;
    // The remainder folds larger colour numbers back into the first ten: 13 uses colour 3.
    t.accent = ui::therapistColor(therapist.color % 10, false);
    t.tint = ui::withOpacity(*t.accent, 0.18);
    t.attemptKey = therapistAttemptKey(therapist.id.value_or(0));
    t.info = infoOf(attempts, t.attemptKey);
    t.therapist = therapist;
    tiles << t;
  }
  return tiles;
}

// ---- tile ----

LockTileWidget::LockTileWidget(LockScreenTile tile, std::function<DateTime()> now, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), tile_(std::move(tile)), now_(std::move(now)), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("LockTile"));
  // Qt then repaints the card when the pointer enters or leaves, which the brighter fill in
  // `paintEvent` relies on.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  countdown_ = new CountdownBuilder(now_, [this](std::chrono::milliseconds left) { follow(left); }, this);
  // The countdown shows nothing itself; it serves only to call `follow`.
  countdown_->setFixedSize(0, 0);
  countdown_->setEnd(tile_.info.cooldownUntil);
}

// The time left is ignored: the status is worked out afresh from the tile and the clock. With
// three failures the card says "Warte Ns" during the cooldown, and a call after its end turns that
// into the failure badge.
void LockTileWidget::follow(std::chrono::milliseconds) {
  status_ = lockTileStatus(tile_.info, tile_.roleLabel, now_ ? now_() : DateTime::now());
  // While cooling down the card takes no tap and says so with the cursor.
  setCursor(status_.coolingDown ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
  update();
}

void LockTileWidget::tap() {
  if (status_.coolingDown || !onTap_) return;
  onTap_();
}

void LockTileWidget::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the card does nothing, so a press can be taken back by sliding off.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  e->accept();
}

void LockTileWidget::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A held key taps once; its repeats are still accepted so that they do not climb to the
      // parents.
      if (!e->isAutoRepeat()) tap();
      e->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Accepted even without a step hook, else the scroll area around the cards would scroll on
      // the arrow keys.
      if (onStep_) onStep_(-1);
      e->accept();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      if (onStep_) onStep_(+1);
      e->accept();
      return;
    // Other keys stay unaccepted and climb to the window widget, where the application's shortcut
    // filter looks at them.
    default: QWidget::keyPressEvent(e);
  }
}

void LockTileWidget::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void LockTileWidget::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

void LockTileWidget::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(ui::withOpacity(theme.colors.onPrimary, underMouse() && !status_.coolingDown ? 0.2 : 0.12));
  // The chosen person in the accent; the keyboard's card with a light ring.
  if (tile_.selected)
    p.setPen(QPen(theme.colors.secondary, 3));
  else if (hasFocus())
    p.setPen(QPen(theme.colors.onPrimary, 2));
  else
    p.setPen(QPen(ui::withOpacity(theme.colors.onPrimary, 0.2), 1));
  p.drawRoundedRect(card, 24, 24);

  const QRectF inner = card.adjusted(kGap, kGap, -kGap, -kGap);
  // The picture shrinks with small tiles so that name and status still fit.
  const ui::TextStyle nameStyle = theme.text.titleSmall.withColor(theme.colors.onPrimary);
  const ui::TextStyle lineStyle = theme.text.bodyMedium.withColor(theme.colors.onPrimary);
  const QFontMetricsF nameMetrics(nameStyle.font());
  const QFontMetricsF lineMetrics(lineStyle.font());
  // The name: centred, at most two lines, cut with an ellipsis.
  const QStringList words = tile_.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString first = tile_.name;
  QString second;
  // Words fill the first line while they fit, the rest goes to the second: for "A B C" with room
  // for "A B" the lines are "A B" and "C". A name without spaces, such as a long e-mail address,
  // stays on one line and is cut.
  if (nameMetrics.horizontalAdvance(tile_.name) > inner.width() && words.size() > 1) {
    first.clear();
    int i = 0;
    for (; i < words.size(); ++i) {
      const QString next = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
      // The first word is taken even when it is too wide, so the first line is not left empty;
      // drawing cuts it.
      if (!first.isEmpty() && nameMetrics.horizontalAdvance(next) > inner.width()) break;
      first = next;
    }
    second = QStringList(words.mid(i)).join(QLatin1Char(' '));
  }
  const int nameLines = second.isEmpty() ? 1 : 2;
  // The last 6 pixels are the badge's extra height. They are reserved without a badge too, so the
  // picture keeps its size when one appears.
  const double textHeight = nameLines * nameMetrics.height() + 4 + lineMetrics.height() + 6;
  // With 50 pixels of text, an inner height of 200 leaves 134 and the circle stays at 112; a
  // height of 120 leaves 54.
  const double circle = std::clamp(inner.height() - kGap - textHeight, 24.0, double(kCircle));
  const double blockHeight = circle + kGap + textHeight;
  // When even the smallest circle does not fit, the block starts at the top edge instead of above
  // it.
  double y = inner.top() + std::max(0.0, (inner.height() - blockHeight) / 2);

  const QRectF circleBox(inner.center().x() - circle / 2, y, circle, circle);
  const QColor accent = tile_.accent.value_or(theme.colors.primary);
  p.setPen(QPen(accent, kCircleBorder));
  p.setBrush(tile_.tint.value_or(theme.colors.primary));
  // A pen draws half its width outside the shape; the inset of 2.5 keeps the border within
  // `circleBox`.
  p.drawEllipse(circleBox.adjusted(kCircleBorder / 2.0, kCircleBorder / 2.0, -kCircleBorder / 2.0, -kCircleBorder / 2.0));
  ui::paintIcon(p, circleBox, ui::icons::person, int(std::lround(circle / 2)), theme.colors.onPrimary);
  y += circle + kGap;

  p.setFont(nameStyle.font());
  p.setPen(nameStyle.color);
  const double lineH = nameMetrics.height();
  p.drawText(QRectF(inner.left(), y, inner.width(), lineH), Qt::AlignCenter,
             nameMetrics.elidedText(first, Qt::ElideRight, inner.width()));
  y += lineH;
  if (!second.isEmpty()) {
    p.drawText(QRectF(inner.left(), y, inner.width(), lineH), Qt::AlignCenter,
               nameMetrics.elidedText(second, Qt::ElideRight, inner.width()));
    y += lineH;
  }
  y += 4;

  p.setFont(lineStyle.font());
  // The 16 pixels taken off here are the badge's side padding, added again below, so the badge is
  // never wider than the inner area.
  const QString line = lineMetrics.elidedText(status_.text, Qt::ElideRight, inner.width() - 16);
  const double lh = lineMetrics.height();
  if (status_.failureBadge) {
    const double w = lineMetrics.horizontalAdvance(line) + 16;
    const QRectF badge(inner.center().x() - w / 2, y, w, lh + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.error);
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setPen(theme.colors.onError);
    p.drawText(badge, Qt::AlignCenter, line);
  } else {
    p.setPen(status_.coolingDown ? theme.colors.error : ui::withOpacity(theme.colors.onPrimary, 0.78));
    p.drawText(QRectF(inner.left(), y, inner.width(), lh), Qt::AlignCenter, line);
  }
}

// ---- screen ----

LockScreen::LockScreen(LockScreenActions actions, std::function<DateTime()> now, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), now_(std::move(now)) {
  setObjectName(QStringLiteral("LockScreen"));
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // `relayout` sets the column's size itself; a resizable content would be sized by the scroll
  // area instead.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("LockScreenColumn"));
  scroll_->setWidget(content_);
  // The blurred application shows through the scrolling column.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#LockScreenColumn "
                                        "{ background: transparent; border: none; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);

  const ui::Theme& theme = ui::currentAppTheme();
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  centred.color = theme.colors.onPrimary;
  title_ = new ui::TitleText(QStringLiteral("Praxisgerät gesperrt"), centred, content_);
  ui::TextOptions lead = centred;
  lead.color = ui::withOpacity(theme.colors.onPrimary, 0.9);
  subtitle_ = new ui::AppText(QStringLiteral("Bitte Benutzer oder Therapeut auswählen und mit PIN entsperren."), lead,
                              content_);
  ui::ButtonParams logout;
  logout.label = QStringLiteral("Stattdessen ausloggen");
  logout.icon = ui::icons::logout;
  logout.onPressed = [this] {
    if (actions_.logout) actions_.logout();
  };
  logout.borderColor = theme.colors.onPrimary;
  logout.foregroundColor = theme.colors.onPrimary;
  logout_ = new ui::AppButton(ui::ButtonKind::outline, logout, content_);
  logout_->setObjectName(QStringLiteral("LockScreenLogout"));
}

QList<LockTileWidget*> LockScreen::tiles() const {
  QList<LockTileWidget*> out;
  for (const QPointer<LockTileWidget>& t : tiles_)
    if (t) out << t;
  return out;
}

void LockScreen::setInputs(const ActiveAccess& access, const LockAttemptInfos& attempts) {
  // A tap may be what led here: the old tiles go once their events are done.
  for (const QPointer<LockTileWidget>& t : tiles_) {
    if (!t) continue;
    // Deletion waits for the event loop, so the old cards are hidden now, or they would show among
    // the new ones.
    t->hide();
    t->deleteLater();
  }
  tiles_.clear();
  for (const LockScreenTile& tile : lockScreenTiles(access, attempts)) {
    std::function<void()> onTap;
    switch (tile.kind) {
      // Handed over as it is: if the hook is unset, the card's own check in `tap` stops the call.
      case LockTileKind::account: onTap = actions_.selectAccount; break;
      case LockTileKind::localUser:
        // The person is captured by value, so the card does not depend on the lists in `access`
        // after this call.
        onTap = [this, user = *tile.user] {
          if (actions_.selectLocalUser) actions_.selectLocalUser(user);
        };
        break;
      case LockTileKind::therapist:
        onTap = [this, therapist = *tile.therapist] {
          if (actions_.selectTherapist) actions_.selectTherapist(therapist);
        };
        break;
    }
    auto* w = new LockTileWidget(tile, now_, std::move(onTap), content_);
    // Taken before the card is added, so it is the card's own position. It stays right because the
    // list is only rebuilt as a whole.
    const int index = int(tiles_.size());
    w->setOnStep([this, index](int step) { focusTile(index + step); });
    // A child created under an already visible parent stays hidden until it is shown.
    w->show();
    tiles_ << w;
  }
  // Tab runs through the cards in their order, then to the logout button.
  QWidget* previous = nullptr;
  for (const QPointer<LockTileWidget>& t : tiles_) {
    if (previous) setTabOrder(previous, t);
    previous = t;
  }
  if (previous) setTabOrder(previous, logout_);
  const bool focusHere = hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
  relayout();
  // After the layout, because scrolling to the focused card needs its final geometry.
  if (focusHere) focusTile(-1);
}

void LockScreen::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // Focus given to the screen as a whole moves on to a card; without cards it stays here.
  focusTile(-1);
}

void LockScreen::focusTile(int index) {
  if (tiles_.isEmpty()) return;
  if (index < 0) {
    // The chosen person's card, else the first.
    index = 0;
    for (int i = 0; i < tiles_.size(); ++i)
      if (tiles_[i] && tiles_[i]->tile().selected) index = i;
  }
  // A step past the end stays on the last card: with 5 cards, index 5 becomes 4.
  index = std::clamp(index, 0, int(tiles_.size()) - 1);
  if (LockTileWidget* t = tiles_[index]) {
    t->setFocus(Qt::TabFocusReason);
    scroll_->ensureWidgetVisible(t, 0, kGap);
  }
}

void LockScreen::resizeEvent(QResizeEvent*) { relayout(); }

// Places everything by hand, from the top down. A window 1400 wide gives a 1200 column starting at
// 100, 4 columns, tiles of (1200 - 48) / 4 = 288 and, at aspect 0.9, a height of 320.
void LockScreen::relayout() {
  scroll_->setGeometry(rect());
  const int windowWidth = width();
  const int available = std::max(0, std::min(kMaxColumnWidth, windowWidth - 2 * kGap));
  const int left = (windowWidth - available) / 2;
  columns_ = lockScreenColumns(windowWidth);
  rows_ = lockScreenRowSizes(int(tiles_.size()), columns_);
  const int tileWidth = std::max(0, (available - (columns_ - 1) * kGap) / std::max(1, columns_));
  const int tileHeight = int(std::lround(tileWidth / lockTileAspect(windowWidth)));

  const int titleH = heightAt(title_, available);
  const int subtitleH = heightAt(subtitle_, available);
  const QSize button = logout_->sizeHint();
  const int gridH = rows_.isEmpty() ? 0 : int(rows_.size()) * tileHeight + int(rows_.size() - 1) * kGap;
  // Must add up the same distances as the steps of `y` below, or the column is no longer centred.
  const int total = kGap + titleH + 8 + subtitleH + 24 + gridH + 24 + button.height() + kGap;
  // A short column sits in the middle of the window; a long one scrolls.
  int y = total < height() ? (height() - total) / 2 + kGap : kGap;

  title_->setGeometry(left, y, available, titleH);
  y += titleH + 8;
  subtitle_->setGeometry(left, y, available, subtitleH);
  y += subtitleH + 24;
  int index = 0;
  for (int r = 0; r < rows_.size(); ++r) {
    const int n = rows_[r];
    const int rowWidth = n * tileWidth + (n - 1) * kGap;
    // Each row is centred by itself: two tiles of 288 take 592, so in the 1200 column at 100 they
    // start at 404.
    int x = left + (available - rowWidth) / 2;
    for (int i = 0; i < n && index < tiles_.size(); ++i, ++index) {
      if (tiles_[index]) tiles_[index]->setGeometry(x, y, tileWidth, tileHeight);
      x += tileWidth + kGap;
    }
    y += tileHeight + (r + 1 < rows_.size() ? kGap : 0);
  }
  y += 24;
  logout_->setGeometry((windowWidth - button.width()) / 2, y, button.width(), button.height());
  y += button.height() + kGap;
  // At least as high as the window, so a short column still fills the scroll area.
  content_->resize(windowWidth, std::max(y, height()));
}

void LockScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painted by the screen itself, beneath its children; it is visible because the scroll area and
  // the column have no background.
  paintLockBackdrop(p, rect(), backdrop_, kLockScreenDim);
}

}  // namespace tolvane::access
