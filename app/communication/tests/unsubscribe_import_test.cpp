// The newsletter unsubscribe import: the addresses of a list's column, the
// column found by the header or by its addresses, the practice's patients
// matched by their address hash in chunks and switched off (never another
// practice's or a deleted patient), and a failure after earlier batches
// reported with how many went through.

#include "communication/settings/UnsubscribeImport.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/EntityRepository.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;

// The file name is fixed because these tests only look at headers and rows.
ImportTable table(QStringList headers, QList<QStringList> rows) { return ImportTable{QStringLiteral("liste.csv"), headers, rows}; }

TEST(UnsubscribeAddresses, OnePerAddressInRowOrderWithoutTheHeader) {
  const ImportTable t = table({QStringLiteral("anna@example.org"), QStringLiteral("Name")},
                              {{QStringLiteral(" Eva@Example.org "), QStringLiteral("Eva")},
                               {QStringLiteral("eva@example.org"), QStringLiteral("Eva")},
                               {QStringLiteral("keine adresse"), QStringLiteral("Max")},
                               {QStringLiteral("max@beispiel.de"), QStringLiteral("Max")}});
  EXPECT_EQ(columnAddresses(t, 0), (QStringList{QStringLiteral("eva@example.org"), QStringLiteral("max@beispiel.de")}));
  EXPECT_TRUE(columnAddresses(t, 1).isEmpty());
  EXPECT_TRUE(columnAddresses(t, std::nullopt).isEmpty());
  EXPECT_TRUE(columnAddresses(std::nullopt, 0).isEmpty());
  // In turn: a domain without a dot, nothing before the @, a space, and two @ signs.
  for (const char* no : {"a@b", "@b.de", "a b@c.de", "a@b@c.de"}) EXPECT_FALSE(isUnsubscribeAddress(QString::fromUtf8(no))) << no;
}

// The values stand for the addresses in the list, the patients switched off, the addresses without
// a match, and the error.
TEST(UnsubscribeSummary, TheTwoLines) {
  EXPECT_EQ(unsubscribeSummaryFirstLine({1, 1, 0, {}}), QStringLiteral("1 Patient vom Newsletter abgemeldet."));
  EXPECT_EQ(unsubscribeSummaryFirstLine({3, 2, 1, {}}), QStringLiteral("2 Patienten vom Newsletter abgemeldet."));
  EXPECT_EQ(unsubscribeSummarySecondLine({3, 2, 1, {}}), QStringLiteral("1 von 3 Adressen ohne Treffer in dieser Praxis."));
  // The noun follows the total and not the number of misses: one miss of three reads "Adressen",
  // one of one reads "Adresse".
  EXPECT_EQ(unsubscribeSummarySecondLine({1, 0, 1, {}}), QStringLiteral("1 von 1 Adresse ohne Treffer in dieser Praxis."));
  EXPECT_EQ(unsubscribeSummarySecondLine({1, 1, 0, {}}), QStringLiteral("Alle 1 Adressen hatten eine Akte."));
}

TEST(UnsubscribeMatching, AddressesAreAskedForInChunksOfAHundred) {
  QList<int> chunks;
  UnsubscribeImportService::Ports ports;
  // The prefix makes a hash differ from its address, so an answer can only be matched by way of
  // the hash.
  ports.hash = [](const QString& a) { return std::optional<QString>(QStringLiteral("h:") + a); };
  ports.officeId = [] { return std::optional<qint64>(7); };
  ports.findPatients = [&chunks](qint64 office, QStringList hashes) -> QCoro::Task<Json> {
    EXPECT_EQ(office, 7);
    chunks << int(hashes.size());
    // The inner coroutine takes its value as a parameter, which is copied into its frame. A
    // capture would belong to the temporary lambda, which is gone by the time a suspended
    // coroutine resumes.
    return [](QString first) -> QCoro::Task<Json> { co_return Json::array({{{"id", 1}, {"email_hash", first.toStdString()}}}); }(hashes.first());
  };
  UnsubscribeImportService service(ports);
  QStringList addresses;
  for (int i = 0; i < 250; ++i) addresses << QStringLiteral("p%1@example.org").arg(i);
  const PatientMatch match = await(service.matchPatients(addresses));
  EXPECT_EQ(chunks, (QList<int>{100, 100, 50}));
  // Each of the three chunks gets one row back, for its first hash, so 250 - 3 = 247 addresses
  // stay unmatched. The rows share one id, yet three addresses count as matched: the number is
  // about addresses, not patients.
  EXPECT_EQ(match.withoutMatch, 247);
}

TEST(UnsubscribeMatching, AFailureAfterEarlierBatchesSaysHowManyWentThrough) {
  QList<qint64> ids;
  // All 450 patients share the one address, so the updates would need batches of 200, 200 and 50.
  for (qint64 i = 1; i <= 450; ++i) ids << i;
  UnsubscribeImportService::Ports ports;
  ports.hash = [](const QString& a) { return std::optional<QString>(a); };
  ports.officeId = [] { return std::optional<qint64>(7); };
  ports.findPatients = [&ids](qint64, QStringList) -> QCoro::Task<Json> {
    return [](QList<qint64> all) -> QCoro::Task<Json> {
      Json rows = Json::array();
      for (qint64 id : all) rows.push_back({{"id", id}, {"email_hash", "a@b.de"}});
      co_return rows;
    }(ids);
  };
  QList<int> batches;
  ports.updatePatients = [&batches](QList<qint64> rows, Json) -> QCoro::Task<int> {
    batches << int(rows.size());
    // The batch is recorded before this call, so a size of 2 means the second batch. The exception
    // is thrown inside the coroutine and reaches the service when it awaits the task, as a failed
    // request would.
    return [](int n, bool fail) -> QCoro::Task<int> {
      if (fail) throw std::runtime_error("Zeitüberschreitung");
      co_return n;
    }(int(rows.size()), batches.size() == 2);
  };
  UnsubscribeImportService service(ports);
  const UnsubscribeImportResult r = await(service.unsubscribe({QStringLiteral("a@b.de")}));
  // The third batch of 50 is never sent after the failure, and only the 200 of the completed batch
  // count as unsubscribed.
  EXPECT_EQ(batches, (QList<int>{200, 200}));
  EXPECT_EQ(r.unsubscribed, 200);
  EXPECT_EQ(r.error, QStringLiteral("Zeitüberschreitung"));

  // On the card: the partial count with the error; the list stays for a retry.
  auto shared = std::make_shared<UnsubscribeImportService>(ports);
  UnsubscribeImportSection card(shared);
  // Answers yes in place of a dialog, which would otherwise wait for a click.
  card.confirm = [](QPointer<QWidget>, QString) -> QCoro::Task<bool> { return []() -> QCoro::Task<bool> { co_return true; }(); };
  // The fake update fails when this list reaches two entries. With the two from the run above
  // still in it, the next batch would be the third and nothing would fail.
  batches.clear();
  await(card.takeFile(QStringLiteral("liste.csv"), "E-Mail\na@b.de\n"));
  ASSERT_EQ(card.column(), 0);
  await(card.unsubscribe());
  EXPECT_EQ(card.error(), QStringLiteral("200 abgemeldet, dann Fehler: Zeitüberschreitung"));
  EXPECT_TRUE(card.table().has_value());
  EXPECT_FALSE(card.importing());
}

class UnsubscribeImportTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    await(offices().loadOffice());
    // Registered before a test builds a card from the locator, so that the card's messages reach
    // the recorder the tests read.
    locator.registerSingleton<ui::ToastService>(toasts);
  }
  // Starts with the newsletter on, so a later false can only come from the import. A deleted
  // patient is stored first and then soft-deleted, which keeps its row in the backend to be
  // checked.
  qint64 patient(const QString& email, bool deleted = false) {
    Patient p;
    p.officeId = office();
    p.firstName = QStringLiteral("Eva");
    p.lastName = email;
    p.email = email;
    p.newsletterEnabled = true;
    const qint64 id = *await(entities().add(p)).value().id;
    if (deleted) await(entities().softDelete<Patient>(id));
    return id;
  }
  // Reads the backend's row, not the local entity. A missing value counts as still subscribed, so
  // a patient passes as switched off only with an explicit false.
  bool newsletter(qint64 id) { return backendRow(QStringLiteral("patient"), id).value("newsletter_enabled", true); }
  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
};

TEST_F(UnsubscribeImportTest, TheColumnIsFoundByItsHeaderElseByItsAddresses) {
  UnsubscribeImportService service(UnsubscribeImportService::portsOf(locator));  // the backend offers no mapping
  // The only cell holds no address, so the header alone decides, with the spaces around it
  // ignored.
  EXPECT_EQ(await(service.detectEmailColumn(table({QStringLiteral("Name"), QStringLiteral(" E-Mail-Adresse ")},
                                                  {{QStringLiteral("Eva"), QStringLiteral("x")}}))),
            1);
  // These headers say nothing, so the addresses are counted: one in A, two in B, one in C, and B
  // wins.
  EXPECT_EQ(await(service.detectEmailColumn(table({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                                  {{QStringLiteral("a@b.de"), QStringLiteral("c@d.de"), QStringLiteral("")},
                                                   {QStringLiteral("-"), QStringLiteral("e@f.de"), QStringLiteral("g@h.de")}}))),
            1);
  EXPECT_EQ(await(service.detectEmailColumn(table({QStringLiteral("A")}, {{QStringLiteral("nichts")}}))), std::nullopt);
}

TEST_F(UnsubscribeImportTest, OnlyThePracticesLivePatientsWithTheAddressAreSwitchedOff) {
  const qint64 first = patient(QStringLiteral("eva@example.org"));
  const qint64 second = patient(QStringLiteral("eva@example.org"));
  const qint64 gone = patient(QStringLiteral("eva@example.org"), true);
  const qint64 other = patient(QStringLiteral("max@example.org"));
  const backend::PracticeAccount practiceB =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const std::optional<QString> hash = FieldCipher::instance().emailBlindIndex(QStringLiteral("eva@example.org"));
  ASSERT_TRUE(hash);
  // This row carries the same hash as the practice's own patients, so only the office id keeps it
  // out of the match.
  const qint64 theirs = insertBackend(QStringLiteral("patient"), Json{{"office_id", practiceB.officeId},
                                                                      {"email_hash", hash->toStdString()},
                                                                      {"newsletter_enabled", true}});
  UnsubscribeImportSection card(locator);
  // The question names the addresses found in the file, here two, before it is known how many
  // patients they belong to.
  card.confirm = [](QPointer<QWidget>, QString message) -> QCoro::Task<bool> {
    EXPECT_TRUE(message.startsWith(QStringLiteral("2 Adressen aus der Spalte „E-Mail\". Alle Patienten"))) << message.toStdString();
    return []() -> QCoro::Task<bool> { co_return true; }();
  };
  // The upper-case address has to find patients stored in lower case, and the second address
  // belongs to nobody.
  await(card.takeFile(QStringLiteral("abmeldungen.csv"), "Name;E-Mail\nEva;EVA@example.org\nNiemand;niemand@example.org\n"));
  ASSERT_EQ(card.column(), 1);
  // A picture of the card is written only when the environment names a folder; the checks do not
  // depend on it.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !shots.isEmpty()) {
    card.resize(720, 360);
    card.show();
    tolvane::testing::drainEvents();
    card.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/unsubscribe_import.png"));
  }
  await(card.unsubscribe());
  ASSERT_TRUE(card.result().has_value()) << card.error().value_or(QString()).toStdString();
  EXPECT_EQ(*card.result(), (UnsubscribeImportResult{2, 2, 1, {}}));
  EXPECT_FALSE(newsletter(first));
  EXPECT_FALSE(newsletter(second));
  EXPECT_TRUE(newsletter(gone));
  EXPECT_TRUE(newsletter(other));
  EXPECT_TRUE(newsletter(theirs));
  EXPECT_EQ(toasts->last(), (testing::Shown{"info", QStringLiteral("2 Patienten vom Newsletter abgemeldet.")}));
  // A complete run clears the list, unlike the failed one, which keeps it.
  EXPECT_FALSE(card.table().has_value());
}

TEST_F(UnsubscribeImportTest, AFileWithoutATableOrWithoutBytesSaysSo) {
  // One card takes all three files, so each error also has to replace the one before it.
  UnsubscribeImportSection card(locator);
  await(card.takeFile(QStringLiteral("leer.csv"), QByteArray()));
  EXPECT_EQ(card.error(), QStringLiteral("Datei konnte nicht gelesen werden."));
  await(card.takeFile(QStringLiteral("kaputt.xlsx"), "kein Excel"));
  EXPECT_TRUE(card.error()->startsWith(QStringLiteral("Die Datei enthält keine lesbare Tabelle.")));
  // This table is readable and only lacks an address column, so the message asks for a choice by
  // hand and no column is preselected.
  await(card.takeFile(QStringLiteral("ohne.csv"), "Name\nEva\n"));
  EXPECT_EQ(card.error(),
            QStringLiteral("In der Datei wurde keine Spalte mit E-Mail-Adressen erkannt. Spalte bitte von Hand wählen."));
  EXPECT_FALSE(card.column().has_value());
}

}  // namespace
}  // namespace tolvane::communication
