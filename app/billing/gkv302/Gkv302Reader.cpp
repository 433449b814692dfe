/*
 * Walks the segments once, in order, filling one open invoice and within it one open case. UNH and
 * INV open them; the next opener, a trailer or the end of the text files them, so a text cut off
 * midway still yields what was read. Only SLLA messages are taken up, which keeps the SLGA message
 * of the same invoice from giving a second entry.
 */
#include "billing/gkv302/Gkv302Reader.h"

#include "billing/gkv302/Gkv302Syntax.h"

namespace tolvane {

namespace {

struct OpenInvoice {
  QString practiceIk;
  QString costCarrierIk;
  QString groupIk;
  QString number;
  std::optional<DateTime> date;
  QList<Gkv302StoredCase> cases;
  std::optional<Gkv302StoredCase> openCase;
};

// Two lines of one position with 100 and 200 hundredths become a single entry of 300.
void addQuantity(Gkv302StoredCase& c, const QString& position, qint64 hundredths) {
  for (Gkv302StoredPosition& p : c.positions) {
    if (p.positionNumber == position) {
      p.quantityHundredths += hundredths;
      return;
    }
  }
  c.positions.append({position, hundredths});
}

}  // namespace

QList<Gkv302StoredInvoice> readGkv302Invoices(const GkvSenderData& sender, const GkvBillingRun& run,
                                              const std::function<std::optional<QString>(const QString&)>& nameOf) {
  QList<Gkv302StoredInvoice> invoices;
  const QString text = run.edifactText.value_or(QString());
  if (text.isEmpty()) return invoices;

  std::optional<OpenInvoice> open;
  // Does nothing when no invoice is open, so it can be called at every possible end: after UNT,
  // the following UNH or UNZ finds nothing left to close.
  const auto closeInvoice = [&] {
    if (!open) return;
    if (open->openCase) open->cases.append(*open->openCase);
    Gkv302StoredInvoice invoice;
    invoice.groupIk = open->groupIk;
    // An empty `nameOf` is not called. A name it returns is used even when blank; the run's
    // insurer name steps in only when there is none.
    std::optional<QString> name = nameOf ? nameOf(open->groupIk.trimmed()) : std::nullopt;
    invoice.groupName = name ? name->trimmed() : run.insurerName;
    invoice.costCarrierIk = open->costCarrierIk.isEmpty() ? run.insurerIk.value_or(QString()) : open->costCarrierIk;
    invoice.invoiceNumber = open->number;
    invoice.invoiceDate = open->date.value_or(run.createdAt);
    invoice.sender = sender;
    // A message written under another practice IK keeps that IK, with the name and address of the
    // given sender; fields not copied here stay at their defaults.
    if (!open->practiceIk.isEmpty() && open->practiceIk != sender.ik) {
      GkvSenderData other;
      other.ik = open->practiceIk;
      other.name = sender.name;
      other.streetLine = sender.streetLine;
      other.placeLine = sender.placeLine;
      invoice.sender = other;
    }
    invoice.cases = open->cases;
    invoices.append(std::move(invoice));
    open.reset();
  };

  for (const EdifactSegment& s : splitEdifactSegments(text)) {
    if (s.tag == QLatin1String("UNH")) {
      closeInvoice();
      if (s.component(2) == QLatin1String("SLLA")) open = OpenInvoice{};
      continue;
    }
    if (s.tag == QLatin1String("UNT") || s.tag == QLatin1String("UNZ")) {
      closeInvoice();
      continue;
    }
    if (!open) continue;
    if (s.tag == QLatin1String("FKT")) {
      open->practiceIk = s.component(3);
      open->costCarrierIk = s.component(4);
      open->groupIk = s.component(5);
    } else if (s.tag == QLatin1String("REC")) {
      open->number = s.component(1);
      open->date = parseYmd(s.component(2));
    } else if (s.tag == QLatin1String("INV")) {
      if (open->openCase) open->cases.append(*open->openCase);
      open->openCase = Gkv302StoredCase{};
      open->openCase->receiptNumber = s.component(4);
    } else if (!open->openCase) {
      // The branches below dereference the open case, so segments ahead of the first INV have to
      // stop here.
      continue;
    } else if (s.tag == QLatin1String("NAD")) {
      open->openCase->lastName = s.component(1);
      open->openCase->firstName = s.component(2);
      open->openCase->birthDate = parseYmd(s.component(3));
    } else if (s.tag == QLatin1String("EHE")) {
      const QString position = s.component(2);
      if (!position.isEmpty()) addQuantity(*open->openCase, position, parseGkvAmountLenient(s.component(3)));
    } else if (s.tag == QLatin1String("ZHE")) {
      open->openCase->prescriptionDate = parseYmd(s.component(3));
    } else if (s.tag == QLatin1String("BES")) {
      open->openCase->grossCents = parseGkvAmountLenient(s.component(1));
      open->openCase->coPaymentCents = parseGkvAmountLenient(s.component(2));
    }
  }
  closeInvoice();
  return invoices;
}

}  // namespace tolvane
