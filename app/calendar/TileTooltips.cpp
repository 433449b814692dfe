/*
 * Shows one tooltip at a time for painted tiles by moving a hidden anchor widget over the part
 * concerned. pointerMoved tracks the tile and part under the pointer: a part with its own text
 * opens at once, while the counter goes through TileHoverZone and counterTimer_, whose timeout
 * leads to counterWaitOver. The shown key records which of the two kinds is open, and closeAll
 * resets it.
 */
#include "calendar/TileTooltips.h"

#include "ui/components/AppTooltip.h"
#include "ui/theme/Theme.h"

#include <QElapsedTimer>

namespace tolvane {

TileTooltips::TileTooltips(QWidget* host) : QObject(host), host_(host) {
  auto* anchor = new QWidget(host);
  anchor->setObjectName(QStringLiteral("tile_tooltip_anchor"));
  // Keeps the anchor from taking mouse events meant for the tiles painted beneath it.
  anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  anchor->hide();
  anchor_ = anchor;
  counterTimer_.setSingleShot(true);
  counterTimer_.setTimerType(Qt::PreciseTimer);  // never before the wait is over
  counterTimer_.setInterval(int(TileHoverZone::kDelayMs));
  connect(&counterTimer_, &QTimer::timeout, this, &TileTooltips::counterWaitOver);
  clockMs = [] {
    static QElapsedTimer clock = [] {
      QElapsedTimer started;
      started.start();
      return started;
    }();
    return clock.elapsed();
  };
}

TileTooltips::~TileTooltips() { closeAll(); }

void TileTooltips::show(const QRectF& rect, const QString& text, const QColor& background, const QString& key) {
  if (!host_ || !anchor_ || text.isEmpty()) return;
  anchor_->setGeometry(rect.toAlignedRect());
  ui::TooltipOptions options;
  options.background = background;
  options.textStyle = ui::bodyMediumStyleOf(host_).withColor(Qt::white);
  // No wait here, because the counter's delay has already been spent in counterTimer_ and the
  // other parts open immediately.
  options.waitMs = 0;
  options.showMs = kKeepOpenMs;
  options.radius = 24;
  ui::AppTooltip* tooltip = ui::AppTooltip::attach(anchor_, text, options);
  tooltip->showNow();
  shownKey_ = key;
  shownText_ = text;
}

void TileTooltips::closeAll() {
  if (anchor_) {
    if (ui::AppTooltip* tooltip = ui::AppTooltip::of(anchor_)) tooltip->hide();
  }
  shownKey_.clear();
  shownText_.clear();
}

bool TileTooltips::isShowing() const {
  const ui::AppTooltip* tooltip = anchor_ ? ui::AppTooltip::of(anchor_) : nullptr;
  return tooltip && tooltip->isShowing();
}

void TileTooltips::pointerMoved(const AppointmentTileModel* tile, qint64 tileKey, const QPointF& position, bool touch) {
  if (!tile || tileKey_ != tileKey) {
    // Another tile, or none: whatever the last one showed goes.
    if (zone_.inside()) zone_.pointerMoved(false, false, clockMs());
    // The action zone_ returned above is ignored, since stopping the timer and closing are done
    // here directly.
    counterTimer_.stop();
    if (!partKey_.isEmpty() || !shownKey_.isEmpty()) closeAll();
    partKey_.clear();
    tileKey_.reset();
    if (!tile) return;
    tileKey_ = tileKey;
  }
  // Read again on each move, as a rebuilt tile can keep its key while its counter or colour
  // changes.
  counterZone_ = tile->hoverZone();
  counterText_ = tile->counter ? tile->counter->tooltip : QString();
  accent_ = tile->accent;

  // A part that explains itself wins over the counter's zone.
  const std::optional<TileTooltipRegion> part = touch ? std::nullopt : tile->tooltipAt(position);
  const QString partKey = part ? part->key : QString();
  // Moving within the same part changes nothing, so its tooltip is not reopened on every mouse
  // event.
  if (partKey != partKey_) {
    partKey_ = partKey;
    if (part) {
      show(part->rect, part->text, part->background, part->key);
    } else if (shownKey_ != QStringLiteral("counter")) {
      closeAll();
    }
  }
  if (part) return;
  const bool inside = !counterText_.isEmpty() && counterZone_.contains(position);
  switch (zone_.pointerMoved(inside, touch, clockMs())) {
    case TileHoverZone::Action::startTimer: counterTimer_.start(); break;
    case TileHoverZone::Action::closeTooltips:
      counterTimer_.stop();
      closeAll();
      break;
    case TileHoverZone::Action::none: break;
  }
}

// With a null tile pointerMoved only clears up and returns before the key is stored, so the 0 is
// never taken for a tile.
void TileTooltips::pointerLeft() { pointerMoved(nullptr, 0, {}, false); }

void TileTooltips::counterWaitOver() {
  // An unset busyWithGesture counts as no gesture running.
  const bool gesture = busyWithGesture && busyWithGesture();
  if (zone_.timerFired(clockMs(), gesture, false)) show(counterZone_, counterText_, accent_, QStringLiteral("counter"));
}

}  // namespace tolvane
