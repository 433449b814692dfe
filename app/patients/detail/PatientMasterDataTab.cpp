/*
 * Builds the patient page's data tab once, in the constructor: a scroll area holding an optional
 * completeness card, an optional review panel and a masonry grid of section cards. Whether the
 * patient is stored at construction decides which cards exist and how large the top inset is.
 * Afterwards two reactions to the view model's change signal remain here: the review panel is fed
 * again if its content key differs, and the tab order is chained anew. The panel's inputs come
 * from a free function whose callbacks lead back into the view model and do nothing once it is
 * gone.
 */
#include "patients/detail/PatientMasterDataTab.h"

#include "patients/detail/NotesSection.h"
#include "patients/detail/PatientDataCompletenessCard.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientMasterDataSections.h"
#include "patients/detail/PersonSection.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/detail/PatientPageRules.h"
#include "shell/PatientRecordViews.h"
#include "shell/ViewLog.h"
#include "ui/Launch.h"
#include "ui/layout/MasonryLayout.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::patients {

int masonryColumnCount(int width) {
  if (width >= 1100) return 3;
  if (width >= 700) return 2;
  return 1;
}

PatientMasterDataTab::PatientMasterDataTab(PatientDetailViewModel& viewModel, PatientMasterDataTabHooks hooks, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("patientMasterDataTab"));
  // Read once: the set of cards stays as chosen here for the life of the tab.
  const bool stored = viewModel_.state().patient != nullptr;
  topInset_ = stored ? 16 : 36;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(16, topInset_, 16, 16);
  col->setSpacing(16);
  // What is still missing comes first, then what the patient proposed.
  if (stored) col->addWidget(new PatientDataCompletenessCard(viewModel_));
  if (stored && hooks_.createReviewPanel) {
    reviewPanel_ = hooks_.createReviewPanel();
    if (reviewPanel_) {
      col->addWidget(reviewPanel_);
      // Fed once by hand, since the signal connected next only reports later changes. The panel is
      // the connection's context object, so the calls end when it is destroyed.
      feedReviewPanel();
      connect(&viewModel_, &ui::ViewModelBase::changed, reviewPanel_, [this] { feedReviewPanel(); });
    }
  }
  auto* gridBox = new QWidget;
  grid_ = new ui::MasonryLayout(masonryColumnCount, 16, gridBox);
  grid_->addWidget(new PersonSection(viewModel_));
  grid_->addWidget(new PatientContactSection(viewModel_));
  grid_->addWidget(new PatientPreferenceSection(viewModel_));
  grid_->addWidget(new PatientInsuranceSection(viewModel_));
  if (stored) grid_->addWidget(new PatientConsentSection(viewModel_));
  if (stored) grid_->addWidget(new PatientReferralSection(viewModel_));
  grid_->addWidget(new NotesSection(viewModel_));
  if (stored) grid_->addWidget(new PatientAdminSection(viewModel_, hooks_.onDelete));
  // The window test reads the grid's columns from the sections' places.
  for (int i = 0; i < grid_->count(); ++i) shell::noteRootView(grid_->itemAt(i)->widget());
  col->addWidget(gridBox);
  col->addStretch(1);
  scroll->setWidget(inner);
  // Qt runs slots in the order they were connected, so this one, connected after the sections were
  // built, follows any connection they made in their constructors and sees the inputs they have
  // just rebuilt.
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { chainFocus(); });
}

// Without a stored patient the name and the field rows stay empty, as there are no current values
// to compare with; proposals and callbacks are filled in regardless.
shell::ProposalReviewInputs proposalReviewInputs(PatientDetailViewModel& viewModel) {
  shell::ProposalReviewInputs in;
  in.proposals = viewModel.effectiveQuestionnaireProposals();
  in.complaintProposals = viewModel.complaintProposalsWithItems();
  if (const Patient* patient = viewModel.storedPatient()) {
    in.patientName = (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
    for (const ProposedPatientChange& c : proposedPatientChanges(in.proposals, *patient))
      in.rows << shell::ProposedFieldRow{c.key, c.label, c.proposedValue, c.currentValue, c.source.id.value_or(0)};
  }
  // The callbacks may outlive the page's view model, so they hold a guarded pointer and test it at
  // call time.
  QPointer<PatientDetailViewModel> model(&viewModel);
  in.applyField = [model](PatientSignature proposal, QString key) -> QCoro::Task<bool> {
    // The lambda must return a task on this path too. The inner coroutine captures nothing, so it
    // doesn't depend on its temporary closure.
    if (!model) return []() -> QCoro::Task<bool> { co_return false; }();
    return model->applyProposalField(std::move(proposal), std::move(key));
  };
  in.setReviewStatus = [model](PatientSignature proposal, QSet<QString> takenOver) -> QCoro::Task<void> {
    if (!model) return []() -> QCoro::Task<void> { co_return; }();
    return model->setProposalReviewStatus(std::move(proposal), std::move(takenOver));
  };
  in.acceptComplaintItems = [model](PatientSignature proposal, QSet<int> accepted) -> QCoro::Task<void> {
    if (!model) return []() -> QCoro::Task<void> { co_return; }();
    return model->acceptComplaintItems(std::move(proposal), std::move(accepted));
  };
  in.rejectAll = [model]() -> QCoro::Task<void> {
    if (!model) return []() -> QCoro::Task<void> { co_return; }();
    return model->rejectAllProposals();
  };
  in.info = [model](QString text) {
    if (model) model->showInfo(text);
  };
  return in;
}

void PatientMasterDataTab::feedReviewPanel() {
  if (!reviewPanel_) return;
  shell::ProposalReviewInputs in = proposalReviewInputs(viewModel_);
  // The page changes often (every key in edit mode); the panel only cares
  // about its proposals and the values it compares.
  QStringList shape{in.patientName};
  // Proposals count by id alone, with 0 for one without an id. Anything else the panel should
  // react to has to enter this key, or a change in it won't reach the panel.
  for (const PatientSignature& p : in.proposals) shape << QString::number(p.id.value_or(0));
  shape << QStringLiteral("|");
  for (const PatientSignature& p : in.complaintProposals) shape << QString::number(p.id.value_or(0));
  for (const shell::ProposedFieldRow& r : in.rows)
    shape << r.key + QLatin1Char('=') + r.proposedValue + QLatin1Char('/') + r.currentValue + QLatin1Char('@') +
                 QString::number(r.proposalId);
  const QString joined = shape.join(QChar(0x1F));
  // The key holds at least the "|" entry, so it never equals the initially empty member and the
  // first feed goes through.
  if (joined == reviewShape_) return;
  reviewShape_ = joined;
  reviewPanel_->setInputs(std::move(in));
}

QStringList PatientMasterDataTab::sectionNames() const {
  QStringList names;
  for (int i = 0; i < grid_->count(); ++i)
    if (QWidget* w = grid_->itemAt(i)->widget()) names << w->objectName();
  return names;
}

void PatientMasterDataTab::chainFocus() {
  // Every input carries its place in the form's order ("focusOrder").
  QList<QPair<double, QWidget*>> inputs;
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant order = w->property("focusOrder");
    // Visibility is asked relative to the tab, so inputs count even while the tab itself isn't on
    // screen, but explicitly hidden ones drop out.
    if (order.isValid() && w->isVisibleTo(this)) inputs << qMakePair(order.toDouble(), w);
  }
  // Fractional places slot an input between two whole ones, such as 11.5 between 11 and 12; equal
  // places keep the order in which they were found.
  std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Links neighbours pairwise: places 8, 4.1 and 4.2 become 4.1 to 4.2, then 4.2 to 8. With fewer
  // than two inputs nothing is linked.
  for (int i = 1; i < inputs.size(); ++i) QWidget::setTabOrder(inputs[i - 1].second, inputs[i].second);
}

}  // namespace tolvane::patients
