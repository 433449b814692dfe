// The paper acceptance office's address of each payer and the destinations
// of a billing screen: the directory's address before the practice's own,
// one route per payer IK, failures marked; the practice's own addresses
// and the deductions over the local backend.

#include "../../../data/tests/RepositoryFixture.h"

#include "billing/gkv/GkvDeductionService.h"
#include "billing/gkv/GkvPaperAddressService.h"
#include "core/OwnedCoroutine.h"
#include "data/services/GkvPayerCatalog.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Builds one directory link. The billing code is the same for all links, so in these tests they
// differ by kind, target and delivery alone.
GkvPayerDirectoryEntry addressLink(const char* kind, const char* target, const char* delivery) {
  GkvPayerDirectoryEntry e;
  e.kind = QString::fromLatin1(kind);
  e.targetIk = QString::fromLatin1(target);
  e.dataDelivery = QString::fromLatin1(delivery);
  e.billingCode = QStringLiteral("00");
  return e;
}

// The catalogue as the directory would give it, counting the address reads.
class FixedCatalog : public GkvPayerCatalog {
 public:
  // The test fills this index and the rows below. The service shares the catalogue through a
  // pointer, so changes made after the service was created still take effect.
  GkvPayerIndex built;
  QHash<QString, Json> addressRows;  // paper office IK → its rows
  bool addressesFail = false;
  QStringList addressReads;

  QCoro::Task<GkvPayerIndex> index() override { co_return built; }
  QCoro::Task<Json> loadPayerAddresses(QString ik) override {
    // Noted before the failure is thrown, so a failed read counts as well.
    addressReads.append(ik);
    // Thrown inside a coroutine, so the caller meets it when awaiting the task and not at the call
    // itself.
    if (addressesFail) throw std::runtime_error("Verzeichnis nicht erreichbar");
    // An office without rows answers with an empty array; that is a different case from a
    // directory that cannot be read.
    co_return addressRows.value(ik, Json::array());
  }
};

// The name is made from the IK, so a payer name wrongly used as a label would differ from the
// expected ones.
GkvPayer addressPayer(const char* ik, QList<GkvPayerDirectoryEntry> links) {
  GkvPayer p;
  p.ik = QString::fromLatin1(ik);
  p.name = QStringLiteral("Kasse ") + p.ik;
  p.links = std::move(links);
  return p;
}

// Holds what the service reads from and what the tests look at afterwards. The parts are shared
// pointers because the service's read function keeps copies of them: a row inserted later is
// visible to the service, and reads it makes are visible to the test.
struct Fixture {
  std::shared_ptr<FixedCatalog> catalog = std::make_shared<FixedCatalog>();
  std::shared_ptr<QHash<QString, Json>> stored = std::make_shared<QHash<QString, Json>>();
  std::shared_ptr<QStringList> storedReads = std::make_shared<QStringList>();
  std::shared_ptr<QSet<QString>> failingIks = std::make_shared<QSet<QString>>();

  Fixture() {
    // All three payers link to 109000001 with kind 03. The first and the third also have a link of
    // kind 09, whose target the tests expect as paper office; the second has none and so depends
    // on the practice's stored address.
    catalog->built = GkvPayerIndex::build(
        {addressPayer("101000001", {addressLink("03", "109000001", "07"), addressLink("09", "109900001", "28")}),
         addressPayer("101000002", {addressLink("03", "109000001", "07")}),
         addressPayer("101000003", {addressLink("03", "109000001", "07"), addressLink("09", "109900003", "21")})},
        QDate(2026, 3, 10));
  }
  GkvPaperAddressService service() const {
    GkvPaperAddressService::Rows rows;
    // A coroutine lambda finds its captures in the lambda object and not in the coroutine's own
    // frame, so that object must live until the coroutine has finished. A plain temporary lambda
    // would leave the captures dangling after a suspension.
    rows.loadStoredAddress = ownedCoroutine(
        [stored = stored, reads = storedReads, failing = failingIks](QString ik) -> QCoro::Task<std::optional<Json>> {
          // Recorded before the failure check, so the list also names the IKs whose read fails.
          reads->append(ik);
          if (failing->contains(ik)) throw std::runtime_error("keine Verbindung");
          if (stored->contains(ik)) co_return stored->value(ik);
          // No value means that nothing is stored for this IK, whereas a failed read throws.
          co_return std::nullopt;
        });
    return GkvPaperAddressService(catalog, rows);
  }
};

// The name is blank, so the short name has to be used. The address of kind 1 stands first, so a
// service that just took the first entry would return Hausweg 1 and not Postfach 9.
const Json kDirectoryRows = Json::parse(R"([
  {"ik": "109900001", "name": "  ", "short_name": "Annahme Nord",
   "addresses": [{"kind": "1", "street": "Hausweg 1", "zip": "20095", "city": "Hamburg"},
                 {"kind": "2", "street": "Postfach 9", "zip": "20099", "city": "Hamburg"}]}
])");

TEST(GkvPaperRoutes, TheDirectoryAddressComesBeforeThePracticesOwn) {
  Fixture f;
  f.catalog->addressRows.insert(QStringLiteral("109900001"), kDirectoryRows);
  // Stored for a payer that also has a directory address, so it must not show up until the
  // directory fails. An empty street does not make it incomplete.
  f.stored->insert(QStringLiteral("101000001"),
                   Json{{"name", "Eigene"}, {"street", ""}, {"zip", "1"}, {"city", "Ort"}});
  // The spaces around the name are expected to be removed, and a null street becomes an empty
  // string.
  f.stored->insert(QStringLiteral("101000002"),
                   Json{{"name", " Eigene Annahme "}, {"street", nullptr}, {"zip", "10115"}, {"city", "Berlin"}});
  // The city is missing, so this row counts as incomplete and gives no address.
  f.stored->insert(QStringLiteral("101000003"), Json{{"name", "Ohne Ort"}, {"zip", "10115"}});
  GkvPaperAddressService service = f.service();
  // Each call resolves its route anew with the same service; the billing code and the state stay
  // fixed, so the cases differ by payer IK alone.
  const auto route = [&](const char* ik) {
    return await(service.resolvePaperRoute(f.catalog->built, QString::fromLatin1(ik), QStringLiteral("26"),
                                           QStringLiteral("05")));
  };
  // The two halves of a route are independent: the third case has a paper office but no address,
  // the second an address but no paper office.
  const struct {
    const char* what;
    const char* ik;
    GkvPaperRoute expected;
  } cases[] = {
      {"the paper office's directory address, kind 2 first, named by its short name", "101000001",
       {QStringLiteral("109900001"), GkvPaperAddress{QStringLiteral("Annahme Nord"), QStringLiteral("Postfach 9"),
                                                     QStringLiteral("20099"), QStringLiteral("Hamburg")}}},
      {"no paper office: the practice's stored address", "101000002",
       {std::nullopt, GkvPaperAddress{QStringLiteral("Eigene Annahme"), QString(), QStringLiteral("10115"),
                                      QStringLiteral("Berlin")}}},
      {"a paper office without directory address and an incomplete stored one", "101000003",
       {QStringLiteral("109900003"), std::nullopt}},
      {"a payer the directory does not know, nothing stored", "109999999", {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.ik), c.expected) << c.what;

  // The directory cannot be read: the stored address of the payer stands in.
  f.catalog->addressesFail = true;
  // The paper office's IK comes from the index and survives the failure. The same payer got the
  // directory address above from this same service, so the earlier answer is not reused.
  EXPECT_EQ(route("101000001"),
            (GkvPaperRoute{QStringLiteral("109900001"), GkvPaperAddress{QStringLiteral("Eigene"), QString(),
                                                                        QStringLiteral("1"), QStringLiteral("Ort")}}));
}

// Covers many billing records at once, where records share keys or payers and a single failing
// payer must not spoil the others.
TEST(GkvPaperRoutes, EachKeyIsResolvedOnceAndEachPayerIkRoutedOnce) {
  Fixture f;
  f.catalog->addressRows.insert(QStringLiteral("109900001"), kDirectoryRows);
  f.stored->insert(QStringLiteral("101000002"),
                   Json{{"name", "Eigene Annahme"}, {"zip", "10115"}, {"city", "Berlin"}});
  // The directory has no address rows for this payer's paper office, so the stored address is
  // asked for next, and that read throws.
  f.failingIks->insert(QStringLiteral("101000003"));
  GkvPaperAddressService service = f.service();
  Office office;
  office.id = 12;
  office.gkvBillingCode = QStringLiteral("26");
  office.gkvState = QStringLiteral("05");
  // Each record has a payer IK, a key and a name. The six records have five different keys, the
  // third has spaces around the IK of the first two, and the last has no IK at all.
  const QList<BillingPayerKey> records = {
      {QStringLiteral("101000001"), QStringLiteral("101000001"), QStringLiteral("Kasse A")},
      {QStringLiteral("101000001"), QStringLiteral("101000001"), QStringLiteral("Kasse A, zweiter Eintrag")},
      {QStringLiteral(" 101000001 "), QStringLiteral("101000001-lauf"), QStringLiteral("Lauf A")},
      {QStringLiteral("101000002"), QStringLiteral("101000002"), QStringLiteral("Kasse B")},
      {QStringLiteral("101000003"), QStringLiteral("101000003"), QStringLiteral("Kasse C")},
      {std::nullopt, QStringLiteral("ohne kostenträger"), QStringLiteral("Ohne Kostenträger")},
  };
  const GkvPaperRoutingResult result = await(service.resolvePaperDestinations(records, office));
  // 101000001 is routed once for its two keys.
  EXPECT_EQ(f.catalog->addressReads, (QStringList{QStringLiteral("109900001"), QStringLiteral("109900003")}));
  // Payer 101000001 found its address in the directory and needs no stored one; the record without
  // an IK causes no read.
  EXPECT_EQ(*f.storedReads, (QStringList{QStringLiteral("101000002"), QStringLiteral("101000003")}));
  // The failure is reported by record key. The record without a payer IK also ends up with a
  // fallback destination but is no failure.
  EXPECT_EQ(result.failedKeys, (QSet<QString>{QStringLiteral("101000003")}));
  // A destination's key has one of three forms: the paper office's IK, the address as lower-case
  // name, zip and city, or the record's own key when neither is known. In the last form the label
  // is the record's name.
  const struct {
    const char* key;
    const char* destination;
    const char* label;
  } expected[] = {
      {"101000001", "paper:109900001", "Annahme Nord"},
      {"101000001-lauf", "paper:109900001", "Annahme Nord"},
      {"101000002", "address:eigene annahme|10115|berlin", "Eigene Annahme"},
      {"101000003", "insurer:101000003", "Kasse C"},
      {"ohne kostenträger", "insurer:ohne kostenträger", "Ohne Kostenträger"},
  };
  EXPECT_EQ(result.destinations.size(), 5);
  for (const auto& e : expected) {
    // A missing key gives a default destination here, so the comparisons below fail and name the
    // key.
    const GkvPaperDestination d = result.destinations.value(QString::fromUtf8(e.key));
    EXPECT_EQ(d.key, QString::fromUtf8(e.destination)) << e.key;
    EXPECT_EQ(d.label, QString::fromUtf8(e.label)) << e.key;
  }
}

class GkvBackendRowsTest : public testing::RepositoryTest {
 protected:
  // Runs before each test body, which then uses the signed-in office and the client.
  void SetUp() override { signIn(); }
};

TEST_F(GkvBackendRowsTest, APaperAddressSavedTwiceIsReadBackAsTheLaterOne) {
  auto catalog = std::make_shared<FixedCatalog>();
  GkvPaperAddressService service(catalog, GkvPaperAddressService::rowsOver(client));
  // An IK with nothing stored answers with no value and does not throw.
  EXPECT_EQ(await(service.loadStoredAddress(QStringLiteral("101000002"))), std::nullopt);
  // Saved with spaces around the IK. The second save uses the bare IK and must still replace this
  // row, which works only if the IK is stored trimmed.
  await(savePaperAddress(service, {QStringLiteral(" Erste "), QString(), QStringLiteral("10115"), QStringLiteral("Berlin")},
                         QStringLiteral(" 101000002 "), office()));
  await(savePaperAddress(service, {QStringLiteral("Zweite"), QStringLiteral("Postfach 4"), QStringLiteral("10117"),
                                   QStringLiteral("Berlin")},
                         QStringLiteral("101000002"), office()));
  ASSERT_EQ(backendRows(QStringLiteral("gkv_paper_address")).size(), 1u);
  const std::optional<Json> row = await(service.loadStoredAddress(QStringLiteral("101000002")));
  ASSERT_TRUE(row.has_value());
  // The comparison covers the whole object, so the row holds just these four fields, without id or
  // office.
  EXPECT_EQ(*row, Json::parse(R"({"name": "Zweite", "street": "Postfach 4", "zip": "10117", "city": "Berlin"})"));

  // The route of a payer the directory does not route reads it.
  const GkvPaperRoute route =
      await(service.resolvePaperRoute(GkvPayerIndex::empty(), QStringLiteral("101000002"), QStringLiteral("26"), {}));
  // Asserted first because the next line reads the optional.
  ASSERT_TRUE(route.address.has_value());
  EXPECT_EQ(route.address->name, "Zweite");
}

TEST_F(GkvBackendRowsTest, DeductionsAreAddedLoadedNewestFirstByRunAndTakenBack) {
  const qint64 patient = insertBackend(QStringLiteral("patient"), Json{{"first_name", "Eva"}});
  const qint64 rx1 = insertBackend(QStringLiteral("prescription"), Json{{"patient_id", patient}});
  const qint64 rx2 = insertBackend(QStringLiteral("prescription"), Json{{"patient_id", patient}});
  const qint64 runId = insertBackend(QStringLiteral("gkv_billing_run"), Json{{"status", "paid"}});
  // The clock is a variable captured by reference, so setting it later changes the time the
  // existing service sees.
  DateTime now = *DateTime::tryParse(QStringLiteral("2026-02-01T09:00:00Z"));
  GkvDeductionService service(QPointer<BackendClient>(&client), [this] { return office(); }, [&now] { return now; });
  GkvBillingRun run;
  run.id = runId;

  // Takes 2000 of 5000 cents; the reason is passed with spaces around it and comes back trimmed.
  const GkvDeduction first =
      await(service.add(run, GkvDeductionCandidate{rx1, {}, {}, 5000}, 2000, QStringLiteral(" Frist überschritten ")));
  EXPECT_TRUE(first.id.has_value());
  EXPECT_EQ(first.reason, QString::fromUtf8("Frist überschritten"));
  EXPECT_EQ(first.officeId, office());
  now = *DateTime::tryParse(QStringLiteral("2026-02-02T09:00:00Z"));
  // Deducts the full 3000 of 3000 cents, so the limit itself is still allowed.
  const GkvDeduction second = await(service.add(run, GkvDeductionCandidate{rx2, {}, {}, 3000}, 3000, QStringLiteral("Unterschrift")));

  // The check runs before anything is sent; a run without id is refused.
  const auto refusal = [&](GkvBillingRun r, qint64 cents) {
    // The earlier deduction is passed along and lowers what is open: 5000 - 2000 = 3000 cents, so
    // 3001 is one cent too many. Other kinds of exception are not caught and fail the test.
    try {
      await(service.add(r, GkvDeductionCandidate{rx1, {}, {}, 5000}, cents, QStringLiteral("Grund"), {first}));
    } catch (const GkvDeductionException& e) {
      return e.message();
    }
    // An empty text means the deduction was accepted, which the comparisons below would report.
    return QString();
  };
  EXPECT_EQ(refusal(run, 3001), QString::fromUtf8("Höchstens der noch offene Kassenanteil des Rezepts (30,00 €)."));
  EXPECT_EQ(refusal(GkvBillingRun{}, 100), "Der Abrechnungslauf ist unbekannt.");
  // Still the two rows from before, so neither refused call stored anything.
  EXPECT_EQ(backendRows(QStringLiteral("gkv_billing_deduction")).size(), 2u);

  QList<qint64> order;
  for (const GkvDeduction& d : await(service.loadAll())) order << *d.id;
  // The second deduction was made a day later by the test's clock and therefore comes first.
  EXPECT_EQ(order, (QList<qint64>{*second.id, *first.id}));
  await(service.remove(first));
  await(service.remove(GkvDeduction{}));  // never stored: nothing happens
  const QHash<qint64, QList<GkvDeduction>> byRun = await(service.loadByRun());
  // Asserted because the next line reads the first element. The removed deduction no longer
  // appears under its run.
  ASSERT_EQ(byRun.value(runId).size(), 1);
  EXPECT_EQ(byRun.value(runId)[0].id, second.id);
  // Read from the backend directly, past the service: removing marks the row as deleted and sets
  // its update time, but the row itself stays.
  const Json removed = backendRow(QStringLiteral("gkv_billing_deduction"), *first.id);
  EXPECT_EQ(removed["deleted"], true);
  EXPECT_EQ(removed["updated_at"].is_string(), true);
}

}  // namespace
}  // namespace tolvane
