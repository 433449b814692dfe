// Wrong PINs of a therapist's unlock proof through the real protocol: a
// therapist's PIN gets growing waits as a password does, a practice's
// therapists together get a cap per window, and a right PIN clears the
// therapist's count. Another practice is never held by them.

#include "core/PinHash.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

qint64 addTherapist(LocalBackendFixture& fx, qint64 office, const std::string& name, const char* pin) {
  const QString salt = QStringLiteral("salt-of-") + fromStd(name);
  return fx.backend()
      .insertRow(QStringLiteral("therapist"),
                 Json{{"office_id", office},
                      {"first_name", name},
                      {"last_name", "Test"},
                      {"unlock_pin_hash", toStd(hashUnlockPin(QString::fromUtf8(pin), salt))},
                      {"unlock_pin_salt", toStd(salt)},
                      {"active", true},
                      {"deleted", false}})
      .at("id")
      .get<qint64>();
}

TEST(UnlockLimitsTest, WrongPinsWaitPerTherapistAreCappedPerPracticeAndARightPinClearsTheTherapistsCount) {
  struct Try {
    int therapist;  // index into the practice's therapists; -1: the other practice's one
    bool rightPin;
    int expected;
  };
  struct Case {
    const char* what;
    int perTherapist;
    int perPractice;
    std::vector<Try> tries;
  };
  const Case cases[] = {
      {"per therapist",
       3,
       100,
       {{0, false, 409}, {0, false, 409}, {0, false, 409},
        // The right PIN waits too, as the right password does after wrong ones.
        {0, true, 429},
        {1, true, 200},
        {-1, true, 200}}},
      {"per practice",
       100,
       4,
       {{0, false, 409}, {1, false, 409}, {2, false, 409}, {0, false, 409},
        {1, true, 429}, {2, false, 429}, {-1, true, 200}}},
      {"a right PIN clears",
       3,
       100,
       {{0, false, 409}, {0, false, 409}, {0, true, 200}, {0, false, 409}, {0, false, 409}, {0, true, 200}}},
  };
  for (const Case& c : cases) {
    AuthOptions auth;
    auth.failedUnlocksPerTherapist = c.perTherapist;
    auth.failedUnlocksPerPractice = c.perPractice;
    LocalBackendFixture fx(auth);
    const QString token = fx.signIn(fx.admin());
    const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
    const QString otherToken = fx.signIn(other);
    std::vector<qint64> therapists;
    for (int i = 0; i < 3; ++i) therapists.push_back(addTherapist(fx, fx.officeId(), "T" + std::to_string(i), "135790"));
    const qint64 otherTherapist = addTherapist(fx, other.officeId, "O", "135790");
    int n = 0;
    for (const Try& t : c.tries) {
      const bool elsewhere = t.therapist < 0;
      const Json body{{"therapist_id", elsewhere ? otherTherapist : therapists[std::size_t(t.therapist)]},
                      {"pin", t.rightPin ? "135790" : "000000"}};
      const HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/prove_therapist_unlock"),
                                      jsonText(body).toUtf8(), elsewhere ? otherToken : token);
      EXPECT_EQ(r.status, t.expected) << c.what << ", try " << n << ": " << r.body.toStdString();
      if (t.expected == 429) {
        EXPECT_EQ(r.json().value("error", std::string()), "over_request_rate_limit") << c.what << ", try " << n;
        EXPECT_FALSE(r.header("Retry-After").isEmpty()) << c.what << ", try " << n;
      }
      if (t.expected == 200) EXPECT_FALSE(r.json().value("proof", std::string()).empty()) << c.what << ", try " << n;
      ++n;
    }
  }
}

}  // namespace
