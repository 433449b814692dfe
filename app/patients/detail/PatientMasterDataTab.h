#pragma once
// The "Stammdaten" tab: for a stored patient the completeness card on top,
// then the section cards in a masonry grid ("Person", "Kontakt & Adresse",
// "Terminpräferenz", "Versicherung", "Datenschutz & Einwilligungen",
// "Notizen", "Verwaltung"), inside a scroll view that starts 36 below the
// top for a new patient and 16 for a stored one. The sections follow the
// view model themselves. UI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane::ui {
class MasonryLayout;
}
namespace tolvane::shell {
class ProposalReviewView;
struct ProposalReviewInputs;
}

namespace tolvane::patients {

class PatientDetailViewModel;

// One column below 700, two from 700, three from 1100.
int masonryColumnCount(int width);

struct PatientMasterDataTabHooks {
  // "Löschen" in "Verwaltung"; none: no delete button.
  std::function<void()> onDelete;
  // The review panel of the patient's proposed changes; none: no panel.
  std::function<shell::ProposalReviewView*()> createReviewPanel;
};

// What the review panel of a stored patient shows and the page's
// operations behind its buttons.
shell::ProposalReviewInputs proposalReviewInputs(PatientDetailViewModel& viewModel);

class PatientMasterDataTab : public QWidget {
  Q_OBJECT
 public:
  PatientMasterDataTab(PatientDetailViewModel& viewModel, PatientMasterDataTabHooks hooks = {}, QWidget* parent = nullptr);
  ui::MasonryLayout* grid() const { return grid_; }
  int topInset() const { return topInset_; }
  // The section cards' object names in grid order.
  QStringList sectionNames() const;
  // Chains the keyboard focus through the present inputs by their order.
  void chainFocus();
  shell::ProposalReviewView* reviewPanel() const { return reviewPanel_; }

 private:
  // Hands the panel its inputs when what it shows changed.
  void feedReviewPanel();

  PatientDetailViewModel& viewModel_;
  PatientMasterDataTabHooks hooks_;
  ui::MasonryLayout* grid_ = nullptr;
  shell::ProposalReviewView* reviewPanel_ = nullptr;
  QString reviewShape_;
  int topInset_ = 16;
};

}  // namespace tolvane::patients
