// The DATEV booking batch byte for byte: the header, the column names, the
// invoice and dunning-fee bookings with their signs and texts, the encoding,
// the one-year rule and the file names.
#include "payments/exports/DatevExport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// Builds one line of input. The amounts are cents, a negative total is a cancellation, and a
// missing number makes the batch fall back to the id.
DatevInvoiceRow row(qint64 id, std::optional<QString> number, DateTime created, qint64 total, qint64 fee,
                    const QString& name) {
  DatevInvoiceRow r;
  r.invoice.id = id;
  r.invoice.publicInvoiceNumber = std::move(number);
  r.invoice.createdAt = created;
  r.invoice.totalCents = total;
  r.dunningFeeCents = fee;
  r.patientName = name;
  return r;
}

// If the file cannot be opened, the expectation fails but the function goes on and returns empty
// bytes, so the comparison in the caller fails as well.
QByteArray golden(const char* name) {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/") + QString::fromLatin1(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

TEST(DatevExport, TheBatchOfAYearMatchesTheGoldenBytes) {
  const QList<DatevInvoiceRow> rows = {
      // 119,00 € with a 5,00 € dunning fee: two bookings.
      row(11, QStringLiteral("R2501-1"), DateTime::local(2025, 1, 14, 10), 11900, 500, QStringLiteral("Jürgen Müller")),
      // A cancellation never books a fee.
      row(12, QStringLiteral("R2501-2"), DateTime::local(2025, 2, 3, 23, 30), -11900, 500, QStringLiteral("Anna Schmidt")),
      // A total equal to its fee: only the fee; no number: the id.
      row(13, std::nullopt, DateTime::local(2025, 3, 31, 8), 500, 500, QStringLiteral("Eva \"Evi\"; Meier\nX")),
      // Nothing to book still gives a line; characters outside Latin-1 become "?".
      row(14, QStringLiteral("R2503-€"), DateTime::local(2025, 3, 15), 0, 0, QStringLiteral("Łukasz")),
      // Texts are cut to 36 and 60 characters.
      row(15, QString(40, QLatin1Char('N')), DateTime::local(2025, 3, 20), 4200, 0, QString(70, QLatin1Char('A'))),
  };
  // The creation time is passed in instead of read from a clock, which keeps the header's bytes
  // the same on each run.
  const QByteArray bytes = DatevExportService().buildBookingBatch(rows, DateTime::local(2025, 4, 1, 9, 5, 7));
  const QByteArray expected = golden("datev_batch_2025.csv");
  EXPECT_EQ(bytes, expected);
  // Spot checks of what the bytes must hold.
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_FALSE(bytes.endsWith("\r\n"));
  // The rows give 2 + 1 + 1 + 1 + 1 = 6 bookings; with the header and the column names that is 8
  // lines, hence 7 separators and none after the last line.
  EXPECT_EQ(bytes.count("\r\n"), 7);
  // Umlauts are single Latin-1 bytes here: \xFC is the ü.
  EXPECT_TRUE(bytes.contains("\"Rechnung J\xFCrgen M\xFCller\""));
  // The fee is taken out of the total: 11900 - 500 = 11400 cents are booked here and the 500 on
  // the next line. The date field holds day and month only, so 14 January is 1401.
  EXPECT_TRUE(bytes.contains("114,00;\"S\";\"EUR\";;;;10000;8120;;1401;\"R2501-1\""));
  EXPECT_TRUE(bytes.contains("5,00;\"S\";\"EUR\";;;;10000;2700;;1401;\"R2501-1\""));
  // The sign moves into the letter: -11900 becomes a positive 119,00 with "H" instead of "S", and
  // the row's fee of 500 is left out.
  EXPECT_TRUE(bytes.contains("119,00;\"H\";\"EUR\";;;;10000;8120;;0302;\"R2501-2\";;;\"Gutschrift Anna Schmidt\""));
  // Inner quotes are doubled, while the semicolon and the line break each turn into a space.
  // Together with the space already there, two stand before Meier.
  EXPECT_TRUE(bytes.contains("\"Mahngeb\xFChr Eva \"\"Evi\"\"  Meier X\""));
  EXPECT_TRUE(bytes.contains("0,00;\"S\";\"EUR\";;;;10000;8120;;1503;\"R2503-?\";;;\"Rechnung ?ukasz\""));
  // One fee line each for ids 11 and 13, none for the cancellation.
  EXPECT_EQ(bytes.count(";2700;"), 2);
}

TEST(DatevExport, AmountsAndTextFields) {
  const struct {
    qint64 cents;
    const char* text;
  } amounts[] = {{123450, "1234,50"}, {5, "0,05"}, {0, "0,00"}, {-11900, "-119,00"}, {100000000, "1000000,00"}};
  for (const auto& c : amounts) EXPECT_EQ(datevAmount(c.cents), QString::fromLatin1(c.text)) << c.cents;
  // The smallest qint64 has no positive counterpart, so simply negating it would overflow; its
  // digits must still come out in full.
  EXPECT_EQ(datevAmount(std::numeric_limits<qint64>::min()), QStringLiteral("-92233720368547758,08"));

  // Each separator or line break character becomes its own space, so "\r\n" leaves two. The limit
  // counts the text's characters without the enclosing quotes: "abcdef" cut to 3 is "abc".
  const struct {
    const char* text;
    int limit;
    const char* field;
  } texts[] = {
      {"a;b\r\nc", 60, "\"a b  c\""},
      {"Sag \"ja\"", 60, "\"Sag \"\"ja\"\"\""},
      {"abcdef", 3, "\"abc\""},
      {"", 60, "\"\""},
  };
  for (const auto& c : texts)
    EXPECT_EQ(datevTextField(QString::fromUtf8(c.text), c.limit), QString::fromUtf8(c.field)) << c.text;
  EXPECT_EQ(datevBytes(QStringLiteral("ü€ł")), QByteArray("\xFC??"));
}

TEST(DatevExport, OneFilePerYearAscendingAndTheirNames) {
  const QList<DatevInvoiceRow> rows = {
      row(1, QStringLiteral("A"), DateTime::local(2025, 1, 2), 100, 0, QStringLiteral("Eins")),
      row(2, QStringLiteral("B"), DateTime::local(2024, 12, 31, 23, 59), 100, 0, QStringLiteral("Zwei")),
      row(3, QStringLiteral("C"), DateTime::local(2025, 6, 1), 100, 0, QStringLiteral("Drei")),
  };
  // The booking one minute before midnight on 31 December stays in 2024 by local time. Groups are
  // ascending although 2025 comes first in the input, and rows keep their order inside a group.
  const QList<DatevYearGroup> groups = DatevExportService::groupRowsByYear(rows);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].year, 2024);
  EXPECT_EQ(groups[0].rows.size(), 1);
  EXPECT_EQ(groups[1].year, 2025);
  ASSERT_EQ(groups[1].rows.size(), 2);
  EXPECT_EQ(groups[1].rows[0].invoice.id, 1);
  EXPECT_EQ(groups[1].rows[1].invoice.id, 3);

  // Reaching the line after the call means the mixed batch was accepted, which fails the test. The
  // message lists the years ascending, not in row order.
  try {
    DatevExportService().buildBookingBatch(rows, DateTime::local(2025, 7, 1));
    ADD_FAILURE() << "two years in one batch";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("DATEV-Buchungsstapel darf nur ein Kalenderjahr enthalten (enthalten: 2024, 2025). "
                             "Vorher mit groupRowsByYear aufteilen."));
  }
  // The date is the day of the export; the optional year goes in front of it.
  EXPECT_EQ(DatevExportService::bookingBatchFileName(DateTime::local(2025, 1, 14)),
            QStringLiteral("EXTF_Buchungsstapel_20250114.csv"));
  EXPECT_EQ(DatevExportService::bookingBatchFileName(DateTime::local(2025, 1, 14), 2024),
            QStringLiteral("EXTF_Buchungsstapel_2024_20250114.csv"));
}

}  // namespace
}  // namespace tolvane::payments
