/*
 * Reads an upload body the same way whether it lies in memory or in a file. Memory answers
 * directly; a file is worked through in pieces, with searching and copying both going through
 * read().
 */
#include "storage/UploadBody.h"

#include <QFile>

#include <algorithm>

namespace tolvane::backend {

namespace {

constexpr qint64 kPiece = 256 * 1024;

}  // namespace

qint64 UploadBody::size() const { return bytes_ ? bytes_->size() : file_->size(); }

QByteArray UploadBody::read(qint64 pos, qint64 length) const {
  if (pos < 0 || length <= 0 || pos >= size()) return {};
  // Cuts at the end by itself, so ten bytes asked for at position 95 of 100 give five.
  if (bytes_) return bytes_->mid(qsizetype(pos), qsizetype(length));
  if (!file_->seek(pos)) return {};
  return file_->read(std::min(length, size() - pos));
}

qint64 UploadBody::indexOf(const QByteArray& needle, qint64 from) const {
  if (needle.isEmpty()) return -1;
  if (bytes_) return bytes_->indexOf(needle, qsizetype(std::max<qint64>(from, 0)));
  // Pieces overlap by the needle's length less one, so that a match across
  // two of them is found.
  const qint64 overlap = needle.size() - 1;
  // With a four-byte needle the overlap is three: a match starting at 262143, the first piece's
  // last own byte, still lies whole in that piece.
  for (qint64 at = std::max<qint64>(from, 0); at < size(); at += kPiece) {
    const QByteArray piece = read(at, kPiece + overlap);
    if (piece.size() < needle.size()) return -1;
    const qsizetype hit = piece.indexOf(needle);
    if (hit >= 0) return at + hit;
  }
  return -1;
}

bool UploadBody::copyTo(QIODevice& out, qint64 pos, qint64 length) const {
  if (pos < 0 || length < 0 || pos + length > size()) return false;
  if (bytes_) return out.write(bytes_->constData() + pos, length) == length;
  for (qint64 done = 0; done < length;) {
    const QByteArray piece = read(pos + done, std::min(kPiece, length - done));
    // An empty piece must end the loop, since done would no longer advance.
    if (piece.isEmpty() || out.write(piece) != piece.size()) return false;
    done += piece.size();
  }
  return true;
}

}  // namespace tolvane::backend
