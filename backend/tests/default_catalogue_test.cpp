// The shared default treatment catalogue: loaded from its file at start,
// readable by every signed-in practice, refused whole when a row is wrong.
#include "DefaultCatalogue.h"
#include "backend_fixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

// The shipped sample beside the program's other data files.
const QString kShippedFile = QStringLiteral(TOLVANE_TEST_DATA "/../../../assets/data/default_treatments.json");

QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("catalogue.json"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

TEST(DefaultCatalogueTest, ShippedRowsAreServedToASignedInPractice) {
  LocalBackendFixture fx{AuthOptions{}, QString(), kShippedFile};
  const QString token = fx.signIn(fx.admin());
  const HttpResult r = fx.request(
      "GET",
      "/rest/v1/default_treatment?select=name,short_name,duration,duration_private,price_cents,without_therapist,"
      "patient_bookable,position_number,gkv_co_payment_cents,bg_position_number&deleted=eq.false",
      {}, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  QStringList shortNames;
  for (const Json& row : r.json()) {
    EXPECT_TRUE(row["duration"].is_number());
    EXPECT_TRUE(row["price_cents"].is_number());
    shortNames << fromStd(row["short_name"].get<std::string>());
  }
  for (const char* wanted : {"KG", "KGG", "MT", "MLD-30", "MLD-45", "KG-ZNS", "KG-PNF", "WT", "EL", "MA"})
    EXPECT_TRUE(shortNames.contains(QString::fromLatin1(wanted))) << wanted;
  // Shared rows are the service's: a practice reads them but writes none.
  const HttpResult write = fx.request("POST", "/rest/v1/default_treatment", R"({"name":"Eigene"})", token);
  EXPECT_GE(write.status, 400);
}

TEST(DefaultCatalogueTest, ARestartTakesTheFileAsItIsNow) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, R"({"rows": [{"name": "KG", "duration": 20}, {"name": "MT"}]})");
  LocalBackendOptions options;
  options.dataDir = dir.filePath(QStringLiteral("data"));
  options.fastPasswordHashing = true;
  options.defaultTreatmentsFile = path;
  {
    LocalBackend backend(options);
    backend.start();
    EXPECT_EQ(backend.rows(QStringLiteral("default_treatment")).size(), 2u);
    EXPECT_EQ(backend.rows(QStringLiteral("default_treatment"))[1]["deleted"], false);
  }
  writeFile(dir, R"({"rows": [{"name": "WT", "price_cents": 1200}]})");
  LocalBackend backend(options);
  backend.start();
  const Json rows = backend.rows(QStringLiteral("default_treatment"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "WT");
}

TEST(DefaultCatalogueTest, ARestartWithTheSameFileKeepsTheRowsAsTheyAre) {
  QTemporaryDir dir;
  LocalBackendOptions options;
  options.dataDir = dir.filePath(QStringLiteral("data"));
  options.fastPasswordHashing = true;
  options.defaultTreatmentsFile =
      writeFile(dir, R"({"rows": [{"name": "KG", "duration": 20, "short_name": null}, {"name": "MT", "price_cents": 2500}]})");
  Json before;
  {
    LocalBackend backend(options);
    backend.start();
    before = backend.rows(QStringLiteral("default_treatment"));
  }
  ASSERT_EQ(before.size(), 2u);
  LocalBackend backend(options);
  backend.start();
  // The same ids and stamps: nothing was deleted and inserted again.
  EXPECT_EQ(backend.rows(QStringLiteral("default_treatment")), before);
}

TEST(DefaultCatalogueTest, AFileWithAWrongValueIsRefusedWhole) {
  QTemporaryDir dir;
  const struct {
    const char* text;
  } cases[] = {{R"({"rows": [{"name": "KG", "duration": "20"}]})"},
               {R"({"rows": [{"name": "KG", "prize_cents": 20}]})"},
               {R"({"rows": [{"short_name": "KG"}]})"},
               {R"([{"name": "KG"}])"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW(loadDefaultTreatments(writeFile(dir, c.text)), BackendError);
  }
  // The table keeps what it held.
  LocalBackendOptions options;
  options.dataDir = dir.filePath(QStringLiteral("data"));
  options.fastPasswordHashing = true;
  options.defaultTreatmentsFile = writeFile(dir, R"({"rows": [{"name": "KG"}]})");
  { LocalBackend(options).start(); }
  options.defaultTreatmentsFile = writeFile(dir, R"({"rows": [{"name": "KG", "duration": "20"}]})");
  LocalBackend backend(options);
  backend.start();
  EXPECT_EQ(backend.rows(QStringLiteral("default_treatment")).size(), 1u);
}

}  // namespace
