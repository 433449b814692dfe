// Typed amounts and an invoice's link text as users and other clients
// write them: reading never fails; an amount read back from the text it is
// written as is the same number of cents; links written and read again are
// the same links with their appointments distinct and ascending, and the
// other keys of the notes are kept.
#include "model/InvoiceLinks.h"
#include "model/InvoiceNotes.h"
#include "model/Money.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <set>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QString text = QString::fromUtf8(fuzz::bytes(data, size));
  if (const std::optional<qint64> cents = parseEuroToCents(text)) {
    for (const QString& written : {formatCentsDecimal(*cents), formatCentsWithEuroSign(*cents), formatEuroCents(*cents)}) {
      if (parseEuroToCents(written) != cents) {
        std::fprintf(stderr, "an amount does not read back: %s\n", written.toUtf8().constData());
        std::abort();
      }
    }
  }
  (void)validateEuroAmount(text);

  const InvoiceLinks links = InvoiceLinks::parse(text);
  const QString encoded = links.encode(text);
  InvoiceLinks expected = links;
  const std::set<qint64> ids(links.appointmentIds.cbegin(), links.appointmentIds.cend());
  expected.appointmentIds = QList<qint64>(ids.cbegin(), ids.cend());
  if (!(InvoiceLinks::parse(encoded) == expected)) {
    std::fprintf(stderr, "links do not read back: %s\n", encoded.toUtf8().constData());
    std::abort();
  }
  if (const auto notes = parseInvoiceNotes(text)) {
    const auto again = parseInvoiceNotes(encoded);
    for (auto it = notes->begin(); again && it != notes->end(); ++it) {
      const std::string& key = it.key();
      if (key == "appointment_ids" || key == "cancels_invoice_id" || key == "cancelled_by_invoice_id" ||
          key == "co_payment_prescription_id")
        continue;
      if (!again->contains(key) || (*again)[key] != it.value()) {
        std::fprintf(stderr, "a key of the notes was dropped: %s\n", key.c_str());
        std::abort();
      }
    }
  }
  (void)parseRecipientOverride(text);
  (void)parseServiceDates(text);
  return 0;
}
