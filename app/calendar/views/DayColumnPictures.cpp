#include "calendar/views/DayColumnPictures.h"

#include "calendar/views/CalendarTimeGridView.h"

namespace tolvane {

namespace {
constexpr std::size_t kMostEntries = 256;
}  // namespace

bool dayModelsPaintSame(const CalendarDayModel& a, const CalendarDayModel& b) {
  if (a.day != b.day || bool(a.slotGrid) != bool(b.slotGrid) || a.tiles.size() != b.tiles.size()) return false;
  if (a.slotGrid && a.slotGrid != b.slotGrid && !slotGridChangedAreas(*a.slotGrid, *b.slotGrid).isEmpty())
    return false;
  for (qsizetype i = 0; i < a.tiles.size(); ++i)
    if (!a.tiles[i].painter.paintsSameAs(b.tiles[i].painter)) return false;
  return true;
}

struct DayColumnPictures::Entry {
  DayColumnGeometry geometry;
  CalendarDayModel model;
  std::map<int, Rows> bands;
  qint64 bytes = 0;
};

namespace {

// Whether a kept model shows only items that nothing but it holds: its tiles
// are its own (no canvas shows them) and every tile's item is held by that
// tile alone. The calendar's lists hold every item they show, so such a
// model was built from a list that was replaced, and an equal model of a
// later list finds the picture only where that list builds its items anew
// just alike. A model without tiles, or with a tile without an item, is not
// judged by this.
bool showsOnlyItemsHeldByItself(const CalendarDayModel& model) {
  if (model.tiles.isEmpty() || !model.tiles.isDetached()) return false;
  for (const CalendarDayTile& tile : model.tiles)
    if (!tile.item || tile.item.use_count() != 1) return false;
  return true;
}

}  // namespace

DayColumnPictures& DayColumnPictures::instance() {
  static DayColumnPictures pictures;
  return pictures;
}

DayColumnPictures::Entry* DayColumnPictures::lookup(const DayColumnGeometry& geometry, const CalendarDayModel& model) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!(it->geometry == geometry) || !dayModelsPaintSame(it->model, model)) continue;
    entries_.splice(entries_.begin(), entries_, it);
    // The model asked with paints the same and is the newer one: holding it
    // lets the items of the list it replaced go (the first view's rows once
    // the whole list's frame found their pictures).
    if (!it->model.tiles.isSharedWith(model.tiles)) it->model = model;
    return &entries_.front();
  }
  return nullptr;
}

const std::map<int, DayColumnPictures::Rows>* DayColumnPictures::find(const DayColumnGeometry& geometry,
                                                                      const CalendarDayModel& model) {
  const Entry* entry = lookup(geometry, model);
  return entry ? &entry->bands : nullptr;
}

void DayColumnPictures::takeNewerModel(const DayColumnGeometry& geometry, const CalendarDayModel& model) {
  (void)lookup(geometry, model);
}

void DayColumnPictures::keep(const DayColumnGeometry& geometry, const CalendarDayModel& model,
                             std::map<int, Rows> bands) {
  if (bands.empty()) return;
  Entry* entry = lookup(geometry, model);
  if (!entry) {
    // A picture of this day without tiles was painted from another model,
    // mostly before its rows came (also on a canvas of the first frame's
    // size and hour height): it gives way. Such a column paints quickly.
    for (auto it = entries_.begin(); it != entries_.end();) {
      const auto next = std::next(it);
      if (it->geometry.day == geometry.day && it->model.tiles.isEmpty()) drop(it);
      it = next;
    }
    entries_.push_front(Entry{geometry, model, {}, 0});
    entry = &entries_.front();
  }
  for (auto& [band, rows] : bands) {
    Rows& kept = entry->bands[band];
    if (kept.pixels.height() >= rows.pixels.height()) continue;
    const qint64 grown = rows.pixels.sizeInBytes() - kept.pixels.sizeInBytes();
    kept = std::move(rows);
    entry->bytes += grown;
    bytes_ += grown;
  }
  evict();
}

void DayColumnPictures::evict() {
  // The entry just kept stays, however large. Each entry holds its day
  // model too, so their number is bounded as well.
  while ((bytes_ > limit_ || entries_.size() > kMostEntries) && entries_.size() > 1) {
    bytes_ -= entries_.back().bytes;
    entries_.pop_back();
  }
}

void DayColumnPictures::drop(std::list<Entry>::iterator entry) {
  bytes_ -= entry->bytes;
  entries_.erase(entry);
}

void DayColumnPictures::letGoOfSuperseded() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    if (showsOnlyItemsHeldByItself(it->model)) drop(it);
    it = next;
  }
}

void DayColumnPictures::clear() {
  entries_.clear();
  bytes_ = 0;
}

void DayColumnPictures::setLimit(qint64 bytes) {
  limit_ = bytes;
  evict();
}

}  // namespace tolvane
