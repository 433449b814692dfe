#pragma once
// The panel "Änderungswünsche" on the patient's master data: one row per
// proposed field change with its take-over and reject actions, one card
// per complaint proposal with its items, and "Alle ablehnen" / "Alle
// übernehmen". The decisions are the review model's; the writes are the
// patient page's operations, handed in with the inputs. When nothing is
// left the panel fades out and folds away. UI thread only.

#include "records/ProposalReview.h"
#include "shell/PatientRecordViews.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvane::records {

// The rows of the panel from the page's proposed changes.
QList<ReviewFieldRow> reviewRowsOf(const QList<shell::ProposedFieldRow>& rows);
// The latest `signed_at` over both lists; none when both are empty.
std::optional<DateTime> latestSignedAt(const QList<PatientSignature>& proposals,
                                       const QList<PatientSignature>& complaintProposals);
// The complaint items of a proposal (its "complaints" list; empty otherwise).
Json complaintItemsOf(const PatientSignature& proposal);
// The lines of one complaint item: its description (or "Beschwerde " and
// its number from 1), then "Dauer: …", "Schmerzstärke: n/10" and the pain
// characters when given.
QStringList complaintItemLines(const Json& item, int index);

class ProposalReviewPanel : public shell::ProposalReviewView {
  Q_OBJECT
 public:
  explicit ProposalReviewPanel(QWidget* parent = nullptr);
  ~ProposalReviewPanel() override;

  void setInputs(shell::ProposalReviewInputs inputs) override;
  const ProposalReviewModel& model() const { return *model_; }

  enum class Display { hidden, shown, fadingOut, collapsed };
  Display display() const { return display_; }
  // The texts of the open rows, the item lines of the open complaint items
  // and the two buttons, as shown.
  QStringList shownRowLabels() const;
  QStringList shownItemLines() const;
  QPair<QString, QString> buttonTexts() const;

  void decideRow(const QString& key, bool takeOver);
  void decideItem(qint64 proposalId, int index, bool takeOver);
  void acceptAll();
  void rejectAll();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void startFadeOut();
  void collapse();
  void run(QCoro::Task<void> task);
  const PatientSignature* questionnaire(qint64 id) const;
  const PatientSignature* complaintProposal(qint64 id) const;

  std::shared_ptr<ProposalReviewModel> model_;
  shell::ProposalReviewInputs inputs_;
  // What was shown last, so that a panel emptied from outside keeps its
  // content while it fades out.
  shell::ProposalReviewInputs lastShown_;
  Display display_ = Display::hidden;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QWidget> content_;
  // Gone with the content they belong to (a collapse deletes it).
  QPointer<QPushButton> rejectButton_;
  QPointer<QPushButton> acceptButton_;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  int running_ = 0;
};

}  // namespace tolvane::records
