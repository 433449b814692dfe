// The shared default treatment catalogue: loaded from its file at start,
// readable by every signed-in practice, refused whole when a row is wrong.
#include "backend_fixture.h"
#include "reference/DefaultCatalogue.h"

#include <QFile>
#include <QRegularExpression>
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

// The sample's statutory position numbers are placeholders the billing
// file refuses ("X0501"): the file itself says so and what the practice
// puts in their place, so nobody takes them for a catalogue to bill with.
TEST(DefaultCatalogueTest, TheShippedSampleSaysItsPositionNumbersArePlaceholders) {
  QFile file(kShippedFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::optional<Json> parsed = parseJsonBytes(file.readAll());
  ASSERT_TRUE(parsed && parsed->is_object());
  bool placeholder = false;
  for (const Json& row : (*parsed)["rows"]) {
    const QString number = fromStd(row.value("position_number", std::string()));
    if (!number.isEmpty() && !QRegularExpression(QStringLiteral("^[0-9]{5}$")).match(number).hasMatch()) placeholder = true;
  }
  ASSERT_TRUE(placeholder) << "a sample of real five-digit positions needs no note";
  ASSERT_TRUE(parsed->contains("note") && (*parsed)["note"].is_string());
  const QString note = fromStd((*parsed)["note"].get<std::string>());
  for (const char* piece : {"placeholders", "five-digit position numbers", "Angaben fehlen", "docs/statutory-billing.md"})
    EXPECT_TRUE(note.contains(QString::fromUtf8(piece))) << piece;
  // The note is no row: the table holds the sample's ten rows.
  EXPECT_EQ(loadDefaultTreatments(kShippedFile).size(), (*parsed)["rows"].size());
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
