#pragma once
// Reading a made PDF back in tests: its pages, the first page's size in
// points and the text of every page, through Qt's PDF reader.

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSizeF>
#include <QString>

namespace tolvane::documents::testing {

struct ReadPdf {
  int pages = 0;
  QSizeF firstPagePoints;
  QString text;
};

inline ReadPdf readPdf(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  ReadPdf out;
  if (document.status() != QPdfDocument::Status::Ready) return out;
  out.pages = document.pageCount();
  if (out.pages > 0) out.firstPagePoints = document.pagePointSize(0);
  for (int i = 0; i < out.pages; ++i) out.text += document.getAllText(i).text() + QLatin1Char('\n');
  return out;
}

}  // namespace tolvane::documents::testing
