/*
 * Shows a form as a page for trying it out, with the answers held in memory. The dialog loads the
 * fields into one fill object, builds the examination view or the anamnesis views from it, and
 * passes changed answers on through setAnswer. The complaint block keeps its own entries: a change
 * edits an entry, then refresh rebuilds the cards if structure() no longer matches them. Entries,
 * text controllers, pads and pain labels share one index, so they must change together.
 */
#include "questionnaires/editor/FormPreviewDialog.h"

#include "core/StoredCall.h"
#include "questionnaires/anamnesis/ComplaintEditorCard.h"
#include "records/anamnesis/AnamnesisFormFill.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "shell/page/PageFrame.h"
#include "ui/buttons/Buttons.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QResizeEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::questionnaires {

QString formPreviewTitle(const QString& name) {
  return name.isEmpty() ? QStringLiteral("Vorschau") : QStringLiteral("Vorschau · ") + name;
}

ComplaintPreviewBlock::ComplaintPreviewBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("complaint-preview"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  addEntry();
}

ComplaintPreviewBlock::~ComplaintPreviewBlock() = default;

void ComplaintPreviewBlock::addEntry() {
  entries_ << ComplaintEntry{};
  descriptions_.push_back(std::make_unique<ui::TextController>());
  rebuild();
}

void ComplaintPreviewBlock::removeEntry(int index) {
  // Deferred handlers carry the index their card was built with, so it is checked again: a call
  // for index 1 that arrives when one entry is left does nothing.
  if (index < 0 || index >= entries_.size()) return;
  entries_.removeAt(index);
  // The cards that show the controller go with the rebuild; it goes after them.
  std::unique_ptr<ui::TextController> released = std::move(descriptions_[std::size_t(index)]);
  descriptions_.erase(descriptions_.begin() + index);
  rebuild();
  // Qt runs deferred deletions in the order they were posted, and the rebuild has already posted
  // those of the old cards.
  released.release()->deleteLater();
}

void ComplaintPreviewBlock::setOperated(int index, bool operated) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].operated = operated;
  refresh();
}

// Works as a switch: removeOne answers false when the character was not set, and then it is added
// at the end.
void ComplaintPreviewBlock::togglePainCharacter(int index, const QString& character) {
  if (index < 0 || index >= entries_.size()) return;
  QStringList& set = entries_[index].painCharacters;
  if (!set.removeOne(character)) set << character;
  refresh();
}

// Halves round away from zero, so 6.5 becomes 7. The level is left out of structure(), so this
// change alone updates the label and keeps the slider being dragged.
void ComplaintPreviewBlock::setPainLevel(int index, double value) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].painLevel = int(std::lround(value));
  refresh();
}

void ComplaintPreviewBlock::setDuration(int index, const std::optional<QString>& duration) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].duration = duration.value_or(QString());
  refresh();
}

void ComplaintPreviewBlock::clearMarking(int index) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].strokes.clear();
  refresh();
}

// The empty point is stored too, as the mark between strokes: a stroke of two points and its end
// leave three items in the list.
void ComplaintPreviewBlock::addPoint(int index, std::optional<QPointF> point) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].strokes << point;
  // While a stroke is drawn the card stays (a new pad would lose the
  // pointer); its end shows the card's "marked" state.
  if (point) {
    if (ui::DrawingPad* pad = pads_.value(index)) pad->setPoints(entries_[index].strokes);
    return;
  }
  refresh();
}

// A text key of what makes the cards look different. Two entries at width 1000, the first marked,
// neither operated, without duration or pain characters, give "2;1;00|;10|". Pain level and
// description are left out on purpose of keeping the card: a value added here replaces the cards
// whenever it changes.
QString ComplaintPreviewBlock::structure() const {
  QStringList parts{QString::number(entries_.size()), QString::number(width() >= 900)};
  for (const ComplaintEntry& e : entries_)
    parts << QString::number(e.strokes.isEmpty()) + QString::number(e.operated) + e.duration + QLatin1Char('|') +
                 e.painCharacters.join(QLatin1Char(','));
  return parts.join(QLatin1Char(';'));
}

// While the key still matches, strokes and pain level are pushed into the existing cards; a
// missing or destroyed widget reads as null and is skipped.
void ComplaintPreviewBlock::refresh() {
  if (structure() != shownStructure_) {
    rebuild();
    return;
  }
  for (int i = 0; i < entries_.size(); ++i) {
    if (ui::DrawingPad* pad = pads_.value(i)) pad->setPoints(entries_[i].strokes);
    if (ui::AppText* value = painValues_.value(i))
      value->setText(QString::number(entries_[i].painLevel) + QStringLiteral(" / 10"));
  }
}

void ComplaintPreviewBlock::rebuild() {
  shownStructure_ = structure();
  pads_.clear();
  painValues_.clear();
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once so that old and new cards are not seen together, and deleted later because
      // addPoint can get here from inside the old card's own event.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QPointer<ComplaintPreviewBlock> self(this);
  // Each handler changes the block after the event that called it, since a
  // change may rebuild the card the event came from.
  const auto later = [self](std::function<void(ComplaintPreviewBlock&)> change) {
    // The zero timer fires once control is back in the event loop. The block is its context, so
    // the call is dropped if the block is destroyed first.
    QTimer::singleShot(0, self, [self, change = std::move(change)] {
      if (self) change(*self);
    });
  };
  const int count = int(entries_.size());
  for (int i = 0; i < count; ++i) {
    ComplaintEditorCardParams p;
    p.index = i;
    p.count = count;
    p.entry = entries_[i];
    p.description = descriptions_[std::size_t(i)].get();
    p.wide = width() >= 900;
    // Called directly, unlike the changes that go through `later`: the point has to reach the pad
    // while the stroke is drawn, and addPoint does not rebuild before the stroke ends.
    p.onPoint = [self, i](std::optional<QPointF> point) {
      if (self) self->addPoint(i, point);
    };
    p.onClear = [later, i] { later([i](ComplaintPreviewBlock& b) { b.clearMarking(i); }); };
    p.onDuration = [later, i](const QString& d) {
      later([i, d](ComplaintPreviewBlock& b) { b.setDuration(i, d.isEmpty() ? std::nullopt : std::optional(d)); });
    };
    p.onPainLevel = [self, i](int v) {
      if (self) self->setPainLevel(i, v);
    };
    p.onPainCharacter = [later, i](const QString& c) {
      later([i, c](ComplaintPreviewBlock& b) { b.togglePainCharacter(i, c); });
    };
    p.onOperated = [later, i](bool on) { later([i, on](ComplaintPreviewBlock& b) { b.setOperated(i, on); }); };
    if (count >= 2) p.onDelete = [later, i] { later([i](ComplaintPreviewBlock& b) { b.removeEntry(i); }); };
    const ComplaintEditorCard made = makeComplaintEditorCard(std::move(p));
    pads_ << made.bodyMap;
    painValues_ << made.painValue;
    column_->addWidget(made.card);
  }
  ui::ButtonParams add;
  add.label = QStringLiteral("Weitere Beschwerde erstellen");
  add.compact = true;
  add.onPressed = [later] { later([](ComplaintPreviewBlock& b) { b.addEntry(); }); };
  auto* addButton = ui::makeOutlineButton(std::move(add));
  addButton->setObjectName(QStringLiteral("complaint-add"));
  column_->addWidget(addButton, 0, Qt::AlignLeft);
}

// Going from 700 to 850 keeps the cards; going from 850 to 900 turns the second part of
// structure() from 0 to 1 and rebuilds them.
void ComplaintPreviewBlock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cards stand side by side from 900 on.
  if (structure() != shownStructure_) rebuild();
}

FormPreviewDialog::FormPreviewDialog(QString name, QList<AnamnesisField> fields, bool showComplaints,
                                     bool isExamination, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("anamnesis_form_preview"));
  // Loaded before any view is made, since the views and the counter take their fields, controllers
  // and values from it.
  fill_ = std::make_unique<records::AnamnesisFormFill>();
  AnamnesisForm form;
  form.name = name;
  form.fields = anamnesisFieldsText(fields);
  fill_->loadForm(form);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  QPointer<FormPreviewDialog> self(this);
  if (isExamination) {
    // The examination form as the therapist fills it in: its sections with
    // their navigation, no AI marks.
    ExaminationFormPreviewParams exam;
    exam.formName = name;
    exam.fields = fill_->fields();
    exam.textControllers = fill_->textControllers();
    exam.values = fill_->values();
    exam.hint = QStringLiteral("Antippen zum Auswählen — probier den Bogen aus.");
    exam.onChange = [self](const QString& id, const Json& value) {
      if (self) self->setAnswer(id, value);
    };
    examination_ = makeExaminationFormPreview(std::move(exam));
    if (examination_.view) {
      examination_.view->setObjectName(QStringLiteral("examination-form-preview"));
      column->addWidget(examination_.view, 1);
    }
  } else {
    if (showComplaints) {
      // These cards do not go through setAnswer, so a complaint entered here changes neither
      // answers() nor the counter.
      complaints_ = new ComplaintPreviewBlock;
      column->addWidget(complaints_);
    }
    if (!fill_->fields().isEmpty()) {
      records::AnamnesisFormRendererParams params = fill_->rendererParams(false);
      params.title = name;
      params.onChanged = [self](const QString& id, Json value) {
        if (self) self->setAnswer(id, std::move(value));
      };
      renderer_ = new records::AnamnesisFormRenderer(std::move(params));
      column->addWidget(renderer_);
    }
  }
  // The examination form view scrolls its sections itself.
  QWidget* body = content;
  // The stretch keeps short content at the top, and the resizable scroll area lets its width
  // follow the page, which the complaint block needs to reach 900.
  if (!examination_.view) {
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    body = scroll;
  }

  counter_ = new records::AnswerProgressBar(fill_->fields(), fill_->textControllers(), fill_->values(), false);
  counter_->setObjectName(QStringLiteral("preview-counter"));
  // Typed text moves the counter through the controllers' own signal, without a call of setAnswer.
  for (const auto& controller : fill_->textControllers())
    if (controller)
      connect(controller, &ui::TextController::changed, this, [self] {
        if (self) self->counter_->setAnswers(self->fill_->values());
      });

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("anamnesis_form_preview");
  config.pageTitle = formPreviewTitle(name);
  config.primaryLabel = QStringLiteral("Schließen");
  config.onPrimary = [self] {
    if (self) ui::closeCurrentRoute(self);
  };
  config.onBack = config.onPrimary;
  config.barLeading = counter_;  // beside the title would take the title's place
  config.primaryIcon = ui::icons::close;
  config.pageBody = body;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
}

// The answers and every text controller go with the page.
FormPreviewDialog::~FormPreviewDialog() = default;

const QMap<QString, Json>& FormPreviewDialog::answers() const { return fill_->values(); }

// The value is stored first because the views and the counter are then given the whole set from
// the fill object. The renderer is null for examination forms and for forms without fields. The
// counter is used unchecked, so no answer may arrive before the constructor has made it.
void FormPreviewDialog::setAnswer(const QString& fieldId, Json value) {
  fill_->setValue(fieldId, std::move(value));
  if (renderer_) renderer_->setAnswers(fill_->values(), {});
  callStored(examination_.setValues, fill_->values());
  counter_->setAnswers(fill_->values());
}

QString FormPreviewDialog::counterText() const { return counter_->text(); }

}  // namespace tolvane::questionnaires
