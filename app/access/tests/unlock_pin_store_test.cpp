// Setting unlock PINs through the access session against the local
// backend: who may set whose PIN, the stored hash and salt, the published
// access, and the readable copy behind `unlock_pin`.

#include "access/AccessSessionService.h"
#include "access/pin/UnlockPinService.h"

#include "../../data/tests/RepositoryFixture.h"
#include "AccessTestSupport.h"
#include "data/repositories/EntityRepository.h"

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Two identities are at play: the backend judges writes by the signed-in account, while the
// service judges by the access that a test publishes. Tests set the second freely with
// actAsAccount and actAsTherapist, which is how local refusals are told apart from those of the
// server.
class UnlockPinStoreTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // Shared between the locator, through which the service's storePinCopy stores the copy, and
    // the test, which reads it back with reveal.
    copies = std::make_shared<UnlockPinService>(QPointer<BackendClient>(&client));
    locator.registerSingleton<UnlockPinService>(copies);
    therapistId = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Tina"}, {"last_name", "Berg"}});
    localUserId = insertBackend(QStringLiteral("user_profile"), Json{{"role", "receptionist"}, {"first_name", "Lena"}});
    makeService();
  }
  // Replaces the service with one whose writes go to the real repository. The demo flag is
  // captured by value, so switching it takes a new service, and access published to the old one
  // has to be published again.
  void makeService(bool demo = false) {
    AccessSessionService::Sources s;
    ServiceLocator* l = &locator;
    s.updateUserPinFields = [l](qint64 id, Json f) { return l->get<EntityRepository>()->updateFields<UserProfile>(id, f); };
    s.updateTherapistPinFields = [l](qint64 id, Json f) { return l->get<EntityRepository>()->updateFields<Therapist>(id, f); };
    s.storePinCopy = [l](UnlockPinOwner owner, qint64 id, const QString& pin) { storeUnlockPinCopyIfAvailable(l, owner, id, pin); };
    s.isDemoPractice = [demo] { return demo; };
    service = std::make_unique<AccessSessionService>(s);
  }
  // The account acting with its own profile row (role as given).
  void actAsAccount(qint64 profileId, const QString& role) {
    // The role is taken from the argument and not from the backend, so the administrator's profile
    // can act as a receptionist. The therapist and the local user are listed as well, so that a
    // new PIN hash can show up in their published rows.
    ActiveAccess a;
    a.profile = testing::profileRow(profileId, QStringLiteral("u"), true, QStringLiteral("a@praxis-a.test"), role);
    a.type = ActiveAccessType::authenticatedUser;
    a.userId = profileId;
    a.therapists = {testing::therapistRow(therapistId)};
    a.localUsers = {testing::profileRow(localUserId, QString(), false, QString(), QStringLiteral("receptionist"))};
    service->publish(a);
  }
  // Changes only the kind and the therapist id of the current access. The account's profile and
  // the lists stay, so actAsAccount has to come first.
  void actAsTherapist(qint64 id) {
    ActiveAccess a = service->current();
    a.type = ActiveAccessType::therapist;
    a.therapistId = id;
    service->publish(a);
  }
  Json row(const QString& table, qint64 id) { return backendRow(table, id); }
  // Asks again until a copy arrives, for up to 3000 ms. If none does, the result is empty and the
  // caller's comparison fails.
  std::optional<QString> revealed(UnlockPinOwner owner, qint64 id) {
    std::optional<QString> pin;
    // The copy is stored in the background after the hash.
    runUntil([&] { return (pin = await(copies->reveal(id, owner))).has_value(); }, 3000);
    return pin;
  }
  // Hashes the PIN again with the salt from the row and compares the results, as the row itself
  // does not hold the PIN in the clear in these fields. The is_string check comes first because a
  // row without a PIN has nothing to convert.
  bool hashes(const Json& r, const QString& pin) {
    return r["unlock_pin_hash"].is_string() &&
           fromStd(r["unlock_pin_hash"].get<std::string>()) ==
               hashUnlockPin(pin, fromStd(r["unlock_pin_salt"].get<std::string>()));
  }

  std::shared_ptr<UnlockPinService> copies;
  std::unique_ptr<AccessSessionService> service;
  qint64 therapistId = 0;
  qint64 localUserId = 0;
};

TEST_F(UnlockPinStoreTest, AnAdminSetsAUsersPinWithItsCopyAndThePublishedAccessCarriesIt) {
  actAsAccount(fx.admin().profileId, QStringLiteral("admin"));
  // Taken from the published access, not from the backend, so it is the row as the service knows
  // it before the change.
  UserProfile local = service->current().localUsers.first();
  EXPECT_TRUE(await(service->setUserUnlockPin(local, QStringLiteral("4821"))));
  const Json stored = row(QStringLiteral("user_profile"), localUserId);
  EXPECT_TRUE(hashes(stored, QStringLiteral("4821")));
  EXPECT_EQ(fromStd(stored["unlock_pin_salt"].get<std::string>()).size(), 24);
  EXPECT_TRUE(service->current().localUsers.first().unlockPinHash.has_value());
  // The published hash must equal the stored one. A service that hashed a second time with a new
  // salt would fail here.
  EXPECT_EQ(*service->current().localUsers.first().unlockPinHash, fromStd(stored["unlock_pin_hash"].get<std::string>()));
  EXPECT_EQ(revealed(UnlockPinOwner::user, localUserId), QStringLiteral("4821"));
}

// The refusal says why, in the text the page shows.
void expectRefused(const Result<void>& result, const QString& text) {
  // ASSERT leaves this helper at once, so error() is not read from a result that succeeded. The
  // calling test carries on with its next case.
  ASSERT_FALSE(result) << text.toStdString();
  EXPECT_EQ(result.error().kind, ErrorKind::refused);
  EXPECT_EQ(result.error().text, text);
}

TEST_F(UnlockPinStoreTest, TheSetOperationsRefuseWhatTheyMustNotStoreAndSayWhy) {
  UserProfile local = testing::profileRow(localUserId, QString(), false, QString(), QStringLiteral("receptionist"));
  UserProfile admin = testing::profileRow(fx.admin().profileId, QStringLiteral("u"), false, QStringLiteral("a@x"), QStringLiteral("admin"));
  // A receptionist sets nobody else's PIN.
  actAsAccount(fx.admin().profileId, QStringLiteral("receptionist"));
  // The PIN itself is acceptable for this user, as the administrator's test stores the same one,
  // so the role must be the reason.
  expectRefused(await(service->setUserUnlockPin(local, QStringLiteral("4821"))),
                QStringLiteral("Nur ein Administrator setzt die PIN eines Benutzers."));
  // An administrator's PIN has six digits; a simple one is refused with the dialog's reason.
  actAsAccount(fx.admin().profileId, QStringLiteral("admin"));
  // The same four digits that suit a receptionist are too short here: the length follows the role
  // of the profile being changed, not just that of whoever sets it.
  expectRefused(await(service->setUserUnlockPin(admin, QStringLiteral("4821"))),
                QStringLiteral("Die PIN braucht 6 Ziffern."));
  expectRefused(await(service->setUserUnlockPin(local, QStringLiteral("1234"))),
                *weakPinValidatorText(QStringLiteral("1234")));
  // A therapist sets its own PIN only.
  actAsTherapist(therapistId);
  // One above the acting therapist's id stands for somebody else; the question and the set
  // operation must agree on it.
  EXPECT_FALSE(service->canSetTherapistPin(therapistId + 1));
  expectRefused(await(service->setTherapistUnlockPin(therapistId + 1, QStringLiteral("4821"))),
                QStringLiteral("Nur ein Administrator oder der Therapeut selbst setzt diese PIN."));
  for (const char* table : {"user_profile", "therapist"})
    for (const Json& r : backendRows(QString::fromLatin1(table))) EXPECT_FALSE(r.contains("unlock_pin_hash") && r["unlock_pin_hash"].is_string()) << table;
  // Nothing is set in the demo practice.
  makeService(true);
  // The new service needs its access again. The administrator could set both PINs below in an
  // ordinary practice, so the demo flag alone is behind the refusals.
  actAsAccount(fx.admin().profileId, QStringLiteral("admin"));
  EXPECT_FALSE(service->canSetTherapistPin(therapistId));
  const QString demo = QStringLiteral("In der Demo-Praxis werden keine PINs gesetzt.");
  expectRefused(await(service->setUserUnlockPin(local, QStringLiteral("4821"))), demo);
  expectRefused(await(service->setOwnUnlockPin(QStringLiteral("582946"))), demo);
}

TEST_F(UnlockPinStoreTest, TheOwnPinFollowsTheAccessKind) {
  actAsAccount(fx.admin().profileId, QStringLiteral("admin"));
  EXPECT_FALSE(await(service->setOwnUnlockPin(QStringLiteral("4821"))));  // an administrator needs six
  // The same call with six digits passes, so length was what stopped the four digits before it.
  EXPECT_TRUE(await(service->setOwnUnlockPin(QStringLiteral("582946"))));
  EXPECT_TRUE(hashes(row(QStringLiteral("user_profile"), fx.admin().profileId), QStringLiteral("582946")));
  EXPECT_TRUE(profileHasUnlockPin(*service->current().profile));

  // A therapist acting by PIN chooses a four-digit therapist PIN, whatever the account is.
  actAsTherapist(therapistId);
  // The account is still an administrator, but the access kind decides: four digits are enough and
  // the PIN lands in the therapist row, not in the account's profile.
  EXPECT_TRUE(await(service->setOwnUnlockPin(QStringLiteral("5930"))));
  EXPECT_TRUE(hashes(row(QStringLiteral("therapist"), therapistId), QStringLiteral("5930")));
  EXPECT_TRUE(service->current().selectedProfile()->unlockPinHash.has_value());
  EXPECT_EQ(revealed(UnlockPinOwner::therapist, therapistId), QStringLiteral("5930"));
}

TEST_F(UnlockPinStoreTest, AReceptionistAccountSetsItsOwnPinButNoTherapistsOnTheDevice) {
  const auto reception = fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  // Signs the client in as the new account, so the writes that follow carry the receptionist's
  // rights and no longer the administrator's.
  await(client.auth().signInWithPassword(reception.email, reception.password));
  actAsAccount(reception.profileId, QStringLiteral("receptionist"));
  EXPECT_TRUE(await(service->setOwnUnlockPin(QStringLiteral("4821"))));
  EXPECT_TRUE(hashes(row(QStringLiteral("user_profile"), reception.profileId), QStringLiteral("4821")));
  // The server knows the account, not who unlocked: a therapist's own PIN is
  // refused on a device signed in with a non-administrator account, and the
  // failed write is reported, not taken for a success.
  actAsTherapist(therapistId);
  // The service lets this through, since the therapist sets its own PIN, and the write then fails
  // at the backend. The text is therefore the general one about saving, not one of the refusals
  // about roles.
  const Result<void> refusedByServer = await(service->setOwnUnlockPin(QStringLiteral("5930")));
  ASSERT_FALSE(refusedByServer);
  EXPECT_EQ(refusedByServer.error().text, QStringLiteral("PIN konnte nicht gespeichert werden."));
  // A missing column and a null both count as no PIN, because value() falls back to an empty Json.
  EXPECT_FALSE(row(QStringLiteral("therapist"), therapistId).value("unlock_pin_hash", Json()).is_string());
}

TEST_F(UnlockPinStoreTest, VerifyUsesTheDemoPinsOnlyInTheDemoPractice) {
  // Neither call passes a stored hash or salt. The same digits give missingPin here and success
  // once the service is rebuilt with the demo flag, so that flag is the whole difference.
  EXPECT_EQ(service->verifyPin(std::nullopt, QStringLiteral("9364"), std::nullopt, UserRole::therapist),
            PinVerificationResult::missingPin);
  makeService(true);
  EXPECT_EQ(service->verifyPin(std::nullopt, QStringLiteral("9364"), std::nullopt, UserRole::therapist),
            PinVerificationResult::success);
}

}  // namespace
}  // namespace tolvane::access
