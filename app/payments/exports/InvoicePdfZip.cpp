/*
 * Turns a list of invoice PDFs into the bytes of one ZIP archive, held entirely in memory, and
 * words the file name and the period label that go with it. Each entry name is first made safe and
 * then made unique against the names already taken in the same archive. Any failure to build the
 * archive ends in an exception, so a caller never gets partial bytes back.
 */
#include "payments/exports/InvoicePdfZip.h"

#include "core/ZipArchives.h"
#include "ui/feedback/FileSaving.h"

#include <QFileDevice>

#include <stdexcept>

namespace tolvane::payments {

namespace {

// Pads to two digits, so 3 becomes "03" and file names sort by date.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString uniqueZipEntryName(const QString& name, QSet<QString>& used) {
  if (!used.contains(name)) {
    used.insert(name);
    return name;
  }
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // With "a.pdf" taken, the next one becomes "a_2.pdf". A name such as ".pdf", whose only dot
  // comes first, counts as all base and becomes ".pdf_2".
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  for (int n = 2;; ++n) {
    const QString candidate = base + QLatin1Char('_') + QString::number(n) + extension;
    // Candidates are checked too, since a numbered name may already be in the list: "a.pdf",
    // "a_2.pdf", "a.pdf" ends with "a_3.pdf".
    if (!used.contains(candidate)) {
      used.insert(candidate);
      return candidate;
    }
  }
}

QString safeZipEntryName(const QString& name) {
  // Separators and control characters become "-", dot runs one dot.
  const QString safe = ui::sanitizeFileName(name);
  return safe.isEmpty() ? QStringLiteral("rechnung.pdf") : safe;
}

QByteArray buildInvoicePdfZip(const QList<InvoicePdfDocument>& pdfs) {
  const ZipArchives* archives = zipArchives();
  if (!archives) throw std::runtime_error("ZIP-Archiv kann nicht angelegt werden");
  QList<ZipEntryToWrite> entries;
  entries.reserve(pdfs.size());
  QSet<QString> used;
  // Cleaning has to come before the uniqueness check, because different names can become equal
  // through it: "a/b.pdf" and "a-b.pdf" both give "a-b.pdf", and the second is then stored as
  // "a-b_2.pdf".
  for (const InvoicePdfDocument& pdf : pdfs)
    entries.append({uniqueZipEntryName(safeZipEntryName(pdf.fileName), used), pdf.bytes,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther});
  QByteArray bytes;
  switch (archives->create(entries, &bytes)) {
    case ZipWriteFailure::none: break;
    case ZipWriteFailure::archiveNotCreated: throw std::runtime_error("ZIP-Archiv kann nicht angelegt werden");
    case ZipWriteFailure::entryNotCreated: throw std::runtime_error("ZIP-Eintrag kann nicht angelegt werden");
    case ZipWriteFailure::entryIncomplete: throw std::runtime_error("ZIP-Eintrag unvollständig");
    case ZipWriteFailure::entryNotWritten: throw std::runtime_error("ZIP-Eintrag kann nicht geschrieben werden");
    case ZipWriteFailure::archiveNotWritten: throw std::runtime_error("ZIP-Archiv kann nicht geschrieben werden");
  }
  return bytes;
}

QString pdfZipFileName(const std::optional<DateTime>& month, const DateTime& now) {
  if (month) {
    // The month is an instant at local midnight. Read in UTC, 1 March in Germany would still be 29
    // or 28 February, and the file would carry the wrong month.
    const DateTime m = month->toLocal();
    return QStringLiteral("rechnungen_%1-%2.zip").arg(m.year()).arg(two(m.month()));
  }
  const DateTime today = now.toLocal();
  return QStringLiteral("rechnungen_%1-%2-%3.zip").arg(today.year()).arg(two(today.month()), two(today.day()));
}

QString pdfExportPeriodLabel(const std::optional<DateTime>& month, qsizetype invoiceCount) {
  static const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const QString count = QStringLiteral(" (%1)").arg(invoiceCount);
  if (!month) return QStringLiteral("Alle noch nicht exportierten") + count;
  const DateTime m = month->toLocal();
  // Months count from 1 and the table from 0, so March (3) reads index 2. The table holds UTF-8
  // bytes, which matters for "März".
  return QString::fromUtf8(kMonths[m.month() - 1]) + QLatin1Char(' ') + QString::number(m.year()) + count;
}

}  // namespace tolvane::payments
