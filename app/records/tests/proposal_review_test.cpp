// The review panel's decisions: rows decided one by one, the statuses
// written once, "Alle übernehmen" stopping at the first failed field and
// keeping the items a card rejected, the busy guard, the complaint cards,
// and the relative time and button texts.

#include "records/ProposalReview.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// The key doubles as the label. Rows are compared whole in the checks, so building the expected
// row with the same helper and arguments gives an equal one.
ReviewFieldRow row(const char* key, qint64 proposal) {
  return ReviewFieldRow{QString::fromLatin1(key), QString::fromLatin1(key), QStringLiteral("neu"), QStringLiteral("–"),
                        proposal};
}

// Records the model's writes and steers how they turn out. The callbacks read failing, slow and
// onScreen through this object at the time of each call, so a test can change them after the model
// is built; the object has to outlive the model.
struct Writes {
  QSet<QString> failing;  // fields whose application fails
  bool slow = false;
  QStringList applied;
  QList<QPair<qint64, QSet<QString>>> statuses;
  QList<QPair<qint64, QSet<int>>> complaintItems;
  QStringList infos;
  int rejectAlls = 0;
  bool onScreen = true;

  ProposalReviewSources sources() {
    ProposalReviewSources s;
    s.applyField = [this](qint64, QString key) -> QCoro::Task<bool> {
      // The pause suspends the coroutine in the middle of a write, which is what lets a test start
      // a second action while the first is unfinished. The timer lives in the coroutine's frame
      // and so survives the suspension.
      if (slow) {
        QTimer t;
        t.setSingleShot(true);
        t.start(50);
        co_await qCoro(t).waitForTimeout();
      }
      // A failing field returns before it is recorded, so applied lists successful writes only.
      if (failing.contains(key)) co_return false;
      applied << key;
      co_return true;
    };
    s.setReviewStatus = [this](qint64 id, QSet<QString> keys) -> QCoro::Task<void> {
      statuses << qMakePair(id, keys);
      co_return;
    };
    s.acceptComplaintItems = [this](qint64 id, QSet<int> items) -> QCoro::Task<void> {
      complaintItems << qMakePair(id, items);
      co_return;
    };
    s.rejectAll = [this]() -> QCoro::Task<void> {
      ++rejectAlls;
      co_return;
    };
    s.info = [this](QString text) { infos << text; };
    s.onScreen = [this] { return onScreen; };
    return s;
  }
};

TEST(ProposalReview, StatusesAreWrittenOnceAfterTheLastRow) {
  Writes w;
  ProposalReviewModel model(w.sources());
  // The arguments are the rows, the ids of all proposals and the complaint cards. Proposal 3 is
  // listed without a row of its own, so only the id list makes its status write possible.
  model.configure({row("street", 1), row("zip", 1), row("email", 2)}, {1, 2, 3}, {});
  QCoro::waitFor(model.decideRow(QStringLiteral("street"), false));
  QCoro::waitFor(model.decideRow(QStringLiteral("email"), true));
  EXPECT_TRUE(w.statuses.isEmpty());  // a rejection writes nothing until the end
  EXPECT_EQ(model.openRows(), (QList<ReviewFieldRow>{row("zip", 1)}));
  EXPECT_EQ(model.badgeCount(), 3);  // decided rows still count
  QCoro::waitFor(model.decideRow(QStringLiteral("zip"), false));
  // Proposal 3 lost all its fields to newer ones: rejected.
  using Status = QPair<qint64, QSet<QString>>;
  // The writes follow the order of the ids passed in, not the order of the decisions (street,
  // email, zip). Proposal 1 had both of its rows refused and gets an empty set.
  EXPECT_EQ(w.statuses, (QList<Status>{{1, {}}, {2, {QStringLiteral("email")}}, {3, {}}}));
  EXPECT_EQ(w.applied, QStringList{QStringLiteral("email")});
  EXPECT_TRUE(model.statusesFinalized());
  // The same proposals again (the patient changed) keep the decisions; a
  // new proposal rebuilds the rows.
  model.configure({row("street", 1), row("zip", 1), row("email", 2)}, {3, 2, 1}, {});
  // The ids are the same three in another order, and the decisions survive: the order of the ids
  // does not make a new set of proposals.
  EXPECT_TRUE(model.openRows().isEmpty());
  model.configure({row("street", 4)}, {4}, {});
  // The key street was refused before under proposal 1, yet it is open again under proposal 4,
  // since a decision does not carry over to another proposal's row.
  EXPECT_EQ(model.openRows().size(), 1);
  EXPECT_FALSE(model.statusesFinalized());
}

TEST(ProposalReview, AFailedTakeOverLeavesTheRowOpen) {
  Writes w;
  w.failing = {QStringLiteral("zip")};
  ProposalReviewModel model(w.sources());
  model.configure({row("zip", 1)}, {1}, {});
  QCoro::waitFor(model.decideRow(QStringLiteral("zip"), true));
  EXPECT_EQ(model.openRows().size(), 1);
  EXPECT_TRUE(w.statuses.isEmpty());
  // Off screen: applied, but no decision recorded.
  w.failing.clear();
  // The field no longer fails at this point, so being off screen is the only thing that can keep
  // the row open.
  w.onScreen = false;
  QCoro::waitFor(model.decideRow(QStringLiteral("zip"), true));
  EXPECT_EQ(model.openRows().size(), 1);
}

TEST(ProposalReview, AcceptAllStopsAtTheFirstFailure) {
  Writes w;
  w.failing = {QStringLiteral("zip")};
  ProposalReviewModel model(w.sources());
  // The failing row stands in the middle: street is applied, zip fails, and email must never be
  // tried. The card, id 9 with two items, shows that the complaints are not reached either.
  model.configure({row("street", 1), row("zip", 1), row("email", 1)}, {1}, {{9, 2}});
  QCoro::waitFor(model.acceptAll());
  EXPECT_EQ(w.applied, QStringList{QStringLiteral("street")});
  // What was applied before the failure keeps its decision, while the row after it has none.
  EXPECT_EQ(model.decisions().value(QStringLiteral("street")), true);
  EXPECT_FALSE(model.decisions().contains(QStringLiteral("email")));
  EXPECT_TRUE(w.statuses.isEmpty());
  EXPECT_TRUE(w.complaintItems.isEmpty());
  EXPECT_TRUE(w.infos.isEmpty());
}

TEST(ProposalReview, AcceptAllKeepsRejectedRowsAndRejectedItems) {
  Writes w;
  ProposalReviewModel model(w.sources());
  // A card is given as its proposal's id and its number of items, so 9 has items 0 to 2 and 10 has
  // only item 0.
  model.configure({row("street", 1), row("email", 2)}, {1, 2}, {{9, 3}, {10, 1}});
  QCoro::waitFor(model.decideRow(QStringLiteral("street"), false));
  QCoro::waitFor(model.decideItem(9, 1, false));
  QCoro::waitFor(model.acceptAll());
  using Status = QPair<qint64, QSet<QString>>;
  EXPECT_EQ(w.statuses, (QList<Status>{{1, {}}, {2, {QStringLiteral("email")}}}));
  using Items = QPair<qint64, QSet<int>>;
  // Item 1 of card 9 was refused beforehand, so {0, 1, 2} shrinks to {0, 2}; card 10 had no
  // decision and is taken over whole.
  EXPECT_EQ(w.complaintItems, (QList<Items>{{9, {0, 2}}, {10, {0}}}));
  EXPECT_EQ(w.infos, QStringList{QStringLiteral("Alle Änderungswünsche übernommen.")});
  // Nothing is submitted twice.
  QCoro::waitFor(model.acceptAll());
  EXPECT_EQ(w.complaintItems.size(), 2);
}

TEST(ProposalReview, ComplaintCardSubmitsOnceAfterItsLastItem) {
  Writes w;
  ProposalReviewModel model(w.sources());
  model.configure({}, {}, {{9, 2}});
  QCoro::waitFor(model.decideItem(9, 0, false));
  EXPECT_TRUE(w.complaintItems.isEmpty());
  QCoro::waitFor(model.decideItem(9, 0, true));  // decided already
  QCoro::waitFor(model.decideItem(9, 1, false));
  QCoro::waitFor(model.decideItem(9, 1, true));
  using Items = QPair<qint64, QSet<int>>;
  // The later attempts to accept items 0 and 1 changed nothing: the first decision on an item
  // stands, and the card went out once, with its last open item.
  EXPECT_EQ(w.complaintItems, (QList<Items>{{9, {}}}));  // all rejected: none taken over
  // The card keeps its state while the list around it changes.
  model.configure({}, {}, {{8, 1}, {9, 2}});
  // Card 9 has moved from index 0 to index 1 behind the new card 8, so its state is found by id
  // and not by position.
  EXPECT_TRUE(model.cards()[1].submitted);
}

TEST(ProposalReview, ASecondActionWhileOneWritesIsRefused) {
  Writes w;
  w.slow = true;
  ProposalReviewModel model(w.sources());
  model.configure({row("street", 1), row("zip", 1)}, {1}, {});
  // The task runs at once up to its first suspension, the pause inside the write of street, so the
  // model is already busy on the next line. It is kept in a variable and awaited only after the
  // other actions were tried.
  QCoro::Task<void> first = model.acceptAll();
  EXPECT_TRUE(model.busy());
  QCoro::waitFor(model.decideRow(QStringLiteral("street"), true));
  QCoro::waitFor(model.rejectAll());
  QCoro::waitFor(std::move(first));
  // Each field appears once; had the second action on street gone through, it would be listed
  // twice.
  EXPECT_EQ(w.applied, (QStringList{QStringLiteral("street"), QStringLiteral("zip")}));
  EXPECT_EQ(w.rejectAlls, 0);
  EXPECT_EQ(w.statuses.size(), 1);
  EXPECT_FALSE(model.busy());
}

TEST(ProposalReview, RelativeTimeLabel) {
  // A fixed time keeps the labels independent of the clock of the machine that runs the test.
  const DateTime now = DateTime::utc(2025, 6, 1, 12);
  struct Case {
    qint64 secondsAgo;
    const char* label;
  };
  // The cases sit on both sides of each limit, and units are cut off, not rounded: 3599 s is 59
  // full minutes, and 23 h 59 min still reads 23 hours. A negative value is a time in the future,
  // which gets the same label as the first minute.
  const Case cases[] = {
      {-30, "gerade eben"},         {59, "gerade eben"},          {60, "vor 1 Min."},
      {3599, "vor 59 Min."},        {3600, "vor 1 Stunde"},       {23 * 3600 + 59 * 60, "vor 23 Stunden"},
      {24 * 3600, "vor 1 Tag"},     {48 * 3600, "vor 2 Tagen"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relativeTimeLabel(now.addSeconds(-c.secondsAgo), now), QString::fromUtf8(c.label)) << c.secondsAgo;
}

TEST(ProposalReview, ButtonTextsByWidth) {
  EXPECT_EQ(reviewButtonTexts(419), qMakePair(QStringLiteral("Ablehnen"), QStringLiteral("Übernehmen")));
  EXPECT_EQ(reviewButtonTexts(420), qMakePair(QStringLiteral("Alle ablehnen"), QStringLiteral("Alle übernehmen")));
}

}  // namespace
}  // namespace tolvane::records
