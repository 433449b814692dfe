#pragma once
// The rules of the online booking settings: clock texts of the
// first-appointment window, the describers the toasts use, the option
// labels of the section's choices and the booking link the practice puts on
// its own web site. Pure and thread-safe.

#include "model/FeatureEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::practice {

// Minutes of the day of a text that begins (after trimming) with one or two
// digits, ":" and two digits; anything may follow ("08:15:00"). Hours up to
// 24 and minutes up to 59; none otherwise.
std::optional<int> parseClockMinutes(const std::optional<QString>& text);
// False only when both ends read and the start is not before the end.
bool isFirstAppointmentWindowValid(const std::optional<QString>& from, const std::optional<QString>& until);
// "keine Einschränkung", "ab 08:00 Uhr", "bis 18:00 Uhr", "08:00 bis 18:00 Uhr".
QString describeFirstAppointmentWindow(const std::optional<QString>& from, const std::optional<QString>& until);
// "höchstens 1 Termin pro Woche, 1 freier Tag dazwischen"; "keine Grenzen je
// Patient" when neither is above 0.
QString describeOnlineBookingLimits(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays);

inline const QString kNoWindowLimit = QStringLiteral("Keine Einschränkung");
// "Keine Einschränkung", then 06:00 to 22:00 in steps of 30 minutes (34 in all).
const QList<QString>& firstAppointmentTimeChoices();

QString formatOnlineBookingOption(OnlineBookingOption option);  // "Online-Buchung aus", …
QString formatSameDayOption(bool sameDay);                      // "Auch heute erlaubt", "Frühestens am nächsten Tag"
QString formatMaxPerWeekOption(int limit);                      // "Unbegrenzt", "1 Termin pro Woche", "3 Termine pro Woche"
QString formatMinGapDaysOption(int days);                       // "Kein Abstand", "Mindestens 1 freier Tag", …
QString formatFirstAppointmentTimeOption(const QString& choice);  // "Keine Einschränkung", "08:00 Uhr"

// The address of the patients' web app this build links to; empty when the
// build names none (the local set-up): then there is no booking link.
QString patientWebAppAddress();
// `webApp` + "/?office=" + the trimmed `publicId` + "#/buchen"; none when
// either is empty.
std::optional<QString> buildOnlineBookingLink(const QString& webApp, const std::optional<QString>& publicId);
// The patients' app of the practice (the counter display's code):
// `webApp` + "/?office=" + the trimmed `publicId`; none when either is empty.
std::optional<QString> buildPatientAppLink(const QString& webApp, const std::optional<QString>& publicId);

}  // namespace tolvane::practice
