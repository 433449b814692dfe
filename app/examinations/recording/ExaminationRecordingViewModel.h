#pragma once
// The state of the recording screen: the dictation with its elapsed time
// (pauses excluded), the live level and the warning of a silent
// microphone, the 30-minute limit, and the hand-over to the fill. The texts
// and values typed meanwhile live here too and always win over the fill's.
// UI thread only.

#include "core/Json.h"
#include "examinations/recording/ExaminationFill.h"
#include "examinations/recording/ExaminationRecorder.h"
#include "model/AnamnesisField.h"
#include "model/FeatureEnums.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QMap>
#include <QPointer>

#include <map>
#include <memory>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::examinations {

struct ExaminationRecordingState {
  ExaminationRecordingPhase phase = ExaminationRecordingPhase::ready;
  qint64 elapsedUs = 0;
  std::optional<QString> errorMessage;
  double level = 0;
  QList<double> levelHistory;  // at most 150, oldest first
  bool noSignal = false;
  bool silentRecording = false;
  // The answers given by hand, by question id.
  QMap<QString, Json> values;
  // Counts the changes of `values` (JSON values take no part in the
  // record's comparison; the count stands for them).
  int valuesRevision = 0;
  auto fields() const {
    return std::tie(phase, elapsedUs, errorMessage, level, levelHistory, noSignal, silentRecording, valuesRevision);
  }
  TOLVANE_STATE_RECORD(ExaminationRecordingState)
};

// −45 dB and below 0, −10 dB and above 1, linear between.
double displayLevel(double dB);

struct ExaminationRecordingDependencies {
  std::shared_ptr<ui::ToastService> toast;
  std::unique_ptr<ExaminationRecorder> recorder;
  std::function<QCoro::Task<ExaminationFillResult>(QByteArray audio, qint64 durationMs, QList<AnamnesisField> fields,
                                                   QString formName, QString mimeType)>
      fill;
  std::function<qint64()> nowUs;  // a steady clock
};

class ExaminationRecordingViewModel : public ui::BaseViewModel<ExaminationRecordingState> {
  Q_OBJECT
 public:
  ExaminationRecordingViewModel(AnamnesisForm form, QMap<QString, QString> initialTexts,
                                QMap<QString, Json> initialValues, ExaminationRecordingDependencies deps);
  ~ExaminationRecordingViewModel() override;

  const AnamnesisForm& form() const { return form_; }
  const QList<AnamnesisField>& formFields() const { return fields_; }
  QMap<QString, QPointer<ui::TextController>> textControllers() const;
  const QMap<QString, Json>& values() const { return state().values; }

  QCoro::Task<void> start();
  void pause();
  void resume();
  // The fill's result, or none (nothing recorded, silent, failed).
  QCoro::Task<std::optional<ExaminationFillResult>> finish();
  QCoro::Task<std::optional<ExaminationFillResult>> retryFill();
  // Stops everything, removes the recording, back to ready.
  void teardown();

  void setValue(const QString& fieldId, const Json& value);
  QMap<QString, QString> enteredTexts() const;
  bool hasEdits() const;
  bool needsLeaveConfirmation() const;
  bool canRetryFill() const;
  bool holdsRecording() const { return kept_.has_value(); }
  QList<AnamnesisField> fieldsToFill() const;
  static std::chrono::minutes maxDuration() { return recordingFormat().maxDuration; }

  // One second of the ticker (the timer calls it; tests call it too).
  void tick();
  // One level sample from the recorder.
  void level(double dB);
  // Runs when the ticker reaches the limit: the screen's finish.
  std::function<void()> onMaxDuration;

  void dispose() override;

 private:
  qint64 elapsedNowUs() const;
  bool computeNoSignal(qint64 elapsedUs) const;
  QCoro::Task<std::optional<ExaminationFillResult>> runFill();
  void discardKept();
  void reset();
  void startTicker();
  void stopTicker();

  AnamnesisForm form_;
  QList<AnamnesisField> fields_;
  QMap<QString, QString> initialTexts_;
  QMap<QString, Json> initialValues_;
  std::map<QString, std::unique_ptr<ui::TextController>> texts_;
  ExaminationRecordingDependencies deps_;
  QTimer* ticker_ = nullptr;
  qint64 accumulatedUs_ = 0;
  std::optional<qint64> segmentStartUs_;
  std::optional<double> loudest_;
  std::optional<ExaminationRecording> kept_;
  bool starting_ = false;
  bool metering_ = false;
  bool leased_ = false;
};

}  // namespace tolvane::examinations
