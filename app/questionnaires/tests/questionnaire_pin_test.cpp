/*
 * Tests how a questionnaire PIN is stored and how failed checks are worded. Device holds a
 * published access session and a writer that records each write and then succeeds or refuses as
 * told. store() runs the whole operation to its end, after which a test compares three things: the
 * returned bool, the recorded writes and the PIN data in the session. The session may change only
 * after a successful write.
 */
#include "questionnaires/flow/QuestionnairePin.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "core/tests/TaskWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::questionnaires {
namespace {

struct Written {
  qint64 officeId = 0;
  Json fields;
};

// A device's access session for a signed-in account of practice 7.
struct Device {
  access::AccessSessionService session{access::AccessSessionService::Sources{}};
  std::vector<Written> writes;
  bool writeSucceeds = true;

  // An office id of 0 makes an account without a practice.
  explicit Device(const char* role, qint64 officeId = 7) {
    access::ActiveAccess a;
    a.type = access::ActiveAccessType::authenticatedUser;
    UserProfile p;
    p.id = 1;
    p.officeId = officeId;
    p.role = QString::fromLatin1(role);
    a.profile = p;
    session.publish(a);
  }
  OfficeFieldsWriter writer() {
    return [this](qint64 officeId, Json fields) -> QCoro::Task<bool> { return record(this, officeId, std::move(fields)); };
  }
  // Records before it answers, so a refused write still shows in the list and can be told apart
  // from one that was never tried. The pointer keeps the coroutine free of lambda captures, which
  // would end with the lambda.
  static QCoro::Task<bool> record(Device* d, qint64 officeId, Json fields) {
    d->writes.push_back({officeId, std::move(fields)});
    co_return d->writeSucceeds;
  }
  bool store(const char* pin) {
    return testing::await(storeQuestionnairePin(session, writer(), QString::fromLatin1(pin)));
  }
};

// A missing key or a value that is no string throws, so the test fails instead of comparing an
// empty text.
QString text(const Json& fields, const char* key) { return QString::fromStdString(fields.at(key).get<std::string>()); }

TEST(QuestionnairePin, AnAdministratorStoresSaltAndHashOnlyAndTheDeviceKnowsThemAtOnce) {
  Device d("admin");
  ASSERT_TRUE(d.store("4711"));
  ASSERT_EQ(d.writes.size(), 1u);
  EXPECT_EQ(d.writes[0].officeId, 7);
  // Refers into the vector, so it must not be used after the second store below, which may move
  // the elements. The salt and the hash are copies and stay usable.
  const Json& f = d.writes[0].fields;
  ASSERT_EQ(f.size(), 2u);
  const QString salt = text(f, "questionnaire_pin_salt");
  const QString hash = text(f, "questionnaire_pin_hash");
  // Base64 turns 3 bytes into 4 characters. 16 bytes are five full groups and one byte more, so 6
  // times 4 gives 24 characters with "==" at the end; the 32 bytes of the hash give 11 times 4, or
  // 44, with one "=".
  EXPECT_EQ(salt.size(), 24);
  EXPECT_TRUE(salt.endsWith(QLatin1String("==")));
  EXPECT_EQ(hash.size(), 44);
  EXPECT_TRUE(hash.endsWith(QLatin1Char('=')));
  // The stored pair must be enough to check a PIN later: hashing the entry with the stored salt
  // gives the stored hash.
  EXPECT_EQ(hash, hashUnlockPin(QStringLiteral("4711"), salt));
  EXPECT_EQ(f.dump().find("4711"), std::string::npos) << "the PIN itself is never written";
  EXPECT_TRUE(d.session.current().hasPinAccess());
  EXPECT_EQ(d.session.current().questionnairePinHash, hash);
  EXPECT_EQ(d.session.current().questionnairePinSalt, salt);

  // The same PIN again takes a new salt, so a new hash.
  ASSERT_TRUE(d.store("4711"));
  ASSERT_EQ(d.writes.size(), 2u);
  EXPECT_NE(text(d.writes[1].fields, "questionnaire_pin_salt"), salt);
  EXPECT_NE(text(d.writes[1].fields, "questionnaire_pin_hash"), hash);
}

// Goes through the role, the practice, the length, PINs that are easy to guess, and the write
// itself. Only the last case reaches the writer, and even then the session must not take over the
// PIN, or the device would know one that the backend does not.
TEST(QuestionnairePin, NothingIsWrittenOrPublishedAtAFailingStep) {
  const struct {
    const char* name;
    const char* role;
    qint64 office;
    const char* pin;
    bool writeSucceeds;
    bool written;
  } cases[] = {
      {"receptionist", "receptionist", 7, "4711", true, false},
      {"therapist", "therapist", 7, "4711", true, false},
      {"no practice", "admin", 0, "4711", true, false},
      {"three digits", "admin", 7, "471", true, false},
      {"five digits", "admin", 7, "47118", true, false},
      {"three equal digits", "admin", 7, "4777", true, false},
      {"run through 9 and 0", "admin", 7, "8901", true, false},
      {"run down", "admin", 7, "4321", true, false},
      {"year", "admin", 7, "1987", true, false},
      {"letters", "admin", 7, "47a1", true, false},
      {"refused write", "admin", 7, "4711", false, true},
  };
  for (const auto& c : cases) {
    // A fresh device for each case, so no write or session state carries over.
    Device d(c.role, c.office);
    d.writeSucceeds = c.writeSucceeds;
    EXPECT_FALSE(d.store(c.pin)) << c.name;
    EXPECT_EQ(!d.writes.empty(), c.written) << c.name;
    EXPECT_FALSE(d.session.current().hasPinAccess()) << c.name;
  }
}

TEST(QuestionnairePin, EveryFailedCheckHasItsText) {
  using R = access::PinVerificationResult;
  const struct {
    R result;
    const char* text;
  } cases[] = {
      {R::missingPin, "Für diese Praxis wurde kein Fragebogen-PIN vergeben."},
      {R::forbidden, "Dafür fehlt die Berechtigung."},
      {R::unavailable, "PIN konnte nicht geprüft werden."},
      {R::invalidPin, "PIN ist nicht korrekt."},
  };
  // The texts are UTF-8 literals with umlauts, hence fromUtf8().
  for (const auto& c : cases) EXPECT_EQ(questionnairePinErrorText(c.result), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace tolvane::questionnaires
