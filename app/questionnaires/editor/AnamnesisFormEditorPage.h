#pragma once
// The editor page of one anamnesis or examination form template
// (AnamnesisFormEditorRoute): the settings card, the section cards with
// their field rows (drag and drop between sections, the open field's
// editor), the outline beside them on wide windows and the live preview;
// the actions to import a paper form, take a built-in template, try the
// form out and save it; the unsaved-changes question on leaving. The page
// only wires FormEditorViewModel to its controls.

#include "model/PatientRecords.h"
#include "questionnaires/FormEditorViewModel.h"
#include "capture/AiDocumentScan.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "questionnaires/editor/FormImport.h"
#include "questionnaires/editor/FormSaving.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::questionnaires {

class DragAutoScroller;
class SectionOutline;
struct FormTemplate;

// What the page writes through (tests hand in their own).
struct FormEditorStore {
  std::function<QCoro::Task<std::optional<AnamnesisForm>>(AnamnesisForm form)> add;
  // The columns `after` changes against `before`, the stored form it was
  // made from (EntityRepository::updateChanged).
  std::function<QCoro::Task<bool>(AnamnesisForm before, AnamnesisForm after)> update;
  // Every stored form (the local rows), to find the other default.
  std::function<QList<AnamnesisForm>()> allForms;
  std::function<qint64()> currentOfficeId;
  std::function<DateTime()> now;
  // The cameras, scanner and preferences the import's capture tabs use.
  capture::CaptureParts capture;
  static FormEditorStore from(ServiceLocator& locator);
};

// The preview toggle's label: wide and hidden "Vorschau einblenden", wide
// and shown "Vorschau ausblenden", narrow "Vorschau" or "Bearbeiten".
QString previewToggleLabel(bool wide, bool shown);

class AnamnesisFormEditorPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideFrom = 900;
  static constexpr int kOutlineFrom = 1250;

  AnamnesisFormEditorPage(std::optional<AnamnesisForm> form, AnamnesisFormKind kind, FormEditorStore store,
                          QWidget* parent = nullptr);
  ~AnamnesisFormEditorPage() override;

  FormEditorViewModel& model() const { return *model_; }
  bool isExamination() const { return model_->kind() == AnamnesisFormKind::examination; }
  // "Speichern": the checks, the question before another form's default
  // moves here, then the rows; true when the form was stored.
  QCoro::Task<bool> save();
  // Answers the "Standard ersetzen" question (tests answer it themselves;
  // unset: the dialog asks).
  void setReplaceDefaultQuestion(std::function<QCoro::Task<bool>(QString message)> ask) {
    askReplaceDefault_ = std::move(ask);
  }
  // Answers the type picker (unset: the dialog with the type grid).
  using TypeChooser = std::function<QCoro::Task<std::optional<AnamnesisFieldType>>(
      QWidget* context, bool drawingOffered, std::optional<AnamnesisFieldType> current)>;
  void setTypeChooser(TypeChooser choose) { chooseType_ = std::move(choose); }
  // Answers the template dialog with the index of the chosen template
  // (unset: the dialog asks).
  using TemplateChooser = std::function<QCoro::Task<std::optional<int>>(QList<FormTemplate> templates)>;
  void setTemplateChooser(TemplateChooser choose) { chooseTemplate_ = std::move(choose); }

  // The section card's and the field editor's actions.
  QCoro::Task<void> addFieldTo(QString sectionId);
  QCoro::Task<void> changeTypeOf(QString fieldId);
  void deleteFieldWithUndo(const QString& fieldId);
  void deleteSectionWithUndo(const QString& sectionId);
  // "Aus Vorlage wählen": the template dialog, then the merge.
  QCoro::Task<void> chooseTemplate();
  // "Bogen importieren": the import dialog, then the merge.
  void importFromFile();
  // The dialog's result: the name when the form has none, the fields
  // merged, the skipped questions in the settings card.
  void applyImport(FormImportResult result);
  // The backend function the import calls (tests hand in theirs).
  void setFormReader(capture::FunctionCaller call) { formReader_ = std::move(call); }
  // "Ausfüllen testen": the preview that stores nothing.
  void openTestFill();
  // The preview's tap: the field opens, a narrow page hides the preview.
  void showFieldFromPreview(const QString& fieldId);

  bool wide() const { return width() >= kWideFrom; }
  bool previewShown() const;
  void togglePreview();
  QString previewToggleText() const;
  const QString& selectedSectionId() const { return selectedSectionId_; }
  const QStringList& skippedQuestions() const { return skipped_; }
  void setSkippedQuestions(QStringList skipped);
  DragAutoScroller* autoScroller() const { return autoScroll_; }
  QScrollArea* editorScroll() const { return scroll_; }
  // The page's content as it stands (tests wait for a pending rebuild).
  void rebuildNow();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onModelChanged();
  void rebuild();
  // Section and field ids, types, options counts and the open field: what
  // decides the cards (texts alone only refresh them).
  QString structureKey() const;
  QString layoutKey() const;
  QWidget* buildEditorColumn();
  void leave();
  // After the next frame: the editor column scrolls the field or section into view.
  void scrollToFieldLater(const QString& fieldId);
  void scrollToSectionLater(const QString& sectionId);
  void scrollToLater(const QString& objectName);
  // The outline marks the section being read as the column scrolls.
  void followScroll();

  std::optional<AnamnesisForm> form_;
  FormEditorStore store_;
  FormEditorViewModel* model_;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  // The live preview's column or panel: its place is kept across rebuilds.
  QPointer<QScrollArea> previewScroll_;
  void keepPreviewPlace(QScrollArea* preview, int offset);
  QPushButton* previewToggle_ = nullptr;
  QPointer<SectionOutline> outline_;
  DragAutoScroller* autoScroll_ = nullptr;
  std::optional<bool> previewVisible_;
  QString selectedSectionId_;
  QStringList skipped_;
  QString builtStructure_;
  QString builtLayout_;
  QString focusAfterRebuild_;
  bool rebuildQueued_ = false;
  bool leaving_ = false;
  bool saving_ = false;
  std::function<QCoro::Task<bool>(QString message)> askReplaceDefault_;
  TypeChooser chooseType_;
  TemplateChooser chooseTemplate_;
  capture::FunctionCaller formReader_;
  QPointer<BackendClient> backendClientOf() const;
};

}  // namespace tolvane::questionnaires
