/*
 * Shows one form for editing as cards in a scrolling column, with an outline and a live preview as
 * the width allows. FormEditorViewModel holds the edited content, form_ the stored row it began
 * from. Controls change the model; its changed signal reaches onModelChanged(), which queues
 * rebuild() only when structureKey() differs from the one last built. rebuild() replaces the whole
 * body, so scroll positions and focus are carried over by hand, and jumps to a new card wait for
 * it. save() checks the model, sorts out the default of the type, writes and closes the page.
 */
#include "questionnaires/editor/AnamnesisFormEditorPage.h"

#include "core/ServiceLocator.h"
#include "questionnaires/editor/FormEditorControls.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "questionnaires/editor/FormImport.h"
#include "questionnaires/editor/FormPreviewDialog.h"
#include "questionnaires/editor/FormTemplates.h"
#include "shell/routing/Navigator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/KitServices.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QComboBox>
#include <QLabel>
#include <QCoro/QCoroSignal>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tolvane::questionnaires {

// Repository and practice service are held weakly. When they are gone, add answers none and update
// answers false, which save() takes as a failed write; the office id becomes 0.
FormEditorStore FormEditorStore::from(ServiceLocator& locator) {
  FormEditorStore s;
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.add = [weak](AnamnesisForm form) -> QCoro::Task<std::optional<AnamnesisForm>> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<std::optional<AnamnesisForm>> { co_return std::nullopt; }();
      return r->add<AnamnesisForm>(std::move(form));
    };
    s.update = [weak](AnamnesisForm before, AnamnesisForm after) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateChanged<AnamnesisForm>(before, after);
    };
    s.allForms = [weak] {
      auto r = weak.lock();
      return r ? r->getAll<AnamnesisForm>() : QList<AnamnesisForm>();
    };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    s.currentOfficeId = [office] {
      auto o = office.lock();
      return o ? o->currentOfficeId() : qint64(0);
    };
  }
  s.now = [] { return DateTime::now().toUtc(); };
  s.capture = capture::capturePartsFrom(locator);
  return s;
}

namespace {

QString kindLabel(AnamnesisFormKind kind) { return label(kind); }

constexpr ui::IconGlyph kImportIcon{0xE9FC};    // upload file
constexpr ui::IconGlyph kTemplateIcon{0xE02E};  // library add
constexpr ui::IconGlyph kTryOutIcon{0xF04C};    // quiz

qint64 nowMicros() { return DateTime::now().microsecondsSinceEpoch(); }

// Answers the picked type, or none when the dialog closes without a pick. Picking a type closes
// the dialog itself, so there is no confirm button.
QCoro::Task<std::optional<AnamnesisFieldType>> chooseTypeInDialog(QWidget* context, bool drawingOffered,
                                                                   std::optional<AnamnesisFieldType> current) {
  QPointer<QWidget> ctx(context);
  if (!ctx) co_return std::nullopt;
  auto picked = std::make_shared<std::optional<AnamnesisFieldType>>();
  // The picker's callback is built before the dialog exists. It holds this shared slot, which is
  // filled once open() has returned.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  ui::AppDialogParams p;
  p.title = current ? QStringLiteral("Feldtyp wählen") : QStringLiteral("Feld hinzufügen");
  p.width = 560;
  p.showConfirm = false;
  p.cancelLabel = QStringLiteral("Abbrechen");
  const int width = fieldTypePickerWidth(ctx->window()->width());
  p.body = new FieldTypePicker(drawingOffered, current, width, [picked, dialog](AnamnesisFieldType t) {
    *picked = t;
    if (*dialog) (*dialog)->closeWith(true);
  });
  ui::AppDialog* d = ui::AppDialog::open(ctx, std::move(p));
  *dialog = d;
  auto waiting = qCoro(d, &ui::AppDialog::finished);
  co_await std::move(waiting);
  co_return *picked;
}

// Widgets are hidden at once but deleted later: the button whose click led to the rebuild may be
// among them and still be running. Deleting the item frees only the layout's entry, not the
// widget.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// On a wide page the preview stands beside the editor and is shown or hidden. On a narrow one it
// takes the editor's place, so the way back is named "Bearbeiten".
QString previewToggleLabel(bool wide, bool shown) {
  if (wide) return shown ? QStringLiteral("Vorschau ausblenden") : QStringLiteral("Vorschau einblenden");
  return shown ? QStringLiteral("Bearbeiten") : QStringLiteral("Vorschau");
}

// model_ is built from a pointer to form_, so form_ has to be initialised before it. Without a
// form the page creates one: save() then adds instead of updating.
AnamnesisFormEditorPage::AnamnesisFormEditorPage(std::optional<AnamnesisForm> form, AnamnesisFormKind kind,
                                                 FormEditorStore store, QWidget* parent)
    : QWidget(parent),
      form_(std::move(form)),
      store_(std::move(store)),
      model_(FormEditorViewModel::forForm(form_ ? &*form_ : nullptr, kind, this)) {
  setObjectName(QStringLiteral("AnamnesisFormEditorRoute"));
  if (!model_->sections().isEmpty()) selectedSectionId_ = model_->sections().first().id;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget;
  bodyRow_ = new QHBoxLayout(body_);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(0);

  // The callbacks below are kept by other objects and may be called after the page is gone, hence
  // the guarded pointer tested in each.
  QPointer<AnamnesisFormEditorPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("anamnesis_form_") +
                  (form_ && form_->id ? QString::number(*form_->id) : QStringLiteral("null"));
  config.pageTitle = kindLabel(model_->kind()) + (form_ ? QStringLiteral(" bearbeiten") : QStringLiteral(" erstellen"));
  previewToggle_ = new QPushButton;
  previewToggle_->setObjectName(QStringLiteral("preview-toggle"));
  previewToggle_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(previewToggle_, &QPushButton::clicked, this, [self] {
    if (self) self->togglePreview();
  });
  config.barLeading = previewToggle_;
  config.actions << shell::PageFrameAction{QStringLiteral("Bogen importieren"), [self] {
                                             if (self) self->importFromFile();
                                           }, kImportIcon};
  if (isExamination())
    config.actions << shell::PageFrameAction{QStringLiteral("Aus Vorlage wählen"), [self] {
                                               if (self) ui::launch(self->chooseTemplate(), self.data());
                                             }, kTemplateIcon};
  config.actions << shell::PageFrameAction{QStringLiteral("Ausfüllen testen"), [self] {
                                             if (self) self->openTestFill();
                                           }, kTryOutIcon};
  config.primaryLabel = QStringLiteral("Speichern");
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [self] {
    if (self) ui::launch(self->save(), self.data());
  };
  config.onBack = [self] {
    if (self) self->leave();
  };
  config.pageBody = body_;
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
  // With the discard confirmed the model is still dirty, and leaving_ keeps the guard from asking
  // a second time.
  new ui::UnsavedChangesGuard(this, [self] { return self && !self->leaving_ && self->model_->isDirty(); });
  connect(model_, &FormEditorViewModel::changed, this, &AnamnesisFormEditorPage::onModelChanged);
  if (!model_->unreadableOptionIds().isEmpty())
    QTimer::singleShot(0, this, [self] {
      if (!self || !ui::toastServiceOrNull()) return;
      ui::toastServiceOrNull()->showWarning(
          self.data(), QStringLiteral("Die Auswahlmöglichkeiten von %1 Feld(ern) ließen sich nicht lesen und fehlen.")
                           .arg(self->model_->unreadableOptionIds().size()));
    });
  rebuild();
}

AnamnesisFormEditorPage::~AnamnesisFormEditorPage() {
  // The drag's timer ends with the page; the model's listeners with it.
  if (autoScroll_) autoScroll_->stop();
  disconnect(model_, nullptr, this, nullptr);
}

// Until the user toggles, previewVisible_ is empty and the width decides: shown on a wide page,
// hidden on a narrow one. After a toggle the chosen value holds at each width.
bool AnamnesisFormEditorPage::previewShown() const { return previewVisible_.value_or(wide()); }

QString AnamnesisFormEditorPage::previewToggleText() const { return previewToggleLabel(wide(), previewShown()); }

void AnamnesisFormEditorPage::togglePreview() {
  previewVisible_ = !previewShown();
  rebuild();
}

void AnamnesisFormEditorPage::setSkippedQuestions(QStringList skipped) {
  skipped_ = std::move(skipped);
  rebuild();
}

// Only a change of the layout key rebuilds, so dragging the window edge within one layout leaves
// the cards, the cursor and the scroll position alone.
void AnamnesisFormEditorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (layoutKey() != builtLayout_) rebuild();
}

// Lists what decides which controls the cards contain: the open field, the sections and fields in
// order, and each field's type, number of options, required flag and drawing template. Labels,
// titles and option texts are not part of it, so typing them keeps the key. Removing one of a
// field's three options turns its 3 into a 2 and leads to a rebuild. A new property that changes
// the cards' controls has to be added here.
QString AnamnesisFormEditorPage::structureKey() const {
  QStringList parts{model_->expandedFieldId().value_or(QString()), QString::number(model_->sections().size())};
  for (const FormEditorSection& s : model_->sections()) {
    parts << s.id << QString::number(s.fields.size());
    for (const FormEditorField& f : s.fields)
      parts << f.id + QLatin1Char(':') + storedName(f.type) + QLatin1Char(':') + QString::number(f.options.size()) +
                   QLatin1Char(':') + QString::number(int(f.required)) + QLatin1Char(':') +
                   QString::number(int(f.drawingTemplate));
  }
  return parts.join(QLatin1Char('|'));
}

QString AnamnesisFormEditorPage::layoutKey() const {
  return QStringLiteral("%1/%2/%3").arg(wide()).arg(previewShown()).arg(width() >= kOutlineFrom);
}

void AnamnesisFormEditorPage::onModelChanged() {
  // Typing changes texts only: the cards follow by themselves and keep the
  // cursor. Anything that adds, removes, moves or opens builds them anew,
  // after the signal (the control that asked may be among them).
  if (structureKey() == builtStructure_ || rebuildQueued_) return;
  // Several changes in one turn share one rebuild. A rebuild() run directly meanwhile clears the
  // flag, and the queued call then does nothing.
  rebuildQueued_ = true;
  QPointer<AnamnesisFormEditorPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->rebuildQueued_) self->rebuild();
  });
}

// Runs a due rebuild at once instead of waiting for the queued one, for callers that need the new
// cards.
void AnamnesisFormEditorPage::rebuildNow() {
  if (rebuildQueued_ || structureKey() != builtStructure_) rebuild();
}

// Makes the editor column anew and points scroll_ and autoScroll_ to it; rebuild() calls this
// after the old widgets are cleared. Moving and expanding fields go straight to the model, while
// hooks that need a dialog, an undo toast or the page's focus go through the page.
QWidget* AnamnesisFormEditorPage::buildEditorColumn() {
  QPointer<AnamnesisFormEditorPage> self(this);
  FormEditorViewModel* m = model_;
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("form-editor-column"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAcceptDrops(true);
  if (autoScroll_) autoScroll_->deleteLater();
  autoScroll_ = new DragAutoScroller(scroll_, this);
  // Between the rows the column itself follows the drag's pointer.
  scroll_->viewport()->setAcceptDrops(true);
  scroll_->viewport()->installEventFilter(this);
  auto* inner = new QWidget;
  auto* centre = new QHBoxLayout(inner);
  centre->setContentsMargins(16, 16, 16, 16);
  auto* content = new QWidget;
  content->setMaximumWidth(760);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  centre->addStretch(0);
  centre->addWidget(content, 1);
  centre->addStretch(0);
  scroll_->setWidget(inner);

  column->addWidget(new FormSettingsCard(m, m->kind(), !form_, skipped_, [self] {
    if (self) self->setSkippedQuestions({});
  }));
  DragAutoScroller* scroller = autoScroll_;
  const auto moved = [scroller](const QPoint& p) { scroller->pointerAt(p); };
  const QList<FormEditorSection> sections = m->sections();
  for (int i = 0; i < sections.size(); ++i) {
    const FormEditorSection& section = sections[i];
    const QString sectionId = section.id;
    QList<FieldRow*> rows;
    for (int j = 0; j < section.fields.size(); ++j) {
      FieldRowHooks h;
      h.onTap = [m](const QString& id) { m->toggleExpandedField(id); };
      h.onDrop = [m, sectionId](const QString& id, int index) { m->moveField(id, sectionId, index); };
      h.onDragMoved = moved;
      h.onDragEnded = [scroller] { scroller->stop(); };
      h.onChangeType = [self](const QString& id) {
        if (self) ui::launch(self->changeTypeOf(id), self.data());
      };
      h.onDelete = [self](const QString& id) {
        if (self) self->deleteFieldWithUndo(id);
      };
      h.focusAfterRebuild = [self](const QString& name) {
        if (self) self->focusAfterRebuild_ = name;
      };
      rows << new FieldRow(m, section.fields[j], j, m->expandedFieldId() == section.fields[j].id, isExamination(), h);
    }
    SectionCardHooks sh;
    sh.onAddField = [self, sectionId] {
      if (self) ui::launch(self->addFieldTo(sectionId), self.data());
    };
    sh.onDelete = [self, sectionId] {
      if (self) self->deleteSectionWithUndo(sectionId);
    };
    const int count = int(section.fields.size());
    // A drop behind the last row: with three fields the index is 3. The count stays right because
    // adding or removing a field changes the structure key and brings new cards.
    sh.onDropAtEnd = [m, sectionId, count](const QString& id) { m->moveField(id, sectionId, count); };
    sh.onDragMoved = moved;
    column->addWidget(new FormSectionCard(m, section, i + 1, i == 0, i == sections.size() - 1, rows, sh));
  }
  auto* addSection = new AddSectionTile;
  connect(addSection, &QPushButton::clicked, this, [self, m] {
    if (!self) return;
    const QString id = m->addSection();
    self->selectedSectionId_ = id;
    self->scrollToSectionLater(id);
  });
  column->addWidget(addSection);
  column->addStretch(1);
  return scroll_;
}

// The order matters: focus and scroll positions are read while the old widgets still stand, then
// the body is cleared, the keys are recorded and the new widgets are built. On a narrow page with
// the preview shown there is no editor column, so scroll_ stays null and the methods using it have
// to test for that.
void AnamnesisFormEditorPage::rebuild() {
  rebuildQueued_ = false;
  // The control that had the focus (or the one an edit named) gets it back.
  QString focus = focusAfterRebuild_;
  focusAfterRebuild_.clear();
  // The focus is carried over by object name, as the widget itself is replaced. A control without
  // a name loses it.
  if (focus.isEmpty())
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) focus = f->objectName();
  if (autoScroll_) autoScroll_->stop();
  const int offset = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  const int previewOffset = previewScroll_ ? previewScroll_->verticalScrollBar()->value() : 0;
  scroll_ = nullptr;
  clearLayout(bodyRow_);
  builtStructure_ = structureKey();
  builtLayout_ = layoutKey();
  previewToggle_->setText(previewToggleText());
  QPointer<AnamnesisFormEditorPage> self(this);
  const auto fromPreview = [self](const QString& id) {
    if (self) self->showFieldFromPreview(id);
  };
  if (!wide() && previewShown()) {
    // Drawings and choice grids make the form taller than the page.
    auto* panel = new QScrollArea;
    panel->setObjectName(QStringLiteral("form-editor-preview-panel"));
    panel->setWidgetResizable(true);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setWidget(new FormLivePreview(model_, isExamination(), fromPreview));
    panel->setMaximumWidth(560);
    // Centred: the room beside the capped panel goes to both sides.
    bodyRow_->addStretch(1);
    // At 1 to 1000 the panel takes nearly all the width until its limit of 560; the rest is shared
    // by the two stretches.
    bodyRow_->addWidget(panel, 1000);
    bodyRow_->addStretch(1);
    keepPreviewPlace(panel, previewOffset);
    return;
  }
  if (width() >= kOutlineFrom) {
    auto* outline = new SectionOutline(
        model_->sections(), selectedSectionId_,
        [self](const QString& id) {
          if (!self) return;
          self->selectedSectionId_ = id;
          self->scrollToSectionLater(id);
          // Rebuilding retires the outline whose callback is running. That works because
          // clearLayout() deletes it later and not at once.
          self->rebuild();
        },
        [self] {
          if (!self) return;
          const QString id = self->model_->addSection();
          self->selectedSectionId_ = id;
          self->scrollToSectionLater(id);
        });
    outline->setFixedWidth(220);
    outline_ = outline;
    bodyRow_->addWidget(outline);
  }
  bodyRow_->addWidget(buildEditorColumn(), 1);
  if (wide() && previewShown()) {
    auto* previewScroll = new QScrollArea;
    previewScroll->setObjectName(QStringLiteral("form-editor-preview-column"));
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewScroll->setWidget(new FormLivePreview(model_, isExamination(), fromPreview));
    previewScroll->setFixedWidth(380);
    bodyRow_->addWidget(previewScroll);
    keepPreviewPlace(previewScroll, previewOffset);
  }
  QScrollArea* area = scroll_;
  connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &AnamnesisFormEditorPage::followScroll);
  // The new scroll bar does not have its final range until the contents are laid out, and a value
  // beyond the range would be cut off. A jump asked for by scrollToLater() starts after this and
  // so moves from the restored place.
  QTimer::singleShot(0, area, [area, offset] { area->verticalScrollBar()->setValue(offset); });
  // Searched among the new cards only: the old ones wait for their deletion.
  if (!focus.isEmpty())
    for (int i = 0; i < bodyRow_->count(); ++i) {
      QWidget* built = bodyRow_->itemAt(i)->widget();
      QWidget* target = built ? built->findChild<QWidget*>(focus) : nullptr;
      if (!target) continue;
      target->setFocus();
      // The new line edit does not know the old cursor; at the end, without a selection, typing
      // goes on behind the text.
      if (auto* line = qobject_cast<QLineEdit*>(target)) line->end(false);
      break;
    }
}

// Watches the column's viewport, which gets the drag while the pointer is between the rows. It
// scrolls along but takes no drop. An entering drag without a field id is left to the default
// handling.
bool AnamnesisFormEditorPage::eventFilter(QObject* watched, QEvent* event) {
  if (scroll_ && watched == scroll_->viewport() && autoScroll_) {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (draggedFieldId(e->mimeData()).isEmpty()) return false;
        // Qt sends move events only to a widget that accepted the enter, so it is accepted
        // although no drop follows.
        e->acceptProposedAction();
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        autoScroll_->pointerAt(scroll_->viewport()->mapToGlobal(e->position().toPoint()));
        e->ignore();  // no drop lands between the rows
        return true;
      }
      case QEvent::DragLeave:
      case QEvent::Drop:
        autoScroll_->stop();
        return false;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Marks the section in view in the outline while the column scrolls. Tops are measured against the
// viewport: a card at 200 in the column lies at -100 once the bar stands at 300. A section whose
// card is not found is passed on without a top.
void AnamnesisFormEditorPage::followScroll() {
  if (!scroll_ || !scroll_->widget()) return;
  QList<SectionTop> tops;
  for (const FormEditorSection& s : model_->sections()) {
    SectionTop top{s.id, std::nullopt};
    if (QWidget* card = scroll_->widget()->findChild<QWidget*>(QStringLiteral("section-") + s.id))
      top.top = card->mapTo(scroll_->viewport(), QPoint(0, 0)).y();
    tops << top;
  }
  QScrollBar* bar = scroll_->verticalScrollBar();
  const QString active = activeSectionId(tops, bar->value(), bar->maximum(), 16);
  // Only the outline's mark changes; a rebuild here would replace the very column being scrolled.
  if (active.isEmpty() || active == selectedSectionId_) return;
  selectedSectionId_ = active;
  if (outline_) outline_->setSelected(active);
}

void AnamnesisFormEditorPage::keepPreviewPlace(QScrollArea* preview, int offset) {
  previewScroll_ = preview;
  // A tap in the preview rebuilds the page: the tapped question stays in view.
  QTimer::singleShot(0, preview, [preview, offset] { preview->verticalScrollBar()->setValue(offset); });
}

// A narrow page shows either the preview or the editor, so the preview has to give way first or
// there would be no row to scroll to. Rebuilding directly also settles a rebuild that is already
// queued.
void AnamnesisFormEditorPage::showFieldFromPreview(const QString& fieldId) {
  model_->setExpandedField(fieldId);
  if (!wide()) previewVisible_ = false;
  rebuild();
  scrollToFieldLater(fieldId);
}

// The id is taken by value, as the caller's string may be gone while the dialog is open. After the
// wait the page itself may be gone too, so self is tested before a member is used.
QCoro::Task<void> AnamnesisFormEditorPage::addFieldTo(QString sectionId) {
  QPointer<AnamnesisFormEditorPage> self(this);
  auto choosing = chooseType_ ? chooseType_(this, isExamination(), std::nullopt)
                              : chooseTypeInDialog(this, isExamination(), std::nullopt);
  const std::optional<AnamnesisFieldType> type = co_await std::move(choosing);
  if (!self || !type) co_return;
  const QString id = model_->addField(sectionId, *type, nowMicros());
  scrollToFieldLater(id);
}

QCoro::Task<void> AnamnesisFormEditorPage::changeTypeOf(QString fieldId) {
  // Holds the section's and the field's position. They are used only before the wait; afterwards
  // the field is addressed by its id, which stays right if the rows have moved.
  const auto at = model_->findField(fieldId);
  if (!at) co_return;
  const AnamnesisFieldType current = model_->sections()[at->first].fields[at->second].type;
  QPointer<AnamnesisFormEditorPage> self(this);
  auto choosing =
      chooseType_ ? chooseType_(this, isExamination(), current) : chooseTypeInDialog(this, isExamination(), current);
  const std::optional<AnamnesisFieldType> type = co_await std::move(choosing);
  if (!self || !type) co_return;
  model_->changeFieldType(fieldId, *type);
}

// The label is read before the deletion, for the toast. A blank one gives the plain "Feld
// gelöscht." The toast can outlive the page, and its undo then does nothing.
void AnamnesisFormEditorPage::deleteFieldWithUndo(const QString& fieldId) {
  const auto at = model_->findField(fieldId);
  if (!at) return;
  const QString labelText = model_->sections()[at->first].fields[at->second].label.trimmed();
  model_->deleteField(fieldId);
  QPointer<AnamnesisFormEditorPage> self(this);
  if (ui::ToastService* toasts = ui::toastServiceOrNull())
    toasts->showInfoWithAction(this,
                               labelText.isEmpty() ? QStringLiteral("Feld gelöscht.")
                                                   : QStringLiteral("Feld „") + labelText + QStringLiteral("\" gelöscht."),
                               QStringLiteral("Rückgängig"), [self] {
                                 if (self) self->model_->undoDelete();
                               });
}

void AnamnesisFormEditorPage::deleteSectionWithUndo(const QString& sectionId) {
  QString title;
  for (const FormEditorSection& s : model_->sections())
    if (s.id == sectionId) title = s.title.trimmed();
  model_->deleteSection(sectionId);
  QPointer<AnamnesisFormEditorPage> self(this);
  if (ui::ToastService* toasts = ui::toastServiceOrNull())
    toasts->showInfoWithAction(this,
                               title.isEmpty() ? QStringLiteral("Abschnitt gelöscht.")
                                               : QStringLiteral("Abschnitt „") + title + QStringLiteral("\" gelöscht."),
                               QStringLiteral("Rückgängig"), [self] {
                                 if (self) self->model_->undoDelete();
                               });
}

void AnamnesisFormEditorPage::scrollToFieldLater(const QString& fieldId) {
  scrollToLater(QStringLiteral("field-row-") + fieldId);
}
void AnamnesisFormEditorPage::scrollToSectionLater(const QString& sectionId) {
  scrollToLater(QStringLiteral("section-") + sectionId);
}

// The first turn brings the cards up to date, the second lets the layout settle so that positions
// can be measured. The target is searched by object name in the current column, so old cards
// awaiting deletion are not found. A target that does not exist ends the jump silently.
void AnamnesisFormEditorPage::scrollToLater(const QString& objectName) {
  QPointer<AnamnesisFormEditorPage> self(this);
  // Twice deferred: the rebuild the change asked for comes first.
  QTimer::singleShot(0, this, [self, objectName] {
    if (!self) return;
    self->rebuildNow();
    QTimer::singleShot(0, self, [self, objectName] {
      if (!self || !self->scroll_ || !self->scroll_->widget()) return;
      QWidget* target = self->scroll_->widget()->findChild<QWidget*>(objectName);
      if (!target) return;
      QScrollBar* bar = self->scroll_->verticalScrollBar();
      const int top = target->mapTo(self->scroll_->widget(), QPoint(0, 0)).y();
      auto* animation = new QPropertyAnimation(bar, "value", self);
      animation->setDuration(300);
      QEasingCurve curve(QEasingCurve::BezierSpline);
      curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
      animation->setEasingCurve(curve);
      // Stops 24 pixels above the target and within the bar's range: a card at 500 is scrolled to
      // 476, one at 10 to 0 instead of -14.
      animation->setEndValue(std::clamp(top - 16 - 8, 0, bar->maximum()));
      animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
  });
}

// Lets the user pick a built-in form and applies it to the model. chooseTemplate_, when set, takes
// the place of the dialog; both ways end in the same range check.
QCoro::Task<void> AnamnesisFormEditorPage::chooseTemplate() {
  const QList<FormTemplate>& templates = builtInFormTemplates();
  if (templates.isEmpty()) co_return;
  QPointer<AnamnesisFormEditorPage> self(this);
  std::optional<int> chosen;
  if (chooseTemplate_) {
    auto choosing = chooseTemplate_(templates);
    chosen = co_await std::move(choosing);
  } else {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Vorlage")));
    auto* select = new QComboBox;
    select->setObjectName(QStringLiteral("template-select"));
    for (const FormTemplate& t : templates) select->addItem(t.name);
    column->addWidget(select);
    // activated comes only from a choice by the user, so the first entry shown has to be preset.
    // The index is shared because it is read after the dialog has finished, when the body may be
    // gone.
    auto index = std::make_shared<int>(0);
    connect(select, &QComboBox::activated, body, [index](int i) {
      if (i >= 0) *index = i;
    });
    ui::AppDialogParams p;
    p.title = QStringLiteral("Vorlage wählen");
    p.message = QStringLiteral("Der Bogen wird mit allen Feldern übernommen und lässt sich danach anpassen.");
    p.body = body;
    p.confirmLabel = QStringLiteral("Übernehmen");
    p.cancelLabel = QStringLiteral("Abbrechen");
    auto asking = ui::showAppDialog(this, std::move(p));
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer == true) chosen = *index;
  }
  if (!self || !chosen || *chosen < 0 || *chosen >= templates.size()) co_return;
  const int n = applyFormTemplate(*model_, templates[*chosen], nowMicros());
  if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(this, templateAppliedText(n));
}
// Opens the import dialog and hands its result to applyImport(). The ids given to imported fields
// join the time with a running number: with 4 fields in the form, index 2 yields an id ending in
// _6.
void AnamnesisFormEditorPage::importFromFile() {
  QPointer<AnamnesisFormEditorPage> self(this);
  FormEditorViewModel* m = model_;
  FormImportDialog::Params p;
  // The form does not change while the dialog is open: the numbers go on
  // from its field count.
  p.ids = [m](int index) { return QStringLiteral("f%1_%2").arg(nowMicros()).arg(m->fieldCount() + index); };
  p.skipComplaints = model_->showComplaints() && !isExamination();
  p.kind = model_->kind();
  p.call = formReader_ ? formReader_ : capture::functionCallerOf(backendClientOf());
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  p.onResult = [self, dialog](FormImportResult result) {
    if (*dialog) (*dialog)->closeWith(true);
    if (self) self->applyImport(std::move(result));
  };
  ui::AppDialogParams params;
  params.title = QStringLiteral("Bogen importieren");
  params.showConfirm = false;
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.body = new FormImportDialog(std::move(p), store_.capture);
  *dialog = ui::AppDialog::open(this, std::move(params));
}

// An imported name fills only a blank one, so a name the user typed stays. The fields are merged
// before setSkippedQuestions(), whose rebuild then shows both and settles one queued by the merge.
void AnamnesisFormEditorPage::applyImport(FormImportResult result) {
  if (result.name && model_->name().trimmed().isEmpty()) model_->setName(*result.name);
  model_->mergeFields(result.fields);
  setSkippedQuestions(result.skipped);
  if (ui::ToastService* toasts = ui::toastServiceOrNull())
    toasts->showInfo(this, importedFieldsText(int(result.fields.size())));
}

QPointer<BackendClient> AnamnesisFormEditorPage::backendClientOf() const {
  return ui::installedKitServices().backend.lock().get();
}
void AnamnesisFormEditorPage::openTestFill() {
  // A copy of the form as it would be saved; the preview never reaches back.
  auto* preview = new FormPreviewDialog(model_->name().trimmed(), model_->formFields(), model_->showComplaints(),
                                        isExamination());
  if (shell::Navigator* navigator = shell::navigatorOf(this)) {
    ui::launch(navigator->pushPage(preview, QStringLiteral("FormPreviewDialog")), this);
  } else {
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->resize(size());
    preview->show();
  }
}

// Closes at once when there is nothing to lose or leaving was already agreed; otherwise asks.
// leaving_ is set before the route closes, so that the unsaved-changes guard lets the page go.
void AnamnesisFormEditorPage::leave() {
  if (leaving_ || !model_->isDirty()) {
    leaving_ = true;
    ui::closeCurrentRoute(this);
    return;
  }
  QPointer<AnamnesisFormEditorPage> self(this);
  ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                        if (!self) return;
                        self->leaving_ = true;
                        ui::closeCurrentRoute(self);
                      }));
}

namespace {

// The way of asking when askReplaceDefault_ is not set. A dialog closed without an answer counts
// as no.
QCoro::Task<bool> askInDialog(QPointer<QWidget> context, QString message) {
  if (!context) co_return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Standard ersetzen");
  p.message = std::move(message);
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  auto asking = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer.value_or(false);
}

}  // namespace

// Answers true only when the form was stored. The steps: check, ask about another default, clear
// that default, write the form, give the default back if the write failed, close. The page may
// vanish at each wait, so members are used only after testing self, and the writes work on copies.
QCoro::Task<bool> AnamnesisFormEditorPage::save() {
  if (saving_) co_return false;
  ui::ToastService* toasts = ui::toastServiceOrNull();
  // Checked before saving_ is set, so this exit has nothing to reset. For a missing label the
  // first such field is opened and scrolled into view.
  if (const FormSaveCheck check = checkFormForSave(*model_); check != FormSaveCheck::ok) {
    if (check == FormSaveCheck::missingLabel) {
      const QString first = model_->firstFieldWithoutLabel();
      model_->setExpandedField(first);
      scrollToFieldLater(first);
    }
    if (toasts) toasts->showPermissionDenied(this, formSaveCheckText(check));
    co_return false;
  }
  saving_ = true;
  QPointer<AnamnesisFormEditorPage> self(this);
  // The other form that is the default of this type loses it first, so
  // that one type never names two defaults.
  std::optional<AnamnesisForm> other;
  if (const std::optional<QString> type = model_->defaultForType()) {
    other = otherDefaultForm(store_.allForms ? store_.allForms() : QList<AnamnesisForm>(),
                             form_ ? form_->id : std::nullopt, *type);
    if (other) {
      const QString message = replaceDefaultMessage(*type, other->name);
      auto asking = askReplaceDefault_ ? askReplaceDefault_(message) : askInDialog(this, message);
      const bool confirmed = co_await std::move(asking);
      if (!self) co_return false;
      // Declined before anything was written: both forms stay as they are, and saving can be tried
      // again.
      if (!confirmed) {
        saving_ = false;
        co_return false;
      }
    }
  }
  const qint64 officeId = store_.currentOfficeId ? store_.currentOfficeId() : 0;
  const DateTime now = store_.now ? store_.now() : DateTime::now();
  const AnamnesisForm row = formToSave(*model_, form_, officeId, now);
  const auto failed = [self, toasts]() -> bool {
    if (!self) return false;
    self->saving_ = false;
    if (toasts) toasts->showError(self.data(), QStringLiteral("Bogen konnte nicht gespeichert werden."));
    return false;
  };
  // The writes go on when the page closes meanwhile: a cleared default is
  // given back whatever happens to the page.
  const auto update = store_.update;
  const auto add = store_.add;
  // A copy, since form_ goes with the page while the writes below still need it.
  const std::optional<AnamnesisForm> edited = form_;
  const bool editing = edited.has_value();
  if (other) {
    AnamnesisForm cleared = *other;
    cleared.defaultForType = std::nullopt;
    cleared.updatedAt = now;
    bool clearedOk = false;
    if (update) {
      auto clearing = update(*other, cleared);
      clearedOk = co_await std::move(clearing);
    }
    // Saving on would leave two defaults of one type (and the server
    // refuses the second one anyway): stop before anything else is written.
    if (!clearedOk) co_return failed();
  }
  bool ok = false;
  std::optional<AnamnesisForm> added;
  if (editing && update) {
    auto updating = update(*edited, row);
    ok = co_await std::move(updating);
  } else if (!editing && add) {
    auto adding = add(row);
    added = co_await std::move(adding);
    ok = added.has_value();
  }
  if (!ok && other && update) {
    // The form was not stored: the other one gets its default back.
    AnamnesisForm restored = *other;
    // The same time goes into both rows of this pair, so they differ in the default alone.
    restored.updatedAt = now;
    AnamnesisForm cleared = restored;
    cleared.defaultForType = std::nullopt;
    auto restoring = update(cleared, restored);
    co_await std::move(restoring);
  }
  if (!self) co_return ok;
  if (!ok) co_return failed();
  // The added row is the one the store answered with; keeping it makes another save an update
  // instead of a second add.
  if (added) form_ = added;
  saving_ = false;
  model_->markSaved();
  if (toasts) toasts->showInfo(this, kindLabel(model_->kind()) + QStringLiteral(" gespeichert."));
  leaving_ = true;
  // Closing waits a turn, so the coroutine returns its result before the page begins to go.
  QTimer::singleShot(0, this, [self] {
    if (self) ui::closeCurrentRoute(self);
  });
  co_return true;
}

}  // namespace tolvane::questionnaires
