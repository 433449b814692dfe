/*
 * Writes an interchange as one run of segments through a shared Gkv302MessageWriter, whose segment
 * count is the only state carried from one function to the next. writeGkv302Interchange frames the
 * run with UNB and UNZ and writes two messages per invoice: SLGA with sums by status group, then
 * SLLA with the cases one after another through writeCase. Both draw on the same case fields, so
 * sums and details agree only while both paths apply the same co-payment rule.
 */
#include "billing/gkv302/Gkv302Messages.h"

#include <QMap>

namespace tolvane {

namespace {

Gkv302Element text(const QString& value) { return {value}; }
Gkv302Element amount(qint64 cents) { return {Gkv302Amount{formatGkvAmount(cents)}}; }
Gkv302Element flag(bool on) { return {on ? QStringLiteral("1") : QString()}; }

void writeHeader(Gkv302MessageWriter& writer, int messageNumber, const char* type) {
  writer.writeSegment(QStringLiteral("UNH"), {text(zeroPad(messageNumber, 5)),
                                              {QString::fromLatin1(type), QStringLiteral("22"), QStringLiteral("0"),
                                               QStringLiteral("0")}});
}

// `before`: the writer's segment count before the message's UNH.
void writeTrailer(Gkv302MessageWriter& writer, int messageNumber, int before) {
  // `before` was taken ahead of UNH, and UNT itself is not written yet, hence the + 1. With a
  // count of 1 before UNH and 7 now, six segments are written and UNT makes the seventh: 7 - 1 + 1
  // = 7.
  const int count = writer.segmentCount() - before + 1;  // UNH to UNT inclusive
  writer.writeSegment(QStringLiteral("UNT"), {text(zeroPad(count, 6)), text(zeroPad(messageNumber, 5))});
}

void writeRec(Gkv302MessageWriter& writer, const Gkv302Invoice& invoice, const DateTime& created) {
  writer.writeSegment(QStringLiteral("REC"),
                      {{invoice.invoiceNumber, QStringLiteral("0")}, text(formatYmd(created)), text(QStringLiteral("1"))});
}

// Only indicator 3 takes a co-payment off the claim; with any other value the stored share and fee
// are ignored and net equals gross.
qint64 claimedCoPayment(const Gkv302Case& c) {
  return c.coPaymentIndicator == 3 ? c.coPaymentShareCents + c.prescriptionFeeCents : 0;
}

// INV has to stay first: readGkv302Invoices starts a new case there and ties the segments that
// follow to it.
void writeCase(Gkv302MessageWriter& writer, const Gkv302Case& c, const Gkv302PracticeInputs& practice) {
  writer.writeSegment(QStringLiteral("INV"), {text(c.insuranceNumber), text(c.insuredStatus.value_or(QString())),
                                              text(QStringLiteral("1")), text(c.receiptNumber)});
  writer.writeSegment(QStringLiteral("NAD"), {text(c.lastName), text(c.firstName), text(formatYmd(c.birthDate)),
                                              text(c.streetLine), text(c.zip), text(c.city)});
  const bool collected = c.coPaymentIndicator == 3;
  for (const Gkv302ServiceLine& line : c.serviceLines) {
    QList<Gkv302Element> elements = {{practice.billingCode, practice.tariffCode},
                                     text(line.positionNumber),
                                     {Gkv302Amount{formatGkvQuantity(line.quantity)}},
                                     amount(line.unitPriceCents),
                                     text(formatYmd(line.day))};
    // With indicator 3 the element is written even when the per-unit value is absent, then as 0;
    // otherwise EHE ends at the day.
    if (collected) elements << amount(line.coPaymentPerUnitCents.value_or(0));
    writer.writeSegment(QStringLiteral("EHE"), elements);
  }
  // Elements are told apart by position alone, so an absent value is passed as empty text; leaving
  // one out would shift everything after it.
  writer.writeSegment(QStringLiteral("ZHE"),
                      {text(c.bsnr), text(c.lanr), text(formatYmd(c.prescriptionDate)),
                       text(QString::number(c.coPaymentIndicator)), text(c.diagnosisGroup), text(c.prescriptionKind),
                       text(c.prescriberKind.value_or(QString())), text(c.accidentMark.value_or(QString())),
                       text(c.bvgSer ? QStringLiteral("6") : QString()), text(QString()), flag(c.therapyReport),
                       flag(c.homeVisit), text(c.leadSymptomFlags), text(c.leadSymptomText.value_or(QString())),
                       text(c.urgent ? QStringLiteral("1") : QStringLiteral("0")), text(QStringLiteral("1")),
                       text(QString::number(c.frequency))});
  for (const Gkv302Diagnosis& d : c.diagnoses) {
    // A code wins over text: with both set, the text is not written. Text alone goes into the
    // second element, behind an empty first one.
    if (d.icdCode)
      writer.writeSegment(QStringLiteral("DIA"), {text(*d.icdCode)});
    else
      writer.writeSegment(QStringLiteral("DIA"), {text(QString()), text(d.text.value_or(QString()))});
  }
  if (c.approval)
    writer.writeSegment(QStringLiteral("SKZ"),
                        {text(c.approval->mark), text(formatYmd(c.approval->date)), text(QStringLiteral("B2"))});
  // Gross stands alone unless the indicator is 3. With gross 10000, share 1000 and fee 1000 cents
  // the elements are 10000, 2000, 1000 and 1000; the reader takes the second as the case's
  // co-payment.
  QList<Gkv302Element> bes = {amount(c.grossCents)};
  if (collected)
    bes << amount(c.coPaymentShareCents + c.prescriptionFeeCents) << amount(c.coPaymentShareCents)
        << amount(c.prescriptionFeeCents);
  writer.writeSegment(QStringLiteral("BES"), bes);
}

}  // namespace

// A missing status counts as empty text and ends in "99"; "30001" gives "31".
QString gkvStatusGroup(const std::optional<QString>& insuredStatus) {
  const QString status = insuredStatus.value_or(QString());
  if (status.startsWith(QLatin1Char('1'))) return QStringLiteral("11");
  if (status.startsWith(QLatin1Char('3'))) return QStringLiteral("31");
  if (status.startsWith(QLatin1Char('5'))) return QStringLiteral("51");
  return QStringLiteral("99");
}

void writeStatusTotal(Gkv302MessageWriter& writer, const QString& status, const Gkv302StatusTotals& totals) {
  QList<Gkv302Element> elements = {text(status), amount(totals.netCents), amount(totals.grossCents)};
  if (totals.coPaymentCents >= 1) elements << amount(totals.coPaymentCents);
  writer.writeSegment(QStringLiteral("GES"), elements);
}

void writeSlgaMessage(Gkv302MessageWriter& writer, int messageNumber, const Gkv302Invoice& invoice,
                      const Gkv302PracticeInputs& practice, const QString& practiceIk, const QString& costCarrierIk,
                      const DateTime& created) {
  // Must be read before UNH is written, or the count in UNT comes out too low.
  const int before = writer.segmentCount();
  writeHeader(writer, messageNumber, "SLGA");
  writer.writeSegment(QStringLiteral("FKT"), {text(QStringLiteral("01")), text(QString()), text(practiceIk),
                                              text(costCarrierIk), text(invoice.groupKey), text(practiceIk)});
  writeRec(writer, invoice, created);
  if (practice.taxNumber)
    writer.writeSegment(QStringLiteral("UST"), {text(cutTo(*practice.taxNumber, 20)), text(QStringLiteral("J"))});

  Gkv302StatusTotals all;
  QMap<QString, Gkv302StatusTotals> byStatus;  // ascending by status text
  for (const Gkv302Case& c : invoice.cases) {
    // The first case of a group creates its zeroed entry, so a group without cases gets no GES.
    // The reference stays valid through the loop body because nothing is inserted meanwhile.
    Gkv302StatusTotals& group = byStatus[gkvStatusGroup(c.insuredStatus)];
    const qint64 coPayment = claimedCoPayment(c);
    // Net is derived anew from the running sums: 10000 gross with 2000 co-payment gives 8000, and
    // a further case of 5000 without co-payment gives 15000 - 2000 = 13000.
    for (Gkv302StatusTotals* t : {&all, &group}) {
      t->grossCents += c.grossCents;
      t->coPaymentCents += coPayment;
      t->netCents = t->grossCents - t->coPaymentCents;
    }
  }
  // The "00" total is written even for an invoice without cases.
  writeStatusTotal(writer, QStringLiteral("00"), all);
  for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it) writeStatusTotal(writer, it.key(), it.value());
  writer.writeSegment(QStringLiteral("NAM"), {text(cutTo(practice.name, 30))});
  writeTrailer(writer, messageNumber, before);
}

void writeSllaMessage(Gkv302MessageWriter& writer, int messageNumber, const Gkv302Invoice& invoice,
                      const Gkv302PracticeInputs& practice, const QString& practiceIk, const QString& costCarrierIk,
                      const DateTime& created) {
  const int before = writer.segmentCount();
  writeHeader(writer, messageNumber, "SLLA");
  writer.writeSegment(QStringLiteral("FKT"), {text(QStringLiteral("01")), text(QString()), text(practiceIk),
                                              text(costCarrierIk), text(invoice.groupKey)});
  writeRec(writer, invoice, created);
  for (const Gkv302Case& c : invoice.cases) writeCase(writer, c, practice);
  writeTrailer(writer, messageNumber, before);
}

void writeGkv302Interchange(Gkv302MessageWriter& writer, const Gkv302InterchangeHeader& header,
                            const Gkv302PracticeInputs& practice, const QList<Gkv302Invoice>& invoices) {
  const QString reference = zeroPad(header.transferNumber, 5);
  writer.writeSegment(QStringLiteral("UNB"),
                      {{QStringLiteral("UNOC"), QStringLiteral("3")}, text(header.practiceIk), text(header.recipientIk),
                       {formatYmd(header.created), formatHm(header.created)}, text(reference), text(QStringLiteral("B")),
                       text(header.logicalFileName), text(unbCode(header.testIndicator))});
  for (qsizetype i = 0; i < invoices.size(); ++i) {
    writeSlgaMessage(writer, int(2 * i + 1), invoices[i], practice, header.practiceIk, header.costCarrierIk,
                     header.created);
    writeSllaMessage(writer, int(2 * i + 2), invoices[i], practice, header.practiceIk, header.costCarrierIk,
                     header.created);
  }
  // Three invoices carry message numbers 1 to 6, and UNZ counts 6. Without invoices UNZ follows
  // UNB directly with a count of 0. The reference repeats the one in UNB.
  writer.writeSegment(QStringLiteral("UNZ"), {text(zeroPad(2 * invoices.size(), 6)), text(reference)});
}

}  // namespace tolvane
