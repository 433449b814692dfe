/*
 * Answers a help request for a point on one painted day: the topmost tile under it is searched
 * part by part, and the slot grid replies only where no tile lies.
 */
#include "calendar/CalendarHelpDescriber.h"

namespace tolvane {

SlotGridHelp tileHelpAt(const DescribedTile& tile, const QPointF& position, const DateTime& now) {
  const AppointmentTileModel& m = tile.model;
  // A part with an empty help name does not answer; the point falls through to the counter, then
  // the whole tile.
  if (const std::optional<TileTooltipRegion> part = m.tooltipAt(position); part && !part->helpName.isEmpty()) {
    return {part->helpName, part->helpText, part->rect};
  }
  if (m.counter && m.counter->rect.contains(position)) {
    return {QStringLiteral("Hinweis-Zähler"), m.counter->helpText, m.counter->rect};
  }
  const bool freeSlot = tile.item.appointment->blocker;
  return {freeSlot ? QStringLiteral("Freier Termin") : QStringLiteral("Terminkachel"),
          appointmentTileDescription(tile.item, tile.facts, now), m.rect};
}

DayHelpDescriber::DayHelpDescriber(SlotGridInputs grid, QList<DescribedTile> tiles)
    : grid_(std::move(grid)), tiles_(std::move(tiles)) {}

std::optional<SlotGridHelp> DayHelpDescriber::describeAt(const QPointF& position) const {
  // Later tiles are painted over earlier ones.
  for (auto it = tiles_.crbegin(); it != tiles_.crend(); ++it) {
    // Nothing is mapped here, so the point must come in the same coordinates as the tile rects.
    if (it->model.rect.contains(position)) return tileHelpAt(*it, position, grid_.now);
  }
  return slotGridHelpAt(grid_, position);
}

}  // namespace tolvane
