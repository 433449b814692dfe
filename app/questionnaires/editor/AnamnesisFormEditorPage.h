#pragma once
// The editor page of one anamnesis or examination form template
// (AnamnesisFormEditorRoute): the form's name, its sections with their
// questions, saving with its checks, and the unsaved-changes question on
// leaving. A lean editor over FormEditorModel.

#include "model/PatientRecords.h"
#include "questionnaires/FormEditorModel.h"
#include "questionnaires/editor/FormSaving.h"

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
  // Every stored form (the local rows), to find the other default.
  std::function<QList<AnamnesisForm>()> allForms;
  std::function<qint64()> currentOfficeId;
  std::function<DateTime()> now;
  static FormEditorStore from(ServiceLocator& locator);
};

class AnamnesisFormEditorPage : public QWidget {
  Q_OBJECT

 public:
  AnamnesisFormEditorPage(std::optional<AnamnesisForm> form, AnamnesisFormKind kind, FormEditorStore store,
                          QWidget* parent = nullptr);

  FormEditorModel& model() const { return *model_; }
  // "Speichern": the checks, the question before another form's default
  // moves here, then the rows; true when the form was stored.
  QCoro::Task<bool> save();
  // Answers the "Standard ersetzen" question (tests answer it themselves;
  // unset: the dialog asks).
  void setReplaceDefaultQuestion(std::function<QCoro::Task<bool>(QString message)> ask) {
    askReplaceDefault_ = std::move(ask);
  }

 private:
  void rebuild();
  // After the next frame: the editor column scrolls the field into view.
  void scrollToFieldLater(const QString& fieldId);
  void leave();

  std::optional<AnamnesisForm> form_;
  FormEditorStore store_;
  FormEditorModel* model_;
  QVBoxLayout* column_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  bool leaving_ = false;
  bool saving_ = false;
  std::function<QCoro::Task<bool>(QString message)> askReplaceDefault_;
};

void registerAnamnesisFormEditorPage();

}  // namespace tolvane::questionnaires
