/*
 * Asks the host's scanner channel for its devices and for scanned pages, and keeps the last used
 * device in the preferences. Failures are treated by their weight: a failed listing gives an empty
 * list and a failed preference access is swallowed, while a failed scan throws a ScannerException
 * with a text for the user. Host answers arrive as loosely typed variants, so their type is
 * checked before pages are taken.
 */
#include "capture/ScannerService.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/NativeChannels.h"
#include "shell/PreferenceStore.h"

namespace tolvane::capture {

namespace {

// The host's own message is preferred; the fixed German text steps in when it is blank, so the
// user is not shown an empty error.
ScannerException scanFailure(const ChannelReply& reply) {
  const QString message = reply.message.trimmed();
  return ScannerException(message.isEmpty() ? QString::fromUtf8(kScanFailedText) : message);
}

}  // namespace

QCoro::Task<QList<ScannerDevice>> ScannerService::listDevices() {
  QCoro::Task<ChannelReply> calling = channels_->invoke(kScannerChannel, QStringLiteral("listDevices"));
  const ChannelReply reply = co_await std::move(calling);
  if (reply.isError()) {
    log(QStringLiteral("❌ ScannerService.listDevices failed: ") + reply.code + QStringLiteral(": ") + reply.message);
    co_return QList<ScannerDevice>();
  }
  QList<ScannerDevice> devices;
  for (const QVariant& entry : reply.value.toList()) {
    const QVariantMap map = entry.toMap();
    ScannerDevice device;
    device.id = map.value(QStringLiteral("id")).toString();
    device.name = map.value(QStringLiteral("name")).toString().trimmed();
    // Keeps every entry selectable in a list by giving it a visible text where the host sent no
    // name.
    if (device.name.isEmpty()) device.name = device.id;
    devices << device;
  }
  co_return devices;
}

std::optional<QString> ScannerService::lastDeviceId() const {
  if (!preferences_) return std::nullopt;
  // A store that cannot be read is treated like one with nothing remembered, since the choice is
  // only a convenience.
  try {
    return preferences_->text(QString::fromLatin1(kLastScannerKey));
  } catch (...) {
    return std::nullopt;
  }
}

void ScannerService::rememberDevice(const QString& id) {
  if (!preferences_) return;
  try {
    preferences_->setText(QString::fromLatin1(kLastScannerKey), id);
  } catch (...) {
    log(QStringLiteral("⚠️ Letzter Scanner nicht gemerkt: ") + errorText(std::current_exception()));
    // The remembered scanner only preselects the next scan; a store that cannot write leaves the old choice.
  }
}

QCoro::Task<std::optional<QByteArray>> ScannerService::scanPage(QString deviceId) {
  QCoro::Task<ChannelReply> calling =
      channels_->invoke(kScannerChannel, QStringLiteral("scan"), QVariantMap{{QStringLiteral("deviceId"), deviceId}});
  const ChannelReply reply = co_await std::move(calling);
  if (reply.isError()) throw scanFailure(reply);
  // An answer of any other type counts as no page and not as an error; only a reply marked as an
  // error throws.
  if (reply.isNotImplemented() || reply.value.typeId() != QMetaType::QByteArray) co_return std::nullopt;
  const QByteArray page = reply.value.toByteArray();
  if (page.isEmpty()) co_return std::nullopt;
  co_return page;
}

QCoro::Task<QList<QByteArray>> ScannerService::scanPages(QString deviceId) {
  // The same host method as for one page, told apart by the multiPage flag.
  QCoro::Task<ChannelReply> calling =
      channels_->invoke(kScannerChannel, QStringLiteral("scan"),
                        QVariantMap{{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("multiPage"), true}});
  const ChannelReply reply = co_await std::move(calling);
  if (reply.isError()) throw scanFailure(reply);
  QList<QByteArray> pages;
  if (reply.isNotImplemented()) co_return pages;
  // The host may answer with one bare image even though several pages were asked for. An empty
  // image gives an empty list, not a list with one empty page.
  if (reply.value.typeId() == QMetaType::QByteArray) {
    if (!reply.value.toByteArray().isEmpty()) pages << reply.value.toByteArray();
    co_return pages;
  }
  // Entries that are empty or no byte array are left out one by one; the rest keep their order.
  if (reply.value.typeId() == QMetaType::QVariantList)
    for (const QVariant& v : reply.value.toList())
      if (v.typeId() == QMetaType::QByteArray && !v.toByteArray().isEmpty()) pages << v.toByteArray();
  co_return pages;
}

}  // namespace tolvane::capture
