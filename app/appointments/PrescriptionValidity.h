#pragma once
// The limits within which a prescription may be used, and the check of
// appointment dates about to be booked or moved against them: valid from,
// valid until, the latest start of treatment, the months counted from the
// first treatment and the most appointments per week. Also two small rules
// the same booking flows ask: whether a prescription is a professional
// association case, and the notice about the small-business revenue limit
// for appointments without prescription.
//
// Every day count here is on calendar days (`QDate`): a time is reduced to
// its year, month and day first, so a clock change never shifts a day.
// Pure functions; the callers pass the rows.

#include "model/Appointment.h"
#include "model/Prescription.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct PrescriptionValidityRules {
  std::optional<QDate> validFrom;
  std::optional<QDate> validUntil;
  std::optional<QDate> latestStart;
  std::optional<int> monthsFromFirstAppointment;
  std::optional<int> maxPerWeek;

  bool hasAnyRule() const;

  // The rules of a prescription: its form type, weekly frequencies, issue
  // date (else date), number of appointments, urgent flag and valid-until.
  static PrescriptionValidityRules of(const Prescription& prescription);
  // A valid-until before the start is dropped. Blanko: 112 days from the
  // start unless a valid-until is given; discharge management: 12 days;
  // statutory and dentist: a latest start after 28 days (14 when urgent)
  // and, without valid-until, 3 months from the first treatment below 7
  // appointments, else 6. Every form type gets the weekly maximum (else
  // the minimum), dropped below 1.
  static PrescriptionValidityRules fromValues(const std::optional<QString>& formType,
                                              std::optional<qint64> frequencyPerWeekMax,
                                              std::optional<qint64> frequencyPerWeekMin,
                                              const std::optional<DateTime>& start,
                                              std::optional<qint64> numberOfAppointments, bool urgent,
                                              const std::optional<DateTime>& validUntil,
                                              bool withLatestStart = true);

  bool operator==(const PrescriptionValidityRules&) const = default;
};

struct PrescriptionValidityViolation {
  QString message;
  bool operator==(const PrescriptionValidityViolation&) const = default;
};

// The revenue of the current year that counts towards the small-business limit.
struct SmallBusinessRevenue {
  qint64 revenueCents = 0;
  int year = 0;
  bool operator==(const SmallBusinessRevenue&) const = default;
};

// The calendar day of a time as it is held (its year, month and day).
QDate calendarDayUtc(const DateTime& time);

// The first violation among `newDates` (checked earliest first, each
// against the existing appointments and the other new dates), or none.
// Existing appointments that are deleted, cancelled or no-shows and the one
// named by `excludedAppointmentId` (the one being moved) do not count. An
// orphan prescription is never reported.
std::optional<PrescriptionValidityViolation> findValidityViolation(
    const QList<Appointment>& existing, const QList<DateTime>& newDates, const Prescription& prescription,
    std::optional<qint64> excludedAppointmentId = std::nullopt);

// The message for one date checked against the other dates, or none. A date
// already among the other dates is not tested again; the boundary days pass.
std::optional<QString> checkDateAgainstValidity(const QList<DateTime>& otherDates, const DateTime& date,
                                                const PrescriptionValidityRules& rules);

// ISO 8601 week number (the week of its Thursday). The time grid's
// `ui::isoWeekNumber` gives the same.
int calendarWeekNumber(const QDate& day);
// "1 Termin", "2 Termine".
QString appointmentCountText(int count);
// The same day n months later, lowered to the last day of a shorter month.
QDate addMonthsClamped(const QDate& day, int months);
// The status text names canceledByOffice, canceledByPatient, canceledLate
// or didNotShowUp.
bool isCancelledOrNoShow(const QString& statusText);

// The form type is professionalAssociation, or the insurance type is; either
// text may be empty.
bool isProfessionalAssociationCase(const std::optional<QString>& formType, const std::optional<QString>& insuranceType);

// The notice about the yearly small-business revenue limit (25.000,00 €)
// once the appointments about to be booked bring the revenue within
// 500,00 € of it or past it; none while it is further away.
std::optional<QString> smallBusinessLimitNotice(qint64 amountCents, const SmallBusinessRevenue& revenue);
// The booking flow's and the finder's name for the same notice.
inline std::optional<QString> smallBusinessLimitWarning(qint64 amountCents, const SmallBusinessRevenue& revenue) {
  return smallBusinessLimitNotice(amountCents, revenue);
}

}  // namespace tolvane
