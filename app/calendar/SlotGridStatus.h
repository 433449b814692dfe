#pragma once
// The status of an empty place of the slot grid and the previews drawn
// over it: why a slot is blocked (the availability reasons plus "Belegt",
// "Pause" and "Fahrzeit"), which pointer the grid shows, and the three
// previews (hover, pulling a duration open, the landing place of a dragged
// tile) as plain values built from the grid's pointer state. UI thread only.

#include "appointments/SpacingRules.h"
#include "slotgrid/Availability.h"
#include "slotgrid/SlotGridModel.h"
#include "calendar/SlotPreview.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane {

struct SlotBlockOptions {
  std::optional<int> minutes;  // none: SlotPreview::durationMinutes
  bool withGridBreak = true;
  bool asHomeVisit = false;
  bool allowSharing = false;
};

// Availability first, then (unless sharing is allowed and possible) the
// therapist's appointments of the day: an overlap is "Belegt" at once, a
// spacing conflict "Fahrzeit" when travel time causes it, else "Pause".
std::optional<BlockReason> slotBlockReason(const SlotDay& day, const GridPointerState& state,
                                           const TherapistWithDetails* schedule, const DateTime& start,
                                           const SlotSettings& settings, const SlotBlockOptions& options = {});
// "Pause" and "Fahrzeit".
bool isBreakReason(const BlockReason& reason);

enum class GridCursor { click, forbidden, resizeVertical };
// Pulling open: resize; dragging: click or forbidden by the drop's reason;
// hovering: forbidden for an absence, an occupied slot, a break or travel
// time, the click pointer for everything that only asks first.
GridCursor gridCursorFor(bool pullOpenMoved, bool dropCandidate, bool dropBlocked,
                         const std::optional<BlockReason>& hoverReason);

// The drag candidate the gesture code reports over the grid.
struct SlotGridDrop {
  DateTime start;
  std::optional<qint64> therapistId;  // none: the dragged appointment's own
  std::optional<int> minutes;
  std::optional<QString> blockReason;
  AppointmentWithDetails payload;
};

struct SlotGridPreview {
  enum class Kind { hover, pullOpen, drop } kind = Kind::hover;
  QRectF rect;
  QColor fill;
  QColor border;
  QColor text;
  QString label;        // centred text, may hold a line break
  char32_t glyph = 0;   // "add" above the name, or the refusal sign
  int maxLines = 1;
};

inline const QColor kPreviewGrey{0x9E, 0x9E, 0x9E};
inline constexpr char32_t kAddGlyph = 0xE145;
inline constexpr char32_t kRefuseGlyph = 0xF08C;

// A tile that may share its time with a new booking: a sport therapy, a
// no-show or a late cancellation.
bool maySharePlaceWithNewBooking(const Appointment& appointment);

// While the parallel-booking key is held such a tile lets the pointer
// through, and it steps into the left half of its place while a preview of
// the same therapist overlaps it.
struct TileNarrowing {
  bool ignoresPointer = false;
  bool leftHalf = false;
  bool operator==(const TileNarrowing&) const = default;
};
TileNarrowing tileNarrowing(const Appointment& appointment, bool modifierHeld,
                            const std::optional<ParallelSlotPreview>& preview);

struct SlotGridPreviewInputs {
  SlotDay day;
  const GridPointerState* state = nullptr;
  SlotSettings settings;
  std::optional<SlotGridDrop> drop;
};

// The previews in drawing order: hover (only without a drop candidate or
// a moved selection), pull-open, drop.
QList<SlotGridPreview> slotGridPreviews(const DaySlotGridModel& model, const SlotGridInputs& grid,
                                        const SlotGridPreviewInputs& inputs);

}  // namespace tolvane
