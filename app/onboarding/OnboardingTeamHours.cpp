// The wizard controller's team and working-hours forms: the member form's
// choices and photo, and the week form of the member whose hours are shown.
#include "onboarding/OnboardingViewModel.h"

#include "core/Log.h"
#include "data/services/AiInputLogService.h"
#include "onboarding/TeamHoursRules.h"
#include "ui/Launch.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <algorithm>

namespace tolvane::onboarding {

namespace {

const QString kNoRoom = QStringLiteral("An diesem Tag ist keine weitere Zeit mehr frei.");

// Orders a day by start time alone. Ties do not matter where the windows have passed the overlap
// checks of addTimeWindow and updateTimeWindow, since two windows with the same start would
// overlap.
void sortByStart(QList<TimeWindow>& windows) {
  std::sort(windows.begin(), windows.end(),
            [](const TimeWindow& a, const TimeWindow& b) { return a.startMinutes() < b.startMinutes(); });
}

}  // namespace

// ---- team ----

void OnboardingViewModel::setTeamChoice(TeamChoice choice) { emit(state().copyWith({.team = choice})); }

// A team has 2 to 5 members: 1 becomes 2 and 9 becomes 5. One person working alone is
// TeamChoice::solo, not a count of 1.
void OnboardingViewModel::setTeamCount(int count) { emit(state().copyWith({.teamCount = std::clamp(count, 2, 5)})); }

void OnboardingViewModel::setFormGender(GenderType gender) { emit(state().copyWith({.formGender = gender})); }

// Switches one role on or off. Removing the last role is allowed and leaves the list empty.
void OnboardingViewModel::toggleFormRole(TherapistRole role) {
  QList<TherapistRole> roles = state().formRoles;
  if (roles.contains(role)) roles.removeAll(role);
  else roles << role;
  emit(state().copyWith({.formRoles = roles}));
}

// A cancelled picker leaves the form as it was, without a message; only a chosen file that
// memberPhotoFromFile rejects shows the error. The view model may be gone once the picker returns,
// so the pointer is tested before any member is used.
QCoro::Task<void> OnboardingViewModel::pickFormImageFile() {
  QPointer<OnboardingViewModel> self(this);
  const std::optional<ui::PickedImageFile> picked = ui::pickImageFile(page());
  if (!self || isDisposed() || !picked) co_return;
  const std::optional<MemberPhoto> photo = memberPhotoFromFile(picked->bytes, picked->extension);
  if (!photo) {
    if (page()) toast().showError(page(), QStringLiteral("Bild konnte nicht gelesen werden."));
    co_return;
  }
  emit(state().copyWith({.formImageBytes = photo->bytes, .formImageExtension = photo->extension}));
}

// The bytes go into the draft as they come, without memberPhotoFromFile, so the caller has to
// deliver JPEG data to match the extension set here.
void OnboardingViewModel::setFormImageFromCamera(const QByteArray& jpeg) {
  if (jpeg.isEmpty()) return;
  emit(state().copyWith({.formImageBytes = jpeg, .formImageExtension = QStringLiteral("jpg")}));
}

void OnboardingViewModel::useFormAvatar(const QByteArray& png) {
  const std::optional<MemberPhoto> photo = memberPhotoFromFile(png, QStringLiteral("png"));
  if (!photo) {
    if (page()) toast().showError(page(), QStringLiteral("Bild konnte nicht gelesen werden."));
    return;
  }
  emit(state().copyWith({.formImageBytes = photo->bytes, .formImageExtension = photo->extension}));
}

// Clears only the bytes. The extension may go stale, because each place that sets a new photo
// writes both fields together.
void OnboardingViewModel::clearFormImage() { emit(state().copyWith({.formImageBytes = access::setNull<QByteArray>})); }

void OnboardingViewModel::acceptFirstNameSuggestion(const QString& name) {
  // The text is set before the suggestion is cleared: setting it signals a change, which runs
  // updateFirstNameSuggestion and could put a suggestion back.
  field(Field::memberFirstName).setText(name);
  emit(state().copyWith({.firstNameSuggestion = std::optional<QString>()}));
}

// ---- working hours ----

QList<TimeWindow> OnboardingViewModel::dayWindows(int week, int weekday) const {
  // QMap::value gives an empty result for a missing week or day, so callers need not check whether
  // either exists.
  return state().formHoursByWeek.value(week).value(weekday);
}

int OnboardingViewModel::weekTotalMinutes(int week) const {
  int total = 0;
  for (int day = 0; day < 7; ++day) {
    for (const TimeWindow& w : dayWindows(week, day)) total += windowMinutes(w);
  }
  return total;
}

bool OnboardingViewModel::formHasAnyTimes() const {
  for (const auto& week : state().formHoursByWeek) {
    for (const auto& day : week) {
      if (!day.isEmpty()) return true;
    }
  }
  return false;
}

// Looks only at weeks below formRotationWeeks. The form may still hold higher weeks after the
// rotation was shortened, and those must not bring up the weekend rows. Weekdays 5 and 6 are
// Saturday and Sunday.
bool OnboardingViewModel::showsWeekendRows() const {
  for (int week = 0; week < state().formRotationWeeks; ++week) {
    if (!dayWindows(week, 5).isEmpty() || !dayWindows(week, 6).isEmpty()) return true;
  }
  return false;
}

// The common write path for a single day. It checks no overlaps, which is left to the callers, but
// it keeps each day sorted, so the positions passed to updateTimeWindow and removeTimeWindow refer
// to the sorted list.
void OnboardingViewModel::setDayWindows(int week, int weekday, QList<TimeWindow> windows) {
  HoursByWeek form = copyFormHoursByWeek();
  sortByStart(windows);
  form[week][weekday] = windows;
  emit(state().copyWith({.formHoursByWeek = form}));
}

// Switching a day off drops its windows; switching it on again starts from a fresh proposal, not
// from the old times. The proposal is dereferenced untested, which relies on proposeFreeWindow
// finding room in an empty day.
void OnboardingViewModel::toggleDay(int week, int weekday) {
  if (dayWindows(week, weekday).isEmpty()) setDayWindows(week, weekday, {*proposeFreeWindow({})});
  else setDayWindows(week, weekday, {});
}

bool OnboardingViewModel::addTimeWindow(int week, int weekday) {
  QList<TimeWindow> day = dayWindows(week, weekday);
  const std::optional<TimeWindow> proposal = proposeFreeWindow(day);
  if (!proposal || overlapsAny(*proposal, day)) {
    if (page()) toast().showWarning(page(), kNoRoom);
    return false;
  }
  day << *proposal;
  setDayWindows(week, weekday, day);
  return true;
}

// Replaces one window, or warns and changes nothing. The window being edited is left out of the
// comparison, otherwise stretching 9–12 to 9–13 would collide with itself. Sorting can move the
// result: with 8–10 and 12–14, changing position 0 to 15–16 leaves that window at position 1.
bool OnboardingViewModel::updateTimeWindow(int week, int weekday, int position, TimeWindow window) {
  QList<TimeWindow> day = dayWindows(week, weekday);
  QList<TimeWindow> others = day;
  if (position >= 0 && position < day.size()) others.removeAt(position);
  if (position < 0 || position >= day.size() || window.endMinutes() <= window.startMinutes() ||
      overlapsAny(window, others)) {
    if (page())
      toast().showWarning(page(),
                          QStringLiteral("Die Zeit passt nicht: Das Ende muss nach dem Beginn liegen, ohne Überschneidung."));
    return false;
  }
  day[position] = window;
  setDayWindows(week, weekday, day);
  return true;
}

void OnboardingViewModel::removeTimeWindow(int week, int weekday, int position) {
  QList<TimeWindow> day = dayWindows(week, weekday);
  if (position < 0 || position >= day.size()) return;
  day.removeAt(position);
  setDayWindows(week, weekday, day);
}

// Weeks that are new to the form start as a copy of week 0, while weeks that already have an entry
// keep it. Going from 3 weeks to 2 does not delete week 2, so returning to 3 brings it back;
// saveHoursAndContinue cuts it off when storing. The selected week follows the range: week 2
// becomes week 1 when only two remain.
void OnboardingViewModel::setRotationWeeks(int weeks) {
  const int n = std::clamp(weeks, 1, 3);
  HoursByWeek form = copyFormHoursByWeek();
  if (form.contains(0)) {
    for (int week = 1; week < n; ++week) {
      if (!form.contains(week)) form.insert(week, form.value(0));
    }
  }
  emit(state().copyWith({.formRotationWeeks = n,
                         .formTextTargetWeek = std::clamp(state().formTextTargetWeek, 0, n - 1),
                         .formHoursByWeek = form}));
}

// std::clamp needs a lower bound no greater than the upper one, so formRotationWeeks has to stay
// at least 1, as setRotationWeeks ensures.
void OnboardingViewModel::selectHoursWeek(int week) {
  emit(state().copyWith({.formTextTargetWeek = std::clamp(week, 0, state().formRotationWeeks - 1)}));
}

void OnboardingViewModel::warnAboutHoursText(const QString& text) {
  if (!page()) return;
  toast().showWarning(page(), text);
  // Remembered once per text, so that applyHoursText can close these toasts after a later text is
  // accepted.
  if (!hoursTextWarnings_.contains(text)) hoursTextWarnings_ << text;
}

void OnboardingViewModel::applyHoursText() {
  const QString text = field(Field::hoursText).text().trimmed();
  if (text.isEmpty()) return;
  // The text is logged as typed, before the checks below, so rejected input is logged too.
  if (sources_.inputLog) ui::launch(sources_.inputLog->log(QStringLiteral("working_hours"), text), this);
  // The field's own example writes its ranges with dashes ("Mo–Do 9–12").
  QString plain = text;
  plain.replace(u'–', u'-').replace(u'—', u'-');
  // Checked ahead of the parser, so a text with an impossible time is refused as a whole and the
  // form stays untouched.
  if (const std::optional<QString> impossible = impossibleTimesWarning(plain)) {
    warnAboutHoursText(*impossible);
    return;
  }
  const WeeklyPattern parsed = AvailabilityTextParser().parseWeekly(plain, DateTime::now());
  const bool anyWindow = std::any_of(parsed.cbegin(), parsed.cend(), [](const QList<TimeWindow>& d) { return !d.isEmpty(); });
  if (!anyWindow) {
    warnAboutHoursText(QStringLiteral("Der Text konnte nicht als Arbeitszeiten erkannt werden."));
    return;
  }
  // Taken: what an earlier text was told is no longer so.
  for (const QString& warning : std::exchange(hoursTextWarnings_, {}))
    if (page()) ui::closeToastsSaying(page(), warning);
  HoursByWeek form = copyFormHoursByWeek();
  // The parsed text replaces the whole target week. Days it does not mention become empty: after
  // "Mo–Do 9–12", windows entered earlier for Friday are gone.
  QMap<int, QList<TimeWindow>> week;
  for (int day = 0; day < 7; ++day) week.insert(day, parsed.value(day));
  form.insert(std::clamp(state().formTextTargetWeek, 0, state().formRotationWeeks - 1), week);
  emit(state().copyWith({.formHoursByWeek = form}));
}

}  // namespace tolvane::onboarding
