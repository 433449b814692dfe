#pragma once
// What lies under the appointment tiles of one calendar day, computed once
// per rebuild into plain values: a column per visible therapist with its
// working blocks (windows minus absences, with per-corner radii and the
// 1-px widening into covering neighbours), the concave fillers that join
// adjacent columns' working time, the hatched absence and break blocks,
// the travel and gap blocks around appointments, the top-band labels and
// the practice meetings. Painting reads these values and evaluates no rule;
// hit tests use the same rectangles.
//
// Right-to-left mirroring is not needed: the application is German only.

#include "appointments/SpacingRules.h"
#include "appointments/TherapistSchedule.h"
#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"
#include "ui/painters/ShapePainters.h"
#include "ui/theme/Colours.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

// ---- colours ----

// The practice's colour texts, read as the UI kit reads them.
using ui::colorFromHex;
using ui::contrastRatio;
using ui::darkenForWhiteText;

// ---- absences of one day ----

struct AbsenceRange {
  int start = 0;
  QString label;
  int end = 0;
  bool operator==(const AbsenceRange&) const = default;
};
// Every blocking absence (not deleted, not merely requested) cut to the
// day [0, 1440); an end at 00:00 means the end of that day, an end after
// 23:58 counts as 1440; empty ranges are dropped. Labels are the trimmed
// reasons.
QList<AbsenceRange> absenceRangesOn(const TherapistWithDetails& schedule, const DateTime& date);
QList<MinuteRange> absenceMinuteRangesOn(const TherapistWithDetails& schedule, const DateTime& date);

// ---- the model ----

struct SlotGridInputs {
  DateTime date;
  double height = 0;
  double width = 0;
  double pixelsPerMinute = 1;
  int openingHour = 0;
  int slotLength = 15;
  int previewMinutes = 30;
  QList<AppointmentWithDetails> appointments;
  QList<TherapistWithDetails> schedules;
  bool isHoliday = false;
  // The holiday test of the neighbouring days; none: no neighbour is one.
  std::function<bool(const DateTime& day)> neighbourIsHoliday;
  bool weekendShown = false;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  bool showBreaksAsAbsence = false;
  SlotSettings slotSettings;
  std::optional<QString> brandColor;
  QColor primaryColor{0x06, 0x67, 0x5F};
  DateTime now;
};

struct SlotGridWorkingBlock {
  int column = 0;
  MinuteRange minutes;
  QRectF rect;
  ui::CornerRadii radii;
  QColor fill;
};

struct SlotGridFiller {
  int column = 0;
  enum Corner { topLeft, topRight, bottomLeft, bottomRight } corner = topLeft;
  QRectF rect;  // radius × radius, on the block's side of the column edge
  QColor fill;
};

struct SlotGridHatchedBlock {
  int column = 0;
  MinuteRange minutes;
  QRectF rect;
  QString label;  // "Abwesend" for an empty reason
  int labelLines = 0;  // 0: no label (below 28 px)
  QColor hatch;
  QColor text;
};

struct SlotGridBufferBlock {
  QString id;  // "appointment_" + kind + "_" + appointment id
  int column = 0;
  MinuteRange minutes;
  QRectF rect;
  QString label;
  int labelLines = 0;
  QColor hatch;
  QColor text;
};

struct SlotGridLabel {
  int column = 0;
  QRectF rect;
  QString text;
  QColor color;
};

struct SlotGridMeeting {
  qint64 id = 0;
  MinuteRange minutes;
  QRectF rect;
  QString title;
  QColor fill;
};

struct SlotGridColumn {
  qint64 therapistId = 0;
  QColor color;
  double left = 0;   // background inset
  double right = 0;  // background inset
  QList<MinuteRange> workingWindows;
  QList<MinuteRange> workingBlocks;
};

struct DaySlotGridModel {
  QRectF bounds;
  QList<SlotGridColumn> columns;
  QList<SlotGridHatchedBlock> hatched;
  QList<SlotGridWorkingBlock> working;
  QList<SlotGridFiller> fillers;
  QList<SlotGridBufferBlock> buffers;
  QList<SlotGridLabel> labels;
  QList<SlotGridMeeting> meetings;

  // The column of a therapist id, or −1.
  int columnOf(qint64 therapistId) const;
  // A column's working blocks contain the minute (false outside the columns).
  bool columnCovers(int column, int minute) const;
  // The column under an x, or −1.
  int columnAt(double x) const;
};

inline constexpr double kWorkingCornerRadius = 16;
inline constexpr int kWorkingFillAlpha = 30;

DaySlotGridModel buildDaySlotGrid(const SlotGridInputs& inputs);

// The label of the top band: the full name up to 3 columns, else the
// upper-case initials (the full name when both names are empty).
QString topBandLabel(const Therapist& therapist, int columnCount);

}  // namespace tolvane
