/*
 * Gives the PDF tests their shared helpers: font registration, rendering and text extraction
 * through Qt, and runs of command-line PDF tools on temporary files. Failures come back as an
 * empty value or a text instead of a failed assertion, so the calling test decides what they mean.
 * printedToPdfFile sends a paper through printPdf with a dialog that prints to a file, and
 * paperDifference can then compare such a print with the paper it came from.
 */
#include "pdftools_fixture.h"

#include "documents/PdfPrinting.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tolvane::documents::testing {

namespace {

// Debian's Roboto (fonts-roboto) and the Newsreader file install-deps puts
// into assets/fonts.
const char* const kRobotoDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";

// Resolved as text: the fixture folder itself need not exist.
QString assetsFonts() { return QDir::cleanPath(QStringLiteral(TOLVANE_TEST_DATA "/../../../../assets/fonts")); }

}  // namespace

QString registerDocumentFonts() {
  // The static initialiser runs once per process, so repeated calls return the first result
  // without loading fonts again. The text is empty when all the files loaded; otherwise it lists
  // each one that failed, not just the first.
  static const QString missing = [] {
    QStringList absent;
    for (const char* cut : {"Regular", "Medium", "Bold", "Italic"}) {
      const QString file = QStringLiteral("%1/Roboto-%2.ttf").arg(QLatin1String(kRobotoDir), QLatin1String(cut));
      if (QFontDatabase::addApplicationFont(file) < 0) absent.append(file);
    }
    const QString news = QDir(assetsFonts()).filePath(QStringLiteral("newsreader-latin-400-normal.woff2"));
    const int id = QFontDatabase::addApplicationFont(news);
    if (id < 0) {
      absent.append(news);
    } else {
      // The file names its family after an optical size; the documents ask
      // for "Newsreader", as the application's font loading arranges.
      for (const QString& family : QFontDatabase::applicationFontFamilies(id))
        if (family != QLatin1String("Newsreader")) QFont::insertSubstitution(QStringLiteral("Newsreader"), family);
    }
    return absent.isEmpty() ? QString() : absent.join(QStringLiteral(", ")) +
                                              QStringLiteral(" (scripts/install-deps installs them)");
  }();
  return missing;
}

// Sizes are rounded to whole pixels, so A4 with 595.28 by 841.89 pt becomes 595 by 842. A document
// that is not ready or an index past the last page gives a null image.
QImage renderPageAt72Dpi(const QByteArray& pdf, int index) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || index >= document.pageCount()) return {};
  const QSizeF points = document.pagePointSize(index);
  const QImage rendered = document.render(index, QSize(qRound(points.width()), qRound(points.height())));
  // The reader leaves what the page does not paint transparent: paper is white.
  QImage page(rendered.size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it has to be filled before drawing.
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.drawImage(0, 0, rendered);
  painter.end();
  return page;
}

// Entry i holds page i + 1, and tests take the list's size as the page count.
QStringList pdfPageTexts(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  QStringList texts;
  for (int i = 0; i < document.pageCount(); ++i) texts.append(document.getAllText(i).text());
  return texts;
}

QString pdfTool(const QString& name) { return QStandardPaths::findExecutable(name); }

// Each run writes the bytes to its own temporary folder, which goes away on return. An argument
// equal to {pdf} is swapped for the file's path; arguments go to the process as a list, so paths
// with spaces need no quotes.
QString runPdfTool(const QString& tool, const QStringList& arguments, const QByteArray& pdf) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("document.pdf"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) return {};
  // Closing flushes the bytes to the file before the tool reads it.
  out.close();
  QStringList args;
  for (const QString& a : arguments) args.append(a == QLatin1String("{pdf}") ? file : a);
  QProcess process;
  process.start(tool, args);
  // This is also false when the tool could not be started, not just after 60 seconds.
  if (!process.waitForFinished(60000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

QImage pdftoppmPage(const QString& tool, const QByteArray& pdf, int pageNumber, const QString& keepAs) {
  QTemporaryDir dir;
  const QString prefix = dir.filePath(QStringLiteral("page"));
  const QString page = QString::number(pageNumber);
  // With -singlefile the tool writes the prefix plus .png without a page number, so the name below
  // is known beforehand.
  runPdfTool(tool, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"), page,
                    QStringLiteral("-l"), page, QStringLiteral("-singlefile"), QStringLiteral("{pdf}"), prefix},
             pdf);
  const QString png = prefix + QStringLiteral(".png");
  const QImage image(png);
  const QByteArray keep = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (!keep.isEmpty() && !keepAs.isEmpty()) {
    const QString target = QString::fromLocal8Bit(keep) + QLatin1Char('/') + keepAs;
    // QFile::copy does not overwrite, so an image from an earlier run is removed first.
    QFile::remove(target);
    QFile::copy(png, target);
  }
  return image;
}

QByteArray printedToPdfFile(const QByteArray& pdf) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("printed.pdf"));
  setPrintDialog([&path](QPointer<QWidget>, QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return true;
  });
  const PrintResult result = QCoro::waitFor(printPdf(nullptr, pdf, QStringLiteral("Papier.pdf")));
  // The dialog refers to the local path, so it is cleared ahead of both returns.
  setPrintDialog({});
  QFile file(path);
  if (result != PrintResult::printed || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QString paperDifference(const QByteArray& laidOut, const QByteArray& printed) {
  const QString text = pdfTool(QStringLiteral("pdftotext")), info = pdfTool(QStringLiteral("pdfinfo"));
  const QStringList layout{QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")};
  const QString want = runPdfTool(text, layout, laidOut), got = runPdfTool(text, layout, printed);
  // Two empty texts would compare equal, so a paper without text is reported as a difference.
  if (want.trimmed().isEmpty()) return QStringLiteral("the laid-out paper has no text");
  if (got != want) return QStringLiteral("printed text:\n%1\nlaid-out text:\n%2").arg(got, want);
  // Every page's size, e.g. "Page    1 size: 595.276 x 841.89 pts (A4)".
  const auto sizes = [&](const QByteArray& pdf) {
    const QString out = runPdfTool(info, {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("9999"), QStringLiteral("{pdf}")},
                                   pdf);
    QStringList lines;
    // The pattern asks for a number after Page, which leaves out the tool's Pages line; simplified
    // collapses runs of spaces before the comparison.
    for (const QString& line : out.split(QLatin1Char('\n')))
      if (line.contains(QRegularExpression(QStringLiteral("^Page\\s+\\d+\\s+size:")))) lines << line.simplified();
    return lines;
  };
  const QStringList wantSizes = sizes(laidOut), gotSizes = sizes(printed);
  if (wantSizes.isEmpty() || gotSizes != wantSizes)
    return QStringLiteral("printed pages: %1; laid-out pages: %2")
        .arg(gotSizes.join(QStringLiteral(", ")), wantSizes.join(QStringLiteral(", ")));
  return {};
}

}  // namespace tolvane::documents::testing
