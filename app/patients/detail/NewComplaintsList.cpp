/*
 * Lets the user decide on proposed complaints one by one and submits the accepted ones together.
 * refresh loads the first pending proposal and rebuilds the rows still undecided, at construction
 * and on each change of the view model. accept and reject put an index into a set and call decide,
 * which submits when the two sets together hold as many entries as there are complaints, then
 * refreshes.
 */
#include "patients/detail/NewComplaintsList.h"

#include "patients/PatientPageSupport.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/Launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::patients {

NewComplaintsList::NewComplaintsList(PatientDetailViewModel& viewModel, Submit submit, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), submit_(std::move(submit)) {
  setObjectName(QStringLiteral("newComplaints"));
  if (!submit_) {
    submit_ = [this](const PatientSignature& proposal, QList<int> accepted) {
      ui::launch(viewModel_.acceptComplaintItems(proposal, QSet<int>(accepted.begin(), accepted.end())), this);
    };
  }
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  box_ = new QWidget(this);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(6);
  col->addWidget(box_);
  refresh();
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

QStringList NewComplaintsList::shownLines() const {
  QStringList out;
  for (int i = 0; i < complaints_.size(); ++i)
    if (!accepted_.contains(i) && !rejected_.contains(i)) out << complaintLine(complaints_[i]);
  return out;
}

void NewComplaintsList::accept(int index) {
  accepted_.insert(index);
  decide();
}

void NewComplaintsList::reject(int index) {
  rejected_.insert(index);
  decide();
}

void NewComplaintsList::decide() {
  if (!submitted_ && proposal_ && accepted_.size() + rejected_.size() >= complaints_.size()) {
    // Must be set before submit_ runs: from here on refresh leaves proposal_ and complaints_
    // alone, so a change signalled during the submission cannot reset the proposal that submit_
    // holds by reference.
    submitted_ = true;
    QList<int> accepted(accepted_.begin(), accepted_.end());
    // A QSet has no fixed order; accepting 2 and then 0 hands over [0, 2].
    std::sort(accepted.begin(), accepted.end());
    submit_(*proposal_, accepted);
  }
  refresh();
}

void NewComplaintsList::refresh() {
  const auto& pending = viewModel_.state().pendingComplaintProposals;
  if (!submitted_) {
    proposal_.reset();
    complaints_.clear();
    if (!pending.isEmpty()) {
      proposal_ = pending.first();
      // Proposal data that is absent or not an object gives an empty list, and the widget then
      // hides itself.
      const Json data = proposal_->proposedData.value_or(Json::object());
      const Json list = data.is_object() ? data.value("complaints", Json::array()) : Json::array();
      if (list.is_array())
        for (const Json& e : list) complaints_.append(e);
    }
  }
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The click being handled may come from a button in this very row, so the row leaves the
      // view now and is deleted later by the event loop. Its layout item does not own the widget
      // and is deleted separately.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  const QStringList lines = shownLines();
  setVisible(!complaints_.isEmpty() && !lines.isEmpty());
  if (lines.isEmpty()) return;
  auto* heading = new QLabel(QStringLiteral("Neue Beschwerden aus der Anamnese"));
  heading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); font-weight: 600;"));
  rows_->addWidget(heading);
  for (int i = 0; i < complaints_.size(); ++i) {
    if (accepted_.contains(i) || rejected_.contains(i)) continue;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(complaintLine(complaints_[i]), row);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white;"));
    line->addWidget(text, 1);
    auto* take = new QPushButton(QStringLiteral("Übernehmen"), row);
    take->setObjectName(QStringLiteral("acceptComplaint%1").arg(i));
    auto* drop = new QPushButton(QStringLiteral("Verwerfen"), row);
    drop->setObjectName(QStringLiteral("rejectComplaint%1").arg(i));
    // i is the position in complaints_, not the row on screen: once entry 0 is decided, the first
    // visible row still acts on entry 1.
    connect(take, &QPushButton::clicked, this, [this, i] { accept(i); });
    connect(drop, &QPushButton::clicked, this, [this, i] { reject(i); });
    line->addWidget(take);
    line->addWidget(drop);
    rows_->addWidget(row);
  }
}

}  // namespace tolvane::patients
