#pragma once
// One appointment tile as a plain value built once per rebuild: its size
// class, colours, corner badges with their tooltips, the counter of open
// hints and the hover zone of the counter's tooltip. Painters and hit
// tests read it; nothing here draws or evaluates a rule at paint time.
// Time-dependent looks take `now` at build time.

#include "tiles/TileBody.h"
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

inline const QColor kRequestRed{0xC3, 0x4A, 0x36};
inline const QColor kBadgeGreen{0x31, 0x88, 0x43};
inline const QColor kBadgeBlue{0x00, 0x8E, 0xA8};
inline const QColor kBadgeGrey{0x66, 0x70, 0x6E};

// ---- size ----

enum class TileSize { xs, s, m, l };
// xs below 30 px, s below 50, m below 70, l from 70.
TileSize tileSizeFor(double maxWidth);
// Two name lines in the large and medium bodies from 52 px of height.
int tileNameLines(double maxHeight);

// ---- colours ----

// `color` at `alpha` laid over white, opaque.
QColor overWhite(const QColor& color, int alpha);

// ---- insurance badge ----

struct InsuranceBadge {
  QString letter;
  QString label;
  QColor color;
  bool known = false;
  bool operator==(const InsuranceBadge&) const = default;
};
// The insurance a form type implies: insuranceTypeForFormType, model/DomainRules.h.
// None unless the practice treats both statutory and private patients; the
// type from the prescription's form type, else its insurance text, else the
// patient's insurance.
std::optional<InsuranceBadge> insuranceBadgeFor(const std::optional<QString>& patientInsuranceText,
                                                const std::optional<QString>& prescriptionFormTypeText,
                                                const std::optional<QString>& prescriptionInsuranceText,
                                                std::optional<InsuranceScope> scope);

// ---- the tile ----

struct TileBadge {
  QString key;          // "insurance_badge", "home_visit_badge", "note_badge"
  QString letter;       // a bold letter, or empty when a glyph is drawn
  char32_t glyph = 0;   // a Material Symbols code point, 0 for a letter
  QColor fill;
  QColor border;
  QString tooltip;
  QString helpName;
  QString helpText;
  QRectF rect;  // in the tile's row top left
};

struct TileCounter {
  int count = 0;
  QColor fill;
  QString helpText;
  // The tooltip's rows (notes left out): glyph and text per hint.
  QList<char32_t> glyphs;
  QStringList texts;
  bool recentlyCreated = false;
  QRectF rect;      // top right
  QString tooltip;  // the rows joined by line breaks; empty: no tooltip
};

struct AppointmentTileInputs {
  AppointmentWithDetails item;
  QRectF slot;  // the place the grid gives the tile
  DateTime now;
  std::optional<InsuranceScope> scope;
  // The therapist the acting user works as, for the counter's urgency.
  std::optional<qint64> viewerTherapistId;
  bool highlighted = false;
  bool wideWindow = true;  // the window is at least 700 px wide
  bool hasStatusTap = false;
  bool hasRequestDecision = false;
  // Appointments whose status change is running, and prescriptions with an
  // issued or paid invoice (the status circle reads both).
  QSet<qint64> busyIds;
  QSet<qint64> billedPrescriptionIds;
};

struct AppointmentTileModel {
  QRectF rect;  // after the outer margin
  TileSize size = TileSize::l;
  int nameLines = 1;
  bool placeholder = false;  // an optimistic id below zero
  double opacity = 1;
  QColor tileColor;
  QColor accent;
  QColor background;
  std::optional<QColor> blockerHatch;  // a blocker's diagonal lines
  std::optional<QColor> frame;         // the 3-px highlight frame
  bool statusCircle = false;
  QList<TileBadge> badges;
  std::optional<TileCounter> counter;
  QString key;
  TileBody body;

  // The top right zone in which the counter's tooltip opens.
  QRectF hoverZone() const;
  // The button under the position, tappable or not; null elsewhere.
  const TileCircleButton* buttonAt(const QPointF& position) const;
  // What explains itself under the position: a corner badge, the status
  // circle, the position badge or a free slot's cut label.
  std::optional<TileTooltipRegion> tooltipAt(const QPointF& position) const;
};

AppointmentTileModel buildAppointmentTile(const AppointmentTileInputs& inputs);

// All that a tile's look reads from `now`: the clock's day and where the
// clock stands against the appointment's start, its end and its creation's
// recent hours. A tile built at one time paints the same at another at
// which these are equal (its other inputs the same), so that a calendar may
// keep it instead of building it again.
struct TileClockFacts {
  DateTime today;  // the clock's local midnight
  int startVsNow = 0;  // -1: the start lies before the clock, 0: at it, 1: after it
  int endVsNow = 0;
  bool recentlyCreated = false;
  bool operator==(const TileClockFacts&) const = default;
};
TileClockFacts tileClockFacts(const Appointment& appointment, const DateTime& now);
// The body of a tile whose frame, colours and corner parts are built.
TileBody buildTileBody(const AppointmentTileInputs& inputs, const AppointmentTileModel& tile);

// The hover rule of the counter's tooltip: entering the zone starts a
// 150-ms wait, leaving cancels it and closes the tooltips. Time is passed
// in, so that the rule is tested without a clock.
class TileHoverZone {
 public:
  enum class Action { none, startTimer, closeTooltips };
  static constexpr qint64 kDelayMs = 150;

  // A touch pointer counts as outside; only a change of the flag acts.
  Action pointerMoved(bool insideZone, bool touch, qint64 nowMs);
  // Whether the tooltip opens now: the wait is over, the pointer still in
  // the zone, and no resize or drag is running.
  bool timerFired(qint64 nowMs, bool resizing, bool dragging);
  bool inside() const { return inside_; }

 private:
  bool inside_ = false;
  std::optional<qint64> startedAt_;
};

}  // namespace tolvane
