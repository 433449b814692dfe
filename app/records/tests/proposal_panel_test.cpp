// The panel "Änderungswünsche" as the patient page hosts it: the rows and
// complaint items it shows, the writes its buttons hand to the page with
// the proposals themselves, the button texts at its width, and how it goes
// once nothing is left.
#include "records/ProposalReviewPanel.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// Each proposal belongs to patient 7 and, unless a test passes its own time, carries the same
// signing time, so the tests tell proposals apart by id alone.
PatientSignature proposal(qint64 id, Json data, DateTime signedAt = DateTime::utc(2025, 3, 7, 9, 0)) {
  PatientSignature s;
  s.id = id;
  s.patientId = 7;
  s.proposedData = std::move(data);
  s.signedAt = signedAt;
  return s;
}

// Stands in for the patient page and records what the panel hands over. The callbacks capture this
// object's address, so a Page has to outlive the panel that holds them; the tests declare it
// before the panel, which makes it the last to be destroyed.
struct Page {
  QStringList applied;
  QList<QPair<qint64, QSet<QString>>> statuses;
  QList<QPair<qint64, QSet<int>>> items;
  QStringList infos;

  shell::ProposalReviewInputs inputs(QList<shell::ProposedFieldRow> rows, QList<PatientSignature> proposals,
                                     QList<PatientSignature> complaints = {}) {
    shell::ProposalReviewInputs in;
    in.rows = std::move(rows);
    in.proposals = std::move(proposals);
    in.complaintProposals = std::move(complaints);
    in.patientName = QStringLiteral("Eva Meier");
    // Reports success for every field, so no take-over fails in these tests. The entry joins the
    // proposal's id and the key, as in "1:phone_number", which shows that the row's own proposal
    // came along; a proposal without an id would be recorded as 0.
    in.applyField = [this](PatientSignature p, QString key) -> QCoro::Task<bool> {
      applied << QStringLiteral("%1:%2").arg(p.id.value_or(0)).arg(key);
      co_return true;
    };
    in.setReviewStatus = [this](PatientSignature p, QSet<QString> keys) -> QCoro::Task<void> {
      statuses << qMakePair(p.id.value_or(0), keys);
      co_return;
    };
    in.acceptComplaintItems = [this](PatientSignature p, QSet<int> accepted) -> QCoro::Task<void> {
      items << qMakePair(p.id.value_or(0), accepted);
      co_return;
    };
    // Leaves no trace in Page, unlike its neighbours, so a test that wants to observe a rejection
    // of everything has to add a record here first.
    in.rejectAll = []() -> QCoro::Task<void> { co_return; };
    in.info = [this](QString text) { infos << text; };
    return in;
  }
};

// The last argument ties the row to a proposal: it has to equal the id of one handed over in the
// same inputs. Labels are read as UTF-8 because they may hold umlauts, while keys are plain ASCII.
shell::ProposedFieldRow fieldRow(const char* key, const char* label, qint64 proposal) {
  return shell::ProposedFieldRow{QString::fromLatin1(key), QString::fromUtf8(label), QStringLiteral("neu"),
                                 QStringLiteral("–"), proposal};
}

// The panel's actions end in coroutines, so the tests run the event loop a few rounds before
// reading Page; queued work, and work queued by that in turn, gets its chance to run.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(ProposalPanel, TakesOverARowWithItsOwnProposalAndWritesTheStatusesOnceAllAreDecided) {
  Page page;
  ProposalReviewPanel panel;
  panel.resize(600, 400);
  const PatientSignature first = proposal(1, Json{{"phone_number", "0301"}});
  const PatientSignature second = proposal(2, Json{{"city", "Köln"}});
  // One row for each proposal, so that deciding the first row leaves the second proposal undecided
  // and the moment of the status write can be seen.
  panel.setInputs(page.inputs({fieldRow("phone_number", "Telefon", 1), fieldRow("city", "Ort", 2)}, {first, second}));
  EXPECT_EQ(panel.display(), ProposalReviewPanel::Display::shown);
  EXPECT_EQ(panel.shownRowLabels(), (QStringList{"Telefon", "Ort"}));
  panel.decideRow(QStringLiteral("phone_number"), true);
  settle();
  EXPECT_EQ(page.applied, QStringList{QStringLiteral("1:phone_number")});
  EXPECT_EQ(panel.shownRowLabels(), QStringList{QStringLiteral("Ort")});
  EXPECT_TRUE(page.statuses.isEmpty()) << "nothing is written before the last row is decided";
  panel.decideRow(QStringLiteral("city"), false);
  settle();
  ASSERT_EQ(page.statuses.size(), 2);
  EXPECT_EQ(page.statuses[0], qMakePair(qint64(1), QSet<QString>{QStringLiteral("phone_number")}));
  // A proposal whose only row was refused is still written, with an empty set: the set names the
  // accepted keys, and a rejection shows as a key missing from it.
  EXPECT_EQ(page.statuses[1], qMakePair(qint64(2), QSet<QString>{}));
  EXPECT_EQ(panel.model().badgeCount(), 2) << "the badge counts decided rows until the rows are rebuilt";
}

TEST(ProposalPanel, ShowsTheComplaintItemsAndSubmitsACardOnceWithWhatWasTakenOver) {
  Page page;
  ProposalReviewPanel panel;
  panel.resize(600, 400);
  // The second item has an empty description, so its line falls back to a numbered name counted
  // from one: index 1 becomes "Beschwerde 2". Parts with no value, such as duration or pain level,
  // leave no gap in the line.
  const PatientSignature complaints = proposal(
      5, Json{{"complaints", Json::array({Json{{"description", "Rücken"}, {"duration", "1–4 Wochen"}, {"pain_level", 6},
                                               {"pain_character", {"stechend", "dumpf"}}},
                                          Json{{"description", ""}}})}});
  panel.setInputs(page.inputs({}, {}, {complaints}));
  EXPECT_EQ(panel.shownItemLines(),
            (QStringList{"Rücken · Dauer: 1–4 Wochen · Schmerzstärke: 6/10 · stechend, dumpf", "Beschwerde 2"}));
  // The arguments are the proposal's id and the item's index from zero. Item 1 is decided while
  // item 0 is still open, so the card is incomplete and nothing may be submitted yet.
  panel.decideItem(5, 1, false);
  settle();
  EXPECT_TRUE(page.items.isEmpty());
  panel.decideItem(5, 0, true);
  settle();
  ASSERT_EQ(page.items.size(), 1);
  // The set holds the indexes taken over, so the refused item 1 is absent and {0} remains.
  EXPECT_EQ(page.items[0], qMakePair(qint64(5), QSet<int>{0}));
  panel.decideItem(5, 0, true);
  settle();
  EXPECT_EQ(page.items.size(), 1) << "a card submits once";
}

TEST(ProposalPanel, NamesItsButtonsByWidthAndGoesWhenNothingIsLeft) {
  Page page;
  ProposalReviewPanel never;
  never.setInputs(page.inputs({}, {}));
  EXPECT_EQ(never.display(), ProposalReviewPanel::Display::hidden);
  EXPECT_EQ(never.maximumHeight(), 0) << "a panel that never showed content takes no space";

  ProposalReviewPanel panel;
  const PatientSignature p = proposal(1, Json{{"email", "a@b.de"}});
  panel.setInputs(page.inputs({fieldRow("email", "E-Mail", 1)}, {p}));
  // 420 is the narrowest width with the long texts; the resize to 419 further down crosses the
  // limit by a single pixel.
  panel.resize(420, 300);
  panel.show();  // a hidden widget hears of its size only when shown
  EXPECT_EQ(panel.buttonTexts(), qMakePair(QStringLiteral("Alle ablehnen"), QStringLiteral("Alle übernehmen")));
  auto* acceptButton = panel.findChild<QPushButton*>(QStringLiteral("acceptAll"));
  auto* rejectButton = panel.findChild<QPushButton*>(QStringLiteral("rejectAll"));
  ASSERT_TRUE(acceptButton && rejectButton) << "both buttons stand at the bottom";
  EXPECT_EQ(acceptButton->text(), QStringLiteral("Alle übernehmen"));
  // The panel is visible by now, so the new size reaches it at once and the button's text can be
  // checked without running the event loop.
  panel.resize(419, 300);
  EXPECT_EQ(panel.buttonTexts(), qMakePair(QStringLiteral("Ablehnen"), QStringLiteral("Übernehmen")));
  EXPECT_EQ(acceptButton->text(), QStringLiteral("Übernehmen")) << "the texts follow the width";
  panel.setInputs(page.inputs({}, {}));
  // A panel that has shown content passes through fadingOut instead of going straight to hidden.
  // The state is read right after the call, before the event loop could move the fade on.
  EXPECT_EQ(panel.display(), ProposalReviewPanel::Display::fadingOut);
  EXPECT_EQ(panel.shownRowLabels(), QStringList{QStringLiteral("E-Mail")}) << "the last content stays while it fades";
}

TEST(ProposalPanel, AcceptAllTakesOverEveryRowThenTheComplaints) {
  Page page;
  ProposalReviewPanel panel;
  const PatientSignature fields = proposal(1, Json{{"email", "a@b.de"}, {"city", "Köln"}});
  const PatientSignature complaints = proposal(4, Json{{"complaints", Json::array({Json{{"description", "Knie"}}})}});
  panel.setInputs(page.inputs({fieldRow("email", "E-Mail", 1), fieldRow("city", "Ort", 1)}, {fields}, {complaints}));
  panel.acceptAll();
  settle();
  EXPECT_EQ(page.applied, (QStringList{"1:email", "1:city"}));
  ASSERT_EQ(page.statuses.size(), 1);
  // Both rows come from proposal 1, so a single status write carries both keys, not one write per
  // row.
  EXPECT_EQ(page.statuses[0].second, (QSet<QString>{"email", "city"}));
  ASSERT_EQ(page.items.size(), 1);
  // The complaint was never decided by hand; accepting everything counts its open item 0 as taken
  // over.
  EXPECT_EQ(page.items[0], qMakePair(qint64(4), QSet<int>{0}));
  EXPECT_EQ(page.infos, QStringList{QStringLiteral("Alle Änderungswünsche übernommen.")});
}

}  // namespace
}  // namespace tolvane::records
