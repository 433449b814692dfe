#pragma once
// ZIP archives (an XLSX workbook read, the invoices' PDFs written into one
// file) through a module of the program's own, loaded at the first archive:
// the ZIP library (QuaZip, with Qt's compatibility module and bzip2) is not
// linked into the program, so a start does not load it. The module stands
// beside the program (or in the build's tree, for the tests) and is found
// by its fixed name only, never by a path from a user or a file. Any
// thread.

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvane {

// One entry of an archive being opened for reading.
struct ZipPart {
  enum class Status { read, missing, unreadable, broken, tooLarge };
  Status status = Status::missing;
  QByteArray bytes;  // when read
};

class ZipReader {
 public:
  virtual ~ZipReader() = default;
  // The entries' names in the archive's order.
  virtual QStringList names() = 0;
  // The entry `name`, its name's case ignored; `tooLarge` past `maxBytes`.
  virtual ZipPart read(const QString& name, qint64 maxBytes) = 0;
};

struct ZipEntryToWrite {
  QString name;
  QByteArray bytes;
  QFileDevice::Permissions permissions;
};

// Where writing an archive stopped.
enum class ZipWriteFailure { none, archiveNotCreated, entryNotCreated, entryIncomplete, entryNotWritten, archiveNotWritten };

class ZipArchives {
 public:
  virtual ~ZipArchives() = default;
  // The archive in `bytes` opened; null when it is no ZIP archive. The
  // reader keeps its own copy of the bytes.
  virtual std::unique_ptr<ZipReader> open(const QByteArray& bytes) const = 0;
  // A new archive of `entries` in their order, each deflated at the default
  // level, into `archive`; `none` when it is complete.
  virtual ZipWriteFailure create(const QList<ZipEntryToWrite>& entries, QByteArray* archive) const = 0;
};

// The module's archives, loaded at the first call; null when the module is
// missing or of another build (the cause logged once).
const ZipArchives* zipArchives();

// The module's one function, `tolvane_zip_archives(version)`: its archives
// when `version` is the interface it was built with, else null.
inline constexpr int kZipArchivesInterface = 1;
using ZipArchivesEntry = const ZipArchives* (*)(int version);

}  // namespace tolvane
