/*
 * Turns form fields and their answers into widgets: one card per section, one block per question,
 * and in compact mode tables for groups of fields that form one. Text-like inputs write straight
 * into the host's text controllers; the other controls report a new value through onChanged and
 * show it only after the host passes the answers back with setAnswers. That call rebuilds the
 * whole form, so lasting input has to live in the controllers or the answers, not in the widgets.
 * The table and the progress bar are widgets of their own that work on the same controllers.
 */
#include "records/anamnesis/AnamnesisFormRenderer.h"

#include "model/DrawingData.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/FieldIcons.h"
#include "ui/buttons/Buttons.h"

#include "shell/routing/RoutePages.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <limits>

namespace tolvane::records {

namespace {

const QColor kWarningRed(0xC3, 0x4A, 0x36);

// Empties a layout including nested ones. Widgets are hidden at once but deleted later, because a
// rebuild can be started from a signal of one of these very widgets. A nested layout is its own
// item, so it is emptied first and then freed by the delete.
void clearRendererLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearRendererLayout(l);
    delete item;
  }
}

QLabel* labelOf(const QString& text, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setWeight(QFont::DemiBold);
  l->setFont(f);
  return l;
}

// A line edit on the host's controller, both ways.
QLineEdit* boundLine(ui::TextController* controller, bool digitsOnly, QWidget* parent = nullptr,
                     const QString& hint = QStringLiteral("Hinzufügen")) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint);
  if (digitsOnly) {
    // The pattern accepts digits and an empty entry, but no sign, comma or space. It limits typing
    // only; setText below puts a stored text in unchecked.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
  }
  if (!controller) return edit;
  edit->setText(controller->text());
  QPointer<ui::TextController> c(controller);
  // textEdited fires for the user's typing and not for setText, so a text coming from the
  // controller isn't sent back to it.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [c](const QString& t) {
    if (c) c->setText(t);
  });
  // The comparison matters while typing: the controller's change comes straight back here, and an
  // unneeded setText would move the cursor to the end. With the edit as context, the connection
  // ends when the edit is destroyed.
  QObject::connect(controller, &ui::TextController::changed, edit, [c, edit] {
    if (c && edit->text() != c->text()) edit->setText(c->text());
  });
  return edit;
}

QPlainTextEdit* boundArea(ui::TextController* controller, const QString& hint) {
  auto* edit = new ui::PlainTextEdit;
  edit->setPlaceholderText(hint);
  // Tab moves on to the next input instead of writing a tab character.
  edit->setTabChangesFocus(true);
  const int line = edit->fontMetrics().lineSpacing();
  // The area is between two and six lines high plus 12 pixels: a line spacing of 17 gives 46 to
  // 114 pixels.
  edit->setMinimumHeight(2 * line + 12);
  edit->setMaximumHeight(6 * line + 12);
  if (!controller) return edit;
  edit->setPlainText(controller->text());
  QPointer<ui::TextController> c(controller);
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [c, edit] {
    if (c && c->text() != edit->toPlainText()) c->setText(edit->toPlainText());
  });
  return edit;
}

// A null, number or list reads as empty text, so a stored answer of another kind counts as no
// choice and no date.
QString answerText(const Json& v) { return v.is_string() ? fromStd(v.get<std::string>()) : QString(); }

}  // namespace

// Returns a control without a parent, which the caller has to place in a layout, or null for an
// info text. The text, number and textarea cases use only the controller and hint and never call
// onChanged; the remaining cases use only the answer and report through send.
QWidget* makeAnswerControl(const AnamnesisField& f, AnswerControlParams params) {
  const auto send = [onChanged = params.onChanged](Json v) {
    if (onChanged) onChanged(std::move(v));
  };
  const Json& answer = params.answer;
  ui::TextController* controller = params.controller;
  switch (f.type) {
    case AnamnesisFieldType::text: return boundLine(controller, false, nullptr, params.hint);
    case AnamnesisFieldType::number: return boundLine(controller, true, nullptr, params.hint);
    case AnamnesisFieldType::textarea: return boundArea(controller, params.hint);
    case AnamnesisFieldType::info: return nullptr;
    case AnamnesisFieldType::yesno: {
      // The stored answer when it is one, else neither segment; a tap
      // reports its value and the answer comes back with the next build.
      auto* box = new QWidget;
      auto* h = new QHBoxLayout(box);
      h->setContentsMargins(0, 0, 0, 0);
      auto* toggle = new ui::YesNoToggle(answer.is_boolean() ? std::optional<bool>(answer.get<bool>()) : std::nullopt,
                                         [send](bool value) { send(value); }, box);
      toggle->setObjectName(QStringLiteral("anamnesis-yesno"));
      toggle->segment(true)->setObjectName(QStringLiteral("anamnesis-yesno-ja"));
      toggle->segment(false)->setObjectName(QStringLiteral("anamnesis-yesno-nein"));
      h->addWidget(toggle);
      h->addStretch(1);
      return box;
    }
    case AnamnesisFieldType::select:
    case AnamnesisFieldType::multiselect: {
      const bool multi = f.type == AnamnesisFieldType::multiselect;
      // A single choice is compared as text, a multiple choice is looked up in the stored array.
      // An answer that isn't an array selects nothing in a multiselect.
      const auto isSelected = [answer, multi](const QString& o) {
        if (!multi) return answerText(answer) == o;
        return answer.is_array() && std::find(answer.begin(), answer.end(), Json(toStd(o))) != answer.end();
      };
      // The new answer is worked out from the one captured when the grid was built. The next tap
      // is right only if the host has rebuilt the control with the changed answer in between.
      const auto onTap = [answer, multi, send](const QString& o) { send(optionTapAnswer(answer, o, multi)); };
      return new ui::OptionGrid(f.options, isSelected, onTap,
                                optionGridMaxColumns(int(f.options.size()), params.compact),
                                optionGridMinCellWidth(params.compact));
    }
    case AnamnesisFieldType::date: {
      // Typed as "TT.MM.JJJJ" or picked from the month grid; an emptied
      // entry clears the answer.
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("anamnesis-date-") + f.id);
      auto* h = new QHBoxLayout(box);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto* edit = new QLineEdit(box);
      edit->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
      // Only the date part counts: "2024-03-05T10:00:00" is cut to "2024-03-05" and shown as
      // "05.03.2024". An answer that is no ISO date leaves the entry empty.
      const QDate d = QDate::fromString(answerText(answer).left(10), Qt::ISODate);
      if (d.isValid()) edit->setText(d.toString(QStringLiteral("dd.MM.yyyy")));
      // Runs on Return or when the focus leaves, not on each key. An entry that is no real date,
      // such as "31.02.2024", sends nothing, so the stored answer stays as it was.
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, send] {
        const QString t = edit->text().trimmed();
        const QDate picked = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (t.isEmpty())
          send(Json());
        else if (picked.isValid())
          send(toStd(picked.toString(Qt::ISODate)));
      });
      h->addWidget(edit, 1);
      QPointer<QLineEdit> entry(edit);
      ui::IconButtonParams pick;
      pick.icon = ui::fieldicons::calendar;
      pick.tooltip = QStringLiteral("Datum wählen");
      pick.size = 36;
      pick.onPressed = [entry, send] {
        if (!entry) return;
        ui::DatePickerParams params;
        const QDate typed = QDate::fromString(entry->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
        // The picker opens on the date typed so far, even if it hasn't been sent yet, else on
        // today. The last date is ten years after that start: 05.03.2024 allows up to 05.03.2034.
        params.initial = typed.isValid() ? typed : ui::todayDate();
        params.last = params.initial.addYears(10);
        ui::openAppDatePicker(entry, params, [entry, send](std::optional<QDate> chosen) {
          // The choice arrives later, when a rebuild may already have removed the entry; a
          // dismissed picker gives no date. Both leave the answer alone.
          if (!entry || !chosen) return;
          entry->setText(chosen->toString(QStringLiteral("dd.MM.yyyy")));
          // setText doesn't trigger editingFinished, so the picked date has to be sent here.
          send(toStd(chosen->toString(Qt::ISODate)));
        });
      };
      auto* button = new ui::IconActionButton(std::move(pick), box);
      button->setObjectName(QStringLiteral("anamnesis-date-pick-") + f.id);
      h->addWidget(button);
      return box;
    }
    case AnamnesisFieldType::drawing: {
      // The label stands above as for every question; an empty drawing
      // clears the answer.
      ui::DrawingFieldParams p;
      // A field that names no template is drawn on the body one.
      p.tmpl = f.drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
      p.data = DrawingData::fromMap(answer);
      p.onChanged = [send](DrawingData next) { send(next.toMap().value_or(Json())); };
      auto* drawing = new ui::AnamnesisDrawingField(std::move(p));
      drawing->setObjectName(QStringLiteral("drawing-") + f.id);
      return drawing;
    }
  }
  return nullptr;
}

// ---- field table

AnamnesisFieldTable::AnamnesisFieldTable(QList<FieldTableRow> rows,
                                         QMap<QString, QPointer<ui::TextController>> controllers,
                                         std::function<QWidget*(const AnamnesisField&)> underCell, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  for (const FieldTableRow& row : rows_) {
    auto* title = new QLabel(row.title, this);
    title->setWordWrap(true);
    // Titles and cells are found again by row title, so the titles within one table must differ.
    titles_.insert(row.title, title);
    QList<QWidget*> cells;
    for (const AnamnesisField& f : row.fields) {
      auto* cell = new QWidget(this);
      cell->setObjectName(QStringLiteral("anamnesis-question-") + f.id);
      auto* l = new QVBoxLayout(cell);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(4);
      l->addWidget(labelOf(rendererLabel(f), cell));
      // A question without a controller gets an unbound line, since value() then gives an empty
      // pointer.
      l->addWidget(boundLine(controllers.value(f.id).data(), f.type == AnamnesisFieldType::number, cell));
      if (underCell)
        if (QWidget* under = underCell(f)) l->addWidget(under);
      cells << cell;
    }
    cells_.insert(row.title, cells);
  }
  // No real width is known yet, so the first arrangement is made for an unlimited one; resizeEvent
  // corrects it.
  arrange(fieldGroupWide(std::numeric_limits<double>::infinity()));
}

QList<QWidget*> AnamnesisFieldTable::cellsOfRow(const QString& rowTitle) const { return cells_.value(rowTitle); }

void AnamnesisFieldTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = fieldGroupWide(event->size().width());
  // Rearranging happens only when the width crosses the limit, not at every step of a resize.
  if (wide != wide_) arrange(wide);
}

void AnamnesisFieldTable::arrange(bool wide) {
  // arranged_ lets the first call through even when the wanted state equals the initial wide_.
  if (arranged_ && wide == wide_) return;
  wide_ = wide;
  arranged_ = true;
  // The cells keep their widgets (and what is typed in them); only the
  // lines around them are made anew.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget(); w && !titles_.values().contains(w)) {
      // Titles and cells are children of the old lines and would be destroyed with them. They must
      // move back to the table before the line is given to deleteLater.
      for (QWidget* t : titles_) t->setParent(this);
      for (const auto& cells : cells_)
        for (QWidget* c : cells) c->setParent(this);
      w->deleteLater();
    }
    delete item;
  }
  for (const FieldTableRow& row : rows_) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("anamnesis-table-row-") + row.title);
    QWidget* title = titles_.value(row.title);
    const QList<QWidget*> cells = cells_.value(row.title);
    // Wide puts the title and its cells side by side with equal stretch; narrow puts the title
    // above and lets the cells share the line below.
    if (wide) {
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      title->setParent(line);
      h->addWidget(title, 2, Qt::AlignVCenter);
      for (QWidget* c : cells) {
        c->setParent(line);
        h->addWidget(c, 2, Qt::AlignVCenter);
      }
    } else {
      auto* v = new QVBoxLayout(line);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(4);
      title->setParent(line);
      v->addWidget(title);
      auto* h = new QHBoxLayout;
      h->setSpacing(8);
      for (QWidget* c : cells) {
        c->setParent(line);
        h->addWidget(c, 1, Qt::AlignVCenter);
      }
      v->addLayout(h);
    }
    // setParent hides a widget, so each moved title and cell has to be shown again.
    title->show();
    for (QWidget* c : cells) c->show();
    column_->addWidget(line);
    line->show();
  }
}

// ---- progress bar

AnswerProgressBar::AnswerProgressBar(QList<AnamnesisField> fields,
                                     QMap<QString, QPointer<ui::TextController>> controllers,
                                     QMap<QString, Json> answers, bool filledWording, QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      controllers_(std::move(controllers)),
      answers_(std::move(answers)),
      filledWording_(filledWording) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedWidth(filledWording_ ? 160 : 180);
  bar_->setMaximumHeight(8);
  label_ = labelOf(QString(), this);
  label_->setWordWrap(false);
  row->addWidget(bar_);
  row->addWidget(label_);
  row->addStretch(1);
  // Typing updates the bar by itself through the controllers; a change to any other answer reaches
  // it only through setAnswers.
  for (const auto& c : controllers_)
    if (c) QObject::connect(c.data(), &ui::TextController::changed, this, [this] { refresh(); });
  refresh();
}

void AnswerProgressBar::setAnswers(QMap<QString, Json> answers) {
  answers_ = std::move(answers);
  refresh();
}

AnswerProgress AnswerProgressBar::progress() const {
  QMap<QString, QString> texts;
  // A controller that is gone adds no text, so its question is counted without one.
  for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
    if (it.value()) texts.insert(it.key(), it.value()->text());
  return answerProgress(fields_, texts, answers_);
}

QString AnswerProgressBar::text() const { return label_->text(); }

void AnswerProgressBar::refresh() {
  const AnswerProgress p = progress();
  // Nothing to count: the bar takes no room.
  setVisible(p.counted > 0);
  // Returning here also keeps the range from becoming 0 to 0, which QProgressBar shows as a busy
  // indicator. With 8 counted and 3 answered the bar stands at 3 of 8.
  if (p.counted == 0) return;
  bar_->setRange(0, p.counted);
  bar_->setValue(p.answered);
  label_->setText(answerProgressText(p, filledWording_));
}

// ---- renderer

AnamnesisFormRenderer::AnamnesisFormRenderer(AnamnesisFormRendererParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("anamnesis-form"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(16);
  rebuild();
}

// Replaces answers and missing marks together and builds every control anew. Typed text survives
// because the new inputs read it from the same controllers.
void AnamnesisFormRenderer::setAnswers(QMap<QString, Json> answers, QSet<QString> missingRequired) {
  params_.answers = std::move(answers);
  params_.missingRequired = std::move(missingRequired);
  rebuild();
}

QWidget* AnamnesisFormRenderer::missingHint(const AnamnesisField& field) {
  // Null means nothing is missing; both users, the table cells and the single questions, add the
  // hint only when there is one.
  if (!params_.missingRequired.contains(field.id)) return nullptr;
  auto* hint = new QLabel(QString::fromUtf8(kMissingAnswerText));
  hint->setObjectName(QStringLiteral("anamnesis-missing-") + field.id);
  QPalette pal = hint->palette();
  pal.setColor(QPalette::WindowText, kWarningRed);
  hint->setPalette(pal);
  hint->setContentsMargins(0, 4, 0, 0);
  return hint;
}

void AnamnesisFormRenderer::rebuild() {
  // The map points at widgets that are about to be deleted, so it is emptied first and filled
  // again below.
  questions_.clear();
  clearRendererLayout(body_);
  const QList<AnamnesisField>& fields = params_.fields;
  for (const RendererSection& section : rendererSections(fields, params_.title)) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    bool firstQuestion = true;
    for (int k = 0; k < section.fieldIndexes.size(); ++k) {
      const int index = section.fieldIndexes[k];
      // Dividers stand between blocks, not before the first; a whole table counts as one block.
      if (!firstQuestion) {
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        col->addWidget(divider);
      }
      firstQuestion = false;
      if (params_.compact) {
        // A table never reaches beyond its section.
        const QList<AnamnesisField> rest = fields.mid(index, section.fieldIndexes.size() - k);
        // Asks whether a table starts at this question. In a section with fields 4 to 9, k = 2
        // gives index 6 and a rest of four fields, 6 to 9. This relies on a section's indexes
        // being consecutive.
        if (const auto table = fieldTableAt(rest, 0)) {
          auto* t = new AnamnesisFieldTable(table->rows, params_.textControllers,
                                            [this](const AnamnesisField& f) { return missingHint(f); });
          for (const FieldTableRow& r : table->rows)
            for (const AnamnesisField& f : r.fields)
              questions_.insert(f.id, t->cellsOfRow(r.title).value(int(r.fields.indexOf(f))));
          col->addWidget(t);
          // Skips the questions the table has taken; the loop's own ++k adds the last step. A
          // table of 4 at k = 2 sets k to 5, and the loop goes on at 6.
          k += table->questionCount - 1;
          continue;
        }
      }
      const AnamnesisField& f = fields[index];
      auto* q = new QWidget;
      q->setObjectName(QStringLiteral("anamnesis-question-") + f.id);
      auto* l = new QVBoxLayout(q);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(4);
      if (f.type == AnamnesisFieldType::info) {
        auto* info = new QLabel(f.label, q);
        info->setWordWrap(true);
        l->addWidget(info);
      } else {
        l->addWidget(labelOf(rendererLabel(f), q));
        AnswerControlParams control;
        control.answer = params_.answers.value(f.id, Json());
        control.controller = params_.textControllers.value(f.id).data();
        // The id is copied because the handler runs long after this loop has ended.
        control.onChanged = [this, id = f.id](Json v) {
          if (params_.onChanged) params_.onChanged(id, std::move(v));
        };
        control.compact = params_.compact;
        if (QWidget* c = makeAnswerControl(f, std::move(control))) l->addWidget(c);
        if (QWidget* hint = missingHint(f)) l->addWidget(hint);
      }
      // Table cells and single blocks share this map, so a question is found by id however it was
      // laid out.
      questions_.insert(f.id, q);
      col->addWidget(q);
    }
    ui::AppCardParams card;
    card.title = section.title;
    if (section.first) card.titleIcon = ui::IconGlyph{0xE85D};
    card.padding = QMargins(16, 16, 16, 16);
    body_->addWidget(new ui::AppCard(card, content, nullptr, this));
  }
  // The stretch takes spare height, so the cards stay together at the top.
  body_->addStretch(1);
}

}  // namespace tolvane::records
