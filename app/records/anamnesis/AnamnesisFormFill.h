#pragma once
// The state of a practice anamnesis form filled in the practice (sections
// and fields; also shown in the appointment detail): the form's questions
// once loaded, a text controller per text-like question, the other answers
// by question id, and the answers map a save writes (the practice form's
// questions under "custom_fields" with their values, its name under
// "form_name", every other stored key kept). A plain value its owner reads
// after each change it makes; it tells nobody.

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/PatientRecords.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::records {

class AnamnesisFormFill {
 public:
  AnamnesisFormFill();
  ~AnamnesisFormFill();
  AnamnesisFormFill(const AnamnesisFormFill&) = delete;
  AnamnesisFormFill& operator=(const AnamnesisFormFill&) = delete;

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  void setLoading(bool on);
  void setSaving(bool on);
  const QList<AnamnesisField>& fields() const { return fields_; }
  const QString& formName() const { return formName_; }
  const QMap<QString, QPointer<ui::TextController>>& textControllers() const { return controllers_; }
  const QMap<QString, QPointer<QWidget>>& focusTargets() const { return focus_; }
  const QMap<QString, Json>& values() const { return values_; }

  // The form's questions replace the list; answers already stored for the
  // patient under the same question ids are taken in.
  void loadForm(const AnamnesisForm& form, const Json& storedAnswers = Json::object());
  void setValue(const QString& id, Json value);
  void setFocusTarget(const QString& id, QWidget* widget);
  // Required questions without an answer (info never counts).
  QSet<QString> missingRequired() const;
  // The answers map to store, starting from `stored`.
  Json answers(const Json& stored) const;
  // What the renderer is handed.
  AnamnesisFormRendererParams rendererParams(bool compact) const;

 private:
  bool loading_ = false;
  bool saving_ = false;
  QList<AnamnesisField> fields_;
  QString formName_;
  std::vector<std::unique_ptr<ui::TextController>> owned_;
  QMap<QString, QPointer<ui::TextController>> controllers_;
  QMap<QString, QPointer<QWidget>> focus_;
  QMap<QString, Json> values_;
};

}  // namespace tolvane::records
