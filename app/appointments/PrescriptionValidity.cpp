/*
 * Turns a prescription into a set of optional limits and tests appointment dates against them,
 * giving the message for the first limit broken. findValidityViolation builds the rules once,
 * filters the existing appointments and hands each new date with the remaining ones to
 * checkDateAgainstValidity, which stops at its first finding. An absent rule is simply not tested.
 * Limits are compared by calendar day; only the test for an identical date uses the exact moment.
 * The revenue notice at the end stands apart and works on cents.
 */
#include "appointments/PrescriptionValidity.h"

#include "model/DomainRules.h"
#include "model/Money.h"

#include <algorithm>

namespace tolvane {

namespace {

QString dayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

// dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6.
QDate weekStartOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

constexpr qint64 kSmallBusinessLimitCents = 2500000;
constexpr qint64 kSmallBusinessWarningCents = 50000;

}  // namespace

QDate calendarDayUtc(const DateTime& time) { return QDate(time.year(), time.month(), time.day()); }

bool PrescriptionValidityRules::hasAnyRule() const {
  return validFrom || validUntil || latestStart || monthsFromFirstAppointment || maxPerWeek;
}

PrescriptionValidityRules PrescriptionValidityRules::of(const Prescription& prescription) {
  return fromValues(prescription.formType, prescription.frequencyPerWeekMax, prescription.frequencyPerWeekMin,
                    prescription.issueDate ? prescription.issueDate : prescription.date,
                    prescription.numberOfAppointments, prescription.urgent, prescription.validUntil);
}

PrescriptionValidityRules PrescriptionValidityRules::fromValues(const std::optional<QString>& formType,
                                                                std::optional<qint64> frequencyPerWeekMax,
                                                                std::optional<qint64> frequencyPerWeekMin,
                                                                const std::optional<DateTime>& start,
                                                                std::optional<qint64> numberOfAppointments,
                                                                bool urgent, const std::optional<DateTime>& validUntil,
                                                                bool withLatestStart) {
  PrescriptionValidityRules rules;
  if (start) rules.validFrom = calendarDayUtc(*start);
  if (validUntil) rules.validUntil = calendarDayUtc(*validUntil);
  // A dropped end counts as not given from here on, so it must go before untilGiven is read. Start
  // 10.03. with end 01.03. on a statutory form then gets the months rule instead; an end on the
  // start day stays.
  if (rules.validUntil && rules.validFrom && *rules.validUntil < *rules.validFrom) rules.validUntil.reset();
  const bool untilGiven = rules.validUntil.has_value();

  switch (prescriptionFormTypeFromText(formType).value_or(PrescriptionFormType::other)) {
    case PrescriptionFormType::statutoryBlanko:
      // A start on 01.01.2025 gives 23.04.2025, which is itself still allowed.
      if (!untilGiven && rules.validFrom) rules.validUntil = rules.validFrom->addDays(112);
      break;
    case PrescriptionFormType::dischargeManagement:
      if (!untilGiven && rules.validFrom) rules.validUntil = rules.validFrom->addDays(12);
      break;
    case PrescriptionFormType::statutory:
    case PrescriptionFormType::dentist:
      // Applies even with a given valid-until, unlike the months rule below.
      if (rules.validFrom && withLatestStart) rules.latestStart = rules.validFrom->addDays(urgent ? 14 : 28);
      // 6 appointments give 3 months, 7 give 6; a missing count reads as 0 and gives 3.
      if (!untilGiven) rules.monthsFromFirstAppointment = numberOfAppointments.value_or(0) < 7 ? 3 : 6;
      break;
    default:
      break;
  }

  // The minimum stands in only when the maximum is absent, so a maximum of 0 with a minimum of 2
  // sets no weekly rule. The cap of 1000 keeps the value within int.
  const std::optional<qint64> perWeek = frequencyPerWeekMax ? frequencyPerWeekMax : frequencyPerWeekMin;
  if (perWeek && *perWeek >= 1) rules.maxPerWeek = int(std::min<qint64>(*perWeek, 1000));
  return rules;
}

std::optional<PrescriptionValidityViolation> findValidityViolation(const QList<Appointment>& existing,
                                                                   const QList<DateTime>& newDates,
                                                                   const Prescription& prescription,
                                                                   std::optional<qint64> excludedAppointmentId) {
  if (isOrphanPrescription(prescription) || newDates.isEmpty()) return std::nullopt;
  const PrescriptionValidityRules rules = PrescriptionValidityRules::of(prescription);
  if (!rules.hasAnyRule()) return std::nullopt;

  QList<DateTime> existingDates;
  for (const Appointment& appointment : existing) {
    if (appointment.deleted) continue;
    // The appointment being moved is left out, otherwise its old date would still fill a place in
    // its week and could still count as the first treatment.
    if (excludedAppointmentId && appointment.id == excludedAppointmentId) continue;
    if (isCancelledOrNoShow(appointment.status)) continue;
    existingDates.append(appointment.start);
  }

  QList<DateTime> sorted = newDates;
  std::stable_sort(sorted.begin(), sorted.end(), [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
  // Each new date also sees the later new ones. With at most 2 a week and three new dates in one
  // empty week, the earliest already finds two others and is reported.
  for (qsizetype i = 0; i < sorted.size(); ++i) {
    QList<DateTime> others = existingDates;
    for (qsizetype j = 0; j < sorted.size(); ++j) {
      if (j != i) others.append(sorted.at(j));
    }
    if (auto message = checkDateAgainstValidity(others, sorted.at(i), rules)) {
      return PrescriptionValidityViolation{*message};
    }
  }
  return std::nullopt;
}

std::optional<QString> checkDateAgainstValidity(const QList<DateTime>& otherDates, const DateTime& date,
                                                const PrescriptionValidityRules& rules) {
  if (!rules.hasAnyRule()) return std::nullopt;
  for (const DateTime& other : otherDates) {
    if (other.isAtSameMomentAs(date)) return std::nullopt;
  }
  const QDate day = calendarDayUtc(date);
  if (rules.validFrom && day < *rules.validFrom) {
    return QStringLiteral("Das Rezept gilt erst ab dem ") + dayText(*rules.validFrom) + QLatin1Char('.');
  }
  if (rules.validUntil && day > *rules.validUntil) {
    return QStringLiteral("Das Rezept gilt nur bis zum ") + dayText(*rules.validUntil) + QLatin1Char('.');
  }
  QDate first = day;
  QDate last = day;
  for (const DateTime& other : otherDates) {
    const QDate d = calendarDayUtc(other);
    first = std::min(first, d);
    last = std::max(last, d);
  }
  // Judged on the earliest date, not the one tested: with a latest start of 29.01. and an
  // appointment on 20.01., a date on 10.02. passes.
  if (rules.latestStart && first > *rules.latestStart) {
    return QStringLiteral("Die Behandlung muss bis zum ") + dayText(*rules.latestStart) +
           QStringLiteral(" beginnen – der erste Termin muss bis dahin liegen.");
  }
  if (rules.monthsFromFirstAppointment) {
    const int months = *rules.monthsFromFirstAppointment;
    const QDate end = addMonthsClamped(first, months);
    // Testing the last date rather than the new one catches a new earlier start. With 3 months and
    // an appointment on 20.05., a new date on 10.02. moves the end to 10.05. and is refused.
    if (last > end) {
      return QStringLiteral("Ab dem ersten Termin (") + dayText(first) + QStringLiteral(") gilt das Rezept ") +
             QString::number(months) + QStringLiteral(" Monate – bis zum ") + dayText(end) + QLatin1Char('.');
    }
  }
  if (rules.maxPerWeek) {
    const QDate week = weekStartOf(day);
    int count = 0;
    for (const DateTime& other : otherDates) {
      if (weekStartOf(calendarDayUtc(other)) == week) ++count;
    }
    // The tested date is not in the count, hence >=: with a maximum of 2, one other date in the
    // week passes and two do not.
    if (count >= *rules.maxPerWeek) {
      return QStringLiteral("Laut Rezept höchstens ") + appointmentCountText(*rules.maxPerWeek) +
             QStringLiteral(" pro Woche (KW ") + QString::number(calendarWeekNumber(day)) + QStringLiteral(").");
    }
  }
  return std::nullopt;
}

int calendarWeekNumber(const QDate& day) {
  // The Thursday decides the year a week belongs to. Friday 01.01.2027 goes to Thursday
  // 31.12.2026, 364 days after 01.01.2026, so 364 / 7 + 1 gives week 53.
  const QDate thursday = day.addDays(4 - day.dayOfWeek());
  const qint64 days = QDate(thursday.year(), 1, 1).daysTo(thursday);
  return int(days / 7) + 1;
}

QString appointmentCountText(int count) {
  return count == 1 ? QStringLiteral("1 Termin") : QString::number(count) + QStringLiteral(" Termine");
}

QDate addMonthsClamped(const QDate& day, int months) {
  // QDate::addMonths keeps the day where the target month has it and lowers
  // it to the month's last day otherwise.
  return day.addMonths(months);
}

bool isCancelledOrNoShow(const QString& statusText) {
  switch (appointmentStatusFromName(statusText)) {
    case AppointmentStatus::canceledByOffice:
    case AppointmentStatus::canceledByPatient:
    case AppointmentStatus::canceledLate:
    case AppointmentStatus::didNotShowUp:
      return true;
    default:
      return false;
  }
}

bool isProfessionalAssociationCase(const std::optional<QString>& formType,
                                   const std::optional<QString>& insuranceType) {
  if (prescriptionFormTypeFromText(formType) == PrescriptionFormType::professionalAssociation) return true;
  return insuranceType && insuranceTypeFromText(*insuranceType) == InsuranceType::professionalAssociation;
}

// The year in revenue is not read, so the caller must pass the figure of the year meant.
std::optional<QString> smallBusinessLimitNotice(qint64 amountCents, const SmallBusinessRevenue& revenue) {
  const qint64 total = amountCents + revenue.revenueCents;
  const qint64 remaining = kSmallBusinessLimitCents - total;
  // Exactly 500,00 € left already gives the notice: 24.400,00 € plus 100,00 € is 24.500,00 €.
  // Reaching the limit exactly leaves 0 and takes the text for the remaining amount, not the
  // exceeded one.
  if (remaining > kSmallBusinessWarningCents) return std::nullopt;
  const QString start = QStringLiteral("Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind ");
  if (remaining < 0) {
    return start + formatEuroCents(total) + QStringLiteral(" erreicht — die ") +
           formatEuroCents(kSmallBusinessLimitCents) + QStringLiteral("-Grenze (§ 19 UStG) ist überschritten.");
  }
  return start + formatEuroCents(total) + QStringLiteral(" von ") + formatEuroCents(kSmallBusinessLimitCents) +
         QStringLiteral(" erreicht — nur noch ") + formatEuroCents(remaining) +
         QStringLiteral(" bis zur Grenze (§ 19 UStG).");
}

}  // namespace tolvane
