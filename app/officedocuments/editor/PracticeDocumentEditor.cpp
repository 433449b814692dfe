/*
 * Runs the editor for a practice document: a view model that holds the edited text and blocks, and
 * a page of cards bound to it. Typing reaches a text controller, whose change signal leads to
 * takeEdits, which copies the edits into the state and keeps or drops the draft. The first
 * document list fills the editor, from a handed-in text, a kept draft or the stored document. The
 * page's save asks first, then saveDocumentText checks the input, plans the rows and writes them.
 * render shows the state, rebuilding the block cards and the preview when their keys change.
 */
#include "officedocuments/editor/PracticeDocumentEditor.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppDatabase.h"
#include "db/EditorDraftStore.h"
#include "officedocuments/CoverPage.h"
#include "officedocuments/DocumentAppendix.h"
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/editor/ConsentBlockRules.h"
#include "officedocuments/editor/DocumentEditorRules.h"
#include "shell/ViewLog.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/WindowCaptionBar.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/MultiPickerField.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/layout/Layout.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::officedocs {

namespace {

// A negative bound means the text has no cursor. The insert functions then work at the end of the
// text.
std::optional<TextSelection> selectionOf(const ui::TextController& c) {
  const ui::TextRange r = c.selection();
  if (r.start < 0 || r.end < 0) return std::nullopt;
  return TextSelection{r.start, r.end};
}

// Sets the text with the cursor behind the inserted part.
void applyEdit(ui::TextController& c, const EditedText& edit) {
  // The cursor counts in the new text, so the text goes in before the selection.
  c.setText(edit.text);
  c.setSelection({edit.cursor, edit.cursor});
  c.setComposing({});
}

void insertSnippet(ui::TextController& c, const QString& snippet) {
  applyEdit(c, insertAtSelection(c.text(), selectionOf(c), snippet));
}

void insertMarker(ui::TextController& c, const QString& marker) {
  applyEdit(c, insertAtLineStart(c.text(), selectionOf(c), marker));
}

// Text set by the program leaves no selection behind.
void setProgramText(ui::TextController& c, const QString& text) {
  c.setText(text);
  c.setSelection({});
  c.setComposing({});
}

}  // namespace

// Runs over the list in order and takes in the length and the id, title, content and treatment ids
// of the blocks. A field added to ConsentBlock that counts for equality does not enter the hash
// unless it is added here.
std::size_t EditedConsentBlocks::hash() const {
  std::size_t h = std::size_t(list.size());
  for (const ConsentBlock& b : list) {
    h = records::combineHash(h, records::hashText(b.id));
    h = records::combineHash(h, records::hashText(b.title));
    h = records::combineHash(h, records::hashText(b.content));
    for (qint64 t : b.treatmentIds) h = records::combineHash(h, records::hashInteger(t));
  }
  return h;
}

// ---- view model

PracticeDocumentEditorViewModel::PracticeDocumentEditorViewModel(shell::PracticeDocumentEditorRouteArgs args,
                                                                 PracticeDocumentEditorDependencies deps)
    : BaseViewModel(PracticeDocumentEditorState{}, deps.toast),
      docType_(std::move(args.docType)),
      initialText_(std::move(args.initialText)),
      deps_(std::move(deps)),
      mainText_(std::make_unique<ui::TextController>()) {
  // Filled in once here, so that saveDocumentText and addConsentBlock can call the clocks without
  // testing them.
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  if (!deps_.nowMs) deps_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  QObject::connect(mainText_.get(), &ui::TextController::changed, this, [this] { takeEdits(); });
}

PracticeDocumentEditorViewModel::~PracticeDocumentEditorViewModel() = default;

void PracticeDocumentEditorViewModel::onActivate() {
  // Without a document stream the state is not initialised from here, and isTextChanged,
  // consentBlocksChanged and keepDraft then treat the editor as having nothing to compare.
  if (deps_.documents)
    listen<QList<OfficeDocument>>(deps_.documents(), [this](const QList<OfficeDocument>& d) { setDocuments(d); });
  if (deps_.office)
    listen<std::optional<Office>>(deps_.office(), [this](const std::optional<Office>& o) {
      // The state is replaced as a whole: copy the current one, change one field, emit the copy.
      // Starting from a fresh state instead would lose the edits and the other streams' values.
      PracticeDocumentEditorState next = state();
      next.office = o ? std::make_shared<const Office>(*o) : nullptr;
      emit(std::move(next));
    });
  // Treatments are needed for the block pickers, which other document types do not have.
  if (isConsent() && deps_.treatments)
    listen<QList<Treatment>>(deps_.treatments(), [this](const QList<Treatment>& t) {
      PracticeDocumentEditorState next = state();
      next.treatments = t;
      emit(std::move(next));
    });
}

void PracticeDocumentEditorViewModel::setDocuments(const QList<OfficeDocument>& documents) {
  Batch batch(*this);
  PracticeDocumentEditorState next = state();
  next.documents = documents;
  // Read before the flag is set on the next line, otherwise the editor would not be filled.
  const bool first = !next.initialised;
  next.initialised = true;
  // Emitted before the filling starts, because restoreDraft and takeEdits read the documents back
  // from state().
  emit(std::move(next));
  if (first) {
    // Only the first list fills the editor: later ones never overwrite
    // what the user typed.
    const QString initial = trimText(initialText_.value_or(QString()));
    // Setting the text signals a change, which runs takeEdits and keepDraft. With the base text in
    // and no blocks yet, the editor could look unchanged, and keepDraft would drop the draft
    // before restoreDraft has read it. The flag makes keepDraft return early until the filling is
    // complete.
    filling_ = true;
    setProgramText(*mainText_, initial.isEmpty() ? documentBaseText(docType_, documents) : initial);
    // A text handed to the editor wins over what an earlier one kept.
    const bool restored = initial.isEmpty() && restoreDraft();
    // A restored draft has appended its own blocks already; adding the stored ones as well would
    // show blocks twice.
    if (isConsent() && !restored)
      for (const ConsentBlock& b : consentBlocksOf(docType_, documents)) appendBlock(b);
    // Cleared before takeEdits, so the one call after the filling weighs the finished content and
    // keeps or drops the draft accordingly.
    filling_ = false;
    takeEdits();
    if (restored) toast().showInfo(page(), QStringLiteral("Ungespeicherte Änderungen wurden wiederhergestellt."));
  }
}

// One draft per practice and document type: for office 7 and type "x" the key is "office:7:x".
// Without a practice there is no key, and the callers then neither read nor write a draft.
std::optional<QString> PracticeDocumentEditorViewModel::draftKey() const {
  if (!deps_.currentOfficeId) return std::nullopt;
  try {
    // currentOfficeId can throw, for instance when the office service is gone. Caught here, since
    // this runs on edits and a missing practice must not break typing.
    return QStringLiteral("office:%1:%2").arg(deps_.currentOfficeId()).arg(docType_);
  } catch (...) {
    return std::nullopt;  // no practice: nothing to keep it under
  }
}

void PracticeDocumentEditorViewModel::keepDraft() {
  // Before the first document list there is nothing to compare with, so the editor cannot tell an
  // edit from an empty start.
  if (filling_ || !state().initialised || !deps_.drafts) return;
  const std::optional<QString> key = draftKey();
  if (!key) return;
  // Typing back to the stored wording removes the draft, so the next opening does not offer a
  // restore without a difference.
  if (!hasChanges()) {
    deps_.drafts->drop(*key);
    return;
  }
  Json kept = {{"text", toStd(mainText_->text())}};
  if (isConsent()) {
    Json blocks = Json::array();
    // The blocks go in as typed, untrimmed and with empty ones, so a restore brings back what the
    // user saw and not the form a save would write.
    for (const ConsentBlock& b : editedBlocks()) blocks.push_back(b.toJson());
    kept["blocks"] = std::move(blocks);
  }
  deps_.drafts->keep(*key, jsonText(kept));
}

bool PracticeDocumentEditorViewModel::restoreDraft() {
  // Answers true after it has put the draft into the editor. In the other cases text and blocks
  // stay untouched, and setDocuments goes on with the stored blocks.
  const std::optional<QString> key = draftKey();
  if (!deps_.drafts || !key) return false;
  const std::optional<QString> text = deps_.drafts->load(*key);
  const std::optional<Json> kept = text ? parseJsonText(*text) : std::nullopt;
  // A value that does not parse or has no text string can't be restored. It is dropped so that it
  // is not read again at the next opening; a key without a value needs no drop.
  if (!kept || !kept->is_object() || !kept->contains("text") || !(*kept)["text"].is_string()) {
    if (text) deps_.drafts->drop(*key);
    return false;
  }
  const QString keptText = fromStd((*kept)["text"].get<std::string>());
  // A draft without "blocks" gives an empty list. Below, the kept blocks are compared in their
  // saved form, so an untouched new block alone does not count as a difference.
  const QList<ConsentBlock> keptBlocks = isConsent() ? parseConsentBlocks(kept->value("blocks", Json::array()))
                                                     : QList<ConsentBlock>{};
  // The same as stored (saved on another device meanwhile): nothing to restore.
  const bool differs = documentTextChanged(keptText, docType_, state().documents) ||
                       (isConsent() && consentBlocksDiffer(officedocs::currentConsentBlocks(keptBlocks),
                                                           storedConsentBlocks()));
  if (!differs) {
    deps_.drafts->drop(*key);
    return false;
  }
  // Reached with filling_ set by setDocuments, so the signals sent here don't write the draft anew
  // while its blocks are still being added.
  setProgramText(*mainText_, keptText);
  for (const ConsentBlock& b : keptBlocks) appendBlock(b);
  return true;
}

void PracticeDocumentEditorViewModel::dropDraft() {
  if (!deps_.drafts) return;
  if (const std::optional<QString> key = draftKey()) deps_.drafts->drop(*key);
}

void PracticeDocumentEditorViewModel::takeEdits() {
  // The controllers and blocks_ hold the edits, and the state holds a copy for comparing and
  // showing. Code that changes blocks_ without a controller signal has to call this itself.
  PracticeDocumentEditorState next = state();
  next.text = mainText_->text();
  next.blocks = EditedConsentBlocks{editedBlocks()};
  // Emitted first, because keepDraft looks at state().
  emit(std::move(next));
  keepDraft();
}

void PracticeDocumentEditorViewModel::appendBlock(ConsentBlock block) {
  // Title and content are set before the signals are connected, so appending a block sends no
  // change. addConsentBlock and setDocuments therefore call takeEdits afterwards. The controllers
  // live on the heap, so their addresses hold when blocks_ moves its entries, and fields bound to
  // them stay valid.
  EditableConsentBlock e{block.id, std::make_unique<ui::TextController>(block.title),
                         std::make_unique<ui::TextController>(block.content), block.treatmentIds};
  QObject::connect(e.title.get(), &ui::TextController::changed, this, [this] { takeEdits(); });
  QObject::connect(e.content.get(), &ui::TextController::changed, this, [this] { takeEdits(); });
  blocks_.push_back(std::move(e));
}

bool PracticeDocumentEditorViewModel::isTextChanged() const {
  // False until the documents have arrived; an empty editor would otherwise count as a change
  // against the base text.
  return state().initialised && documentTextChanged(mainText_->text(), docType_, state().documents);
}

bool PracticeDocumentEditorViewModel::consentBlocksChanged() const {
  // Compares the saved form, so stray blanks around a title or an empty new block don't count as a
  // change.
  return state().initialised && isConsent() && consentBlocksDiffer(currentConsentBlocks(), storedConsentBlocks());
}

bool PracticeDocumentEditorViewModel::isBuiltInText() const {
  return trimText(mainText_->text()) == trimText(builtInDocumentText(docType_));
}

void PracticeDocumentEditorViewModel::resetToBuiltInText() {
  // The change signal of the controller takes the new text into the state and the draft. The
  // blocks are left as they are.
  setProgramText(*mainText_, builtInDocumentText(docType_));
}

void PracticeDocumentEditorViewModel::addConsentBlock() {
  QSet<QString> taken;
  for (const EditableConsentBlock& b : blocks_) taken.insert(b.id);
  // The ids come from both places because a block removed here is still among the stored ones.
  for (const ConsentBlock& b : storedConsentBlocks()) taken.insert(b.id);
  appendBlock(ConsentBlock{nextConsentBlockId(taken, deps_.nowMs), {}, {}, {}});
  // appendBlock itself sends no signal, so the new block is taken into the state here.
  takeEdits();
}

void PracticeDocumentEditorViewModel::removeConsentBlock(const QString& blockId) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const EditableConsentBlock& b) { return b.id == blockId; });
  // The block may be gone by the time the dialog is answered; an unknown id changes nothing.
  if (it == blocks_.end()) return;
  // The controllers may still be bound to the card being taken down.
  it->title.release()->deleteLater();
  it->content.release()->deleteLater();
  // Both pointers were released above, so erasing the entry destroys no controller; deleteLater
  // does that once control is back in the event loop.
  blocks_.erase(it);
  takeEdits();
}

void PracticeDocumentEditorViewModel::setConsentBlockTreatments(const QString& blockId,
                                                                const QList<qint64>& treatmentIds) {
  for (EditableConsentBlock& b : blocks_) {
    if (b.id != blockId) continue;
    b.treatmentIds = treatmentIds;
    // The ids have no controller to signal the change, so it is passed on by hand.
    takeEdits();
    return;
  }
}

// Reads the controllers afresh, so the result is what the fields hold now, untrimmed.
// currentConsentBlocks gives the saved form of the same list.
QList<ConsentBlock> PracticeDocumentEditorViewModel::editedBlocks() const {
  QList<ConsentBlock> out;
  for (const EditableConsentBlock& b : blocks_) out.append({b.id, b.title->text(), b.content->text(), b.treatmentIds});
  return out;
}

QList<ConsentBlock> PracticeDocumentEditorViewModel::currentConsentBlocks() const {
  // The namespace is needed: the member of the same name hides the free function, and an
  // unqualified call would not compile.
  return officedocs::currentConsentBlocks(editedBlocks());
}

QList<ConsentBlock> PracticeDocumentEditorViewModel::storedConsentBlocks() const {
  return consentBlocksOf(docType_, state().documents);
}

// Built from the unsaved text: first the practice's values are filled in, then, for a consent, the
// blocks are put in. Changing the text, a block or the office changes the result, which
// rebuildPreview uses as its key.
QString PracticeDocumentEditorViewModel::previewText() const {
  const std::optional<Office> office = this->office();
  const QString filled = replacePlaceholders(mainText_->text(), office);
  if (!isConsent()) return filled;
  QList<ConsentBlock> withContent;
  // A block with a title but no text yet is left out of the preview, though a save would refuse
  // it.
  for (const ConsentBlock& b : currentConsentBlocks())
    if (!b.content.isEmpty()) withContent.append(b);
  return insertConsentBlocks(filled, withContent, office);
}

void PracticeDocumentEditorViewModel::finishSaving() {
  PracticeDocumentEditorState next = state();
  next.isSaving = false;
  emit(next);
}

QCoro::Task<bool> PracticeDocumentEditorViewModel::saveDocumentText(QPointer<QWidget> context) {
  // Input is checked in order, text first and blocks second, and the first problem ends the save
  // before the state changes. The trimmed text checked here is also the one written.
  const QString text = trimText(mainText_->text());
  if (text.isEmpty()) {
    toast().showPermissionDenied(context, QStringLiteral("Der Text darf nicht leer sein."));
    co_return false;
  }
  const QList<ConsentBlock> blocks = isConsent() ? currentConsentBlocks() : QList<ConsentBlock>{};
  // The list is in its saved form, so an untouched new block is already gone and does not stop the
  // save.
  if (auto problem = firstConsentBlockProblem(blocks)) {
    toast().showPermissionDenied(context, *problem);
    co_return false;
  }
  const bool textChanged = isTextChanged();
  // Nothing to write counts as success.
  if (!textChanged && !consentBlocksChanged()) co_return true;
  // Without a value planDocumentTextWrite keeps the blocks of the stored row; for a consent
  // without blocks this is "[]", which clears them.
  const std::optional<QString> storedBlocks =
      isConsent() ? std::optional<QString>(consentBlocksStoredForm(blocks)) : std::nullopt;
  PracticeDocumentEditorState saving = state();
  saving.isSaving = true;
  emit(saving);
  // The view model can be deleted while a write is awaited. From the first co_await on, members
  // are reached after a test of this pointer.
  QPointer<PracticeDocumentEditorViewModel> self(this);
  bool ok = false;
  try {
    // Inside the try because currentOfficeId can throw; the save then ends as failed and isSaving
    // is still reset below.
    DocumentTextSave save{docType_, text, textChanged, storedBlocks, editedDocumentVersion(docType_, text, office()),
                          deps_.currentOfficeId(), deps_.now()};
    // Planned once and held as a local, so a document list arriving during the writes does not
    // change which rows are written or retired.
    const DocumentTextWrite write = planDocumentTextWrite(save, state().documents);
    if (write.isNew) {
      QCoro::Task<std::optional<OfficeDocument>> adding = deps_.add(write.row);
      ok = (co_await std::move(adding)).has_value();
    } else {
      QCoro::Task<bool> updating = deps_.update(write.before, write.row);
      ok = co_await std::move(updating);
    }
    // Duplicates are retired once the kept row is written. After a failed write they stay, so the
    // type does not lose its rows.
    if (ok) {
      for (const OfficeDocument& duplicate : write.duplicates) {
        // A row without an id can't be addressed. Once the view model is gone deps_ is gone with
        // it, and the remaining duplicates are passed over.
        if (!duplicate.id || !self) continue;
        QCoro::Task<bool> retiring = deps_.softDelete(*duplicate.id);
        co_await std::move(retiring);
      }
    }
  } catch (...) {
    logf(QStringLiteral("❌ Dokument konnte nicht gespeichert werden: %1"), exceptionText(std::current_exception()));
    ok = false;
  }
  // Runs after success and failure alike, or "Speichern" would stay disabled. The draft goes on
  // success alone, so a failed save still leaves the text to restore.
  if (self && !self->isDisposed()) {
    self->finishSaving();
    if (ok) self->dropDraft();
  }
  co_return ok;
}

std::shared_ptr<db::EditorDraftStore> practiceDocumentDrafts(std::weak_ptr<db::AppDatabase> database) {
  return std::make_shared<db::EditorDraftStore>(std::move(database), QStringLiteral("practice_document_unsaved"),
                                                QStringLiteral("PracticeDocumentEditor"));
}

// Services that are not registered leave their functions empty; onActivate, draftKey and the draft
// methods test for that.
PracticeDocumentEditorDependencies PracticeDocumentEditorDependencies::from(ServiceLocator& locator) {
  PracticeDocumentEditorDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  if (locator.isRegistered<EntityRepository>()) {
    // The functions hold the repository weakly, so keeping them in the view model does not keep it
    // alive. They lock it at the call and, when it is gone, answer with an empty stream, no row or
    // false; saveDocumentText takes the last two as a failed write.
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    deps.documents = [weak] {
      auto e = weak.lock();
      return e ? e->watchAll<OfficeDocument>() : Stream<QList<OfficeDocument>>();
    };
    deps.treatments = [weak] {
      auto e = weak.lock();
      return e ? e->watchAll<Treatment>() : Stream<QList<Treatment>>();
    };
    deps.add = ownedCoroutine([weak](OfficeDocument row) -> QCoro::Task<std::optional<OfficeDocument>> {
      auto e = weak.lock();
      if (!e) co_return std::nullopt;
      // The locked pointer is a local of the coroutine, so the repository stays alive until the
      // awaited call returns.
      co_return co_await e->add<OfficeDocument>(std::move(row));
    });
    deps.update = ownedCoroutine([weak](OfficeDocument before, OfficeDocument after) -> QCoro::Task<bool> {
      auto e = weak.lock();
      if (!e) co_return false;
      co_return co_await e->updateChanged<OfficeDocument>(before, after);
    });
    deps.softDelete = ownedCoroutine([weak](qint64 id) -> QCoro::Task<bool> {
      auto e = weak.lock();
      if (!e) co_return false;
      co_return co_await e->softDelete<OfficeDocument>(id);
    });
  }
  if (locator.isRegistered<db::AppDatabase>()) deps.drafts = practiceDocumentDrafts(locator.get<db::AppDatabase>());
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    deps.office = [weak] {
      auto o = weak.lock();
      return o ? o->watchOffice() : Stream<std::optional<Office>>();
    };
    deps.currentOfficeId = [weak] {
      auto o = weak.lock();
      // There is no office id to answer with, so it throws. draftKey turns this into "no key" and
      // saveDocumentText into a failed save.
      if (!o) throw NoCurrentOfficeError();
      return o->currentOfficeId();
    };
  }
  return deps;
}

// ---- page

namespace {

// Builds the frame with its title row and hands back the layouts through pointers: *body takes the
// card's content below the title, and *head, if asked for, takes widgets beside the title. The
// frame is not put into a layout; the caller adds it to its column.
QFrame* card(const QString& title, const QString& subtitle, QWidget* parent, QVBoxLayout** body,
             QHBoxLayout** head = nullptr) {
  auto* frame = new QFrame(parent);
  // Styled by a property: callers give some cards names of their own.
  frame->setProperty("editorCard", true);
  // The program's palette writes white on its teal pages: the card's
  // writing takes the dark ink (by the sheet: a sheet's widgets take no
  // palette from their parent), its buttons the look made for white.
  frame->setStyleSheet(
      QStringLiteral("QFrame[editorCard=\"true\"] { background: white; border: 1px solid #D8E2E0; border-radius: 12px; }"
                     " QLabel, QCheckBox { color: %1; }")
          .arg(ui::onPrimaryContainerOf(parent).name()));
  new ui::SurfaceCard(frame, ui::Surface::light);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 12, 16, 12);
  auto* top = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  auto* t = new QLabel(title, frame);
  QFont f = t->font();
  f.setWeight(QFont::DemiBold);
  t->setFont(f);
  titles->addWidget(t);
  auto* s = new QLabel(subtitle, frame);
  s->setStyleSheet(QStringLiteral("color: #4F6662;"));
  titles->addWidget(s);
  // The titles take the spare width, so a widget the caller adds to the row stands at the right.
  top->addLayout(titles, 1);
  layout->addLayout(top);
  if (head) *head = top;
  *body = layout;
  return frame;
}

QLabel* hintText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

QPushButton* chip(const QString& label, const QString& key, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #088177; border-radius: 10px; padding: 2px 10px; "
                                  "color: #088177; background: #EAF5F4; font-family: monospace; }"));
  return b;
}

// A multi-line field two-way with its controller, the selection included
// so that chips insert where the user stands. A key changes the field's
// cursor before its text (Qt reports the cursor first): what the field
// holds goes to the controller as text and selection together, and the
// controller's echo of the field's own change is not written back, which
// would put the old text back over the key just typed.
QPlainTextEdit* boundTextEdit(ui::TextController& c, const QString& hint, QWidget* parent) {
  auto* edit = new ui::PlainTextEdit(c.text(), parent);
  edit->setPlaceholderText(hint);
  QPointer<ui::TextController> controller(&c);
  // Shared by the handlers below, which live on after this function returns, so it can't be a
  // plain local.
  auto pushing = std::make_shared<bool>(false);
  const auto push = [edit, controller, pushing] {
    // Also true while the text is being pushed: the controller's change signal comes back here
    // through the other handler, and this stops the circle.
    if (!controller || *pushing) return;
    const QTextCursor cur = edit->textCursor();
    // The anchor goes in as start and the cursor as end, so a selection dragged backwards has
    // start greater than end. Code that cuts the text has to order them first, as
    // insertAtSelection does.
    const ui::TextRange selection{cur.anchor(), cur.position()};
    *pushing = true;
    if (edit->toPlainText() != controller->text()) controller->setText(edit->toPlainText());
    // Tested again because setText runs the listeners of the controller, and one of them could
    // delete it.
    if (controller) controller->setSelection(selection);
    *pushing = false;
  };
  QObject::connect(edit, &QPlainTextEdit::textChanged, &c, push);
  QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, &c, push);
  QObject::connect(&c, &ui::TextController::changed, edit, [edit, controller, pushing] {
    if (!controller || *pushing) return;
    if (edit->toPlainText() != controller->text()) {
      // setPlainText moves the field's cursor to the start and signals it, and push then writes
      // that to the controller. The wanted selection is saved before and put back after, or the
      // cursor would jump to the start when a chip is clicked.
      const ui::TextRange keep = controller->selection();
      edit->setPlainText(controller->text());
      controller->setSelection(keep);
    }
    const ui::TextRange r = controller->selection();
    // A negative start means the controller has no selection; the field then keeps its own cursor.
    if (r.start >= 0) {
      QTextCursor cur = edit->textCursor();
      const int size = int(controller->text().size());
      // Clamped because QTextCursor does not move to a position outside the text. The first call
      // sets the anchor, the second moves the end and keeps the anchor, so the direction of the
      // selection survives.
      cur.setPosition(std::clamp(r.start, 0, size));
      cur.setPosition(std::clamp(r.end, 0, size), QTextCursor::KeepAnchor);
      // Without the blocker, setting the cursor would signal a move and push it back to the
      // controller.
      const QSignalBlocker block(edit);
      edit->setTextCursor(cur);
    }
  });
  return edit;
}

QLineEdit* boundLineEdit(ui::TextController& c, const QString& hint, QWidget* parent) {
  auto* line = new QLineEdit(c.text(), parent);
  line->setPlaceholderText(hint);
  QPointer<ui::TextController> controller(&c);
  // textEdited is sent for typing and not for setText. The field reads the controller's text once,
  // when it is made, and from then on passes edits towards the controller.
  QObject::connect(line, &QLineEdit::textEdited, &c, [controller](const QString& t) {
    if (controller) controller->setText(t);
  });
  return line;
}

}  // namespace

PracticeDocumentEditorPage::PracticeDocumentEditorPage(shell::PracticeDocumentEditorRouteArgs args,
                                                       PracticeDocumentEditorDependencies deps, QWidget* parent)
    : ViewModelPageOf(parent) {
  // Has to stand before build, whose lambda moves args away.
  setObjectName(QStringLiteral("practice-document-") + args.docType);
  // The lambda holds the parameters by reference, so it must not be kept beyond this constructor.
  // model() is used from the next line on.
  build([&args, &deps] { return std::make_unique<PracticeDocumentEditorViewModel>(std::move(args), std::move(deps)); });
  PracticeDocumentEditorViewModel& m = model();
  // Opened over the page it came from: it covers that page whole, on the
  // colour the kit's outline buttons are made for.
  QVBoxLayout* outer = coverOnPrimary(this);
  addHead(outer);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget();
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  auto* column = new QVBoxLayout(content);
  column->setSpacing(12);

  addTextCards(content, column);
  addPlaceholderCard(content, column);
  // For other types the block list is not created, and rebuildBlocks returns at once.
  if (m.isConsent()) addConsentCards(content, column);

  QVBoxLayout* body = nullptr;
  const bool fee = m.docType() == QLatin1String(kFeeAgreementType);
  QFrame* previewCard = card(QStringLiteral("Vorschau"),
                             fee ? QStringLiteral("Absatz unter der Preistabelle") : QStringLiteral("So sieht es der Patient"),
                             content, &body);
  // rebuildPreview adds its view to this layout and takes the layout's parent widget as the parent
  // of the view.
  previewHolder_ = body;
  column->addWidget(previewCard);
  // Takes up the spare height, so the cards stay together at the top when the column is taller
  // than they are.
  column->addStretch(1);

  // Both functions ask the model when they are called, not now. Leaving through the guard can drop
  // the draft just as cancel does.
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().hasChanges(); }, [this] { model().dropDraft(); });
}

// The title, "Abbrechen" and "Speichern".
void PracticeDocumentEditorPage::addHead(QVBoxLayout* outer) {
  PracticeDocumentEditorViewModel& m = model();
  auto* head = new QHBoxLayout();
  QLabel* title = coverTitle(documentTypeTitle(m.docType()), this);
  QFont tf = title->font();
  // pointSizeF is -1 for a font sized in pixels; scaling that would give an invalid size, so a
  // fixed one is used.
  tf.setPointSizeF(tf.pointSizeF() > 0 ? tf.pointSizeF() * 1.4 : 14);
  title->setFont(tf);
  head->addWidget(title, 1);
  ui::ButtonParams cancelParams;
  cancelParams.label = QStringLiteral("Abbrechen");
  cancelParams.onPressed = [this] { ui::launch(cancel(), this); };
  QWidget* cancelButton = ui::makeOutlineButton(cancelParams, this);
  cancelButton->setObjectName(QStringLiteral("practice-document-cancel"));
  head->addWidget(cancelButton);
  auto* saveButton = new QPushButton(QStringLiteral("Speichern"), this);
  saveButton->setObjectName(QStringLiteral("practice-document-save"));
  shell::followViewPlace(saveButton);
  connect(saveButton, &QPushButton::clicked, this, [this] { ui::launch(save(), this); });
  saveButton_ = saveButton;
  head->addWidget(saveButton);
  // "Speichern" ends left of the window's caption controls at the top right.
  head->setContentsMargins(0, 0, shell::captionClearance(this, outer->contentsMargins().right()), 0);
  outer->addLayout(head);
}

// The text with its reset, and the warning that all patients sign anew.
void PracticeDocumentEditorPage::addTextCards(QWidget* content, QVBoxLayout* column) {
  PracticeDocumentEditorViewModel& m = model();
  QVBoxLayout* body = nullptr;
  // body is reused for the text card below, so the hint must go in before card is called again.
  warning_ = card(QStringLiteral("Alle Patienten unterschreiben neu"), QStringLiteral("Folge der Änderung"), content, &body);
  warning_->setObjectName(QStringLiteral("practice-document-warning"));
  body->addWidget(hintText(QStringLiteral("Sobald der Text gespeichert ist, gilt eine neue Fassung. Bereits erteilte "
                                          "Unterschriften decken sie nicht ab — jeder Patient unterschreibt sie beim "
                                          "nächsten Fragebogen erneut."),
                           warning_));

  QHBoxLayout* textHead = nullptr;
  QFrame* textCard = card(QStringLiteral("Text"), QStringLiteral("Wortlaut der Praxis"), content, &body, &textHead);
  ui::ButtonParams resetParams;
  resetParams.label = QStringLiteral("Auf Standard zurücksetzen");
  resetParams.onPressed = [this] { model().resetToBuiltInText(); };
  reset_ = ui::makeOutlineButton(resetParams, textCard);
  reset_->setObjectName(QStringLiteral("practice-document-reset"));
  // Shown by render as long as the text differs from the built-in one.
  textHead->addWidget(reset_, 0, Qt::AlignTop);
  body->addWidget(hintText(QStringLiteral("Eine Zeile mit „# \" davor wird zur Überschrift, eine mit „- \" zum "
                                          "Aufzählungspunkt. Leerzeilen trennen Absätze."),
                           textCard));
  // Bound to the controller that the chips of the other cards write to, so their insertions appear
  // here at the cursor.
  QPlainTextEdit* mainEdit = boundTextEdit(m.mainText(), QStringLiteral("Text eingeben"), textCard);
  mainEdit->setObjectName(QStringLiteral("practice-document-text"));
  mainEdit->setMinimumHeight(280);
  body->addWidget(mainEdit);
  column->addWidget(textCard);
  // Below the text: shown at the first change, it would push the field the
  // user is typing in down by its own height.
  column->addWidget(warning_);
}

// The placeholders the app fills in from the practice's settings.
void PracticeDocumentEditorPage::addPlaceholderCard(QWidget* content, QVBoxLayout* column) {
  QVBoxLayout* body = nullptr;
  QFrame* placeholders = card(QStringLiteral("Platzhalter"), QStringLiteral("Praxisdaten"), content, &body);
  body->addWidget(hintText(QStringLiteral("Platzhalter zieht die App aus den Praxiseinstellungen — so stimmt der Text "
                                          "auch nach einem Umzug noch. Zum Einfügen anklicken."),
                           placeholders));
  for (const PlaceholderChip& p : placeholderChips()) {
    auto* row = new QHBoxLayout();
    QPushButton* c = chip(p.placeholder, QStringLiteral("document-placeholder-chip-") + p.placeholder, placeholders);
    // The handler needs its own copy: p refers to a list that is gone after the loop.
    const QString snippet = p.placeholder;
    connect(c, &QPushButton::clicked, this, [this, snippet] { insertSnippet(model().mainText(), snippet); });
    row->addWidget(c);
    row->addWidget(new QLabel(p.description, placeholders), 1);
    body->addLayout(row);
  }
  column->addWidget(placeholders);
}

// A consent's fields to fill in and its text blocks per treatment.
void PracticeDocumentEditorPage::addConsentCards(QWidget* content, QVBoxLayout* column) {
  QVBoxLayout* body = nullptr;
  QFrame* fields = card(QStringLiteral("Felder zum Ausfüllen"), QStringLiteral("Ankreuzen, Ja/Nein, Freitext"),
                        content, &body);
  body->addWidget(hintText(QStringLiteral("Jedes Feld steht in einer eigenen Zeile, das Zeichen davor macht es zum "
                                          "Feld. Pflichtfelder muss der Patient vor der Unterschrift ausfüllen; die "
                                          "Antworten stehen im PDF."),
                           fields));
  for (const FieldMarkerChip& f : fieldMarkerChips()) {
    auto* row = new QHBoxLayout();
    // The button shows the marker without its trailing blank, while the object name and the
    // insertion use it whole.
    QPushButton* c = chip(f.label(), QStringLiteral("document-field-chip-") + f.marker, fields);
    const QString marker = f.marker;
    // Goes to the start of the line and not to the cursor, because a marker makes a field of the
    // line it stands in front of.
    connect(c, &QPushButton::clicked, this, [this, marker] { insertMarker(model().mainText(), marker); });
    row->addWidget(c);
    row->addWidget(new QLabel(f.description, fields), 1);
    body->addLayout(row);
  }
  column->addWidget(fields);

  QFrame* blocks = card(QStringLiteral("Textbausteine je Behandlung"), QString(), content, &body);
  blocks->setObjectName(QStringLiteral("consent-blocks"));
  body->addWidget(hintText(QStringLiteral("Ein Baustein steht nur in der Einwilligung von Patienten mit einer seiner "
                                          "Behandlungen — z. B. die Untersuchung des Beckenbodens bei "
                                          "Beckenbodentherapie. Ändert sich ein Baustein, unterschreiben nur diese "
                                          "Patienten neu."),
                           blocks));
  auto* placeholderRow = new QHBoxLayout();
  QPushButton* bausteine = chip(QStringLiteral("{{bausteine}}"), QStringLiteral("consent-blocks-placeholder"), blocks);
  connect(bausteine, &QPushButton::clicked, this,
          [this] { insertSnippet(model().mainText(), QStringLiteral("{{bausteine}}")); });
  placeholderRow->addWidget(bausteine);
  placeholderRow->addWidget(hintText(QStringLiteral("In den Text oben einfügen: Dort stehen dann die Bausteine. "
                                                    "Ohne Platzhalter stehen sie am Ende."),
                                     blocks),
                            1);
  body->addLayout(placeholderRow);
  // Left empty here; rebuildBlocks fills it with a card per block and empties it before a rebuild.
  blocksList_ = new QVBoxLayout();
  body->addLayout(blocksList_);
  ui::ButtonParams addParams;
  addParams.label = QStringLiteral("Baustein erstellen");
  addParams.onPressed = [this] { model().addConsentBlock(); };
  QWidget* add = ui::makeOutlineButton(addParams, blocks);
  add->setObjectName(QStringLiteral("consent-block-add"));
  body->addWidget(add, 0, Qt::AlignLeft);
  column->addWidget(blocks);
}

PracticeDocumentEditorPage::~PracticeDocumentEditorPage() = default;

// A set onClose takes over completely and the navigator is not asked. No result pops an empty
// QVariant, so the opener can tell a cancel from a saved document.
void PracticeDocumentEditorPage::close(std::optional<bool> result) {
  if (onClose) {
    onClose(result);
    return;
  }
  if (shell::Navigator* navigator = shell::navigatorOf(this))
    navigator->pop(result ? QVariant(*result) : QVariant());
}

QCoro::Task<bool> PracticeDocumentEditorPage::cancel() {
  QPointer<PracticeDocumentEditorPage> self(this);
  if (model().hasChanges()) {
    // Shared with the dialog's callback, which may outlive this coroutine's frame. Either the flag
    // or a true answer counts as consent to discard.
    auto discard = std::make_shared<bool>(false);
    QCoro::Task<std::optional<bool>> asking =
        ui::showAppDialog(this, ui::discardChangesDialogParams([discard] { *discard = true; }));
    const std::optional<bool> answer = co_await std::move(asking);
    // self is tested first: the page may have gone while the dialog was open, and nothing of it
    // may be touched then.
    if (!self || !(*discard || answer == std::optional<bool>(true))) co_return false;
    // Dropped before closing, or the discarded edits would come back at the next opening.
    self->model().dropDraft();
  }
  self->close(std::nullopt);
  co_return true;
}

QCoro::Task<bool> PracticeDocumentEditorPage::save() {
  QPointer<PracticeDocumentEditorPage> self(this);
  PracticeDocumentEditorViewModel& m = model();
  // A second click during a running write is ignored here, in addition to the button being
  // disabled by render.
  if (m.state().isSaving) co_return false;
  const bool textChanged = m.isTextChanged();
  // Closes as if saved, without a question, because the stored document already matches.
  if (!textChanged && !m.consentBlocksChanged()) {
    close(true);
    co_return true;
  }
  // Kept as a local beyond the writes, since its doneToast is shown at the end. Whether the text
  // changed is worked out once more by saveDocumentText when the dialog is confirmed.
  const DocumentSaveQuestion question = documentSaveQuestion(m.docType(), textChanged);
  ui::AppDialogParams params;
  params.title = question.title;
  params.message = question.text;
  params.confirmLabel = QStringLiteral("Speichern");
  params.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(this, std::move(params));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != std::optional<bool>(true)) co_return false;
  QCoro::Task<bool> saving = self->model().saveDocumentText(QPointer<QWidget>(self.data()));
  const bool saved = co_await std::move(saving);
  // The document may be saved although the page is gone; there is then no page left to show a
  // toast on or to close.
  if (!self) co_return false;
  if (!saved) {
    self->model().toasts().showError(QPointer<QWidget>(self.data()), QStringLiteral("Text konnte nicht gespeichert werden."));
    co_return false;
  }
  // Shown before closing, while the page can still serve as the place of the toast.
  self->model().toasts().showInfo(QPointer<QWidget>(self.data()), question.doneToast);
  self->close(true);
  co_return true;
}

// The id is taken by value because the coroutine goes on after the caller's string may be gone; a
// reference would dangle after the dialog.
QCoro::Task<void> PracticeDocumentEditorPage::confirmRemoveBlock(QString blockId) {
  QPointer<PracticeDocumentEditorPage> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Baustein löschen?");
  params.message = QStringLiteral("Der Baustein steht danach in keiner Einwilligung mehr. Bereits geleistete "
                                  "Unterschriften bleiben gültig.");
  params.confirmLabel = QStringLiteral("Löschen");
  params.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(this, std::move(params));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != std::optional<bool>(true)) co_return;
  self->model().removeConsentBlock(blockId);
}

void PracticeDocumentEditorPage::rebuildBlocks() {
  if (!blocksList_) return;
  PracticeDocumentEditorViewModel& m = model();
  // The key names what the cards are built from: a block "b5" with treatments 3 and 7 gives "b5:3
  // 7", followed by "|" and the ids and names of the treatments. Titles and contents are left out
  // on purpose: they change while typing, and a rebuild would take away the field the user is
  // typing in.
  QStringList ids;
  for (const EditableConsentBlock& b : m.editableBlocks()) {
    QStringList chosen;
    for (qint64 t : b.treatmentIds) chosen << QString::number(t);
    ids << b.id + u':' + chosen.join(u' ');
  }
  QStringList treatmentKeys;
  for (const Treatment& t : m.treatments()) treatmentKeys << QString::number(t.id.value_or(0)) + t.name;
  const QString key = ids.join(u',') + u'|' + treatmentKeys.join(u',');
  if (key == blocksKey_) return;
  // Stored before the rebuild, so a further call with the same blocks and treatments does nothing.
  blocksKey_ = key;
  ui::clearLayoutLater(blocksList_);
  // Deleted treatments and those without an id can't be chosen, so a deleted one already in a
  // block is not shown as selected.
  QList<Treatment> choices;
  for (const Treatment& t : m.treatments())
    if (!t.deleted && t.id) choices << t;
  std::sort(choices.begin(), choices.end(),
            [](const Treatment& a, const Treatment& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
  for (const EditableConsentBlock& b : m.editableBlocks()) {
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("consent-block-") + b.id);
    auto* layout = new QVBoxLayout(frame);
    auto* top = new QHBoxLayout();
    QLineEdit* title = boundLineEdit(*b.title, QStringLiteral("Überschrift, z. B. Untersuchung des Beckenbodens"), frame);
    title->setObjectName(QStringLiteral("consent-block-title-") + b.id);
    top->addWidget(title, 1);
    auto* remove = new QPushButton(QStringLiteral("✕"), frame);
    remove->setToolTip(QStringLiteral("Baustein löschen"));
    remove->setObjectName(QStringLiteral("consent-block-delete-") + b.id);
    // Copied for the handlers: b refers into the model's list, which can change or shrink before a
    // click.
    const QString id = b.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { ui::launch(confirmRemoveBlock(id), this); });
    top->addWidget(remove);
    layout->addLayout(top);

    // The kit's searchable picker: the chosen ones are the block's ids that
    // match a treatment, in the block's order; a change keeps only the
    // chosen ones, so ids of treatments that no longer exist drop out then.
    ui::MultiPickerFieldParams<Treatment> pick;
    pick.label = QStringLiteral("Behandlungen");
    pick.items = choices;
    // The outer loop runs over the block's ids and the inner one over the sorted choices, which
    // keeps the block's order instead of the alphabetical one.
    for (qint64 tid : b.treatmentIds)
      for (const Treatment& t : choices)
        if (t.id == tid) pick.selected << t;
    pick.displayLabel = [](const Treatment& t) { return t.name; };
    pick.itemLabel = [](const Treatment& t) { return t.name; };
    pick.searchTerms = [](const Treatment& t) { return QStringList{t.shortName.value_or(QString())}; };
    pick.itemKey = [](const Treatment& t) { return QVariant(t.id.value_or(0)); };
    pick.searchHint = QStringLiteral("Filtert die Behandlungen der Praxis nach Name oder Kürzel.");
    // Passes the ids on in the order the picker gives them; that order counts when blocks are
    // compared. The new ids change the key above, so the next render builds the cards anew.
    pick.onChanged = [this, id](const QList<Treatment>& chosen) {
      QList<qint64> ids;
      for (const Treatment& t : chosen)
        if (t.id) ids << *t.id;
      model().setConsentBlockTreatments(id, ids);
    };
    auto* picker = new ui::MultiPickerField<Treatment>(std::move(pick), frame);
    picker->setObjectName(QStringLiteral("consent-block-treatments-") + b.id);
    layout->addWidget(picker);

    QPlainTextEdit* contentEdit = boundTextEdit(*b.content, QStringLiteral("Text des Bausteins"), frame);
    contentEdit->setObjectName(QStringLiteral("consent-block-content-") + b.id);
    contentEdit->setMinimumHeight(100);
    layout->addWidget(contentEdit);
    layout->addWidget(new QLabel(QStringLiteral("Markup und Platzhalter wie im Text oben. Felder zum Ausfüllen:"), frame));
    auto* chips = new QHBoxLayout();
    ui::TextController* contentController = b.content.get();
    for (const FieldMarkerChip& f : fieldMarkerChips()) {
      QPushButton* c = chip(f.label(), QStringLiteral("consent-block-field-chip-") + b.id + u'-' + f.marker, frame);
      c->setToolTip(f.description);
      const QString marker = f.marker;
      // The button can outlive the controller once the block is removed; the click then does
      // nothing.
      QPointer<ui::TextController> target(contentController);
      connect(c, &QPushButton::clicked, this, [target, marker] {
        if (target) insertMarker(*target, marker);
      });
      chips->addWidget(c);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    blocksList_->addWidget(frame);
  }
}

void PracticeDocumentEditorPage::rebuildPreview() {
  PracticeDocumentEditorViewModel& m = model();
  const QString text = m.previewText();
  // An unchanged text keeps the view that is there, so a state change such as isSaving does not
  // build it again.
  if (preview_ && text == previewKey_) return;
  previewKey_ = text;
  if (preview_) {
    // deleteLater takes effect later, in the event loop. Hidden at once, the old view does not
    // show next to the new one.
    preview_->hide();
    preview_->deleteLater();
  }
  DocumentViewInput input;
  input.type = m.docType();
  input.text = text;
  input.appendix = documentAppendixBlocks(m.docType());
  // The current time stands in for a signing date. It is not part of the key, so it moves on when
  // the text changes.
  input.signature.date = DateTime::now();
  preview_ = new DocumentView(std::move(input), previewHolder_->parentWidget());
  preview_->setObjectName(QStringLiteral("practice-document-preview"));
  previewHolder_->addWidget(preview_);
}

// Sets the page from the state alone and can run after a keystroke, because the two rebuilds
// compare their keys before touching widgets.
void PracticeDocumentEditorPage::render() {
  PracticeDocumentEditorViewModel& m = model();
  // Matches the dialog of documentSaveQuestion: changed fee terms leave existing signatures valid,
  // and a change of blocks alone does not make all patients sign again.
  warning_->setVisible(m.isTextChanged() && m.docType() != QLatin1String(kFeeAgreementType));
  reset_->setVisible(!m.isBuiltInText());
  // The cast holds because addHead puts a QPushButton there; another kind of button needs a change
  // here too.
  auto* save = static_cast<QPushButton*>(saveButton_);
  save->setEnabled(!m.state().isSaving);
  save->setText(m.state().isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Speichern"));
  rebuildBlocks();
  rebuildPreview();
}

}  // namespace tolvane::officedocs
