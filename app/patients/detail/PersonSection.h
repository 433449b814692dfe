#pragma once
// The master-data section "Person": title, gender, first and last name and
// the birth date of the patient page's form. Outside edit mode value rows
// (a tap starts editing); in edit mode the inputs, bound to the view
// model's text controllers and focus targets. It holds no data: it draws
// the view model's state, rebuilding its rows when the mode or the
// missing-field marks change and updating the shown values otherwise, so
// an input being typed in keeps its focus. UI thread only.

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::patients {

class PatientDetailViewModel;

class PersonSection : public QWidget {
  Q_OBJECT

 public:
  explicit PersonSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);

  // Starts edit mode and opens the birth-date picker (typed entry, from 1
  // January 1900 to today, at the birth date or 1 January thirty years
  // back); a picked date goes to the form.
  ui::AppDialog* pickBirthDate();

 private:
  void refresh();
  void rebuild();
  QWidget* buildValueRows();
  QWidget* buildInputs();

  PatientDetailViewModel& viewModel_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  bool builtEditMode_ = false;
  bool builtHighlight_ = false;
  bool built_ = false;
};

}  // namespace tolvane::patients
