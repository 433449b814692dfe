// The Heilpraktiker fee catalogue: the built-in file, the backend's shared
// rows laid over it, a failed read that keeps the built-in list, and the
// picker rules over positions and service blocks.
#include "practice/catalogue/FeeCatalogue.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/theme/Assets.h"

#include <QFile>

namespace tolvane::practice {
namespace {

using namespace Qt::StringLiterals;

using tolvane::testing::await;

// Strings are decoded as UTF-8 so that the umlauts in "GebüH" and "GOÄ" survive. The short name
// stays unset when the argument is nullptr, whereas "" would give a set but empty optional, and
// the two compare as different. Prices keep their defaults, so a test that compares whole entries
// has to fill them in itself.
HeilpraktikerCatalogEntry feeEntry(const char* type, const char* code, const char* name = "", const char* shortName = nullptr) {
  HeilpraktikerCatalogEntry e;
  e.type = QString::fromUtf8(type);
  e.code = QString::fromUtf8(code);
  e.name = QString::fromUtf8(name);
  if (shortName) e.shortName = QString::fromUtf8(shortName);
  return e;
}

// Reduces entries to their "type|code" keys in list order, so one comparison checks which
// positions are there and how they are sorted.
QStringList feeKeys(const QList<HeilpraktikerCatalogEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << feePositionKey(e.type, e.code);
  return out;
}

// Codes compare as numbers between the dots, not as text: "3.2" comes before "3.10" and "2" before
// "10". A code that runs out of parts first is the smaller one ("5" before "5.1"). A part that is
// no number counts as 0, which is why "A5" equals "0" and comes before "1".
TEST(FeeCatalogueRulesTest, CodesCompareNumericallyPartByPart) {
  struct Case {
    const char *a, *b;
    int order;
  };
  const Case cases[] = {
      {"1", "1.1", -1}, {"1.1", "2", -1}, {"2", "10", -1}, {"5", "5.1", -1}, {"A5", "0", 0},
      {"A5", "1", -1},  {"10", "9.9", 1}, {"3.2", "3.10", -1}, {"7", "7", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareCodes(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order) << c.a << " " << c.b;
    // Swapping the operands must flip the sign, which a sort relies on. Results are matched
    // exactly, so compareCodes has to return -1, 0 or 1 and not just some negative or positive
    // number.
    EXPECT_EQ(compareCodes(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order) << c.b << " " << c.a;
  }
}

// The catalogue is deliberately unsorted and mixes both schedules, so the expected lists prove the
// ordering as well as the filter: GebüH before GOÄ, then by code, with 10 after 5.1.
TEST(FeeCatalogueRulesTest, TheQueryAndTheChipsLeaveMatchingPositionsGebuehFirst) {
  const QList<HeilpraktikerCatalogEntry> catalog{
      feeEntry("GOÄ", "5", "Symptombezogene Untersuchung"), feeEntry("GebüH", "10", "Hausbesuch"),
      feeEntry("GebüH", "5.1", "Eingehende Beratung"),      feeEntry("GebüH", "2", "Krankenexamen", "Examen"),
      feeEntry("GOÄ", "1", "Beratung"),                     feeEntry("GebüH", "5", "Beratung"),
  };
  const QSet<QString> none;
  const QSet<QString> both{kGebuehSchedule, kGoaeSchedule};
  // A query of blanks counts as no query, and an empty chip set means no restriction rather than
  // nothing selected.
  EXPECT_EQ(feeKeys(visibleFeeEntries(catalog, QStringLiteral("   "), none)),
            (QStringList{"GebüH|2", "GebüH|5", "GebüH|5.1", "GebüH|10", "GOÄ|1", "GOÄ|5"}));
  EXPECT_EQ(feeKeys(visibleFeeEntries(catalog, QString(), both)), feeKeys(visibleFeeEntries(catalog, QString(), none)));
  // The query also searches the schedule's name. Matching "goä" to "GOÄ" needs case folding that
  // covers umlauts, not just ASCII.
  EXPECT_EQ(feeKeys(visibleFeeEntries(catalog, QStringLiteral("goä"), none)), (QStringList{"GOÄ|1", "GOÄ|5"}));
  EXPECT_EQ(feeKeys(visibleFeeEntries(catalog, QStringLiteral("EXAMEN"), none)), QStringList{"GebüH|2"});
  // Query and chips both have to match: "beratung" alone fits GebüH 5, GebüH 5.1 and GOÄ 1, and
  // the chip leaves only the last.
  EXPECT_EQ(feeKeys(visibleFeeEntries(catalog, QStringLiteral("beratung"), {kGoaeSchedule})), QStringList{"GOÄ|1"});
  EXPECT_TRUE(visibleFeeEntries({}, QString(), none).isEmpty());
}

// A block without an id has not been stored and is left out. The order ignores case: by plain
// character codes "anamnese" would land behind "Zweitbehandlung".
TEST(FeeCatalogueRulesTest, TheBlockPickerListsStoredBlocksByName) {
  const auto block = [](std::optional<qint64> id, const char* name) {
    HeilpraktikerServiceBlock b;
    b.id = id;
    b.name = QString::fromUtf8(name);
    return b;
  };
  const QList<HeilpraktikerServiceBlock> blocks{block(1, "Zweitbehandlung"), block(std::nullopt, "Anamnese neu"),
                                                block(2, "anamnese"), block(3, "Akupunktur")};
  QStringList names;
  for (const auto& b : visibleServiceBlocks(blocks, QString())) names << b.name;
  EXPECT_EQ(names, (QStringList{"Akupunktur", "anamnese", "Zweitbehandlung"}));
  // The query is trimmed and matched without regard to case. Two names contain "anam", but
  // "Anamnese neu" has no id, so one block remains.
  EXPECT_EQ(visibleServiceBlocks(blocks, QStringLiteral(" ANAM ")).size(), 1);
}

// The key is type and code together: GOÄ 1 does not replace GebüH 1 although the codes are equal.
// It comes first among the shared rows, yet is appended after the built-in ones, while GebüH 1
// keeps its index and takes the new name. The row with an empty type is dropped.
TEST(FeeCatalogueRulesTest, SharedRowsReplaceTheirPositionInPlaceAndOthersAreAppended) {
  const QList<HeilpraktikerCatalogEntry> builtIn{feeEntry("GebüH", "1", "alt"), feeEntry("GebüH", "2", "zwei")};
  const QList<HeilpraktikerCatalogEntry> merged = overlayHeilpraktikerCatalog(
      builtIn, {feeEntry("GOÄ", "1", "neu angehängt"), feeEntry("GebüH", "1", "ersetzt"), feeEntry("", "9", "ohne Typ")});
  EXPECT_EQ(feeKeys(merged), (QStringList{"GebüH|1", "GebüH|2", "GOÄ|1"}));
  EXPECT_EQ(merged[0].name, QStringLiteral("ersetzt"));
}

TEST(FeeCatalogueRulesTest, AStoredItemBecomesAPositionThatChangesOnlyPriceAndAnalog) {
  HeilpraktikerServiceBlockItem item;
  item.id = 8;
  item.type = kGebuehSchedule;
  item.code = QStringLiteral("1");
  item.name = QStringLiteral("Erstuntersuchung");
  item.priceCents = 2050;
  item.sortOrder = 3;
  // The draft carries id, type, code, name, price and the analog flag. The item's sort order is
  // not part of it, so the order of positions has to be kept outside the draft.
  const ServiceBlockPositionDraft d = ServiceBlockPositionDraft::fromItem(item);
  EXPECT_EQ(d, (ServiceBlockPositionDraft{8, kGebuehSchedule, QStringLiteral("1"), QStringLiteral("Erstuntersuchung"), 2050, false}));
  // The with... methods return changed copies and leave d as it was. Setting both values back must
  // therefore give a draft equal to d, which shows that no other field moved.
  const ServiceBlockPositionDraft changed = d.withPrice(1500).withAnalog(true);
  EXPECT_EQ(changed.priceCents, 1500);
  EXPECT_TRUE(changed.isAnalog);
  EXPECT_EQ(changed.withPrice(2050).withAnalog(false), d);
}

// Tests that talk to the backend sign in first, because their rows belong to office(). The suite
// needs a name of its own, since GoogleTest does not allow TEST and TEST_F to share one.
class FeeCatalogueLoadTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override { signIn(); }
};

TEST_F(FeeCatalogueLoadTest, TheBuiltInFileIsOverlaidByTheBackendsRowsAndKeptWhenTheyCannotBeRead) {
  const QList<HeilpraktikerCatalogEntry> builtIn =
      readHeilpraktikerCatalogFile(ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
  // Stops the test here if the file could not be read, since first() on an empty list is not
  // allowed.
  ASSERT_FALSE(builtIn.isEmpty());
  HeilpraktikerCatalogEntry first = feeEntry("GebüH", "1", "Für die eingehende, das gewöhnliche Maß übersteigende Untersuchung",
                                          "Erstuntersuchung");
  first.priceMinCents = 1230;
  first.priceMaxCents = 2050;
  EXPECT_EQ(builtIn.first(), first);

  // Has the same key as the first built-in position and deliberately no short name, which matters
  // for the check on the loaded entry below.
  fx.backend().insertRow(QStringLiteral("default_heilpraktiker_service"),
                         Json{{"office_id", office()}, {"type", "GebüH"}, {"code", "1"}, {"name", "Erstuntersuchung, neu gefasst"},
                              {"price_min_cents", 1300}, {"price_max_cents", 2100}, {"deleted", false}});
  fx.backend().insertRow(QStringLiteral("default_heilpraktiker_service"),
                         Json{{"office_id", office()}, {"type", "GOÄ"}, {"code", "9999"}, {"name", "Zusatz"}, {"deleted", false}});
  fx.backend().insertRow(QStringLiteral("default_heilpraktiker_service"),
                         Json{{"office_id", office()}, {"type", "GOÄ"}, {"code", "8888"}, {"name", "Gelöscht"}, {"deleted", true}});
  const QList<HeilpraktikerCatalogEntry> loaded = await(loadHeilpraktikerCatalog(client));
  // Of the three backend rows only one adds to the length: GebüH 1 replaces a built-in position,
  // GOÄ 9999 is new, and GOÄ 8888 is marked deleted and ignored.
  ASSERT_EQ(loaded.size(), builtIn.size() + 1);
  EXPECT_EQ(loaded.first().name, QStringLiteral("Erstuntersuchung, neu gefasst"));
  EXPECT_EQ(loaded.first().priceMaxCents, 2100);
  // A shared row replaces the whole entry rather than merging field by field: the built-in short
  // name "Erstuntersuchung" is gone because the row has none.
  EXPECT_FALSE(loaded.first().shortName);
  EXPECT_EQ(feePositionKey(loaded.last().type, loaded.last().code), QStringLiteral("GOÄ|9999"));

  // From here the read fails. The result must be exactly the built-in list, without the overlay
  // from the successful load before, and the failure must reach the log instead of the caller. The
  // capture has to exist before the load it is to record.
  refuseRequests(QStringLiteral("default_heilpraktiker_service"), QStringLiteral("GET"));
  LogCapture logs;
  EXPECT_EQ(await(loadHeilpraktikerCatalog(client)), builtIn);
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ load default_heilpraktiker_service failed: ")));
}

TEST(FeeCatalogueRulesTest, TheBuiltInFileHoldsOnlyThePositionsThatAreKnownAndSaysTheRestIsToBeAdded) {
  QFile file(ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Parsed directly because the reader returns only entries and not the file's "complete" flag.
  // The fallback of true makes a missing flag fail as well.
  const Json doc = Json::parse(file.readAll().toStdString());
  EXPECT_EQ(doc.value("complete", Json(true)), Json(false));
  const QList<HeilpraktikerCatalogEntry> builtIn =
      readHeilpraktikerCatalogFile(ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
  // Pins the exact set and order of built-in positions, 16 in all. A change to the file has to be
  // followed here and in the import test's total of 17.
  EXPECT_EQ(feeKeys(builtIn), (QStringList{u"GebüH|1"_s, u"GebüH|2"_s, u"GebüH|3"_s, u"GebüH|4"_s, u"GebüH|5"_s, u"GebüH|6"_s,
                                           u"GebüH|7"_s, u"GebüH|8"_s, u"GebüH|9.1"_s, u"GebüH|9.2"_s, u"GebüH|9.3"_s,
                                           u"GebüH|10.1"_s, u"GebüH|10.2"_s, u"GebüH|10.5"_s, u"GebüH|10.6"_s,
                                           u"GebüH|10.7"_s}));
  HeilpraktikerCatalogEntry homeVisit = feeEntry("GebüH", "9.2", "Hausbesuch in dringenden Fällen (Eilbesuch)", "HB Eil");
  homeVisit.priceMinCents = 2400;
  homeVisit.priceMaxCents = 3200;
  // Index 9 is position 9.2: codes 1 to 8 take the indexes 0 to 7, and 9.1 takes 8.
  EXPECT_EQ(builtIn.at(9), homeVisit);
}

TEST(FeeCatalogueRulesTest, AnImportedTableIsTakenOnlyWithoutFaults) {
  ImportTable table;
  // Columns are found by header name without regard to case, so "Code" may stand in front and be
  // capitalised.
  table.headers = {u"Code"_s, u"type"_s, u"name"_s, u"short_name"_s, u"price_min_cents"_s, u"price_max_cents"_s};
  table.rows = {{u"11"_s, u"GebüH"_s, u"Injektion, intramuskulär"_s, u""_s, u"500"_s, u"900"_s},
                {u"1"_s, u"GOÄ"_s, u"Beratung"_s, u"Ber."_s, u"466"_s, u"1072"_s}};
  FeeCatalogueImport ok = feeCatalogueFromTable(table);
  EXPECT_EQ(ok.errors, QStringList());
  ASSERT_EQ(ok.entries.size(), 2);
  // The empty short_name cell must become an unset value, as the comparison covers the whole
  // entry.
  EXPECT_EQ(ok.entries[0], []{ HeilpraktikerCatalogEntry e = feeEntry("GebüH", "11", "Injektion, intramuskulär"); e.priceMinCents = 500; e.priceMaxCents = 900; return e; }());
  EXPECT_EQ(ok.entries[1].shortName, std::optional<QString>(u"Ber."_s));
  const Json rows = feeCatalogueRows(ok.entries);
  // An unset short name is written as an explicit null, so the key is present in every row sent.
  EXPECT_EQ(rows[0]["short_name"], Json(nullptr));
  EXPECT_EQ(rows[1]["price_max_cents"], Json(1072));

  struct Case {
    QStringList row;
    QString error;
  };
  const QList<Case> faults = {
      {{u"12"_s, u"GOA"_s, u"x"_s, u""_s, u"1"_s, u"2"_s}, u"Zeile 4: die Gebührenordnung muss „GebüH\" oder „GOÄ\" sein."_s},
      {{u""_s, u"GOÄ"_s, u""_s, u""_s, u"1"_s, u"2"_s}, u"Zeile 4: die Ziffer fehlt; die Bezeichnung fehlt."_s},
      {{u"12"_s, u"GOÄ"_s, u"x"_s, u""_s, u"1,50"_s, u"2"_s}, u"Zeile 4: die Preise müssen ganze Cent-Beträge ab 0 sein."_s},
      {{u"12"_s, u"GOÄ"_s, u"x"_s, u""_s, u"300"_s, u"200"_s}, u"Zeile 4: der Mindestpreis liegt über dem Höchstpreis."_s},
      {{u"11"_s, u"GebüH"_s, u"x"_s, u""_s, u"1"_s, u"2"_s}, u"Zeile 4: GebüH 11 steht schon in Zeile 2."_s},
  };
  for (const Case& c : faults) {
    // Works on a copy so that faults do not pile up from case to case.
    ImportTable bad = table;
    bad.rows << c.row;
    const FeeCatalogueImport r = feeCatalogueFromTable(bad);
    EXPECT_EQ(r.errors, QStringList{c.error}) << c.error.toStdString();
    // One faulty row empties the whole result, including the two good rows: an import is all or
    // nothing.
    EXPECT_TRUE(r.entries.isEmpty());
  }
  ImportTable narrow = table;
  // Only the headers shrink while the rows keep six cells. The single message shows that missing
  // columns are reported without checking the rows.
  narrow.headers = {u"type"_s, u"code"_s, u"name"_s};
  EXPECT_EQ(feeCatalogueFromTable(narrow).errors,
            QStringList{u"Es fehlen die Spalten short_name, price_min_cents, price_max_cents."_s});
}

// Runs the whole path: bytes to table, table to entries, entries to backend rows, and those rows
// laid over the built-in list by the loader.
TEST_F(FeeCatalogueLoadTest, AnImportedFileBecomesThePracticesRowsOverTheBuiltInOnes) {
  const QByteArray csv =
      "type;code;name;short_name;price_min_cents;price_max_cents\n"
      "GebüH;1;Eingehende Untersuchung (neu);Erstunters.;1300;2100\n"
      "GOÄ;1;Beratung;;466;1072\n";
  const std::optional<ImportTable> table = readImportTable(csv, u"gebuehren.csv"_s);
  ASSERT_TRUE(table);
  const FeeCatalogueImport parsed = feeCatalogueFromTable(*table);
  ASSERT_EQ(parsed.errors, QStringList());
  EXPECT_EQ(await(importHeilpraktikerCatalogue(client, parsed.entries)), 2);
  const QList<HeilpraktikerCatalogEntry> loaded = await(loadHeilpraktikerCatalog(client));
  // 16 built-in positions plus GOÄ 1. GebüH 1 only replaces its built-in counterpart.
  ASSERT_EQ(loaded.size(), 17);
  EXPECT_EQ(loaded.first().name, u"Eingehende Untersuchung (neu)"_s);
  EXPECT_EQ(feePositionKey(loaded.last().type, loaded.last().code), u"GOÄ|1"_s);
  // A second import replaces the first one's rows as a whole.
  EXPECT_EQ(await(importHeilpraktikerCatalogue(client, {parsed.entries.last()})), 1);
  // The second import held only GOÄ 1, so the practice's GebüH 1 is gone and the built-in wording
  // shows again.
  EXPECT_EQ(await(loadHeilpraktikerCatalog(client)).first().name,
            u"Für die eingehende, das gewöhnliche Maß übersteigende Untersuchung"_s);
}

}  // namespace
}  // namespace tolvane::practice
