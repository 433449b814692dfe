#pragma once
// The decisions of the review panel "Änderungswünsche", without a screen:
// the rows of proposed field changes (one per field, built by the patient
// page), which rows were taken over or rejected, the one moment the review
// statuses are written, the complaint cards' item decisions, and "Alle
// übernehmen". The writes themselves are the patient page's operations,
// handed in as sources.
//
// Differences from a plain reading of the workflow, each on purpose:
// - while one write runs the panel is busy and refuses a second action
//   (two clicks would otherwise apply or create twice);
// - "Alle übernehmen" takes over the complaint items a card has not
//   rejected, never those the user rejected before.

#include "core/DateTime.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace tolvane::records {

// One proposed field change, as the panel shows it.
struct ReviewFieldRow {
  QString key;
  QString label;
  QString proposedValue;
  QString currentValue;  // "–" when the patient has none
  qint64 proposalId = 0;
  bool operator==(const ReviewFieldRow&) const = default;
};

// A complaint proposal's card: its item count and what was decided.
struct ComplaintCardState {
  qint64 proposalId = 0;
  int itemCount = 0;
  QSet<int> accepted;
  QSet<int> rejected;
  bool submitted = false;
  bool decided(int index) const { return accepted.contains(index) || rejected.contains(index); }
  bool complete() const { return accepted.size() + rejected.size() >= itemCount; }
};

struct ProposalReviewSources {
  // True when the field is on the patient.
  std::function<QCoro::Task<bool>(qint64 proposalId, QString key)> applyField;
  // "accepted" with taken-over keys, else "rejected".
  std::function<QCoro::Task<void>(qint64 proposalId, QSet<QString> takenOver)> setReviewStatus;
  // The taken-over items become complaints; the proposal is decided.
  std::function<QCoro::Task<void>(qint64 proposalId, QSet<int> accepted)> acceptComplaintItems;
  std::function<QCoro::Task<void>()> rejectAll;
  std::function<void(QString)> info;
  // False once the panel left the screen.
  std::function<bool()> onScreen;
};

class ProposalReviewModel {
 public:
  explicit ProposalReviewModel(ProposalReviewSources sources) : sources_(std::move(sources)) {}

  // A new configuration: rows are rebuilt (decisions cleared) only when the
  // set of questionnaire proposals differs from the one the rows came from.
  void configure(const QList<ReviewFieldRow>& rows, const QList<qint64>& proposalIds,
                 const QList<QPair<qint64, int>>& complaintProposals);

  const QList<ReviewFieldRow>& rows() const { return rows_; }
  QList<ReviewFieldRow> openRows() const;
  const QMap<QString, bool>& decisions() const { return decisions_; }
  bool statusesFinalized() const { return statusesFinalized_; }
  bool busy() const { return busy_; }
  // Rows built (decided or not) plus complaint proposals.
  int badgeCount() const { return int(rows_.size() + cards_.size()); }
  const QList<ComplaintCardState>& cards() const { return cards_; }

  QCoro::Task<void> decideRow(QString key, bool takeOver);
  QCoro::Task<void> acceptAll();
  QCoro::Task<void> rejectAll();
  QCoro::Task<void> decideItem(qint64 proposalId, int index, bool takeOver);

 private:
  QCoro::Task<void> finalizeReviewStatuses();
  bool onScreen() const { return !sources_.onScreen || sources_.onScreen(); }

  ProposalReviewSources sources_;
  QList<ReviewFieldRow> rows_;
  QList<qint64> proposalIds_;
  QMap<QString, bool> decisions_;
  QList<ComplaintCardState> cards_;
  bool statusesFinalized_ = false;
  bool busy_ = false;
};

// "gerade eben", "vor 5 Min.", "vor 1 Stunde", "vor 3 Tagen" for the time
// between moment and now (whole units; a future moment is "gerade eben").
QString relativeTimeLabel(const DateTime& moment, const DateTime& now = DateTime::now());
// The two buttons' texts at a panel width.
QPair<QString, QString> reviewButtonTexts(int width);

}  // namespace tolvane::records
