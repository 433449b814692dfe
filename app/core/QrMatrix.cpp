#include "core/QrMatrix.h"

#include <qrencode.h>

namespace tolvane {

namespace {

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
  // Byte mode with an explicit length: the data may hold any byte.
  QRcode* code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                   toLibrary(level));
  if (!code) return matrix;
  matrix.size_ = code->width;
  matrix.modules_.resize(qsizetype(code->width) * code->width);
  for (qsizetype i = 0; i < matrix.modules_.size(); ++i) matrix.modules_[i] = char(code->data[i] & 1);
  QRcode_free(code);
  return matrix;
}

bool QrMatrix::isDark(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
  return modules_[qsizetype(y) * size_ + x] != 0;
}

}  // namespace tolvane
