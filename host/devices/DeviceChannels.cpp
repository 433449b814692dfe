#include "DeviceChannels.h"

#include "CardReader.h"
#include "Scanner.h"
#include "TextRecognition.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

namespace tolvane::devices {

SerialWorker::SerialWorker() : pool_(std::make_unique<QThreadPool>()) {
  // One thread that stays: calls queue up in arrival order.
  pool_->setMaxThreadCount(1);
  pool_->setExpiryTimeout(-1);
}

SerialWorker::~SerialWorker() { pool_->waitForDone(); }

QCoro::Task<ChannelReply> SerialWorker::run(std::function<ChannelReply()> work) {
  return awaitReply(QtConcurrent::run(pool_.get(), std::move(work)));
}

QCoro::Task<ChannelReply> answerNow(ChannelReply reply) { co_return reply; }

QCoro::Task<ChannelReply> awaitReply(QFuture<ChannelReply> future) {
  ChannelReply reply = co_await future;
  co_return reply;
}

namespace {

// The state of the scanner and card-reader channels: the worker and what
// it works on. Work captures plain pointers; the state lives in the
// handler (and in every call still waiting for its answer), and its worker
// finishes the running call before the state goes.
struct ScannerState {
  SerialWorker worker;
};

struct CardReaderState {
  explicit CardReaderState(std::shared_ptr<PcscApi> api) : reader(std::move(api)) {}
  CardReader reader;
  SerialWorker worker;  // declared last: goes first, while the reader still exists
};

QCoro::Task<ChannelReply> runScannerCall(std::shared_ptr<ScannerState> state, ChannelCall call) {
  auto task = state->worker.run([call] { return handleScannerCall(call); });
  ChannelReply reply = co_await std::move(task);
  co_return reply;
}

QCoro::Task<ChannelReply> runCardCall(std::shared_ptr<CardReaderState> state, ChannelCall call) {
  CardReader* reader = &state->reader;
  auto task = state->worker.run([reader, call] { return reader->handle(call); });
  ChannelReply reply = co_await std::move(task);
  co_return reply;
}

QCoro::Task<ChannelReply> runRecognition(std::shared_ptr<TextRecognition> state, ChannelCall call) {
  auto task = state->handle(call);
  ChannelReply reply = co_await std::move(task);
  co_return reply;
}

}  // namespace

void registerDeviceChannels(NativeChannels& channels, std::shared_ptr<PcscApi> pcsc) {
  auto scanner = std::make_shared<ScannerState>();
  channels.registerChannel(kScannerChannel, [scanner](ChannelCall call) { return runScannerCall(scanner, std::move(call)); });

  auto cardReader = std::make_shared<CardReaderState>(pcsc ? std::move(pcsc) : systemPcscApi());
  channels.registerChannel(kCardReaderChannel,
                           [cardReader](ChannelCall call) { return runCardCall(cardReader, std::move(call)); });

  auto recognition = std::make_shared<TextRecognition>();
  channels.registerChannel(kOcrChannel,
                           [recognition](ChannelCall call) { return runRecognition(recognition, std::move(call)); });
}

}  // namespace tolvane::devices
