// The change history read from the real local backend: the rows a write
// leaves, with the actor the client names, decrypted, per record and for
// the whole practice, and nothing of another practice.
#include "history/AuditService.h"
#include "history/AuditTexts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AuditActorService.h"
#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

using tolvane::testing::await;

// Both tests call signIn() and then wire() before they write through the repositories.
class HistoryLive : public testing::RepositoryTest {
 protected:
  std::shared_ptr<AuditService> serviceOf(BackendClient& c, qint64 officeId) {
    // The client belongs to the test, so the shared pointer gets a deleter that does nothing. The
    // client must therefore outlive the service and its running requests.
    return std::make_shared<AuditService>(std::shared_ptr<BackendClient>(&c, [](BackendClient*) {}),
                                          [officeId]() -> std::optional<qint64> { return officeId; });
  }
  // Leaves two audit rows for one patient: an insert, then an update of the last name from Muster
  // to Meier. The actor is applied to the client first, because the insert must already carry it.
  std::optional<Patient> addChangedPatient() {
    AuditActor actor;
    actor.profileEmail = fx.admin().email;
    AuditActorService(client).apply(actor);
    Patient p;
    p.officeId = office();
    p.firstName = QStringLiteral("Max");
    p.lastName = QStringLiteral("Muster");
    std::optional<Patient> stored = await(entities().add(p));
    if (!stored) return std::nullopt;
    // The change is made on the stored row that add() returned, so the update reaches the same
    // record instead of a second one.
    stored->lastName = QStringLiteral("Meier");
    if (!await(entities().update(*stored))) return std::nullopt;
    return stored;
  }
};

TEST_F(HistoryLive, ARecordsChangesNewestFirstWithTheActorAndOpenedValues) {
  signIn();
  wire();
  const std::optional<Patient> patient = addChangedPatient();
  ASSERT_TRUE(patient && patient->id);
  // The service is a temporary that lives until the end of this expression. Awaiting inside it
  // keeps the object alive for the whole fetch.
  const QList<AuditEntry> entries =
      await(serviceOf(client, office())->fetchPage(0, *patient->id, QStringLiteral("patient")));
  // The index accesses below need both rows, so a wrong count ends the test here.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].operation, QStringLiteral("update"));
  EXPECT_EQ(entries[1].operation, QStringLiteral("insert"));
  for (const AuditEntry& e : entries) {
    EXPECT_EQ(e.actorName, fx.admin().email);
    EXPECT_EQ(e.recordId, *patient->id);
  }
  ASSERT_TRUE(entries[0].changes);
  QStringList lines;
  for (const AuditLine& l : auditDetailLines(entries[0], {})) lines << l.text;
  EXPECT_TRUE(lines.contains(QStringLiteral("Nachname: Muster → Meier"))) << lines.join(" | ").toStdString();
  for (const AuditEntry& e : entries) {
    EXPECT_FALSE(auditHeadline(e).contains(QStringLiteral("enc1:"))) << auditHeadline(e).toStdString();
    // An entry without changes is checked as a null JSON value, so an unset optional is never
    // read.
    EXPECT_FALSE(QString::fromStdString(e.changes.value_or(Json()).dump()).contains(QStringLiteral("enc1:")));
  }
  // The practice's whole history holds them too.
  const QList<AuditEntry> all = await(serviceOf(client, office())->fetchPage(0, std::nullopt, std::nullopt));
  // At least two and not exactly two, because this read is not limited to the patient and counts
  // other rows of the practice.
  EXPECT_GE(all.size(), 2);
  // Neighbours may share a time; only an older row before a newer one fails.
  for (int i = 1; i < all.size(); ++i) EXPECT_FALSE(all[i - 1].createdAt.isBefore(all[i].createdAt));
}

TEST_F(HistoryLive, AnotherPracticesAdministratorReadsNoneOfIt) {
  signIn();
  wire();
  // There must be rows to withhold, or the empty result at the end would prove nothing.
  ASSERT_TRUE(addChangedPatient());
  const auto other = fx.createPractice(QStringLiteral("andere@praxis.test"), QStringLiteral("geheim-12345"));
  // A client of its own keeps the second sign-in apart from the first practice's session.
  BackendClient otherClient(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  await(otherClient.auth().signInWithPassword(other.email, other.password));
  // Even naming the first practice's id, the rows stay out of reach.
  EXPECT_TRUE(await(serviceOf(otherClient, office())->fetchPage(0, std::nullopt, std::nullopt)).isEmpty());
}

}  // namespace
}  // namespace tolvane::history
