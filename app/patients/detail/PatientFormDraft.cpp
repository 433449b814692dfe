// The master-data form's unsaved edits, kept on this device while the form
// is edited: a killed program loses nothing, the page opened again for the
// same patient takes them back. Only what the user changed against the
// values the form was filled with is kept, so that taking it back over a row
// another device changed meanwhile brings back the user's edits alone.
#include "core/Json.h"
#include "core/Log.h"
#include "db/EditorDraftStore.h"
#include "model/EnumInfo.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Toast.h"

namespace tolvane::patients {

namespace {

// The text fields by their columns, in PatientTextField's order.
constexpr std::array<const char*, kPatientTextFieldCount> kTextColumns = {
    "first_name", "last_name",    "phone_number",      "email",            "zip",            "city",  "street",
    "house_number", "doctor",     "availability",      "insurance_company", "insurance_number", "insured_person",
    "notes"};

// An unset choice becomes JSON null instead of being left out, so that clearing one counts as a
// change in keepDraft() and is cleared again by applyFormValues().
template <class E>
Json nameOrNull(const std::optional<E>& value) {
  return value ? Json(toStd(enumName(*value))) : Json();
}

// Anything that is not a string, null included, reads as unset; this is the way back for the nulls
// that nameOrNull() writes.
std::optional<QString> textOrNone(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

std::optional<DateTime> dateOrNone(const Json& value) {
  const std::optional<QString> text = textOrNone(value);
  if (!text) return std::nullopt;
  try {
    return DateTime::parse(*text);
  } catch (...) {
    return std::nullopt;  // a kept value this build cannot read stays out
  }
}

}  // namespace

std::shared_ptr<db::EditorDraftStore> patientFormDrafts(std::weak_ptr<db::AppDatabase> database) {
  return std::make_shared<db::EditorDraftStore>(std::move(database), QStringLiteral("patient_form_unsaved"),
                                                QStringLiteral("PatientForm"));
}

// Each call writes the same set of keys, with null for an unset value. keepDraft() relies on this:
// it walks these keys and compares them one by one with draftBase_, so a form field missing here
// would not be kept.
Json PatientDetailViewModel::formValues() const {
  Json values = Json::object();
  for (int i = 0; i < kPatientTextFieldCount; ++i) values[kTextColumns[size_t(i)]] = toStd(text(PatientTextField(i)));
  const PatientDetailState& s = state();
  values["title"] = nameOrNull(s.title);
  values["gender"] = nameOrNull(s.gender);
  values["insurance_type"] = nameOrNull(s.insuranceType);
  values["birth_date"] = s.birthDate ? Json(toStd(s.birthDate->toIso8601String())) : Json();
  values["beihilfe"] = s.beihilfe;
  values["co_payment_exempt"] = s.coPaymentExempt;
  values["co_payment_exempt_until"] =
      s.coPaymentExemptUntil ? Json(toStd(s.coPaymentExemptUntil->toIso8601String())) : Json();
  values["therapist_id"] = s.selectedTherapist && s.selectedTherapist->id ? Json(*s.selectedTherapist->id) : Json();
  return values;
}

// Takes a partial object: a missing key leaves its field as it stands, while null clears an
// optional one. An object holding just title as null empties the title and leaves gender, dates
// and texts untouched. A value of the wrong type is skipped for the texts and the two yes/no
// fields.
void PatientDetailViewModel::applyFormValues(const Json& values) {
  Batch batch(*this);
  for (int i = 0; i < kPatientTextFieldCount; ++i) {
    const auto it = values.find(kTextColumns[size_t(i)]);
    if (it != values.end() && it->is_string()) controller(PatientTextField(i)).setText(fromStd(it->get<std::string>()));
  }
  // Copied after the texts are set: they go through their controllers, and an older copy would
  // overwrite any state that changes on the way.
  auto s = current();
  if (values.contains("title")) s.title = titleTypeFromStored(textOrNone(values["title"]));
  if (values.contains("gender")) s.gender = genderTypeFromStored(textOrNone(values["gender"]));
  if (values.contains("insurance_type")) s.insuranceType = insuranceTypeFromStored(textOrNone(values["insurance_type"]));
  if (values.contains("birth_date")) s.birthDate = dateOrNone(values["birth_date"]);
  if (values.contains("beihilfe") && values["beihilfe"].is_boolean()) s.beihilfe = values["beihilfe"].get<bool>();
  if (values.contains("co_payment_exempt") && values["co_payment_exempt"].is_boolean())
    s.coPaymentExempt = values["co_payment_exempt"].get<bool>();
  if (values.contains("co_payment_exempt_until")) s.coPaymentExemptUntil = dateOrNone(values["co_payment_exempt_until"]);
  if (values.contains("therapist_id")) {
    s.selectedTherapist.reset();
    const Json& id = values["therapist_id"];
    if (id.is_number_integer()) {
      // A kept id has to become a therapist again. The state's list serves if it is filled,
      // otherwise the loader if there is one; an id that is not in the list used leaves the choice
      // empty, as it was reset above.
      const QList<Therapist> therapists =
          !s.therapists.isEmpty() || !sources_.loadTherapists ? s.therapists : sources_.loadTherapists();
      for (const Therapist& t : therapists)
        if (t.id == id.get<qint64>()) s.selectedTherapist = std::make_shared<const Therapist>(t);
    }
  }
  publish(std::move(s));
}

// Office 7 with patient 42 gives "office:7:patient:42"; a patient without an id gives
// "office:7:patient:new". Without an office there is no key, and the callers then leave the store
// alone.
std::optional<QString> PatientDetailViewModel::draftKeyFor(std::optional<qint64> patientId) const {
  if (!sources_.currentOfficeId) return std::nullopt;
  std::optional<qint64> office;
  try {
    office = sources_.currentOfficeId();
  } catch (...) {
    return std::nullopt;  // no practice: nothing to keep the edits under
  }
  if (!office) return std::nullopt;
  return QStringLiteral("office:%1:patient:%2")
      .arg(*office)
      .arg(patientId ? QString::number(*patientId) : QStringLiteral("new"));
}

void PatientDetailViewModel::keepDraft() {
  if (fillingForm_ || !sources_.drafts || isDisposed()) return;
  const std::optional<QString> key = draftKeyFor(patientId());
  if (!key) return;
  Json changed = Json::object();
  // Outside edit mode, or when nothing differs, the object stays empty. Its text is then empty as
  // well, which drops an earlier draft below.
  if (state().patientEditMode && masterDataDiffers()) {
    const Json now = formValues();
    for (auto it = now.begin(); it != now.end(); ++it)
      if (draftBase_.value(it.key(), Json()) != it.value()) changed[it.key()] = it.value();
  }
  const QString text = changed.empty() ? QString() : jsonText(changed);
  // keptDraft_ mirrors the text last handed to the store, so a call that changes nothing costs no
  // write.
  if (text == keptDraft_) return;
  keptDraft_ = text;
  if (text.isEmpty())
    sources_.drafts->drop(*key);
  else
    sources_.drafts->keep(*key, text);
}

void PatientDetailViewModel::restoreDraft() {
  if (!sources_.drafts || !mayRestoreDraft_) return;
  const std::optional<QString> key = draftKeyFor(patientId());
  if (!key) return;
  const std::optional<QString> text = sources_.drafts->load(*key);
  if (!text) return;
  const std::optional<Json> kept = parseJsonText(*text);
  if (!kept || !kept->is_object() || kept->empty()) {
    sources_.drafts->drop(*key);
    return;
  }
  // keepDraft() returns at once while this is set. Otherwise a call during the filling could store
  // a half-applied form over the draft being read.
  fillingForm_ = true;
  {
    Batch batch(*this);
    applyFormValues(*kept);
    auto s = current();
    s.patientEditMode = true;
    publish(std::move(s));
  }
  fillingForm_ = false;
  // The same as stored (saved on another device meanwhile): nothing to take back.
  if (!masterDataDiffers()) {
    {
      Batch batch(*this);
      if (state().patient) fillFromPatient(*state().patient);
      auto s = current();
      // A patient that is stored goes back to the read view; a new one has nothing to read yet and
      // stays in edit mode.
      s.patientEditMode = !state().patient;
      publish(std::move(s));
    }
    sources_.drafts->drop(*key);
    keptDraft_.clear();
    return;
  }
  // Counts as already stored, so keepDraft() writes nothing as long as it builds the same text.
  keptDraft_ = *text;
  log(QStringLiteral("PatientForm: unsaved edits taken back"));
  toast().showInfo(page(), QStringLiteral("Ungespeicherte Änderungen wurden wiederhergestellt."));
}

// The id is handed in rather than read from the page, so a caller can name the draft kept under
// "new" even when the page has an id by then.
void PatientDetailViewModel::dropDraft(std::optional<qint64> patientId) {
  if (!sources_.drafts) return;
  if (const std::optional<QString> key = draftKeyFor(patientId)) sources_.drafts->drop(*key);
  keptDraft_.clear();
}

}  // namespace tolvane::patients
