#pragma once
// The pure rules of the wizard's team and working-hours steps: the photo
// a member form takes, the labels and totals, and where "Zeit" proposes a
// new time on a day.

#include "appointments/availability/AvailabilityTextParser.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::onboarding {

// Member photos above this size are refused.
inline constexpr qsizetype kMaxMemberPhotoBytes = 20LL * 1024 * 1024;

struct MemberPhoto {
  QByteArray bytes;
  QString extension;
};
// The photo a picked file gives: png, jpg, jpeg and webp (any case, stored
// in lower case) as they are; any other name, and bytes that do not decode
// under their name, converted to JPEG ("jpg"). None for files above
// kMaxMemberPhotoBytes and for bytes that are no picture.
std::optional<MemberPhoto> memberPhotoFromFile(const QByteArray& bytes, const QString& fileExtension);

// "Physiotherapeut" / "Physiotherapeutin" and the like.
QString roleLabel(TherapistRole role, bool female = false);
// "Männlich · Physiotherapeut, Heilpraktiker"; empty when nothing is known.
QString memberDetailLine(const std::optional<GenderType>& gender, const QList<TherapistRole>& roles);

// A free window of at least an hour after the day's last window (until
// 21:00) or before its first (from 06:00); 08:00–16:00 on an empty day.
std::optional<TimeWindow> proposeFreeWindow(const QList<TimeWindow>& day);
// The window overlaps one of the others (touching is no overlap).
bool overlapsAny(const TimeWindow& window, const QList<TimeWindow>& others);
// End minus start, within 0 … 1440.
int windowMinutes(const TimeWindow& window);
// "8 Std", "7,5 Std", "7 Std 15 Min".
QString formatHoursTotal(int minutes);
// "Woche A", "Woche B", …
QString rotationWeekLabel(int week);
// The weekday's short label as the calendar writes it (0 = Monday).
QString weekdayShortLabel(int weekday);

}  // namespace tolvane::onboarding
