// The ZIP archives of the program on QuaZip: a module of its own, loaded at
// the first archive (core/ZipArchives.cpp), that uses only Qt's and QuaZip's
// functions and its own.
#include "core/ZipArchives.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace tolvane {

namespace {

class QuaZipReader final : public ZipReader {
 public:
  explicit QuaZipReader(const QByteArray& bytes) : bytes_(bytes), buffer_(&bytes_), zip_(&buffer_) {}
  bool open() { return zip_.open(QuaZip::mdUnzip); }

  QStringList names() override { return zip_.getFileNameList(); }

  // The name is matched without regard to case, and a name that is not in the archive gives back
  // the untouched default part. Failure results carry no bytes, so a caller never gets half an
  // entry.
  ZipPart read(const QString& name, qint64 maxBytes) override {
    ZipPart part;
    if (!zip_.setCurrentFile(name, QuaZip::csInsensitive)) return part;
    QuaZipFile file(&zip_);
    if (!file.open(QIODevice::ReadOnly)) {
      part.status = ZipPart::Status::unreadable;
      return part;
    }
    char buffer[64 * 1024];
    for (;;) {
      const qint64 n = file.read(buffer, sizeof buffer);
      if (n < 0) {
        part = {ZipPart::Status::broken, {}};
        return part;
      }
      if (n == 0) break;
      // The limit counts unpacked bytes and is tested before the append, so part.bytes never grows
      // past maxBytes. With a limit of 100000, the first 65536 bytes are kept and a second full
      // block, 131072 in sum, ends in tooLarge.
      if (part.bytes.size() + n > maxBytes) {
        part = {ZipPart::Status::tooLarge, {}};
        return part;
      }
      part.bytes.append(buffer, n);
    }
    file.close();
    part.status = ZipPart::Status::read;
    return part;
  }

 private:
  // The order of these members matters: buffer_ points at bytes_ and zip_ at buffer_, so they must
  // be built in this order and destroyed in reverse.
  QByteArray bytes_;
  QBuffer buffer_;
  QuaZip zip_;
};

class QuaZipArchives final : public ZipArchives {
 public:
  std::unique_ptr<ZipReader> open(const QByteArray& bytes) const override {
    auto reader = std::make_unique<QuaZipReader>(bytes);
    if (!reader->open()) return nullptr;
    return reader;
  }

  ZipWriteFailure create(const QList<ZipEntryToWrite>& entries, QByteArray* archive) const override {
    QByteArray bytes;
    {
      // The block ends the life of zip and buffer, which point at bytes, before bytes is moved
      // out. The early returns leave *archive untouched.
      QBuffer buffer(&bytes);
      QuaZip zip(&buffer);
      if (!zip.open(QuaZip::mdCreate)) return ZipWriteFailure::archiveNotCreated;
      for (const ZipEntryToWrite& entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.setPermissions(entry.permissions);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
          return ZipWriteFailure::entryNotCreated;
        if (file.write(entry.bytes) != entry.bytes.size()) return ZipWriteFailure::entryIncomplete;
        file.close();
        // Closing the entry flushes the compressor, so a failure may show up only now, after
        // write() took the full size.
        if (file.getZipError() != 0) return ZipWriteFailure::entryNotWritten;
      }
      zip.close();
      if (zip.getZipError() != 0) return ZipWriteFailure::archiveNotWritten;
    }
    *archive = std::move(bytes);
    return ZipWriteFailure::none;
  }
};

}  // namespace

}  // namespace tolvane

// A caller built for another interface version gets null instead of an object whose virtual
// functions may not match. The object is static, so the caller must not delete it.
extern "C" __attribute__((visibility("default"))) const tolvane::ZipArchives* tolvane_zip_archives(int version) {
  static const tolvane::QuaZipArchives archives;
  return version == tolvane::kZipArchivesInterface ? &archives : nullptr;
}
