#pragma once
// The notices the prescription page shows while staff plan a statutory
// prescription: a treatment start that is too late, the end of validity,
// pauses of more than 14 days, more or fewer appointments per week than
// prescribed, an exemption across the turn of the year, the cross checks
// (home visit, therapy report), too many primary remedies and video therapy
// the doctor excluded. Pure functions over the prescription, its
// appointments and `now`; local calendar days, texts with dd.MM.yyyy.

#include "appointments/GkvDeadlines.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/Prescription.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct PrescriptionNotice {
  GkvDeadlineSeverity severity = GkvDeadlineSeverity::warning;
  QString title;
  QString text;
  bool isDeadline = true;
  bool operator==(const PrescriptionNotice&) const = default;
};

struct RemedyLimitNotice {
  QString title;
  QString text;
  bool operator==(const RemedyLimitNotice&) const = default;
};

// One appointment as the remedy limits see it.
struct TreatmentDayEntry {
  DateTime start;
  QList<Treatment> treatments;
  bool videoTherapy = false;
  bool cancelled = false;  // cancelled or not shown up
};

// The deadline notices, then one per cross-check finding. The report check
// runs only once every prescribed unit is booked and every appointment ended.
QList<PrescriptionNotice> prescriptionNoticesFor(const Prescription& prescription,
                                                 const QList<Appointment>& appointments,
                                                 const std::optional<DateTime>& exemptionEnd, bool gkvEnabled,
                                                 const DateTime& now, const QList<DateTime>& therapyReportDates);

QList<PrescriptionNotice> deadlineNotices(const Prescription& prescription, const QList<DateTime>& starts,
                                          const std::optional<DateTime>& exemptionEnd, bool gkvEnabled,
                                          const DateTime& now, int bookedUnits);
// Weeks (by their Monday) with more days than the maximum, or (except the
// first and last) fewer than the minimum; none after a doctor consultation.
QList<PrescriptionNotice> checkWeeklyFrequency(const Prescription& prescription, const QList<QDate>& days);
// Gaps between treatment days (ascending) and since the last one.
std::optional<PrescriptionNotice> checkTreatmentGaps(const QDate& today, qint64 numberOfAppointments,
                                                     const QList<QDate>& days, int bookedUnits);

// More than 3 primary remedies; blanko days with more than 2 primary or 1
// supplementary remedy; video therapy the doctor excluded.
QList<RemedyLimitNotice> checkPrimaryRemedyLimits(const QList<TreatmentDayEntry>& entries,
                                                  std::optional<PrescriptionFormType> formType,
                                                  const QList<Treatment>& treatments,
                                                  const QHash<qint64, QString>& remedyRoles, bool videoTherapyExcluded);

// The stored role ("primary"/"supplementary", trimmed), else supplementary
// for a supplementary position and primary otherwise.
RemedyRole remedyRoleOf(const Treatment& treatment, const QHash<qint64, QString>& remedyRoles);
// Supplementary positions, and every position that bills by the
// appointment's units: initial consultations, home visits and flat
// positions are no remedies.
bool isRemedyTreatment(const Treatment& treatment);
// The short name trimmed, else the name.
QString treatmentDisplayName(const Treatment& treatment);

}  // namespace tolvane
