// The hand-over panel's state and actions without widgets: what it shows
// for its inputs, grouping through its acceptance office cache, and the
// hand-over, take-back and list actions with their busy keys and messages.

#include "billing/gkv/screens/GkvBundleHandoverViewModel.h"

#include "../../../../data/tests/RepositoryFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Tests the model alone: Rig stands in for the destinations, the writes, the question and the
// messages, and show feeds it inputs the way a finished count would. Tests read the result from
// view() and from what the rig recorded. A group for an action is taken from a view shown before,
// so show has to come first. Hooks that run in the middle of an action check the busy keys while
// they are set, and the checks after it make sure they are free again.
QString handoverModelText(const char* text) { return QString::fromUtf8(text); }

// With a null ik the payer has no IK at all, which later makes it a destination of its own.
GkvBillingCandidate handoverModelCandidate(qint64 id, const char* insurer, const char* ik, const char* first) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = handoverModelText(insurer);
  if (ik) c.payerIk = handoverModelText(ik);
  Patient p;
  p.firstName = handoverModelText(first);
  p.lastName = handoverModelText("Muster");
  c.patient = p;
  c.positions = {{handoverModelText("X0501"), handoverModelText("KG"), {DateTime::local(2026, 2, 2)}, 2500, 0}};
  return c;
}

// A free function, so model and sawBusy live as parameters in the coroutine's own frame and do not
// depend on the lambda that called it.
QCoro::Task<void> failingList(GkvBundleHandoverViewModel* model, bool* sawBusy) {
  *sawBusy = model->view().listBusyKey == handoverModelText("paper:109900001");
  // The co_return below is never reached, but it makes this function a coroutine. Without it the
  // exception would leave the call itself instead of the awaited task.
  throw std::runtime_error("Drucker fehlt");
  co_return;
}

// The model's sources point back into this object, so it must not move. As the last member the
// model goes first on destruction, before the lists its sources use.
struct Rig {
  bool confirmAnswer = true;
  QStringList asked;
  QStringList infos;
  QStringList errors;
  QList<QList<qint64>> writes;
  // Ids the write reports as failed; the others count as stored.
  QSet<qint64> refused;
  bool undoAnswer = true;
  int undoCalls = 0;
  int destinationLoads = 0;
  std::function<void()> duringWrite;
  std::unique_ptr<GkvBundleHandoverViewModel> model;

  Rig() {
    GkvBundleHandoverViewModel::Sources s;
    s.loadDestinations = [this](Office, QList<BillingPayerKey> records) { return destinations(records); };
    s.markHandedOver = [this](QList<qint64> ids) { return write(ids); };
    // The prescription's id is dropped; tests see only how often a take-back reached the source.
    s.undoHandover = [this](qint64) { return undo(); };
    s.confirm = [this](QString title, QString text, QString) { return ask(title + handoverModelText(": ") + text); };
    s.showInfo = [this](const QString& t) { infos << t; };
    s.showError = [this](const QString& t, std::exception_ptr) { errors << t; };
    // A fixed day keeps the result independent of when the test runs.
    s.now = [] { return DateTime::local(2026, 5, 1); };
    model = std::make_unique<GkvBundleHandoverViewModel>(s);
  }
  QCoro::Task<GkvPaperRoutingResult> destinations(QList<BillingPayerKey> records) {
    ++destinationLoads;
    GkvPaperRoutingResult r;
    // As the paper address service answers: every payer with IK has the
    // office, the one without keeps itself as destination.
    for (const BillingPayerKey& k : records)
      r.destinations.insert(k.key, k.ik ? GkvPaperDestination{handoverModelText("paper:109900001"), handoverModelText("109900001"), std::nullopt, handoverModelText("Annahme Nord")}
                                        : gkvPaperDestination(k.key, k.name, std::nullopt, std::nullopt));
    co_return r;
  }
  QCoro::Task<GkvHandoverResult> write(QList<qint64> ids) {
    writes << ids;
    // Called after the ids are recorded and before the answer, so the model is still in the middle
    // of its hand-over here.
    if (duringWrite) duringWrite();
    GkvHandoverResult r;
    // Sorts each id into one of two lists: with 2 refused, ids 1, 2, 3 end as stored 1, 3 and
    // failed 2.
    for (const qint64 id : ids) (refused.contains(id) ? r.failed : r.stored) << id;
    co_return r;
  }
  QCoro::Task<bool> undo() {
    ++undoCalls;
    const bool answer = undoAnswer;
    co_return answer;
  }
  QCoro::Task<bool> ask(QString question) {
    asked << question;
    const bool answer = confirmAnswer;
    co_return answer;
  }
  // Replaces the whole input, not just the candidates. setInputs returns without a task to await,
  // so the events are drained here to let the destinations arrive before a test reads the view.
  void show(QList<GkvBillingCandidate> candidates, bool loaded = true, bool failed = false) {
    GkvBundleInputs in;
    in.candidates = std::move(candidates);
    in.loaded = loaded;
    in.failed = failed;
    in.office = Office{};
    in.office->id = 1;
    model->setInputs(in);
    testing::drainEvents();
  }
};

TEST(GkvBundleHandoverViewModelTest, ShowsLoadingFailureEmptinessOrTheOfficeGroups) {
  Rig rig;
  rig.show({}, false);
  EXPECT_EQ(rig.model->view().body, GkvBundleView::Body::loading);
  // A candidate is present, and still the failure decides the body.
  rig.show({handoverModelCandidate(1, "AOK", "101", "Anna")}, true, true);
  EXPECT_EQ(rig.model->view().body, GkvBundleView::Body::failed);
  GkvBillingCandidate handed = handoverModelCandidate(3, "AOK", "101", "Cleo");
  handed.prescription.gkvBundleHandedOverAt = DateTime::local(2026, 4, 20);
  // The body is empty because nothing is left to hand over, while the prescription already handed
  // over is still listed in handedOver.
  rig.show({handed});
  EXPECT_EQ(rig.model->view().body, GkvBundleView::Body::empty);
  EXPECT_EQ(rig.model->view().handedOver.size(), 1);

  // Two payers with IK go to one office through the cache; one without IK is its own card.
  rig.show({handoverModelCandidate(1, "AOK", "101", "Anna"), handoverModelCandidate(2, "BKK", "102", "Ben"), handoverModelCandidate(4, "Kleine Kasse", nullptr, "Dora"), handed});
  const GkvBundleView v = rig.model->view();
  ASSERT_EQ(v.body, GkvBundleView::Body::groups);
  ASSERT_EQ(v.groups.size(), 2);
  EXPECT_EQ(v.groups[0].destination.label, handoverModelText("Annahme Nord"));
  EXPECT_EQ(v.groups[0].insurers.size(), 2);
  EXPECT_EQ(v.groups[1].destination.key, handoverModelText("insurer:kleine kasse"));
  // The same payers again load nothing more.
  const int loads = rig.destinationLoads;
  // Checks the cache: the payers are the ones shown before, only the handed-over prescription is
  // gone, so no new request for destinations may go out.
  rig.show({handoverModelCandidate(1, "AOK", "101", "Anna"), handoverModelCandidate(2, "BKK", "102", "Ben"), handoverModelCandidate(4, "Kleine Kasse", nullptr, "Dora")});
  EXPECT_EQ(rig.destinationLoads, loads);
}

TEST(GkvBundleHandoverViewModelTest, AHandOverAsksWritesAllAndNamesWhatDidNotGoThrough) {
  Rig rig;
  rig.show({handoverModelCandidate(1, "AOK", "101", "Anna"), handoverModelCandidate(2, "AOK", "101", "Ben"), handoverModelCandidate(3, "AOK", "101", "Cleo")});
  // A copy, because the view changes during the actions below and the same group is handed over
  // three times.
  const GkvBundleOfficeGroup group = rig.model->view().groups[0];

  // A no must end the action before the source is called; the question itself is still recorded
  // and compared word for word.
  rig.confirmAnswer = false;
  await(rig.model->markGroupHandedOver(group));
  EXPECT_TRUE(rig.writes.isEmpty());
  ASSERT_EQ(rig.asked.size(), 1);
  EXPECT_EQ(rig.asked[0], handoverModelText("Als übergeben markieren?: 3 Rezepte (Annahme Nord) als an das Abrechnungszentrum übergeben "
                            "markieren? Sie verschwinden aus der Liste und stehen unter „Übergeben\", dort lässt sich "
                            "das zurücknehmen."));

  rig.confirmAnswer = true;
  // Id 2 is Ben, so two of three go through and the message has to name him.
  rig.refused = {2};
  // While the hand-over runs every hand-over and take-back is held off.
  rig.duringWrite = [&rig, group] {
    EXPECT_EQ(rig.model->view().busyKey, handoverModelText("paper:109900001"));
    EXPECT_FALSE(rig.model->view().actionsEnabled());
    // Awaited inside the running hand-over: it has to return at once, without reaching the
    // take-back source, or undoCalls would be 1.
    await(rig.model->undoHandover(handoverModelCandidate(9, "AOK", "101", "X")));
    EXPECT_EQ(rig.undoCalls, 0);
  };
  await(rig.model->markGroupHandedOver(group));
  ASSERT_EQ(rig.writes.size(), 1);
  // All three ids go out in a single write, not one write for each prescription.
  EXPECT_EQ(rig.writes[0].size(), 3);
  // A partial success counts as an error only; the toast is kept for the case where all went
  // through.
  EXPECT_TRUE(rig.infos.isEmpty());
  EXPECT_EQ(rig.errors, QStringList{handoverModelText("Nur 2 Rezepte von 3 ließen sich als übergeben markieren. Nicht übergeben: Ben Muster.")});
  EXPECT_FALSE(rig.model->view().busyKey);

  rig.refused.clear();
  rig.duringWrite = {};
  await(rig.model->markGroupHandedOver(group));
  EXPECT_EQ(rig.infos, QStringList{handoverModelText("3 Rezepte als übergeben markiert.")});
}

// Covers both ways to fail: the take-back answers false, the list throws. In either case a message
// appears and the key is freed, as otherwise the actions would stay locked.
TEST(GkvBundleHandoverViewModelTest, ATakeBackOrAListThatFailsSaysSoAndFreesItsKey) {
  Rig rig;
  rig.show({handoverModelCandidate(1, "AOK", "101", "Anna")});
  rig.undoAnswer = false;
  await(rig.model->undoHandover(handoverModelCandidate(1, "AOK", "101", "Anna")));
  EXPECT_EQ(rig.errors, QStringList{handoverModelText("Die Übergabe ließ sich nicht zurücknehmen.")});
  EXPECT_FALSE(rig.model->view().busyKey);

  bool sawBusy = false;
  GkvBundleHandoverViewModel* model = rig.model.get();
  // The key passed here is the one view() must show as listBusyKey while the work runs;
  // failingList looks at it before it throws.
  await(model->withPrescriptionList(handoverModelText("paper:109900001"), [model, &sawBusy] { return failingList(model, &sawBusy); }));
  EXPECT_TRUE(sawBusy);
  // The take-back's message is still first in the list, so only the last one belongs to this step.
  EXPECT_EQ(rig.errors.last(), handoverModelText("Die Rezeptliste ließ sich nicht erstellen."));
  EXPECT_FALSE(rig.model->view().listBusyKey);
}

}  // namespace
}  // namespace tolvane
