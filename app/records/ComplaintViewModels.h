#pragma once
// The state behind the two complaint pages: a patient's complaints in the
// tabs "Aktuell" and "Abgeschlossen" with closing, reopening and deleting,
// and one new complaint entered with the body map. The pages draw what the
// states hold; every decision is here.

#include "core/ServiceLocator.h"
#include "core/Json.h"
#include "core/Result.h"
#include "core/Stream.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/ComplaintService.h"
#include "model/Patient.h"
#include "model/Staff.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "records/ComplaintDrawing.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include "shell/routing/RouteArgs.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::records {

struct ComplaintsState {
  qint64 patientId = 0;
  QList<PainArea> complaints;
  std::shared_ptr<const PatientWithDetails> patient;  // none while not loaded
  bool singleTherapistMode = false;

  QList<PainArea> open() const;
  QList<PainArea> completed() const;
  auto fields() const { return std::tie(patientId, complaints, patient, singleTherapistMode); }
  TOLVANE_STATE_RECORD(ComplaintsState)
};

// The page of the patient's assigned therapist, for the header's therapist
// chip: the therapist with details and the practice's therapists; none
// without a patient, an assigned therapist or that therapist in the list.
std::optional<shell::TherapistDetailRouteArgs> assignedTherapistRoute(const ComplaintsState& state,
                                                                  const TherapistItems& therapists);

// "Beschwerden" without a patient, else "Maxs Beschwerden" / "Klaus' Beschwerden".
QString complaintsPageTitle(const PatientWithDetails* patient);

// The reads and writes of both pages; the default comes from the services.
struct ComplaintSources {
  std::function<Stream<QList<PainArea>>(qint64 patientId)> watchComplaints;
  std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> watchPatient;
  std::function<Stream<bool>()> watchSingleTherapistMode;
  std::function<Stream<TherapistItems>()> watchTherapists;
  std::function<QCoro::Task<bool>(qint64 id, bool completed)> setCompleted;
  std::function<QCoro::Task<bool>(qint64 id)> softDelete;
  std::function<QCoro::Task<Result<PainArea>>(NewComplaint complaint)> create;
  std::function<std::optional<qint64>()> currentOfficeId;
};
ComplaintSources complaintSourcesFrom(ServiceLocator& locator);

class ComplaintsViewModel : public ui::BaseViewModel<ComplaintsState> {
  Q_OBJECT
 public:
  ComplaintsViewModel(qint64 patientId, ComplaintSources sources, std::shared_ptr<ui::ToastService> toast);

  QCoro::Task<void> toggleComplaintCompleted(PainArea complaint);
  QCoro::Task<void> deleteComplaint(PainArea complaint);
  // The practice's therapists, for the header's therapist chip (nothing
  // the page draws depends on them).
  const TherapistItems& therapists() const { return therapists_; }

 private:
  ComplaintSources sources_;
  TherapistItems therapists_;
};

// The one complaint entered on the new-complaint page (the questionnaire's
// complaint items use the same record).
struct ComplaintInput {
  StrokePoints strokes;
  QString complaintDuration;
  int painLevel = 5;
  QStringList painCharacters;  // a set in the order chosen
  bool operated = false;

  bool operator==(const ComplaintInput&) const = default;
  // Points have no hash of their own: their count and coordinates stand in.
  std::size_t hash() const;
};

struct CreateComplaintState {
  ComplaintInput input;
  bool isSaving = false;
  QString description;  // the controller's text, so a change redraws

  auto fields() const { return std::tie(input, isSaving, description); }
  TOLVANE_STATE_RECORD(CreateComplaintState)
};

// The choices of the editor.
const QStringList& complaintDurationChoices();
const QStringList& painCharacterChoices();

class CreateComplaintViewModel : public ui::BaseViewModel<CreateComplaintState> {
  Q_OBJECT
 public:
  CreateComplaintViewModel(qint64 patientId, ComplaintSources sources, std::shared_ptr<ui::ToastService> toast);

  qint64 patientId() const { return patientId_; }
  ui::TextController& description() { return description_; }

  void addPoint(const StrokePoint& point);
  void clearDrawing();
  void setDuration(const std::optional<QString>& duration);
  // The nearest whole number, halves away from zero.
  void setPainLevel(double level);
  void togglePainCharacter(const QString& character);
  void setOperated(bool operated);
  bool hasUnsavedChanges() const;

  // True once the complaint was stored (the page then closes).
  QCoro::Task<bool> save();

 private:
  void setInput(const std::function<void(ComplaintInput&)>& change);

  qint64 patientId_;
  ComplaintSources sources_;
  ui::TextController description_;
  bool saved_ = false;
};

}  // namespace tolvane::records
