#pragma once
// The therapy report of one prescription: the letter to the prescribing
// doctor as it will be printed, with the fixed parts filled in and seven
// fields to edit. The AI writes the three free sections only when the
// therapist asks ("Neu erzeugen"); nothing goes to it at opening. Printing
// and saving go through TherapyReportPdfService. UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "examinations/reports/TherapyReportPdf.h"
#include "model/RecordEquality.h"
#include "shell/routing/RouteArgs.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
namespace ui {
class ShareMenuButton;
class UnsavedChangesGuard;
}  // namespace ui
}  // namespace tolvane

namespace tolvane::examinations {

struct TherapyReportState {
  bool isGenerating = false;
  bool isExporting = false;
  bool officeLoaded = false;
  std::shared_ptr<const Office> office;
  QList<AppointmentWithDetails> appointments;
  bool appointmentsArrived = false;  // the prescription's own list came
  // The fields' texts as typed, in field order (their controllers hold them
  // for the fields; the record takes each change over).
  QStringList texts;
  QString savedSnapshot;
  bool discarded = false;
  auto fields() const {
    return std::tie(isGenerating, isExporting, officeLoaded, office, appointments, appointmentsArrived, texts,
                    savedSnapshot, discarded);
  }
  TOLVANE_STATE_RECORD(TherapyReportState)
};

struct TherapyReportDependencies {
  std::shared_ptr<ui::ToastService> toast;
  // The prescription's appointments with their therapists.
  std::function<Stream<AppointmentItems>(qint64 prescriptionId)> appointmentsOf;
  std::function<QCoro::Task<std::optional<Office>>()> loadOffice;
  // The AI's reply to the (already redacted) input, or none.
  std::function<QCoro::Task<std::optional<QString>>(QString input)> therapyReport;
  TherapyReportOutputs outputs;
  std::function<DateTime()> now;
};

// "Therapiebericht — Rezept 03.02.2025", "Therapiebericht" without a date.
QString therapyReportPageTitle(const Prescription& prescription);

class TherapyReportViewModel : public ui::BaseViewModel<TherapyReportState> {
 public:
  enum Field { salutation, diagnosisGroup, leadSymptoms, icdAndFinding, treatmentStatus, treatmentResult, therapistName };
  static constexpr int kFieldCount = 7;

  TherapyReportViewModel(shell::TherapyReportRouteArgs args, TherapyReportDependencies deps);
  ~TherapyReportViewModel() override;

  ui::TextController& field(Field which) { return *fields_[which]; }
  const Patient& patient() const { return patient_; }
  const PrescriptionWithDetails& prescription() const { return prescription_; }
  const QList<AppointmentWithDetails>& appointments() const { return state().appointments; }
  std::optional<Office> office() const {
    return state().office ? std::optional<Office>(*state().office) : std::nullopt;
  }
  const DateTime& openedAt() const { return openedAt_; }
  bool isAiReportAvailable() const;
  bool isBusy() const { return state().isGenerating || state().isExporting; }

  QString snapshot() const;
  void takeSnapshot();
  bool hasUnsavedChanges() const { return !state().discarded && snapshot() != state().savedSnapshot; }
  void discardChanges();
  QStringList warnings() const;
  TherapyReportData reportData() const;

  QCoro::Task<void> generateText();
  QCoro::Task<void> print();
  QCoro::Task<void> download();

 protected:
  void onActivate() override;

 private:
  bool readyToExport();
  void setAppointments(const AppointmentItems& items);
  // Takes the fields' texts into the state.
  void takeTexts();

  Patient patient_;
  PrescriptionWithDetails prescription_;
  TherapyReportDependencies deps_;
  DateTime openedAt_;
  std::unique_ptr<ui::TextController> fields_[kFieldCount];
  bool therapistNameTaken_ = false;  // the name under the closing came from the appointments
};

class TherapyReportPage : public ui::ViewModelPageOf<TherapyReportViewModel> {
  Q_OBJECT
 public:
  TherapyReportPage(shell::TherapyReportRouteArgs args, TherapyReportDependencies deps, QWidget* parent = nullptr);
  ~TherapyReportPage() override;

  // Leaving allowed now, or after "Verwerfen".
  QCoro::Task<bool> confirmLeave();
  QCoro::Task<void> regenerate();
  QWidget* regenerateButton() const { return regenerate_; }
  ui::ShareMenuButton* outputMenu() const { return output_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // Replaces opening the prescription page (tests).
  std::function<void()> onOpenPrescription;

 protected:
  void render() override;

 private:
  void addHead(QVBoxLayout* outer);
  void addLetterhead(QFrame* sheet, QVBoxLayout* sheetLayout);
  void addLetterBody(QFrame* sheet, QVBoxLayout* sheetLayout);
  void buildSheet();
  QCoro::Task<void> openPrescription();

  QLabel* title_ = nullptr;
  QWidget* regenerate_ = nullptr;
  ui::ShareMenuButton* output_ = nullptr;
  QWidget* warnings_ = nullptr;
  QVBoxLayout* warningsList_ = nullptr;
  QLabel* letterhead_ = nullptr;
  QLabel* letterheadRight_ = nullptr;
  QList<QLabel*> sectionHeadings_;
  QLabel* sender_ = nullptr;
  QLabel* placeAndDate_ = nullptr;
  QLabel* footer_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QList<QWidget*> aiFields_;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  QString warningsKey_;
  bool generatingShown_ = false;
};

TherapyReportDependencies therapyReportDependencies(ServiceLocator& locator);

}  // namespace tolvane::examinations
