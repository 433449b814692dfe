#pragma once
// The modules of a QR code, encoded by libqrencode (byte mode, the smallest
// version that holds the data). The one encoder of the code base: widgets
// paint it, documents draw it into a PDF. Pure, any thread.

#include <QByteArray>
#include <QString>

namespace tolvane {

// How much of a damaged code can still be read: about 7, 15, 25 or 30 %.
enum class QrErrorLevel { L, M, Q, H };

class QrMatrix {
 public:
  // Empty when the data does not fit into the largest QR code.
  static QrMatrix encode(const QByteArray& data, QrErrorLevel level);
  static QrMatrix encode(const QString& text, QrErrorLevel level) { return encode(text.toUtf8(), level); }

  // Modules per side (without a quiet zone); 0 when empty.
  int size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  // Column x, row y from the top-left corner; false outside.
  bool isDark(int x, int y) const;

 private:
  int size_ = 0;
  QByteArray modules_;  // row by row, 1 for dark
};

}  // namespace tolvane
