#pragma once
// The editor of the practice's three legal texts (privacy text, consent,
// fee terms): the main text with placeholder and field chips, the consent's
// blocks per treatment, a live preview, and the save that writes the text
// with a fresh version id into the practice's row of the type. What is
// typed and not yet saved is kept on this device at every change, so an
// editor opened again for the same text after a crash takes it back (and
// says so); saving or discarding drops it. UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/PracticeDocumentText.h"
#include "shell/routing/RouteArgs.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
namespace db {
class AppDatabase;
class EditorDraftStore;
}
namespace ui {
class ToastService;
class UnsavedChangesGuard;
}  // namespace ui
}  // namespace tolvane

namespace tolvane::officedocs {

// The consent blocks as edited, in order, as one field of the state.
struct EditedConsentBlocks {
  QList<ConsentBlock> list;
  bool operator==(const EditedConsentBlocks&) const = default;
  std::size_t hash() const;
};

// The text fields' controllers hold what is being typed; the record holds
// it too (`text`, `blocks`), taken over at every change, so that a key makes
// a new state like every other change.
struct PracticeDocumentEditorState {
  bool isSaving = false;
  bool initialised = false;  // the first list of documents filled the fields
  std::shared_ptr<const Office> office;
  QList<OfficeDocument> documents;
  QList<Treatment> treatments;
  QString text;
  EditedConsentBlocks blocks;
  auto fields() const { return std::tie(isSaving, initialised, office, documents, treatments, text, blocks); }
  TOLVANE_STATE_RECORD(PracticeDocumentEditorState)
};

struct PracticeDocumentEditorDependencies {
  std::shared_ptr<ui::ToastService> toast;
  std::function<Stream<QList<OfficeDocument>>()> documents;
  std::function<Stream<std::optional<Office>>()> office;
  std::function<Stream<QList<Treatment>>()> treatments;
  std::function<qint64()> currentOfficeId;  // throws without a practice
  std::function<QCoro::Task<std::optional<OfficeDocument>>(OfficeDocument)> add;
  // The columns `after` changes against `before`, the stored row the save
  // started from (EntityRepository::updateChanged).
  std::function<QCoro::Task<bool>(OfficeDocument before, OfficeDocument after)> update;
  std::function<QCoro::Task<bool>(qint64 id)> softDelete;
  std::function<DateTime()> now;
  std::function<qint64()> nowMs;
  // Where unsaved edits are kept while they are typed (none: in memory only).
  std::shared_ptr<db::EditorDraftStore> drafts;

  static PracticeDocumentEditorDependencies from(ServiceLocator& locator);
};

// One consent block while it is edited.
struct EditableConsentBlock {
  QString id;
  std::unique_ptr<ui::TextController> title;
  std::unique_ptr<ui::TextController> content;
  QList<qint64> treatmentIds;
};

class PracticeDocumentEditorViewModel : public ui::BaseViewModel<PracticeDocumentEditorState> {
 public:
  PracticeDocumentEditorViewModel(shell::PracticeDocumentEditorRouteArgs args,
                                  PracticeDocumentEditorDependencies deps);
  ~PracticeDocumentEditorViewModel() override;

  const QString& docType() const { return docType_; }
  bool isConsent() const { return docType_ == QLatin1String(kConsentType); }
  ui::TextController& mainText() { return *mainText_; }
  std::optional<Office> office() const {
    return state().office ? std::optional<Office>(*state().office) : std::nullopt;
  }
  const QList<OfficeDocument>& documents() const { return state().documents; }
  const QList<Treatment>& treatments() const { return state().treatments; }
  bool isInitialised() const { return state().initialised; }

  bool isTextChanged() const;
  bool consentBlocksChanged() const;
  bool hasChanges() const { return isTextChanged() || consentBlocksChanged(); }
  bool isBuiltInText() const;
  void resetToBuiltInText();

  const std::vector<EditableConsentBlock>& editableBlocks() const { return blocks_; }
  void addConsentBlock();
  void removeConsentBlock(const QString& blockId);
  void setConsentBlockTreatments(const QString& blockId, const QList<qint64>& treatmentIds);
  QList<ConsentBlock> currentConsentBlocks() const;
  QList<ConsentBlock> storedConsentBlocks() const;

  // The text as the patient reads it: placeholders filled, every block with
  // content in place (whatever its treatments).
  QString previewText() const;

  QCoro::Task<bool> saveDocumentText(QPointer<QWidget> context);
  // The edits kept on this device go (the page discards them).
  void dropDraft();
  // The page's toasts after a save.
  ui::ToastService& toasts() const { return toast(); }

 protected:
  void onActivate() override;

 private:
  void setDocuments(const QList<OfficeDocument>& documents);
  void appendBlock(ConsentBlock block);
  QList<ConsentBlock> editedBlocks() const;
  // Takes the fields' texts and the blocks into the state.
  void takeEdits();
  void finishSaving();
  // The row of this editor's kept edits: the practice and the type; none
  // without a practice.
  std::optional<QString> draftKey() const;
  // After every change: kept while there are changes, else dropped.
  void keepDraft();
  // The kept edits into the fields (the first fill only); whether any came.
  bool restoreDraft();

  QString docType_;
  std::optional<QString> initialText_;
  PracticeDocumentEditorDependencies deps_;
  std::unique_ptr<ui::TextController> mainText_;
  std::vector<EditableConsentBlock> blocks_;
  bool filling_ = false;  // the first fill: nothing to keep yet
};

class PracticeDocumentEditorPage : public ui::ViewModelPageOf<PracticeDocumentEditorViewModel> {
  Q_OBJECT
 public:
  PracticeDocumentEditorPage(shell::PracticeDocumentEditorRouteArgs args, PracticeDocumentEditorDependencies deps,
                             QWidget* parent = nullptr);
  ~PracticeDocumentEditorPage() override;

  // "Speichern": asks, saves, closes with true; answers whether it closed.
  QCoro::Task<bool> save();
  // "Abbrechen": asks when there are changes; answers whether it closed.
  QCoro::Task<bool> cancel();
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // Replaces closing through the navigator (tests): the result or none.
  std::function<void(std::optional<bool>)> onClose;

 protected:
  void render() override;

 private:
  void addHead(QVBoxLayout* outer);
  void addTextCards(QWidget* content, QVBoxLayout* column);
  void addPlaceholderCard(QWidget* content, QVBoxLayout* column);
  void addConsentCards(QWidget* content, QVBoxLayout* column);
  void close(std::optional<bool> result);
  void rebuildBlocks();
  void rebuildPreview();
  QCoro::Task<void> confirmRemoveBlock(QString blockId);

  QWidget* warning_ = nullptr;
  QWidget* reset_ = nullptr;
  QWidget* saveButton_ = nullptr;
  QVBoxLayout* blocksList_ = nullptr;
  QVBoxLayout* previewHolder_ = nullptr;
  QWidget* preview_ = nullptr;
  QString blocksKey_;
  QString previewKey_;
  ui::UnsavedChangesGuard* guard_ = nullptr;
};

// The kept edits of the practice's texts in the local file (sign-out
// empties them).
std::shared_ptr<db::EditorDraftStore> practiceDocumentDrafts(std::weak_ptr<db::AppDatabase> database);

}  // namespace tolvane::officedocs
