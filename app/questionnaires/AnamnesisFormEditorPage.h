#pragma once
// The editor page of one anamnesis or examination form template
// (AnamnesisFormEditorRoute): the form's name, its sections with their
// questions, saving with its checks, and the unsaved-changes question on
// leaving. A lean editor over FormEditorModel.

#include "model/PatientRecords.h"
#include "questionnaires/FormEditorModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::questionnaires {

// What the page writes through (tests hand in their own).
struct FormEditorStore {
  std::function<QCoro::Task<std::optional<AnamnesisForm>>(AnamnesisForm form)> add;
  std::function<QCoro::Task<bool>(AnamnesisForm form)> update;
  std::function<qint64()> currentOfficeId;
  std::function<DateTime()> now;
  static FormEditorStore from(ServiceLocator& locator);
};

// The save's outcome as the page reports it.
enum class FormSaveCheck { ok, missingName, missingLabel, noQuestion };
// The checks before anything is written, in order.
FormSaveCheck checkFormForSave(const FormEditorModel& model);
// The row to write: a new form of the model's kind, or the stored one with
// the edited values.
AnamnesisForm formToSave(const FormEditorModel& model, const std::optional<AnamnesisForm>& stored, qint64 officeId,
                         const DateTime& now);

class AnamnesisFormEditorPage : public QWidget {
  Q_OBJECT

 public:
  AnamnesisFormEditorPage(std::optional<AnamnesisForm> form, AnamnesisFormKind kind, FormEditorStore store,
                          QWidget* parent = nullptr);

  FormEditorModel& model() const { return *model_; }
  // "Speichern": the checks, then the row; true when it was stored.
  QCoro::Task<bool> save();

 private:
  void rebuild();
  void leave();

  std::optional<AnamnesisForm> form_;
  FormEditorStore store_;
  FormEditorModel* model_;
  QVBoxLayout* column_ = nullptr;
  bool leaving_ = false;
  bool saving_ = false;
};

void registerAnamnesisFormEditorPage();

}  // namespace tolvane::questionnaires
