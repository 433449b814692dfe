/*
 * Runs one dictation from the microphone to the filled form and holds what the user enters
 * meanwhile. The phase in the state drives it: ready, recording and paused, then filling, and
 * failed if the fill brings no result. Text fields live in their controllers and all other answers
 * in the state's values, so both have to be asked for the full picture. The time is the sum of
 * finished segments plus the running one. After recording, the audio is kept until a fill succeeds
 * or it is discarded, so it can be sent again. The coroutines check a QPointer to the model before
 * using it after a wait.
 */
#include "examinations/recording/ExaminationRecordingViewModel.h"

#include "examinations/form/ExaminationValues.h"
#include "ui/ScreenWakeLease.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <QTimer>

#include <algorithm>

namespace tolvane::examinations {

namespace {

constexpr int kHistory = 150;
// Lower than the -45 dB at which displayLevel starts to show anything: a faint -50 dB draws as 0
// but still counts as sound.
constexpr double kSilentDb = -60;
constexpr qint64 kNoSignalAfterUs = 3'000'000;

const QString kNothingRecorded = QStringLiteral("Es wurde nichts aufgenommen. Bitte erneut aufnehmen.");
const QString kSilent = QStringLiteral(
    "Vom Mikrofon kam kein Ton — die Aufnahme wurde nicht ausgewertet. Bitte das Eingabegerät prüfen (z. B. "
    "Systemeinstellungen › Ton › Eingabe) und neu aufnehmen.");

// Decides where an answer is kept: these kinds get a TextController, numbers included, and the
// rest use the state's values.
bool isTextKind(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea || type == AnamnesisFieldType::number;
}

bool fillable(const AnamnesisField& f) {
  return f.type != AnamnesisFieldType::info && f.type != AnamnesisFieldType::drawing;
}

}  // namespace

// Maps -45 dB to 0 and -10 dB to 1, so -27.5 dB gives 0.5. The negated comparison also sends NaN
// to 0.
double displayLevel(double dB) {
  if (!(dB > -45)) return 0;
  return std::clamp((dB + 45) / 35, 0.0, 1.0);
}

ExaminationRecordingViewModel::ExaminationRecordingViewModel(AnamnesisForm form, QMap<QString, QString> initialTexts,
                                                             QMap<QString, Json> initialValues,
                                                             ExaminationRecordingDependencies deps)
    : BaseViewModel(
          [&initialValues] {
            // Copied, not moved: the base is set up before the members, and initialValues_ takes
            // the same map afterwards as the reference for hasEdits().
            ExaminationRecordingState start;
            start.values = initialValues;
            return start;
          }(),
          deps.toast),
      form_(std::move(form)),
      fields_(parseAnamnesisFields(form_.fields)),
      initialTexts_(std::move(initialTexts)),
      initialValues_(std::move(initialValues)),
      deps_(std::move(deps)) {
  // A steady clock doesn't jump when the system time is changed, so the measured length can't
  // either.
  if (!deps_.nowUs) {
    deps_.nowUs = [] { return std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                           .count(); };
  }
  for (const AnamnesisField& f : fields_) {
    if (isTextKind(f.type)) texts_[f.id] = std::make_unique<ui::TextController>(initialTexts_.value(f.id));
  }
  if (deps_.recorder) {
    QPointer<ExaminationRecordingViewModel> self(this);
    deps_.recorder->onLevel = [self](double dB) {
      if (self) self->level(dB);
    };
  }
  // The display stays on while the screen is open (one lease of the run's).
  ui::ScreenWakeLease::instance().acquire();
  leased_ = true;
  ticker_ = ownTimer(new QTimer);
  ticker_->setInterval(1000);
  connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
}

// Covers a model destroyed without a prior dispose(); after one, the call returns at once. Virtual
// calls in a destructor don't reach derived classes, so the class is named outright.
ExaminationRecordingViewModel::~ExaminationRecordingViewModel() { ExaminationRecordingViewModel::dispose(); }

QMap<QString, QPointer<ui::TextController>> ExaminationRecordingViewModel::textControllers() const {
  QMap<QString, QPointer<ui::TextController>> out;
  for (const auto& [id, controller] : texts_) out.insert(id, controller.get());
  return out;
}

qint64 ExaminationRecordingViewModel::elapsedNowUs() const {
  // After a 60 s segment and 5 s into the next this gives 65 s. While paused there is no running
  // segment and the sum stands still.
  return accumulatedUs_ + (segmentStartUs_ ? deps_.nowUs() - *segmentStartUs_ : 0);
}

bool ExaminationRecordingViewModel::computeNoSignal(qint64 elapsedUs) const {
  // Without any level so far nothing is known, so there is no warning. A single sample at -60 dB
  // or louder ends it for the rest of the recording.
  return loudest_ && *loudest_ < kSilentDb && elapsedUs >= kNoSignalAfterUs;
}

void ExaminationRecordingViewModel::startTicker() { ticker_->start(); }
void ExaminationRecordingViewModel::stopTicker() { ticker_->stop(); }

QCoro::Task<void> ExaminationRecordingViewModel::start() {
  if (state().phase != ExaminationRecordingPhase::ready || starting_ || isDisposed() || !deps_.recorder) co_return;
  // The phase stays ready while device and permission are being checked, so this flag is what
  // turns away a second tap.
  starting_ = true;
  QPointer<ExaminationRecordingViewModel> self(this);
  bool present = false;
  bool allowed = false;
  try {
    auto looking = deps_.recorder->hasInputDevice();
    present = co_await looking;
    if (present && self && !self->isDisposed()) {
      auto asking = deps_.recorder->hasPermission();
      allowed = co_await asking;
    }
  } catch (...) {
    if (self && !self->isDisposed())
      self->toast().showError(self->page(), QStringLiteral("Aufnahme ist hier nicht verfügbar. Bitte die App neu laden."),
                              std::current_exception());
    if (self) self->starting_ = false;
    co_return;
  }
  if (!self || self->isDisposed()) co_return;
  if (!present) {
    toast().showWarning(page(), QStringLiteral("Kein Mikrofon gefunden. Bitte ein Mikrofon anschließen und erneut starten."));
    starting_ = false;
    co_return;
  }
  if (!allowed) {
    toast().showPermissionDenied(page(), QStringLiteral("Kein Zugriff auf das Mikrofon. Bitte in den Systemeinstellungen erlauben."));
    starting_ = false;
    co_return;
  }
  std::exception_ptr failed;
  try {
    auto starting = deps_.recorder->start();
    co_await starting;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  starting_ = false;
  if (failed) {
    if (!isDisposed()) toast().showError(page(), QStringLiteral("Aufnahme konnte nicht gestartet werden."), failed);
    co_return;
  }
  // dispose() ran while the recorder was starting. It still saw the ready phase and did not
  // cancel, so the recording has to be stopped here.
  if (isDisposed()) {
    deps_.recorder->cancel();
    co_return;
  }
  // Set only once the recorder runs, so time spent on the permission question isn't counted.
  segmentStartUs_ = deps_.nowUs();
  loudest_.reset();
  metering_ = true;
  startTicker();
  ExaminationRecordingState next = state();
  next.phase = ExaminationRecordingPhase::recording;
  next.errorMessage.reset();
  emit(next);
}

void ExaminationRecordingViewModel::tick() {
  if (isDisposed() || state().phase != ExaminationRecordingPhase::recording) return;
  // Worked out from the clock and not by adding a second per tick, so late ticks don't add up to
  // an error.
  const qint64 elapsed = elapsedNowUs();
  ExaminationRecordingState next = state();
  next.elapsedUs = elapsed;
  next.noSignal = computeNoSignal(elapsed);
  emit(next);
  const qint64 limitUs = std::chrono::duration_cast<std::chrono::microseconds>(maxDuration()).count();
  if (elapsed >= limitUs) {
    // Stopped first so that the notice and the callback come once. The phase is still recording,
    // which finish() needs.
    stopTicker();
    toast().showInfo(page(), QStringLiteral("Die Aufnahme hat die Höchstdauer erreicht und wird ausgewertet."));
    if (onMaxDuration) onMaxDuration();
  }
}

void ExaminationRecordingViewModel::level(double dB) {
  // NaN has to be dropped: stored as the first loudest_, it would never be replaced, since
  // comparisons with it are false.
  if (isDisposed() || !metering_ || state().phase != ExaminationRecordingPhase::recording || std::isnan(dB)) return;
  if (!loudest_ || dB > *loudest_) loudest_ = dB;
  ExaminationRecordingState next = state();
  next.level = displayLevel(dB);
  next.levelHistory.append(next.level);
  if (next.levelHistory.size() > kHistory) next.levelHistory = next.levelHistory.mid(next.levelHistory.size() - kHistory);
  next.noSignal = computeNoSignal(elapsedNowUs());
  emit(next);
}

void ExaminationRecordingViewModel::pause() {
  if (state().phase != ExaminationRecordingPhase::recording) return;
  deps_.recorder->pause();
  // Has to come before the segment is cleared, or the time since the last start would be lost.
  // With resume() opening a new segment, 10 s of speech, a 20 s pause and 5 s more make 15 s.
  accumulatedUs_ = elapsedNowUs();
  segmentStartUs_.reset();
  stopTicker();
  ExaminationRecordingState next = state();
  next.phase = ExaminationRecordingPhase::paused;
  next.level = 0;
  next.elapsedUs = accumulatedUs_;
  emit(next);
}

void ExaminationRecordingViewModel::resume() {
  if (state().phase != ExaminationRecordingPhase::paused) return;
  deps_.recorder->resume();
  segmentStartUs_ = deps_.nowUs();
  startTicker();
  ExaminationRecordingState next = state();
  next.phase = ExaminationRecordingPhase::recording;
  emit(next);
}

QCoro::Task<std::optional<ExaminationFillResult>> ExaminationRecordingViewModel::finish() {
  const ExaminationRecordingPhase phase = state().phase;
  if (phase != ExaminationRecordingPhase::recording && phase != ExaminationRecordingPhase::paused)
    co_return std::nullopt;
  accumulatedUs_ = elapsedNowUs();
  segmentStartUs_.reset();
  stopTicker();
  metering_ = false;
  // Judged over the whole recording and without the three-second wait of computeNoSignal. If no
  // level ever came, it doesn't count as silent and is sent.
  const bool silent = loudest_ && *loudest_ < kSilentDb;
  ExaminationRecordingState next = state();
  // Set before the first wait, so a second call finds neither recording nor paused and returns
  // empty.
  next.phase = ExaminationRecordingPhase::filling;
  next.elapsedUs = accumulatedUs_;
  next.errorMessage.reset();
  next.level = 0;
  next.noSignal = false;
  emit(next);
  QPointer<ExaminationRecordingViewModel> self(this);
  std::optional<ExaminationRecording> recording;
  try {
    auto stopping = deps_.recorder->stopAndRead();
    recording = co_await stopping;
  } catch (...) {
    recording.reset();
  }
  if (!self) co_return std::nullopt;
  if (!recording) {
    toast().showPermissionDenied(page(), kNothingRecorded);
    reset();
    co_return std::nullopt;
  }
  kept_ = std::move(recording);
  if (silent) {
    toast().showPermissionDenied(page(), kSilent);
    if (!isDisposed()) {
      ExaminationRecordingState failed = state();
      failed.phase = ExaminationRecordingPhase::failed;
      failed.errorMessage = kSilent;
      // The recording stays in kept_, so canRetryFill() is true and the user can still have it
      // sent.
      failed.silentRecording = true;
      emit(failed);
    }
    co_return std::nullopt;
  }
  auto filling = runFill();
  co_return co_await filling;
}

QCoro::Task<std::optional<ExaminationFillResult>> ExaminationRecordingViewModel::retryFill() {
  if (!canRetryFill()) co_return std::nullopt;
  ExaminationRecordingState next = state();
  next.phase = ExaminationRecordingPhase::filling;
  next.errorMessage.reset();
  // Cleared so that a failure after this offers the ordinary resend. Silence isn't tested again
  // here.
  next.silentRecording = false;
  emit(next);
  auto filling = runFill();
  co_return co_await filling;
}

QCoro::Task<std::optional<ExaminationFillResult>> ExaminationRecordingViewModel::runFill() {
  if (!kept_ || !deps_.fill) co_return std::nullopt;
  QPointer<ExaminationRecordingViewModel> self(this);
  // A copy, because teardown() or dispose() can clear kept_ while the request is under way.
  const ExaminationRecording recording = *kept_;
  std::optional<ExaminationFillResult> result;
  std::optional<ExaminationFillFailure> failure;
  std::exception_ptr other;
  try {
    auto filling = deps_.fill(recording.bytes, accumulatedUs_ / 1000, fieldsToFill(), form_.name, recording.mimeType);
    result = co_await filling;
  } catch (const ExaminationFillFailure& f) {
    failure = f;
  } catch (...) {
    other = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  if (result) {
    // The phase stays filling on success: the caller takes the result and leaves the screen.
    discardKept();
    co_return result;
  }
  QString message = QStringLiteral("Der Bogen konnte nicht ausgefüllt werden.");
  if (failure) {
    message = failure->message();
    if (failure->kind() == ExaminationFillErrorKind::server) {
      toast().showError(page(), message, std::make_exception_ptr(*failure));
    } else {
      toast().showPermissionDenied(page(), message);
    }
    // Sending the same audio again would not help here, so it is dropped and the screen returns to
    // ready instead of offering a resend.
    if (failure->isAudioEmpty()) {
      discardKept();
      reset();
      co_return std::nullopt;
    }
  } else {
    toast().showError(page(), message, other);
  }
  if (!isDisposed()) {
    ExaminationRecordingState next = state();
    next.phase = ExaminationRecordingPhase::failed;
    next.errorMessage = message;
    emit(next);
  }
  co_return std::nullopt;
}

void ExaminationRecordingViewModel::discardKept() {
  if (kept_) deleteRecordingFile(kept_->path);
  kept_.reset();
}

void ExaminationRecordingViewModel::reset() {
  accumulatedUs_ = 0;
  segmentStartUs_.reset();
  loudest_.reset();
  if (!isDisposed()) emit(ExaminationRecordingState{});
}

// Ends the session but leaves the model usable, back in ready. The recorder is cancelled only
// while it is live; by the filling phase finish() has already asked it to stop.
void ExaminationRecordingViewModel::teardown() {
  stopTicker();
  metering_ = false;
  const ExaminationRecordingPhase phase = state().phase;
  if ((phase == ExaminationRecordingPhase::recording || phase == ExaminationRecordingPhase::paused) && deps_.recorder)
    deps_.recorder->cancel();
  discardKept();
  reset();
}

void ExaminationRecordingViewModel::dispose() {
  if (isDisposed()) return;
  stopTicker();
  metering_ = false;
  const ExaminationRecordingPhase phase = state().phase;
  if ((phase == ExaminationRecordingPhase::recording || phase == ExaminationRecordingPhase::paused) && deps_.recorder)
    deps_.recorder->cancel();
  discardKept();
  // The recorder's callback is cleared and the display lease given back once, guarded by leased_.
  // The base comes last because the steps above still read the state.
  if (deps_.recorder) deps_.recorder->onLevel = nullptr;
  if (leased_) ui::ScreenWakeLease::instance().release();
  leased_ = false;
  BaseViewModel::dispose();
}

void ExaminationRecordingViewModel::setValue(const QString& fieldId, const Json& value) {
  ExaminationRecordingState next = state();
  next.values.insert(fieldId, value);
  ++next.valuesRevision;
  emit(std::move(next));
}

QMap<QString, QString> ExaminationRecordingViewModel::enteredTexts() const {
  QMap<QString, QString> out;
  for (const auto& [id, controller] : texts_) {
    // Blank text counts as not entered, but what is returned is untrimmed: " 12 " stays as typed.
    if (!controller->text().trimmed().isEmpty()) out.insert(id, controller->text());
  }
  return out;
}

bool ExaminationRecordingViewModel::hasEdits() const {
  for (const auto& [id, controller] : texts_) {
    if (controller->text().trimmed() != initialTexts_.value(id).trimmed()) return true;
  }
  const QMap<QString, Json>& values = state().values;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (!hasAnswer(*it)) continue;
    // Compared as JSON text. A key without an initial value compares against null, so a new answer
    // counts as an edit.
    if (it->dump() != initialValues_.value(it.key(), Json()).dump()) return true;
  }
  return false;
}

bool ExaminationRecordingViewModel::needsLeaveConfirmation() const {
  // Outside ready there is a recording to lose, so it asks even without edits.
  return state().phase == ExaminationRecordingPhase::ready ? hasEdits() : true;
}

bool ExaminationRecordingViewModel::canRetryFill() const {
  return state().phase == ExaminationRecordingPhase::failed && kept_.has_value();
}

QList<AnamnesisField> ExaminationRecordingViewModel::fieldsToFill() const {
  const QMap<QString, QString> entered = enteredTexts();
  QList<AnamnesisField> open;
  for (const AnamnesisField& f : fields_) {
    if (!fillable(f) || entered.contains(f.id)) continue;
    if (hasAnswer(state().values.value(f.id, Json()))) continue;
    open << f;
  }
  // With everything answered, all fillable fields are sent. For one info field, two answered and
  // two open ones, just the two open are sent; once those are answered too, all four go.
  if (!open.isEmpty()) return open;
  QList<AnamnesisField> all;
  for (const AnamnesisField& f : fields_)
    if (fillable(f)) all << f;
  return all;
}

}  // namespace tolvane::examinations
