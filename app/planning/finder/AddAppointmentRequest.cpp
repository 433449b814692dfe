// The appointment finder's request text: each change read for a
// frequency and a therapist wish at once, the wish's resolution after a
// pause in typing, the input log a few seconds later, the availability
// stored with the patient, the longer horizon, and the lines under the
// field. What the text says is read by the parsers of TherapistWish.h and
// FrequencyWish.h; these functions run them and publish.

#include "planning/finder/AddAppointmentViewModel.h"

#include "core/Launch.h"
#include "planning/AppointmentWishService.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tolvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kDebounce = 350ms;
constexpr auto kInputLogDelay = 3s;
constexpr int kWeeksStep = 20;
const char* const kLogSource = "appointment_finder";

bool sameRoles(const QList<TherapistRole>& before, const QList<TherapistRole>& after) {
  if (before.size() != after.size()) return false;
  return std::all_of(before.begin(), before.end(), [&](TherapistRole r) { return after.contains(r); });
}

}  // namespace

// ---- request text

void AddAppointmentViewModel::setRequestText(const QString& text) {
  if (isDisposed() || text == state().requestText) return;
  // The text, the frequency it names and the wish it holds reach the page
  // together.
  Batch batch(*this);
  emitChange({.requestText = text});
  if (lastResolvedText_ && text == *lastResolvedText_) return;
  applyFrequencyFromText(text);
  reparseRequest();
  const QString rest = wish_.restText;
  debounce_->stop();
  inputLog_->stop();
  QPointer<AddAppointmentViewModel> self(this);
  inputLog_->start(kInputLogDelay, [self] {
    if (self) self->logWishInput();
  });
  if (!rest.isEmpty() && AppointmentWishService::needsAi(rest)) return;
  debounce_->start(kDebounce, [self, text, rest] {
    if (self) launch(self->resolveWishDelayed(text, rest), self.data());
  });
}

void AddAppointmentViewModel::reparseRequest() {
  const QList<TherapistRole> before = wish_.roles;
  wish_ = parseTherapistWish(state().requestText, activeTherapistList());
  if (!sameRoles(before, wish_.roles) && !therapistsPinned_) {
    restrictTherapistChoices();
    fitHoursToTherapists();
    recompute();
  }
  applyTherapistWishToPlans();
  // The wish's lines follow the newly read wish.
  emitChange({});
}

QCoro::Task<void> AddAppointmentViewModel::resolveWishDelayed(QString text, QString restText) {
  lastResolvedText_ = text;
  const int resolution = ++resolution_;
  std::optional<QList<TimeRange>> ranges;
  QPointer<AddAppointmentViewModel> self(this);
  if (!restText.isEmpty() && services_.resolveWish) ranges = co_await services_.resolveWish(restText, 20);
  if (!self || self->isDisposed() || resolution != self->resolution_) co_return;
  self->emitChange({.availableSlots = ranges});
  co_await self->computeSuggestions();
}

void AddAppointmentViewModel::logWishInput() {
  if (services_.logInput) services_.logInput(QString::fromUtf8(kLogSource), state().requestText);
}

QCoro::Task<void> AddAppointmentViewModel::commitAvailability() {
  if (isDisposed()) co_return;
  debounce_->stop();
  lastResolvedText_ = state().requestText;
  const QString text = state().requestText;
  const int resolution = ++resolution_;
  emitChange({.loading = true, .availableSlots = std::optional<QList<TimeRange>>{}, .availabilityCommited = true});
  logWishInput();
  QPointer<AddAppointmentViewModel> self(this);
  const SharedPatient patient = state().selectedPatient;
  if (patient && patient->id && services_.storeAvailability) {
    const std::optional<Patient> stored = co_await services_.storeAvailability(*patient->id, text);
    if (!self || self->isDisposed()) co_return;
    if (stored) {
      self->emitChange({.selectedPatient = std::make_shared<const Patient>(*stored)});
    } else {
      self->toast().showError(self->page(),
                              QStringLiteral("Fehler beim Aktualisieren der Verfügbarkeit. Bitte versuche es erneut."));
    }
  }
  const QString rest = parseTherapistWish(text, self->activeTherapistList()).restText;
  std::optional<QList<TimeRange>> ranges;
  if (!rest.isEmpty() && self->services_.resolveWish) ranges = co_await self->services_.resolveWish(rest, 20);
  if (!self || self->isDisposed()) co_return;
  if (resolution != self->resolution_) {
    // A newer resolution owns the ranges; this one only ends its loading.
    self->emitChange({.loading = false});
    co_return;
  }
  self->emitChange({.loading = false, .availableSlots = ranges});
  co_await self->computeSuggestions();
}

void AddAppointmentViewModel::requestMoreWeeks() {
  if (isDisposed() || state().loading || moreWeeksPending_) return;
  // On the next turn of the event loop: presses that were queued behind a
  // long load find this one pending and are dropped.
  moreWeeksPending_ = true;
  QTimer::singleShot(0, this, [this] {
    moreWeeksPending_ = false;
    if (!isDisposed()) (void)loadMoreWeeks();
  });
}

QCoro::Task<void> AddAppointmentViewModel::loadMoreWeeks() {
  if (isDisposed()) co_return;
  const int weeks = state().showWeeks + kWeeksStep;
  emitChange({.loading = true, .showWeeks = weeks});
  QPointer<AddAppointmentViewModel> self(this);
  if (!state().requestText.isEmpty()) {
    const int resolution = ++resolution_;
    const QString rest = parseTherapistWish(state().requestText, activeTherapistList()).restText;
    std::optional<QList<TimeRange>> ranges;
    if (services_.resolveWish) ranges = co_await services_.resolveWish(rest, weeks);
    if (!self || self->isDisposed()) co_return;
    if (resolution == self->resolution_) self->emitChange({.availableSlots = ranges});
  }
  co_await self->computeSuggestions(weeks);
  if (!self || self->isDisposed()) co_return;
  self->emitChange({.loading = false});
}

QStringList AddAppointmentViewModel::deriveWishHints(const AddAppointmentState& st) const {
  QStringList lines;
  const std::optional<QString> hint = therapistWishHint(wish_);
  if (wish_.namedTherapist && wish_.namedTherapist->id) {
    if (!hasSingleTherapist() && hint) {
      const qint64 id = *wish_.namedTherapist->id;
      const auto holds = [id](const QList<Therapist>& list) {
        return std::any_of(list.begin(), list.end(), [id](const Therapist& t) { return t.id == id; });
      };
      bool fits = holds(st.therapists);
      bool chosen = holds(st.selectedTherapists);
      for (const FinderPlan& plan : st.plans) {
        fits = fits || holds(eligibleTherapistsFor(plan));
        chosen = chosen || holds(plan.selectedTherapists);
      }
      if (!fits) {
        lines << *hint + QStringLiteral(" (passt nicht zum Rezept)");
      } else if (chosen || !therapistsPinned_) {
        lines << *hint;
      } else {
        lines << *hint + QStringLiteral(" — gewählt bleibt die Auswahl");
      }
    }
  } else if (hint && !hasSingleTherapist()) {
    lines << *hint;
  }
  if (!wish_.roles.isEmpty()) {
    QStringList labels;
    for (TherapistRole role : wish_.roles) labels << roleLabel(role);
    lines << (wish_.roles.size() == 1 ? QStringLiteral("Rolle: ") : QStringLiteral("Rollen: ")) +
                 labels.join(QStringLiteral(", "));
  }
  return lines;
}

}  // namespace tolvane
