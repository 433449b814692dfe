/*
 * Paints a modal progress card from a notifier's current value and keeps input away from the
 * widgets beneath it. Nothing is cached: each repaint reads texts and bar value through the
 * notifier, whose change signal leads to `refresh`, which also decides whether the animation timer
 * runs. Input is stopped in two places, in `event` for what reaches the card itself and in an
 * application-wide filter for what is addressed to widgets stacked below. Showing the card records
 * the focused widget before taking the focus; hiding or destroying it hands the focus back once.
 */
#include "access/session/SyncProgressCard.h"

#include "data/sync/SyncProgress.h"
#include "ui/layout/Layout.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tolvane::access {

namespace {

constexpr int kPadding = 24;
constexpr int kRadius = 16;

// Shared by `event` and `eventFilter`, so both block the same set. Paint, resize, focus and timer
// events must stay out of it, or the widgets below would stop updating. ShortcutOverride and
// Shortcut are listed beside the key events because Qt offers a key as a possible shortcut before
// it delivers the press.
bool isInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

SyncProgressCard::SyncProgressCard(SyncProgressNotifier& notifier, QWidget* parent)
    : QWidget(parent), notifier_(&notifier) {
  setObjectName(QStringLiteral("SyncProgressCard"));
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  animation_.setInterval(16);
  // A step of 0.012 every 16 ms takes about 84 ticks, roughly 1.3 s, for one pass; fmod wraps the
  // phase so that it stays below 1.
  connect(&animation_, &QTimer::timeout, this, [this] { setIndeterminatePhase(std::fmod(phase_ + 0.012, 1.0)); });
  connect(&notifier, &SyncProgressNotifier::changed, this, &SyncProgressCard::refresh);
  // Keys and shortcuts meant for anything below the card stop here.
  qApp->installEventFilter(this);
  // The widget is still hidden here, so this cannot start the timer; `showEvent` refreshes again
  // for that.
  refresh();
}

SyncProgressCard::~SyncProgressCard() {
  qApp->removeEventFilter(this);
  // Covers a card destroyed while still showing. After a hide the remembered widget is already
  // cleared and this does nothing.
  giveFocusBack();
}

void SyncProgressCard::install() {
  ui::SyncProgressHost::setCardFactory(
      [](SyncProgressNotifier& notifier, QWidget* parent) -> QWidget* { return new SyncProgressCard(notifier, parent); });
}

// A 1000 wide widget gives a 520 wide card at x = 240, a 400 wide one a card of 352 at x = 24. The
// outer max keeps the size from going negative in a tiny widget.
QRect SyncProgressCard::cardRect() const {
  const int w = std::max(0, std::min(kMaxCardWidth, width() - 2 * kMargin));
  const int h = std::min(kCardHeight, std::max(0, height() - 2 * kMargin));
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QRect SyncProgressCard::titleRect() const {
  const QRect c = cardRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  return QRect(c.left(), c.top(), c.width(), 32);
}
// QRect::bottom() is top + height - 1, so + 9 leaves a gap of 8 pixels; the offsets 15 and 11
// below leave 14 and 10. The rows and gaps add up to 116 of the 120 pixels inside the padding at
// full card height, so a taller row needs a larger `kCardHeight`.
QRect SyncProgressCard::detailRect() const {
  const QRect t = titleRect();
  return QRect(t.left(), t.bottom() + 9, t.width(), 24);
}
QRect SyncProgressCard::barRect() const {
  const QRect d = detailRect();
  return QRect(d.left(), d.bottom() + 15, d.width(), kBarHeight);
}
QRect SyncProgressCard::countsRect() const {
  const QRect b = barRect();
  return QRect(b.left(), b.bottom() + 11, b.width(), 22);
}

QString SyncProgressCard::titleText() const { return notifier_ ? notifier_->value().title : QString(); }
QString SyncProgressCard::detailText() const { return notifier_ ? progressDetailLine(notifier_->value()) : QString(); }
QString SyncProgressCard::countsText() const { return notifier_ ? progressCountsLine(notifier_->value()) : QString(); }
std::optional<double> SyncProgressCard::barValue() const {
  return notifier_ ? progressFraction(notifier_->value()) : std::nullopt;
}

void SyncProgressCard::setIndeterminatePhase(double phase) {
  phase_ = phase;
  update();
}

// The timer runs only while the card is visible and has no value to show; an active timer is not
// restarted, which would delay its next tick.
void SyncProgressCard::refresh() {
  const bool running = isVisible() && !barValue().has_value();
  if (running && !animation_.isActive()) animation_.start();
  if (!running) animation_.stop();
  update();
}

void SyncProgressCard::showEvent(QShowEvent*) {
  // The field being typed in gets the keys again when the card goes: a
  // synchronisation that runs long shows the card in the middle of a word.
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this && !isAncestorOf(focus)) focusBefore_ = focus;
  setFocus(Qt::OtherFocusReason);
  refresh();
}

void SyncProgressCard::hideEvent(QHideEvent*) {
  giveFocusBack();
  refresh();
}

void SyncProgressCard::giveFocusBack() {
  // Cleared before any check, so a second call is harmless. Focus that has meanwhile moved
  // elsewhere is left alone.
  const QPointer<QWidget> before = std::exchange(focusBefore_, nullptr);
  if (!hasFocus() || !before || !before->isVisible() || !before->isEnabled()) return;
  before->setFocus(Qt::OtherFocusReason);
}

bool SyncProgressCard::event(QEvent* e) {
  // Every input that reaches the scrim or the card ends here.
  if (isInputEvent(e->type())) {
    // Returning before QWidget::event also keeps Tab from moving the focus off the card.
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

namespace {

// Whether `widget` lies under `card`: inside a sibling of the card, or of
// one of its ancestors up to the window, that is stacked below it. The
// layers above (lock gate, toasts, caption buttons) stay usable.
bool liesBelow(const QWidget* card, const QWidget* widget) {
  for (const QWidget* level = card; level && !level->isWindow() && level->parentWidget(); level = level->parentWidget()) {
    const QWidget* parent = level->parentWidget();
    // Climbs from the widget to its ancestor that is a direct child of `parent`; null means the
    // widget lies outside this parent, and the next level up is tried.
    const QWidget* branch = widget;
    while (branch && branch->parentWidget() != parent) branch = branch->parentWidget();
    if (!branch) continue;
    if (branch == level) return false;  // the card itself or something above it on this level
    const QObjectList& siblings = parent->children();
    // Qt keeps child widgets in stacking order, bottom first. With children content, card, toast,
    // a field inside content gives 0 < 1 and is blocked, the toast gives 2 < 1 and stays usable.
    return siblings.indexOf(const_cast<QWidget*>(branch)) < siblings.indexOf(const_cast<QWidget*>(level));
  }
  return false;
}

}  // namespace

bool SyncProgressCard::eventFilter(QObject* watched, QEvent* e) {
  if (!isVisible() || watched == this || !isInputEvent(e->type())) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !liesBelow(this, widget)) return false;
  e->accept();
  return true;
}

void SyncProgressCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = ui::primaryColor(this);
  const QColor onPrimary = ui::onPrimaryColor(this);
  QColor scrim = primary;
  scrim.setAlphaF(0.4);
  p.fillRect(rect(), scrim);

  QPainterPath card;
  card.addRoundedRect(cardRect(), kRadius, kRadius);
  p.fillPath(card, primary);

  p.setPen(onPrimary);
  QFont title = font();
  title.setPixelSize(20);
  title.setWeight(QFont::DemiBold);
  p.setFont(title);
  p.drawText(titleRect(), Qt::AlignCenter, titleText());
  QFont body = font();
  body.setPixelSize(15);
  p.setFont(body);
  p.drawText(detailRect(), Qt::AlignCenter, detailText());
  QFont small = font();
  small.setPixelSize(13);
  p.setFont(small);
  p.drawText(countsRect(), Qt::AlignCenter, countsText());

  const QRect bar = barRect();
  QColor track = onPrimary;
  track.setAlphaF(0.3);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
  p.setBrush(onPrimary);
  if (const auto value = barValue()) {
    const int w = int(bar.width() * *value);
    if (w > 0) p.drawRoundedRect(QRect(bar.left(), bar.top(), w, bar.height()), kBarHeight / 2.0, kBarHeight / 2.0);
  } else {
    // A segment of a third of the bar that runs from left to right.
    const int segment = bar.width() / 3;
    // With a bar of 472 the segment is 157 wide: phase 0 puts it just left of the bar, a phase
    // near 1 just past the right end. The intersection cuts off what sticks out, so it slides in
    // and out at the edges.
    const int start = bar.left() + int((bar.width() + segment) * phase_) - segment;
    const QRect part = QRect(start, bar.top(), segment, bar.height()).intersected(bar);
    if (!part.isEmpty()) p.drawRoundedRect(part, kBarHeight / 2.0, kBarHeight / 2.0);
  }
}

}  // namespace tolvane::access
