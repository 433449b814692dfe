#include "capture/OcrService.h"

#include "core/NativeChannels.h"

namespace tolvane::capture {

namespace {

// Numbers may arrive as numeric text; anything else counts as 0.
double numberOf(const QVariant& v) {
  bool ok = false;
  const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  return ok ? d : 0;
}

}  // namespace

QString OcrResult::text() const {
  QStringList out;
  for (const OcrLine& l : lines) out << l.text;
  return out.join(u'\n');
}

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
  OcrResult result;
  const QVariant lines = reply.value.toMap().value(QStringLiteral("lines"));
  if (lines.typeId() != QMetaType::QVariantList) co_return result;
  for (const QVariant& entry : lines.toList()) {
    const QVariantMap map = entry.toMap();
    OcrLine line;
    line.text = map.value(QStringLiteral("text")).toString();
    if (line.text.trimmed().isEmpty()) continue;
    line.left = numberOf(map.value(QStringLiteral("left")));
    line.top = numberOf(map.value(QStringLiteral("top")));
    line.width = numberOf(map.value(QStringLiteral("width")));
    line.height = numberOf(map.value(QStringLiteral("height")));
    const QVariant confidence = map.value(QStringLiteral("confidence"));
    if (confidence.isValid() && !confidence.isNull()) line.confidence = numberOf(confidence);
    result.lines << line;
  }
  co_return result;
}

}  // namespace tolvane::capture
