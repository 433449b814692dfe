/*
 * Loads the recorder module and asks it for a recorder, handing over file creation, deletion and
 * logging as callbacks; when the module or its recorder cannot be had, the caller gets a recorder
 * that reports no input device, not null.
 */
#include "examinations/recording/MediaRecorderModule.h"

#include "core/Log.h"
#include "core/ProgramModule.h"

#include "MediaRecorderModuleLocation.h"

#include <stdexcept>

namespace tolvane::examinations {

namespace {

// Without the module: a machine without a microphone to the screen.
class UnavailableRecorder final : public ExaminationRecorder {
 public:
  QCoro::Task<bool> hasInputDevice() override { co_return false; }
  QCoro::Task<bool> hasPermission() override { co_return false; }
  QCoro::Task<void> start() override {
    throw std::runtime_error("no recorder");
    // The co_return makes this a coroutine, so the exception reaches whoever awaits the task.
    co_return;
  }
  void pause() override {}
  void resume() override {}
  QCoro::Task<std::optional<ExaminationRecording>> stopAndRead() override { co_return std::nullopt; }
  void cancel() override {}
};

}  // namespace

std::unique_ptr<ExaminationRecorder> makeMediaRecorder(QString folder) {
  // Resolved once per process: a null entry is kept too, so later calls do not try again.
  static const auto entry = reinterpret_cast<MediaRecorderModuleEntry>(programModuleEntry(
      TOLVANE_MEDIA_RECORDER_MODULE_FILE, TOLVANE_MEDIA_RECORDER_MODULE_BUILD_PATH, "tolvane_media_recorder"));
  if (!entry) return std::make_unique<UnavailableRecorder>();
  MediaRecorderHost host;
  host.format = recordingFormat();
  const QString extension = host.format.extension;
  host.createFile = [folder, extension](qint64 nowMs) { return createRecordingFile(folder, nowMs, extension); };
  host.deleteFile = [](const QString& path) { return deleteRecordingFile(path); };
  host.log = [](const QString& line) { log(line); };
  // The host lives only until this function returns; the module's recorder keeps its own copy.
  ExaminationRecorder* recorder = entry(kMediaRecorderModuleInterface, &host);
  if (!recorder) return std::make_unique<UnavailableRecorder>();
  return std::unique_ptr<ExaminationRecorder>(recorder);
}

}  // namespace tolvane::examinations
