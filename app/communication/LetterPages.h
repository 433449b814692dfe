#pragma once
// What the practice's letters share: the birthday greeting's page and
// footer, the practice row printed with or without its own stationery, the
// test that a letter is a co-payment request, and the stored form of one
// attempt to collect a co-payment.

#include "core/DateTime.h"
#include "core/Json.h"
#include "documents/PdfEngine.h"
#include "model/Office.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane {
struct SentEmail;
}

namespace tolvane::documents {
class PdfLayoutContext;
}

namespace tolvane::communication {

// One recorded attempt to collect a statutory co-payment. Stored as
// {"date": "2026-03-24T00:00:00.000", "note": …}: the attempt's calendar
// day at local midnight, without zone.
struct CoPaymentAttempt {
  DateTime date;
  QString note;
  Json toJson() const;
};

// The office with `uses_own_letter_stationery` set to `flag` (unchanged
// when it already is), so that one document prints with or without the
// application's letterhead whatever the practice's setting.
Office withOwnLetterStationery(const Office& office, bool flag);

// A letter of a co-payment request: metadata `type` "co_payment_request",
// and the message names a prescription and a patient (its columns or its
// metadata).
bool isCoPaymentRequestLetter(const SentEmail& message);

// The birthday letter's page: letterhead, address window with the four
// recipient lines, 5 mm, the title "Geburtstagsgruß" (heading font, 24
// points, not scaled), 14 points, then each paragraph in 10.5 points
// (scaled) followed by 10 points. Long dashes print as "-".
QList<documents::PdfBlock> birthdayLetterPage(const documents::PdfLayoutContext& context,
                                              const QStringList& recipientLines, const QStringList& paragraphs);
// The practice footer with the page number and count.
documents::PdfBlock birthdayLetterFooter(const documents::PdfLayoutContext& context, int pageNumber, int pageCount);

}  // namespace tolvane::communication
