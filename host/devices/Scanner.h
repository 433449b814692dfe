#pragma once
// The document scanner channel on SANE: list the local scanners and scan
// one page, or every page of the document feeder, into encoded images.
// SANE is set up and shut down within each call, so nothing stays from one
// call to the next. The device's own settings (mode, resolution, area) are
// kept; only the source is switched to the feeder for a multi-page scan.
//
// Not thread-safe (SANE is not): the channel runs every call on one worker
// thread.

#include "core/NativeChannels.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::devices {

namespace scanner {
inline const QString kDeviceNotFound = QStringLiteral("device_not_found");
inline const QString kNoDeviceChosen = QStringLiteral("Kein Scanner ausgewaehlt.");
inline const QString kScanFailed = QStringLiteral("scan_failed");
inline const QString kServiceUnavailable = QStringLiteral("Der Scannerdienst ist nicht verfuegbar.");
inline const QString kCannotOpen = QStringLiteral("Scanner konnte nicht geoeffnet werden.");
inline const QString kNoMemory = QStringLiteral("Speicher fuer den Scan konnte nicht angelegt werden.");
inline const QString kTransferUnsupported = QStringLiteral("Uebertragung wird vom Scanner nicht unterstuetzt.");
inline const QString kTransferFailed = QStringLiteral("Scan fehlgeschlagen.");
inline constexpr int kJpegQuality = 90;
}  // namespace scanner

// The listed name of a device: vendor and model joined by a blank, trimmed;
// the id when that is empty.
QString scannerDisplayName(const QString& id, const QString& vendor, const QString& model);

// The entry of a source list that names the document feeder ("ADF",
// "Automatic Document Feeder", … in any case), if any.
std::optional<QString> feederSource(const QStringList& sources);

// One frame as SANE delivers it (sane_get_parameters and the bytes read).
struct ScanFrame {
  enum class Kind { Gray, Rgb, Red, Green, Blue };
  Kind kind = Kind::Gray;
  int depth = 8;            // 1, 8 or 16 bits per sample
  int bytesPerLine = 0;
  int pixelsPerLine = 0;
  QByteArray data;          // whole lines only count
};

// Assembles the frames of one page (one grey or RGB frame, or the three
// frames of a three-pass scan) into an image; null when there is no whole
// line or the frames do not fit together. 1-bit grey is line art (1 is
// black), 16-bit samples are in the machine's byte order.
QImage assembleFrames(const QList<ScanFrame>& frames);

// The encoded page: line art as PNG, grey and colour as JPEG.
QByteArray encodePage(const QImage& page, bool lineArt);

// One channel call: `listDevices` or `scan`.
ChannelReply handleScannerCall(const ChannelCall& call);

// Defined beside the thread set-up SANE's backends get (SaneThreads.cpp);
// called by the channel so that it is linked wherever the channel is.
void keepSaneThreadsLinked();

struct ScannerDevice {
  QString id;
  QString name;
};
QList<ScannerDevice> listScanners();

}  // namespace tolvane::devices
