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

QString u(const char* text) { return QString::fromUtf8(text); }
Gkv302Element v(const QString& text) { return {text}; }
Gkv302Element amount(const char* text) { return {Gkv302Amount{u(text)}}; }

bool hasTools() {
  for (const char* t : {"pdftotext", "pdfinfo", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty()) return false;
  return true;
}

QString tool(const QString& name, const QStringList& args) {
  QProcess p;
  p.start(name, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A billing file with one SLLA message per entry, each with that many cases.
QString interchange(const QList<int>& casesPerInvoice, const char* firstInvoice = "R") {
  Gkv302MessageWriter w;
  w.writeSegment(u("UNB"), {{u("UNOC"), u("3")}, v(u("123456789")), v(u("109900001")), {u("20260131"), u("0930")},
                            v(u("00057")), v(u("B")), v(u("SL345678S01")), v(u("1"))});
  int message = 1;
  int receipt = 1;
  for (int k = 0; k < casesPerInvoice.size(); ++k) {
    const QString n = QStringLiteral("%1").arg(++message, 5, 10, QLatin1Char('0'));
    w.writeSegment(u("UNH"), {v(n), {u("SLLA"), u("22"), u("0"), u("0")}});
    w.writeSegment(u("FKT"), {v(u("01")), {}, v(u("123456789")), v(k % 2 ? u("102000002") : u("101234567")),
                              v(k % 2 ? u("102000002") : u("101234568"))});
    w.writeSegment(u("REC"), {{u(firstInvoice) + QString::number(k + 1), u("0")}, v(u("20260131")), v(u("1"))});
    for (int c = 0; c < casesPerInvoice[k]; ++c) {
      w.writeSegment(u("INV"), {v(u("A12345678") + QString::number(c)), v(u("10000")), v(u("1")),
                                v(QString::number(receipt++))});
      w.writeSegment(u("NAD"), {v(c == 0 ? u("Muster") : u("Beispiel")), v(c == 0 ? u("Eva") : QString()), v(u("19800215"))});
      w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v(u("X0501")), amount("1,00"), amount("25,00"), v(u("20260110"))});
      w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v(u("X0501")), amount("1,00"), amount("25,00"), v(u("20260117"))});
      w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v(u("X1501")), amount("0,50"), amount("8,00"), v(u("20260117"))});
      w.writeSegment(u("ZHE"), {v(u("999999999")), v(u("999999999")), v(u("20260102")), v(u("3"))});
      w.writeSegment(u("BES"), {amount("1058,00"), amount("12,00"), amount("2,00"), amount("10,00")});
    }
    w.writeSegment(u("UNT"), {v(u("000010")), v(n)});
  }
  w.writeSegment(u("UNZ"), {v(QString::number(message)), v(u("00057"))});
  return w.text();
}

GkvBillingRun run(qint64 id, const char* phase, const QList<int>& cases, const char* prefix = "R") {
  GkvBillingRun r;
  r.id = id;
  r.status = u("created");
  r.insurerName = u("AOK Nord");
  r.insurerIk = u("101234567");
  r.testIndicator = u(phase);
  r.createdAt = DateTime::local(2026, 1, 31, 9, 30);
  r.physicalFileName = u("ESOL0") + QString::number(id);
  r.edifactText = interchange(cases, prefix);
  return r;
}

GkvSenderData sender() {
  GkvSenderData s;
  s.ik = u("123456789");
  s.name = u("Praxis am See");
  s.streetLine = u("Seeweg 4");
  s.placeLine = u("12345 Ort");
  s.taxNumber = u("12/345/67890");
  s.bankName = u("Bank am See");
  s.iban = u("DE02120300000000202051");
  return s;
}

const GkvPaperAddress kAddress{u("Annahme Nord"), u("Postfach 12"), u("20095"), u("Hamburg")};

Office office() {
  Office o;
  o.id = 1;
  o.name = u("Praxis am See");
  o.ik = u("123456789");
  return o;
}

GkvShipmentPapers papersOf(const GkvBillingRun& r) {
  return GkvShipmentPapers::fromRun(r, GkvPayerIndex::empty(), sender(), kAddress, u("109900001"));
}

using K = GkvShipmentPageKind;
QList<std::pair<K, int>> shape(const GkvShipmentPapers& p) {
  QList<std::pair<K, int>> out;
  for (const GkvShipmentPage& page : p.pagePlan()) out.append({page.kind, page.invoiceIndex});
  return out;
}

TEST(GkvShipmentPapers, ThePagePlanOfOneRunATrialRunAndACollectiveEnvelope) {
  const GkvShipmentPapers live = papersOf(run(7, "live", {3}));
  EXPECT_EQ(shape(live), (QList<std::pair<K, int>>{{K::coverLetter, -1}, {K::coverSheet, 0}, {K::packingList, -1}}));
  EXPECT_EQ(live.fileName(), u("Begleitzettel_GKV-7.pdf"));
  EXPECT_EQ(live.documentTitle(), u("Begleitzettel für Urbelege GKV-7"));

  const GkvShipmentPapers trial = papersOf(run(8, "trial", {3}));
  EXPECT_EQ(shape(trial), (QList<std::pair<K, int>>{
                              {K::coverLetter, -1}, {K::paperInvoice, 0}, {K::coverSheet, 0}, {K::packingList, -1}}));

  const GkvShipmentPapers both = GkvShipmentPapers::collective(
      u("109900001"), kAddress, {papersOf(run(8, "trial", {1, 2})), papersOf(run(9, "live", {1}))});
  EXPECT_EQ(shape(both), (QList<std::pair<K, int>>{{K::coverLetter, -1},
                                                   {K::overview, -1},
                                                   {K::paperInvoice, 0},
                                                   {K::coverSheet, 0},
                                                   {K::paperInvoice, 1},
                                                   {K::coverSheet, 1},
                                                   {K::coverSheet, 2},
                                                   {K::packingList, -1}}));
  EXPECT_EQ(both.fileName(), u("Sammelbegleitpapiere_GKV-8_GKV-9.pdf"));
  EXPECT_EQ(both.documentTitle(), u("Sammelbegleitpapiere GKV-8, GKV-9"));
  EXPECT_TRUE(both.isTrial);
  EXPECT_FALSE(both.isTest);

  // A file without invoices: the letter and the list only.
  GkvBillingRun empty = run(10, "live", {});
  EXPECT_EQ(shape(papersOf(empty)), (QList<std::pair<K, int>>{{K::coverLetter, -1}, {K::packingList, -1}}));
}

TEST(GkvShipmentPapers, QuantitiesAndReceiptCounts) {
  const QList<std::pair<qint64, const char*>> quantities{{600, "6"}, {650, "6,50"}, {5, "0,05"}, {0, "0"}, {1200, "12"}};
  for (const auto& [q, text] : quantities) EXPECT_EQ(formatStoredQuantity(q), u(text)) << q;
  EXPECT_EQ(receiptCountText(1), u("1 Urbeleg"));
  EXPECT_EQ(receiptCountText(0), u("0 Urbelege"));
  EXPECT_EQ(receiptCountText(3), u("3 Urbelege"));
}

class ShipmentPdf : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString write(const QByteArray& pdf, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    return path;
  }
  int pages(const QString& path) {
    const QString info = tool(u("pdfinfo"), {path});
    for (const QString& line : info.split(QLatin1Char('\n')))
      if (line.startsWith(u("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
  }
  QString page(const QString& path, int n) {
    return tool(u("pdftotext"), {u("-layout"), u("-f"), QString::number(n), u("-l"), QString::number(n), path, u("-")});
  }
};

TEST_F(ShipmentPdf, OneLiveRunIsLetterCoverSheetAndPackingListCountedOverTheWholeFile) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  const QString path = write(papersOf(run(7, "live", {3})).buildPdf({}, office(), DateTime::local(2026, 2, 3, 10)), u("live.pdf"));
  ASSERT_EQ(pages(path), 3);
  const QString letter = page(path, 1);
  for (const char* text : {"Urbelege zur Abrechnung nach § 302 SGB V", "Annahme Nord", "Postfach 12", "20095 Hamburg",
                           "Praxis am See · Seeweg 4 · 12345 Ort", "03.02.2026", "GKV-7", "IK der Praxis", "109900001",
                           "Insgesamt 3 Urbelege in einer Gesamtrechnung."})
    EXPECT_TRUE(letter.contains(u(text))) << text << "\n" << letter.toStdString();
  EXPECT_FALSE(letter.contains(u("Erprobung")));
  const QString sheet = page(path, 2);
  for (const char* text : {"Begleitzettel für Urbelege", "Gesamtrechnung 1 von 1", "IK DER KRANKENKASSE", "101234568",
                           "Kostenträger IK 101234567", "Belegnummern 1 bis 3", "Abrechnungslauf GKV-7"})
    EXPECT_TRUE(sheet.contains(u(text))) << text << "\n" << sheet.toStdString();
  const QString list = page(path, 3);
  for (const char* text : {"Sortier- und Packliste", "8.", "Diese Liste bleibt in der Praxis.", "Sortierliste GKV-7 · Seite 3 von 3",
                           "X0501 × 2", "X1501 × 0,50", "1058,00 EUR", "Muster, Eva", "3174,00 EUR"})
    EXPECT_TRUE(list.contains(u(text))) << text << "\n" << list.toStdString();
  EXPECT_FALSE(list.contains(u("9.")));
  EXPECT_FALSE(list.contains(u("Erprobungsphase")));
}

TEST_F(ShipmentPdf, ATrialRunAddsItsTotalInvoiceAndTheTrialInstruction) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  const QString path = write(papersOf(run(8, "trial", {3})).buildPdf({}, office(), DateTime::local(2026, 2, 3, 10)), u("trial.pdf"));
  ASSERT_EQ(pages(path), 4);
  EXPECT_FALSE(page(path, 1).contains(u("Erprobung")));
  const QString invoice = page(path, 2);
  for (const char* text : {"Gesamtrechnung", "Erprobungsphase: parallel zur elektronischen Abrechnung (Datei ESOL08)",
                           "Gesamtbetrag brutto", "3174,00 EUR", "-36,00 EUR", "Rechnungsbetrag", "3138,00 EUR",
                           "Steuernummer 12/345/67890", "Bitte überweisen auf: Bank am See · IBAN DE02120300000000202051",
                           "Gesamtrechnung R1 · Seite 2 von 4", "Kostenträger IK 101234567"})
    EXPECT_TRUE(invoice.contains(u(text))) << text << "\n" << invoice.toStdString();
  const QString list = page(path, 4);
  EXPECT_TRUE(list.contains(u("1. Erprobungsphase"))) << list.toStdString();
  EXPECT_TRUE(list.contains(u("9."))) << list.toStdString();
  EXPECT_TRUE(list.contains(u("Seite 4 von 4")));
}

TEST_F(ShipmentPdf, ACollectiveEnvelopeCountsItsCoverSheetsThroughAllRunsAndATestRunIsMarkedOnEveryPage) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  const GkvShipmentPapers both = GkvShipmentPapers::collective(
      u("109900001"), kAddress, {papersOf(run(8, "test", {2, 1})), papersOf(run(9, "live", {1}, "S"))});
  const QString path = write(both.buildPdf({}, office(), DateTime::local(2026, 2, 3, 10)), u("both.pdf"));
  ASSERT_EQ(pages(path), 6);
  const QString overview = page(path, 2);
  for (const char* text : {"Sammelliste", "Gesamtrechnungen in diesem Umschlag an Annahme Nord (IK 109900001)", "Summe",
                           "Abrechnungsläufe GKV-8, GKV-9 · Dateien ESOL08, ESOL09", "Sammelliste · Seite 2 von 6"})
    EXPECT_TRUE(overview.contains(u(text))) << text << "\n" << overview.toStdString();
  EXPECT_TRUE(page(path, 1).contains(u("von 2 Krankenkassen")));
  EXPECT_TRUE(page(path, 3).contains(u("Gesamtrechnung 1 von 3")));
  EXPECT_TRUE(page(path, 4).contains(u("Gesamtrechnung 2 von 3")));
  EXPECT_TRUE(page(path, 5).contains(u("Gesamtrechnung 3 von 3")));
  EXPECT_TRUE(page(path, 6).contains(u("Die Stapel der Krankenkassen in der Reihenfolge der Sammelliste")));
  // The envelope holds a test run: the whole papers are marked, the live
  // run's own cover sheet is not.
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(page(path, n).contains(u("Testdatei — diese Unterlagen nicht an die Kasse schicken.")), n != 5) << n;
  tool(u("pdftoppm"), {u("-png"), u("-r"), u("60"), u("-f"), u("1"), u("-l"), u("1"), path, dir.filePath(u("letter"))});
  QStringList rendered = QDir(dir.path()).entryList({u("letter*.png")});
  ASSERT_FALSE(rendered.isEmpty());
  if (const QByteArray keep = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !keep.isEmpty()) {
    // Every page, for a look.
    tool(u("pdftoppm"), {u("-png"), u("-r"), u("60"), path, QString::fromLocal8Bit(keep) + u("/gkv-begleitpapiere")});
  }
}

TEST_F(ShipmentPdf, AFileWithoutInvoicesGivesTheLetterWithNothingInItAndTheInstructions) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils missing";
  GkvBillingRun r = run(10, "live", {});
  const QString path = write(papersOf(r).buildPdf({}, office(), DateTime::local(2026, 2, 3, 10)), u("empty.pdf"));
  ASSERT_EQ(pages(path), 2);
  const QString letter = page(path, 1);
  EXPECT_TRUE(letter.contains(u("Insgesamt 0 Urbelege in 0 Gesamtrechnungen."))) << letter.toStdString();
  EXPECT_FALSE(letter.contains(u("IK der Praxis")));
}

TEST(GkvCollectiveGroups, RunsWithFilesShareAnEnvelopeByDestinationAndTestFlagOldestFirst) {
  auto at = [](qint64 id, const char* status, const char* phase, const char* ik, bool file) {
    GkvBillingRun r = run(id, phase, {1});
    r.status = u(status);
    r.insurerIk = u(ik);
    if (!file) r.edifactText.reset();
    return r;
  };
  // Newest first, as the panel lists them.
  const QList<GkvBillingRun> runs{at(6, "created", "live", "101", true),  at(5, "submitted", "live", "102", true),
                                  at(4, "paid", "live", "101", true),     at(3, "created", "test", "101", true),
                                  at(2, "created", "live", "103", false), at(1, "submitted", "live", "101", true)};
  // 101 and 102 go to the same office; 103 elsewhere.
  auto destination = [](const QString& key, const QString&) {
    GkvPaperDestination d;
    d.key = key == QLatin1String("103") ? u("paper:2") : u("paper:1");
    d.label = d.key == QLatin1String("paper:1") ? u("Annahme Nord") : u("Annahme Süd");
    return d;
  };
  const QList<GkvCollectiveGroup> groups = collectiveGroupsOf(runs, destination);
  ASSERT_EQ(groups.size(), 1);
  QList<qint64> ids;
  for (const GkvBillingRun& r : groups[0].runs) ids << *r.id;
  EXPECT_EQ(ids, (QList<qint64>{1, 5, 6}));
  EXPECT_EQ(collectiveGroupButtonLabel(groups[0]), u("Sammelbegleitpapiere drucken: Annahme Nord (3 Läufe)"));
}

// The flows over recorded steps.
struct Recorded {
  QStringList warnings;
  QStringList errors;
  QList<GkvPaperAddress> saved;
  QStringList savedFor;
  QList<GkvShipmentPapers> printed;
  std::optional<GkvPaperAddress> answer;
  std::optional<GkvPaperAddress> routeAddress;
  int asked = 0;
};

QCoro::Task<GkvPayerIndex> noPayers() { co_return GkvPayerIndex(); }
QCoro::Task<GkvPaperRoute> routeOf(std::optional<GkvPaperAddress> a) { co_return GkvPaperRoute{u("109900001"), a}; }
QCoro::Task<std::optional<GkvPaperAddress>> answerOf(std::optional<GkvPaperAddress> a) { co_return a; }
QCoro::Task<void> done() { co_return; }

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
    return done();
  };
  s.print = [r](GkvShipmentPapers p, Office) {
    r->printed << p;
    return done();
  };
  s.warn = [r](const QString& t) { r->warnings << t; };
  s.error = [r](const QString& t, std::exception_ptr) { r->errors << t; };
  return s;
}

TEST(GkvShipmentPrinting, RefusesRunsWithoutAFileAndAsksForAnUnknownAddressOnce) {
  auto r = std::make_shared<Recorded>();
  GkvBillingRun noFile = run(7, "live", {1});
  noFile.edifactText.reset();
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), noFile, office()));
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), run(7, "live", {1}), std::nullopt));
  EXPECT_EQ(r->warnings, (QStringList{u("Für diesen Lauf gibt es keine Abrechnungsdatei — kein Begleitzettel möglich."),
                                      u("Für diesen Lauf gibt es keine Abrechnungsdatei — kein Begleitzettel möglich.")}));

  // No address known and none given: nothing saved, nothing printed.
  r->warnings.clear();
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), run(7, "live", {1}), office()));
  EXPECT_EQ(r->warnings, QStringList{u("Ohne Name, Postleitzahl und Ort der Annahmestelle kein Begleitzettel.")});
  EXPECT_TRUE(r->saved.isEmpty());
  EXPECT_TRUE(r->printed.isEmpty());

  // Given: saved for the insurer, then the papers carry it.
  r->answer = kAddress;
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), run(7, "live", {1}), office()));
  EXPECT_EQ(r->savedFor, QStringList{u("101234567")});
  ASSERT_EQ(r->printed.size(), 1);
  EXPECT_EQ(r->printed[0].paperAddress, kAddress);
  EXPECT_EQ(r->printed[0].acceptanceOfficeIk, u("109900001"));

  // A known address is not asked for.
  r->routeAddress = kAddress;
  const int asked = r->asked;
  QCoro::waitFor(printShipmentPapersForRun(sourcesOver(r), run(7, "live", {1}), office()));
  EXPECT_EQ(r->asked, asked);
  EXPECT_EQ(r->printed.size(), 2);
}

TEST(GkvShipmentPrinting, CollectivePapersSaveTheAskedAddressOncePerInsurer) {
  auto r = std::make_shared<Recorded>();
  r->answer = kAddress;
  GkvCollectiveGroup g;
  g.destination.key = u("paper:1");
  g.destination.label = u("Annahme Nord");
  GkvBillingRun a = run(1, "live", {1});
  GkvBillingRun b = run(2, "live", {1});
  GkvBillingRun c = run(3, "live", {1});
  c.insurerIk = u("102000002");
  GkvBillingRun noFile = run(4, "live", {1});
  noFile.edifactText = QString();
  g.runs = {a, b, c, noFile};
  QCoro::waitFor(printCollectivePapers(sourcesOver(r), office(), g));
  EXPECT_EQ(r->savedFor, (QStringList{u("101234567"), u("102000002")}));
  ASSERT_EQ(r->printed.size(), 1);
  EXPECT_EQ(r->printed[0].runLabels(), (QStringList{u("GKV-1"), u("GKV-2"), u("GKV-3")}));

  g.runs = {noFile};
  QCoro::waitFor(printCollectivePapers(sourcesOver(r), office(), g));
  EXPECT_EQ(r->warnings, QStringList{u("Für diese Läufe gibt es keine Abrechnungsdatei — keine Begleitpapiere möglich.")});
}

}  // namespace
}  // namespace tolvane
