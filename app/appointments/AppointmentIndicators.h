#pragma once
// The hints ("Hinweise") an appointment carries: facts the practice has to
// act on (a status never entered, a missing report, an unconfirmed online
// request, an open co-payment, missing documents) and facts worth knowing
// (home visit, note, first or last visit, birthday). Which hints there are,
// their texts and priorities, which are shown, what the tile's counter
// shows and in which colour. No UI; the tile and the quick view share it.
//
// Every function takes the current time and the acting user's therapist
// (none for users who are not linked to one) as arguments.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// One kind per hint. Kinds are compared where the hint's icon would be:
// two hints of one kind share the glyph.
enum class AppointmentIndicatorKind {
  statusMissing,
  reportMissing,
  emailPending,
  onlineRequest,
  coPaymentOpen,
  anamnesisMissing,
  documentsUnsigned,
  missingBeforeStart,
  prescriptionIncomplete,
  homeVisit,
  note,
  birthday,
  firstAppointment,  // also "the only appointment"
  lastAppointment,
  recentlyCreated,  // the tooltip row of a new appointment, never in the list
};

enum class GlyphStyle { outlined, rounded };

// A Material Symbols glyph.
struct IndicatorGlyph {
  char32_t codePoint = 0;
  GlyphStyle style = GlyphStyle::outlined;
  bool operator==(const IndicatorGlyph&) const = default;
};
IndicatorGlyph glyphOf(AppointmentIndicatorKind kind);

// AppointmentIndicatorPriority (critical, normal) is the model's enumeration.

struct AppointmentIndicator {
  AppointmentIndicatorKind kind = AppointmentIndicatorKind::note;
  AppointmentIndicatorPriority priority = AppointmentIndicatorPriority::normal;
  QString text;

  IndicatorGlyph icon() const { return glyphOf(kind); }
  bool operator==(const AppointmentIndicator&) const = default;
};

// Who looks and when.
struct IndicatorViewer {
  DateTime now;
  // The therapist the acting user works as; none for users without one.
  std::optional<qint64> therapistId;
};

// ---- Date predicates

// The end lies before 00:00 of `now`'s day.
bool endedBeforeToday(const AppointmentWithDetails& item, const DateTime& now);
// Created fewer than 180 whole minutes before `now` (a creation time in the
// future counts as recent).
bool isRecentlyCreated(const Appointment& appointment, const DateTime& now);
// The patient's birthday (day and month) is the appointment's start day.
bool hasBirthdayOnAppointmentDay(const AppointmentWithDetails& item);
// Completed, or past without a status, not cancelled or deleted, and no
// report written yet.
bool canCreateAppointmentReport(const Appointment& appointment, const DateTime& now);

// ---- The lists

// Every hint of the item in the fixed order; a free slot has at most its note.
QList<AppointmentIndicator> appointmentIndicators(const AppointmentWithDetails& item, const DateTime& now);
// None for a cancelled or no-show appointment; after its day only the
// overdue kinds.
QList<AppointmentIndicator> visibleAppointmentIndicators(const AppointmentWithDetails& item, const DateTime& now);

// Title (none for the kinds that have none) and short label of a hint.
struct IndicatorLabels {
  std::optional<QString> title;
  QString shortLabel;
  bool operator==(const IndicatorLabels&) const = default;
};
IndicatorLabels indicatorLabels(const AppointmentIndicator& indicator);

// ---- Urgency

// Status missing, report missing, e-mail pending, co-payment open.
bool isOverdueIndicatorKind(AppointmentIndicatorKind kind);
// The acting user works as a therapist other than the appointment's.
bool isOtherTherapistsAppointment(const AppointmentWithDetails& item, const IndicatorViewer& viewer);
// Not another therapist's, and starting today or ended before today.
bool isDueForCurrentUser(const AppointmentWithDetails& item, const IndicatorViewer& viewer);
// A therapist acts only on the status and the report; other users on all.
bool isTherapistOwnIndicator(AppointmentIndicatorKind kind, const IndicatorViewer& viewer);
bool isUrgentIndicator(const AppointmentWithDetails& item, const AppointmentIndicator& indicator,
                       const IndicatorViewer& viewer);

// ---- The counter badge

// From the visible hints less the notes: the urgent ones if any, else the
// critical ones if any, else all of them plus one for a recently created
// appointment that has not ended before today. 0: no badge (never one on a
// free slot).
int indicatorBadgeCount(const QList<AppointmentIndicator>& visible, const AppointmentWithDetails& item,
                        const IndicatorViewer& viewer);

// Green: information only; red: today or overdue; blue: coming up.
enum class IndicatorBadgeTone { information, urgent, upcoming };
IndicatorBadgeTone indicatorBadgeTone(const QList<AppointmentIndicator>& visible, const AppointmentWithDetails& item,
                                      const IndicatorViewer& viewer);
// #318843, the theme's error colour, #008EA8.
QColor indicatorBadgeColor(IndicatorBadgeTone tone, const QColor& errorColor);

}  // namespace tolvane
