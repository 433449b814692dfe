#pragma once
// The client of the host's scanner channel: the scanners, the one used last
// (kept in the local preferences), one page or several. The host's German
// messages reach the user unchanged through ScannerException. UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvane {
class NativeChannels;
}
namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::capture {

inline const QString kScannerChannel = QStringLiteral("de.velmor.praxis/scanner");
inline constexpr const char* kLastScannerKey = "scanner_last_device_id";
inline constexpr const char* kScanFailedText = "Scan fehlgeschlagen.";

struct ScannerDevice {
  QString id;
  QString name;  // the id when the device has no name
  bool operator==(const ScannerDevice&) const = default;
};

class ScannerException : public std::runtime_error {
 public:
  explicit ScannerException(QString message) : std::runtime_error(message.toStdString()), message_(std::move(message)) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

class ScannerService {
 public:
  // Without a preference store nothing is remembered.
  ScannerService(NativeChannels& channels, shell::PreferenceStore* preferences)
      : channels_(&channels), preferences_(preferences) {}

  // Never fails with a channel error: an empty list instead.
  QCoro::Task<QList<ScannerDevice>> listDevices();
  std::optional<QString> lastDeviceId() const;
  void rememberDevice(const QString& id);
  // None when the host sends no page or has no scanner support.
  QCoro::Task<std::optional<QByteArray>> scanPage(QString deviceId);
  // The non-empty pages; a single image counts as one page.
  QCoro::Task<QList<QByteArray>> scanPages(QString deviceId);

 private:
  NativeChannels* channels_;
  shell::PreferenceStore* preferences_;
};

}  // namespace tolvane::capture
