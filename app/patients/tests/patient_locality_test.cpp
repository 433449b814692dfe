// The locality of a written postal code, through the patient repository and
// the local backend's procedure geocode_zip: which codes are looked up, what
// lands in the update, and that a failing lookup only leaves it out.

#include "core/Log.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "patients/PatientLocality.h"

#include "server/LocalBackendFixture.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Runs the locality lookup against a local backend whose address data is a small JSON file written
// by this function. The fixture starts the backend with that file, signs in and passes the
// repository to lookupLocalityForZip or addLocalityForZip, waiting for the coroutine to finish.
// The data holds one code with two localities and one whose name is blank, so the choice of the
// first name and the rejection of a blank one can both be seen. The file is closed when the
// function returns, so its content is complete before the backend gets the path.
QString writeLocalityData(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("addresses.json"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(R"({"12345": [{"name": "Oberdorf", "streets": ["Ahornweg"]}, {"name": "Unterdorf", "streets": []}],
              "54321": [{"name": "   ", "streets": []}]})");
  return path;
}

// The member order is part of the setup, because members are initialised from top to bottom. The
// directory must exist before the backend gets its file, the backend before the client asks for
// its address and key, and the repository comes last.
struct LocalityTest : ::testing::Test {
  QTemporaryDir dir;
  backend::LocalBackendFixture fx{backend::AuthOptions{}, writeLocalityData(dir)};
  BackendClient client{BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}};
  EntityRepository entities{client};
  StreamCombiner combiner;
  PatientRepository repository{entities, combiner};

  // Signs in before any test body runs, so the lookups are made as the admin user.
  LocalityTest() { QCoro::waitFor(client.auth().signInWithPassword(fx.admin().email, fx.admin().password)); }

  std::optional<QString> lookup(std::optional<Patient> stored, std::optional<QString> code) {
    return QCoro::waitFor(lookupLocalityForZip(&repository, std::move(stored), std::move(code)));
  }
};

TEST_F(LocalityTest, OnlyFiveDigitCodesAreLookedUp) {
  // Spaces around the code are trimmed, and of the two localities stored for 12345 the first one
  // is returned.
  EXPECT_EQ(lookup(std::nullopt, QStringLiteral(" 12345 ")), QStringLiteral("Oberdorf"));
  for (const char* code : {"1234", "123456", "12a45", ""})
    EXPECT_FALSE(lookup(std::nullopt, QString::fromLatin1(code))) << code;
  EXPECT_FALSE(lookup(std::nullopt, std::nullopt));
  EXPECT_FALSE(lookup(std::nullopt, QStringLiteral("99999"))) << "unknown code";
  EXPECT_FALSE(lookup(std::nullopt, QStringLiteral("54321"))) << "a blank answer is no locality";
}

TEST_F(LocalityTest, TheStoredCodeWithAStoredLocalityNeedsNoLookup) {
  Patient stored;
  stored.id = 1;
  stored.zip = QStringLiteral("12345");
  stored.location = QStringLiteral("Altdorf");
  // Code and locality are both stored already, so the update comes back without a location key.
  const Json update = QCoro::waitFor(addLocalityForZip(&repository, Json{{"zip", "12345"}}, stored));
  EXPECT_EQ(update, (Json{{"zip", "12345"}}));
  // A blank stored locality counts as missing. The same unchanged code is therefore looked up, and
  // Oberdorf is added beside the city, which stays as it was.
  stored.location = QStringLiteral(" ");
  const Json again = QCoro::waitFor(addLocalityForZip(&repository, Json{{"zip", "12345"}, {"city", "X"}}, stored));
  EXPECT_EQ(again, (Json{{"zip", "12345"}, {"city", "X"}, {"location", "Oberdorf"}}));
  // Without a zip in the update there is nothing to look up, even though the stored locality is
  // still blank.
  const Json noZip = QCoro::waitFor(addLocalityForZip(&repository, Json{{"city", "X"}}, stored));
  EXPECT_EQ(noZip, (Json{{"city", "X"}}));
}

TEST_F(LocalityTest, AFailingLookupIsLoggedAndLeavesTheUpdateAsItWas) {
  LogCapture logs;
  // The client points at a local port where the call is expected to fail, and the short timeout
  // limits the wait.
  BackendClient offline{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:1")), fx.anonKey(), std::chrono::milliseconds(2000)}};
  EntityRepository offlineEntities{offline};
  PatientRepository unreachable{offlineEntities, combiner};
  const Json update = QCoro::waitFor(addLocalityForZip(&unreachable, Json{{"zip", "12345"}}, std::nullopt));
  EXPECT_EQ(update, (Json{{"zip", "12345"}}));
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ geocode_zip fehlgeschlagen: ")));
  // The code is part of the patient's address.
  EXPECT_FALSE(logs.contains(QStringLiteral("12345")));
}

}  // namespace
}  // namespace tolvane::patients
