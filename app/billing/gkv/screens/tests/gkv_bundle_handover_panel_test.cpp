// The hand-over tab's widget over its model: the office cards with their
// actions under the element names, the retry of a failed count, and a look
// at the tab (TOLVANE_SCREEN_IMAGE_DIR keeps the picture).

#include "billing/gkv/screens/GkvBundleHandoverPanel.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Puts the real panel, its view model and the recount together and checks which widgets can be
// found by object name. PanelRig supplies the candidates and holds back the recount's timers, so a
// count runs when a test calls recountNow. Data flows from the rig's load through the recount into
// the panel, which asks handoverPanelRoutes for the destinations and builds its cards from them. A
// test fills the candidates, then calls make, recountNow and show in that order, and deletes the
// panel at its end.
QString handoverPanelText(const char* text) { return QString::fromUtf8(text); }

// One handled event can post further ones, for instance when a task resumes and the cards are
// rebuilt, so several rounds are run. The fixed number ends the loop even if events keep coming.
void drainHandoverPanel() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

GkvBillingCandidate handoverPanelCandidate(qint64 id, const char* insurer, const char* ik, const char* first) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.prescription.date = DateTime::local(2026, 2, 3);
  c.payerName = handoverPanelText(insurer);
  // A null ik leaves payerIk unset. Converting it anyway would store an empty text, which counts
  // as an IK being present.
  if (ik) c.payerIk = handoverPanelText(ik);
  Patient p;
  p.firstName = handoverPanelText(first);
  p.lastName = handoverPanelText("Muster");
  p.insuranceNumber = handoverPanelText("A123456789");
  c.patient = p;
  c.positions = {{handoverPanelText("X0501"), handoverPanelText("KG"), {DateTime::local(2026, 2, 2), DateTime::local(2026, 2, 9)}, 2500, 0}};
  c.coPaymentDueCents = 1000;
  return c;
}

// Payers with an IK all share one office and so one card; a payer without one keeps a destination
// made from its own key and name. That is why the first test finds a paper: card and an insurer:
// card.
QCoro::Task<GkvPaperRoutingResult> handoverPanelRoutes(QList<BillingPayerKey> records) {
  GkvPaperRoutingResult r;
  for (const BillingPayerKey& k : records)
    r.destinations.insert(k.key, k.ik ? GkvPaperDestination{handoverPanelText("paper:109900001"), handoverPanelText("109900001"), std::nullopt, handoverPanelText("Annahme Nord")}
                                      : gkvPaperDestination(k.key, k.name, std::nullopt, std::nullopt));
  co_return r;
}

struct PanelRig {
  QList<GkvBillingCandidate> candidates;
  bool fail = false;
  int loads = 0;
  // Callbacks the recount wanted to run later. The delay is ignored, so no test has to wait for
  // real time.
  QList<std::function<void()>> timers;
  GkvBundleRecount* recount = nullptr;
  GkvBundleHandoverPanel* panel = nullptr;

  QCoro::Task<QList<GkvBillingCandidate>> load() {
    ++loads;
    if (fail) throw std::runtime_error("gesperrt");
    const QList<GkvBillingCandidate> given = candidates;
    co_return given;
  }
  void make() {
    GkvBundleRecount::Sources rs;
    rs.load = [this] { return load(); };
    rs.currentOffice = [] { return std::optional<Office>(Office{}); };
    rs.startTimer = [this](int, std::function<void()> then) { timers << then; };
    recount = new GkvBundleRecount(rs);
    GkvBundleHandoverViewModel::Sources ms;
    ms.loadDestinations = [](Office, QList<BillingPayerKey> records) { return handoverPanelRoutes(records); };
    ms.now = [] { return DateTime::local(2026, 3, 1); };
    Office office;
    office.id = 1;
    // The office is captured by value because the local one is gone when make returns, while the
    // panel keeps asking.
    panel = new GkvBundleHandoverPanel(new GkvBundleHandoverViewModel(ms), recount, [office] { return std::optional<Office>(office); });
    // Ties the recount's life to the panel, so that deleting the panel is enough to free both.
    recount->setParent(panel);
    panel->resize(900, 1000);
  }
  void recountNow() {
    recount->scheduleGkvRecount();
    // Works on a copy and empties the list first. A callback that schedules again appends to
    // timers, which would disturb a loop over the list itself; such a new timer waits for the next
    // recountNow.
    const auto due = timers;
    timers.clear();
    for (const auto& t : due) t();
    drainHandoverPanel();
  }
};

TEST(GkvBundleHandoverPanelTest, ShowsTheOfficeCardsWithTheirActionsAndRetriesAFailedCount) {
  ui::applyTheme(*qApp);
  PanelRig rig;
  rig.candidates = {handoverPanelCandidate(1, "AOK Nord", "101", "Anna"), handoverPanelCandidate(2, "BKK Nord", "102", "Ben"), handoverPanelCandidate(3, "Kleine Kasse", nullptr, "Cleo")};
  GkvBillingCandidate handed = handoverPanelCandidate(4, "AOK Nord", "101", "Dora");
  // Dora is already handed over, so she belongs behind the toggle and her undo button, named after
  // id 4, exists only once that part is open.
  handed.prescription.gkvBundleHandedOverAt = DateTime::local(2026, 2, 20);
  rig.candidates << handed;
  rig.make();
  rig.recountNow();
  rig.panel->show();
  drainHandoverPanel();
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-handover-paper:109900001")));
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-handover-insurer:kleine kasse")));
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-share-paper:109900001")));
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-handed-over-toggle")));
  EXPECT_FALSE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-undo-4")));
  rig.panel->model()->toggleHandedOver();
  drainHandoverPanel();
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-undo-4")));
  // Without the variable nothing is written; the checks are the same either way.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    rig.panel->grab().save(QString::fromLocal8Bit(dir) + handoverPanelText("/kassen-buendelung.png"));

  // From here the count throws, and the retry element has to appear; after the click and a good
  // count it has to be gone again, with the cards back.
  rig.fail = true;
  rig.recountNow();
  QWidget* retry = rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-retry"));
  ASSERT_TRUE(retry);
  rig.fail = false;
  const int loads = rig.loads;
  ui::AppButton* button = qobject_cast<ui::AppButton*>(retry);
  // The name may sit on the button itself or on a widget around it; both are accepted.
  if (!button) button = retry->findChild<ui::AppButton*>();
  ASSERT_TRUE(button);
  button->click();
  rig.recountNow();
  EXPECT_GT(rig.loads, loads);
  EXPECT_FALSE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-retry")));
  EXPECT_TRUE(rig.panel->findChild<QWidget*>(handoverPanelText("gkv-bundle-handover-paper:109900001")));
  // The panel has no parent widget, so the test frees it.
  delete rig.panel;
}

TEST(GkvBundleHandoverPanelTest, AnOfficeCardOffersThePrescriptionListToSaveOrToPrintForTheBillingCentre) {
  ui::applyTheme(*qApp);
  PanelRig rig;
  rig.candidates = {handoverPanelCandidate(1, "AOK Nord", "101", "Anna")};
  rig.make();
  rig.recountNow();
  rig.panel->show();
  drainHandoverPanel();
  // Searched by type as well as by name, since the menu's content can only be read through
  // ShareMenuButton.
  auto* share = rig.panel->findChild<ui::ShareMenuButton*>(handoverPanelText("gkv-bundle-share-paper:109900001"));
  ASSERT_TRUE(share);
  const ui::ShareMenu& menu = share->menu();
  EXPECT_EQ(menu.shownLabel(), handoverPanelText("Senden / Drucken"));
  EXPECT_FALSE(menu.busy());
  ASSERT_EQ(menu.sections().size(), 1);
  EXPECT_EQ(menu.sections()[0].title, handoverPanelText("Rezeptliste"));
  struct Entry {
    const char* label;
    const char* subtitle;
  };
  const QList<Entry> wanted{{"Herunterladen", "Als PDF speichern"},
                            {"Drucken", "Zum Mitschicken an das Abrechnungszentrum"}};
  const QList<ui::ShareMenuAction> actions = menu.sections()[0].actions;
  // Has to hold before the loop, which uses the same index in both lists. Order counts too: saving
  // comes before printing.
  ASSERT_EQ(actions.size(), wanted.size());
  for (int i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(actions[i].label, handoverPanelText(wanted[i].label));
    EXPECT_EQ(actions[i].subtitle, handoverPanelText(wanted[i].subtitle));
    // Names the entry in the failure message, as the loop runs the same check for both.
    EXPECT_TRUE(actions[i].enabled()) << wanted[i].label;
  }
  delete rig.panel;
}

}  // namespace
}  // namespace tolvane
