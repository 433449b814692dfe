// The practice key: made with the practice, kept sealed under the data
// folder's `practice_key_wrap`, handed only to the practice's own members
// through get_practice_key and taken once through offer_practice_key.
#include "backend_fixture.h"

#include "auth/Auth.h"
#include "base/BackendError.h"
#include "engines/Sql.h"
#include "model/FieldCipher.h"
#include "rest/PracticeKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The two halves differ in case on purpose: the server answers with the lowercase form, so
// expectations compare against kOfferedKey.toLower(). An answer that kept AABB as sent would fail.
const QString kOfferedKey = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff");
// Already lowercase, so expectations can use it as it stands, without toLower().
const QString kOtherKey = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

// The type is tested first because get<std::string>() throws on a value that is not a string.
// Uppercase digits fail too, since keys are handed out in lowercase.
bool isLowerHexKey(const Json& value) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  return value.is_string() && hex.match(fromStd(value.get<std::string>())).hasMatch();
}

// Each test gets its own object of this class, hence its own backend and admin token, so a key
// replaced or a server stopped in one test does not show in another.
class PracticeKeyTest : public ::testing::Test {
 protected:
  // Random keys, whatever key the environment names for client tests.
  PracticeKeyTest() : fx([](LocalBackendOptions& o) { o.practiceKeyForNewPractices.clear(); }) {}
  void SetUp() override { token = fx.signIn(fx.admin()); }

  // Returns the answer whatever its status, so the tests can also examine refusals. The token may
  // be empty, as in the anonymous case, and h adds headers such as the apikey that goes with the
  // service key.
  HttpResult rpc(const char* name, const Json& body, const QString& tok, QList<QPair<QByteArray, QByteArray>> h = {}) {
    return fx.request("POST", QStringLiteral("/rest/v1/rpc/") + QLatin1String(name), jsonText(body).toUtf8(), tok, h);
  }
  HttpResult getKey(const QString& tok) { return rpc("get_practice_key", Json::object(), tok); }
  // The key is a Json rather than a string so that a test can also send a number or null as p_key.
  HttpResult offer(const Json& key, const QString& tok) { return rpc("offer_practice_key", Json{{"p_key", key}}, tok); }
  // Uses EXPECT and not ASSERT because gtest's fatal assertions need a function returning void. If
  // the file cannot be opened, the test is marked failed and goes on with empty content.
  QByteArray readWrap() {
    QFile f(fx.dataDir() + QStringLiteral("/practice_key_wrap"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // Written as a restore would write it (private unless the test says else).
  void writeWrap(const QByteArray& content) {
    // A failed ASSERT here leaves this helper but not the calling test, which then runs on with
    // whatever file is there.
    QFile f(fx.dataDir() + QStringLiteral("/practice_key_wrap"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // Closed before the permissions are set, so the content has been flushed by then. The mode
    // matters: a wrap file that group or others may read stops the server from starting.
    f.close();
    ASSERT_TRUE(QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  }

  LocalBackendFixture fx;
  QString token;
};

TEST_F(PracticeKeyTest, ANewPracticeHasItsOwnKeyAndEveryMemberOfItReceivesIt) {
  const QString key = fx.practiceKey(fx.officeId());
  ASSERT_TRUE(isLowerHexKey(Json(toStd(key)))) << key.toStdString();
  const PracticeAccount therapist =
      fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis-a.test"), QStringLiteral("passwort-t-123"),
                              QStringLiteral("therapist"));
  // The admin and the therapist must get the same key, so access follows from membership and not
  // from the role. Comparing the whole object also shows that the answer carries no field besides
  // the key.
  for (const QString& tok : {token, fx.signIn(therapist)}) {
    const HttpResult r = getKey(tok);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json(), (Json{{"key", toStd(key)}}));
  }

  // Another practice gets a key of its own, and its member only that one.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherKey = fx.practiceKey(other.officeId);
  ASSERT_TRUE(isLowerHexKey(Json(toStd(otherKey))));
  EXPECT_NE(otherKey, key);
  EXPECT_EQ(getKey(fx.signIn(other)).json(), (Json{{"key", toStd(otherKey)}}));
}

TEST_F(PracticeKeyTest, NoOneOutsideThePracticeGetsOrOffersAKey) {
  // Noted before the requests, to check both that no refusal contains it and that it is still the
  // practice's key at the end.
  const QString key = fx.practiceKey(fx.officeId());
  const PracticeAccount stranger = fx.backend().createAccount(QStringLiteral("frei@example.test"),
                                                              QStringLiteral("passwort-f-123"));
  const QString service = fx.serviceKey();
  // A member removed from the practice keeps a token that names it, but no
  // longer its profile there.
  const PracticeAccount removed = fx.backend().createUser(fx.officeId(), QStringLiteral("weg@praxis-a.test"),
                                                          QStringLiteral("passwort-w-123"), QStringLiteral("therapist"));
  // The sign-in has to come before the profile is deleted, since the case needs a token issued
  // while the membership still existed.
  const QString removedToken = fx.signIn(removed);
  // Dividing by 100 accepts any success status: 200 and 204 both give 2. A failed delete ends the
  // test here, as the removed member would still be a member.
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(removed.profileId), {}, service,
                       {{"apikey", service.toUtf8()}})
                .status / 100,
            2);
  struct Case {
    const char* who;
    QString token;
    QList<QPair<QByteArray, QByteArray>> headers;
    int status;
  };
  // A request without a signed-in account gets 401. The other three carry a token but have no
  // current profile in a practice, and get 403. That includes the service key, although it was
  // able to delete the profile above.
  const Case cases[] = {
      {"the anonymous key", QString(), {}, 401},
      {"an account of no practice", fx.signIn(stranger), {}, 403},
      {"the service key", service, {{"apikey", service.toUtf8()}}, 403},
      {"a member removed from the practice", removedToken, {}, 403},
  };
  for (const Case& c : cases) {
    for (const char* name : {"get_practice_key", "offer_practice_key"}) {
      // Both functions get the same body, although get_practice_key is otherwise called with an
      // empty object. The refusal has to be the same with p_key present.
      const HttpResult r = rpc(name, Json{{"p_key", toStd(kOtherKey)}}, c.token, c.headers);
      EXPECT_EQ(r.status, c.status) << c.who << " " << name << ": " << r.body.toStdString();
      EXPECT_TRUE(r.json().is_object() && r.json().contains("message")) << c.who << " " << name;
      EXPECT_FALSE(r.body.contains(key.toLatin1())) << c.who << " " << name;
    }
  }
  // Nothing was taken from them.
  EXPECT_EQ(fx.practiceKey(fx.officeId()), key);
}

TEST_F(PracticeKeyTest, TheKeyTableIsReachedByNoTableRequestNorRealtimeChannel) {
  const QString key = fx.practiceKey(fx.officeId());
  const QString service = fx.serviceKey();
  // The service key is sent both as the token and in the apikey header.
  const QList<QPair<QByteArray, QByteArray>> asService{{"apikey", service.toUtf8()}};
  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    QByteArray body;
  };
  // Reads and writes alike are expected to answer 404, as if there were no such table, rather than
  // a 403 that would confirm it.
  const Case cases[] = {
      {"read", "GET", QStringLiteral("/rest/v1/office_practice_key?select=*"), {}},
      {"read by practice", "GET", QStringLiteral("/rest/v1/office_practice_key?office_id=eq.%1").arg(fx.officeId()), {}},
      {"insert", "POST", QStringLiteral("/rest/v1/office_practice_key"),
       jsonText(Json{{"office_id", fx.officeId()}, {"wrapped", "x"}}).toUtf8()},
      {"update", "PATCH", QStringLiteral("/rest/v1/office_practice_key?office_id=eq.%1").arg(fx.officeId()),
       jsonText(Json{{"wrapped", "x"}}).toUtf8()},
      {"delete", "DELETE", QStringLiteral("/rest/v1/office_practice_key?office_id=eq.%1").arg(fx.officeId()), {}},
  };
  for (const Case& c : cases) {
    // Each request runs once with the member's token and once with the service key, so even the
    // service key does not reach the table.
    for (const bool byService : {false, true}) {
      const HttpResult r = fx.request(c.method, c.path, c.body, byService ? service : token,
                                      byService ? asService : QList<QPair<QByteArray, QByteArray>>{});
      EXPECT_EQ(r.status, 404) << c.what << (byService ? " as service: " : " as member: ") << r.body.toStdString();
      EXPECT_FALSE(r.body.contains(key.toLatin1())) << c.what;
    }
  }
  EXPECT_EQ(fx.practiceKey(fx.officeId()), key);

  // The realtime endpoint is on the same host and port, so replacing the scheme of the base URL is
  // enough.
  QString url = fx.baseUrl();
  url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
  Ws ws(url + QStringLiteral("/realtime/v1/websocket?apikey=") + fx.anonKey() + QStringLiteral("&vsn=1.0.0"));
  // The socket is opened with the anonymous key, while the join carries the member's token. The
  // refusal therefore concerns a signed-in member of the very practice.
  const Json reply = ws.join(QStringLiteral("realtime:public:office_practice_key"),
                             Json::array({binding("office_practice_key")}), token, QStringLiteral("1"));
  EXPECT_EQ(reply["payload"]["status"], "error") << reply.dump();
  // A key replaced meanwhile reaches no channel either.
  fx.setPracticeKey(fx.officeId(), kOtherKey);
  // The whole message is searched as text, so the key would be found in whatever field it
  // appeared.
  for (const Json& m : ws.drain()) EXPECT_EQ(m.dump().find(kOtherKey.toStdString()), std::string::npos) << m.dump();
}

TEST_F(PracticeKeyTest, APracticeWithoutKeyTakesTheFirstOfferedKeyOnly) {
  // An empty string takes the key away, leaving the state of a practice that never had one.
  // get_practice_key then answers 200-style JSON with a null key instead of an error.
  fx.setPracticeKey(fx.officeId(), QString());
  EXPECT_EQ(getKey(token).json(), (Json{{"key", nullptr}}));

  const HttpResult first = offer(toStd(kOfferedKey), token);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json(), (Json{{"key", toStd(kOfferedKey.toLower())}, {"adopted", true}}));
  // A late offer is not an error: it answers 200 with the key already held and adopted false. That
  // way a device whose offer came second learns which key to use.
  const HttpResult second = offer(toStd(kOtherKey), token);
  ASSERT_EQ(second.status, 200) << second.body.toStdString();
  EXPECT_EQ(second.json(), (Json{{"key", toStd(kOfferedKey.toLower())}, {"adopted", false}}));
  EXPECT_EQ(getKey(token).json(), (Json{{"key", toStd(kOfferedKey.toLower())}}));

  // A practice made with its key keeps it.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Read before the offer, because this key is random and can be compared in no other way.
  const QString held = fx.practiceKey(other.officeId);
  EXPECT_EQ(offer(toStd(kOtherKey), fx.signIn(other)).json(), (Json{{"key", toStd(held)}, {"adopted", false}}));
  EXPECT_EQ(fx.practiceKey(other.officeId), held);
}

// A practice from before the key existed holds rows its first device
// encrypted under its own key: only a key that opens them is taken; a
// made-up one, offered first by any member, is refused and never becomes
// the key its rows are read and sealed under.
TEST_F(PracticeKeyTest, APracticeWithEncryptedRowsTakesOnlyAKeyThatOpensThem) {
  fx.setPracticeKey(fx.officeId(), QString());
  // Stands for the device that encrypted the rows. It uses the same key that is offered as the
  // real one further down.
  const FieldCipher firstDevice(kOfferedKey);
  // Inserted through the backend with values that are already encrypted, so the practice holds
  // ciphertext while it has no key.
  fx.backend().insertRow(QStringLiteral("patient"),
                         Json{{"office_id", fx.officeId()},
                              {"first_name", toStd(firstDevice.encryptValue(QStringLiteral("Erika")))},
                              {"last_name", toStd(firstDevice.encryptValue(QStringLiteral("Muster")))}});
  const PracticeAccount therapist =
      fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis-a.test"), QStringLiteral("passwort-t-123"),
                              QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(therapist);

  // The wrong key comes first and from an ordinary member. If the first offer were taken
  // unchecked, the practice would be bound to a key that cannot read its patient.
  const HttpResult madeUp = offer(toStd(kOtherKey), therapistToken);
  EXPECT_EQ(madeUp.status, 409) << madeUp.body.toStdString();
  EXPECT_EQ(madeUp.json().value("message", Json()), "Der Schlüssel öffnet die verschlüsselten Daten dieser Praxis nicht.");
  // The refusal must not repeat the offered key either.
  EXPECT_FALSE(madeUp.body.contains(kOtherKey.toLatin1()));
  // An empty string means that no key is held: the refused offer left nothing behind, so the right
  // one can still be adopted below.
  EXPECT_EQ(fx.practiceKey(fx.officeId()), QString());
  EXPECT_EQ(getKey(therapistToken).json(), (Json{{"key", nullptr}}));

  const HttpResult real = offer(toStd(kOfferedKey), token);
  ASSERT_EQ(real.status, 200) << real.body.toStdString();
  EXPECT_EQ(real.json(), (Json{{"key", toStd(kOfferedKey.toLower())}, {"adopted", true}}));
  // Once the practice holds its key, any offer learns it and changes nothing.
  EXPECT_EQ(offer(toStd(kOtherKey), therapistToken).json(),
            (Json{{"key", toStd(kOfferedKey.toLower())}, {"adopted", false}}));
  EXPECT_EQ(fx.practiceKey(fx.officeId()), kOfferedKey.toLower());
}

TEST_F(PracticeKeyTest, OnlySixtyFourHexDigitsAreOffered) {
  fx.setPracticeKey(fx.officeId(), QString());
  // In order: no digits, 63 digits, 65 digits, 64 characters ending in g, 64 characters beginning
  // with a space, a number and null. The space case has the right length, so it shows that the
  // value is neither trimmed nor accepted by length alone.
  const Json refused[] = {Json(""), Json(toStd(kOfferedKey.left(63))), Json(toStd(kOfferedKey + QStringLiteral("0"))),
                          Json(toStd(kOfferedKey.left(63) + QStringLiteral("g"))), Json(toStd(" " + kOfferedKey.left(63))),
                          Json(5), Json(nullptr)};
  for (const Json& key : refused) {
    const HttpResult r = offer(key, token);
    EXPECT_EQ(r.status, 400) << key.dump() << ": " << r.body.toStdString();
    EXPECT_EQ(r.json().value("message", Json()), "Ungültiger Praxisschlüssel.") << key.dump();
  }
  // Leaving p_key out altogether is refused like a null one.
  EXPECT_EQ(rpc("offer_practice_key", Json::object(), token).status, 400);
  // After all these refusals the practice still has no key.
  EXPECT_EQ(fx.practiceKey(fx.officeId()), QString());
}

TEST_F(PracticeKeyTest, OfTwoOffersAtOnceOneIsAdoptedAndBothLearnTheSameKey) {
  fx.setPracticeKey(fx.officeId(), QString());
  const PracticeAccount second =
      fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"), QStringLiteral("passwort-e-123"),
                              QStringLiteral("receptionist"));
  const QString secondToken = fx.signIn(second);
  // Both requests are sent on sockets of their own before either answer is read, so the second
  // offer does not wait for the first to finish. Using offer() twice would run them one after the
  // other.
  auto a = sendApart(fx, "POST", QStringLiteral("/rest/v1/rpc/offer_practice_key"),
                     jsonText(Json{{"p_key", toStd(kOfferedKey)}}).toUtf8(), token);
  auto b = sendApart(fx, "POST", QStringLiteral("/rest/v1/rpc/offer_practice_key"),
                     jsonText(Json{{"p_key", toStd(kOtherKey)}}).toUtf8(), secondToken);
  std::vector<Json> answers;
  for (QTcpSocket* socket : {a.get(), b.get()}) {
    QByteArray answer;
    // An answer may arrive in pieces, so they are collected until the blank line after the headers
    // has come and the body ends with a brace. The body is one flat object, so its closing brace
    // is also its end.
    ASSERT_TRUE(waitUntil([&] {
      answer += socket->readAll();
      // indexOf gives -1 while the headers are incomplete. Once found, 4 skips the two line breaks
      // that end them.
      const qsizetype head = answer.indexOf("\r\n\r\n");
      return head >= 0 && answer.mid(head + 4).trimmed().endsWith('}');
    }));
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    answers.push_back(parseJsonText(QString::fromUtf8(answer.mid(answer.indexOf("\r\n\r\n") + 4))).value_or(Json()));
  }
  const QString held = fx.practiceKey(fx.officeId());
  // Which offer wins is left open, since the order of arrival is not fixed. The checks below are
  // made against the key actually held.
  EXPECT_TRUE(held == kOfferedKey.toLower() || held == kOtherKey) << held.toStdString();
  int adopted = 0;
  for (const Json& answer : answers) {
    EXPECT_EQ(answer.value("key", Json()), toStd(held)) << answer.dump();
    adopted += answer.value("adopted", false) ? 1 : 0;
  }
  // Zero would mean that nobody was told of the adoption, two that both devices believe their own
  // key was taken.
  EXPECT_EQ(adopted, 1);
}

TEST_F(PracticeKeyTest, TheKeySurvivesARestartAndTheDatabaseAloneDoesNotHoldIt) {
  const QString key = fx.practiceKey(fx.officeId());
  // After this restart the key can come only from what is stored on disk, unsealed with the wrap
  // file.
  fx.backend().stop();
  fx.backend().start();
  EXPECT_EQ(getKey(fx.signIn(fx.admin())).json(), (Json{{"key", toStd(key)}}));
  // Stopped before the test opens the database file itself.
  fx.backend().stop();

  // The stored value is sealed: neither the digits nor the bytes of the key.
  {
    // The inner block closes this connection and its statement before the server is started again
    // below.
    SqlDb db;
    fx.openDatabase(db);
    auto st = db.prepare(QStringLiteral("SELECT wrapped FROM office_practice_key WHERE office_id = ?"));
    st.bind(1, fx.officeId());
    ASSERT_TRUE(st.step());
    const QString wrapped = st.text(0);
    // Ignores case, so the digits would be found in uppercase as well.
    EXPECT_FALSE(wrapped.contains(key, Qt::CaseInsensitive));
    // The column holds base64 text, in which the raw bytes of the key would not be recognisable.
    // They have to be looked for in the decoded value.
    const QByteArray sealed = QByteArray::fromBase64(wrapped.toLatin1());
    // The key itself is 32 bytes, from 64 hex digits. The sealed value must be at least 28 bytes
    // longer, so 60 or more.
    EXPECT_GE(sealed.size(), 32 + 28);
    EXPECT_FALSE(sealed.contains(QByteArray::fromHex(key.toLatin1())));
    EXPECT_FALSE(sealed.contains(key.toLatin1()));
  }
  // Without the folder's wrapping key (a database restored without it) the
  // server does not start, and makes no new one that would open nothing.
  const QString wrapPath = fx.dataDir() + QStringLiteral("/practice_key_wrap");
  // Kept in memory as the backup that is written back further down. Without it the key could not
  // be opened again.
  const QByteArray wrap = readWrap();
  ASSERT_TRUE(QFile::remove(wrapPath));
  try {
    fx.backend().start();
    // Reached when start() returns normally, which would mean that the missing file went
    // unnoticed.
    ADD_FAILURE() << "started without practice_key_wrap";
  } catch (const PracticeKeyWrapError& e) {
    EXPECT_EQ(e.problem(), PracticeKeyWrapError::Problem::Missing);
    // The error names the full path both as a value and in its text, and the text says which file
    // to restore.
    EXPECT_EQ(e.path(), wrapPath.toStdString());
    EXPECT_NE(std::string(e.what()).find(wrapPath.toStdString()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Restore practice_key_wrap"), std::string::npos) << e.what();
  }
  // The failed start must not have made a file. With a new wrap in place, the next start would
  // find a file that opens none of the stored keys.
  EXPECT_FALSE(QFile::exists(wrapPath));

  // The file restored from the backup: every practice opens again, and one
  // made now is sealed under it too and still opens at the next start.
  writeWrap(wrap);
  fx.backend().start();
  EXPECT_EQ(getKey(fx.signIn(fx.admin())).json(), (Json{{"key", toStd(key)}}));
  const PracticeAccount later = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString laterKey = fx.practiceKey(later.officeId);
  fx.backend().stop();
  // Creating a practice seals its key under the existing wrap and leaves the file byte for byte
  // the same.
  EXPECT_EQ(readWrap(), wrap);
  fx.backend().start();
  EXPECT_EQ(getKey(fx.signIn(fx.admin())).json(), (Json{{"key", toStd(key)}}));
  EXPECT_EQ(getKey(fx.signIn(later)).json(), (Json{{"key", toStd(laterKey)}}));
}

TEST_F(PracticeKeyTest, AWrapFileThatIsMissingDoesNotOpenIsCutShortOrSharedStopsTheStart) {
  const QString key = fx.practiceKey(fx.officeId());
  const QString wrapPath = fx.dataDir() + QStringLiteral("/practice_key_wrap");
  fx.backend().stop();
  const QByteArray wrap = readWrap();
  using Problem = PracticeKeyWrapError::Problem;
  struct Case {
    const char* what;
    // An absent value means that there is no file, while an empty QByteArray means a file of zero
    // bytes. The two lead to different problems, Missing and Malformed.
    std::optional<QByteArray> content;  // nothing: no file
    QFileDevice::Permissions mode;
    Problem problem;
  };
  const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The second row has the proper form, 32 random bytes in base64, so it fails only when it is
  // tried on the stored key. The last row has the right content and fails for its mode alone.
  const Case cases[] = {
      {"missing", std::nullopt, owner, Problem::Missing},
      {"another folder's", secureRandomBytes(32).toBase64(), owner, Problem::DoesNotOpen},
      {"cut short", wrap.left(20), owner, Problem::Malformed},
      {"empty", QByteArray(), owner, Problem::Malformed},
      {"readable by others (644)", wrap, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther, Problem::NotPrivate},
  };
  for (const Case& c : cases) {
    // Clears away the previous case's file. The result is ignored because after the missing case
    // there is nothing to remove.
    QFile::remove(wrapPath);
    if (c.content) {
      writeWrap(*c.content);
      // Set after writeWrap, which makes the file private. Otherwise the 644 case would be tested
      // with a private file.
      ASSERT_TRUE(QFile::setPermissions(wrapPath, c.mode)) << c.what;
    }
    try {
      fx.backend().start();
      ADD_FAILURE() << c.what << ": the server started";
      // Stops a server that started against expectation, so that the next case begins again from a
      // stopped one.
      fx.backend().stop();
    } catch (const PracticeKeyWrapError& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(wrapPath.toStdString()), std::string::npos) << c.what << ": " << e.what();
      // The message may name the file but must not contain the practice's key.
      EXPECT_EQ(std::string(e.what()).find(key.toStdString()), std::string::npos) << c.what;
    }
    // The file is left as it was found: neither made, replaced nor changed.
    EXPECT_EQ(QFile::exists(wrapPath), c.content.has_value()) << c.what;
    if (c.content) {
      EXPECT_EQ(readWrap(), *c.content) << c.what;
      // The User bits describe what the account running the test may do and are not part of the
      // mode set above. They are masked out on both sides, leaving owner, group and others to
      // compare.
      EXPECT_EQ(QFileInfo(wrapPath).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                c.mode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser))
          << c.what;
    }
  }
  QFile::remove(wrapPath);
  writeWrap(wrap);
  // With the right file back, the same key opens, so none of the failed starts changed what the
  // database holds.
  fx.backend().start();
  EXPECT_EQ(getKey(fx.signIn(fx.admin())).json(), (Json{{"key", toStd(key)}}));
}

// A store that holds no sealed key has nothing a new wrap file could fail
// to open: the server makes one (private) and starts.
TEST_F(PracticeKeyTest, AStoreWithoutSealedKeysGetsANewPrivateWrapFile) {
  // Done while the server is still running. It removes the one sealed key, without which the
  // missing wrap file would stop the start.
  fx.setPracticeKey(fx.officeId(), QString());
  const QString wrapPath = fx.dataDir() + QStringLiteral("/practice_key_wrap");
  fx.backend().stop();
  const QByteArray old = readWrap();
  ASSERT_TRUE(QFile::remove(wrapPath));
  fx.backend().start();
  ASSERT_TRUE(QFile::exists(wrapPath));
  // The content must be new, which shows that the file was made at this start and not brought back
  // from somewhere.
  EXPECT_NE(readWrap(), old);
  // Keeps just the read and write bits of group and others and expects none of them to be set. A
  // new file with mode 644 would leave two bits and fail.
  EXPECT_EQ(QFileInfo(wrapPath).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  const QString tok = fx.signIn(fx.admin());
  EXPECT_EQ(getKey(tok).json(), (Json{{"key", nullptr}}));
  // This key is sealed under the new wrap file. The restart that follows shows that the file on
  // disk is the one it was sealed with.
  EXPECT_EQ(offer(toStd(kOfferedKey), tok).json()["adopted"], true);
  fx.backend().stop();
  fx.backend().start();
  EXPECT_EQ(getKey(fx.signIn(fx.admin())).json(), (Json{{"key", toStd(kOfferedKey.toLower())}}));
}

TEST_F(PracticeKeyTest, ADeviceTellsInItsHeartbeatWhetherItHoldsTheKey) {
  // Posts the same device and office each time. With on_conflict on those two columns and
  // merge-duplicates, a repeated heartbeat updates the existing row instead of adding one.
  auto heartbeat = [&](bool holds) {
    return fx.request("POST", QStringLiteral("/rest/v1/office_device?on_conflict=device_key,office_id"),
                      jsonText(Json{{"office_id", fx.officeId()},
                                    {"user_uuid", toStd(fx.admin().userId)},
                                    {"device_key", "geraet-1"},
                                    {"platform", "Linux"},
                                    {"holds_practice_key", holds}})
                          .toUtf8(),
                      token, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  };
  // False comes first, so the second round shows the stored value changing to true. The count of
  // one row shows that it was an update, although the status is 201 both times.
  for (const bool holds : {false, true}) {
    const HttpResult r = heartbeat(holds);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    const Json rows = fx.request("GET", QStringLiteral("/rest/v1/office_device?select=holds_practice_key"), {}, token).json();
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["holds_practice_key"], Json(holds));
  }
}

// The tests' servers give new practices the fixed key of the client tests.
TEST(PracticeKeyFixtureTest, NewPracticesGetTheKeyTheFixtureNames) {
  // The named key is given in mixed case here too, and the practices are expected to hold it in
  // lowercase.
  LocalBackendFixture fx([](LocalBackendOptions& o) { o.practiceKeyForNewPractices = kOfferedKey; });
  EXPECT_EQ(fx.practiceKey(fx.officeId()), kOfferedKey.toLower());
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  EXPECT_EQ(fx.practiceKey(other.officeId), kOfferedKey.toLower());
  // Replacing the key of one practice must leave the other's alone, even though both began with
  // the same one.
  fx.setPracticeKey(other.officeId, kOtherKey);
  EXPECT_EQ(fx.practiceKey(other.officeId), kOtherKey);
  EXPECT_EQ(fx.practiceKey(fx.officeId()), kOfferedKey.toLower());
}

}  // namespace
