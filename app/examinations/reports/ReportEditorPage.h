#pragma once
// The report of one appointment: a dialog with one large text field, the
// AI improvement of the text, taking over the previous appointment's
// report, a draft that survives closing the dialog (in the device-only
// table of the local file) and saving, which completes a planned
// appointment once it has a report. UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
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

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
class TrackingService;
namespace db {
class ReportDraftStore;
}
}  // namespace tolvane

namespace tolvane::examinations {

struct ReportState {
  qint64 appointmentId = 0;
  bool isSaving = false;
  bool draftRestored = false;
  bool isImproving = false;
  auto fields() const { return std::tie(appointmentId, isSaving, draftRestored, isImproving); }
  TOLVANE_STATE_RECORD(ReportState)
};

// What the editor works with; the page takes them from the locator.
struct ReportEditorDependencies {
  std::shared_ptr<ui::ToastService> toast;
  std::shared_ptr<db::ReportDraftStore> drafts;
  // Writes the fields into the appointment's row; true when it was written.
  std::function<QCoro::Task<bool>(qint64 appointmentId, Json fields)> writeAppointment;
  // The AI's better text of a report (already without the names), or none.
  std::function<QCoro::Task<std::optional<QString>>(QString text, QString finding)> improve;
  // The names the AI must not see: the appointment's patient's.
  std::function<QList<std::optional<QString>>(qint64 appointmentId)> patientNames;
  // Records that the AI was asked to improve a report.
  std::shared_ptr<TrackingService> tracking;
  std::function<DateTime()> now;
  int draftDelayMs = 400;
};

// "Bericht zum Termin 05.02.2025 09:00 · Rezept 03.02.2025" and its shorter forms.
QString reportEditorTitle(const QString& appointmentDate, const QString& prescriptionDate);
// Whether saving the text completes the appointment: a text on an
// appointment exactly planned that has begun. A report written ahead on a
// future appointment leaves its status alone.
bool reportCompletesAppointment(const QString& text, const QString& appointmentStatus,
                                const DateTime& appointmentStart, const DateTime& now);
// The fields a save writes: the trimmed text, its time in UTC and, when
// reportCompletesAppointment, the status completed.
Json reportSaveFields(const QString& text, const QString& appointmentStatus, const DateTime& appointmentStart,
                      const DateTime& now);

class ReportViewModel : public ui::BaseViewModel<ReportState> {
 public:
  ReportViewModel(shell::ReportRouteArgs args, ReportEditorDependencies deps);
  ~ReportViewModel() override;

  ui::TextController& text() { return text_; }
  const QString& previousReport() const { return previousReport_; }
  const shell::ReportRouteArgs& args() const { return args_; }
  bool draftPending() const;

  // Answers whether the dialog may close with the saved text.
  QCoro::Task<bool> save();
  QCoro::Task<void> improveWithAi();
  void takePreviousReport();
  void discardDraft();
  // "Abbrechen": the draft goes.
  void cancel();
  void dispose() override;

 protected:
  void onActivate() override;

 private:
  void restoreDraft();
  void onTextChanged();
  void storeDraftNow();
  void setTextQuietly(const QString& text);
  // A failing draft store is shown once and never loses the field's text.
  void guarded(const std::function<void()>& step);

  shell::ReportRouteArgs args_;
  ReportEditorDependencies deps_;
  ui::TextController text_;
  QString lastSavedText_;
  QString previousReport_;
  QString finding_;
  QString appointmentStatus_;
  QTimer* draftTimer_ = nullptr;
  bool quiet_ = false;
  bool draftErrorShown_ = false;
};

class ReportEditorPage : public ui::ViewModelPageOf<ReportViewModel> {
  Q_OBJECT
 public:
  ReportEditorPage(shell::ReportRouteArgs args, ReportEditorDependencies deps, QWidget* parent = nullptr);
  ~ReportEditorPage() override;

  // Replaces closing the dialog (tests).
  std::function<void()> onClose;
  QWidget* field() const { return field_; }

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildReportBody();
  void addActions(QVBoxLayout* outer);
  void close();
  QCoro::Task<void> saveAndClose();
  bool focusScheduled_ = false;
  bool improveBusyShown_ = false;
  bool saveBusyShown_ = false;

  QWidget* field_ = nullptr;
  QWidget* improveButton_ = nullptr;
  QWidget* takeOverButton_ = nullptr;
  QWidget* draftNotice_ = nullptr;
  QWidget* discardButton_ = nullptr;
  QWidget* saveButton_ = nullptr;
};

// The editor's dependencies from the application's services.
ReportEditorDependencies reportEditorDependencies(ServiceLocator& locator);

}  // namespace tolvane::examinations
