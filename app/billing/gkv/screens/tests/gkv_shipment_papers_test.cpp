// The papers that go with the prescriptions: the page plan of one run, a
// run in the trial phase and a collective envelope, the PDF read back with
// pdftotext and pdfinfo (pages, "Seite n von m" over the whole file, the
// cover sheets' count, the numbered instructions, amounts and quantities,
// the test marker on every page), one page rendered with pdftoppm
// (TOLVANE_SCREEN_IMAGE_DIR keeps it), the envelope groups, and the print
// flows' refusals and the address asked once and saved.

#include "billing/gkv/screens/GkvShipmentPrinting.h"
#include "billing/gkv302/Gkv302Syntax.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Writes small billing files with the real message writer, lets GkvShipmentPapers read them back
// from a run, and checks the result at three depths: the page plan in memory, the text of the
// finished PDF, and the print flows with their outside steps recorded. Amounts, receipt numbers
// and insurers on the papers come from the segments in papersInterchange, so most expected strings
// lead back there. The PDF tests are skipped without the poppler tools; the others need nothing
// installed.
QString papersText(const char* text) { return QString::fromUtf8(text); }
Gkv302Element papersElement(const QString& text) { return {text}; }
Gkv302Element papersAmount(const char* text) { return {Gkv302Amount{papersText(text)}}; }

// Asks for all three tools at once, so a test that gets past this check can use any of them,
// including the renderer.
bool hasTools() {
  for (const char* t : {"pdftotext", "pdfinfo", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty()) return false;
  return true;
}

// Waits up to 60 seconds for the tool to end, so files that pdftoppm writes are there when the
// call returns. Only standard output is returned; a tool that does not start gives an empty
// string.
QString papersTool(const QString& name, const QStringList& args) {
  QProcess p;
  p.start(name, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A billing file with one SLLA message per entry, each with that many cases.
QString papersInterchange(const QList<int>& casesPerInvoice, const char* firstInvoice = "R") {
  Gkv302MessageWriter w;
  w.writeSegment(papersText("UNB"), {{papersText("UNOC"), papersText("3")}, papersElement(papersText("123456789")), papersElement(papersText("109900001")), {papersText("20260131"), papersText("0930")},
                            papersElement(papersText("00057")), papersElement(papersText("B")), papersElement(papersText("SL345678S01")), papersElement(papersText("1"))});
  int message = 1;
  // Runs on through all invoices instead of starting anew with each. Cases {2, 1} therefore get
  // the receipts 1 and 2 in the first invoice and 3 in the second, and the cover sheet prints this
  // range, such as "Belegnummern 1 bis 3" for {3}.
  int receipt = 1;
  for (int k = 0; k < casesPerInvoice.size(); ++k) {
    // The counter is raised before use and padded to five digits, so the first SLLA message is
    // 00002. UNH and UNT of a message share this number.
    const QString n = QStringLiteral("%1").arg(++message, 5, 10, QLatin1Char('0'));
    w.writeSegment(papersText("UNH"), {papersElement(n), {papersText("SLLA"), papersText("22"), papersText("0"), papersText("0")}});
    // Invoices at even positions name 101234567 as the payer and 101234568 as the insurer, those
    // at odd positions 102000002 as both. The two different numbers of the even ones let the cover
    // sheet test tell the payer's IK from the insurer's.
    w.writeSegment(papersText("FKT"), {papersElement(papersText("01")), {}, papersElement(papersText("123456789")), papersElement(k % 2 ? papersText("102000002") : papersText("101234567")),
                              papersElement(k % 2 ? papersText("102000002") : papersText("101234568"))});
    // Builds the invoice number from the prefix and the position, so "R" gives R1, R2 and so on. A
    // second run in the same envelope can take another prefix to keep its numbers apart.
    w.writeSegment(papersText("REC"), {{papersText(firstInvoice) + QString::number(k + 1), papersText("0")}, papersElement(papersText("20260131")), papersElement(papersText("1"))});
    for (int c = 0; c < casesPerInvoice[k]; ++c) {
      w.writeSegment(papersText("INV"), {papersElement(papersText("A12345678") + QString::number(c)), papersElement(papersText("10000")), papersElement(papersText("1")),
                                papersElement(QString::number(receipt++))});
      // The first case of each invoice has a first name, the others an empty one, so the files
      // contain both forms of a patient's name.
      w.writeSegment(papersText("NAD"), {papersElement(c == 0 ? papersText("Muster") : papersText("Beispiel")), papersElement(c == 0 ? papersText("Eva") : QString()), papersElement(papersText("19800215"))});
      // The same service on two days: the packing list adds the quantities up and prints "X0501 ×
      // 2". The half quantity in the third entry appears as "X1501 × 0,50".
      w.writeSegment(papersText("EHE"), {{papersText("26"), papersText("12345")}, papersElement(papersText("X0501")), papersAmount("1,00"), papersAmount("25,00"), papersElement(papersText("20260110"))});
      w.writeSegment(papersText("EHE"), {{papersText("26"), papersText("12345")}, papersElement(papersText("X0501")), papersAmount("1,00"), papersAmount("25,00"), papersElement(papersText("20260117"))});
      w.writeSegment(papersText("EHE"), {{papersText("26"), papersText("12345")}, papersElement(papersText("X1501")), papersAmount("0,50"), papersAmount("8,00"), papersElement(papersText("20260117"))});
      w.writeSegment(papersText("ZHE"), {papersElement(papersText("999999999")), papersElement(papersText("999999999")), papersElement(papersText("20260102")), papersElement(papersText("3"))});
      // The papers take their sums from here, not from the services above, which come to far less
      // than 1058,00. Three cases make 3 × 1058,00 = 3174,00 gross and 3 × 12,00 = 36,00
      // co-payment, which leaves 3138,00 to pay. The 12,00 is itself the sum of 2,00 and 10,00.
      w.writeSegment(papersText("BES"), {papersAmount("1058,00"), papersAmount("12,00"), papersAmount("2,00"), papersAmount("10,00")});
    }
    w.writeSegment(papersText("UNT"), {papersElement(papersText("000010")), papersElement(n)});
  }
  w.writeSegment(papersText("UNZ"), {papersElement(QString::number(message)), papersElement(papersText("00057"))});
  return w.text();
}

// The phase is stored on the run and not written into the file, so runs in test, trial and live
// operation can share the same contents. The id goes into the label and the file name: run 8
// becomes GKV-8 and ESOL08.
GkvBillingRun papersRun(qint64 id, const char* phase, const QList<int>& cases, const char* prefix = "R") {
  GkvBillingRun r;
  r.id = id;
  r.status = papersText("created");
  r.insurerName = papersText("AOK Nord");
  r.insurerIk = papersText("101234567");
  r.testIndicator = papersText(phase);
  r.createdAt = DateTime::local(2026, 1, 31, 9, 30);
  r.physicalFileName = papersText("ESOL0") + QString::number(id);
  r.edifactText = papersInterchange(cases, prefix);
  return r;
}

// These lines are joined into the sender line of the letter, and the tax number and bank details
// appear on the paper invoice of a trial run.
GkvSenderData papersSender() {
  GkvSenderData s;
  s.ik = papersText("123456789");
  s.name = papersText("Praxis am See");
  s.streetLine = papersText("Seeweg 4");
  s.placeLine = papersText("12345 Ort");
  s.taxNumber = papersText("12/345/67890");
  s.bankName = papersText("Bank am See");
  s.iban = papersText("DE02120300000000202051");
  return s;
}

// Used for the papers built directly as well as for the address given in the print flows, so the
// flow tests can compare what was printed with the same value.
const GkvPaperAddress kAddress{papersText("Annahme Nord"), papersText("Postfach 12"), papersText("20095"), papersText("Hamburg")};

Office papersOffice() {
  Office o;
  o.id = 1;
  o.name = papersText("Praxis am See");
  o.ik = papersText("123456789");
  return o;
}

GkvShipmentPapers papersOf(const GkvBillingRun& r) {
  return GkvShipmentPapers::fromRun(r, GkvPayerIndex::empty(), papersSender(), kAddress, papersText("109900001"));
}

using ShipmentKind = GkvShipmentPageKind;
// Reduces the plan to what the tests compare. The index is -1 for pages that belong to no single
// invoice, such as the letter, the overview and the packing list.
QList<std::pair<ShipmentKind, int>> shape(const GkvShipmentPapers& p) {
  QList<std::pair<ShipmentKind, int>> out;
  for (const GkvShipmentPage& page : p.pagePlan()) out.append({page.kind, page.invoiceIndex});
  return out;
}

TEST(GkvShipmentPapers, ThePagePlanOfOneRunATrialRunAndACollectiveEnvelope) {
  const GkvShipmentPapers live = papersOf(papersRun(7, "live", {3}));
  // The parentheses around the expected list are needed, since the commas within its braces would
  // otherwise split the macro's arguments.
  EXPECT_EQ(shape(live), (QList<std::pair<ShipmentKind, int>>{{ShipmentKind::coverLetter, -1}, {ShipmentKind::coverSheet, 0}, {ShipmentKind::packingList, -1}}));
  EXPECT_EQ(live.fileName(), papersText("Begleitzettel_GKV-7.pdf"));
  EXPECT_EQ(live.documentTitle(), papersText("Begleitzettel für Urbelege GKV-7"));

  // A trial run puts the paper invoice directly before the cover sheet of the same invoice; the
  // rest of the plan stays as in live operation.
  const GkvShipmentPapers trial = papersOf(papersRun(8, "trial", {3}));
  EXPECT_EQ(shape(trial), (QList<std::pair<ShipmentKind, int>>{
                              {ShipmentKind::coverLetter, -1}, {ShipmentKind::paperInvoice, 0}, {ShipmentKind::coverSheet, 0}, {ShipmentKind::packingList, -1}}));

  const GkvShipmentPapers both = GkvShipmentPapers::collective(
      papersText("109900001"), kAddress, {papersOf(papersRun(8, "trial", {1, 2})), papersOf(papersRun(9, "live", {1}))});
  // The invoice index counts through the whole envelope: run 8 has the invoices 0 and 1, run 9
  // continues with 2. Only the trial run's invoices get a paper invoice, so index 2 has just its
  // cover sheet, although the envelope as a whole counts as a trial.
  EXPECT_EQ(shape(both), (QList<std::pair<ShipmentKind, int>>{{ShipmentKind::coverLetter, -1},
                                                   {ShipmentKind::overview, -1},
                                                   {ShipmentKind::paperInvoice, 0},
                                                   {ShipmentKind::coverSheet, 0},
                                                   {ShipmentKind::paperInvoice, 1},
                                                   {ShipmentKind::coverSheet, 1},
                                                   {ShipmentKind::coverSheet, 2},
                                                   {ShipmentKind::packingList, -1}}));
  EXPECT_EQ(both.fileName(), papersText("Sammelbegleitpapiere_GKV-8_GKV-9.pdf"));
  EXPECT_EQ(both.documentTitle(), papersText("Sammelbegleitpapiere GKV-8, GKV-9"));
  EXPECT_TRUE(both.isTrial);
  EXPECT_FALSE(both.isTest);

  // A file without invoices: the letter and the list only.
  GkvBillingRun empty = papersRun(10, "live", {});
  EXPECT_EQ(shape(papersOf(empty)), (QList<std::pair<ShipmentKind, int>>{{ShipmentKind::coverLetter, -1}, {ShipmentKind::packingList, -1}}));
}

TEST(GkvShipmentPapers, QuantitiesAndReceiptCounts) {
  // Quantities are stored in hundredths. Whole numbers lose their decimals, so 600 gives "6", and
  // others keep two places, so 650 gives "6,50" and 5 gives "0,05".
  const QList<std::pair<qint64, const char*>> quantities{{600, "6"}, {650, "6,50"}, {5, "0,05"}, {0, "0"}, {1200, "12"}};
  for (const auto& [q, text] : quantities) EXPECT_EQ(formatStoredQuantity(q), papersText(text)) << q;
  EXPECT_EQ(receiptCountText(1), papersText("1 Urbeleg"));
  // Zero takes the plural; the singular is for exactly one.
  EXPECT_EQ(receiptCountText(0), papersText("0 Urbelege"));
  EXPECT_EQ(receiptCountText(3), papersText("3 Urbelege"));
}

class ShipmentPdf : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString write(const QByteArray& pdf, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // An EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one. The file closes when f goes out of scope, so its contents are
    // complete before a tool opens the returned path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    return path;
  }
  // Finds the line by its label and cuts off the six characters of "Pages:". Without such a line
  // the result is -1, which matches no expected page count and so stands out in the failure.
  int pages(const QString& path) {
    const QString info = papersTool(papersText("pdfinfo"), {path});
    for (const QString& line : info.split(QLatin1Char('\n')))
      if (line.startsWith(papersText("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
  }
  // Passes n as both the first and the last page, counted from 1, so a text can be tied to the
  // page it belongs on.
  QString page(const QString& path, int n) {
    return papersTool(papersText("pdftotext"), {papersText("-layout"), papersText("-f"), QString::number(n), papersText("-l"), QString::number(n), path, papersText("-")});
  }
};

TEST_F(ShipmentPdf, OneLiveRunIsLetterCoverSheetAndPackingListCountedOverTheWholeFile) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  const QString path = write(papersOf(papersRun(7, "live", {3})).buildPdf({}, papersOffice(), DateTime::local(2026, 2, 3, 10)), papersText("live.pdf"));
  // Ends the test if the count is off, since the page numbers used below would then point at other
  // pages.
  ASSERT_EQ(pages(path), 3);
  const QString letter = page(path, 1);
  for (const char* text : {"Urbelege zur Abrechnung nach § 302 SGB V", "Annahme Nord", "Postfach 12", "20095 Hamburg",
                           "Praxis am See · Seeweg 4 · 12345 Ort", "03.02.2026", "GKV-7", "IK der Praxis", "109900001",
                           "Insgesamt 3 Urbelege in einer Gesamtrechnung."})
    EXPECT_TRUE(letter.contains(papersText(text))) << text << "\n" << letter.toStdString();
  EXPECT_FALSE(letter.contains(papersText("Erprobung")));
  const QString sheet = page(path, 2);
  // With a single invoice the sheet reads "1 von 1". The two IKs come from the FKT segment, and
  // the receipts 1 to 3 from the running counter over the three cases.
  for (const char* text : {"Begleitzettel für Urbelege", "Gesamtrechnung 1 von 1", "IK DER KRANKENKASSE", "101234568",
                           "Kostenträger IK 101234567", "Belegnummern 1 bis 3", "Abrechnungslauf GKV-7"})
    EXPECT_TRUE(sheet.contains(papersText(text))) << text << "\n" << sheet.toStdString();
  const QString list = page(path, 3);
  // The amount of 1058,00 EUR belongs to a single case and 3174,00 EUR to the three together. The
  // footer counts this page as 3 of 3 although it is the first page of the list.
  for (const char* text : {"Sortier- und Packliste", "8.", "Diese Liste bleibt in der Praxis.", "Sortierliste GKV-7 · Seite 3 von 3",
                           "X0501 × 2", "X1501 × 0,50", "1058,00 EUR", "Muster, Eva", "3174,00 EUR"})
    EXPECT_TRUE(list.contains(papersText(text))) << text << "\n" << list.toStdString();
  // A live run has eight instructions, so no ninth may appear. This searches the plain text of the
  // page, so a "9." from elsewhere, for instance in a date, would fail it too.
  EXPECT_FALSE(list.contains(papersText("9.")));
  EXPECT_FALSE(list.contains(papersText("Erprobungsphase")));
}

TEST_F(ShipmentPdf, ATrialRunAddsItsTotalInvoiceAndTheTrialInstruction) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  const QString path = write(papersOf(papersRun(8, "trial", {3})).buildPdf({}, papersOffice(), DateTime::local(2026, 2, 3, 10)), papersText("trial.pdf"));
  ASSERT_EQ(pages(path), 4);
  // The letter keeps silent about the trial phase; it is the invoice and the packing list that
  // mention it.
  EXPECT_FALSE(page(path, 1).contains(papersText("Erprobung")));
  const QString invoice = page(path, 2);
  // The gross sum of 3174,00 EUR less 36,00 EUR co-payment gives the invoice amount of 3138,00
  // EUR. ESOL08 is the file name papersRun makes from id 8.
  for (const char* text : {"Gesamtrechnung", "Erprobungsphase: parallel zur elektronischen Abrechnung (Datei ESOL08)",
                           "Gesamtbetrag brutto", "3174,00 EUR", "-36,00 EUR", "Rechnungsbetrag", "3138,00 EUR",
                           "Steuernummer 12/345/67890", "Bitte überweisen auf: Bank am See · IBAN DE02120300000000202051",
                           "Gesamtrechnung R1 · Seite 2 von 4", "Kostenträger IK 101234567"})
    EXPECT_TRUE(invoice.contains(papersText(text))) << text << "\n" << invoice.toStdString();
  const QString list = page(path, 4);
  // The trial instruction comes first and moves the others down by one, which is why this list
  // reaches number 9 where the live run's ends at 8.
  EXPECT_TRUE(list.contains(papersText("1. Erprobungsphase"))) << list.toStdString();
  EXPECT_TRUE(list.contains(papersText("9."))) << list.toStdString();
  EXPECT_TRUE(list.contains(papersText("Seite 4 von 4")));
}

TEST_F(ShipmentPdf, ACollectiveEnvelopeCountsItsCoverSheetsThroughAllRunsAndATestRunIsMarkedOnEveryPage) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  // Two invoices in the test run and one in the live run make six pages: letter, overview, three
  // cover sheets and the packing list. Unlike a trial run, a test run adds no paper invoices. The
  // prefix "S" gives the second run's invoice a number of its own.
  const GkvShipmentPapers both = GkvShipmentPapers::collective(
      papersText("109900001"), kAddress, {papersOf(papersRun(8, "test", {2, 1})), papersOf(papersRun(9, "live", {1}, "S"))});
  const QString path = write(both.buildPdf({}, papersOffice(), DateTime::local(2026, 2, 3, 10)), papersText("both.pdf"));
  ASSERT_EQ(pages(path), 6);
  const QString overview = page(path, 2);
  for (const char* text : {"Sammelliste", "Gesamtrechnungen in diesem Umschlag an Annahme Nord (IK 109900001)", "Summe",
                           "Abrechnungsläufe GKV-8, GKV-9 · Dateien ESOL08, ESOL09", "Sammelliste · Seite 2 von 6"})
    EXPECT_TRUE(overview.contains(papersText(text))) << text << "\n" << overview.toStdString();
  // Three invoices but two insurers: the first invoice of each run names 101234568, and the second
  // one of run 8 names 102000002.
  EXPECT_TRUE(page(path, 1).contains(papersText("von 2 Krankenkassen")));
  EXPECT_TRUE(page(path, 3).contains(papersText("Gesamtrechnung 1 von 3")));
  EXPECT_TRUE(page(path, 4).contains(papersText("Gesamtrechnung 2 von 3")));
  EXPECT_TRUE(page(path, 5).contains(papersText("Gesamtrechnung 3 von 3")));
  EXPECT_TRUE(page(path, 6).contains(papersText("Die Stapel der Krankenkassen in der Reihenfolge der Sammelliste")));
  // The envelope holds a test run: the whole papers are marked, the live
  // run's own cover sheet is not.
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(page(path, n).contains(papersText("Testdatei — diese Unterlagen nicht an die Kasse schicken.")), n != 5) << n;
  // Renders the first page at 60 dpi. pdftoppm adds the page number and the extension to the given
  // name itself, hence the wildcard in the search for the result.
  papersTool(papersText("pdftoppm"), {papersText("-png"), papersText("-r"), papersText("60"), papersText("-f"), papersText("1"), papersText("-l"), papersText("1"), path, dir.filePath(papersText("letter"))});
  QStringList rendered = QDir(dir.path()).entryList({papersText("letter*.png")});
  ASSERT_FALSE(rendered.isEmpty());
  if (const QByteArray keep = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !keep.isEmpty()) {
    // Every page, for a look.
    papersTool(papersText("pdftoppm"), {papersText("-png"), papersText("-r"), papersText("60"), path, QString::fromLocal8Bit(keep) + papersText("/gkv-begleitpapiere")});
  }
}

TEST_F(ShipmentPdf, AFileWithoutInvoicesGivesTheLetterWithNothingInItAndTheInstructions) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  GkvBillingRun r = papersRun(10, "live", {});
  const QString path = write(papersOf(r).buildPdf({}, papersOffice(), DateTime::local(2026, 2, 3, 10)), papersText("empty.pdf"));
  // The letter and the packing list remain; with no invoice there is no cover sheet.
  ASSERT_EQ(pages(path), 2);
  const QString letter = page(path, 1);
  EXPECT_TRUE(letter.contains(papersText("Insgesamt 0 Urbelege in 0 Gesamtrechnungen."))) << letter.toStdString();
  EXPECT_FALSE(letter.contains(papersText("IK der Praxis")));
}

TEST(GkvCollectiveGroups, RunsWithFilesShareAnEnvelopeByDestinationAndTestFlagOldestFirst) {
  // Builds a run with one case and then overrides what the grouping looks at. Taking the file away
  // afterwards leaves the run complete in all other respects.
  auto at = [](qint64 id, const char* status, const char* phase, const char* ik, bool file) {
    GkvBillingRun r = papersRun(id, phase, {1});
    r.status = papersText(status);
    r.insurerIk = papersText(ik);
    if (!file) r.edifactText.reset();
    return r;
  };
  // Newest first, as the panel lists them.
  const QList<GkvBillingRun> runs{at(6, "created", "live", "101", true),  at(5, "submitted", "live", "102", true),
                                  at(4, "paid", "live", "101", true),     at(3, "created", "test", "101", true),
                                  at(2, "created", "live", "103", false), at(1, "submitted", "live", "101", true)};
  // 101 and 102 go to the same office; 103 elsewhere.
  auto destination = [](const QString& key, const QString&) {
    // Grouping goes by the key, so insurers 101 and 102 can share an envelope because both lead to
    // "paper:1".
    GkvPaperDestination d;
    d.key = key == QLatin1String("103") ? papersText("paper:2") : papersText("paper:1");
    d.label = d.key == QLatin1String("paper:1") ? papersText("Annahme Nord") : papersText("Annahme Süd");
    return d;
  };
  const QList<GkvCollectiveGroup> groups = collectiveGroupsOf(runs, destination);
  // Run 3 differs by its test flag and would be alone in its envelope, so one group being left
  // also shows that a single run makes no collective envelope.
  ASSERT_EQ(groups.size(), 1);
  QList<qint64> ids;
  for (const GkvBillingRun& r : groups[0].runs) ids << *r.id;
  // Run 4 is left out as already paid and run 2 for want of a file. The remaining runs come out
  // oldest first, the reverse of the input order.
  EXPECT_EQ(ids, (QList<qint64>{1, 5, 6}));
  EXPECT_EQ(collectiveGroupButtonLabel(groups[0]), papersText("Sammelbegleitpapiere drucken: Annahme Nord (3 Läufe)"));
}

// The flows over recorded steps.
struct Recorded {
  QStringList warnings;
  QStringList errors;
  QList<GkvPaperAddress> saved;
  QStringList savedFor;
  QList<GkvShipmentPapers> printed;
  // What the address dialog will return; left empty it stands for a user who gives no address.
  std::optional<GkvPaperAddress> answer;
  // What the route already knows; left empty, the flow has to ask.
  std::optional<GkvPaperAddress> routeAddress;
  int asked = 0;
};

QCoro::Task<GkvPayerIndex> noPayers() { co_return GkvPayerIndex(); }
// These helpers are free coroutines taking their argument by value, so the value lives in the
// coroutine frame and does not depend on the closure that called them.
QCoro::Task<GkvPaperRoute> routeOf(std::optional<GkvPaperAddress> a) { co_return GkvPaperRoute{papersText("109900001"), a}; }
QCoro::Task<std::optional<GkvPaperAddress>> answerOf(std::optional<GkvPaperAddress> a) { co_return a; }
QCoro::Task<void> papersDone() { co_return; }

// Each closure shares ownership of the record and reads it when called. A test can therefore
// change the answer or the known address between two flows, and the record lasts as long as a
// closure still refers to it.
GkvShipmentSources sourcesOver(std::shared_ptr<Recorded> r) {
  GkvShipmentSources s;
  s.payerIndex = [] { return noPayers(); };
  s.route = [r](GkvPayerIndex, QString, QString, std::optional<QString>) { return routeOf(r->routeAddress); };
  s.askAddress = [r](QString) {
    ++r->asked;
    return answerOf(r->answer);
  };
  s.saveAddress = [r](GkvPaperAddress a, QString ik, std::optional<qint64>) {
    r->saved << a;
    r->savedFor << ik;
    return papersDone();
  };
  s.print = [r](GkvShipmentPapers p, Office) {
    r->printed << p;
    return papersDone();
  };
  s.warn = [r](const QString& t) { r->warnings << t; };
  s.error = [r](const QString& t, std::exception_ptr) { r->errors << t; };
  return s;
}

TEST(GkvShipmentPrinting, RefusesRunsWithoutAFileAndAsksForAnUnknownAddressOnce) {
  auto r = std::make_shared<Recorded>();
  GkvBillingRun noFile = papersRun(7, "live", {1});
  noFile.edifactText.reset();
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), noFile, papersOffice()));
  // A run with a file but without a practice is refused with the same words as a run without a
  // file.
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), papersRun(7, "live", {1}), std::nullopt));
  EXPECT_EQ(r->warnings, (QStringList{papersText("Für diesen Lauf gibt es keine Abrechnungsdatei — kein Begleitzettel möglich."),
                                      papersText("Für diesen Lauf gibt es keine Abrechnungsdatei — kein Begleitzettel möglich.")}));

  // No address known and none given: nothing saved, nothing printed.
  r->warnings.clear();
  // Neither the route nor the dialog supplies an address, so the flow has to end with the warning
  // before it saves or prints anything.
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), papersRun(7, "live", {1}), papersOffice()));
  EXPECT_EQ(r->warnings, QStringList{papersText("Ohne Name, Postleitzahl und Ort der Annahmestelle kein Begleitzettel.")});
  EXPECT_TRUE(r->saved.isEmpty());
  EXPECT_TRUE(r->printed.isEmpty());

  // Given: saved for the insurer, then the papers carry it.
  r->answer = kAddress;
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), papersRun(7, "live", {1}), papersOffice()));
  // The address is saved under the insurer's IK from the run, while the papers below carry the
  // acceptance office's IK from the route.
  EXPECT_EQ(r->savedFor, QStringList{papersText("101234567")});
  ASSERT_EQ(r->printed.size(), 1);
  EXPECT_EQ(r->printed[0].paperAddress, kAddress);
  EXPECT_EQ(r->printed[0].acceptanceOfficeIk, papersText("109900001"));

  // A known address is not asked for.
  r->routeAddress = kAddress;
  // Remembers the count because the earlier flows have already asked; what matters is that this
  // one adds nothing to it.
  const int asked = r->asked;
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), papersRun(7, "live", {1}), papersOffice()));
  EXPECT_EQ(r->asked, asked);
  EXPECT_EQ(r->printed.size(), 2);
}

TEST(GkvShipmentPrinting, CollectivePapersSaveTheAskedAddressOncePerInsurer) {
  auto r = std::make_shared<Recorded>();
  r->answer = kAddress;
  GkvCollectiveGroup g;
  g.destination.key = papersText("paper:1");
  g.destination.label = papersText("Annahme Nord");
  GkvBillingRun a = papersRun(1, "live", {1});
  GkvBillingRun b = papersRun(2, "live", {1});
  GkvBillingRun c = papersRun(3, "live", {1});
  c.insurerIk = papersText("102000002");
  GkvBillingRun noFile = papersRun(4, "live", {1});
  // A file that is present but empty, unlike the reset in the test above; it must count as no file
  // as well.
  noFile.edifactText = QString();
  g.runs = {a, b, c, noFile};
  QCoro::waitFor(printCollectivePapers(sourcesOver(r), papersOffice(), g));
  // Runs 1 and 2 share an insurer, so its address is saved once, and the other insurer's once, in
  // the order of the runs. The route knows no address throughout, so it is not the route that
  // spares the second save.
  EXPECT_EQ(r->savedFor, (QStringList{papersText("101234567"), papersText("102000002")}));
  ASSERT_EQ(r->printed.size(), 1);
  // Run 4 is dropped from the envelope and the other three are still printed together.
  EXPECT_EQ(r->printed[0].runLabels(), (QStringList{papersText("GKV-1"), papersText("GKV-2"), papersText("GKV-3")}));

  g.runs = {noFile};
  QCoro::waitFor(printCollectivePapers(sourcesOver(r), papersOffice(), g));
  // This is the only warning in the whole test, so dropping run 4 from the first envelope passed
  // without one. A warning is due when no run with a file is left.
  EXPECT_EQ(r->warnings, QStringList{papersText("Für diese Läufe gibt es keine Abrechnungsdatei — keine Begleitpapiere möglich.")});
}

}  // namespace
}  // namespace tolvane
