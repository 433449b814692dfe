/*
 * Loads, edits, saves and deletes one waitlist record, with a view model that holds the data and a
 * view that draws it. load() fills the two text controllers and the state, takes a snapshot of the
 * values and only then listens to the texts. Setters and text listeners emit a new state; render()
 * builds the form once loading has ended and updates it afterwards. The snapshot decides whether
 * there are unsaved changes, so save() and remove() renew it on success, before the view closes
 * the page. Coroutines check a QPointer after waiting, because the page can be gone by then.
 */
#include "planning/waitlist/WaitlistEntryPage.h"

#include "appointments/AppointmentLength.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AiInputLogService.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "planning/finder/PlannerGrid.h"
#include "planning/waitlist/WaitlistSlotPicker.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/RecordNavigation.h"
#include "shell/WindowCaptionBar.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/CircularProgress.h"
#include "ui/routes/Routes.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace tolvane {

namespace {

// The limit applies to one wait, not to the whole load: each of the up to four streams read in
// load() gets its own 15 seconds.
constexpr std::chrono::milliseconds kLoadTimeout{15000};

// Turns a missing first value into an exception, so that load() handles it in its one catch block
// like any other failure. `what` is kept as a bare pointer while the coroutine is suspended, so
// pass a string literal or something that lives as long.
template <class T>
QCoro::Task<T> firstOrThrow(Stream<T> stream, const char* what) {
  std::optional<T> value = co_await shell::firstValue(std::move(stream), kLoadTimeout);
  if (!value) throw std::runtime_error(std::string("no first value of ") + what);
  co_return std::move(*value);
}

// The result points into the given list, so use it only while that list lives unchanged. An empty
// id returns early; otherwise it would match a therapist that has no id of its own.
const Therapist* therapistWithId(const QList<Therapist>& therapists, std::optional<qint64> id) {
  if (!id) return nullptr;
  for (const Therapist& t : therapists) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

bool earlier(const TimeOfDay& a, const TimeOfDay& b) { return a < b; }

}  // namespace

int waitlistAppointmentMinutes(const std::optional<QString>& preset) {
  return minutesPerUnit(parseAppointmentDurationPreset(preset));
}

// With a single therapist there is nothing to choose, so no hint appears. If the text names
// therapist 3 and therapist 5 is selected, the hint shows both names. Without a selection, or when
// both agree, the wish's own hint is used.
std::optional<QString> waitlistTherapistHint(const TherapistWish& wish, std::optional<qint64> preferredId,
                                             const QList<Therapist>& therapists) {
  if (onlyTherapistOrNull(therapists)) return std::nullopt;
  if (wish.namedTherapist && preferredId && wish.namedTherapist->id != preferredId) {
    const Therapist* chosen = therapistWithId(therapists, preferredId);
    // The selected id may be absent from the list; the general wording then takes the place of the
    // name.
    return QStringLiteral("Im Text: ") + ui::therapistFullName(*wish.namedTherapist) + QStringLiteral(" — gewählt ist ") +
           (chosen ? ui::therapistFullName(*chosen) : QStringLiteral("ein anderer Therapeut"));
  }
  return therapistWishHint(wish);
}

// An inactive therapist stays on offer while selected, so that the field can still show the
// current value. With 3 active, 4 and 5 inactive and 5 preferred, the result is none, 3, 5.
QList<std::optional<qint64>> waitlistTherapistChoices(const QList<Therapist>& therapists,
                                                     std::optional<qint64> preferredId) {
  QList<std::optional<qint64>> out{std::nullopt};
  for (const Therapist& t : therapists) {
    // An entry without an id would look the same as the leading "Egal" entry.
    if (!t.id) continue;
    if (t.active || t.id == preferredId) out << t.id;
  }
  return out;
}

// An id that is not in the list gets the same label as no id.
QString waitlistTherapistChoiceLabel(std::optional<qint64> id, const QList<Therapist>& therapists) {
  const Therapist* t = therapistWithId(therapists, id);
  return t ? ui::therapistFullName(*t) : QStringLiteral("Egal");
}

QString validityDaysLabel(int days) {
  return QString::number(days) + (days == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));
}

// Spans the earliest start to the latest end over the working hours and shifts of the given
// therapists. Without any of these, the defaults of PreviewHours (8 to 20) apply.
PreviewHours waitlistPreviewHours(const QList<TherapistWithDetails>& therapists) {
  std::optional<TimeOfDay> first;
  std::optional<TimeOfDay> last;
  const auto take = [&](const TimeOfDay& start, const TimeOfDay& end) {
    if (!first || earlier(start, *first)) first = start;
    if (!last || earlier(*last, end)) last = end;
  };
  for (const TherapistWithDetails& t : therapists) {
    for (const TherapistWorkingHours& h : t.workingHours) take(h.startTime, h.endTime);
    for (const TherapistShift& s : t.shifts) take(s.startTime, s.endTime);
  }
  if (!first || !last) return {};
  PreviewHours out;
  out.first = first->hour;
  // A started last hour is shown in full: an end at 17:30 gives 18, an end at 17:00 stays 17. The
  // range covers at least two hours, so 9:00 to 10:00 becomes 9 to 11, and the upper bound is 24.
  out.last = std::clamp(last->hour + (last->minute > 0 ? 1 : 0), out.first + 2, 24);
  return out;
}

// Regular hours count whatever the date; shifts count only within the 14 days from today, which is
// also the longest validity an entry can have.
bool waitlistPreviewShowsWeekends(const QList<TherapistWithDetails>& therapists, const QDate& today) {
  const QDate end = today.addDays(14);
  for (const TherapistWithDetails& t : therapists) {
    for (const TherapistWorkingHours& h : t.workingHours) {
      // Weekdays are counted from 0 here, so the weekend is 5 and 6, while QDate::dayOfWeek()
      // below counts from 1 and has it at 6 and 7.
      if (h.weekday == 5 || h.weekday == 6) return true;
    }
    for (const TherapistShift& s : t.shifts) {
      const QDate day(s.date.year(), s.date.month(), s.date.day());
      // The end is exclusive: a shift on today plus 13 days counts, one on today plus 14 does not.
      if (day.dayOfWeek() >= 6 && day >= today && day < end) return true;
    }
  }
  return false;
}

// ---- view model

WaitlistEntryViewModel::WaitlistEntryViewModel(ServiceLocator& locator, std::optional<qint64> patientId,
                                     std::optional<qint64> entryId, std::function<DateTime()> now)
    : BaseViewModel(WaitlistEntryState{}, locator.get<ui::ToastService>()),
      locator_(locator),
      patientId_(patientId),
      entryId_(entryId),
      now_(now ? std::move(now) : [] { return DateTime::now(); }) {}

WaitlistEntryViewModel::~WaitlistEntryViewModel() = default;

void WaitlistEntryViewModel::onActivate() { ui::launch(load(), this); }

// Stops the text listeners before the base class is disposed. `listening_` is set only at the end
// of load(), so disposing during the load skips the disconnects, and load() then leaves before it
// connects anything.
void WaitlistEntryViewModel::dispose() {
  if (listening_) {
    disconnect(&availability_, nullptr, this, nullptr);
    disconnect(&note_, nullptr, this, nullptr);
    listening_ = false;
  }
  BaseViewModel::dispose();
}

bool WaitlistEntryViewModel::hasSingleTherapist() const { return onlyTherapistOrNull(state().therapists).has_value(); }

// Emits in stages: appointment length, therapists, stored entry, patient. The order matters,
// because reading the availability text needs the therapist list, and the patient to look up comes
// from the entry when there is one.
QCoro::Task<void> WaitlistEntryViewModel::load() {
  QPointer<ui::ViewModelBase> self(this);
  try {
    WaitlistEntryState next = state();
    auto offices = locator_.get<OfficeService>();
    const std::optional<Office> office = offices->currentOffice();
    next.appointmentMinutes = waitlistAppointmentMinutes(office ? office->appointmentDurationPreset : std::nullopt);
    emit(next);

    auto entities = locator_.get<EntityRepository>();
    QList<Therapist> therapists = co_await firstOrThrow(entities->watchAll<Therapist>(), "therapists");
    if (!self) co_return;
    const TherapistItems details =
        co_await firstOrThrow(locator_.get<TherapistRepository>()->watchTherapists(), "therapist schedules");
    if (!self) co_return;
    // The state is read afresh after the waits, so that changes made in the meantime are not
    // overwritten by the older copy.
    next = state();
    next.therapists = therapists;
    next.therapistsWithDetails.clear();
    for (const auto& t : details) next.therapistsWithDetails << *t;
    emit(next);

    std::optional<WaitlistEntry> entry;
    if (entryId_) {
      const QList<WaitlistEntry> entries = co_await firstOrThrow(entities->watchAll<WaitlistEntry>(), "entries");
      if (!self) co_return;
      for (const WaitlistEntry& e : entries) {
        if (e.id == entryId_) entry = e;
      }
    }
    next = state();
    if (entry) {
      // The texts are set before the listeners are connected, so filling them does not trigger a
      // reading of the availability for each step.
      next.entry = std::make_shared<const WaitlistEntry>(*entry);
      availability_.setText(entry->availabilityText);
      note_.setText(entry->note);
      next.preferredTherapistId = entry->preferredTherapistId;
      // A stored preference counts as chosen by hand, so that reading the text again does not
      // replace it with the therapist named there.
      next.therapistChosenByHand = entry->preferredTherapistId.has_value();
      next.urgency = entry->urgency.isEmpty() ? QStringLiteral("normal") : entry->urgency;
      // Brings stored values into the range the select field offers: 0 becomes 1 and 30 becomes
      // 14.
      next.validityDays = int(std::clamp<qint64>(entry->durationDays, 1, 14));
      // `wish_` keeps its own copy of the selection, and onAvailabilityTextChanged() writes that
      // copy back to the state. Without this line the stored preference could be lost there.
      wish_.selectedId = entry->preferredTherapistId;
    }
    emit(next);

    // The patient of a stored entry wins over the id passed to the constructor.
    const std::optional<qint64> patient = entry ? std::optional<qint64>(entry->patientId) : patientId_;
    if (patient) {
      const QList<Patient> patients = co_await firstOrThrow(entities->watchAll<Patient>(), "patients");
      if (!self) co_return;
      next = state();
      for (const Patient& p : patients) {
        if (p.id == patient) next.patient = std::make_shared<const Patient>(p);
      }
      emit(next);
    }
    // A new entry starts with the availability noted for the patient. It is read here, before the
    // snapshot, so a therapist chosen from this text does not count as an unsaved change.
    if (!entry) {
      availability_.setText(state().patient ? state().patient->availability.value_or(QString()) : QString());
      onAvailabilityTextChanged();
    }
  } catch (...) {
    if (!self) co_return;
    WaitlistEntryState failed = state();
    // The code below still runs after a failure and ends the loading state, so the form appears.
    // This flag makes save() refuse, since the form may hold defaults instead of the stored
    // values.
    failed.loadFailed = true;
    emit(failed);
    toast().showError(page(), QStringLiteral("Laden fehlgeschlagen."), std::current_exception());
  }
  if (!self) co_return;
  // Everything set up to here is the baseline for hasUnsavedChanges(). For a stored entry the text
  // is read after this point, so a therapist selected by that reading counts as a change.
  snapshot_ = currentValues();
  // Disposal can come before destruction, so the object may still exist here; connecting now would
  // leave listeners that dispose() no longer removes.
  if (isDisposed()) co_return;
  if (state().entry) onAvailabilityTextChanged();
  connect(&availability_, &ui::TextController::changed, this, [this] { onAvailabilityTextChanged(); });
  connect(&note_, &ui::TextController::changed, this, [this] { syncTexts(); });
  listening_ = true;
  WaitlistEntryState ready = state();
  ready.isLoading = false;
  ready.availabilityText = availability_.text();
  ready.noteText = note_.text();
  // Set before the emit, so that whoever reacts to the ready state already finds isLoaded() true.
  loaded_ = true;
  emit(ready);
}

void WaitlistEntryViewModel::syncTexts() {
  WaitlistEntryState next = state();
  next.availabilityText = availability_.text();
  next.noteText = note_.text();
  emit(next);
}

// Passes the text and the previous wish state to the shared rule and takes over the result:
// selection, automatically chosen therapist and hint. load() also calls it directly, since the
// listener is not yet connected then.
void WaitlistEntryViewModel::onAvailabilityTextChanged() {
  const WaitlistTherapistUpdate update = onWaitlistAvailabilityTextChanged(
      availability_.text(), state().therapists, state().therapistChosenByHand, hasSingleTherapist(), wish_);
  // Must be stored before the emit, because render() takes the preview text from `wish_` and not
  // from the state.
  wish_ = update.state;
  WaitlistEntryState next = state();
  next.preferredTherapistId = wish_.selectedId;
  next.wishTherapistId = wish_.autoChosenId;
  next.availabilityText = availability_.text();
  next.hint = waitlistTherapistHint(wish_.previousWish, next.preferredTherapistId, next.therapists);
  emit(next);
}

void WaitlistEntryViewModel::setUrgency(const QString& urgency) {
  WaitlistEntryState next = state();
  next.urgency = urgency;
  emit(next);
}

void WaitlistEntryViewModel::setValidityDays(int days) {
  WaitlistEntryState next = state();
  next.validityDays = days;
  emit(next);
}

// Choosing "Egal" (no id) is a choice by hand too, so it also sets the flag. `wish_` is updated
// along with the state; otherwise the next edit of the text would start from the old selection.
void WaitlistEntryViewModel::setPreferredTherapist(std::optional<qint64> id) {
  wish_.selectedId = id;
  WaitlistEntryState next = state();
  next.preferredTherapistId = id;
  next.therapistChosenByHand = true;
  next.hint = waitlistTherapistHint(wish_.previousWish, id, next.therapists);
  emit(next);
}

// The texts come from the controllers, which are current even before the state has caught up; the
// other values come from the state.
WaitlistEntryValues WaitlistEntryViewModel::currentValues() const {
  return {availability_.text(), note_.text(), state().preferredTherapistId, state().urgency, state().validityDays};
}

// While loading there is no baseline yet, so nothing counts as changed. Outer blanks in the texts
// are ignored, as save() trims them anyway.
bool WaitlistEntryViewModel::hasUnsavedChanges() const {
  if (state().isLoading) return false;
  const WaitlistEntryValues now = currentValues();
  return now.availability.trimmed() != snapshot_.availability.trimmed() ||
         now.note.trimmed() != snapshot_.note.trimmed() || now.therapistId != snapshot_.therapistId ||
         now.urgency != snapshot_.urgency || now.validityDays != snapshot_.validityDays;
}

// A preferred therapist is shown alone, even when inactive; without a preference all active
// therapists are included. Preview hours and weekends both build on this list.
QList<TherapistWithDetails> WaitlistEntryViewModel::previewTherapists() const {
  QList<TherapistWithDetails> out;
  const std::optional<qint64> preferred = state().preferredTherapistId;
  for (const TherapistWithDetails& t : state().therapistsWithDetails) {
    if (preferred ? t.therapist.id == preferred : t.therapist.active) out << t;
  }
  return out;
}

bool WaitlistEntryViewModel::previewShowsWeekends() const {
  const DateTime local = now_().toLocal();
  return waitlistPreviewShowsWeekends(previewTherapists(), QDate(local.year(), local.month(), local.day()));
}

std::optional<QColor> WaitlistEntryViewModel::previewColour() const {
  const Therapist* t = therapistWithId(state().therapists, state().preferredTherapistId);
  if (!t) return std::nullopt;
  return finderTherapistColor(*t);
}

// Returns true only when the repository has confirmed the write. A refusal or a failed write gives
// false, while exceptions are passed on to saveAction(), which shows them.
QCoro::Task<bool> WaitlistEntryViewModel::save() {
  if (state().loadFailed) {
    toast().showError(page(), QStringLiteral("Speichern nicht möglich, das Laden ist fehlgeschlagen."), nullptr);
    co_return false;
  }
  // Keeps a second press from creating a second entry while the first save is still waiting.
  if (state().isSaving) co_return false;
  const std::shared_ptr<const WaitlistEntry> stored = state().entry;
  const std::optional<qint64> patient = stored ? std::optional<qint64>(stored->patientId) : patientId_;
  if (!patient) co_return false;
  QPointer<ui::ViewModelBase> self(this);
  WaitlistEntryState saving = state();
  saving.isSaving = true;
  emit(saving);
  // Uses `this`, so it may run only while the view model still exists; both calls come after a
  // check of `self`.
  const auto finish = [this] {
    WaitlistEntryState done = state();
    done.isSaving = false;
    emit(done);
  };
  bool ok = false;
  try {
    if (locator_.isRegistered<AiInputLogService>()) {
      // Launched and not awaited, so the save does not wait for the log to finish.
      ui::launch(locator_.get<AiInputLogService>()->log(QStringLiteral("waitlist"), availability_.text()), this);
    }
    const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();
    // Starts from a copy of the stored entry, so that fields this page does not edit, such as the
    // creation time and the slots, keep their values.
    WaitlistEntry entry = stored ? *stored : WaitlistEntry{};
    if (!stored) {
      entry.id.reset();
      entry.createdAt = now_().toLocal();
      entry.availabilitySlots = QStringLiteral("[]");
      entry.deleted = false;
    }
    entry.officeId = officeId;
    entry.patientId = *patient;
    entry.preferredTherapistId = state().preferredTherapistId;
    entry.urgency = state().urgency;
    entry.durationDays = std::clamp(state().validityDays, 1, 14);
    entry.appointmentMinutes = state().appointmentMinutes;
    entry.note = note_.text().trimmed();
    entry.availabilityText = availability_.text().trimmed();
    auto entities = locator_.get<EntityRepository>();
    // The local copy of a stored entry is written also when the page has
    // closed meanwhile.
    const std::shared_ptr<db::WaitlistEntryDao> entries =
        locator_.isRegistered<db::WaitlistEntryDao>() ? locator_.get<db::WaitlistEntryDao>() : nullptr;
    if (!stored) {
      const std::optional<WaitlistEntry> added = co_await entities->add(entry);
      // From here the save counts as successful; if only the local copy fails to be written, that
      // is logged and the result stays true.
      ok = added.has_value();
      if (added) {
        try {
          if (entries) entries->insertOrReplace(*added);
        } catch (...) {
          log(QStringLiteral("⚠️ Lokaler Warteeintrag nicht gespeichert: ") + errorText(std::current_exception()));
          // The stored entry comes back with the next synchronisation.
        }
      }
    } else {
      ok = co_await entities->update(entry);
    }
    if (!self) co_return ok;
    if (ok) {
      // The saved values become the new baseline, so that closing the page right after does not
      // ask about unsaved changes.
      snapshot_ = currentValues();
      toast().showInfo(page(), stored ? QStringLiteral("Gespeichert.") : QStringLiteral("Warteeintrag erstellt."),
                       std::nullopt);
    } else {
      toast().showError(page(), QStringLiteral("Speichern fehlgeschlagen."), nullptr);
    }
  } catch (...) {
    // Ends the saving state before passing the exception on; otherwise the save button would stay
    // disabled and every later save would be refused.
    if (self) finish();
    throw;
  }
  finish();
  co_return ok;
}

// Returns false without a message when there is no stored entry or it has no id.
QCoro::Task<bool> WaitlistEntryViewModel::remove() {
  const std::shared_ptr<const WaitlistEntry> stored = state().entry;
  if (!stored || !stored->id) co_return false;
  QPointer<ui::ViewModelBase> self(this);
  bool deleted = false;
  std::exception_ptr cause;
  try {
    deleted = co_await locator_.get<EntityRepository>()->softDelete<WaitlistEntry>(*stored->id);
  } catch (...) {
    // The exception is kept, so that a thrown failure and a plain false share the same error
    // message below.
    cause = std::current_exception();
  }
  if (!self) co_return deleted;
  if (deleted) {
    try {
      locator_.get<db::WaitlistEntryDao>()->deleteByIds({*stored->id});
    } catch (...) {
      log(QStringLiteral("⚠️ Lokaler Warteeintrag nicht gelöscht: ") + errorText(std::current_exception()));
      // The deletion arrives with the next synchronisation.
    }
    // Edits left in the form no longer matter once the entry is deleted; renewing the baseline
    // lets the page close without asking.
    snapshot_ = currentValues();
    toast().showInfo(page(), QStringLiteral("Warteeintrag gelöscht."), std::nullopt);
  } else {
    toast().showError(page(), QStringLiteral("Warteeintrag konnte nicht gelöscht werden."), cause);
  }
  co_return deleted;
}

// ---- page

WaitlistEntryView::WaitlistEntryView(ServiceLocator& locator, std::optional<qint64> patientId,
                                     std::optional<qint64> entryId, QWidget* parent, std::function<DateTime()> now)
    : ViewModelPageOf(parent) {
  // Builds only the frame: banner, head row, progress ring and an empty scroll area. The fields
  // follow in buildForm(), once the data is there.
  setObjectName(QStringLiteral("waitlist-entry"));
  build([&locator, patientId, entryId, now] {
    return std::make_unique<WaitlistEntryViewModel>(locator, patientId, entryId, now);
  });
  // The bar "Keine Verbindung: Offlinemodus" across the top while the
  // backend cannot be reached, as on the framed pages: this one writes too.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  offline_ = new ui::OfflineBanner(this);
  page->addWidget(offline_);
  offline_->followConnectivity();
  auto* outer = new QVBoxLayout();
  page->addLayout(outer, 1);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  auto* head = new QHBoxLayout();
  ui::IconButtonParams closeParams;
  closeParams.icon = ui::icons::close;
  closeParams.tooltip = QStringLiteral("Schließen");
  closeParams.onPressed = [this] { ui::closeCurrentRoute(this); };
  auto* closeButton = new ui::IconActionButton(closeParams, this);
  head->addWidget(closeButton);
  title_ = new QLabel(this);
  QFont f = title_->font();
  f = ui::scaledFont(f, 1.4);
  f.setWeight(QFont::DemiBold);
  title_->setFont(f);
  head->addWidget(title_, 1);
  ui::ButtonParams remove;
  remove.label = QStringLiteral("Löschen");
  remove.icon = ui::icons::deleteIcon;
  remove.onPressed = [this] { ui::launch(deleteAction(), this); };
  deleteButton_ = ui::makeOutlineButton(remove, this);
  deleteButton_->setObjectName(QStringLiteral("waitlist_entry_delete"));
  head->addWidget(deleteButton_);
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  save.onPressed = [this] { ui::launch(saveAction(), this); };
  saveButton_ = ui::makeFilledButton(save, this);
  saveButton_->setObjectName(QStringLiteral("waitlist_entry_save"));
  head->addWidget(saveButton_);
  // "Speichern" ends left of the window's caption controls at the top right.
  head->setContentsMargins(0, 0, shell::captionClearance(this, outer->contentsMargins().right()), 0);
  outer->addLayout(head);
  progress_ = new ui::CircularProgress(0, std::nullopt, 4, this);
  outer->addWidget(progress_, 0, Qt::AlignHCenter);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  form_ = new QWidget();
  // The layout belongs to `form_` through its parent; buildForm() fetches it from there and relies
  // on it being a QVBoxLayout.
  new QVBoxLayout(form_);
  scroll->setWidget(form_);
  outer->addWidget(scroll, 1);
  scroll_ = scroll;
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().hasUnsavedChanges(); });
}

WaitlistEntryView::~WaitlistEntryView() = default;

void WaitlistEntryView::close() {
  ui::closeEditorPage(this, onClose);
}

// The page closes only after a confirmed save; a false result leaves it open with the input, as
// save() has already shown its own message where it has one.
QCoro::Task<void> WaitlistEntryView::saveAction() {
  QPointer<WaitlistEntryView> self(this);
  bool stored = false;
  try {
    stored = co_await model().save();
  } catch (...) {
    // The save passes its failures on; here they become the message the
    // person sees instead of reaching the global handler unseen.
    if (self) model().toasts().showError(this, QStringLiteral("Speichern fehlgeschlagen."),
                                                      std::current_exception());
    co_return;
  }
  if (stored && self) close();
}

QCoro::Task<void> WaitlistEntryView::deleteAction() {
  QPointer<WaitlistEntryView> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Warteeintrag löschen?");
  params.message = QStringLiteral("Der Warteeintrag von ") +
                   (state().patient ? patientFullName(*state().patient) : QStringLiteral("diesem Patienten")) +
                   QStringLiteral(" wird gelöscht.");
  params.confirmLabel = QStringLiteral("Löschen");
  params.destructive = true;
  const auto answer = co_await ui::showAppDialog(this, std::move(params));
  // Only an explicit yes deletes: a dialog closed without an answer gives an empty optional and
  // counts as no.
  if (!self || answer != std::optional<bool>(true)) co_return;
  const bool deleted = co_await model().remove();
  if (deleted && self) close();
}

// Runs once, from the first render() after loading. The lambdas and fields refer to the view model
// and its controllers, so the model has to outlive them.
void WaitlistEntryView::buildForm() {
  auto* column = static_cast<QVBoxLayout*>(form_->layout());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  WaitlistEntryViewModel& m = model();

  auto* first = new QWidget(form_);
  auto* firstColumn = new QVBoxLayout(first);
  firstColumn->setContentsMargins(0, 0, 0, 0);
  ui::FormTextFieldParams availability;
  availability.label = QStringLiteral("Verfügbarkeit");
  availability.controller = &m.availabilityController();
  availability.hint = QStringLiteral("z. B. Jeden Mittwoch und Freitag ab 17 Uhr");
  availability.multiLine = true;
  availability.minLines = 1;
  availability.maxLines = 4;
  // The page's cards are teal: the fields, the chips and the choice write
  // in the light colour on them (the kit's dark ink vanished there).
  availability.textColor = ui::onPrimaryColor(this);
  auto* availabilityField = new ui::FormTextField(availability, first);
  availabilityField->setObjectName(QStringLiteral("waitlist_entry_availability"));
  firstColumn->addWidget(availabilityField);
  hint_ = new QLabel(first);
  hint_->setObjectName(QStringLiteral("waitlist_entry_hint"));
  hint_->setWordWrap(true);
  QPalette muted = hint_->palette();
  muted.setColor(QPalette::WindowText, ui::onPrimaryContainerOf(this));
  hint_->setPalette(muted);
  firstColumn->addWidget(hint_);
  ui::AppCardParams firstCard;
  // Read once at build time, which is enough because the patient is set only during the load.
  firstCard.title = state().patient ? patientFullName(*state().patient) : QStringLiteral("Patient");
  firstCard.subtitle = QStringLiteral("Wartet auf einen Termin");
  firstCard.titleIcon = ui::icons::person;
  firstCard.padding = QMargins(16, 12, 16, 16);
  column->addWidget(new ui::AppCard(firstCard, first, nullptr, form_));

  picker_ = new WaitlistSlotPicker([&m] { return m.now(); }, form_);
  column->addWidget(picker_);

  auto* second = new QWidget(form_);
  auto* secondColumn = new QVBoxLayout(second);
  secondColumn->setContentsMargins(0, 0, 0, 0);
  secondColumn->setSpacing(12);
  // The choices get their own container, so that rebuilding them leaves the note field, with its
  // cursor and focus, untouched.
  auto* rebuilt = new QWidget(second);
  choices_ = new QVBoxLayout(rebuilt);
  choices_->setContentsMargins(0, 0, 0, 0);
  choices_->setSpacing(12);
  secondColumn->addWidget(rebuilt);
  ui::FormTextFieldParams note;
  note.label = QStringLiteral("Notiz");
  note.controller = &m.noteController();
  note.multiLine = true;
  note.minLines = 1;
  note.maxLines = 3;
  note.textColor = ui::onPrimaryColor(this);
  auto* noteField = new ui::FormTextField(note, second);
  noteField->setObjectName(QStringLiteral("waitlist_entry_note"));
  secondColumn->addWidget(noteField);
  ui::AppCardParams secondCard;
  secondCard.padding = QMargins(16, 16, 16, 16);
  column->addWidget(new ui::AppCard(secondCard, second, nullptr, form_));
  column->addStretch(1);
  // Delayed until control returns to the event loop. The field is the timer's context object, so
  // nothing runs if it has been deleted by then.
  QTimer::singleShot(0, availabilityField, [availabilityField] { availabilityField->setFocus(); });
}

// Runs for the loading state too, when only the frame exists; `hint_`, `picker_` and `choices_`
// may be used only below the early return.
void WaitlistEntryView::render() {
  const WaitlistEntryState& st = state();
  title_->setText(st.entry ? QStringLiteral("Warteeintrag bearbeiten") : QStringLiteral("Neuer Warteeintrag"));
  deleteButton_->setVisible(bool(st.entry));
  saveButton_->setEnabled(!st.isSaving);
  progress_->setVisible(st.isLoading);
  scroll_->setVisible(!st.isLoading);
  if (st.isLoading) return;
  // `picker_` is set in buildForm(), so it also marks whether the form has been built.
  if (!picker_) buildForm();
  WaitlistEntryViewModel& m = model();
  hint_->setText(st.hint.value_or(QString()));
  hint_->setVisible(st.hint.has_value());

  // The second panel: rebuilt when its choices or values change.
  const QList<std::optional<qint64>> therapistChoices =
      m.hasSingleTherapist() ? QList<std::optional<qint64>>{}
                             : waitlistTherapistChoices(st.therapists, st.preferredTherapistId);
  // The key joins the offered ids and the current values. Choices none, 3 and 7 with 3 preferred,
  // urgency "high" and 7 days give "-,3,7,3,high,7". Typing that changes none of these leaves the
  // widgets as they are.
  QStringList keyParts;
  for (const auto& id : therapistChoices) keyParts << (id ? QString::number(*id) : QStringLiteral("-"));
  keyParts << QString::number(st.preferredTherapistId.value_or(-1)) << st.urgency << QString::number(st.validityDays);
  const QString key = keyParts.join(QLatin1Char(','));
  if (key != choicesKey_) {
    choicesKey_ = key;
    while (QLayoutItem* item = choices_->takeAt(0)) {
      // deleteLater() lets a handler that is still running in one of these widgets finish first.
      // The layout item itself belongs to the caller after takeAt() and is deleted at once.
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    QWidget* box = choices_->parentWidget();
    if (!therapistChoices.isEmpty()) {
      ui::SelectField<std::optional<qint64>>::Params p;
      p.options.label = QStringLiteral("Bevorzugter Therapeut");
      p.options.onDarkSurface = true;
      p.items = therapistChoices;
      // The outer optional says that a value is set, the inner one is empty for "Egal". This way
      // no preference is shown as a real choice and not as an unfilled field.
      p.value = std::optional<std::optional<qint64>>(std::in_place, st.preferredTherapistId);
      // The label function outlives this call, so it captures its own copy of the list instead of
      // the reference `st`.
      const QList<Therapist> therapists = st.therapists;
      p.itemLabel = [therapists](const std::optional<qint64>& id) { return waitlistTherapistChoiceLabel(id, therapists); };
      p.onChanged = [&m](std::optional<std::optional<qint64>> id) { m.setPreferredTherapist(id.value_or(std::nullopt)); };
      auto* select = new ui::SelectField<std::optional<qint64>>(p, box);
      select->setObjectName(QStringLiteral("waitlist_entry_therapist"));
      therapistField_ = select;
      choices_->addWidget(select);
    }
    auto* heading = new QLabel(QStringLiteral("Dringlichkeit"), box);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    choices_->addWidget(heading);
    auto* chips = new QWidget(box);
    urgencyRow_ = chips;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    const auto chip = [&](const QString& label, const QString& value) {
      auto* c = new ui::ChoiceChip(ui::ChoiceChip::Kind::filter, label, st.urgency == value, [&m, value] { m.setUrgency(value); },
                                   chips);
      c->setObjectName(QStringLiteral("waitlist_urgency_") + value);
      chipRow->addWidget(c);
    };
    chip(QStringLiteral("Normal"), QStringLiteral("normal"));
    chip(QStringLiteral("Hoch"), QStringLiteral("high"));
    chipRow->addStretch(1);
    choices_->addWidget(chips);
    ui::SelectField<int>::Params v;
    v.options.label = QStringLiteral("Gültig für (Tage, max. 14)");
    v.options.onDarkSurface = true;
    // The same range of 1 to 14 to which load() and save() clamp the validity.
    for (int d = 1; d <= 14; ++d) v.items << d;
    v.value = st.validityDays;
    v.itemLabel = [](const int& d) { return validityDaysLabel(d); };
    v.onChanged = [&m](std::optional<int> d) {
      if (d) m.setValidityDays(*d);
    };
    auto* validity = new ui::SelectField<int>(v, box);
    validity->setObjectName(QStringLiteral("waitlist_entry_validity"));
    validityField_ = validity;
    choices_->addWidget(validity);
  }

  // Passed on at every render, outside the key check, because the preview text can change while
  // the choices stay the same.
  WaitlistSlotPickerInput input;
  input.text = m.previewText();
  input.days = st.validityDays;
  const PreviewHours hours = m.previewHours();
  input.firstHour = hours.first;
  input.lastHour = hours.last;
  // Only a stored entry has a creation time to refer to; for a new one the field keeps its
  // default.
  if (st.entry) input.reference = st.entry->createdAt;
  input.showWeekends = m.previewShowsWeekends();
  input.colour = m.previewColour();
  picker_->setInput(input);
}

}  // namespace tolvane
