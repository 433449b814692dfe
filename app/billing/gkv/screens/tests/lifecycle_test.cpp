// The statutory billing pages are built without being shown: they ask for
// nothing and run no timer until they are shown.

#include "billing/gkv/screens/GkvBundleHandoverPanel.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "billing/gkv/screens/GkvBillingRunsPanel.h"
#include "billing/gkv/screens/GkvCertificateCard.h"
#include "billing/gkv/screens/GkvDeductionDialog.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The search goes through the whole child tree, so a timer owned by a nested widget counts as
// well. It sees QTimer objects below root; a timer started with QObject::startTimer has no such
// child.
bool anyActiveTimer(const QObject* root) {
  for (const QTimer* t : root->findChildren<QTimer*>())
    if (t->isActive()) return true;
  return false;
}

// Nothing is awaited here, so the result is ready without a backend or a turn of the event loop.
QCoro::Task<QList<GkvBillingCandidate>> oneCandidate() {
  GkvBillingCandidate c;
  c.prescription.id = 1;
  c.payerName = QStringLiteral("AOK");
  c.payerIk = QStringLiteral("101");
  co_return QList<GkvBillingCandidate>{c};
}

QCoro::Task<GkvPaperRoutingResult> noRoutes() { co_return GkvPaperRoutingResult{}; }

TEST(GkvBillingLifecycle, TheHandOverTabAsksNothingUntilShown) {
  // The counters are shared pointers because the lambdas capture by value: every copy of a
  // callback still raises the same number the test reads.
  auto loads = std::make_shared<int>(0);
  auto routes = std::make_shared<int>(0);
  GkvBundleRecount::Sources rs;
  rs.load = [loads] {
    ++*loads;
    return oneCandidate();
  };
  rs.currentOffice = [] { return std::optional<Office>(Office{}); };
  GkvBundleRecount recount(rs);
  // The one load happens before the panel exists, so any later rise of the counter would come from
  // the panel.
  QCoro::waitFor(recount.recountGkvPrescriptions());
  ASSERT_EQ(recount.state().candidates.size(), 1);

  GkvBundleHandoverViewModel::Sources ms;
  ms.loadDestinations = [routes](Office, QList<BillingPayerKey>) {
    ++*routes;
    return noRoutes();
  };
  Office office;
  office.id = 1;
  {
    GkvBundleHandoverPanel panel(new GkvBundleHandoverViewModel(ms), &recount, [office] { return std::optional<Office>(office); });
    // Ten rounds let calls queued by the constructor run, but they do not wait for time to pass. A
    // timer with a longer interval would stay silent here, hence the separate check for active
    // timers.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(*routes, 0);
    EXPECT_FALSE(anyActiveTimer(&panel));
    panel.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    // Exactly one request: showing asks once, and the further event rounds do not repeat it.
    EXPECT_EQ(*routes, 1);
  }
  // Still the single load from before the panel: showing it worked with the candidates the recount
  // already held. The inner block has destroyed the panel by now, so this also covers its
  // teardown.
  EXPECT_EQ(*loads, 1);
  EXPECT_FALSE(recount.recountScheduled());
}

TEST(GkvBillingLifecycle, TheCertificateCardReadsNothingUntilShown) {
  // Without a backend every read fails at once: a read shows as the load error.
  auto certificates = std::make_shared<GkvPracticeCertificates>(QPointer<BackendClient>(), [] { return qint64(1); },
                                                                [] { return QString(); });
  GkvCertificateCard card(new GkvCertificateViewModel(certificates, [] { return GkvRequestSubject{}; }));
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  // Still loading means no read has finished, since a finished one would have left the load error
  // expected below.
  EXPECT_TRUE(card.model()->state().loading);
  EXPECT_FALSE(anyActiveTimer(&card));
  card.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(card.model()->state().loadError, QStringLiteral("Das Abrechnungszertifikat konnte nicht geladen werden."));
}

QCoro::Task<QList<GkvBillingCandidate>> noCandidates() { co_return QList<GkvBillingCandidate>{}; }
QCoro::Task<QHash<qint64, QList<GkvDeduction>>> noDeductions() { co_return QHash<qint64, QList<GkvDeduction>>{}; }
QCoro::Task<GkvDeduction> noAdd() { co_return GkvDeduction{}; }
QCoro::Task<void> noRemove() { co_return; }

TEST(GkvBillingLifecycle, TheRunsTabAndTheDeductionsBodyAskNothingUntilShown) {
  // Candidates and runs raise the same counter, so after showing the test asks only for more than
  // zero, not for an exact number.
  auto loads = std::make_shared<int>(0);
  GkvBillingRunsViewModel::Sources s;
  s.currentOffice = [] { return std::optional<Office>(Office{}); };
  s.loadCandidates = [loads] {
    ++*loads;
    return noCandidates();
  };
  s.loadRuns = [loads] {
    ++*loads;
    return QList<GkvBillingRun>{};
  };
  // This source and the next do not count, so the zero before showing speaks for candidates and
  // runs alone.
  s.loadDeductionsByRun = [] { return noDeductions(); };
  s.loadDestinations = [](Office, QList<BillingPayerKey>) { return noRoutes(); };
  {
    GkvBillingRunsPanel panel(new GkvBillingRunsViewModel(s), {});
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(*loads, 0);
    EXPECT_FALSE(anyActiveTimer(&panel));
    panel.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_GT(*loads, 0);
  }
  // Adding and removing share one counter. The body is never shown in this test, so zero covers
  // construction and the event rounds after it.
  auto asked = std::make_shared<int>(0);
  GkvDeductionDialogBody body(new GkvDeductionDialogViewModel(
      GkvBillingRun{}, {}, {},
      [asked](GkvDeductionCandidate, qint64, QString, QList<GkvDeduction>) {
        ++*asked;
        return noAdd();
      },
      [asked](GkvDeduction) {
        ++*asked;
        return noRemove();
      }));
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(*asked, 0);
  EXPECT_FALSE(anyActiveTimer(&body));
}

}  // namespace
}  // namespace tolvane
