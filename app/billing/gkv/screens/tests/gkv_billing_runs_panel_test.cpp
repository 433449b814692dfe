// The runs tab's widget over its model: loaded once shown, the insurer
// rows with "abrechnen", the runs with their status actions and file
// actions under their element names (TOLVANE_SCREEN_IMAGE_DIR keeps a
// picture).

#include "billing/gkv/screens/GkvBillingRunsPanel.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

void drain() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

GkvBillingCandidate rx(qint64 id, const char* insurer, const char* ik) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.payerName = u(insurer);
  c.payerIk = u(ik);
  Patient p;
  p.firstName = u("Eva");
  p.lastName = u("Muster");
  c.patient = p;
  c.positions = {{u("X0501"), u("KG"), {DateTime::local(2026, 2, 2), DateTime::local(2026, 2, 9)}, 2500, 0}};
  return c;
}

GkvBillingRun run(qint64 id, const char* status, bool file) {
  GkvBillingRun r;
  r.id = id;
  r.status = u(status);
  r.insurerName = u("AOK Nord");
  r.createdAt = DateTime::local(2026, 1, 31);
  r.prescriptionIds = {u("1"), u("2")};
  r.totalCents = 10000;
  r.coPaymentCents = 2000;
  r.recipientIk = u("109900001");
  r.testIndicator = u("trial");
  if (file) r.edifactText = u("UNB+UNOC:3'");
  return r;
}

QCoro::Task<QList<GkvBillingCandidate>> candidates() {
  co_return QList<GkvBillingCandidate>{rx(1, "AOK Nord", "101"), rx(2, "BKK Nord", "102")};
}
QCoro::Task<QHash<qint64, QList<GkvDeduction>>> deductions() {
  GkvDeduction d;
  d.runId = 6;
  d.amountCents = 1250;
  d.reason = u("Unterschrift fehlt");
  co_return QHash<qint64, QList<GkvDeduction>>{{6, {d}}};
}
QCoro::Task<GkvPaperRoutingResult> routes(QList<BillingPayerKey> records) {
  GkvPaperRoutingResult r;
  for (const BillingPayerKey& k : records)
    r.destinations.insert(k.key, {u("paper:109900001"), u("109900001"), std::nullopt, u("Annahme Nord")});
  co_return r;
}

TEST(GkvBillingRunsPanelTest, LoadsWhenShownAndOffersEachRunsActions) {
  ui::applyTheme(*qApp);
  int loads = 0;
  GkvBillingRunsModel::Sources s;
  s.currentOffice = [] {
    Office o;
    o.id = 1;
    return std::optional<Office>(o);
  };
  s.loadCandidates = [&loads] {
    ++loads;
    return candidates();
  };
  s.loadRuns = [] { return QList<GkvBillingRun>{run(7, "created", true), run(6, "submitted", true), run(5, "paid", false)}; };
  s.loadDeductionsByRun = [] { return deductions(); };
  s.loadDestinations = [](Office, QList<BillingPayerKey> records) { return routes(records); };
  auto* panel = new GkvBillingRunsPanel(new GkvBillingRunsModel(s), {});
  panel->resize(1000, 700);
  drain();
  EXPECT_EQ(loads, 0);
  panel->show();
  drain();
  EXPECT_EQ(loads, 1);
  for (const char* name : {"gkv-bill-101", "gkv-bill-102", "gkv-bill-all-paper:109900001", "gkv-run-save-7",
                           "gkv-run-encrypted-7", "gkv-run-status-submitted-7", "gkv-run-status-paid-6",
                           "gkv-run-status-rejected-6", "gkv-run-save-5"})
    EXPECT_TRUE(panel->findChild<QWidget*>(u(name))) << name;
  // A run without its file has no encrypted save and a paid one no status change.
  EXPECT_FALSE(panel->findChild<QWidget*>(u("gkv-run-encrypted-5")));
  EXPECT_FALSE(panel->findChild<QWidget*>(u("gkv-run-status-submitted-5")));
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    panel->grab().save(QString::fromLocal8Bit(dir) + u("/gkv-abrechnung.png"));
  delete panel;
}

}  // namespace
}  // namespace tolvane
