#include "capture/OcrService.h"

#include "core/NativeChannels.h"

namespace tolvane::capture {

QCoro::Task<std::optional<OcrResult>> OcrService::recognizeOnDevice(QByteArray image, QStringList languages) {
  QCoro::Task<ChannelReply> calling =
      channels_->invoke(kOcrChannel, QStringLiteral("recognize"),
                        QVariantMap{{QStringLiteral("image"), image}, {QStringLiteral("languages"), languages}});
  const ChannelReply reply = co_await std::move(calling);
  if (reply.isNotImplemented()) co_return std::nullopt;
  if (reply.isError()) {
    const QString message = reply.message.trimmed();
    throw OcrException(message.isEmpty() ? QString::fromUtf8(kOcrFailedText) : message);
  }
  OcrResult result = scanreading::ocrResultFromAnswer(reply.value);
  co_return result;
}

}  // namespace tolvane::capture
