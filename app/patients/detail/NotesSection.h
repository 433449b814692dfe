#pragma once
// The master-data section "Notizen": the practice's internal notes on the
// patient. In edit mode the notes input (placeholder "Hinzufügen"), else a
// value row ("Notiz erstellen" when empty) whose tap starts editing. It
// rebuilds only when the mode changes. UI thread only.

#include <QWidget>

class QVBoxLayout;

namespace tolvane::patients {

class PatientDetailViewModel;

class NotesSection : public QWidget {
  Q_OBJECT

 public:
  explicit NotesSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);

 private:
  void refresh();

  PatientDetailViewModel& viewModel_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  bool built_ = false;
  bool builtEditMode_ = false;
};

}  // namespace tolvane::patients
