/*
 * Builds the read-only week plan once, in the constructor. The therapist's stored rows become a
 * plan of weeks and days, each rotation week becomes a section, and planDayColumn draws its days.
 * Nothing here updates later: changed rows need a new body.
 */
#include "staff/WeekPlanCard.h"

#include "appointments/TherapistSchedule.h"
#include "staff/TherapistRules.h"
#include "staff/WorkingHoursPlan.h"
#include "ui/layout/ResponsiveTileRows.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

// Free days stay readable on the dark card but step back.
const QColor kFreeDayText(255, 255, 255, 140);

// Builds one day: the name, then either "frei" or the day's total above its windows. Windows of
// 180 and 300 minutes are summed to 480 before formatting. The stretch at the end keeps short days
// aligned to the top beside longer ones.
QWidget* planDayColumn(int weekday, const PlanDay& day) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("plan_day_%1").arg(weekday));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(2);
  ui::TextOptions nameOptions = ui::textOptions(day.isEmpty() ? std::optional<QColor>(kFreeDayText) : std::nullopt);
  nameOptions.fontWeight = 600;
  l->addWidget(new ui::AppText(weekdayName(weekday), nameOptions));
  if (day.isEmpty()) {
    ui::TextOptions free = ui::textOptions(kFreeDayText);
    free.italic = true;
    l->addWidget(new ui::AppText(QStringLiteral("frei"), free));
  } else {
    int minutes = 0;
    for (const TimeWindow& t : day) minutes += t.minutes();
    l->addWidget(new ui::SmallText(formatWorkHours(minutes), ui::textOptions(kFreeDayText)));
    for (const TimeWindow& t : day) l->addWidget(new ui::AppText(windowText(t)));
  }
  l->addStretch(1);
  return w;
}

}  // namespace

WeekPlanBody::WeekPlanBody(const TherapistWithDetails& therapist, bool showWeekends, const QDate& today,
                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("weekPlanBody"));
  const Therapist& t = therapist.therapist;
  // An absent count means one week. Clamping happens on the 64-bit value before the cast, so a
  // stored 0 gives 1 and a huge number gives kMaxRotationWeeks instead of wrapping; the loop below
  // uses the result to index the plan.
  const int weeks = int(std::clamp<qint64>(t.rotationWeeks.value_or(1), 1, kMaxRotationWeeks));
  const int current = rotationWeekIndex(DateTime::local(today.year(), today.month(), today.day()),
                                        t.rotationAnchorDate, t.rotationWeeks.value_or(1));
  const WorkingHoursPlan plan = planFromRows(therapist.workingHours);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 8, 0, 0);
  l->setSpacing(16);
  for (int w = 0; w < weeks; ++w) {
    const PlanWeek& week = plan[size_t(w)];
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("plan_week_%1").arg(w));
    auto* s = new QVBoxLayout(section);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    // A plan of a single week has no rotation to tell apart, so it goes without the heading and
    // the week's sum.
    if (weeks >= 2) {
      auto* head = new QWidget;
      auto* h = new QHBoxLayout(head);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(12);
      ui::TextOptions headOptions;
      headOptions.fontWeight = 700;
      h->addWidget(new ui::AppText(cardWeekHeading(w, current), headOptions));
      h->addWidget(new ui::SmallText(weekHoursText(week), ui::textOptions(kFreeDayText)));
      h->addStretch(1);
      s->addWidget(head);
    }
    // Decided per week: one section may have seven columns while the next has five. Indices 5 and
    // 6 are the weekend.
    const int days = weekShowsWeekend(week, showWeekends) ? 7 : 5;
    QList<QWidget*> columns;
    for (int d = 0; d < days; ++d) columns << planDayColumn(d, week[size_t(d)]);
    s->addWidget(new ui::ResponsiveTileRows(columns, 150));
    l->addWidget(section);
  }
}

}  // namespace tolvane::staff
