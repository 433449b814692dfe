/*
 * Turns a statutory prescription and its treatment times into deadline findings, and checks home
 * visits and therapy reports against what was prescribed. Every time is first reduced to a local
 * calendar day, so all limits count whole days and the time of day has no effect. The interruption
 * check tests the start deadline, then the gaps between treatment days, then the end of validity,
 * and reports the earliest cutoff day. The cross-check works on appointments instead and can
 * return several findings at once. Nothing is stored between calls; results depend on the
 * arguments and the local time zone.
 */
#include "appointments/GkvDeadlines.h"

#include "appointments/PrescriptionValidity.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

namespace {

QString deadlineDayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

// The issue date wins over the general date; with neither there is no day to count from, and the
// interruption check then returns an empty finding.
std::optional<QDate> issueDayOf(const Prescription& p) {
  if (p.issueDate) return localDay(*p.issueDate);
  if (p.date) return localDay(*p.date);
  return std::nullopt;
}

}  // namespace

QDate localDay(const DateTime& time) {
  // One look-up of the zone's offset rather than one per field: the
  // statutory pass asks this for every completed appointment.
  const qint64 us = time.microsecondsSinceEpoch();
  // Division in C++ rounds toward zero, so times before 1970 need one less to land in the right
  // second: -1 µs gives 0 - 1 = -1. The day division below corrects in the same way.
  const qint64 seconds = us / 1000000 - (us % 1000000 < 0 ? 1 : 0);
  const qint64 wall = seconds + time.toLocal().utcOffsetSeconds();
  const qint64 days = wall / 86400 - (wall % 86400 < 0 ? 1 : 0);
  return QDate::fromJulianDay(days + 2440588);  // 1970-01-01
}

int daysBetween(const QDate& from, const QDate& to) { return int(from.daysTo(to)); }

QDate addMonthsLocal(const QDate& day, int months) { return addMonthsClamped(day, months); }

int treatmentStartDays(std::optional<PrescriptionFormType> formType, bool urgent) {
  // Discharge management is tested first, so its 7 days hold even when the prescription is urgent.
  if (formType == PrescriptionFormType::dischargeManagement) return 7;
  return urgent ? 14 : 28;
}

QDate treatmentStartDeadline(std::optional<PrescriptionFormType> formType, const QDate& issueDay, bool urgent) {
  return issueDay.addDays(treatmentStartDays(formType, urgent));
}

std::optional<QDate> fixedValidityEnd(std::optional<PrescriptionFormType> formType,
                                      const std::optional<QDate>& issueDay) {
  if (!issueDay) return std::nullopt;
  // These two form types run from the issue day, whenever treatment began: issued on 1 January of
  // a non-leap year, 112 days end on 23 April.
  if (formType == PrescriptionFormType::statutoryBlanko) return issueDay->addDays(112);
  if (formType == PrescriptionFormType::dischargeManagement) return issueDay->addDays(12);
  return std::nullopt;
}

// Returns the last valid day, not the first invalid one. An explicit end date beats the fixed
// periods, and these beat the period counted from the first treatment.
std::optional<QDate> statutoryValidityEnd(const std::optional<QDate>& firstDay,
                                          std::optional<PrescriptionFormType> formType,
                                          const std::optional<QDate>& issueDay,
                                          std::optional<qint64> numberOfAppointments,
                                          const std::optional<QDate>& validUntil) {
  if (validUntil) return validUntil;
  if (const auto fixed = fixedValidityEnd(formType, issueDay)) return fixed;
  if (!firstDay) return std::nullopt;
  // A missing count is taken as 0 and gets the shorter period: 6 appointments give three months, 7
  // give six.
  return addMonthsLocal(*firstDay, numberOfAppointments.value_or(0) < 7 ? 3 : 6);
}

bool hasInterruptionMark(const std::optional<QString>& mark) {
  if (!mark) return false;
  // Case and outer blanks don't matter, but the rest must be exactly one letter: " t " counts,
  // "TK" does not.
  const QString m = mark->trimmed().toUpper();
  return m == QLatin1String("T") || m == QLatin1String("K") || m == QLatin1String("F");
}

GkvDeadlineFinding checkInterruptionRule(const Prescription& prescription, const QList<DateTime>& treatmentDates) {
  GkvDeadlineFinding finding;
  if (isOrphanPrescription(prescription)) return finding;
  // A form type that can't be read is treated as statutory here, whereas isStatutoryCase falls
  // back on the insured type.
  const PrescriptionFormType formType =
      prescriptionFormTypeFromText(prescription.formType).value_or(PrescriptionFormType::statutory);
  if (!isStatutoryFormType(formType)) return finding;
  const auto issueDay = issueDayOf(prescription);
  if (!issueDay) return finding;

  QList<QDate> days;
  days.reserve(treatmentDates.size());
  for (const DateTime& date : treatmentDates) days.append(localDay(date));
  // Sorting must come before unique, which drops only neighbouring duplicates. Two treatments on
  // one day then count once, and first and last are the true ends of the series.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());

  finding.startDeadline = treatmentStartDeadline(formType, *issueDay, prescription.urgent);
  if (days.isEmpty()) return finding;
  // Starting on the deadline day itself is still in time. A missed start ends the check, so the
  // finding then carries no cutoff day, key or text.
  if (days.first() > *finding.startDeadline) {
    finding.startMissed = true;
    return finding;
  }

  // The category alone also lifts the gap check, but the validity end further down goes by the
  // form type only.
  const bool blanko = formType == PrescriptionFormType::statutoryBlanko ||
                      prescription.prescriptionCategory.value_or(QString()).trimmed().toLower() ==
                          QLatin1String("blanko");
  if (!blanko && !hasInterruptionMark(prescription.interruptionMark)) {
    for (qsizetype i = 1; i < days.size(); ++i) {
      const int gap = daysBetween(days.at(i - 1), days.at(i));
      // Treatments on 1 and 17 March are 16 days apart and break the rule, with 15 free days named
      // in the text; 16 March would still pass. Only the first such gap is reported, and the later
      // treatment becomes the cutoff day.
      if (gap > 15) {
        finding.cutoffDay = days.at(i);
        finding.key = QStringLiteral("interruption");
        finding.text = QStringLiteral("Zwischen dem ") + deadlineDayText(days.at(i - 1)) + QStringLiteral(" und dem ") +
                       deadlineDayText(days.at(i)) + QStringLiteral(" liegen ") + QString::number(gap - 1) +
                       QStringLiteral(" Tage ohne Behandlung und auf der Verordnung steht kein Kennbuchstabe (T, K "
                                      "oder F) — ab dem ") +
                       deadlineDayText(days.at(i)) + QStringLiteral(" ist sie nicht mehr gültig.");
        break;
      }
    }
  }

  const std::optional<QDate> validUntil =
      prescription.validUntil ? std::optional<QDate>(localDay(*prescription.validUntil)) : std::nullopt;
  if (const auto end = statutoryValidityEnd(days.first(), formType, issueDay, prescription.numberOfAppointments,
                                            validUntil)) {
    const QDate dayAfter = end->addDays(1);
    // Expiry matters only if a treatment took place after the last valid day. It replaces an
    // interruption only when strictly earlier; on the same day the interruption stays.
    if (days.last() >= dayAfter && (!finding.cutoffDay || dayAfter < *finding.cutoffDay)) {
      finding.cutoffDay = dayAfter;
      finding.key = QStringLiteral("runtime");
      finding.text = QStringLiteral("Die Verordnung war bis zum ") + deadlineDayText(*end) + QStringLiteral(" gültig.");
    }
  }
  return finding;
}

bool isStatutoryCase(const Prescription& prescription) {
  if (const auto type = prescriptionFormTypeFromText(prescription.formType)) return isStatutoryFormType(type);
  return prescription.insuredType == QStringLiteral("law");
}

QList<GkvCrossCheckFinding> checkHomeVisitPrescribed(const Prescription& prescription,
                                                     const QList<Appointment>& appointments,
                                                     const std::optional<QList<DateTime>>& reportDates, bool enabled,
                                                     bool withReportCheck) {
  // The pointers refer to the caller's list and are needed only during this call, as the findings
  // hold no reference to the rows.
  QList<const Appointment*> rows;
  rows.reserve(appointments.size());
  for (const Appointment& a : appointments) rows.append(&a);
  return checkHomeVisitPrescribed(prescription, rows, reportDates, enabled, withReportCheck);
}

QList<GkvCrossCheckFinding> checkHomeVisitPrescribed(const Prescription& prescription,
                                                     const QList<const Appointment*>& appointments,
                                                     const std::optional<QList<DateTime>>& reportDates, bool enabled,
                                                     bool withReportCheck) {
  QList<GkvCrossCheckFinding> findings;
  if (!enabled || isOrphanPrescription(prescription) || prescription.deleted || !isStatutoryCase(prescription)) {
    return findings;
  }
  // The rows stay where they are: the check runs once per prescription of
  // the whole practice.
  QList<const Appointment*> active;
  for (const Appointment* a : appointments) {
    // Deleted rows, blockers and cancelled or missed appointments must not count as visits or set
    // the reference day for the report.
    if (a->deleted || a->blocker || isCancelledOrNoShow(a->status)) continue;
    active.append(a);
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const Appointment* a, const Appointment* b) { return a->start.isBefore(b->start); });
  const qsizetype homeVisits =
      std::count_if(active.cbegin(), active.cend(), [](const Appointment* a) { return a->homeVisit; });

  if (homeVisits > 0 && !prescription.homeVisit) {
    findings.append({GkvCrossCheckSeverity::warning, QStringLiteral("home_visit"),
                     QStringLiteral("Hausbesuch nicht verordnet"),
                     (homeVisits == 1 ? QStringLiteral("Ein Termin ist")
                                      : QString::number(homeVisits) + QStringLiteral(" Termine sind")) +
                         QStringLiteral(" als Hausbesuch eingetragen, auf der Verordnung ist „Hausbesuch: ja\" aber "
                                        "nicht angekreuzt. Ohne das Kreuz zahlt die Kasse den Hausbesuch nicht — "
                                        "ergänzen darf es nur der Arzt.")});
  }
  if (prescription.homeVisit && withReportCheck && !active.isEmpty() && homeVisits == 0) {
    findings.append({GkvCrossCheckSeverity::info, QStringLiteral("home_visit_unused"),
                     QStringLiteral("Hausbesuch verordnet, keiner erfolgt"),
                     QStringLiteral("Auf der Verordnung ist „Hausbesuch: ja\" angekreuzt, aber kein Termin fand beim "
                                    "Patienten statt. Das ist zulässig — nur zur Info, falls die Kasse nachfragt.")});
  }
  // No list of report dates skips this check, while an empty list means no report exists and gives
  // the warning.
  if (prescription.therapyReportRequested && withReportCheck && reportDates) {
    std::optional<QDate> reference;
    if (!active.isEmpty()) {
      reference = localDay(active.first()->start);
    } else {
      reference = issueDayOf(prescription);
    }
    const bool written = std::any_of(reportDates->cbegin(), reportDates->cend(), [&](const DateTime& created) {
      // A report counts from the day of the earliest active appointment on, that day included; an
      // older one does not. Without active appointments the issue day is used, and without that
      // any report will do.
      return !reference || !(localDay(created) < *reference);
    });
    if (!written) {
      findings.append({GkvCrossCheckSeverity::warning, QStringLiteral("therapy_report"),
                       QStringLiteral("Therapiebericht fehlt"),
                       QStringLiteral("Der Arzt hat einen Therapiebericht angefordert, es ist aber noch keiner "
                                      "erstellt. Vor der Abrechnung schreiben (Rezept › Berichte › Therapiebericht "
                                      "erstellen).")});
    }
  }
  return findings;
}

}  // namespace tolvane
