#pragma once
// The DATEV booking batch ("Buchungsstapel" of the DATEV interchange
// format, CSV) of completed invoices for the practice's tax adviser: one
// file per calendar year, each invoice booked once for its amount and once
// for a dunning fee booked on it. Received payments are not written.
//
// The accounts (10000 against 8120 for invoices and 2700 for dunning fees),
// the consultant number 1001 and the client number 1 are fixed values of
// the format as the adviser's import expects them here, not settings. Text
// goes out as ISO-8859-1, so a "€" or any other character outside it
// becomes "?"; names are written as they are (no spreadsheet formula guard:
// it would change the names in the bookings).

#include "core/DateTime.h"
#include "model/Invoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::payments {

// One invoice prepared for the batch.
struct DatevInvoiceRow {
  Invoice invoice;
  qint64 dunningFeeCents = 0;  // 0: none, or it could not be read
  QString patientName;
};

struct DatevYearGroup {
  int year = 0;
  QList<DatevInvoiceRow> rows;
};

// "-" for a negative amount, whole euros, ",", two cent digits: 123450
// gives "1234,50", 5 gives "0,05".
QString datevAmount(qint64 cents);
// Quotes doubled, CR, LF and ";" as blanks, cut to `limit` characters,
// enclosed in quotes.
QString datevTextField(const QString& text, int limit = 60);
// One byte per UTF-16 code unit: below 256 the same byte, else "?".
QByteArray datevBytes(const QString& text);

class DatevExportService {
 public:
  // The file of rows of one calendar year (local date of `created_at`),
  // written at `now`; std::invalid_argument when they span several years.
  QByteArray buildBookingBatch(const QList<DatevInvoiceRow>& rows, const DateTime& now) const;
  // One group per year, ascending; the rows keep their order within it.
  static QList<DatevYearGroup> groupRowsByYear(const QList<DatevInvoiceRow>& rows);
  // "EXTF_Buchungsstapel_" + (year + "_") + yyyyMMdd of `date` + ".csv".
  static QString bookingBatchFileName(const DateTime& date, std::optional<int> year = std::nullopt);
};

}  // namespace tolvane::payments
