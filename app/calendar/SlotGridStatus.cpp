/*
 * Works out why a place in the grid is blocked and turns the pointer state into the previews
 * painted over the day. For a hover, slotGridPreviews asks SlotPreview whether the place may be
 * shared, hands the answer to slotBlockReason and picks colours, label and glyph from the reason
 * that comes back; a drop brings its own reason along. Cursor choice and tile narrowing depend on
 * their arguments alone. A narrowed tile keeps the left half and a shared hover preview takes the
 * right one, so the two functions have to change together.
 */
#include "calendar/SlotGridStatus.h"

#include "appointments/TimeFormats.h"
#include "tiles/AppointmentTileModel.h"
#include "slotgrid/TherapistFilterChip.h"
#include "model/DomainRules.h"
#include "ui/theme/Theme.h"

#include <algorithm>

namespace tolvane {

namespace {

bool overlaps(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd) {
  // Touching ranges do not overlap: one ending at 9:00 leaves 9:00 free for the next.
  return aStart.isBefore(bEnd) && bStart.isBefore(aEnd);
}

// Preview insets: an outer edge keeps 1 px so that the border stays
// visible; a therapist outside the columns gets the whole width.
QRectF previewRect(const DaySlotGridModel& model, const SlotGridInputs& grid, qint64 therapistId,
                   const DateTime& start, int minutes) {
  const int column = model.columnOf(therapistId);
  double left = 1, right = 1;
  if (column >= 0) {
    const SlotGridColumn& c = model.columns[column];
    left = c.left == 0 ? 1 : c.left;
    right = c.right == 0 ? 1 : c.right;
  }
  // Minutes since opening times the scale: with openingHour 7, minute 510 at 2 px per minute lies
  // at (510 - 420) * 2 = 180. A start before opening gives a negative top.
  const double top = (endMinuteFrom(grid.date.dateOnly(), start) - grid.openingHour * 60) * grid.pixelsPerMinute;
  return QRectF(left, top, grid.width - left - right, minutes * grid.pixelsPerMinute);
}

QColor columnColor(const TherapistWithDetails& schedule) { return therapistCalendarColor(schedule.therapist.color); }

}  // namespace

std::optional<BlockReason> slotBlockReason(const SlotDay& day, const GridPointerState& state,
                                           const TherapistWithDetails* schedule, const DateTime& start,
                                           const SlotSettings& settings, const SlotBlockOptions& options) {
  const int minutes = options.minutes.value_or(SlotPreview::durationMinutes(state));
  // Availability wins over anything the appointments would say, and sharing cannot lift it.
  if (auto reason = blockReasonFor(day, schedule, start, minutes)) return reason;
  if (options.allowSharing && schedule) {
    // Works on a copy, since isAllowedAt refuses everything while modifierHeld is false and the
    // real state must stay untouched. A positive answer skips the spacing checks below as well.
    GridPointerState sharing = state;
    sharing.modifierHeld = true;  // the sharing test itself, without the key
    if (SlotPreview::isAllowedAt(sharing, *schedule, start, minutes)) return std::nullopt;
  }
  // Without a schedule or a stored id the search runs with therapist 0.
  const qint64 therapistId = schedule ? schedule->therapist.id.value_or(0) : 0;
  const DateTime end = start.addSeconds(qint64(minutes) * 60);
  std::optional<BlockReason> result;
  for (const auto& item : state.items) {
    const Appointment& a = item->appointment;
    if (a.therapistId != therapistId || a.deleted || isCanceledStatus(a)) continue;
    // An overlap ends the search at once, even if an earlier appointment has already set a travel
    // or break result.
    if (overlaps(start, end, a.start, a.end)) return BlockReason::of(BlockReasonKind::occupied);
    if (!spacingConflict(start, end, a, options.asHomeVisit, settings, options.withGridBreak)) continue;
    const TravelRanges travel = travelRangesOf(a, settings);
    const bool nearTravel = (travel.before && overlaps(start, end, travel.before->start, travel.before->end)) ||
                            (travel.after && overlaps(start, end, travel.after->start, travel.after->end));
    // Travel replaces a break found earlier, but a break never replaces travel, so the order of
    // the items does not matter. A home visit counts as travel only if travelMinutes is above 0;
    // otherwise the slot has to touch the travel range of the other appointment.
    if ((options.asHomeVisit && settings.travelMinutes > 0) || nearTravel) {
      result = BlockReason::of(BlockReasonKind::travel);
    } else if (!result) {
      result = BlockReason::of(BlockReasonKind::breakTime);
    }
  }
  return result;
}

bool isBreakReason(const BlockReason& reason) {
  return reason.kind == BlockReasonKind::breakTime || reason.kind == BlockReasonKind::travel;
}

GridCursor gridCursorFor(bool pullOpenMoved, bool dropCandidate, bool dropBlocked,
                         const std::optional<BlockReason>& hoverReason) {
  // Checked in order of precedence: a pulled-open selection hides the drop, and a drop hides the
  // hover reason. dropBlocked means nothing without a drop candidate.
  if (pullOpenMoved) return GridCursor::resizeVertical;
  if (dropCandidate) return dropBlocked ? GridCursor::forbidden : GridCursor::click;
  if (!hoverReason) return GridCursor::click;
  switch (hoverReason->kind) {
    case BlockReasonKind::absence:
    case BlockReasonKind::occupied:
    case BlockReasonKind::breakTime:
    case BlockReasonKind::travel:
      return GridCursor::forbidden;
    // Reasons such as outsideWorkingTime, holiday and noShift end up here and keep the click
    // pointer.
    default:
      return GridCursor::click;
  }
}

bool maySharePlaceWithNewBooking(const Appointment& a) {
  // The status has to match exactly, while the type is compared without regard to case or
  // surrounding blanks.
  return a.status == QStringLiteral("didNotShowUp") || a.status == QStringLiteral("canceledLate") ||
         a.type->trimmed().toLower() == QStringLiteral("sporttherapie");
}

TileNarrowing tileNarrowing(const Appointment& a, bool modifierHeld, const std::optional<ParallelSlotPreview>& preview) {
  if (!modifierHeld || !maySharePlaceWithNewBooking(a)) return {};
  // Only a preview of the same therapist counts, and one that merely touches the tile's start or
  // end does not narrow it.
  const bool overlapping = preview && preview->therapistId == a.therapistId && a.start.isBefore(preview->end) &&
                           a.end.isAfter(preview->start);
  return {true, overlapping};
}

QList<SlotGridPreview> slotGridPreviews(const DaySlotGridModel& model, const SlotGridInputs& grid,
                                        const SlotGridPreviewInputs& in) {
  QList<SlotGridPreview> out;
  // Without a pointer state there are no previews at all, not even for a drop.
  if (!in.state) return out;
  const GridPointerState& state = *in.state;
  const bool selectionMoved = state.selection && state.selection->moved;
  const int duration = SlotPreview::durationMinutes(state);

  if (!in.drop && !selectionMoved && state.hoveredSlot && state.hoveredTherapist) {
    const TherapistWithDetails& t = *state.hoveredTherapist;
    const DateTime start = *state.hoveredSlot;
    const bool allowed = SlotPreview::isAllowedAt(state, t, start, duration);
    const bool occupied = SlotPreview::isOccupied(state, t, start, duration);
    // An occupied place that may not be shared gets no hover preview.
    if (allowed || !occupied) {
      // Sharing is passed on only if it is allowed right now, with the key held; otherwise spacing
      // conflicts are reported as usual.
      const auto reason = slotBlockReason(in.day, state, &t, start, in.settings,
                                          SlotBlockOptions{duration, true, false, allowed});
      SlotGridPreview p;
      p.kind = SlotGridPreview::Kind::hover;
      p.rect = previewRect(model, grid, t.therapist.id.value_or(0), start, duration);
      if (!reason) {
        // Moves the left edge only, so the preview keeps the right half: a rectangle from 1 to 101
        // then starts at 51.
        if (allowed && occupied) p.rect.setLeft(p.rect.center().x());
        const QColor c = columnColor(t);
        p.fill = ui::withAlpha(c, 60);
        p.border = ui::withAlpha(c, 180);
        p.text = ui::withAlpha(c, 220);
        p.glyph = kAddGlyph;
        p.label = fullName(t.therapist);
        p.maxLines = 2;
      } else {
        p.fill = ui::withAlpha(kPreviewGrey, 50);
        p.border = ui::withAlpha(kPreviewGrey, 150);
        p.text = ui::withAlpha(kPreviewGrey, 200);
        // No glyph is set here, so the painter gives the whole rectangle to the reason's text.
        p.label = reason->text;
        p.maxLines = 4;
      }
      out.append(p);
    }
  }

  if (selectionMoved && state.selection->therapist) {
    const NewAppointmentSelection& s = *state.selection;
    const TherapistWithDetails& t = *s.therapist;
    // Just the minutes are given; the defaults keep the grid break on and sharing off.
    const auto reason = slotBlockReason(in.day, state, &t, s.start, in.settings, SlotBlockOptions{s.minutes});
    // Outside working time, on a holiday or without a shift, the selection keeps the therapist's
    // colour. The remaining reasons turn it grey, but the label still shows times and length.
    const bool hard = reason && reason->kind != BlockReasonKind::outsideWorkingTime &&
                      reason->kind != BlockReasonKind::holiday && reason->kind != BlockReasonKind::noShift;
    const QColor c = columnColor(t);
    SlotGridPreview p;
    p.kind = SlotGridPreview::Kind::pullOpen;
    p.rect = previewRect(model, grid, t.therapist.id.value_or(0), s.start, s.minutes);
    p.fill = hard ? ui::withAlpha(kPreviewGrey, 50) : ui::withAlpha(c, 60);
    p.border = hard ? ui::withAlpha(kPreviewGrey, 150) : ui::withAlpha(c, 180);
    p.text = hard ? ui::withAlpha(kPreviewGrey, 220) : c;
    p.label = formatTime(s.start) + QStringLiteral(" – ") + formatTime(s.start.addSeconds(qint64(s.minutes) * 60)) +
              QStringLiteral("\n") + QString::number(s.minutes) + QStringLiteral(" Min.");
    p.maxLines = 4;
    out.append(p);
  }

  if (in.drop) {
    const SlotGridDrop& d = *in.drop;
    // Without a therapist under the drag, the preview stays with the appointment's own one. If
    // that therapist has no column, the colour for 0 is used.
    const qint64 therapistId = d.therapistId.value_or(d.payload.appointment->therapistId);
    const int column = model.columnOf(therapistId);
    const QColor c = column >= 0 ? model.columns[column].color : therapistCalendarColor(0);
    SlotGridPreview p;
    p.kind = SlotGridPreview::Kind::drop;
    // The fallback length is the grid's previewMinutes, not SlotPreview::durationMinutes.
    p.rect = previewRect(model, grid, therapistId, d.start, d.minutes.value_or(grid.previewMinutes));
    // Only the presence of a reason matters here; its text is not shown. An allowed drop has
    // neither glyph nor label and appears as a plain tinted outline.
    if (d.blockReason) {
      p.fill = ui::withAlpha(kRequestRed, 40);
      p.border = kRequestRed;
      p.text = kRequestRed;
      p.glyph = kRefuseGlyph;
    } else {
      p.fill = ui::withAlpha(c, 60);
      p.border = ui::withAlpha(c, 180);
    }
    out.append(p);
  }
  return out;
}

}  // namespace tolvane
