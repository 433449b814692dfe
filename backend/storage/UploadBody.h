#pragma once
// The body of an upload as the storage reads it: the bytes of a small
// request in memory, or the file a large one was received into, read in
// pieces so that it is never held whole.

#include <QByteArray>

class QFile;
class QIODevice;

namespace tolvane::backend {

class UploadBody {
 public:
  explicit UploadBody(const QByteArray& bytes) : bytes_(&bytes) {}
  // `file` is open for reading; the body is all of it.
  explicit UploadBody(QFile& file) : file_(&file) {}

  qint64 size() const;
  // Up to `length` bytes from `pos` (fewer at the end).
  QByteArray read(qint64 pos, qint64 length) const;
  // The first position of `needle` at or after `from`, or -1.
  qint64 indexOf(const QByteArray& needle, qint64 from = 0) const;
  bool startsWith(const QByteArray& prefix) const { return read(0, prefix.size()) == prefix; }
  // Writes the bytes [pos, pos + length) to `out`; false when a read or a
  // write failed.
  bool copyTo(QIODevice& out, qint64 pos, qint64 length) const;

 private:
  const QByteArray* bytes_ = nullptr;
  QFile* file_ = nullptr;
};

}  // namespace tolvane::backend
