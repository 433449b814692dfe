#pragma once
// The deadlines of a statutory prescription and its cross checks: the
// latest treatment start, interruptions of more than 14 days without an
// interruption mark, the end of the running time, home visits the doctor
// did not tick and a requested therapy report. The statutory billing check
// cuts appointments off with these; the prescription page shows them as
// notices while planning.
//
// Days are local calendar days (`QDate`); adding days or months is done on
// the calendar, never by adding hours. Dates in texts are dd.MM.yyyy.
//
// Note: the booking check (PrescriptionValidity.h) gives a discharge
// management prescription 12 days of validity and no latest start; these
// rules give it 7 days to start treatment.

#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The local calendar day of a time.
QDate localDay(const DateTime& time);
// Whole calendar days from `from` to `to` (negative when `to` is earlier).
int daysBetween(const QDate& from, const QDate& to);
// The same day n months later, lowered to a shorter month's last day.
QDate addMonthsLocal(const QDate& day, int months);

// The days the first treatment may lie after the issue day: 7 for
// discharge management, 14 when urgent, else 28.
int treatmentStartDays(std::optional<PrescriptionFormType> formType, bool urgent);
QDate treatmentStartDeadline(std::optional<PrescriptionFormType> formType, const QDate& issueDay, bool urgent);

// Issue day + 112 days for a blanko prescription, + 12 for discharge
// management; none otherwise and without an issue day.
std::optional<QDate> fixedValidityEnd(std::optional<PrescriptionFormType> formType, const std::optional<QDate>& issueDay);
// The last valid day: a given valid-until, else the fixed end, else 3 (below
// 7 appointments) or 6 months from the first treatment day; none without it.
std::optional<QDate> statutoryValidityEnd(const std::optional<QDate>& firstDay,
                                          std::optional<PrescriptionFormType> formType,
                                          const std::optional<QDate>& issueDay,
                                          std::optional<qint64> numberOfAppointments,
                                          const std::optional<QDate>& validUntil = std::nullopt);

// "T", "K" or "F", trimmed and in any case.
bool hasInterruptionMark(const std::optional<QString>& mark);

struct GkvDeadlineFinding {
  std::optional<QDate> startDeadline;
  bool startMissed = false;
  // The first day from which treatments are no longer billable.
  std::optional<QDate> cutoffDay;
  std::optional<QString> text;
  std::optional<QString> key;  // "interruption" or "runtime"
  bool operator==(const GkvDeadlineFinding&) const = default;
};

// The deadlines over the treatment dates of one prescription (any order,
// duplicates allowed). A form type that does not parse counts as statutory;
// other than statutory forms, orphans and prescriptions without a date give
// an empty finding. A missed start is reported alone; otherwise the earlier
// of an interruption and the end of the running time is the cut-off.
GkvDeadlineFinding checkInterruptionRule(const Prescription& prescription, const QList<DateTime>& treatmentDates);

struct GkvCrossCheckFinding {
  GkvCrossCheckSeverity severity = GkvCrossCheckSeverity::warning;
  QString key;
  QString title;
  QString explanation;
  bool operator==(const GkvCrossCheckFinding&) const = default;
};

// The statutory form type parses, or (when none parses) statutory insurance.
bool isStatutoryCase(const Prescription& prescription);

// Home visits without the doctor's tick, a ticked home visit never made
// (only with the report check) and a requested therapy report not yet
// written (only with the report check and report dates given: a report
// counts from the first active appointment's day, else the issue day).
QList<GkvCrossCheckFinding> checkHomeVisitPrescribed(const Prescription& prescription,
                                                     const QList<Appointment>& appointments,
                                                     const std::optional<QList<DateTime>>& reportDates,
                                                     bool enabled = true, bool withReportCheck = true);
// The same over rows held elsewhere.
QList<GkvCrossCheckFinding> checkHomeVisitPrescribed(const Prescription& prescription,
                                                     const QList<const Appointment*>& appointments,
                                                     const std::optional<QList<DateTime>>& reportDates,
                                                     bool enabled = true, bool withReportCheck = true);

}  // namespace tolvane
