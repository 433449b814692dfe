/*
 * Turns a prescription and its appointments into the German notices shown to the practice.
 * prescriptionNoticesFor is the entry point for dates: it collects starts and booked units, lets
 * deadlineNotices check start, validity, gaps, weekly frequency and exemption, and then appends
 * the home visit findings. Calculations work on local calendar days, and the gap check relies on
 * deadlineNotices having sorted them. checkPrimaryRemedyLimits is separate and looks at which
 * treatments are on the prescription or on one day. Nothing is stored; the same input and the same
 * "now" give the same notices.
 */
#include "appointments/PrescriptionNotices.h"

#include "appointments/GkvPositions.h"
#include "model/DomainRules.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace tolvane {

namespace {

QString noticeDayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

// Qt counts Monday as 1 and Sunday as 7, so a Thursday goes back 3 days and a Sunday 6, to the
// Monday of the same week.
QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

// The last member is true for the notices built through this helper; prescriptionNoticesFor sets
// it to false for cross-check findings.
PrescriptionNotice notice(GkvDeadlineSeverity severity, const QString& title, const QString& text) {
  return {severity, title, text, true};
}

// `weeks` holds the Mondays of the affected weeks and must not be empty; `what` is the comparing
// word "mehr" or "weniger". A single week gives "In der Woche (ab …)", two give "In 2 Wochen (ab
// …, ab …)".
QString frequencyNoticeText(const QList<QDate>& weeks, const QString& what, const QString& label) {
  QStringList names;
  for (const QDate& monday : weeks) names.append(QStringLiteral("ab ") + noticeDayText(monday));
  const QString lead =
      weeks.size() == 1 ? QStringLiteral("In der Woche") : QStringLiteral("In %1 Wochen").arg(weeks.size());
  return lead + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") sind ") + what +
         QStringLiteral(" Termine geplant als verordnet. ") +
         QStringLiteral("Verordnet sind %LABEL% pro Woche — Abweichungen nur nach Absprache mit dem Arzt und mit "
                        "Vermerk auf der Verordnung.")
             .replace(QStringLiteral("%LABEL%"), label);
}

}  // namespace

// Expects one entry per appointment, so two on the same day count twice. The order of `days` does
// not matter, because the weeks are grouped in a sorted map.
QList<PrescriptionNotice> checkWeeklyFrequency(const Prescription& prescription, const QList<QDate>& days) {
  // A recorded consultation with the doctor about the frequency silences both notices.
  if (prescription.doctorConsultFrequencyAt) return {};
  const qint64 minimum = prescription.frequencyPerWeekMin.value_or(0);
  // Without a positive minimum there is nothing to compare with, and a single appointment says
  // nothing about a rhythm. This check also guarantees that the map below has a first key.
  if (minimum <= 0 || days.size() <= 1) return {};
  // A missing maximum means a fixed frequency equal to the minimum; a maximum below the minimum is
  // a contradictory entry and yields no notice.
  const qint64 maximum = prescription.frequencyPerWeekMax.value_or(minimum);
  if (maximum < minimum) return {};

  QMap<QDate, int> perWeek;
  for (const QDate& day : days) ++perWeek[mondayOf(day)];
  QList<QDate> over;
  QList<QDate> under;
  const QDate firstWeek = perWeek.firstKey();
  const QDate lastWeek = perWeek.lastKey();
  // The first and last week may be only partly used by the treatment, so they are exempt from "too
  // few" but not from "too many". With 2 to 3 per week and weekly counts of 1, 4, 1, 2, the second
  // week is over and the third is under. A week without an appointment has no key and is not
  // listed here.
  for (auto it = perWeek.cbegin(); it != perWeek.cend(); ++it) {
    if (it.value() > maximum) over.append(it.key());
    if (it.value() < minimum && it.key() != firstWeek && it.key() != lastWeek) under.append(it.key());
  }
  // A fixed frequency reads "2×", a range "2–3×".
  const QString label = minimum == maximum ? QString::number(minimum) + QStringLiteral("×")
                                           : QString::number(minimum) + QStringLiteral("–") +
                                                 QString::number(maximum) + QStringLiteral("×");
  QList<PrescriptionNotice> notices;
  if (!over.isEmpty()) {
    notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Frequenz überschritten"),
                          frequencyNoticeText(over, QStringLiteral("mehr"), label)));
  }
  if (!under.isEmpty()) {
    notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Frequenz unterschritten"),
                          frequencyNoticeText(under, QStringLiteral("weniger"), label)));
  }
  return notices;
}

// Returns at most one notice, the most pressing one. `days` must be ascending: the loop compares
// neighbours, and a gap already past is then found before one still ahead. The pairs are checked
// first, then the time since the last appointment; a borderline gap is returned only if neither
// gives something stronger.
std::optional<PrescriptionNotice> checkTreatmentGaps(const QDate& today, qint64 numberOfAppointments,
                                                     const QList<QDate>& days, int bookedUnits) {
  if (days.isEmpty()) return std::nullopt;
  std::optional<PrescriptionNotice> borderline;
  for (qsizetype i = 1; i < days.size(); ++i) {
    const QDate& previous = days.at(i - 1);
    const QDate& next = days.at(i);
    // The difference counts one of the two treatment days, so the free days are one fewer: 1 March
    // to 16 March is 15, which leaves 14 days without treatment. Hence 15 is the borderline case,
    // and the texts print gap - 1.
    const int gap = daysBetween(previous, next);
    // Only the first borderline gap is kept, and the loop goes on because a later gap may be
    // longer.
    if (gap == 15 && !borderline) {
      borderline = notice(GkvDeadlineSeverity::warning, QStringLiteral("Unterbrechung: Grenzfall"),
                          QStringLiteral("Zwischen dem ") + noticeDayText(previous) + QStringLiteral(" und dem ") +
                              noticeDayText(next) +
                              QStringLiteral(" liegen genau 14 Tage ohne Behandlung. Das ist laut Vertrag noch "
                                             "zulässig — liest eine Kasse es strenger, hilft ein Kennbuchstabe (T, K "
                                             "oder F)."));
    } else if (gap > 15) {
      // An appointment today or earlier ends a gap that can no longer be closed. If it still lies
      // ahead, the gap can be avoided by moving it, so the notice below is only a warning.
      if (!(next > today)) {
        return notice(GkvDeadlineSeverity::expired, QStringLiteral("Unterbrechung über 14 Tage"),
                      QStringLiteral("Zwischen dem ") + noticeDayText(previous) + QStringLiteral(" und dem ") +
                          noticeDayText(next) + QStringLiteral(" liegen ") + QString::number(gap - 1) +
                          QStringLiteral(" Tage ohne Behandlung. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung "
                                         "verliert sie für die restlichen Einheiten ihre Gültigkeit."));
      }
      return notice(GkvDeadlineSeverity::warning, QStringLiteral("Unterbrechung droht"),
                    QStringLiteral("Zwischen dem ") + noticeDayText(previous) + QStringLiteral(" und dem geplanten Termin am ") +
                        noticeDayText(next) + QStringLiteral(" lägen ") + QString::number(gap - 1) +
                        QStringLiteral(" Tage ohne Behandlung. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung "
                                       "verliert sie damit für die restlichen Einheiten ihre Gültigkeit — Termin "
                                       "vorziehen oder Kennbuchstabe eintragen."));
    }
  }
  const QDate last = days.last();
  // The time since the last appointment matters only while units are left to book and no later
  // appointment exists. An unknown prescribed number arrives as 0 from deadlineNotices and
  // therefore ends the check here.
  if (bookedUnits >= numberOfAppointments || last > today) return borderline;
  const int since = daysBetween(last, today);
  if (since > 15) {
    return notice(GkvDeadlineSeverity::expired, QStringLiteral("Unterbrechung über 14 Tage"),
                  QStringLiteral("Der letzte Termin war am ") + noticeDayText(last) + QStringLiteral(", seitdem ") +
                      QString::number(since - 1) +
                      QStringLiteral(" Tage ohne Behandlung. Ohne Kennbuchstabe (T, K oder F) auf der Verordnung "
                                     "verliert sie für die restlichen Einheiten ihre Gültigkeit."));
  }
  // The warning begins when 7 or fewer days remain. With a last appointment on 1 March it shows
  // from 9 March to 16 March, the latest day for the next one; from 17 March the expired notice
  // above takes over.
  if (15 - since > 7) return borderline;
  return notice(GkvDeadlineSeverity::warning, QStringLiteral("Unterbrechung droht"),
                QStringLiteral("Der nächste Termin muss bis zum ") + noticeDayText(last.addDays(15)) +
                    QStringLiteral(" stattfinden, sonst gilt die Behandlung als unterbrochen."));
}

// Gathers the deadline notices in a fixed order: start of treatment, validity, gap, weekly
// frequency, exemption. `starts` may be unsorted, and `bookedUnits` is the number of units, which
// can differ from the number of starts.
QList<PrescriptionNotice> deadlineNotices(const Prescription& prescription, const QList<DateTime>& starts,
                                          const std::optional<DateTime>& exemptionEnd, bool gkvEnabled,
                                          const DateTime& now, int bookedUnits) {
  QList<PrescriptionNotice> notices;
  if (isOrphanPrescription(prescription)) return notices;
  const auto formType = prescriptionFormTypeFromText(prescription.formType);
  if (!formType) return notices;
  const bool bundeswehr = *formType == PrescriptionFormType::bundeswehr;
  // Bundeswehr forms are checked even when the practice's statutory flag is off; all other forms
  // need both the flag and a statutory type.
  if (!bundeswehr && (!gkvEnabled || !isStatutoryFormType(formType))) return notices;
  // Both deadlines count from the issue day, so without either date nothing can be calculated.
  // This also makes the dereference of `date` below valid.
  if (!prescription.issueDate && !prescription.date) return notices;

  const QDate today = localDay(now);
  const QDate issueDay = localDay(prescription.issueDate ? *prescription.issueDate : *prescription.date);
  QList<QDate> days;
  for (const DateTime& start : starts) days.append(localDay(start));
  // Needed for `first` and `last` below and for checkTreatmentGaps, which expects ascending days.
  std::sort(days.begin(), days.end());
  const std::optional<QDate> first = days.isEmpty() ? std::nullopt : std::optional<QDate>(days.first());

  const QDate deadline = treatmentStartDeadline(formType, issueDay, prescription.urgent);
  if (!first) {
    // The difference turns negative once the deadline has passed, so this one condition covers
    // both the last 7 days and the time after. With a deadline on 28 March the warning starts on
    // 21 March and becomes the expired notice on 29 March.
    if (daysBetween(today, deadline) <= 7) {
      if (today > deadline) {
        notices.append(notice(GkvDeadlineSeverity::expired, QStringLiteral("Behandlungsbeginn versäumt"),
                              QStringLiteral("Die Behandlung hätte bis zum ") + noticeDayText(deadline) +
                                  QStringLiteral(" beginnen müssen. Die Verordnung ist damit ungültig — beim Arzt eine "
                                                 "neue anfordern.")));
      } else {
        notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Behandlungsbeginn läuft ab"),
                              QStringLiteral("Die Behandlung muss bis zum ") + noticeDayText(deadline) +
                                  QStringLiteral(" beginnen, sonst verliert die Verordnung ihre Gültigkeit.")));
      }
    }
  } else if (*first > deadline) {
    // An appointment exists but lies after the deadline; one on the deadline itself is in time. No
    // 7-day window applies here, since the conflict is already known and an earlier appointment
    // can still solve it until the deadline has passed.
    if (today > deadline) {
      notices.append(notice(GkvDeadlineSeverity::expired, QStringLiteral("Behandlungsbeginn versäumt"),
                            QStringLiteral("Die Behandlung hätte bis zum ") + noticeDayText(deadline) +
                                QStringLiteral(" beginnen müssen, der erste Termin liegt aber am ") + noticeDayText(*first) +
                                QStringLiteral(". Die Verordnung ist damit ungültig — beim Arzt eine neue anfordern.")));
    } else {
      notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Behandlungsbeginn läuft ab"),
                            QStringLiteral("Der erste Termin liegt am ") + noticeDayText(*first) +
                                QStringLiteral(" und damit nach dem ") + noticeDayText(deadline) +
                                QStringLiteral(" — bis dahin muss die Behandlung begonnen haben, sonst verliert die "
                                               "Verordnung ihre Gültigkeit.")));
    }
  }

  const std::optional<QDate> validUntil =
      prescription.validUntil ? std::optional<QDate>(localDay(*prescription.validUntil)) : std::nullopt;
  // A Bundeswehr form has only the stored end, and without one there is no validity notice. For
  // statutory forms the stored end goes into the calculation together with the first treatment
  // day.
  const std::optional<QDate> end =
      bundeswehr ? validUntil
                 : statutoryValidityEnd(first, formType, issueDay, prescription.numberOfAppointments, validUntil);
  // The same window as for the start of treatment: from 7 days before the end, and with no limit
  // afterwards. The last valid day itself still gives the warning.
  if (end && daysBetween(today, *end) <= 7) {
    // With 6 prescribed and 4 booked units, 2 are open. The result can be zero or negative when
    // more is booked or the prescribed number is unknown, which is why the texts test for less
    // than 1.
    const qint64 open = prescription.numberOfAppointments.value_or(0) - bookedUnits;
    if (today > *end) {
      notices.append(notice(GkvDeadlineSeverity::expired, QStringLiteral("Verordnung abgelaufen"),
                            QStringLiteral("Die Verordnung war bis zum ") + noticeDayText(*end) + QStringLiteral(" gültig. ") +
                                (open < 1 ? QStringLiteral("Weitere Termine sind nicht mehr abrechenbar.")
                                          : QStringLiteral("Die %1 offenen Einheiten verfallen.").arg(open))));
    } else {
      notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Verordnung läuft ab"),
                            QStringLiteral("Die Verordnung ist bis zum ") + noticeDayText(*end) + QStringLiteral(" gültig. ") +
                                (open < 1 ? QStringLiteral("Alle Termine sind geplant.")
                                          : QStringLiteral("Es sind noch %1 Einheiten offen.").arg(open))));
    }
  }
  // Gaps, weekly frequency and the exemption are checked for statutory forms only.
  if (bundeswehr) return notices;

  // A blanko form or an interruption mark on the prescription lifts the gap check, but the
  // frequency check below still runs.
  if (*formType != PrescriptionFormType::statutoryBlanko && !hasInterruptionMark(prescription.interruptionMark) &&
      !days.isEmpty()) {
    if (auto gap = checkTreatmentGaps(today, prescription.numberOfAppointments.value_or(0), days, bookedUnits)) {
      notices.append(*gap);
    }
  }
  notices.append(checkWeeklyFrequency(prescription, days));

  // Comparing the last with the first year finds a treatment that crosses a New Year; the days are
  // sorted, so the two ends are enough.
  if (prescription.coPaymentStatus == QStringLiteral("exempt") && days.size() > 1 &&
      days.last().year() > days.first().year()) {
    // The 1 January of the last appointment's year is the day that matters, even if the treatment
    // spans more than one New Year.
    const QDate newYear(days.last().year(), 1, 1);
    // An exemption ending on 31 December does not cover the new year; one ending on 1 January or
    // later does.
    const bool coveredByExemption = exemptionEnd && !(localDay(*exemptionEnd) < newYear);
    // Shown from 25 December on, and it stays after New Year until an exemption end reaching into
    // that year is passed in.
    if (!coveredByExemption && !(today < newYear.addDays(-7))) {
      notices.append(notice(GkvDeadlineSeverity::warning, QStringLiteral("Befreiung zum Jahreswechsel prüfen"),
                            QStringLiteral("Die Behandlung läuft über den 1. Januar, der Befreiungsausweis gilt aber je "
                                           "Kalenderjahr. Zum ") +
                                noticeDayText(newYear) +
                                QStringLiteral(" den neuen Ausweis zeigen lassen und die Gültigkeit beim Patienten "
                                               "eintragen — sonst ist die Zuzahlung ab dann fällig.")));
    }
  }
  return notices;
}

// Takes the appointments as given, without filtering out cancelled or deleted ones, so the
// caller's selection decides what counts as booked and as a treatment day.
QList<PrescriptionNotice> prescriptionNoticesFor(const Prescription& prescription,
                                                 const QList<Appointment>& appointments,
                                                 const std::optional<DateTime>& exemptionEnd, bool gkvEnabled,
                                                 const DateTime& now, const QList<DateTime>& therapyReportDates) {
  QList<DateTime> starts;
  int booked = 0;
  bool allEnded = true;
  for (const Appointment& a : appointments) {
    starts.append(a.start);
    booked += appointmentUnits(a);
    // An appointment ending exactly now still counts as running.
    if (!a.end.isBefore(now)) allEnded = false;
  }
  QList<PrescriptionNotice> notices = deadlineNotices(prescription, starts, exemptionEnd, gkvEnabled, now, booked);
  const qint64 prescribed = prescription.numberOfAppointments.value_or(0);
  // The report check waits until all prescribed units are booked and over. The lower bound of 1
  // matters: without it, an unknown number and an empty list would pass, because `allEnded` starts
  // as true.
  const bool withReportCheck = prescribed >= 1 && booked >= prescribed && allEnded;
  for (const GkvCrossCheckFinding& finding :
       checkHomeVisitPrescribed(prescription, appointments, therapyReportDates, gkvEnabled, withReportCheck)) {
    // Cross-check findings know fewer levels here: info stays info and everything else becomes a
    // warning, so none of them appears as expired.
    notices.append({finding.severity == GkvCrossCheckSeverity::info ? GkvDeadlineSeverity::info
                                                                     : GkvDeadlineSeverity::warning,
                    finding.title, finding.explanation, false});
  }
  return notices;
}

// A role stored for the treatment's id has priority. A treatment without an id, a missing entry or
// any other text falls back to the kind of position.
RemedyRole remedyRoleOf(const Treatment& treatment, const QHash<qint64, QString>& remedyRoles) {
  if (treatment.id) {
    const QString stored = remedyRoles.value(*treatment.id).trimmed();
    if (stored == QLatin1String("primary")) return RemedyRole::primary;
    if (stored == QLatin1String("supplementary")) return RemedyRole::supplementary;
  }
  return isSupplementaryPosition(treatment) ? RemedyRole::supplementary : RemedyRole::primary;
}

// A supplementary position counts as a remedy even if it is a single-unit one; other positions
// count only if they are not single-unit. checkPrimaryRemedyLimits uses this to keep the rest out
// of its counts.
bool isRemedyTreatment(const Treatment& treatment) {
  return isSupplementaryPosition(treatment) || !isSingleUnitPosition(treatment);
}

// A short name made of blanks counts as missing, so the full name is used.
QString treatmentDisplayName(const Treatment& treatment) {
  const QString shortName = treatment.shortName.value_or(QString()).trimmed();
  return shortName.isEmpty() ? treatment.name : shortName;
}

// Runs up to three independent checks: primary remedies on the whole prescription, remedies per
// treatment day for blanko forms, and excluded video therapy for any form. The first reads
// `treatments`, the other two read `entries`.
QList<RemedyLimitNotice> checkPrimaryRemedyLimits(const QList<TreatmentDayEntry>& entries,
                                                  std::optional<PrescriptionFormType> formType,
                                                  const QList<Treatment>& treatments,
                                                  const QHash<qint64, QString>& remedyRoles,
                                                  bool videoTherapyExcluded) {
  QList<RemedyLimitNotice> notices;
  // The limit applies to these two form types; an absent form type matches neither and skips it.
  if (formType == PrescriptionFormType::statutory || formType == PrescriptionFormType::dischargeManagement) {
    QStringList primary;
    for (const Treatment& t : treatments) {
      if (isRemedyTreatment(t) && remedyRoleOf(t, remedyRoles) == RemedyRole::primary) {
        primary.append(treatmentDisplayName(t));
      }
    }
    // Three are allowed, so the notice starts with the fourth and names all of them, not only the
    // surplus.
    if (primary.size() > 3) {
      notices.append({QStringLiteral("Mehr als 3 vorrangige Heilmittel"),
                      QString::number(primary.size()) + QStringLiteral(" vorrangige Heilmittel stehen am Rezept (") +
                          primary.join(QStringLiteral(", ")) +
                          QStringLiteral("). Eine Verordnung trägt höchstens 3 — Rolle prüfen oder mit dem Arzt "
                                         "klären.")});
    }
  }
  QList<TreatmentDayEntry> active;
  for (const TreatmentDayEntry& entry : entries) {
    if (!entry.cancelled) active.append(entry);
  }
  // Puts the dates in the video notice in time order, whatever the order of the input; entries
  // with the same start keep their given order.
  std::stable_sort(active.begin(), active.end(), [](const TreatmentDayEntry& a, const TreatmentDayEntry& b) {
    return a.start.isBefore(b.start);
  });
  if (formType == PrescriptionFormType::statutoryBlanko) {
    // Treatments are keyed by id within each local day, so the same one in two appointments on a
    // day counts once. Those without an id cannot be told apart and are left out.
    QMap<QDate, QHash<qint64, Treatment>> perDay;
    for (const TreatmentDayEntry& entry : active) {
      auto& day = perDay[localDay(entry.start)];
      for (const Treatment& t : entry.treatments) {
        if (t.id && isRemedyTreatment(t)) day.insert(*t.id, t);
      }
    }
    QStringList affected;
    for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
      int primaryCount = 0;
      int supplementaryCount = 0;
      for (const Treatment& t : it.value()) {
        (remedyRoleOf(t, remedyRoles) == RemedyRole::primary ? primaryCount : supplementaryCount) += 1;
      }
      // Either limit alone is enough: 3 primary remedies list the day, and so does 1 primary with
      // 2 supplementary ones. The map is sorted by date, so the days appear in order.
      if (primaryCount > 2 || supplementaryCount > 1) affected.append(noticeDayText(it.key()));
    }
    if (!affected.isEmpty()) {
      notices.append({QStringLiteral("Zu viele Heilmittel an einem Behandlungstag"),
                      QStringLiteral("Blankoverordnung: je Behandlungstag höchstens 2 vorrangige und 1 ergänzendes "
                                     "Heilmittel. Betroffen: ") +
                          affected.join(QStringLiteral(", ")) + QLatin1Char('.')});
    }
  }
  if (videoTherapyExcluded) {
    QStringList dates;
    for (const TreatmentDayEntry& entry : active) {
      if (!entry.videoTherapy) continue;
      const QString text = noticeDayText(localDay(entry.start));
      // Each day is named once, even when several video appointments fall on it.
      if (!dates.contains(text)) dates.append(text);
    }
    if (!dates.isEmpty()) {
      notices.append({QStringLiteral("Videotherapie ausgeschlossen"),
                      QStringLiteral("Der Arzt hat Videotherapie ausgeschlossen, ") +
                          (dates.size() == 1 ? QStringLiteral("ein Termin ist")
                                             : QString::number(dates.size()) + QStringLiteral(" Termine sind")) +
                          QStringLiteral(" aber als Videotherapie markiert (") + dates.join(QStringLiteral(", ")) +
                          QStringLiteral("). Den Termin in Präsenz erbringen oder die Markierung entfernen.")});
    }
  }
  return notices;
}

}  // namespace tolvane
