// The import of cost bearers and position prices against the local
// backend: the result, the practice's catalogue replaced in one step (the
// same list twice leaves one live copy), a text without rows changing
// nothing, a refused row leaving the old catalogue live, and another
// practice's rows untouched.
#include "practice/insurers/GkvImportPage.h"
#include "practice/insurers/GkvTariffService.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/repositories/CurrentPracticeService.h"
#include "core/tests/EventDrain.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QDir>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;

// Seven data lines: 101 to 105 are valid, though 103 to 105 leave out the third cell. The line
// without an IK and the one without a name are skipped, giving the "5 importiert, 2 übersprungen"
// that the tests expect.
const QString kInsurers = QStringLiteral(
    "IK ; Name ; data_acceptance_point_ik\n101;AOK;201\n102;BKK;202\n103;IKK\n104;DAK\n105;TK\n;ohne IK\n106;\n");

class GkvMasterDataImportTest : public tolvane::testing::RepositoryTest {
 protected:
  // The steps build on each other: sign in, wire the services, then load the office. A fatal
  // failure here makes GoogleTest skip the test body.
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
  }
  // Reads the backend's own rows rather than the local copy. A row without a "deleted" field
  // counts as live, and one without an office matches no practice.
  QList<Json> liveRows(const QString& table, qint64 officeId) {
    QList<Json> out;
    for (const Json& r : backendRows(table))
      if (r.value("office_id", Json()) == Json(officeId) && r.value("deleted", Json(false)) != Json(true)) out << r;
    return out;
  }
  // The local counterpart of liveRows. It does not filter by office, so a count of 5 covers the
  // whole local table.
  QList<HealthInsurer> localLive() {
    QList<HealthInsurer> out;
    for (const HealthInsurer& h : db::healthInsurerDao(*database).findAll())
      if (!h.deleted) out << h;
    return out;
  }
  // Initialised with the fixture object, so its constructor runs before SetUp signs in and wires
  // the services.
  GkvTariffService service{locator};
};

TEST_F(GkvMasterDataImportTest, AnImportReplacesThePracticesCatalogueSoTheSameListTwiceLeavesOneLiveCopy) {
  const ImportResult first = await(service.importInsurers(kInsurers));
  EXPECT_EQ(importResultText(first), QStringLiteral("5 importiert, 2 übersprungen"));
  ASSERT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 5);
  EXPECT_EQ(localLive().size(), 5);

  // Adding instead of replacing would leave ten live rows here.
  await(service.importInsurers(kInsurers));
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 5);
  EXPECT_EQ(localLive().size(), 5);  // the retired copies are mirrored as deleted

  // Header only, or nothing valid: nothing changes.
  for (const QString& text : {QStringLiteral("ik,name"), QStringLiteral("ik,name\n,leer\n")}) {
    const ImportResult none = await(service.importInsurers(text));
    EXPECT_EQ(none.imported, 0);
    EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 5);
  }

  const ImportResult prices = await(service.importTariffs(QStringLiteral(
      "position_number;description;price_cents;co_payment_applicable\nX0501;KG;2600;ja\nX0502;MT;12,50\n")));
  // X0501 is taken, and X0502 is skipped because "12,50" is not a whole number of cents.
  EXPECT_EQ(prices, (ImportResult{1, 1}));
  const QList<Json> tariffs = liveRows(QStringLiteral("gkv_tariff"), office());
  ASSERT_EQ(tariffs.size(), 1);
  EXPECT_EQ(tariffs[0]["price_cents"], Json(2600));
}

// Calls the backend function directly as well as through the service, so the rows it receives can
// be chosen freely.
TEST_F(GkvMasterDataImportTest, ARefusedRowLeavesTheOldCatalogueLiveAndOtherPracticesAreUntouched) {
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  fx.backend().insertRow(QStringLiteral("health_insurer"),
                         Json{{"office_id", other.officeId}, {"ik", "999"}, {"name", "Fremd"}, {"deleted", false}});
  await(service.importInsurers(kInsurers));
  // The import replaced only the caller's own catalogue. The other practice's row is still live.
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), other.officeId).size(), 1);

  // One row is no object: the whole replacement is refused, the old rows stay live.
  const Json rows = Json::array({Json{{"ik", "301"}, {"name", "Neu"}}, Json("kaputt")});
  // The first row is valid on its own, but the replacement is one unit: neither may it be added
  // nor the old five retired.
  EXPECT_ANY_THROW(await(client.rpc(QStringLiteral("replace_practice_catalogue"),
                                    Json{{"p_table", "health_insurer"}, {"p_rows", rows}})));
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 5);
  // Only the two catalogues, and rows always of the caller's practice.
  EXPECT_ANY_THROW(await(client.rpc(QStringLiteral("replace_practice_catalogue"),
                                    Json{{"p_table", "patient"}, {"p_rows", Json::array({Json{{"first_name", "X"}}})}})));
  // The row names the other practice's office, but the backend files it under the caller's. The
  // other practice therefore still has its one row, while the caller's five are replaced by this
  // single one.
  await(client.rpc(QStringLiteral("replace_practice_catalogue"),
                   Json{{"p_table", "health_insurer"},
                        {"p_rows", Json::array({Json{{"ik", "302"}, {"name", "Untergeschoben"}, {"office_id", other.officeId}}})}}));
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), other.officeId).size(), 1);
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 1);
}

TEST_F(GkvMasterDataImportTest, AMemberWithoutTheSettingsRightCannotReplaceTheCatalogue) {
  // Fills the catalogue with the rights of the first user, so that the refused attempt below has
  // something it could destroy.
  await(service.importInsurers(kInsurers));
  const auto reception = fx.backend().createUser(office(), QStringLiteral("empfang@praxis-a.test"),
                                                 QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  // Switches the fixture's client to a receptionist of the same practice. If the next import were
  // let through, one live row would remain instead of five.
  await(client.auth().signInWithPassword(reception.email, reception.password));
  EXPECT_ANY_THROW(await(service.importInsurers(QStringLiteral("ik,name\n1,A\n"))));
  EXPECT_EQ(liveRows(QStringLiteral("health_insurer"), office()).size(), 5);
}

TEST_F(GkvMasterDataImportTest, ThePageImportsAPastedTextAndSaysHowManyRowsItTook) {
  GkvStammdatenImportPage page(locator);
  page.resize(900, 900);
  page.show();
  page.insurerCsv().setText(kInsurers);
  // A QCoro task starts running when it is called and returns at its first suspension. This is why
  // busy() can be checked before anything is awaited.
  QCoro::Task<void> running = page.importInsurers();
  EXPECT_TRUE(page.busy());
  // The task can only be moved, not copied.
  await(std::move(running));
  EXPECT_FALSE(page.busy());
  EXPECT_EQ(page.insurerResult(), QStringLiteral("5 importiert, 2 übersprungen"));
  EXPECT_TRUE(page.errorText().isEmpty());
  EXPECT_EQ(page.insurerCsv().text(), kInsurers);  // the field keeps its text
  // The page tells what the import does: the list is replaced, not added to.
  QStringList texts;
  // Collects the themed texts at every depth of the page, so the check does not depend on where
  // the hint is placed.
  for (const ui::ThemedText* text : page.findChildren<ui::ThemedText*>()) texts << text->text();
  const QString said = texts.join(QLatin1Char('\n'));
  EXPECT_TRUE(said.contains(QStringLiteral("Ein Import ersetzt die bisherige Liste."))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("ergänzt"))) << said.toStdString();

  // A failure is shown under the sections.
  refuseRequests(QStringLiteral("rpc/replace_practice_catalogue"), QStringLiteral("POST"));
  page.tariffCsv().setText(QStringLiteral("position_number,price_cents\nX0501,2600"));
  // The page catches the refusal itself: await returns normally, the message appears in
  // errorText(), and the tariff result stays empty.
  await(page.importTariffs());
  EXPECT_TRUE(page.errorText().startsWith(QStringLiteral("Import fehlgeschlagen:\n")));
  EXPECT_TRUE(page.tariffResult().isEmpty());
  // Delivers pending events first, so the picture shows the page with its error message laid out.
  tolvane::testing::drainPostedEvents();
  const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
  QDir().mkpath(shots);
  // The picture goes to the temp directory for viewing. No check depends on it, and the return
  // value of save() is not evaluated.
  page.grab().save(shots + QStringLiteral("/gkv-import.png"));
}

}  // namespace
}  // namespace tolvane::practice
