// Saving the master-data form: a new patient, or an update of the stored one.
#include "core/Log.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/EnumInfo.h"
#include "model/PreviousNames.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientDetailRules.h"
#include "mails/WaitingMailAddress.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/PersonalDataRules.h"

#include <QPointer>

namespace tolvane::patients {

namespace {

// Shared by the failed insert, the failed update and the exception path of savePatient, which each
// pass it through ui::withOfflineReason.
const QString kSaveFailed = QStringLiteral("Fehler beim Speichern. Bitte versuche es erneut.");

template <class E>
std::optional<QString> storedNameOf(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return enumName(*value);
}

// Accepts ASCII digits only: "80331" passes, "8033" and "8033a" do not. It decides whether a
// locality lookup is worth a call, not whether the form may be saved.
bool fiveDigits(const QString& zip) {
  if (zip.size() != 5) return false;
  return std::all_of(zip.begin(), zip.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

// The practice's only therapist stands in for a therapist not chosen on a
// new patient alone: a stored patient keeps the therapist it has (none
// included), since a practice with one therapist shows no choice to change it
// and a save must not write what nobody chose.
std::optional<qint64> PatientDetailViewModel::therapistToAssign() const {
  const auto& s = state();
  // The user's choice wins for new and stored patients alike; a chosen therapist without an id is
  // treated as no choice.
  if (s.selectedTherapist && s.selectedTherapist->id) return s.selectedTherapist->id;
  if (s.patient) return std::nullopt;
  QList<Therapist> live;
  for (const Therapist& t : s.therapists)
    if (!t.deleted) live << t;
  // With two or more live therapists nothing is guessed, and the new patient stays without one.
  if (live.size() == 1) return live.first().id;
  return std::nullopt;
}

// Builds the row to save. With a base, it starts from that row plus the pending settings and lays
// the form's fields over it, so columns the form does not show keep the base's values and do not
// appear as changes in savePatient. Without a base it starts from a blank patient and adds the
// defaults at the end.
Patient PatientDetailViewModel::patientFromForm(std::optional<qint64> therapistId, const std::optional<Patient>& base) const {
  const auto& s = state();
  Patient p;
  if (base) p = patientWithPendingSettings(*base, state().pendingSettings);
  const auto t = [this](PatientTextField f) { return text(f).trimmed(); };
  // A column the stored patient holds no value in stays without one while
  // its input is empty: an untouched form is no change.
  const auto column = [&t, stored = base.has_value()](PatientTextField f, const std::optional<QString>& before) {
    // An emptied input is different from one that was never filled: with "Am Markt" stored,
    // clearing the field gives an empty text and thus a change; with nothing stored it stays none.
    // A new patient gets an empty text for each blank input.
    const QString typed = t(f);
    if (stored && typed.isEmpty() && !before) return std::optional<QString>();
    return std::optional<QString>(typed);
  };
  p.firstName = t(PatientTextField::firstName);
  p.lastName = t(PatientTextField::lastName);
  p.title = storedNameOf(s.title);
  p.gender = storedNameOf(s.gender);
  p.birthDate = s.birthDate;
  // `p` still holds the base's value when it is passed as `before`, so each column has to be read
  // before it is overwritten.
  p.street = column(PatientTextField::street, p.street);
  p.houseNumber = column(PatientTextField::houseNumber, p.houseNumber);
  p.zip = column(PatientTextField::zip, p.zip);
  p.city = column(PatientTextField::city, p.city);
  p.phoneNumber = column(PatientTextField::phoneNumber, p.phoneNumber);
  p.email = column(PatientTextField::email, p.email);
  p.notes = column(PatientTextField::notes, p.notes);
  p.doctor = column(PatientTextField::doctor, p.doctor);
  p.insuranceType = storedNameOf(s.insuranceType);
  p.insuranceCompany = column(PatientTextField::insuranceCompany, p.insuranceCompany);
  p.insuranceNumber = column(PatientTextField::insuranceNumber, p.insuranceNumber);
  p.beihilfe = s.beihilfe;
  p.coPaymentExempt = s.coPaymentExempt;
  p.coPaymentExemptUntil = s.coPaymentExemptUntil;
  p.insuredPerson = column(PatientTextField::insuredPerson, p.insuredPerson);
  p.availability = column(PatientTextField::availability, p.availability);
  p.therapistId = therapistId;
  // The defaults are for new patients alone; on a stored one they would overwrite the choices made
  // in the settings sheet.
  if (!base) {
    if (sources_.currentOfficeId)
      if (const auto office = sources_.currentOfficeId()) p.officeId = *office;
    p.birthdayGreetingsEnabled = p.appointmentRemindersEnabled = p.reviewRequestsEnabled = p.recallEmailsEnabled =
        p.newsletterEnabled = true;
    p.postalDispatch = p.deceased = p.deleted = false;
  }
  return p;
}

// Tells after a failed write whether a vanished therapist may be the cause. If so, it takes over
// the therapist list, clears the selection, informs the user and returns true, which lets
// savePatient try once more. False leaves the state untouched, and the caller reports the failure.
bool PatientDetailViewModel::dropVanishedTherapist(std::optional<qint64> therapistId) {
  if (!therapistId) return false;
  // The list is loaded anew where possible, since the one in the state may still show a therapist
  // deleted in the meantime.
  const QList<Therapist> therapists = sources_.loadTherapists ? sources_.loadTherapists() : state().therapists;
  for (const Therapist& t : therapists)
    if (t.id == therapistId && !t.deleted) return false;
  auto s = current();
  s.therapists = therapists;
  s.selectedTherapist.reset();
  publish(std::move(s));
  toast().showInfo(page(), QStringLiteral("Der zugeordnete Therapeut existiert nicht mehr — Patient wird ohne "
                                          "Zuordnung gespeichert."));
  return true;
}

QCoro::Task<void> PatientDetailViewModel::editOrSave() {
  if (!state().patientEditMode) {
    startEditing();
    co_return;
  }
  // A second press during a running save does nothing.
  if (state().saving) co_return;
  co_await saveGuarded();
}

// Wraps savePatient in the `saving` flag. The flag is set before the first suspension, so a call
// arriving while the save waits returns at the check above it.
QCoro::Task<void> PatientDetailViewModel::saveGuarded() {
  if (state().saving) co_return;
  update([](PatientDetailState& s) { s.saving = true; });
  QPointer<PatientDetailViewModel> self(this);
  std::exception_ptr failure;
  try {
    co_await savePatient();
  } catch (...) {
    // Kept instead of thrown on at once, so that the flag is cleared first; left set, it would
    // block every later save.
    failure = std::current_exception();
  }
  // The view model can be destroyed while the save is suspended. Its members must not be touched
  // then, and a kept exception is dropped.
  if (!self) co_return;
  update([](PatientDetailState& s) { s.saving = false; });
  if (failure) std::rethrow_exception(failure);
}

// Checks the form, builds the row, looks up the locality and then either inserts the patient or
// sends the changed columns. `retriedWithoutTherapist` is true on the second run after
// dropVanishedTherapist and limits the retry to one. Every co_await is followed by a check of
// `self` before members are used again.
QCoro::Task<void> PatientDetailViewModel::savePatient(bool retriedWithoutTherapist) {
  QPointer<PatientDetailViewModel> self(this);
  // Held for the whole save: the state may get another patient during a wait, and this pointer
  // keeps the row the save began with alive.
  const std::shared_ptr<const PatientWithDetails> stored = state().patient;
  // Only a new patient must have a phone number or an e-mail address; a stored one without either
  // can still be saved.
  if (!stored && text(PatientTextField::phoneNumber).trimmed().isEmpty() &&
      text(PatientTextField::email).trimmed().isEmpty()) {
    toast().showWarning(page(), QStringLiteral("Bitte E-Mail oder Telefonnummer angeben."));
    co_return;
  }
  // The rules of every form that takes a patient's data: no patient without
  // a last name, no postal code, e-mail address, phone number or statutory
  // insurance number that is none.
  const std::optional<QString> refused = ui::personalDataMessage(
      {.lastName = text(PatientTextField::lastName),
       .zip = text(PatientTextField::zip),
       .email = text(PatientTextField::email),
       .phone = text(PatientTextField::phoneNumber),
       .insuranceNumber = text(PatientTextField::insuranceNumber),
       .statutory = state().insuranceType == InsuranceType::law});
  if (refused) {
    toast().showWarning(page(), *refused);
    co_return;
  }
  const std::optional<qint64> therapistId = therapistToAssign();
  // The form's changes are those against the row it was filled from: the
  // stored row may have moved on since (another device saved it), and what
  // this form did not change must not be written back over that.
  std::optional<Patient> base;
  // The row the form was filled from counts only while it belongs to the same patient; otherwise
  // the stored row is the base.
  if (stored) base = formBase_ && formBase_->id == stored->patient.id ? *formBase_ : stored->patient;
  Patient built = patientFromForm(therapistId, base);
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  // Runs before the comparison with the base, so that an entry added here is among the changed
  // columns.
  if (base) built = appendPreviousNameEntry(built, *base, now);
  const QString zip = built.zip.value_or(QString()).trimmed();
  // The lookup runs for a new patient, a changed postal code or a missing locality. With 80331 and
  // "München" stored, saving 80331 again asks nothing, while 80333 does.
  const bool lookUp = fiveDigits(zip) && (!base || base->zip.value_or(QString()).trimmed() != zip ||
                                          base->location.value_or(QString()).trimmed().isEmpty());
  if (lookUp && sources_.lookupLocality) {
    std::optional<QString> locality;
    try {
      std::optional<Patient> previous = base;
      locality = co_await sources_.lookupLocality(std::move(previous), zip);
    } catch (...) {
      locality.reset();  // a failed lookup never stops the save
    }
    if (!self) co_return;
    if (locality && !locality->trimmed().isEmpty()) built.location = locality->trimmed();
  }
  try {
    if (!stored) {
      std::optional<Patient> added;
      // Without an `addPatient` source `added` stays empty, which is handled like a failed insert.
      if (sources_.addPatient) added = co_await sources_.addPatient(built);
      if (!self) co_return;
      if (!added) {
        if (!retriedWithoutTherapist && dropVanishedTherapist(therapistId)) {
          co_await savePatient(true);
          co_return;
        }
        toast().showError(page(), ui::withOfflineReason(kSaveFailed));
        co_return;
      }
      // The draft goes only after the insert succeeded, so a failed save leaves it in place.
      dropDraft(std::nullopt);
      auto saved = std::make_shared<PatientWithDetails>();
      // Takes the returned row rather than `built`, so the page goes on with the patient as it was
      // stored.
      saved->patient = *added;
      saved->therapist = state().selectedTherapist;
      {
        Batch batch(*this);
        auto s = current();
        s.patientEditMode = false;
        s.highlightMissingFields = false;
        publish(std::move(s));
        adoptSavedPatient(saved);
      }
      selectTab(0);
      ui::showToastNamingPerson(toast(), page(), ui::NamedToastKind::info, QStringLiteral("Patient erfolgreich gespeichert: %1"),
                                patientFullName(*added));
      // Scan and slot are moved out of their members, so a later save cannot use them a second
      // time.
      std::optional<Json> scan = std::exchange(prescriptionScanData_, std::nullopt);
      // A slot handed over by the wizard comes first: it is booked, and afterNewPatient is not
      // called.
      if (const auto slot = std::exchange(handedSlot_, std::nullopt); slot && sources_.bookHandedSlot) {
        sources_.bookHandedSlot(saved, slot->first, slot->second);
        co_return;
      }
      if (sources_.afterNewPatient) sources_.afterNewPatient(saved, std::move(scan));
      co_return;
    }
    // Only columns that differ from the base are sent. If another device changed the phone number
    // while this form changed the street, the street alone is written and the new number survives.
    const Json changed = changedColumns(base->toJson(false), built.toJson(false));
    // Without changes nothing is written, yet editing ends, and the form is filled again from the
    // row the page holds now.
    if (changed.empty()) {
      auto s = current();
      s.patientEditMode = false;
      s.highlightMissingFields = false;
      publish(std::move(s));
      if (state().patient) fillFromPatient(*state().patient);
      toast().showInfo(page(), QStringLiteral("Keine Änderungen zum Speichern."));
      co_return;
    }
    const qint64 id = *stored->patient.id;
    const bool ok = sources_.updatePatientFields ? co_await sources_.updatePatientFields(id, changed) : false;
    if (!self) co_return;
    if (!ok) {
      // The second run reads the state again. The selection is empty by then, and
      // therapistToAssign gives none for a stored patient.
      if (!retriedWithoutTherapist && dropVanishedTherapist(therapistId)) {
        co_await savePatient(true);
        co_return;
      }
      toast().showError(page(), ui::withOfflineReason(kSaveFailed));
      co_return;
    }
    // The row as it is now: the backend's answer, which the write mirrored
    // into the local table; else the latest row this page holds with this
    // form's changes.
    std::optional<Patient> fresh = sources_.readPatientLocally ? sources_.readPatientLocally(id) : std::nullopt;
    if (fresh) {
      built = *fresh;
    } else {
      // Starts from the page's latest row, not from the base, so changes that arrived during the
      // save are kept; the changed columns are then laid over it, nulls included.
      Json merged = (state().patient ? state().patient->patient : stored->patient).toJson(false);
      for (auto it = changed.begin(); it != changed.end(); ++it) merged[it.key()] = it.value();
      built = Patient::fromJson(merged);
      if (sources_.storePatientLocally) sources_.storePatientLocally(built);
    }
    auto s = current();
    // The settings were part of the write through patientFromForm. They are cleared only here, so
    // a failed save keeps them for the next attempt.
    s.pendingSettings = Json::object();
    s.patient = std::make_shared<const PatientWithDetails>(stored->copyWith(built, s.selectedTherapist));
    // Without a selection the therapist is removed explicitly, so the page cannot go on showing
    // the former one. The state's patient is const, hence the copy.
    if (!s.selectedTherapist) {
      auto copy = std::make_shared<PatientWithDetails>(*s.patient);
      copy->therapist.reset();
      s.patient = copy;
    }
    s.patientEditMode = false;
    s.highlightMissingFields = false;
    publish(std::move(s));
    // Must follow publish, since it reads the patient just put into the state; it also gives the
    // form its saved values.
    fillFromPatient(*state().patient);
    log(QStringLiteral("Patient updated"));
    ui::showToastNamingPerson(toast(), page(), ui::NamedToastKind::info, QStringLiteral("Patient erfolgreich aktualisiert: %1"),
                              patientFullName(built));
    const QString address = built.email.value_or(QString()).trimmed();
    // Compared with the row the page held when the save began; a change of upper or lower case
    // alone is no new address.
    const bool readdressed =
        address.compare(stored->patient.email.value_or(QString()).trimmed(), Qt::CaseInsensitive) != 0;
    if (readdressed && !address.isEmpty() && built.id && sources_.waitingMails)
      co_await mails::offerAddressToWaitingMails(page(), *sources_.waitingMails, *built.id,
                                                      patientFullName(built), address);
  } catch (...) {
    if (self) toast().showError(page(), ui::withOfflineReason(kSaveFailed, std::current_exception()));
  }
}

void PatientDetailViewModel::showWarning(const QString& text) { toast().showWarning(page(), text); }
void PatientDetailViewModel::showInfo(const QString& text) { toast().showInfo(page(), text); }
void PatientDetailViewModel::showErrorToast(const QString& text) { toast().showError(page(), text); }

QCoro::Task<void> PatientDetailViewModel::deletePatient() {
  const std::optional<qint64> id = patientId();
  if (!id) co_return;
  QPointer<PatientDetailViewModel> self(this);
  bool ok = false;
  // An exception and a missing source both count as a failed deletion and end in the error message
  // below.
  try {
    ok = sources_.softDeletePatient ? co_await sources_.softDeletePatient(*id) : false;
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  if (ok) {
    // Only a successful deletion drops the draft; after a failure the user's input is still there.
    dropDraft(*id);
    // The list feed drops the row now; the page keeps a copy marked deleted,
    // so that a later save of its form does not bring the patient back.
    if (const auto shown = state().patient; shown && shown->patient.id == id) {
      auto marked = std::make_shared<PatientWithDetails>(*shown);
      marked->patient.deleted = true;
      auto s = current();
      s.patient = std::move(marked);
      publish(std::move(s));
    }
    toast().showInfo(page(), QStringLiteral("Patient erfolgreich gelöscht."));
  } else {
    toast().showError(page(), QStringLiteral("Fehler beim Löschen des Patienten. Bitte versuche es erneut."));
  }
}

}  // namespace tolvane::patients
