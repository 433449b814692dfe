#pragma once
// The complaint drawing and the texts of a complaint, without a screen:
// the stored drawing object {"v":1,"strokeWidth":18,"strokes":[…]} read
// into one flat list of points (an absent point ends a stroke) and written
// back, the drag reporting of an editable body map, the hit test that tells
// which open complaints are marked under a spot, and the summary and detail
// lines shown in the tooltip and the dialog.

#include "core/Json.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::records {

// A point normalised to the body picture's box (0…1 on both axes), or the
// end of a stroke.
using StrokePoint = std::optional<QPointF>;
using StrokePoints = QList<StrokePoint>;

// The box is always 800 : 1100 (width : height).
inline constexpr double kBodyMapAspect = 800.0 / 1100.0;
inline constexpr int kDrawingVersion = 1;
inline constexpr int kDrawingStrokeWidth = 18;
// A mark counts as under a spot at this distance or closer (logical pixels
// of a picture 500 high).
inline constexpr double kHitDistance = 22.0;
inline constexpr double kCardPictureHeight = 500.0;

inline double bodyMapWidthForHeight(double height) { return height * kBodyMapAspect; }

// The marks of a drawing object: each array under "strokes" gives its
// points whose "x" and "y" are both numbers, then a separator (also when
// none was usable); other elements are skipped; one trailing separator is
// dropped.
StrokePoints readStrokes(const Json& data);
inline StrokePoints complaintStrokes(const PainArea& complaint) { return readStrokes(complaint.data); }
// The "strokes" array of the flat list: empty strokes are dropped.
Json strokesJson(const StrokePoints& points);
// The whole stored object, keys in the order v, strokeWidth, strokes.
Json drawingJson(const StrokePoints& points);

// The position in the box as a normalised point, clamped to 0…1; none
// while the box has no size.
StrokePoint normalisedPoint(QPointF local, QSizeF box);

// What an editable body map reports to its owner (who appends it to the
// point list): a drag start first closes a stroke left open, then gives its
// point; moves give points; the end or a cancel gives a separator.
class BodyMapDragReporter {
 public:
  using Report = std::function<void(const StrokePoint&)>;
  explicit BodyMapDragReporter(Report report) : report_(std::move(report)) {}
  void start(QPointF local, QSizeF box, const StrokePoints& current);
  void move(QPointF local, QSizeF box);
  void end();

 private:
  Report report_;
};

// Distance from p to the segment a→b (to a when the segment is shorter
// than 0.001).
double distanceToSegment(QPointF p, QPointF a, QPointF b);

// The open complaints (in list order) with a segment within 22 px of the
// position, given in the coordinates of a box 500 high. Outside the box
// nothing is hit; a stroke of one point is never hit.
QList<PainArea> complaintsAt(const QList<PainArea>& complaints, QPointF local);

// The description (or "Ohne Beschreibung"), with " · seit " and the
// duration when there is one.
QString complaintSummaryLine(const PainArea& complaint);
// "Schmerzstärke: 7/10" with a level, "Schmerzcharakter: a, b" with characters.
QStringList complaintDetailLines(const PainArea& complaint);
// The dialog's title for the hit complaints.
QString complaintsDialogTitle(int hits);

}  // namespace tolvane::records
