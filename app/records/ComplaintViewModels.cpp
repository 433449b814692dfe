/*
 * Feeds two complaint pages from a bundle of callable sources that complaintSourcesFrom builds out
 * of the service locator. ComplaintsViewModel subscribes to four streams in its constructor and
 * folds three of them into its state; toggling and deleting only write and show a toast, and the
 * lists change when the complaint stream next delivers. CreateComplaintViewModel gathers input
 * through setInput, which copies the state, changes the copy and emits it, until save hands it on.
 * Both view models check that they still exist after a co_await, since a page can close while a
 * write is running.
 */
#include "records/ComplaintViewModels.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/GermanGenitive.h"
#include "ui/feedback/Toast.h"

#include <algorithm>
#include <cmath>

namespace tolvane::records {

// Filters afresh on each call and keeps the stream's order. The two tests are opposites, so open
// and completed together hold each complaint exactly once.
QList<PainArea> ComplaintsState::open() const {
  QList<PainArea> out;
  for (const PainArea& c : complaints)
    if (!c.isCompleted) out << c;
  return out;
}

QList<PainArea> ComplaintsState::completed() const {
  QList<PainArea> out;
  for (const PainArea& c : complaints)
    if (c.isCompleted) out << c;
  return out;
}

std::size_t ComplaintInput::hash() const {
  std::size_t h = qHash(strokes.size());
  // An empty point, the separator between strokes, counts as 7. The factor 31 makes the order of
  // points matter, and the shift of y makes (3, 5) mix differently from (5, 3).
  for (const StrokePoint& p : strokes) h = h * 31 + (p ? qHash(p->x()) ^ (qHash(p->y()) << 1) : 7u);
  // Joining with U+0001 keeps the list's boundaries in the hash: "ab", "c" and "a", "bc" give
  // different texts. A field added to ComplaintInput joins operator== by itself but has to be
  // added here by hand.
  return h ^ qHash(complaintDuration) ^ (std::size_t(painLevel) << 3) ^ qHash(painCharacters.join(QChar(1))) ^
         (operated ? 1231u : 1237u);
}

QString complaintsPageTitle(const PatientWithDetails* patient) {
  if (!patient) return QStringLiteral("Beschwerden");
  // An empty first or last name would leave a space at one end; trimming lets the genitive be
  // formed on the name itself.
  const QString name = (patient->patient.firstName + QLatin1Char(' ') + patient->patient.lastName).trimmed();
  return germanGenitive(name) + QStringLiteral(" Beschwerden");
}

std::optional<shell::TherapistDetailRouteArgs> assignedTherapistRoute(const ComplaintsState& state,
                                                                  const TherapistItems& therapists) {
  if (!state.patient || !state.patient->patient.therapistId) return std::nullopt;
  const qint64 id = *state.patient->patient.therapistId;
  shell::TherapistDetailRouteArgs args;
  bool found = false;
  // The loop goes on after a match because existingTherapists takes the whole list, not just the
  // entries up to the hit. Null entries are left out. If two entries shared the id, the later one
  // would become args.therapist.
  for (const auto& t : therapists) {
    if (!t) continue;
    args.existingTherapists.append(t);
    if (t->therapist.id == id) {
      args.therapist = t;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return args;
}

// The locator is asked once, here, so a service registered later is not picked up. Each closure
// keeps a weak_ptr and locks it per call, so the sources do not keep a service alive; once it is
// gone they answer with a default stream, false, an error or no id.
ComplaintSources complaintSourcesFrom(ServiceLocator& locator) {
  ComplaintSources s;
  std::weak_ptr<ComplaintService> service;
  if (locator.isRegistered<ComplaintService>()) service = locator.get<ComplaintService>();
  s.watchComplaints = [service](qint64 patientId) {
    if (const auto svc = service.lock()) return svc->watchPatientComplaints(patientId);
    return Stream<QList<PainArea>>();
  };
  std::weak_ptr<PatientRepository> patients;
  if (locator.isRegistered<PatientRepository>()) patients = locator.get<PatientRepository>();
  s.watchPatient = [patients](qint64 patientId) {
    if (const auto repo = patients.lock()) return repo->watchPatientWithDetails(patientId);
    return Stream<std::optional<PatientWithDetails>>();
  };
  std::weak_ptr<TherapistRepository> therapists;
  if (locator.isRegistered<TherapistRepository>()) therapists = locator.get<TherapistRepository>();
  s.watchTherapists = [therapists] {
    if (const auto repo = therapists.lock()) return repo->watchTherapists();
    return Stream<TherapistItems>();
  };
  std::weak_ptr<EntityRepository> entities;
  if (locator.isRegistered<EntityRepository>()) entities = locator.get<EntityRepository>();
  s.watchSingleTherapistMode = [entities] {
    // Single mode means exactly one therapist in the list: none gives false, one gives true, two
    // give false.
    if (const auto repo = entities.lock())
      return repo->watchAll<Therapist>().map([](const QList<Therapist>& all) { return all.size() == 1; });
    return Stream<bool>();
  };
  // A coroutine lambda reaches its captures through the closure object, which its frame does not
  // copy, so the closure has to live until the task ends. That is why the three writers go through
  // ownedCoroutine while the plain lambdas do not.
  s.setCompleted = ownedCoroutine([service](qint64 id, bool completed) -> QCoro::Task<bool> {
    // The locked pointer is a local of the coroutine, so the service stays alive until the awaited
    // write has finished.
    const auto svc = service.lock();
    if (!svc) co_return false;
    QCoro::Task<bool> writing = svc->setCompleted(id, completed);
    co_return co_await std::move(writing);
  });
  s.softDelete = ownedCoroutine([service](qint64 id) -> QCoro::Task<bool> {
    const auto svc = service.lock();
    if (!svc) co_return false;
    QCoro::Task<bool> writing = svc->softDelete(id);
    co_return co_await std::move(writing);
  });
  s.create = ownedCoroutine([service](NewComplaint complaint) -> QCoro::Task<Result<PainArea>> {
    const auto svc = service.lock();
    if (!svc) {
      // Returned as a failed Result instead of thrown, so save sees it through the same test as a
      // failed insert.
      Error missing{ErrorKind::internal, QStringLiteral("no complaint service")};
      co_return missing;
    }
    QCoro::Task<Result<PainArea>> creating = svc->createComplaint(std::move(complaint));
    co_return co_await std::move(creating);
  });
  std::weak_ptr<OfficeService> office;
  if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>();
  s.currentOfficeId = [office]() -> std::optional<qint64> {
    if (const auto o = office.lock()) return o->currentOfficeId();
    return std::nullopt;
  };
  return s;
}

ComplaintsViewModel::ComplaintsViewModel(qint64 patientId, ComplaintSources sources, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(ComplaintsState{patientId, {}, nullptr, false}, std::move(toast)),
      sources_(std::move(sources)) {
  // Stream errors keep the last lists; the page has nothing better to show.
  const auto ignore = [](std::exception_ptr) {};
  // Each handler copies the current state and replaces one field, so the streams may deliver in
  // any order without undoing one another. A source left unset is skipped, because calling an
  // empty std::function throws.
  if (sources_.watchComplaints)
    listen<QList<PainArea>>(sources_.watchComplaints(patientId), [this](const QList<PainArea>& rows) {
      ComplaintsState next = state();
      next.complaints = rows;
      emit(std::move(next));
    }, ignore);
  if (sources_.watchPatient)
    listen<std::optional<PatientWithDetails>>(sources_.watchPatient(patientId),
                                              [this](const std::optional<PatientWithDetails>& patient) {
                                                ComplaintsState next = state();
                                                // Copies of the state share this one record by
                                                // pointer. An empty optional becomes null, which
                                                // readers cannot tell from a patient not yet loaded.
                                                next.patient = patient ? std::make_shared<const PatientWithDetails>(*patient)
                                                                       : nullptr;
                                                emit(std::move(next));
                                              },
                                              ignore);
  if (sources_.watchSingleTherapistMode)
    listen<bool>(sources_.watchSingleTherapistMode(), [this](const bool& single) {
      ComplaintsState next = state();
      next.singleTherapistMode = single;
      emit(std::move(next));
    }, ignore);
  if (sources_.watchTherapists)
    listen<TherapistItems>(sources_.watchTherapists(), [this](const TherapistItems& therapists) {
      // Stored without an emit, so a new therapist list causes no state change.
      therapists_ = therapists;
    }, ignore);
}

// The complaint is taken by value: the coroutine may resume after the list it came from has been
// replaced, and a reference would then dangle.
QCoro::Task<void> ComplaintsViewModel::toggleComplaintCompleted(PainArea complaint) {
  if (!complaint.id || !sources_.setCompleted) co_return;
  QPointer<ComplaintsViewModel> self(this);
  const bool target = !complaint.isCompleted;
  QCoro::Task<bool> writing = sources_.setCompleted(*complaint.id, target);
  const bool ok = co_await std::move(writing);
  // self is tested first, because isDisposed reads this object and the object may have been
  // destroyed during the write. In either case neither the toast nor the page may be touched any
  // more.
  if (!self || isDisposed()) co_return;
  if (ok)
    toast().showInfo(page(), target ? QStringLiteral("Beschwerde abgeschlossen.")
                                    : QStringLiteral("Beschwerde wieder aktiviert."));
  else
    toast().showError(page(), QStringLiteral("Beschwerde konnte nicht aktualisiert werden."));
}

// Follows the same course as toggleComplaintCompleted. The list is not edited here, so a failed
// write leaves nothing to roll back.
QCoro::Task<void> ComplaintsViewModel::deleteComplaint(PainArea complaint) {
  if (!complaint.id || !sources_.softDelete) co_return;
  QPointer<ComplaintsViewModel> self(this);
  QCoro::Task<bool> writing = sources_.softDelete(*complaint.id);
  const bool ok = co_await std::move(writing);
  if (!self || isDisposed()) co_return;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Beschwerde gelöscht."));
  else
    toast().showError(page(), QStringLiteral("Beschwerde konnte nicht gelöscht werden."));
}

// A choice passed to setDuration is written by save as this very text, not as an index, so
// rewording an entry also changes what is stored from then on.
const QStringList& complaintDurationChoices() {
  static const QStringList choices{
      QStringLiteral("< 1 Woche"), QStringLiteral("1–4 Wochen"), QStringLiteral("1–3 Monate"),
      QStringLiteral("3–12 Monate"), QStringLiteral("1–3 Jahre"), QStringLiteral("3–5 Jahre"),
      QStringLiteral("5–8 Jahre"), QStringLiteral("> 8 Jahre")};
  return choices;
}

// togglePainCharacter compares by exact text, so the entries have to be distinct.
const QStringList& painCharacterChoices() {
  static const QStringList choices{QStringLiteral("stechend"), QStringLiteral("ziehend"), QStringLiteral("brennend"),
                                   QStringLiteral("dumpf"), QStringLiteral("drückend"), QStringLiteral("pochend")};
  return choices;
}

CreateComplaintViewModel::CreateComplaintViewModel(qint64 patientId, ComplaintSources sources,
                                           std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(CreateComplaintState{}, std::move(toast)), patientId_(patientId), sources_(std::move(sources)) {
  // The controller owns the text and the state only mirrors it; hasUnsavedChanges and save read
  // the controller directly.
  connect(&description_, &ui::TextController::changed, this, [this] {
    CreateComplaintState next = state();
    next.description = description_.text();
    emit(std::move(next));
  });
}

// The path of every input setter. The change runs before this returns, which is why the setters'
// lambdas may capture their arguments by reference.
void CreateComplaintViewModel::setInput(const std::function<void(ComplaintInput&)>& change) {
  CreateComplaintState next = state();
  change(next.input);
  emit(std::move(next));
}

void CreateComplaintViewModel::addPoint(const StrokePoint& point) {
  setInput([&point](ComplaintInput& in) { in.strokes.append(point); });
}

void CreateComplaintViewModel::clearDrawing() {
  setInput([](ComplaintInput& in) { in.strokes.clear(); });
}

// No choice is kept as an empty string, which hasUnsavedChanges reads as untouched.
void CreateComplaintViewModel::setDuration(const std::optional<QString>& duration) {
  setInput([&duration](ComplaintInput& in) { in.complaintDuration = duration.value_or(QString()); });
}

void CreateComplaintViewModel::setPainLevel(double level) {
  // For example, 4.5 is kept as 5 and 4.4 as 4, so nearby slider positions give equal inputs.
  setInput([level](ComplaintInput& in) { in.painLevel = int(std::lround(level)); });
}

void CreateComplaintViewModel::togglePainCharacter(const QString& character) {
  setInput([&character](ComplaintInput& in) {
    // Appending only when absent keeps each value in the list at most once. Switching one off and
    // on again moves it to the end.
    if (in.painCharacters.contains(character))
      in.painCharacters.removeAll(character);
    else
      in.painCharacters.append(character);
  });
}

void CreateComplaintViewModel::setOperated(bool operated) {
  setInput([operated](ComplaintInput& in) { in.operated = operated; });
}

bool CreateComplaintViewModel::hasUnsavedChanges() const {
  // Once stored nothing is left to lose: the page closes without the question.
  if (saved_) return false;
  const ComplaintInput& in = state().input;
  // The 5 is the initial painLevel of ComplaintInput and has to change together with it. A level
  // moved to 7 and back to 5 counts as unchanged.
  if (!description_.text().trimmed().isEmpty() || !in.strokes.isEmpty() || !in.complaintDuration.isEmpty() ||
      in.painLevel != 5 || !in.painCharacters.isEmpty())
    return true;
  return in.operated;
}

QCoro::Task<bool> CreateComplaintViewModel::save() {
  // isSaving doubles as a lock: a second call while the first write is suspended ends here and
  // creates no second complaint.
  if (state().isSaving) co_return false;
  const QString text = description_.text().trimmed();
  // A copy, not a reference, because setSaving replaces the state this is read from.
  const ComplaintInput input = state().input;
  // Separators are empty points, so a drawing made only of them counts as no mark, while a single
  // real point is enough.
  const bool anyMark = std::any_of(input.strokes.begin(), input.strokes.end(), [](const StrokePoint& p) { return bool(p); });
  if (text.isEmpty() && !anyMark) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte Beschreibung oder Beschwerde angeben."));
    co_return false;
  }
  QPointer<CreateComplaintViewModel> self(this);
  // Captures this directly, so it may run only before the co_await or after the check of self.
  const auto setSaving = [this](bool saving) {
    CreateComplaintState next = state();
    next.isSaving = saving;
    emit(std::move(next));
  };
  setSaving(true);
  bool failed = false;
  try {
    NewComplaint complaint;
    complaint.complaintDuration = input.complaintDuration;
    complaint.description = text;
    // Zero stands for no office: an unset source, a missing id and an id of 0 all end in the throw
    // below.
    complaint.officeId = sources_.currentOfficeId ? sources_.currentOfficeId().value_or(0) : 0;
    complaint.painCharacter = input.painCharacters;
    complaint.painLevel = input.painLevel;
    complaint.patientId = patientId_;
    complaint.data = drawingJson(input.strokes);
    complaint.operated = input.operated;
    if (complaint.officeId == 0 || !sources_.create) throw std::runtime_error("no current practice");
    QCoro::Task<Result<PainArea>> creating = sources_.create(std::move(complaint));
    const Result<PainArea> stored = co_await std::move(creating);
    failed = !stored;
  } catch (...) {
    // Only a flag is set here, since the lifetime check has to come before any toast or state
    // change.
    failed = true;
  }
  // With the page gone nothing is shown, but the caller still learns how the write ended.
  if (!self || isDisposed()) co_return !failed;
  if (failed) {
    toast().showError(page(), QStringLiteral("Speichern fehlgeschlagen."));
    // Releases the lock so the user can try again. After a success isSaving stays true, and a
    // further save is refused.
    setSaving(false);
    co_return false;
  }
  // Set before returning, since the input is still in the state and hasUnsavedChanges would
  // otherwise answer true while the page closes.
  saved_ = true;
  toast().showInfo(page(), QStringLiteral("Beschwerde gespeichert."));
  co_return true;
}

}  // namespace tolvane::records
