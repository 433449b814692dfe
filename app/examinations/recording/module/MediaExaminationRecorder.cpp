// The recorder on the machine's audio input: Qt Multimedia records AAC-LC
// into MP4 (GStreamer: the pulse source, the libav AAC encoder, mp4mux),
// while a second reader of the same input measures the level every 200 ms.
// A module of its own, loaded at the first recorder
// (recording/MediaRecorderModule.cpp), that uses only Qt's functions: the
// program's own (the private files, the log) come in as callbacks.
#include "examinations/recording/MediaRecorderModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioSource>
#include <QDateTime>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <cmath>
#include <stdexcept>

namespace tolvane::examinations {

namespace {

constexpr auto kStopWait = std::chrono::seconds(5);

// The RMS of 16-bit samples in dB below full scale; -120 for silence.
double levelOf(const QByteArray& pcm) {
  const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
  const qsizetype n = pcm.size() / 2;
  if (n == 0) return std::nan("");
  double sum = 0;
  for (qsizetype i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
  const double rms = std::sqrt(sum / double(n)) / 32768.0;
  return rms > 1e-6 ? 20 * std::log10(rms) : -120;
}

class MediaExaminationRecorder : public ExaminationRecorder {
 public:
  explicit MediaExaminationRecorder(MediaRecorderHost host) : host_(std::move(host)) {}
  ~MediaExaminationRecorder() override { MediaExaminationRecorder::cancel(); }

  QCoro::Task<bool> hasInputDevice() override { co_return !QMediaDevices::audioInputs().isEmpty(); }
  // This Qt has no permission query: where the platform guards the
  // microphone it asks when the recording starts, and a refusal there is a
  // failed start.
  QCoro::Task<bool> hasPermission() override { co_return true; }

  QCoro::Task<void> start() override {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw std::runtime_error("no audio input");
    const RecordingFormat& format = host_.format;
    const std::optional<QString> path = host_.createFile(QDateTime::currentMSecsSinceEpoch());
    if (!path) throw std::runtime_error("the recording file could not be made");
    path_ = *path;
    input_ = std::make_unique<QAudioInput>(device);
    recorder_ = std::make_unique<QMediaRecorder>();
    session_ = std::make_unique<QMediaCaptureSession>();
    session_->setAudioInput(input_.get());
    session_->setRecorder(recorder_.get());
    QMediaFormat mediaFormat(QMediaFormat::Mpeg4Audio);
    mediaFormat.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder_->setMediaFormat(mediaFormat);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setAudioBitRate(format.bitRate);
    recorder_->setAudioSampleRate(format.sampleRate);
    recorder_->setAudioChannelCount(format.channels);
    recorder_->setOutputLocation(QUrl::fromLocalFile(path_));
    recorder_->record();
    if (recorder_->error() != QMediaRecorder::NoError) {
      const QString why = recorder_->errorString();
      cancel();
      throw std::runtime_error(why.toStdString());
    }
    startMeter(device);
    co_return;
  }

  void pause() override {
    if (recorder_) recorder_->pause();
    if (source_) source_->suspend();
  }
  void resume() override {
    if (recorder_) recorder_->record();
    if (source_) source_->resume();
  }

  QCoro::Task<std::optional<ExaminationRecording>> stopAndRead() override {
    stopMeter();
    if (!recorder_) co_return std::nullopt;
    QPointer<QMediaRecorder> recorder(recorder_.get());
    if (recorder->recorderState() != QMediaRecorder::StoppedState) {
      recorder->stop();
      // The file is complete once the muxer has written its index.
      while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState) {
        auto stopped = qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged, kStopWait);
        const auto state = co_await stopped;
        if (!state) break;
      }
    }
    const QUrl actual = recorder ? recorder->actualLocation() : QUrl();
    const QString path = actual.isLocalFile() && !actual.toLocalFile().isEmpty() ? actual.toLocalFile() : path_;
    release();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
      host_.deleteFile(path);
      path_.clear();
      co_return std::nullopt;
    }
    co_return ExaminationRecording{bytes, host_.format.mimeType, path};
  }

  void cancel() override {
    stopMeter();
    if (recorder_) recorder_->stop();
    release();
    if (!path_.isEmpty() && !host_.deleteFile(path_)) host_.log(QStringLiteral("A recording could not be removed"));
    path_.clear();
  }

 private:
  void startMeter(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(host_.format.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Int16) return;  // no meter rather than a wrong one
    source_ = std::make_unique<QAudioSource>(device, format);
    meterInput_ = source_->start();
    meter_ = std::make_unique<QTimer>();
    meter_->setInterval(200);
    QObject::connect(meter_.get(), &QTimer::timeout, [this] {
      if (!meterInput_) return;
      const double dB = levelOf(meterInput_->readAll());
      if (!std::isnan(dB) && onLevel) onLevel(dB);
    });
    meter_->start();
  }
  void stopMeter() {
    if (meter_) meter_->stop();
    meter_.reset();
    if (source_) source_->stop();
    meterInput_ = nullptr;
    source_.reset();
  }
  void release() {
    session_.reset();
    recorder_.reset();
    input_.reset();
  }

  MediaRecorderHost host_;
  QString path_;
  std::unique_ptr<QAudioInput> input_;
  std::unique_ptr<QMediaRecorder> recorder_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* meterInput_ = nullptr;
  std::unique_ptr<QTimer> meter_;
};

}  // namespace

}  // namespace tolvane::examinations

extern "C" __attribute__((visibility("default"))) tolvane::examinations::ExaminationRecorder* tolvane_media_recorder(
    int version, const tolvane::examinations::MediaRecorderHost* host) {
  if (version != tolvane::examinations::kMediaRecorderModuleInterface || !host) return nullptr;
  return new tolvane::examinations::MediaExaminationRecorder(*host);
}
