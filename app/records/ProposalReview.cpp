/*
 * Keeps the state of a review panel in which proposed changes are taken over or rejected, one by
 * one or all together. Field rows are decided by key, and once none is open the review status of
 * each proposal is written; complaint cards collect decisions per item and are sent when complete.
 * The actions are coroutines that share one busy flag, so an action started while another is
 * suspended does nothing. The free functions at the end make the labels.
 */
#include "records/ProposalReview.h"

#include <algorithm>

namespace tolvane::records {

namespace {

// Marks the panel busy for one action; a second action meanwhile is refused.
class BusyScope {
 public:
  // owns_ takes the flag's old value before the body sets it; that is how a second scope learns
  // that it came too late.
  explicit BusyScope(bool& flag) : flag_(flag), owns_(!flag) {
    if (owns_) flag_ = true;
  }
  // A refused scope leaves the flag alone, otherwise it would end the busy state of the action
  // still running.
  ~BusyScope() {
    if (owns_) flag_ = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool owns() const { return owns_; }

 private:
  bool& flag_;
  bool owns_;
};

QSet<qint64> idSet(const QList<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

}  // namespace

void ProposalReviewModel::configure(const QList<ReviewFieldRow>& rows, const QList<qint64>& proposalIds,
                                    const QList<QPair<qint64, int>>& complaintProposals) {
  const bool first = rows_.isEmpty() && proposalIds_.isEmpty() && decisions_.isEmpty();
  // Compared as sets, so the same proposals in another order keep their rows and decisions. New
  // rows for unchanged ids are not taken over; a changed set of ids starts the field review
  // afresh.
  if (first || idSet(proposalIds) != idSet(proposalIds_)) {
    rows_ = rows;
    decisions_.clear();
    statusesFinalized_ = false;
  }
  proposalIds_ = proposalIds;
  // Each card keeps its decisions while the list around it changes.
  QList<ComplaintCardState> cards;
  // Cards are matched by proposal id: known ones keep their decisions and take the new item count,
  // new ones start undecided, and those no longer listed drop out.
  for (const auto& proposal : complaintProposals) {
    const qint64 id = proposal.first;
    const int count = proposal.second;
    const auto kept = std::find_if(cards_.begin(), cards_.end(), [id](const ComplaintCardState& c) { return c.proposalId == id; });
    ComplaintCardState card = kept != cards_.end() ? *kept : ComplaintCardState{id, count, {}, {}, false};
    card.itemCount = count;
    cards << card;
  }
  cards_ = cards;
}

QList<ReviewFieldRow> ProposalReviewModel::openRows() const {
  QList<ReviewFieldRow> open;
  for (const ReviewFieldRow& row : rows_)
    if (!decisions_.contains(row.key)) open << row;
  return open;
}

// The key is taken by value because the coroutine can outlive the caller's string. A rejection
// calls no source by itself; it shows in the final status as a missing key.
QCoro::Task<void> ProposalReviewModel::decideRow(QString key, bool takeOver) {
  const BusyScope scope(busy_);
  if (!scope.owns() || decisions_.contains(key)) co_return;
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&key](const ReviewFieldRow& r) { return r.key == key; });
  if (row == rows_.end()) co_return;
  if (takeOver) {
    QCoro::Task<bool> applying = sources_.applyField(row->proposalId, key);
    const bool applied = co_await std::move(applying);
    // Nothing is recorded after a failure, so the row stays open and can be decided again.
    if (!applied || !onScreen()) co_return;
  }
  decisions_.insert(key, takeOver);
  if (decisions_.size() >= rows_.size() && !statusesFinalized_) {
    statusesFinalized_ = true;
    QCoro::Task<void> writing = finalizeReviewStatuses();
    co_await std::move(writing);
  }
}

// Makes one call per proposal, with the keys taken over. If "a" is accepted and "b" rejected for
// proposal 4, it receives {"a"}; a proposal with everything rejected receives an empty set.
QCoro::Task<void> ProposalReviewModel::finalizeReviewStatuses() {
  for (const qint64 id : proposalIds_) {
    QSet<QString> takenOver;
    for (const ReviewFieldRow& row : rows_)
      if (row.proposalId == id && decisions_.value(row.key, false)) takenOver.insert(row.key);
    QCoro::Task<void> writing = sources_.setReviewStatus(id, takenOver);
    co_await std::move(writing);
  }
}

QCoro::Task<void> ProposalReviewModel::acceptAll() {
  const BusyScope scope(busy_);
  if (!scope.owns()) co_return;
  // A copy of the rows still open, so earlier rejections stand. If a field fails midway, those
  // before it remain decided and the next attempt goes on with the rest.
  const QList<ReviewFieldRow> open = openRows();
  for (const ReviewFieldRow& row : open) {
    QCoro::Task<bool> applying = sources_.applyField(row.proposalId, row.key);
    const bool applied = co_await std::move(applying);
    if (!applied) co_return;  // the field showed its own error
    if (!onScreen()) co_return;
    decisions_.insert(row.key, true);
  }
  if (!statusesFinalized_) {
    statusesFinalized_ = true;
    QCoro::Task<void> writing = finalizeReviewStatuses();
    co_await std::move(writing);
  }
  for (ComplaintCardState& card : cards_) {
    if (card.submitted) continue;
    // Items the user rejected in the card stay rejected.
    QSet<int> accepted;
    // Undecided items count as accepted here: 4 items with item 1 rejected give {0, 2, 3}.
    for (int i = 0; i < card.itemCount; ++i)
      if (!card.rejected.contains(i)) accepted.insert(i);
    card.accepted = accepted;
    card.submitted = true;
    const qint64 id = card.proposalId;
    QCoro::Task<void> taking = sources_.acceptComplaintItems(id, accepted);
    co_await std::move(taking);
  }
  if (onScreen() && sources_.info) sources_.info(QStringLiteral("Alle Änderungswünsche übernommen."));
}

// Records no decision in the model itself; the whole rejection is left to the source.
QCoro::Task<void> ProposalReviewModel::rejectAll() {
  const BusyScope scope(busy_);
  if (!scope.owns() || !sources_.rejectAll) co_return;
  QCoro::Task<void> rejecting = sources_.rejectAll();
  co_await std::move(rejecting);
}

QCoro::Task<void> ProposalReviewModel::decideItem(qint64 proposalId, int index, bool takeOver) {
  const BusyScope scope(busy_);
  if (!scope.owns()) co_return;
  const auto card = std::find_if(cards_.begin(), cards_.end(),
                                 [proposalId](const ComplaintCardState& c) { return c.proposalId == proposalId; });
  // A decided item cannot be changed, and a submitted card takes no more decisions, so it is not
  // sent twice.
  if (card == cards_.end() || card->submitted || index < 0 || index >= card->itemCount || card->decided(index))
    co_return;
  (takeOver ? card->accepted : card->rejected).insert(index);
  // Until the card is complete, decisions stay local; after that the accepted indexes are sent in
  // one call.
  if (!card->complete()) co_return;
  card->submitted = true;
  const QSet<int> accepted = card->accepted;
  QCoro::Task<void> taking = sources_.acceptComplaintItems(proposalId, accepted);
  co_await std::move(taking);
}

// Each division rounds down: 7199 seconds are 119 minutes and so "vor 1 Stunde". A moment in the
// future gives a negative difference and reads "gerade eben".
QString relativeTimeLabel(const DateTime& moment, const DateTime& now) {
  const qint64 seconds = (now.microsecondsSinceEpoch() - moment.microsecondsSinceEpoch()) / 1000000;
  if (seconds < 60) return QStringLiteral("gerade eben");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QStringLiteral("vor %1 Min.").arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24) return QStringLiteral("vor %1 %2").arg(hours).arg(hours == 1 ? QStringLiteral("Stunde") : QStringLiteral("Stunden"));
  const qint64 days = hours / 24;
  return QStringLiteral("vor %1 %2").arg(days).arg(days == 1 ? QStringLiteral("Tag") : QStringLiteral("Tagen"));
}

// The first text rejects, the second accepts; a width of 419 gets the short pair, 420 the long
// one.
QPair<QString, QString> reviewButtonTexts(int width) {
  if (width < 420) return {QStringLiteral("Ablehnen"), QStringLiteral("Übernehmen")};
  return {QStringLiteral("Alle ablehnen"), QStringLiteral("Alle übernehmen")};
}

}  // namespace tolvane::records
