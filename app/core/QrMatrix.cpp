#include "core/QrMatrix.h"

#include <qrencode.h>

#include "QrencodeLibrary.h"
#include "core/LibraryOnDemand.h"

namespace tolvane {

namespace {

// libqrencode is opened at the first code (an invoice's or a letter's)
// instead of at every start.
struct QrencodeLibrary {
  decltype(&QRcode_encodeData) encodeData = nullptr;
  decltype(&QRcode_free) free = nullptr;
};

const QrencodeLibrary& qrencodeLibrary() {
  static const QrencodeLibrary library = [] {
    QrencodeLibrary l;
    void* handle = openLibraryOnDemand(TOLVANE_QRENCODE_LIBRARY);
    if (!handle) return l;
    if (!resolveFromLibrary(handle, "QRcode_encodeData", l.encodeData) ||
        !resolveFromLibrary(handle, "QRcode_free", l.free))
      l = {};
    return l;
  }();
  return library;
}

QRecLevel toLibrary(QrErrorLevel level) {
  switch (level) {
    case QrErrorLevel::L:
      return QR_ECLEVEL_L;
    case QrErrorLevel::Q:
      return QR_ECLEVEL_Q;
    case QrErrorLevel::H:
      return QR_ECLEVEL_H;
    case QrErrorLevel::M:
      break;
  }
  return QR_ECLEVEL_M;
}

}  // namespace

QrMatrix QrMatrix::encode(const QByteArray& data, QrErrorLevel level) {
  QrMatrix matrix;
  const QrencodeLibrary& qrencode = qrencodeLibrary();
  // Without the library no code can be made: empty, as for data too long.
  if (!qrencode.encodeData) return matrix;
  // Byte mode with an explicit length: the data may hold any byte.
  QRcode* code = qrencode.encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                   toLibrary(level));
  if (!code) return matrix;
  matrix.size_ = code->width;
  matrix.modules_.resize(qsizetype(code->width) * code->width);
  for (qsizetype i = 0; i < matrix.modules_.size(); ++i) matrix.modules_[i] = char(code->data[i] & 1);
  qrencode.free(code);
  return matrix;
}

bool QrMatrix::isDark(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
  return modules_[qsizetype(y) * size_ + x] != 0;
}

}  // namespace tolvane
