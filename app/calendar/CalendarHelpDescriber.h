#pragma once
// What the help assistant asks a calendar view: the explanation of the
// point under the pointer, computed only on request. Views implement it;
// `DayHelpDescriber` answers for one painted day from its grid inputs and
// its tiles.

#include "tiles/AppointmentTileModel.h"
#include "calendar/SlotGridHelp.h"
#include "calendar/TileDescription.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace tolvane {

class CalendarHelpDescriber {
 public:
  virtual ~CalendarHelpDescriber() = default;
  // None where there is nothing to explain.
  virtual std::optional<SlotGridHelp> describeAt(const QPointF& position) const = 0;
};

struct DescribedTile {
  AppointmentTileModel model;
  AppointmentWithDetails item;
  TileFacts facts;
};

// A tile's part under the point answers first (corner badge, counter,
// status circle, position badge), then the tile, then the grid below.
class DayHelpDescriber : public CalendarHelpDescriber {
 public:
  DayHelpDescriber(SlotGridInputs grid, QList<DescribedTile> tiles);
  std::optional<SlotGridHelp> describeAt(const QPointF& position) const override;

 private:
  SlotGridInputs grid_;
  QList<DescribedTile> tiles_;
};

// The help of one tile at a point inside it.
SlotGridHelp tileHelpAt(const DescribedTile& tile, const QPointF& position, const DateTime& now);

}  // namespace tolvane
