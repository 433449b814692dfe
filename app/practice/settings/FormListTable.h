#pragma once
// The table of the practice's questionnaire forms of one kind in the tab
// "Dokumente & Bögen": name, number of fields and, for anamnesis forms, the
// appointment type the form is the default of. A row opens the form
// editor; its trash button asks and then deletes the form through the
// practice settings. UI thread only.

#include "model/PatientRecords.h"
#include "model/StoredEnums.h"
#include "ui/page/ListTableRows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

namespace tolvane::practice {

// The cells of one row: name, fields, default type (anamnesis only).
QStringList formListCells(const AnamnesisForm& form, AnamnesisFormKind kind);
// The column titles, the actions column last (untitled).
QStringList formListColumns(AnamnesisFormKind kind);
// "Bogen \"name\" wirklich löschen?"
QString deleteFormQuestion(const AnamnesisForm& form);

// Pushes the form editor's route on a stored form of that kind.
void openFormInEditor(QWidget* context, const AnamnesisForm& form, AnamnesisFormKind kind);

struct FormListHooks {
  std::function<void(QWidget* context, const AnamnesisForm& form)> open;  // unset: the editor route
  std::function<void(AnamnesisForm form)> deleteForm;
  // Answers the delete question (unset: the dialog asks).
  std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirmDelete;
};

class FormListTable : public QWidget {
  Q_OBJECT
 public:
  FormListTable(AnamnesisFormKind kind, FormListHooks hooks, QWidget* parent = nullptr);
  void setForms(const QList<AnamnesisForm>& forms);
  const ui::ListTableRows& rows() const { return rows_; }

 private:
  QCoro::Task<void> askAndDelete(AnamnesisForm form);

  AnamnesisFormKind kind_;
  FormListHooks hooks_;
  ui::ListTableRows rows_;
  QWidget* header_ = nullptr;
};

}  // namespace tolvane::practice
