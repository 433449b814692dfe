// The ZIP of invoice PDFs as the system's own zip tools read it: modes,
// deflated entries, safe and unique names; and its file names and labels.
#include "payments/exports/InvoicePdfZip.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// Starts the program directly with its argument list, without a shell, and waits up to 30 seconds.
// A timeout is recorded as a failure but does not stop the test. The exit code is written only
// when the caller passes a pointer. The result is standard output alone, read as UTF-8.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  if (exitCode) *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(InvoicePdfZip, EntriesAreDeflatedReadableByAllNoFoldersAndUniquelyNamed) {
  if (QStandardPaths::findExecutable(QStringLiteral("zipinfo")).isEmpty())
    GTEST_SKIP() << "zipinfo is missing (scripts/install-deps installs unzip)";
  // The 4000 equal bytes compress well, so deflating pays off for each entry.
  const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(4000, 'x');
  // The first three share a name but not their content, so a mixed-up entry would show. The others
  // try a path that climbs out of its folder, a control character with both kinds of slash, and an
  // empty name.
  const QList<InvoicePdfDocument> pdfs = {
      {pdf, QStringLiteral("R2503-00001.pdf")},
      {pdf + "2", QStringLiteral("R2503-00001.pdf")},
      {pdf + "3", QStringLiteral("R2503-00001.pdf")},
      {pdf, QStringLiteral("../../etc/passwd.pdf")},
      {pdf, QStringLiteral("R\x01/7\\8.pdf")},
      {pdf, QString()},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rechnungen.zip"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(buildInvoicePdfZip(pdfs));
  // Closing flushes QFile's buffer. Without it the tools below could read a cut-off archive.
  out.close();

  int code = -1;
  run(QStringLiteral("unzip"), {QStringLiteral("-t"), path}, &code);
  EXPECT_EQ(code, 0);
  const QStringList names = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The order is that of the input. In "../../etc/passwd.pdf" each slash becomes a dash and each
  // ".." a single dot, which gives ".-.-etc-passwd.pdf". The empty name falls back to
  // "rechnung.pdf".
  EXPECT_EQ(names, (QStringList{QStringLiteral("R2503-00001.pdf"), QStringLiteral("R2503-00001_2.pdf"),
                                QStringLiteral("R2503-00001_3.pdf"), QStringLiteral(".-.-etc-passwd.pdf"),
                                QStringLiteral("R--7-8.pdf"), QStringLiteral("rechnung.pdf")}));
  for (const QString& name : names) {
    EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
    EXPECT_FALSE(name.contains(QStringLiteral(".."))) << name.toStdString();
  }
  const QStringList lines = run(QStringLiteral("zipinfo"), {QStringLiteral("-l"), path}).split(QLatin1Char('\n'));
  int entries = 0;
  for (const QString& line : lines) {
    // Skips zipinfo's heading and totals, which are not entries.
    if (!line.contains(QStringLiteral(".pdf"))) continue;
    ++entries;
    EXPECT_TRUE(line.startsWith(QStringLiteral("-rw-r--r--"))) << line.toStdString();
    // "defN" is how zipinfo shows an entry deflated at the normal level; a stored one would read
    // "stor".
    EXPECT_TRUE(line.contains(QStringLiteral(" defN "))) << line.toStdString();
  }
  EXPECT_EQ(entries, 6);
  // With -p unzip writes just the entry's bytes to standard output, so they can be compared with
  // the second document.
  const QString second = run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("R2503-00001_2.pdf")});
  EXPECT_EQ(second.toUtf8(), pdf + "2");
}

TEST(InvoicePdfZip, UniqueNamesFileNamesAndPeriodLabels) {
  // The set carries the names given out from one call to the next. The number goes before the last
  // dot, so "x.tar.gz" becomes "x.tar_2.gz", while a leading dot starts no extension.
  QSet<QString> used;
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral("a.pdf"), used), QStringLiteral("a.pdf"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral("a.pdf"), used), QStringLiteral("a_2.pdf"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral("a.pdf"), used), QStringLiteral("a_3.pdf"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral(".hidden"), used), QStringLiteral(".hidden"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral(".hidden"), used), QStringLiteral(".hidden_2"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral("x.tar.gz"), used), QStringLiteral("x.tar.gz"));
  EXPECT_EQ(uniqueZipEntryName(QStringLiteral("x.tar.gz"), used), QStringLiteral("x.tar_2.gz"));

  // With a month the file is named after that month; without one it takes the day of `now`.
  const DateTime now = DateTime::local(2025, 4, 7, 15, 30);
  EXPECT_EQ(pdfZipFileName(DateTime::local(2025, 3, 1), now), QStringLiteral("rechnungen_2025-03.zip"));
  EXPECT_EQ(pdfZipFileName(std::nullopt, now), QStringLiteral("rechnungen_2025-04-07.zip"));
  EXPECT_EQ(pdfExportPeriodLabel(std::nullopt, 4), QStringLiteral("Alle noch nicht exportierten (4)"));
  EXPECT_EQ(pdfExportPeriodLabel(DateTime::local(2025, 3, 1), 12), QStringLiteral("März 2025 (12)"));
  EXPECT_EQ(pdfExportPeriodLabel(DateTime::local(2024, 12, 1), 1), QStringLiteral("Dezember 2024 (1)"));
}

}  // namespace
}  // namespace tolvane::payments
