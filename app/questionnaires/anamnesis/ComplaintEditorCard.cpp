/*
 * Builds the widgets for anamnesis questions from plain values and callbacks. The small helpers
 * each make one kind of control, and makeComplaintEditorCard combines several of them with a
 * drawing pad, a slider and a check box into one complaint's card. Most texts and states are set
 * once during building, so the caller has to build a new card when they change. The body map and
 * the pain value are handed back because the caller updates these two in place while the patient
 * is drawing or dragging.
 */
#include "questionnaires/anamnesis/ComplaintEditorCard.h"

#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/drawing/DrawingControls.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::questionnaires {

// The subtitle is set only for a non-empty hint, which lets callers pass an empty string for a
// section without one.
QWidget* anamnesisSection(const QString& title, const QString& hint, QWidget* body) {
  ui::AppCardParams card;
  card.title = title;
  if (!hint.isEmpty()) card.subtitle = hint;
  card.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(card, body);
}

ui::AppText* anamnesisLabel(const QString& text, const QString& name) {
  auto* l = new ui::AppText(text);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// No initial text is set here: the controller is the one source of content the field is given. A
// rebuilt page therefore has to pass the same controller again to keep what was typed.
ui::MirroredTextField* anamnesisTextField(ui::TextController* controller, const QString& placeholder, const QString& name) {
  auto* field = new ui::MirroredTextField(controller, false);
  field->setPlaceholderText(placeholder);
  field->setObjectName(name);
  return field;
}

// The hint is entry 0 with an empty value, so picking it again reports an empty string and clears
// the answer. A value not among the options makes findData return -1, which max turns into 0,
// showing the hint. The signal activated fires on the user's choice and not on setCurrentIndex, so
// building the box reports nothing. onChosen is called unchecked and must be set.
QComboBox* anamnesisChoice(const QStringList& options, const QString& value, const QString& hint, const QString& name,
                  std::function<void(const QString&)> onChosen) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->addItem(hint, QString());
  for (const QString& o : options) box->addItem(o, o);
  box->setCurrentIndex(std::max(0, box->findData(value)));
  QObject::connect(box, &QComboBox::activated, box, [box, onChosen](int index) {
    onChosen(box->itemData(index).toString());
  });
  return box;
}

// A click reports the option's name but not whether the chip is now pressed, so the receiver has
// to flip the option in its own list. The chips form no exclusive group: several can be pressed at
// once. onToggle must be set.
QWidget* anamnesisChips(const QStringList& options, const QStringList& chosen, const QString& name,
               std::function<void(const QString&)> onToggle) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* flow = new QHBoxLayout(row);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString& o : options) {
    auto* chip = new QPushButton(o);
    chip->setCheckable(true);
    chip->setChecked(chosen.contains(o));
    chip->setObjectName(name + QLatin1Char('-') + o);
    QObject::connect(chip, &QPushButton::clicked, chip, [onToggle, o] { onToggle(o); });
    flow->addWidget(chip);
  }
  flow->addStretch(1);
  return row;
}


ComplaintEditorCard makeComplaintEditorCard(ComplaintEditorCardParams p) {
  const ComplaintEntry& c = p.entry;
  const int i = p.index;
  const int count = p.count;
  ComplaintEditorCard out;
  auto* card = new QWidget;
  // Object names count from 0 while the visible texts count from 1: index 1 of 2 is named
  // "complaint-1" and titled "Beschwerde 2". A single complaint gets no number in its title.
  card->setObjectName(QStringLiteral("complaint-%1").arg(i));
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(0, 0, 0, 0);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->addWidget(anamnesisLabel(count == 1 ? QStringLiteral("Beschwerde") : QStringLiteral("Beschwerde %1").arg(i + 1),
                          QStringLiteral("complaint-title")));
  titles->addWidget(anamnesisLabel(c.strokes.isEmpty() ? QStringLiteral("Noch keine Stelle markiert")
                                              : QStringLiteral("Stelle am Körper markiert"),
                          QStringLiteral("complaint-status")));
  header->addLayout(titles, 1);
  if (p.onDelete) {
    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Beschwerde löschen"));
    remove->setObjectName(QStringLiteral("complaint-delete"));
    QObject::connect(remove, &QToolButton::clicked, remove, [onDelete = p.onDelete] { onDelete(); });
    header->addWidget(remove);
  }
  l->addLayout(header);

  ui::DrawingPadParams pad;
  pad.points = c.strokes;
  pad.height = 500;
  pad.label = QStringLiteral("%1. Stelle am Körper markieren").arg(i + 1);
  pad.onPoint = p.onPoint;
  // The reset button exists only when there is something to clear. Like the status text above, it
  // is decided at build time, so the card must be rebuilt when the marking changes between empty
  // and not empty.
  if (!c.strokes.isEmpty()) {
    ui::ButtonParams reset;
    reset.label = QStringLiteral("Zurücksetzen");
    reset.compact = true;
    reset.onPressed = p.onClear;
    pad.action = new ui::AppButton(ui::ButtonKind::outline, reset);
  }
  auto* map = new ui::DrawingPad(std::move(pad));
  map->setObjectName(QStringLiteral("complaint-body-map"));
  out.bodyMap = map;

  auto* fields = new QWidget;
  auto* f = new QVBoxLayout(fields);
  f->setContentsMargins(0, 0, 0, 0);
  auto* description = anamnesisTextField(p.description, QStringLiteral("Was ist es? (z. B. Bandscheibenvorfall, Zerrung, Bruch)"),
                                QStringLiteral("complaint-description"));
  // Matches the typed text anywhere in a suggestion, regardless of case. The completer only
  // proposes entries, so free text stays possible; as a child of the field it is deleted with it.
  auto* completer = new QCompleter(complaintDiagnosisSuggestions(), description);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  description->setCompleter(completer);
  f->addWidget(description);
  f->addWidget(anamnesisLabel(QStringLiteral("Seit wann bestehen die Beschwerden?")));
  f->addWidget(anamnesisChoice(complaintDurationOptions(), c.duration, QStringLiteral("Bitte auswählen"),
                      QStringLiteral("complaint-duration"), p.onDuration));
  auto* painRow = new QHBoxLayout;
  painRow->addWidget(anamnesisLabel(QStringLiteral("Schmerzstärke")), 1);
  // Returned to the caller so that a new level can be written here without rebuilding the card,
  // which would replace the slider in the middle of a drag.
  ui::AppText* value = anamnesisLabel(QString::number(c.painLevel) + QStringLiteral(" / 10"), QStringLiteral("complaint-pain-value"));
  out.painValue = value;
  painRow->addWidget(value);
  f->addLayout(painRow);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QStringLiteral("complaint-pain"));
  // Range and value are set before valueChanged is connected; the other way round, building the
  // card would report a pain level the patient never chose.
  slider->setRange(0, 10);
  slider->setValue(c.painLevel);
  QObject::connect(slider, &QSlider::valueChanged, slider, [onPainLevel = p.onPainLevel](int v) {
    if (onPainLevel) onPainLevel(v);
  });
  f->addWidget(slider);
  auto* scale = new QHBoxLayout;
  scale->addWidget(anamnesisLabel(QStringLiteral("Keine")));
  scale->addStretch(1);
  scale->addWidget(anamnesisLabel(QStringLiteral("Mittel")));
  scale->addStretch(1);
  scale->addWidget(anamnesisLabel(QStringLiteral("Stark")));
  f->addLayout(scale);
  f->addWidget(anamnesisLabel(QStringLiteral("Schmerzcharakter")));
  f->addWidget(anamnesisChips(painCharacterOptions(), c.painCharacters, QStringLiteral("complaint-character"),
                     [onPainCharacter = p.onPainCharacter](const QString& o) {
                       if (onPainCharacter) onPainCharacter(o);
                     }));
  auto* operated = new QCheckBox(QStringLiteral("Bereits operiert — ") +
                                 (c.operated ? QStringLiteral("Operiert") : QStringLiteral("Nicht operiert")));
  operated->setObjectName(QStringLiteral("complaint-operated"));
  operated->setToolTip(QStringLiteral("Wurde die betroffene Stelle schon operiert?"));
  // Set before the connection below for the same reason as the slider: toggled also fires on
  // changes made by code. The "Operiert" wording in the label is fixed at build time and follows
  // the switch only through a rebuild.
  operated->setChecked(c.operated);
  QObject::connect(operated, &QCheckBox::toggled, operated, [onOperated = p.onOperated](bool on) {
    if (onOperated) onOperated(on);
  });
  f->addWidget(operated);
  f->addStretch(1);

  // Side by side from 900 px, else the body map above the fields.
  const bool wide = p.wide;
  auto* parts = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  parts->addWidget(map, 1);
  parts->addWidget(fields, 1);
  // Map and fields were created without a parent. Adding this layout to the card's own layout
  // makes them children of the card, which then owns and deletes them.
  l->addLayout(parts);
  out.card = card;
  return out;
}

}  // namespace tolvane::questionnaires
