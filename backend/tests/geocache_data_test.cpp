// The postal-code geocache through the protocol: the server's CSV file
// fills it (bad lines skipped), every signed-in user reads it and no client
// writes it; without a file it is empty.
#include "backend_fixture.h"
#include "reference/GeocacheData.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Writing again into the same directory replaces the file, as the name is fixed and WriteOnly
// truncates. The QFile closes on return, so the text is on disk before a caller loads it.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath(QStringLiteral("geocache.csv"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

// Three good lines among a heading and three broken ones.
const QByteArray kFile =
    "zip;latitude;longitude\n"
    "70173;48.7758;9.1829\n"
    "10115; 52.5323 ;13.3846\n"
    "7017;48.1;9.1\n"
    "80331;48.1372;11.5756\n"
    "12345;abc;13.4\n"
    "54321;48.1\n";

// Shared by both tests: one row when the file is loaded, an empty list when none is.
const char* kRead = "/rest/v1/plz_geocache?select=latitude,longitude&zip=eq.70173&limit=1";

TEST(GeocacheDataTest, TheFilesCodesAreReadByEverySignedInUserAndWrittenByNone) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, kFile);
  // The directory is declared before the fixture and so outlives the backend that was given the
  // path.
  LocalBackendFixture fx([&](LocalBackendOptions& o) { o.geocacheDataFile = path; });
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  for (const QString& token : {fx.signIn(fx.admin()), fx.signIn(other)}) {
    const HttpResult r = fx.request("GET", QString::fromLatin1(kRead), {}, token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    ASSERT_EQ(r.json().size(), 1u) << r.body.toStdString();
    EXPECT_DOUBLE_EQ(r.json()[0]["latitude"].get<double>(), 48.7758);
    EXPECT_DOUBLE_EQ(r.json()[0]["longitude"].get<double>(), 9.1829);
    EXPECT_GE(fx.request("POST", "/rest/v1/plz_geocache", R"({"zip":"99999","latitude":1,"longitude":2})", token).status,
              400);
    // The statuses are left open here; the effect counts. The second user's read would already
    // fail if the first user's change had gone through.
    fx.request("PATCH", "/rest/v1/plz_geocache?zip=eq.70173", R"({"latitude":0})", token);
    fx.request("DELETE", "/rest/v1/plz_geocache?zip=eq.70173", {}, token);
  }
  // Read from the backend directly, past the protocol: three rows mean that 99999 was not added
  // and 70173 not deleted.
  const Json rows = fx.backend().rows(QStringLiteral("plz_geocache"));
  ASSERT_EQ(rows.size(), 3u);
  for (const Json& row : rows)
    if (row["zip"] == "70173") EXPECT_DOUBLE_EQ(row["latitude"].get<double>(), 48.7758);
}

TEST(GeocacheDataTest, BadLinesAreCountedAndWithoutAFileTheTableIsEmpty) {
  QTemporaryDir dir;
  const GeocacheFile file = loadGeocacheData(writeFile(dir, kFile));
  EXPECT_EQ(file.rows.size(), 3u);
  // The file has seven lines: three are loaded, and the heading, the four-digit code, the latitude
  // abc and the line without a longitude make four.
  EXPECT_EQ(file.skippedLines, 4);
  // Rows keep the file's order, and blanks around a number, as in this line's latitude, do not
  // spoil it.
  EXPECT_EQ(file.rows[1]["zip"], "10115");
  EXPECT_THROW(loadGeocacheData(dir.filePath(QStringLiteral("missing.csv"))), std::runtime_error);

  LocalBackendFixture fx;
  const HttpResult r = fx.request("GET", QString::fromLatin1(kRead), {}, fx.signIn(fx.admin()));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_TRUE(r.json().empty());
}

}  // namespace
