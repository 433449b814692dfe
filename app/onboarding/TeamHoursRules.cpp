/*
 * Pure functions behind the team and working-hours steps: they check and convert a member's photo,
 * write labels and totals, and calculate with time windows. They keep no state and can be called
 * in any order. Times are minutes since midnight inside the calculations and become TimeOfDay
 * values on return.
 */
#include "onboarding/TeamHoursRules.h"

#include "calendarevents/CalendarFormats.h"
#include "ui/images/PictureProcessing.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace tolvane::onboarding {

namespace {

constexpr int kDayStart = 8 * 60;
constexpr int kDayEnd = 16 * 60;
constexpr int kLatestEnd = 21 * 60;
constexpr int kEarliestStart = 6 * 60;
// Minutes kept free between an existing window and a proposed one.
constexpr int kHoursGap = 30;
// Reaches from the edge of the existing window and so includes the gap: 150 minus 30 leaves a
// proposal of at most 120 minutes.
constexpr int kProposal = 150;
constexpr int kShortest = 60;

TimeWindow windowOf(int start, int end) { return TimeWindow{TimeOfDay{start / 60, start % 60}, TimeOfDay{end / 60, end % 60}}; }

bool decodes(const QByteArray& bytes, const QByteArray& format) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  QImageReader reader(&buffer, format);
  // canRead() is a quick test, so the picture is really decoded before it counts as readable.
  return reader.canRead() && !reader.read().isNull();
}

}  // namespace

std::optional<MemberPhoto> memberPhotoFromFile(const QByteArray& bytes, const QString& fileExtension) {
  if (bytes.isEmpty() || bytes.size() > kMaxMemberPhotoBytes) return std::nullopt;
  const QString extension = fileExtension.toLower();
  const bool known = extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"webp";
  // The reader knows the format as "jpeg", while the stored extension stays "jpg".
  if (known && decodes(bytes, extension == u"jpg" ? QByteArray("jpeg") : extension.toLatin1())) return MemberPhoto{bytes, extension};
  // Anything else becomes a JPEG, so that no name of the file reaches the
  // stored picture's path.
  const QByteArray jpeg = ui::resizeImageToJpeg(bytes, ui::kPictureLongestSide);
  // Bytes that come back unchanged were not converted and are refused.
  if (jpeg == bytes || !decodes(jpeg, "jpeg")) return std::nullopt;
  return MemberPhoto{jpeg, QStringLiteral("jpg")};
}

QString roleLabel(TherapistRole role, bool female) {
  QString label;
  switch (role) {
    case TherapistRole::physiotherapist: label = QStringLiteral("Physiotherapeut"); break;
    case TherapistRole::heilpraktiker: label = QStringLiteral("Heilpraktiker"); break;
    case TherapistRole::sportTherapist: label = QStringLiteral("Sporttherapeut"); break;
  }
  // Works because all three labels form the feminine with "in"; a role that does not needs its own
  // case.
  return female ? label + QStringLiteral("in") : label;
}

QString memberDetailLine(const std::optional<GenderType>& gender, const QList<TherapistRole>& roles) {
  QStringList parts;
  if (gender == GenderType::male) parts << QStringLiteral("Männlich");
  if (gender == GenderType::female) parts << QStringLiteral("Weiblich");
  QStringList roleLabels;
  for (TherapistRole role : roles) roleLabels << roleLabel(role);
  if (!roleLabels.isEmpty()) parts << roleLabels.join(QStringLiteral(", "));
  return parts.join(QStringLiteral(" · "));
}

int windowMinutes(const TimeWindow& window) { return std::clamp(window.endMinutes() - window.startMinutes(), 0, 1440); }

bool overlapsAny(const TimeWindow& window, const QList<TimeWindow>& others) {
  return std::any_of(others.cbegin(), others.cend(), [&](const TimeWindow& other) {
    return other.startMinutes() < window.endMinutes() && window.startMinutes() < other.endMinutes();
  });
}

// Gaps between windows are not considered. After 08:00–16:00 it proposes 16:30–18:30. After
// 12:00–20:00 only 20:30–21:00 would remain, less than an hour, so it proposes 09:30–11:30 before
// it. 06:30–20:30 leaves neither and gives nothing.
std::optional<TimeWindow> proposeFreeWindow(const QList<TimeWindow>& day) {
  if (day.isEmpty()) return windowOf(kDayStart, kDayEnd);
  QList<TimeWindow> sorted = day;
  std::sort(sorted.begin(), sorted.end(),
            [](const TimeWindow& a, const TimeWindow& b) { return a.startMinutes() < b.startMinutes(); });
  const TimeWindow& last = sorted.last();
  const int afterStart = last.endMinutes() + kHoursGap;
  const int afterEnd = std::min(last.endMinutes() + kProposal, kLatestEnd);
  if (afterEnd - afterStart >= kShortest) return windowOf(afterStart, afterEnd);
  const TimeWindow& first = sorted.first();
  const int beforeEnd = first.startMinutes() - kHoursGap;
  const int beforeStart = std::min(std::max(first.startMinutes() - kProposal, kEarliestStart), 1440);
  if (beforeEnd - beforeStart >= kShortest) return windowOf(beforeStart, beforeEnd);
  return std::nullopt;
}

QString formatHoursTotal(int minutes) {
  const int h = minutes / 60;
  const int m = minutes % 60;
  if (m == 0) return QStringLiteral("%1 Std").arg(h);
  if (m == 30) return QStringLiteral("%1,5 Std").arg(h);
  return QStringLiteral("%1 Std %2 Min").arg(h).arg(m);
}

// 65 is the letter A, so week 0 gives "Woche A"; the letters last up to week 25.
QString rotationWeekLabel(int week) { return QStringLiteral("Woche ") + QChar(char16_t(65 + week)); }

QString weekdayShortLabel(int weekday) {
  // 1 January 2024 was a Monday, so adding the weekday index gives a date with that weekday.
  return formatWeekdayShort(DateTime::local(2024, 1, 1).addDays(std::clamp(weekday, 0, 6)));
}

}  // namespace tolvane::onboarding
