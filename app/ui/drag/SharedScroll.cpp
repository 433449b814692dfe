/*
 * Keeps one offset and the attached bars in step. A scroll on a bar enters through follow, a
 * caller's through jumpTo; both store the offset and push it to the bars with apply. While apply
 * sets a bar, syncing_ makes follow ignore the valueChanged that comes back, so a bar with a
 * shorter range cannot overwrite the shared offset with its clamped value.
 */
#include "ui/drag/SharedScroll.h"

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

SharedScrollController::SharedScrollController(double initialOffset, QObject* parent)
    : QObject(parent), offset_(initialOffset) {}

void SharedScrollController::attach(QScrollBar* bar) {
  if (!bar || positions().contains(bar)) return;
  QObject* id = bar;
  bars_.append({id, bar});
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { follow(bar, value); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar] { apply(bar); });
  connect(bar, &QObject::destroyed, this,
          [this, id] { bars_.removeIf([id](const Bound& b) { return b.id == id; }); });
  apply(bar);
}

void SharedScrollController::detach(QScrollBar* bar) {
  if (!bar || !positions().contains(bar)) return;
  disconnect(bar, nullptr, this, nullptr);
  QObject* id = bar;
  bars_.removeIf([id](const Bound& b) { return b.id == id; });
}

QList<QScrollBar*> SharedScrollController::positions() const {
  QList<QScrollBar*> out;
  out.reserve(bars_.size());
  for (const Bound& b : bars_) out.append(b.bar);
  return out;
}

void SharedScrollController::apply(QScrollBar* bar) {
  // An offset of 730.4 becomes 730 on a bar that reaches 1000 but 600 on one that ends at 600;
  // offset_ itself stays 730.4.
  const int target = std::clamp(int(std::lround(offset_)), bar->minimum(), bar->maximum());
  if (bar->value() == target) return;
  const bool was = syncing_;
  syncing_ = true;
  bar->setValue(target);
  syncing_ = was;
}

void SharedScrollController::follow(QScrollBar* from, int value) {
  if (syncing_) return;
  offset_ = value;
  for (QScrollBar* bar : positions())
    if (bar != from) apply(bar);
  Q_EMIT offsetChanged(offset_);
}

void SharedScrollController::jumpTo(double offset) {
  const QList<QScrollBar*> bars = positions();
  if (!bars.isEmpty()) offset = std::clamp(offset, double(bars.first()->minimum()), double(bars.first()->maximum()));
  // An unchanged offset is still applied, for a bar that stands elsewhere, but no signal is
  // emitted.
  if (offset == offset_) {
    for (QScrollBar* bar : bars) apply(bar);
    return;
  }
  offset_ = offset;
  for (QScrollBar* bar : bars) apply(bar);
  Q_EMIT offsetChanged(offset_);
}

}  // namespace tolvane::ui
