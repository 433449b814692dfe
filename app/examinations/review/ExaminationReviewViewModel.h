#pragma once
// The review of an examination: the filled form with the AI's values
// marked until accepted, corrected and saved as an `examination` row
// (inserted once, then updated), then shown as its summary and printed.
// UI thread only.

#include "core/Json.h"
#include "documents/PdfPrinting.h"
#include "examinations/ExaminationSummaryCard.h"
#include "examinations/form/ExaminationValues.h"
#include "examinations/recording/ExaminationFill.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "shell/routing/RouteArgs.h"
#include "ui/BaseViewModel.h"

#include <QMap>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::examinations {

struct ExaminationReviewState {
  QMap<QString, Json> values;
  QSet<QString> aiFilledFieldIds;
  QString unassigned;
  bool isSaving = false;
  bool viewMode = false;
  bool pdfBusy = false;
  // Answers taken over from the AI or typed before the form opened, or
  // changed since: unsaved even when they equal the stored ones.
  bool dirty = false;
  // Counts the changes of `values` (JSON values take no part in the
  // record's comparison; the count stands for them).
  int valuesRevision = 0;
  auto fields() const {
    return std::tie(valuesRevision, aiFilledFieldIds, unassigned, isSaving, viewMode, pdfBusy, dirty);
  }
  TOLVANE_STATE_RECORD(ExaminationReviewState)
};

struct ExaminationReviewDependencies {
  std::shared_ptr<ui::ToastService> toast;
  std::function<std::optional<qint64>()> officeId;
  std::function<QCoro::Task<std::optional<Examination>>(Examination)> insert;
  std::function<QCoro::Task<bool>(Examination)> update;
  std::function<DateTime()> now;
  ExaminationPrintDeps printing;
  std::function<QCoro::Task<bool>(QPointer<QWidget>, QByteArray, QString)> savePdf;
  std::function<std::optional<Patient>(qint64 patientId)> patient;
};

class ExaminationReviewViewModel : public ui::BaseViewModel<ExaminationReviewState> {
  Q_OBJECT
 public:
  ExaminationReviewViewModel(shell::ExaminationReviewRouteArgs args, ExaminationReviewDependencies deps);
  ~ExaminationReviewViewModel() override;

  const QList<AnamnesisField>& formFields() const { return fields_; }
  const QString& formName() const { return formName_; }
  QMap<QString, QPointer<ui::TextController>> textControllers() const;
  const std::optional<Examination>& examination() const { return examination_; }
  const QString& transcript() const { return transcript_; }
  const Json& target() const { return target_; }

  QList<Json> currentAnswers() const;
  bool hasUnsavedChanges() const;
  void setValue(const QString& fieldId, const Json& value);
  void acceptAiValue(const QString& fieldId);
  void switchToEdit();
  // The stored examination, or none when it could not be stored.
  QCoro::Task<std::optional<Examination>> save();
  QCoro::Task<std::optional<documents::PrintResult>> printForm();
  QCoro::Task<bool> saveFormPdf();
  // A further dictation's texts and values (and the fill's result) laid
  // over the form; the form is editable again.
  void mergeRecording(const std::optional<ExaminationFillResult>& fill, const QMap<QString, QString>& texts,
                      const QMap<QString, Json>& values);
  AnamnesisForm recordingForm() const;
  QMap<QString, QString> textsWithContent() const;
  QMap<QString, Json> valuesWithContent() const;
  bool canRecordMore() const;
  qint64 patientId() const;

  void dispose() override;

 private:
  QCoro::Task<std::optional<Examination>> writeExamination();
  void applyValues(const ExaminationFieldValues& v, const QSet<QString>& filled, const QString& unassigned);

  QList<AnamnesisField> fields_;
  QString formName_;
  std::optional<qint64> formId_;
  Json target_;
  std::optional<Examination> examination_;
  std::map<QString, std::unique_ptr<ui::TextController>> texts_;
  QString transcript_;
  QString snapshot_;
  bool leased_ = false;
  ExaminationReviewDependencies deps_;
};

// The title: the form's name (or "Untersuchung"), " vom dd.MM.yyyy" once stored.
QString examinationReviewTitle(const QString& formName, const std::optional<Examination>& examination);

}  // namespace tolvane::examinations
