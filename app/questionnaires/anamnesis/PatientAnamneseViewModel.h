#pragma once
// The view model of the anamnesis page on the practice's device: the
// complaints with their body markings, the built-in sections or the
// practice's own form (chosen once, when the forms first arrive), the
// required questions and saving once. Typed texts live in the view
// model's text controllers and are read when the answers are built.
// While it lives a patient-facing screen counts as open. UI thread only.

#include "core/Stream.h"
#include "model/DeviceAnamnesis.h"
#include "model/Patient.h"
#include "questionnaires/anamnesis/SubmissionSaving.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class TextController;
}

namespace tolvane::questionnaires {

struct PatientAnamneseState {
  QList<ComplaintEntry> complaints;  // descriptions live in the controllers
  QStringList conditions;
  QString activityLevel;
  QList<AnamnesisField> customFields;
  QString formName;
  bool showComplaints = true;
  QMap<QString, Json> customValues;
  QSet<QString> missingCustomFieldIds;
  bool operator==(const PatientAnamneseState&) const = default;
};

class PatientAnamneseViewModel : public ui::BaseViewModel<PatientAnamneseState> {
 public:
  struct Sources {
    std::function<Stream<QList<AnamnesisForm>>()> forms;
    std::function<void(bool opened)> patientScreen;
    SubmissionStore store;
    static Sources from(ServiceLocator& locator);
  };

  PatientAnamneseViewModel(std::shared_ptr<const PatientWithDetails> patient, std::optional<QString> appointmentType,
                       std::optional<qint64> prescriptionId, Sources sources, std::shared_ptr<ui::ToastService> toast);
  ~PatientAnamneseViewModel() override;
  void dispose() override;

  // The page's toasts go through the view model's service.
  ui::ToastService& toasts() const { return toast(); }
  const QString& effectiveAppointmentType() const { return appointmentType_; }
  bool patientIsFemale() const;
  qint64 patientId() const;

  ui::TextController* description(int index) const { return descriptions_.value(index); }
  ui::TextController* medications() const { return medications_; }
  ui::TextController* otherConditions() const { return otherConditions_; }
  ui::TextController* occupation() const { return occupation_; }
  ui::TextController* sport() const { return sport_; }
  QMap<QString, QPointer<ui::TextController>> customTextControllers() const;

  void addComplaint();
  void removeComplaint(int index);
  void addBodyPoint(int index, std::optional<QPointF> point);
  void clearBodyMarking(int index);
  void setDuration(int index, const QString& duration);
  void setPainLevel(int index, double level);
  void togglePainCharacter(int index, const QString& character);
  void setOperated(int index, bool operated);
  void toggleCondition(const QString& condition);
  void setActivityLevel(const QString& level);
  void setCustomValue(const QString& fieldId, Json value);

  AnamnesisInput input() const;
  QStringList checkRequiredFields();
  Json buildAnswers() const { return anamnesisAnswers(input()); }
  // None while a save runs.
  QCoro::Task<std::optional<AnamnesisSaver::Outcome>> save();

 private:
  void chooseForm(const QList<AnamnesisForm>& forms);
  void withComplaint(int index, const std::function<void(ComplaintEntry&)>& change);

  std::shared_ptr<const PatientWithDetails> patient_;
  QString appointmentType_;
  std::optional<qint64> prescriptionId_;
  Sources sources_;
  // Shared with a running save, which may outlive the page.
  std::shared_ptr<AnamnesisSaver> saver_;
  QList<ui::TextController*> descriptions_;
  ui::TextController* medications_;
  ui::TextController* otherConditions_;
  ui::TextController* occupation_;
  ui::TextController* sport_;
  QMap<QString, ui::TextController*> customTexts_;
  bool formChosen_ = false;
  bool screenOpen_ = false;
};

}  // namespace tolvane::questionnaires
