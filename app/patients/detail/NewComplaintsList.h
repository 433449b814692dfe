#pragma once
// The complaints a patient proposed in the anamnesis questionnaire, for the
// practice to take or drop one by one: "Neue Beschwerden aus der Anamnese"
// with accept and reject per entry. Once every entry is decided it hands
// the accepted ones to the view model, once per list. Without proposals it
// takes no space. It reads the first pending complaint proposal of the
// view model's state. UI thread only.

#include "model/PatientRecords.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvane::patients {

class PatientDetailViewModel;

class NewComplaintsList : public QWidget {
  Q_OBJECT

 public:
  // `submit` gets the proposal and the accepted indices; unset: the view
  // model's acceptComplaintItems.
  using Submit = std::function<void(const PatientSignature& proposal, QList<int> accepted)>;
  explicit NewComplaintsList(PatientDetailViewModel& viewModel, Submit submit = {}, QWidget* parent = nullptr);

  // The entries' lines, as shown (decided ones left out).
  QStringList shownLines() const;
  void accept(int index);
  void reject(int index);
  bool submitted() const { return submitted_; }

 private:
  void refresh();
  void decide();

  PatientDetailViewModel& viewModel_;
  Submit submit_;
  std::optional<PatientSignature> proposal_;
  QList<Json> complaints_;
  QSet<int> accepted_;
  QSet<int> rejected_;
  bool submitted_ = false;
  QVBoxLayout* rows_ = nullptr;
  QWidget* box_ = nullptr;
};

}  // namespace tolvane::patients
