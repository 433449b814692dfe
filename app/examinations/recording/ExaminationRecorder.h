#pragma once
// The recorder behind a dictated examination: one AAC-LC recording at
// 32 kbit/s, 16 kHz mono in an MP4 file ".m4a", with the input level in dB
// every 200 ms while it records. The screen's view model drives it; the
// real one records with Qt Multimedia, tests script one. Files live only in
// the private recordings folder (mode 0700), each created 0600.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::examinations {

struct RecordingFormat {
  QString encoder = QStringLiteral("AAC-LC");
  QString mimeType = QStringLiteral("audio/mp4");
  QString extension = QStringLiteral("m4a");
  std::chrono::minutes maxDuration{30};
  int bitRate = 32000;
  int sampleRate = 16000;
  int channels = 1;
};
// The one format of every recording.
RecordingFormat recordingFormat();

struct ExaminationRecording {
  QByteArray bytes;
  QString mimeType;
  QString path;
};

// A new empty file "examination_<ms>.<ext>" in `folder` (the next free
// number when that name is taken), created with owner-only rights; none
// when it cannot be made.
std::optional<QString> createRecordingFile(const QString& folder, qint64 nowMs, const QString& extension);
// Removes the file; false when it stays.
bool deleteRecordingFile(const QString& path);

class ExaminationRecorder {
 public:
  virtual ~ExaminationRecorder() = default;
  // Whether the machine has an audio input to record from at all.
  virtual QCoro::Task<bool> hasInputDevice() = 0;
  // Whether the microphone may be used (asking the user where the platform
  // asks); only asked when there is one.
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Starts recording into a new file of the private folder; throws when it cannot.
  virtual QCoro::Task<void> start() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Stops; the file's bytes, or none when nothing was recorded (an empty
  // file is removed).
  virtual QCoro::Task<std::optional<ExaminationRecording>> stopAndRead() = 0;
  // Stops and removes the file.
  virtual void cancel() = 0;
  // The input level in dB, about every 200 ms while recording.
  std::function<void(double)> onLevel;
};

// The recorder on the machine's default audio input (Qt Multimedia with
// the GStreamer backend), writing into `folder`.
std::unique_ptr<ExaminationRecorder> makeMediaRecorder(QString folder);

}  // namespace tolvane::examinations
