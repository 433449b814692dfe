/*
 * Serves the scanner channel by listing SANE devices and scanning one page or a feeder's whole
 * stack into encoded images. Each listing or scan opens its own SANE session, and a scan opens the
 * device inside it, so nothing but the loaded library outlives a call. A scan reads raw frames
 * from the device, assembles them into one image and encodes that as PNG for line art or JPEG for
 * the rest. A multi-page request tries the feeder first and falls back to a single page when no
 * page came from it. Frame assembly and the choice of feeder touch no device and work on plain
 * values.
 */
#include "Scanner.h"

#include <QBuffer>
#include <QVariantList>
#include <QVariantMap>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "SaneLibrary.h"
#include "core/LibraryOnDemand.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace tolvane::devices {

namespace {

const QString kListDevices = QStringLiteral("listDevices");
const QString kScan = QStringLiteral("scan");
const QString kDeviceIdKey = QStringLiteral("deviceId");
const QString kMultiPageKey = QStringLiteral("multiPage");
const QString kIdKey = QStringLiteral("id");
const QString kNameKey = QStringLiteral("name");

// SANE, and with it libusb, libxml2 and udev, is opened at the first call
// of the scanner channel instead of at every start of the program. Without
// the library (or with one lacking a function) no session starts, which a
// call answers as a scanner service that is unavailable.
struct SaneLibrary {
  // The pointers are either all set or all null, so testing `init` speaks for the rest.
  decltype(&sane_init) init = nullptr;
  decltype(&sane_exit) exit = nullptr;
  decltype(&sane_get_devices) getDevices = nullptr;
  decltype(&sane_open) open = nullptr;
  decltype(&sane_close) close = nullptr;
  decltype(&sane_get_option_descriptor) getOptionDescriptor = nullptr;
  decltype(&sane_control_option) controlOption = nullptr;
  decltype(&sane_get_parameters) getParameters = nullptr;
  decltype(&sane_start) start = nullptr;
  decltype(&sane_read) read = nullptr;
  decltype(&sane_cancel) cancel = nullptr;
};

const SaneLibrary& saneLibrary() {
  // Resolved once per process, and a failure is kept as well: a library missing at the first call
  // counts as missing until the program restarts.
  static const SaneLibrary library = [] {
    SaneLibrary l;
    void* handle = openLibraryOnDemand(TOLVANE_SANE_LIBRARY);
    if (!handle) return l;
    const bool all = resolveFromLibrary(handle, "sane_init", l.init) &&
                     resolveFromLibrary(handle, "sane_exit", l.exit) &&
                     resolveFromLibrary(handle, "sane_get_devices", l.getDevices) &&
                     resolveFromLibrary(handle, "sane_open", l.open) &&
                     resolveFromLibrary(handle, "sane_close", l.close) &&
                     resolveFromLibrary(handle, "sane_get_option_descriptor", l.getOptionDescriptor) &&
                     resolveFromLibrary(handle, "sane_control_option", l.controlOption) &&
                     resolveFromLibrary(handle, "sane_get_parameters", l.getParameters) &&
                     resolveFromLibrary(handle, "sane_start", l.start) &&
                     resolveFromLibrary(handle, "sane_read", l.read) &&
                     resolveFromLibrary(handle, "sane_cancel", l.cancel);
    // One missing function clears the ones already found, which keeps a half-filled table from
    // passing the test of `init`.
    if (!all) l = {};
    return l;
  }();
  return library;
}

// One sane_init … sane_exit per call.
class SaneSession {
 public:
  SaneSession() {
    // Does nothing at run time; the reference makes the linker take in the replacement of
    // pthread_setcanceltype that SANE's reader threads need.
    keepSaneThreadsLinked();
    SANE_Int version = 0;
    ok_ = saneLibrary().init && saneLibrary().init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  ~SaneSession() {
    // sane_exit may only follow a successful sane_init.
    if (ok_) saneLibrary().exit();
  }
  SaneSession(const SaneSession&) = delete;
  SaneSession& operator=(const SaneSession&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// An open device, or a null handle when opening failed. It must be declared after its SaneSession:
// destruction runs in reverse, and the handle has to be closed before sane_exit.
class SaneDevice {
 public:
  explicit SaneDevice(const QString& id) {
    const QByteArray name = id.toUtf8();
    if (saneLibrary().open(name.constData(), &handle_) != SANE_STATUS_GOOD) handle_ = nullptr;
  }
  ~SaneDevice() {
    if (handle_) saneLibrary().close(handle_);
  }
  SaneDevice(const SaneDevice&) = delete;
  SaneDevice& operator=(const SaneDevice&) = delete;
  SANE_Handle handle() const { return handle_; }

 private:
  SANE_Handle handle_ = nullptr;
};

std::optional<ScanFrame::Kind> frameKind(SANE_Frame format) {
  switch (format) {
    case SANE_FRAME_GRAY: return ScanFrame::Kind::Gray;
    case SANE_FRAME_RGB: return ScanFrame::Kind::Rgb;
    case SANE_FRAME_RED: return ScanFrame::Kind::Red;
    case SANE_FRAME_GREEN: return ScanFrame::Kind::Green;
    case SANE_FRAME_BLUE: return ScanFrame::Kind::Blue;
  }
  // Any other format has no place in a ScanFrame; readPage() ends the page with an error for it.
  return std::nullopt;
}

// The answer to a failed start or read of a transfer.
QString transferFailure(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_UNSUPPORTED:
    case SANE_STATUS_INVAL: return scanner::kTransferUnsupported;
    case SANE_STATUS_NO_MEM: return scanner::kNoMemory;
    default: return scanner::kTransferFailed;
  }
}

// A page read from a device, or why none came.
struct PageRead {
  SANE_Status status = SANE_STATUS_GOOD;  // of the failed start or read
  // Tells a refused start from a broken read, because scanSinglePage() words the two differently.
  bool startFailed = false;
  bool noMemory = false;
  QByteArray encoded;  // empty: the transfer delivered nothing
};

// Reads every frame of one page (a three-pass scan starts once per frame)
// until SANE_STATUS_EOF; `lines` may be -1, so the length is never trusted.
PageRead readPage(SANE_Handle handle) {
  // Does not cancel: in a feeder run the next call's sane_start fetches the next sheet, so the
  // caller cancels once after its last page.
  PageRead result;
  try {
    QList<ScanFrame> frames;
    std::vector<SANE_Byte> chunk(64 * 1024);
    for (;;) {
      SANE_Status status = saneLibrary().start(handle);
      if (status != SANE_STATUS_GOOD) {
        result.status = status;
        result.startFailed = true;
        return result;
      }
      SANE_Parameters parameters{};
      // Asked after sane_start, since SANE guarantees exact parameters only once the scan has
      // started.
      status = saneLibrary().getParameters(handle, &parameters);
      const auto kind = frameKind(parameters.format);
      if (status != SANE_STATUS_GOOD || !kind) {
        // An unknown frame format comes with a good status, which would pass for a page without
        // data; it is turned into an I/O error.
        result.status = status == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : status;
        return result;
      }
      ScanFrame frame;
      frame.kind = *kind;
      frame.depth = parameters.depth;
      frame.bytesPerLine = parameters.bytes_per_line;
      frame.pixelsPerLine = parameters.pixels_per_line;
      // Only a hint to save reallocations; a wrong or unknown line count changes nothing in the
      // result. The product is formed in qsizetype because lines times bytes can exceed an int, as
      // 20000 lines of 150000 bytes do.
      if (parameters.lines > 0 && parameters.bytes_per_line > 0)
        frame.data.reserve(qsizetype(parameters.lines) * parameters.bytes_per_line);
      for (;;) {
        SANE_Int length = 0;
        status = saneLibrary().read(handle, chunk.data(), SANE_Int(chunk.size()), &length);
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD) {
          result.status = status;
          return result;
        }
        // A read may fill less than the chunk, so only `length` bytes count.
        frame.data.append(reinterpret_cast<const char*>(chunk.data()), length);
      }
      // False on the first two frames of a three-pass scan, which sends the loop back to
      // sane_start for the next colour.
      const bool last = parameters.last_frame == SANE_TRUE;
      frames.append(std::move(frame));
      if (last) break;
    }
    const bool lineArt = frames.size() == 1 && frames.first().kind == ScanFrame::Kind::Gray && frames.first().depth == 1;
    const QImage page = assembleFrames(frames);
    // A layout that cannot be assembled leaves `encoded` empty with a good status, so callers see
    // it as a page without data.
    if (!page.isNull()) result.encoded = encodePage(page, lineArt);
  } catch (const std::bad_alloc&) {
    // Reached by a failed buffer growth as well as by assembleFrames(), which throws the same
    // exception when an image cannot be allocated.
    result.noMemory = true;
  }
  return result;
}

// One page from the device's current source: the encoded page, null for a
// transfer without data, or the failure's text in `error`.
std::optional<QByteArray> scanSinglePage(const QString& id, QString* error) {
  SaneSession session;
  if (!session.ok()) {
    *error = scanner::kServiceUnavailable;
    return std::nullopt;
  }
  SaneDevice device(id);
  if (!device.handle()) {
    *error = scanner::kCannotOpen;
    return std::nullopt;
  }
  const PageRead page = readPage(device.handle());
  // Runs whatever the outcome and before it is judged, so the early returns below cannot leave the
  // device in a running scan.
  saneLibrary().cancel(device.handle());
  if (page.noMemory) {
    *error = scanner::kNoMemory;
    return std::nullopt;
  }
  // Only a failed start can blame unsupported settings; a failed read is either lack of memory or
  // a plain transfer failure.
  if (page.status != SANE_STATUS_GOOD) {
    *error = page.startFailed ? transferFailure(page.status)
                              : (page.status == SANE_STATUS_NO_MEM ? scanner::kNoMemory : scanner::kTransferFailed);
    return std::nullopt;
  }
  // `error` stays empty here, which is how scan() tells a transfer without data from a failure.
  if (page.encoded.isEmpty()) return std::nullopt;
  return page.encoded;
}

// Switches the device's `source` option to its feeder; false when it has none.
bool selectFeeder(SANE_Handle handle) {
  SANE_Int count = 0;
  // Option 0 holds the number of options and counts itself, so the loop starts at 1 and ends
  // before `count`.
  if (saneLibrary().controlOption(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return false;
  for (SANE_Int n = 1; n < count; ++n) {
    const SANE_Option_Descriptor* option = saneLibrary().getOptionDescriptor(handle, n);
    if (!option || !option->name || std::strcmp(option->name, SANE_NAME_SCAN_SOURCE) != 0) continue;
    if (option->type != SANE_TYPE_STRING || option->constraint_type != SANE_CONSTRAINT_STRING_LIST) return false;
    QStringList sources;
    for (const SANE_String_Const* entry = option->constraint.string_list; entry && *entry; ++entry)
      sources.append(QString::fromUtf8(*entry));
    const auto feeder = feederSource(sources);
    if (!feeder) return false;
    QByteArray value = feeder->toUtf8();
    // SANE counts the closing null in a string option's size. With size 8, "ADF" is padded to 8
    // bytes, while a name of 8 bytes has no room for the null and is refused.
    if (value.size() >= option->size) return false;
    // The buffer must have the option's full size, as a backend may write the value it really
    // chose back into it.
    value.resize(option->size, '\0');
    SANE_Int info = 0;
    return saneLibrary().controlOption(handle, n, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_GOOD;
  }
  return false;
}

// Every page of the feeder, in feeding order, until it reports no documents.
QList<QByteArray> scanFeeder(const QString& id) {
  QList<QByteArray> pages;
  SaneSession session;
  if (!session.ok()) return pages;
  SaneDevice device(id);
  if (!device.handle() || !selectFeeder(device.handle())) return pages;
  for (;;) {
    const PageRead page = readPage(device.handle());
    // Any failed start or read ends the run, an empty feeder being the usual one; pages read
    // before it are kept.
    if (page.noMemory || page.status != SANE_STATUS_GOOD) break;
    // A sheet without data is skipped and the run goes on.
    if (!page.encoded.isEmpty()) pages.append(page.encoded);
  }
  // Once, after the last sheet: a cancel between pages would end the feeder run.
  saneLibrary().cancel(device.handle());
  return pages;
}

ChannelReply scan(const ChannelCall& call) {
  const QString id = call.text(kDeviceIdKey).value_or(QString());
  // An empty name must not reach sane_open, which takes it as the first device available.
  if (id.isEmpty()) return ChannelReply::error(scanner::kDeviceNotFound, scanner::kNoDeviceChosen);
  const bool multiPage = call.boolean(kMultiPageKey).value_or(false);
  if (multiPage) {
    // The feeder's session and device are closed when this returns, so the fallback below can
    // start a session of its own.
    QList<QByteArray> pages = scanFeeder(id);
    if (!pages.isEmpty()) {
      QVariantList list;
      for (const auto& page : pages) list.append(page);
      return ChannelReply::success(list);
    }
    // No feeder or an empty one: one page from the device's own source.
  }
  QString error;
  const auto page = scanSinglePage(id, &error);
  if (!error.isEmpty()) return ChannelReply::error(scanner::kScanFailed, error);
  // A multi-page caller gets a list in every successful case, here with one page or none; a
  // single-page caller gets the bytes or an empty success.
  if (multiPage) return ChannelReply::success(page ? QVariantList{*page} : QVariantList{});
  return page ? ChannelReply::success(*page) : ChannelReply::success();
}

// A sample of a frame as 0…255 (1-bit samples: 0 or 255).
int sampleAt(const ScanFrame& frame, int line, int index) {
  // `index` counts samples, not pixels: in an RGB row pixel 2 has samples 6, 7 and 8. Rows are
  // `bytesPerLine` apart, padding included.
  const auto* row = reinterpret_cast<const uchar*>(frame.data.constData()) + qsizetype(line) * frame.bytesPerLine;
  switch (frame.depth) {
    // The leftmost pixel is the highest bit: index 10 is read from byte 1, shifted right by 5.
    case 1: return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
    case 16: {
      // SANE delivers 16-bit samples in the machine's byte order, so they are copied as they lie
      // and the high byte is kept: 0xABCD gives 0xAB.
      quint16 value = 0;
      std::memcpy(&value, row + qsizetype(index) * 2, 2);
      return value >> 8;
    }
    default: return row[index];
  }
}

}  // namespace

// Trimming drops the space left over when vendor or model is empty; with both blank the id stands
// in, so the name is empty only if the id is.
QString scannerDisplayName(const QString& id, const QString& vendor, const QString& model) {
  const QString name = (vendor + QLatin1Char(' ') + model).trimmed();
  return name.isEmpty() ? id : name;
}

std::optional<QString> feederSource(const QStringList& sources) {
  // The first match in the device's order wins: Flatbed, ADF Front, ADF Duplex gives ADF Front. It
  // is returned in the device's own spelling, because selectFeeder() sets it as the option's
  // value.
  for (const QString& source : sources) {
    if (source.contains(QLatin1String("ADF"), Qt::CaseInsensitive) ||
        source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive))
      return source;
  }
  return std::nullopt;
}

// Returns a null image for frames that do not fit together and throws std::bad_alloc when memory
// is short; readPage() reports the two differently.
QImage assembleFrames(const QList<ScanFrame>& frames) {
  if (frames.isEmpty()) return {};
  const ScanFrame& first = frames.first();
  const int width = first.pixelsPerLine;
  const int depth = first.depth;
  if (width <= 0 || first.bytesPerLine <= 0 || (depth != 1 && depth != 8 && depth != 16)) return {};
  const int samples = first.kind == ScanFrame::Kind::Rgb ? 3 : 1;
  // Bytes of real samples in a row, rounded up: 1001 pixels need 126 bytes at 1 bit and 3003 as
  // 8-bit RGB. A device may pad its rows beyond this, but a shorter row would make the copies read
  // into the next one.
  const qsizetype needed = (qsizetype(width) * samples * depth + 7) / 8;
  if (first.bytesPerLine < needed) return {};

  if (first.kind == ScanFrame::Kind::Gray || first.kind == ScanFrame::Kind::Rgb) {
    if (frames.size() != 1) return {};
    // The height comes from the bytes that arrived, not from the announced lines; an unfinished
    // last row is dropped, so 1050 bytes at 100 per row give 10 lines.
    const int lines = int(first.data.size() / first.bytesPerLine);
    if (lines == 0) return {};
    const auto* data = reinterpret_cast<const uchar*>(first.data.constData());
    if (first.kind == ScanFrame::Kind::Gray && depth != 16) {
      // Line art and 8-bit grey lie in memory as the image formats want them.
      QImage image(width, lines, depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8);
      if (image.isNull()) throw std::bad_alloc();
      // In SANE's 1-bit data a set bit is black, hence white at index 0 and black at index 1.
      if (depth == 1) image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
      // Copied row by row because the strides differ: QImage aligns rows to 4 bytes, the device
      // pads as it likes. Ten 1-bit pixels copy 2 bytes into a 4-byte row.
      for (int y = 0; y < lines; ++y) std::memcpy(image.scanLine(y), data + qsizetype(y) * first.bytesPerLine, needed);
      return image;
    }
    // Left for this path are RGB of every depth and 16-bit grey, both brought to 8 bits per
    // sample.
    QImage image(width, lines, first.kind == ScanFrame::Kind::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) throw std::bad_alloc();
    for (int y = 0; y < lines; ++y) {
      uchar* out = image.scanLine(y);
      for (int i = 0; i < width * samples; ++i) out[i] = uchar(sampleAt(first, y, i));
    }
    return image;
  }

  // Three passes: one frame per colour, in whatever order the device sends them.
  const ScanFrame* channels[3] = {nullptr, nullptr, nullptr};
  for (const ScanFrame& frame : frames) {
    const int at = frame.kind == ScanFrame::Kind::Red ? 0 : frame.kind == ScanFrame::Kind::Green ? 1
                 : frame.kind == ScanFrame::Kind::Blue ? 2 : -1;
    // Refuses a grey or RGB frame among the passes, a colour sent twice, and a pass of another
    // width or depth. The row length may differ between passes, since each one is read with its
    // own.
    if (at < 0 || channels[at] || frame.pixelsPerLine != width || frame.depth != depth ||
        frame.bytesPerLine < needed)
      return {};
    channels[at] = &frame;
  }
  if (!channels[0] || !channels[1] || !channels[2]) return {};
  // The shortest pass sets the height, so no colour is read past its end: 100, 100 and 98 rows
  // give 98.
  int lines = INT_MAX;
  for (const ScanFrame* frame : channels) lines = std::min(lines, int(frame->data.size() / frame->bytesPerLine));
  if (lines == 0) return {};
  QImage image(width, lines, QImage::Format_RGB888);
  if (image.isNull()) throw std::bad_alloc();
  for (int y = 0; y < lines; ++y) {
    uchar* out = image.scanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = uchar(sampleAt(*channels[c], y, x));
  }
  return image;
}

QByteArray encodePage(const QImage& page, bool lineArt) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG keeps the hard edges of black-and-white pages without loss; grey and colour pages take
  // JPEG.
  if (lineArt) {
    page.save(&buffer, "PNG");
  } else {
    page.save(&buffer, "JPEG", scanner::kJpegQuality);
  }
  return bytes;
}

QList<ScannerDevice> listScanners() {
  QList<ScannerDevice> devices;
  SaneSession session;
  if (!session.ok()) return devices;
  const SANE_Device** list = nullptr;
  // SANE_TRUE limits the search to devices attached to this machine.
  if (saneLibrary().getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return devices;
  for (const SANE_Device** entry = list; *entry; ++entry) {
    // The list belongs to SANE and ends with the session, so its strings are copied here.
    const QString id = QString::fromUtf8((*entry)->name);
    if (id.isEmpty()) continue;
    devices.append({id, scannerDisplayName(id, QString::fromUtf8((*entry)->vendor), QString::fromUtf8((*entry)->model))});
  }
  return devices;
}

ChannelReply handleScannerCall(const ChannelCall& call) {
  // A missing scanner service shows as an empty list here, not as an error; only a scan reports
  // it.
  if (call.method == kListDevices) {
    QVariantList list;
    for (const ScannerDevice& device : listScanners()) list.append(QVariantMap{{kIdKey, device.id}, {kNameKey, device.name}});
    return ChannelReply::success(list);
  }
  if (call.method == kScan) return scan(call);
  return ChannelReply::notImplemented();
}

}  // namespace tolvane::devices
