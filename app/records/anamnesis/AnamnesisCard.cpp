/*
 * Shows a patient's answers as rows and, after a click, as a form. All widgets are thrown away and
 * built anew by rebuild(), so typed input lives in edit_ and not in the widgets; edit_ being set
 * is what makes the form appear. setSignatures supplies the stored answers, startEditing fills
 * edit_ from them, and save or cancelEditing ends the editing. Meanwhile the shared edit holder
 * carries callbacks into this card, so that others can read, save or discard the open edit, and
 * its `owner` tells which card may clear it.
 */
#include "records/anamnesis/AnamnesisCard.h"

#include "core/Launch.h"
#include "model/AnamnesisField.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/cards/Cards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::records {

namespace {

// A value row of the read view: a click anywhere starts editing.
class ClickableRow : public QFrame {
 public:
  ClickableRow(std::function<void()> onClick, QWidget* parent) : QFrame(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The click may rebuild the card and remove this row. Since clearLayout deletes widgets later,
    // the row still exists for the base class call that follows.
    if (e->button() == Qt::LeftButton && onClick_) onClick_();
    QFrame::mouseReleaseEvent(e);
  }

 private:
  std::function<void()> onClick_;
};

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setWeight(QFont::DemiBold);
  l->setFont(f);
  l->setWordWrap(true);
  return l;
}

// Widgets are hidden at once but deleted later, because a rebuild is often started by a signal
// from one of them. Nested layouts are emptied before their item is deleted, as the item is that
// layout itself and would leave its widgets behind.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearLayout(l);
    delete item;
  }
}

// Date answers are stored "yyyy-MM-dd" and typed "dd.MM.yyyy".
QString dateInputText(const Json& stored) {
  if (!stored.is_string()) return QString();
  // Only the first ten characters count, so a stored time part does no harm: "2024-03-05T00:00:00"
  // shows as "05.03.2024".
  const QDate d = QDate::fromString(fromStd(stored.get<std::string>()).left(10), Qt::ISODate);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
Json dateAnswerOf(const QString& typed) {
  const QDate d = QDate::fromString(typed.trimmed(), QStringLiteral("dd.MM.yyyy"));
  // Text that is not a full date gives null: "05.03." is no answer yet, and emptying the input
  // removes the answer.
  return d.isValid() ? Json(toStd(d.toString(Qt::ISODate))) : Json();
}

}  // namespace

AnamnesisCard::AnamnesisCard(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("anamnesis-card"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  // body_ is the one layout that rebuild() empties and refills; the frame and title around it stay
  // for the card's life.
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(14, 0, 14, 0);
  body_->setSpacing(8);
  ui::AppCardParams card;
  card.title = QStringLiteral("Anamnese");
  card.subtitle = QStringLiteral("Beruf & Lebensweise");
  card.padding = QMargins(16, 16, 16, 16);
  outer->addWidget(new ui::AppCard(card, content, nullptr, this));
  rebuild();
}

AnamnesisCard::~AnamnesisCard() {
  // Leaving the screen counts as cancelling; the holder's listeners hear of
  // it after the current frame, not in the middle of a teardown.
  if (params_.holder && params_.holder->owner == this) {
    // Cleared at once, so that the holder keeps no callbacks of a card that is going. The owner
    // test leaves the holder alone if another card has taken it over.
    params_.holder->clear();
    QPointer<shell::AnamnesisEditHolder> holder = params_.holder;
    // The holder is the timer's context, so the call is dropped if the holder goes first.
    QTimer::singleShot(0, holder, [holder] {
      if (holder) holder->notify();
    });
  }
}

void AnamnesisCard::setSignatures(const QList<PatientSignature>& rows) {
  const std::optional<PatientSignature> current = currentAnamnesisSignature(rows);
  // Without a current signature or its data, the answers are an empty map, which shows the five
  // built-in rows unanswered.
  Json next = current && current->proposedData ? *current->proposedData : Json::object();
  // Equal answers stop here, so a refresh that changes nothing does not replace the widgets.
  if (next == stored_) return;
  // Answers that arrive during editing wait here and leave the form untouched. A save then starts
  // from this newer map and lays the edited fields over it.
  stored_ = std::move(next);
  // The editing state is filled only when editing begins.
  if (!editing()) rebuild();
}

void AnamnesisCard::startEditing(const QString& focusKey) {
  if (!editing()) {
    // Must come before the baseline below, since currentAnswers() returns the plain stored map
    // while edit_ is unset.
    edit_ = AnamnesisEditState::begin(stored_);
    if (params_.holder) {
      QPointer<AnamnesisCard> self(this);
      shell::AnamnesisEditHolder& h = *params_.holder;
      // The callbacks hold the card weakly because the holder may outlive it; with the card gone
      // this one answers with an empty map.
      h.currentAnswers = [self] { return self ? self->currentAnswers() : Json::object(); };
      // Taken from what a save would write, not from stored_, so that mere tidying is already in
      // it: conditions stored as "Asthma" would be written as ["Asthma"] without any edit.
      h.baseline = jsonText(currentAnswers());
      h.discard = [self] {
        if (self) self->cancelEditing();
      };
      h.save = [self] {
        if (self) launch(self->save(), self);
      };
      h.owner = this;
      // Told last, when callbacks, baseline and owner are all set, so that listeners find the
      // holder complete.
      h.notify();
    }
    rebuild();
  }
  if (focusKey.isEmpty()) return;
  QPointer<AnamnesisCard> self(this);
  // The input is looked up when the timer fires, not now, because another rebuild in between would
  // replace it. If the card is already being edited, only the focus moves.
  QTimer::singleShot(80, this, [self, focusKey] {
    if (!self) return;
    if (QWidget* w = self->inputOf(focusKey)) w->setFocus(Qt::OtherFocusReason);
  });
}

Json AnamnesisCard::currentAnswers() const {
  if (!edit_) return stored_;
  return edit_->currentAnswers(stored_);
}

QCoro::Task<bool> AnamnesisCard::save() {
  // Refuses a second save while one is running, and a save when nothing is being edited.
  if (saving_ || !edit_) co_return false;
  const Json answers = currentAnswers();
  saving_ = true;
  // Builds the form again so that its buttons are disabled while the save runs.
  rebuild();
  QPointer<AnamnesisCard> self(this);
  bool ok = false;
  if (params_.save) ok = co_await params_.save(answers);
  // The card may be deleted during the wait, so no member is touched before this check; the caller
  // still gets the result.
  if (!self) co_return ok;
  saving_ = false;
  // Success drops the editing state and returns to the read view. A failure, or a card without a
  // save function, keeps edit_, so the rebuilt form still holds what was typed and its buttons
  // work again.
  if (ok)
    cancelEditing();
  else
    rebuild();
  co_return ok;
}

void AnamnesisCard::releaseHolder() {
  // Clearing without this test could wipe the callbacks of another card that is being edited.
  if (!params_.holder || params_.holder->owner != this) return;
  params_.holder->clear();
  params_.holder->notify();
}

void AnamnesisCard::cancelEditing() {
  // Reset before the holder is released, so that listeners told by releaseHolder() already see the
  // card as not editing.
  edit_.reset();
  releaseHolder();
  rebuild();
}

void AnamnesisCard::rebuild() {
  // The map points at widgets that are about to go, so it is emptied first and filled again by
  // buildEditView.
  inputs_.clear();
  clearLayout(body_);
  if (edit_)
    buildEditView(body_);
  else
    buildReadView(body_);
}

void AnamnesisCard::buildReadView(QVBoxLayout* into) {
  QPointer<AnamnesisCard> self(this);
  for (const AnamnesisReadRow& row : anamnesisReadRows(stored_)) {
    if (row.dividerBefore) {
      auto* line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setObjectName(QStringLiteral("anamnesis-divider"));
      into->addWidget(line);
    }
    if (row.infoOnly) {
      auto* info = new QLabel(row.label);
      info->setWordWrap(true);
      into->addWidget(info);
      continue;
    }
    const QString key = row.key;
    const auto begin = [self, key] {
      if (self) self->startEditing(key);
    };
    auto* line = new ClickableRow(begin, nullptr);
    line->setObjectName(QStringLiteral("anamnesis-row-") + key);
    auto* l = new QVBoxLayout(line);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(fieldLabel(row.label, line), 1);
    if (row.value.isEmpty()) {
      auto* add = new QPushButton(QStringLiteral("Hinzufügen"), line);
      add->setObjectName(QStringLiteral("anamnesis-add-") + key);
      add->setFlat(true);
      add->setCursor(Qt::PointingHandCursor);
      // Does the same as a click on the row. The button takes its own mouse events, so the row
      // beneath does not start editing as well.
      QObject::connect(add, &QPushButton::clicked, line, begin);
      head->addWidget(add);
    }
    l->addLayout(head);
    if (!row.value.isEmpty()) {
      auto* value = new QLabel(row.value, line);
      value->setObjectName(QStringLiteral("anamnesis-value-") + key);
      value->setWordWrap(row.multiLine);
      // A label without text interaction lets clicks through to the row, so a click on the value
      // starts editing too.
      value->setTextInteractionFlags(Qt::NoTextInteraction);
      l->addWidget(value);
    }
    into->addWidget(line);
  }
}

void AnamnesisCard::buildEditView(QVBoxLayout* into) {
  // This reference is for building only. Signal handlers go through self->edit_ and check it,
  // since the state may be gone when an old widget still sends a signal.
  AnamnesisEditState& e = *edit_;
  QPointer<AnamnesisCard> self(this);
  const auto lineFor = [&](const QString& key, const QString& label, bool digitsOnly) {
    into->addWidget(fieldLabel(label, nullptr));
    auto* input = new QLineEdit(e.texts.value(key));
    input->setObjectName(QStringLiteral("anamnesis-input-") + key);
    input->setPlaceholderText(QStringLiteral("Hinzufügen"));
    if (digitsOnly) {
      // Lets digits only be typed, so neither a sign nor a decimal comma; an empty input is
      // allowed.
      input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), input));
      input->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    QObject::connect(input, &QLineEdit::textChanged, this, [self, key](const QString& t) {
      if (self && self->edit_) self->edit_->texts[key] = t;
    });
    into->addWidget(input);
    inputs_.insert(key, input);
  };
  const auto areaFor = [&](const QString& key, const QString& label) {
    into->addWidget(fieldLabel(label, nullptr));
    auto* input = new ui::PlainTextEdit(e.texts.value(key));
    input->setObjectName(QStringLiteral("anamnesis-input-") + key);
    input->setPlaceholderText(QStringLiteral("Hinzufügen"));
    input->setTabChangesFocus(true);
    const int line = input->fontMetrics().lineSpacing();
    // Two to six lines high plus 12 px: with a line spacing of 17 px, from 46 to 114 px.
    input->setMinimumHeight(2 * line + 12);
    input->setMaximumHeight(6 * line + 12);
    QObject::connect(input, &QPlainTextEdit::textChanged, this, [self, key, input] {
      if (self && self->edit_) self->edit_->texts[key] = input->toPlainText();
    });
    into->addWidget(input);
    inputs_.insert(key, input);
  };
  const auto comboFor = [&](const QString& key, const QString& label, const QStringList& choices,
                            const QString& current, std::function<void(const QString&)> onChoice) {
    into->addWidget(fieldLabel(label, nullptr));
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("anamnesis-input-") + key);
    box->setPlaceholderText(QStringLiteral("Bitte auswählen"));
    box->addItems(choices);
    // Set before the signal is connected, so that filling the box does not count as a choice. A
    // current value that is not among the choices selects nothing and stays in the state until the
    // user picks another.
    box->setCurrentIndex(current.isEmpty() ? -1 : int(choices.indexOf(current)));
    QObject::connect(box, &QComboBox::currentIndexChanged, this, [box, onChoice](int i) {
      onChoice(i < 0 ? QString() : box->itemText(i));
    });
    into->addWidget(box);
    inputs_.insert(key, box);
  };

  if (!e.customMode()) {
    lineFor(QStringLiteral("occupation"), QStringLiteral("Beruf"), false);
    comboFor(QStringLiteral("activity_level"), QStringLiteral("Überwiegende Tätigkeit"),
             anamnesisActivityChoices(e.activityLevel), e.activityLevel, [self](const QString& t) {
               if (self && self->edit_) self->edit_->activityLevel = t;
             });
    lineFor(QStringLiteral("sport"), QStringLiteral("Sport / Freizeitaktivitäten"), false);
    lineFor(QStringLiteral("conditions"), QStringLiteral("Vorerkrankungen (kommagetrennt)"), false);
    areaFor(QStringLiteral("medications"), QStringLiteral("Medikamente"));
  } else {
    for (int i = 0; i < e.customFields.size(); ++i) {
      const Json& q = e.customFields[i];
      // The same list and position as in AnamnesisEditState::begin, so the key finds the entry
      // made there.
      const QString key = anamnesisQuestionKey(q, i);
      const QString label = anamnesisAnswerText(q.value("label", Json()), AnamnesisFieldType::text);
      const auto setValue = [self, key](Json v) {
        if (self && self->edit_) self->edit_->values[key] = std::move(v);
      };
      switch (anamnesisEditKind(q)) {
        case AnamnesisEditKind::text: lineFor(key, label, false); break;
        case AnamnesisEditKind::number: lineFor(key, label, true); break;
        case AnamnesisEditKind::multiLineText: areaFor(key, label); break;
        case AnamnesisEditKind::none:
          // An info question shows its label as plain text; a drawing question adds nothing to the
          // form.
          if (anamnesisQuestionType(q) == AnamnesisFieldType::info) {
            auto* info = new QLabel(label);
            info->setWordWrap(true);
            into->addWidget(info);
          }
          break;
        case AnamnesisEditKind::yesNo: {
          auto* box = new QCheckBox(label);
          box->setObjectName(QStringLiteral("anamnesis-input-") + key);
          const Json& v = e.values[key];
          // Null or missing answers show unchecked, like false, and stay as they are until the box
          // is toggled.
          box->setChecked(v.is_boolean() && v.get<bool>());
          QObject::connect(box, &QCheckBox::toggled, this, [setValue](bool on) { setValue(on); });
          into->addWidget(box);
          inputs_.insert(key, box);
          break;
        }
        case AnamnesisEditKind::date: {
          into->addWidget(fieldLabel(label, nullptr));
          auto* input = new QLineEdit(dateInputText(e.values[key]));
          input->setObjectName(QStringLiteral("anamnesis-input-") + key);
          input->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
          QObject::connect(input, &QLineEdit::textChanged, this,
                           [setValue](const QString& t) { setValue(dateAnswerOf(t)); });
          into->addWidget(input);
          inputs_.insert(key, input);
          break;
        }
        case AnamnesisEditKind::choice: {
          const Json& v = e.values[key];
          const QString current = v.is_string() ? fromStd(v.get<std::string>()) : QString();
          // No selection is stored as null rather than as an empty string.
          comboFor(key, label, anamnesisQuestionOptions(q), current,
                   [setValue](const QString& t) { setValue(t.isEmpty() ? Json() : Json(toStd(t))); });
          break;
        }
        case AnamnesisEditKind::multiChoice: {
          into->addWidget(fieldLabel(label, nullptr));
          auto* chips = new QWidget;
          chips->setObjectName(QStringLiteral("anamnesis-input-") + key);
          auto* row = new QHBoxLayout(chips);
          row->setContentsMargins(0, 0, 0, 0);
          for (const QString& option : anamnesisQuestionOptions(q)) {
            auto* chip = new QCheckBox(option, chips);
            const Json& v = e.values[key];
            // Compares strings with strings, which works because begin() turned the list's
            // elements into strings.
            chip->setChecked(v.is_array() && std::find(v.begin(), v.end(), Json(toStd(option))) != v.end());
            QObject::connect(chip, &QCheckBox::toggled, this, [self, key, option](bool on) {
              if (!self || !self->edit_) return;
              Json& list = self->edit_->values[key];
              if (!list.is_array()) list = Json::array();
              // The option is first taken out and then, if ticked, added at the end, so it cannot
              // appear twice. From ["A", "B"], unticking A and ticking it again gives ["B", "A"].
              // Stored values that match no option are kept.
              Json next = Json::array();
              for (const Json& x : list)
                if (x != Json(toStd(option))) next.push_back(x);
              if (on) next.push_back(toStd(option));
              list = std::move(next);
            });
            row->addWidget(chip);
          }
          row->addStretch(1);
          into->addWidget(chips);
          inputs_.insert(key, chips);
          break;
        }
      }
    }
  }
  // Without its own buttons the card is saved or discarded through the holder's callbacks.
  if (params_.ownButtons) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("anamnesis-cancel"));
    auto* saveButton = new QPushButton(QStringLiteral("Speichern"));
    saveButton->setObjectName(QStringLiteral("anamnesis-save"));
    cancel->setEnabled(!saving_);
    saveButton->setEnabled(!saving_);
    QObject::connect(cancel, &QPushButton::clicked, this, [self] {
      if (self) self->cancelEditing();
    });
    QObject::connect(saveButton, &QPushButton::clicked, this, [self] {
      // save() is a coroutine, so launch starts it and the click handler returns without waiting
      // for the result.
      if (self) launch(self->save(), self);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    into->addLayout(buttons);
  }
}

}  // namespace tolvane::records
