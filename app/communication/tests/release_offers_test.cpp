// After a release: the offer to send a kind without release comes once per
// practice, kind and device, only to who may change the settings, and
// switches the kind on when taken; the next waiting message is offered.

#include "access/PermissionService.h"
#include "communication/held/HeldMailOffers.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/Stream.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/PreferenceStore.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using tolvane::testing::await;

// Runs the offer that follows a released mail against the local backend, with the question
// answered by a hook instead of a dialog. SetUp loads the practice and builds the permission
// service on two streams that the test feeds; actAs then sets the role, and has to run before an
// offer is made. Each offer leaves its traces in the recorded questions, the toasts and the
// practice's row in the backend, which the tests read back. Earlier answers are remembered in a
// preference file in the fixture's directory.
class ReleaseOffersTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<shell::PreferenceStore>(
        std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("preferences.json"))));
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
    locator.registerSingleton<access::PermissionService>(permissions);
  }
  void TearDown() override { permissions->dispose(); }
  // Feeds the profile and the loaded practice into the permission service's streams. Draining the
  // events lets it take in the role before the next call asks for rights. The practice must be
  // loaded, as its value is read without a check.
  void actAs(const QString& role) {
    UserProfile profile;
    profile.id = 1;
    profile.role = role;
    access::ActiveAccess a;
    a.profile = profile;
    accesses.add(a);
    officeRows.add(*offices().currentOffice());
    tolvane::testing::drainEvents();
  }
  SentEmail released(const char* kind) {
    SentEmail m;
    m.id = 1;
    m.templateIdentifier = QString::fromLatin1(kind);
    m.metadata = Json{{"hold_kind", kind}};
    return m;
  }
  // The hook records title and text joined by a bar and gives the fixed answer. It holds its own
  // share of the question list, so it does not depend on the fixture.
  ReleaseOfferHooks answering(bool yes) {
    ReleaseOfferHooks hooks;
    auto asked = questions;
    hooks.ask = [asked, yes](QPointer<QWidget>, QString title, QString text, QString, QString) -> QCoro::Task<bool> {
      asked->append(title + QLatin1Char('|') + text);
      // The answer is passed as a parameter because a coroutine keeps its parameters in its own
      // frame, whereas captures would end with the temporary lambda.
      return [](bool answer) -> QCoro::Task<bool> { co_return answer; }(yes);
    };
    return hooks;
  }
  // Reads the stored row from the backend, not the app's copy; a missing column gives null.
  Json column(const char* name) { return backendRow(QStringLiteral("office"), office()).value(name, Json()); }

  std::shared_ptr<testing::RecordingToasts> toasts = std::make_shared<testing::RecordingToasts>();
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  std::shared_ptr<access::PermissionService> permissions;
  std::shared_ptr<QStringList> questions = std::make_shared<QStringList>();
  std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
};

TEST_F(ReleaseOffersTest, TheAutomaticSendingOfferComesOnceAndSwitchesTheKindOn) {
  actAs(QStringLiteral("admin"));
  await(offerAutoSendAfterRelease(screen.get(), locator, released("dunning"), answering(false)));
  ASSERT_EQ(questions->size(), 1);
  EXPECT_TRUE(questions->first().startsWith(QStringLiteral("Künftig automatisch senden?|E-Mails der Art „Mahnung\"")));
  EXPECT_TRUE(questions->first().contains(QStringLiteral("solange ein Bankkonto verbunden ist")));
  // "Weiter freigeben" once: never asked again for that kind on this device.
  await(offerAutoSendAfterRelease(screen.get(), locator, released("dunning"), answering(true)));
  EXPECT_EQ(questions->size(), 1);
  EXPECT_NE(column("auto_send_dunning_mails"), Json(true));

  // The refusal for dunning mails does not carry over: another kind is asked about on its own, and
  // a yes is stored in the practice's row.
  await(offerAutoSendAfterRelease(screen.get(), locator, released("recall"), answering(true)));
  EXPECT_EQ(questions->size(), 2);
  EXPECT_EQ(column("auto_send_recall_mails"), Json(true));
  EXPECT_EQ(toasts->last().text, QStringLiteral("Folgerezept-Erinnerung: geht künftig automatisch raus."));

  // A kind without its own switch is never offered.
  await(offerAutoSendAfterRelease(screen.get(), locator, released("appointment_changes"), answering(true)));
  EXPECT_EQ(questions->size(), 2);
}

TEST_F(ReleaseOffersTest, AMemberWithoutTheSettingsRightIsNeverAsked) {
  actAs(QStringLiteral("therapist"));
  // The hook would accept, so a question put by mistake would also show as a changed setting.
  await(offerAutoSendAfterRelease(screen.get(), locator, released("recall"), answering(true)));
  EXPECT_TRUE(questions->isEmpty());
  EXPECT_NE(column("auto_send_recall_mails"), Json(true));
}

}  // namespace
}  // namespace tolvane::communication
