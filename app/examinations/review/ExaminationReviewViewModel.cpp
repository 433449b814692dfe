/*
 * Holds the state behind one examination's review page, from the route's arguments to the stored
 * row, the printed form and the saved PDF. Text-like answers live in text controllers and the
 * other answers in the state's values; currentAnswers() joins both, and hasUnsavedChanges()
 * compares that result with the snapshot taken at construction and after a successful save. The
 * coroutines raise a busy flag before they first suspend, hold a QPointer to this object across
 * the wait and lower the flag afterwards. Printing and the PDF work on the stored examination, so
 * they need a save() or an existing row first.
 */
#include "examinations/review/ExaminationReviewViewModel.h"

#include "core/Log.h"
#include "examinations/form/ExaminationSummaryViews.h"
#include "ui/ScreenWakeLease.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <stdexcept>

namespace tolvane::examinations {

namespace {

// Fields of these kinds get a TextController, so a number is also edited as text; answers of the
// other kinds live in the state's values.
bool isTextKind(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea || type == AnamnesisFieldType::number;
}

// Entries that are not strings are dropped, and a missing field or a non-object gives an empty
// map: {"a": "frei", "b": 3} yields only a.
QMap<QString, QString> textsOf(const std::optional<shell::JsonField>& field) {
  QMap<QString, QString> out;
  if (!field || !field->value.is_object()) return out;
  for (auto it = field->value.begin(); it != field->value.end(); ++it)
    if (it->is_string()) out.insert(fromStd(it.key()), fromStd(it->get<std::string>()));
  return out;
}

QMap<QString, Json> valuesOf(const std::optional<shell::JsonField>& field) {
  QMap<QString, Json> out;
  if (!field || !field->value.is_object()) return out;
  for (auto it = field->value.begin(); it != field->value.end(); ++it) out.insert(fromStd(it.key()), *it);
  return out;
}

// Gives none for a missing key and for a value that is not a JSON integer, such as null, "5" or
// 5.0, so a loosely filled target never yields a wrong id.
std::optional<qint64> idIn(const Json& target, const char* key) {
  if (!target.is_object()) return std::nullopt;
  const auto it = target.find(key);
  if (it == target.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

QList<AnamnesisField> fieldsOf(const shell::JsonField& field) {
  QList<AnamnesisField> out;
  if (!field.value.is_array()) return out;
  for (const Json& f : field.value)
    if (f.is_object()) out << AnamnesisField::fromJson(f);
  return out;
}

}  // namespace

// A name of blanks counts as none. An examination from 5 March 2024 without a name is titled
// "Untersuchung vom 05.03.2024".
QString examinationReviewTitle(const QString& formName, const std::optional<Examination>& examination) {
  const QString name = formName.trimmed().isEmpty() ? QStringLiteral("Untersuchung") : formName.trimmed();
  if (!examination) return name;
  return name + QStringLiteral(" vom ") + examinationDateText(examination->createdAt);
}

// The base class is initialised first and takes deps.toast before deps is moved into deps_, the
// last member. A form id of 0 or less from the route becomes no id.
ExaminationReviewViewModel::ExaminationReviewViewModel(shell::ExaminationReviewRouteArgs args,
                                                       ExaminationReviewDependencies deps)
    : BaseViewModel(ExaminationReviewState{}, deps.toast),
      fields_(fieldsOf(args.fields_)),
      formName_(args.formName),
      formId_(args.formId > 0 ? std::optional<qint64>(args.formId) : std::nullopt),
      target_(args.target.value),
      transcript_(args.transcript.trimmed()),
      deps_(std::move(deps)) {
  ui::ScreenWakeLease::instance().acquire();
  leased_ = true;
  if (args.existing) examination_ = *args.existing;
  ExaminationFieldValues v;
  // A stored examination brings its own answers, and the route's AI and manual entries are then
  // ignored. Otherwise the AI's values are parsed against the fields and combined with what was
  // typed by hand.
  if (examination_) {
    v = ExaminationFieldValues::fromAnswers(examinationAnswerList(*examination_));
  } else {
    const ExaminationFieldValues parsed =
        ExaminationFieldValues::parse(fields_, args.aiValues ? args.aiValues->value : Json::object());
    v = ExaminationFieldValues::withManualEntries(parsed, textsOf(args.manualTexts), valuesOf(args.manualValues));
  }
  for (const AnamnesisField& f : fields_)
    if (isTextKind(f.type)) texts_[f.id] = std::make_unique<ui::TextController>(v.texts.value(f.id));
  applyValues(v, v.filledFieldIds, args.unassigned.trimmed());
  ExaminationReviewState s = state();
  s.viewMode = examination_.has_value();
  emit(s);
  // Must follow both the creation of the controllers and applyValues(), because currentAnswers()
  // reads from both; taken earlier, the snapshot would lack the prefilled answers and an untouched
  // form would look changed.
  snapshot_ = examinationAnswersText(currentAnswers());
  // The snapshot already contains the prefilled answers, so comparing with it would find nothing
  // to save. The dirty flag marks a new examination with AI values or manual entries as unsaved
  // from the start.
  if (!examination_) {
    bool manualContent = !textsOf(args.manualTexts).isEmpty();
    for (const Json& value : valuesOf(args.manualValues)) manualContent = manualContent || hasAnswer(value);
    ExaminationReviewState d = state();
    d.dirty = args.aiValues.has_value() || manualContent;
    emit(std::move(d));
  }
}

// The qualified call names the version that runs, as derived parts are gone by now. After an
// earlier dispose() it returns at once.
ExaminationReviewViewModel::~ExaminationReviewViewModel() { ExaminationReviewViewModel::dispose(); }

// Replaces the whole value map, the AI marks and the unassigned text in one emit; a caller that
// wants to keep earlier marks or text has to pass them in again. Text controllers are not touched
// here.
void ExaminationReviewViewModel::applyValues(const ExaminationFieldValues& v, const QSet<QString>& filled,
                                             const QString& unassigned) {
  QMap<QString, Json> values = v.values;
  // Gives each unanswered multiselect an empty array, so its entry exists before the user picks
  // anything.
  for (const AnamnesisField& f : fields_)
    if (f.type == AnamnesisFieldType::multiselect && !values.contains(f.id)) values.insert(f.id, Json::array());
  ExaminationReviewState s = state();
  s.values = values;
  ++s.valuesRevision;
  s.aiFilledFieldIds = filled;
  s.unassigned = unassigned;
  emit(s);
}

// texts_ keeps ownership; the QPointers turn null once the view model destroys its controllers.
QMap<QString, QPointer<ui::TextController>> ExaminationReviewViewModel::textControllers() const {
  QMap<QString, QPointer<ui::TextController>> out;
  for (const auto& [id, c] : texts_) out.insert(id, c.get());
  return out;
}

// Typed text is read from the controllers at the moment of the call, since it is not mirrored in
// the state. Saving and the unsaved check both go through here.
QList<Json> ExaminationReviewViewModel::currentAnswers() const {
  QMap<QString, QString> texts;
  for (const auto& [id, c] : texts_) texts.insert(id, c->text());
  return buildExaminationAnswers(fields_, texts, state().values);
}

// An edit that is taken back counts as no change, because the texts of the answers are compared:
// typing "frei" and restoring the old entry gives false, unless dirty is set.
bool ExaminationReviewViewModel::hasUnsavedChanges() const {
  return state().dirty || examinationAnswersText(currentAnswers()) != snapshot_;
}

// Leaves the AI mark in place, which only acceptAiValue() removes, and does not set dirty, since
// the comparison with the snapshot finds the change. The revision rises even if the same value is
// set again.
void ExaminationReviewViewModel::setValue(const QString& fieldId, const Json& value) {
  ExaminationReviewState s = state();
  s.values.insert(fieldId, value);
  ++s.valuesRevision;
  emit(s);
}

void ExaminationReviewViewModel::acceptAiValue(const QString& fieldId) {
  if (!state().aiFilledFieldIds.contains(fieldId)) return;
  ExaminationReviewState s = state();
  s.aiFilledFieldIds.remove(fieldId);
  emit(s);
}

void ExaminationReviewViewModel::switchToEdit() {
  if (!state().viewMode) return;
  ExaminationReviewState s = state();
  s.viewMode = false;
  emit(s);
}

// 0 stands for no usable patient id, so callers test for a value above 0.
qint64 ExaminationReviewViewModel::patientId() const { return idIn(target_, "patient_id").value_or(0); }

// A second call during a running save returns none at once, as isSaving is set before the first
// suspension. A first successful save fills examination_, which makes the next one an update.
QCoro::Task<std::optional<Examination>> ExaminationReviewViewModel::save() {
  if (state().isSaving) co_return std::nullopt;
  ExaminationReviewState busy = state();
  busy.isSaving = true;
  emit(busy);
  QPointer<ExaminationReviewViewModel> self(this);
  std::optional<Examination> saved;
  // Kept instead of leaving directly, so that isSaving is reset before the exception goes on to
  // the caller at the end.
  std::exception_ptr error;
  try {
    auto writing = writeExamination();
    saved = co_await writing;
  } catch (...) {
    error = std::current_exception();
  }
  // The view model may have been deleted while the write ran. The result is still handed back, but
  // no member may be touched from here on.
  if (!self) co_return saved;
  if (saved) {
    examination_ = saved;
    snapshot_ = examinationAnswersText(currentAnswers());
    ExaminationReviewState clean = state();
    clean.dirty = false;
    emit(std::move(clean));
    toast().showInfo(page(), QStringLiteral("Untersuchung gespeichert."));
  } else if (!error) {
    toast().showError(page(), patientId() > 0 ? QStringLiteral("Untersuchung konnte nicht gespeichert werden.")
                                              : QStringLiteral("Ohne Patient lässt sich die Untersuchung nicht speichern."));
  }
  if (!isDisposed()) {
    // Reads the state afresh, since the copy made before the wait would undo whatever changed
    // meanwhile. Only a successful save switches to the summary; after a failure the mode stays as
    // it was.
    ExaminationReviewState done = state();
    done.isSaving = false;
    if (saved) done.viewMode = true;
    emit(done);
  }
  if (error) std::rethrow_exception(error);
  co_return saved;
}

// Standard exceptions, including the two refusals below, end as a log entry and an empty result;
// other exceptions pass through to save().
QCoro::Task<std::optional<Examination>> ExaminationReviewViewModel::writeExamination() {
  try {
    // Read once, so a new row carries the same time in createdAt and updatedAt.
    const DateTime now = deps_.now ? deps_.now() : DateTime::now();
    const QString answers = examinationAnswersText(currentAnswers());
    if (!examination_) {
      // A row without its patient would be lost to every list: refuse it.
      if (patientId() <= 0) throw std::runtime_error("no patient for the examination");
      // An unset officeId function is treated like one that knows no office: the row is refused.
      const std::optional<qint64> office = deps_.officeId ? deps_.officeId() : std::nullopt;
      if (!office) throw std::runtime_error("no current practice");
      Examination e;
      e.officeId = *office;
      e.patientId = patientId();
      e.appointmentId = idIn(target_, "appointment_id");
      e.prescriptionId = idIn(target_, "prescription_id");
      e.therapistId = idIn(target_, "therapist_id");
      e.formId = formId_;
      e.formName = formName_;
      e.answers = answers;
      e.createdAt = now;
      e.updatedAt = now;
      auto inserting = deps_.insert(e);
      // Awaited inside the try block, so that a failing insert reaches the handler below.
      co_return co_await inserting;
    }
    // Works on a copy; examination_ keeps the old answers until save() takes over the result, so a
    // failed update leaves it unchanged.
    Examination e = *examination_;
    e.answers = answers;
    e.updatedAt = now;
    auto updating = deps_.update(e);
    const bool written = co_await updating;
    co_return written ? std::optional<Examination>(e) : std::nullopt;
  } catch (const std::exception& e) {
    log(QStringLiteral("Untersuchung speichern: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Prints the stored examination, not edits still open in the form. Gives none when nothing is
// stored or another PDF task is running.
QCoro::Task<std::optional<documents::PrintResult>> ExaminationReviewViewModel::printForm() {
  if (state().pdfBusy || !examination_) co_return std::nullopt;
  ExaminationReviewState busy = state();
  busy.pdfBusy = true;
  emit(busy);
  QPointer<ExaminationReviewViewModel> self(this);
  // Without a lookup function or a matching patient the form is printed with an empty Patient.
  const Patient patient = deps_.patient ? deps_.patient(patientId()).value_or(Patient{}) : Patient{};
  auto printing = printExaminationForm(deps_.printing, page(), *examination_, patient);
  const std::optional<documents::PrintResult> result = co_await printing;
  if (self && !self->isDisposed()) {
    ExaminationReviewState done = self->state();
    done.pdfBusy = false;
    self->emit(done);
  }
  co_return result;
}

// Shares pdfBusy with printForm(), so the two exclude each other. Failures in building or saving
// are shown as a toast and come back as false, not as an exception.
QCoro::Task<bool> ExaminationReviewViewModel::saveFormPdf() {
  if (state().pdfBusy || !examination_ || !deps_.printing.buildPdf) co_return false;
  ExaminationReviewState busy = state();
  busy.pdfBusy = true;
  emit(busy);
  QPointer<ExaminationReviewViewModel> self(this);
  bool saved = false;
  QByteArray pdf;
  std::exception_ptr buildError;
  try {
    const std::optional<Office> office = deps_.printing.office ? deps_.printing.office() : std::nullopt;
    // Thrown into the handler below, so that missing office data takes the same path as a failed
    // build.
    if (!office) throw std::runtime_error("Keine Praxisdaten");
    const Patient patient = deps_.patient ? deps_.patient(patientId()).value_or(Patient{}) : Patient{};
    auto building = deps_.printing.buildPdf(*examination_, *office, patient);
    pdf = co_await building;
  } catch (...) {
    buildError = std::current_exception();
  }
  if (!self) co_return false;
  if (buildError) {
    toast().showError(page(), QStringLiteral("Untersuchungsbogen konnte nicht erstellt werden."), buildError);
  } else if (deps_.savePdf) {
    try {
      // The name carries the examination's creation date; today's date is the fallback when there
      // is none.
      auto saving = deps_.savePdf(page(), pdf, examinationPdfFileName(*examination_, QDate::currentDate()));
      saved = co_await saving;
    } catch (...) {
      buildError = std::current_exception();
    }
    if (self && buildError)
      toast().showError(page(), QStringLiteral("Untersuchungsbogen ließ sich nicht speichern."), buildError);
  }
  // Reached after success, failure and a missing savePdf alike, so the flag falls in each case
  // unless the view model is gone or disposed.
  if (self && !self->isDisposed()) {
    ExaminationReviewState done = self->state();
    done.pdfBusy = false;
    self->emit(done);
  }
  co_return saved;
}

// Both maps must already hold the content that is to stay, as textsWithContent() and
// valuesWithContent() return it, because the form is filled anew from the merge.
void ExaminationReviewViewModel::mergeRecording(const std::optional<ExaminationFillResult>& fill,
                                                const QMap<QString, QString>& texts, const QMap<QString, Json>& values) {
  // Without a fill an empty object is parsed, which leaves just the passed texts and values to
  // merge.
  const ExaminationFieldValues parsed = ExaminationFieldValues::parse(fields_, fill ? fill->values : Json::object());
  const ExaminationFieldValues merged = ExaminationFieldValues::withManualEntries(parsed, texts, values);
  // A field absent from the merge gets an empty text, so its former content is cleared.
  for (const auto& [id, c] : texts_) c->setText(merged.texts.value(id));
  // Transcripts accumulate: "A" followed by " B " becomes "A", a blank line and "B". A blank
  // transcript adds nothing.
  if (fill && !fill->transcript.trimmed().isEmpty())
    transcript_ = transcript_.isEmpty() ? fill->transcript.trimmed()
                                        : transcript_ + QStringLiteral("\n\n") + fill->transcript.trimmed();
  QStringList unassigned;
  if (!state().unassigned.isEmpty()) unassigned << state().unassigned;
  if (fill && !fill->unassigned.trimmed().isEmpty()) unassigned << fill->unassigned.trimmed();
  // Earlier AI marks not yet accepted are united with the new ones, and the unassigned texts are
  // joined line by line.
  applyValues(merged, state().aiFilledFieldIds | merged.filledFieldIds, unassigned.join(QLatin1Char('\n')));
  ExaminationReviewState s = state();
  // snapshot_ stays as it is, and dirty keeps the merge unsaved even if the answers come out the
  // same. It must be set after applyValues(), on the state that call emitted.
  s.dirty = true;
  s.viewMode = false;
  emit(s);
}

// Rebuilds a form from the fields under review; officeId is 0 as long as no examination is stored.
AnamnesisForm ExaminationReviewViewModel::recordingForm() const {
  AnamnesisForm form;
  form.id = formId_;
  form.officeId = examination_ ? examination_->officeId : 0;
  form.name = formName_;
  form.fields = anamnesisFieldsText(fields_);
  form.formKind = QStringLiteral("examination");
  return form;
}

// Trimming only decides whether a text counts; it is returned with its spaces.
QMap<QString, QString> ExaminationReviewViewModel::textsWithContent() const {
  QMap<QString, QString> out;
  for (const auto& [id, c] : texts_)
    if (!c->text().trimmed().isEmpty()) out.insert(id, c->text());
  return out;
}

QMap<QString, Json> ExaminationReviewViewModel::valuesWithContent() const {
  QMap<QString, Json> out;
  for (auto it = state().values.cbegin(); it != state().values.cend(); ++it)
    if (hasAnswer(*it)) out.insert(it.key(), *it);
  return out;
}

// False during a save, and false when the form has no fields or only info and drawing fields,
// since a dictation could fill none of them.
bool ExaminationReviewViewModel::canRecordMore() const {
  if (state().isSaving) return false;
  return std::any_of(fields_.cbegin(), fields_.cend(), [](const AnamnesisField& f) {
    return f.type != AnamnesisFieldType::info && f.type != AnamnesisFieldType::drawing;
  });
}

// Gives back the lease taken in the constructor exactly once, however often it is called and
// whether or not the destructor follows.
void ExaminationReviewViewModel::dispose() {
  if (isDisposed()) return;
  if (leased_) ui::ScreenWakeLease::instance().release();
  leased_ = false;
  BaseViewModel::dispose();
}

}  // namespace tolvane::examinations
