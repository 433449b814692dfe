/*
 * Turns the online booking settings into what the page and the toasts show: the texts of limits
 * and choices, the time list for first appointments and the patient links. The window check and
 * the window text both read clock times through parseClockMinutes, so they agree on which ends
 * count as set. The functions keep no state apart from two constants built on first use.
 */
#include "practice/settings/OnlineBookingRules.h"

#include "appointments/TimeFormats.h"
#include "practice/settings/SettingsRules.h"

#include <QRegularExpression>

#ifndef TOLVANE_PATIENT_WEB_APP_URL
#define TOLVANE_PATIENT_WEB_APP_URL ""
#endif

namespace tolvane::practice {

// Minutes since midnight, or none for missing or unreadable text. Only the beginning has to match,
// so a time with seconds is read too: "08:30:00" gives 8 * 60 + 30 = 510.
std::optional<int> parseClockMinutes(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})"));
  const QRegularExpressionMatch m = clock.match(text->trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int hours = m.captured(1).toInt();
  const int minutes = m.captured(2).toInt();
  // Hour 24 is let through so that a window can end at midnight: "24:00" gives 1440, later than
  // any time of the day.
  if (hours > 24 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

bool isFirstAppointmentWindowValid(const std::optional<QString>& from, const std::optional<QString>& until) {
  const std::optional<int> start = parseClockMinutes(from);
  const std::optional<int> end = parseClockMinutes(until);
  // Only two readable ends can contradict each other. Equal ends are refused as well, since such a
  // window would be empty.
  return !(start && end && *start >= *end);
}

QString describeFirstAppointmentWindow(const std::optional<QString>& from, const std::optional<QString>& until) {
  const std::optional<int> start = parseClockMinutes(from);
  const std::optional<int> end = parseClockMinutes(until);
  if (!start && !end) return QStringLiteral("keine Einschränkung");
  // The case without both ends has returned above, so a missing start means that end is set.
  if (!start) return QStringLiteral("bis ") + formatMinutesAsClock(*end) + QStringLiteral(" Uhr");
  if (!end) return QStringLiteral("ab ") + formatMinutesAsClock(*start) + QStringLiteral(" Uhr");
  return formatMinutesAsClock(*start) + QStringLiteral(" bis ") + formatMinutesAsClock(*end) + QStringLiteral(" Uhr");
}

// Unset, zero and negative limits are left out. With 1 and 2 the text is "höchstens 1 Termin pro
// Woche, 2 freie Tage dazwischen".
QString describeOnlineBookingLimits(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays) {
  QStringList parts;
  if (maxPerWeek.value_or(0) > 0)
    parts << QStringLiteral("höchstens %1 %2 pro Woche")
                 .arg(*maxPerWeek)
                 .arg(*maxPerWeek == 1 ? QStringLiteral("Termin") : QStringLiteral("Termine"));
  if (minGapDays.value_or(0) > 0)
    parts << QStringLiteral("%1 %2 dazwischen")
                 .arg(*minGapDays)
                 .arg(*minGapDays == 1 ? QStringLiteral("freier Tag") : QStringLiteral("freie Tage"));
  return parts.isEmpty() ? QStringLiteral("keine Grenzen je Patient") : parts.join(QStringLiteral(", "));
}

// The entry for no limit comes first, then every half hour from 360 (6:00) to 1320 (22:00), both
// included: 33 times, 34 entries in all. The list is built once, so the returned reference stays
// valid.
const QList<QString>& firstAppointmentTimeChoices() {
  static const QList<QString> choices = [] {
    QList<QString> c{kNoWindowLimit};
    for (int minutes = 360; minutes <= 1320; minutes += 30) c << formatMinutesAsClock(minutes);
    return c;
  }();
  return choices;
}

QString formatOnlineBookingOption(OnlineBookingOption option) { return onlineBookingOptionLabel(option); }

QString formatSameDayOption(bool sameDay) {
  return sameDay ? QStringLiteral("Auch heute erlaubt") : QStringLiteral("Frühestens am nächsten Tag");
}

// Here 0 stands for no limit, in line with updateOnlineBookingRules, which stores 0 as no value.
QString formatMaxPerWeekOption(int limit) {
  if (limit == 0) return QStringLiteral("Unbegrenzt");
  if (limit == 1) return QStringLiteral("1 Termin pro Woche");
  return QString::number(limit) + QStringLiteral(" Termine pro Woche");
}

QString formatMinGapDaysOption(int days) {
  if (days == 0) return QStringLiteral("Kein Abstand");
  if (days == 1) return QStringLiteral("Mindestens 1 freier Tag");
  return QStringLiteral("Mindestens ") + QString::number(days) + QStringLiteral(" freie Tage");
}

// The entry for no limit is not a time and stays without "Uhr".
QString formatFirstAppointmentTimeOption(const QString& choice) {
  return choice == kNoWindowLimit ? choice : choice + QStringLiteral(" Uhr");
}

QString patientWebAppAddress() { return QString::fromUtf8(TOLVANE_PATIENT_WEB_APP_URL); }

// No link without both an address and an id; blank text counts as missing. The office parameter
// has to stand before the "#", because what follows belongs to the fragment, which a browser does
// not send to the server.
std::optional<QString> buildOnlineBookingLink(const QString& webApp, const std::optional<QString>& publicId) {
  const QString id = publicId.value_or(QString()).trimmed();
  if (webApp.trimmed().isEmpty() || id.isEmpty()) return std::nullopt;
  return webApp.trimmed() + QStringLiteral("/?office=") + id + QStringLiteral("#/buchen");
}

std::optional<QString> buildPatientAppLink(const QString& webApp, const std::optional<QString>& publicId) {
  const QString id = publicId.value_or(QString()).trimmed();
  if (webApp.trimmed().isEmpty() || id.isEmpty()) return std::nullopt;
  return webApp.trimmed() + QStringLiteral("/?office=") + id;
}

}  // namespace tolvane::practice
