#pragma once
// The host's device channels: the document scanner (SANE), the smart-card
// reader (PC/SC Lite) and text recognition (Tesseract), registered on the
// main window's channel registry in that order.
//
// Scanner and card-reader calls each run on one worker thread of their own,
// one at a time in arrival order (a scan or a card command takes seconds and
// must not freeze the window); text recognition runs its jobs in parallel on
// a bounded pool. Every answer goes out on the UI thread (the registry
// resumes there).

#include "core/NativeChannels.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace tolvane::devices {

inline const QString kScannerChannel = QStringLiteral("de.velmor.praxis/scanner");
inline const QString kCardReaderChannel = QStringLiteral("de.velmor.praxis/card_reader");
inline const QString kOcrChannel = QStringLiteral("de.velmor.praxis/ocr");

class PcscApi;

// Registers the three channels (scanner, card reader, text recognition).
// The card reader talks to the system's PC/SC service unless `pcsc` is given.
void registerDeviceChannels(NativeChannels& channels, std::shared_ptr<PcscApi> pcsc = nullptr);

// Runs synchronous calls on one thread of its own, one after the other in
// the order they arrive; the answer is awaited on the caller's thread.
class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();  // waits for the call that runs
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  QCoro::Task<ChannelReply> run(std::function<ChannelReply()> work);

 private:
  std::unique_ptr<QThreadPool> pool_;
};

// The reply of a call that fails before any work starts, as a task.
QCoro::Task<ChannelReply> answerNow(ChannelReply reply);

// Awaits a reply computed on another thread; an exception of the work
// reaches the registry, which answers "channel_failed".
QCoro::Task<ChannelReply> awaitReply(QFuture<ChannelReply> future);

}  // namespace tolvane::devices
