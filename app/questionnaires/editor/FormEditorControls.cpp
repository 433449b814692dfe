/*
 * Builds the widgets of the form editor: field rows with their inline editors, the option list,
 * the type picker, section cards, the outline, the settings card and the live preview. Small rule
 * functions at the top compute sizes, option edits and drop positions without touching a widget,
 * and the widgets call them and pass the result on. Edits go to the shared FormEditorViewModel by
 * field or section id, while actions such as tap, delete and drop go out through hooks that may be
 * empty. The model's changed signal comes back to row headers, settings card and preview, which
 * then read the model again. A dragged field travels as its id in the drag's MIME data, so drop
 * targets need no pointer to the source row.
 */
#include "questionnaires/editor/FormEditorControls.h"

#include "core/DateTime.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/theme/Icons.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tolvane::questionnaires {

// ---- rules ----

int fieldTypePickerWidth(int windowWidth) { return std::clamp(windowWidth - 72, 200, 560); }
// The step to three columns lies inside the 200 to 560 range of the picker's width. A window of
// 500 gives a picker of 428 and two columns, a window of 632 or more gives 560 and three.
int fieldTypePickerColumns(int pickerWidth) { return pickerWidth >= 480 ? 3 : 2; }
int fieldTypeCardWidth(int pickerWidth) {
  const int columns = fieldTypePickerColumns(pickerWidth);
  // The 8 is the grid spacing FieldTypePicker sets, and the two must agree or the cards no longer
  // fit the fixed picker width. At 560 with three columns this is (560 - 16) / 3 = 181, at 428
  // with two columns (428 - 8) / 2 = 210. Division rounds down, so the cards never come out wider
  // than the picker.
  return (pickerWidth - (columns - 1) * 8) / columns;
}

// The order of this list is the order of the cards in the picker, filled row by row. Drawing is
// appended last, so the other cards keep their places whether it is offered or not.
QList<AnamnesisFieldType> pickableFieldTypes(bool drawingOffered) {
  QList<AnamnesisFieldType> types = {AnamnesisFieldType::text,   AnamnesisFieldType::textarea,
                                     AnamnesisFieldType::yesno,  AnamnesisFieldType::select,
                                     AnamnesisFieldType::multiselect, AnamnesisFieldType::number,
                                     AnamnesisFieldType::date,   AnamnesisFieldType::info};
  if (drawingOffered) types << AnamnesisFieldType::drawing;
  return types;
}

QString fieldTypeDescription(AnamnesisFieldType type) {
  switch (type) {
    case AnamnesisFieldType::text: return QStringLiteral("Kurze Antwort in einer Zeile");
    case AnamnesisFieldType::textarea: return QStringLiteral("Längere Antwort, mehrere Zeilen");
    case AnamnesisFieldType::yesno: return QStringLiteral("Ja oder Nein");
    case AnamnesisFieldType::select: return QStringLiteral("Eine Option aus einer Liste");
    case AnamnesisFieldType::multiselect: return QStringLiteral("Mehrere Optionen ankreuzen");
    case AnamnesisFieldType::number: return QStringLiteral("Nur Zahlen");
    case AnamnesisFieldType::date: return QStringLiteral("Ein Datum");
    case AnamnesisFieldType::info: return QStringLiteral("Hinweistext ohne Eingabe");
    case AnamnesisFieldType::drawing: return QStringLiteral("Von Hand auf einer Vorlage einzeichnen");
  }
  // Reached just for a value outside the listed enumerators. The switch has no default, which lets
  // the compiler warn when a new field type gets no description.
  return QString();
}

QString fieldSummaryLine(const FormEditorField& field) {
  QStringList parts{label(field.type)};
  if (field.type == AnamnesisFieldType::select || field.type == AnamnesisFieldType::multiselect) {
    // Options that are empty or hold nothing but spaces are left out of the count, so a freshly
    // added blank row does not raise it. The options "A", " " and "" give "1 Option".
    const auto n = std::count_if(field.options.begin(), field.options.end(),
                                 [](const QString& o) { return !o.trimmed().isEmpty(); });
    parts << (n == 1 ? QStringLiteral("1 Option") : QString::number(n) + QStringLiteral(" Optionen"));
  }
  if (field.type == AnamnesisFieldType::drawing) parts << label(field.drawingTemplate);
  return parts.join(QStringLiteral(" · "));
}

QString fieldCountText(int count) {
  return count == 1 ? QStringLiteral("1 Feld") : QString::number(count) + QStringLiteral(" Felder");
}

// Returns the whole new list plus the row the cursor belongs in, and leaves the caller's list
// alone because the options come in by value. Plain text replaces one row and text with line
// breaks spreads over several. With options a, b, c, row 1 and the text "x\ny" the result is a, x,
// y, c with the focus on row 2.
OptionsEdit typeIntoOption(QStringList options, int row, const QString& text) {
  if (row < 0 || row >= options.size()) return {options, std::clamp(row, 0, int(options.size()) - 1)};
  if (!text.contains(QLatin1Char('\n'))) {
    options[row] = text;
    return {options, row};
  }
  QStringList lines = text.split(QLatin1Char('\n'));
  // Text with Windows line ends splits into lines that still carry a carriage return, which would
  // otherwise become an invisible last character of the option.
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  options.removeAt(row);
  // The old row is already gone, so inserting at row, row + 1 and so on keeps the later options
  // behind the new ones in their old order. A text that ends in a line break leaves an empty last
  // option, and that one gets the focus.
  for (int i = 0; i < lines.size(); ++i) options.insert(row + i, lines[i]);
  return {options, row + int(lines.size()) - 1};
}

// An empty result means that backspace is an ordinary key press here and the input has to handle
// it. The row is removed when it is really empty, spaces count as content, and the last remaining
// row is never removed.
std::optional<OptionsEdit> backspaceOnOption(QStringList options, int row) {
  if (options.size() <= 1 || row < 0 || row >= options.size() || !options[row].isEmpty()) return std::nullopt;
  options.removeAt(row);
  // The focus moves to the row above the removed one. When row 0 goes there is none above, so it
  // stays on row 0, which now holds the former second option.
  return OptionsEdit{options, std::max(0, row - 1)};
}

OptionsEdit removeOption(QStringList options, int row) {
  // The list never shrinks to nothing: removing the last option clears it instead, so one empty
  // row is left to type into. Past this line there are at least two options, which gives the clamp
  // below a valid range.
  if (options.size() <= 1) return {{QString()}, 0};
  options.removeAt(std::clamp(row, 0, int(options.size()) - 1));
  return {options, std::max(0, row - 1)};
}

OptionsEdit addOption(QStringList options) {
  options << QString();
  return {options, int(options.size()) - 1};
}

// The result is the position of a gap between rows, not of a row. For row 2 with a height of 60, y
// = 29 gives 2, in front of the row, and y = 30 gives 3, behind it. FieldRow::dragMoveEvent splits
// the row at the same middle, so the bar shown matches the place of the drop.
int dropIndexOnRow(int rowIndex, double y, double rowHeight) { return y < rowHeight / 2 ? rowIndex : rowIndex + 1; }

// Gives the signed number of pixels to scroll per timer tick, negative for upwards. With top 0 and
// bottom 600, y = 71 gives -14, y = 300 gives 0 and y = 529 gives 14. A pointer beyond either edge
// still scrolls, and in a view too low for both bands the upper one wins because it is tested
// first.
int dragScrollStep(double y, double top, double bottom) {
  if (y < top + 72) return -14;
  if (y > bottom - 72) return 14;
  return 0;
}

// The caller owns the returned object until it hands it on; FieldRow::startDrag gives it to QDrag,
// which then owns it.
QMimeData* fieldDragData(const QString& fieldId) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kFieldDragMime), fieldId.toUtf8());
  return data;
}

// An empty result stands for "not a field of this editor" and covers a null pointer as well as
// foreign data such as dragged text. The drop handlers use it as their test for whether to accept.
QString draggedFieldId(const QMimeData* data) {
  if (!data || !data->hasFormat(QString::fromLatin1(kFieldDragMime))) return QString();
  return QString::fromUtf8(data->data(QString::fromLatin1(kFieldDragMime)));
}

// ---- the drag's automatic scrolling ----

DragAutoScroller::DragAutoScroller(QScrollArea* area, QObject* parent) : QObject(parent), area_(area) {
  // One tick every 16 ms with a step of 14 pixels comes to about 875 pixels a second.
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, &DragAutoScroller::tick);
}

DragAutoScroller::~DragAutoScroller() { timer_.stop(); }

// Takes a position on the screen, because it can be reported by whichever row or drop zone lies
// under the pointer. It sets the direction and starts or stops the timer; the scrolling itself
// happens in tick, so it goes on while the pointer rests near an edge and sends no new moves.
void DragAutoScroller::pointerAt(const QPoint& globalPos) {
  if (!area_) return;
  QWidget* view = area_->viewport();
  const double y = view->mapFromGlobal(globalPos).y();
  // The column's insets: the empty space above and below its content.
  const QMargins insets = area_->widget() && area_->widget()->layout() ? area_->widget()->layout()->contentsMargins()
                                                                       : QMargins();
  // The scroll bands begin inside the column's margins. With a top margin of 24, scrolling up
  // starts once y falls below 24 + 72 = 96.
  step_ = dragScrollStep(y, insets.top(), view->height() - insets.bottom());
  // A running timer is left alone, since starting it again on every pointer move would reset its
  // interval and hold the next tick back for as long as the pointer keeps moving.
  if (step_ == 0)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start();
}

void DragAutoScroller::stop() {
  step_ = 0;
  timer_.stop();
}

// At either end of the bar the value stays where it is while the timer runs on. It takes a
// pointerAt away from the edge or a call to stop to end it.
void DragAutoScroller::tick() {
  if (!area_ || step_ == 0) return;
  QScrollBar* bar = area_->verticalScrollBar();
  bar->setValue(std::clamp(bar->value() + step_, 0, bar->maximum()));
}

// ---- small pieces ----

namespace {

QLabel* smallText(const QString& text, bool dim = false) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  if (dim) l->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return l;
}

// Makes the bar that shows where a dragged field would land. It starts hidden, and a hidden widget
// takes no room in a box layout, so the row grows a little when showIndicator reveals it.
QFrame* indicatorBar() {
  auto* bar = new QFrame;
  bar->setFixedHeight(4);
  bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(ui::primaryColor(nullptr).name()));
  bar->hide();
  return bar;
}

QPushButton* linkButton(const QString& text, const QString& objectName) {
  auto* b = new QPushButton(text);
  b->setObjectName(objectName);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Builds the open part of a row from a snapshot of the field. Handlers capture the field's id and
// not its position, so they still name the right field after others were moved or deleted. The
// hooks are copied out of the reference before a handler captures them, because the handlers run
// long after this function has returned.
QWidget* fieldEditorPanel(FormEditorViewModel* model, const FormEditorField& field, const FieldRowHooks& hooks,
                          bool examination) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("field-editor-") + field.id);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(12, 8, 12, 8);
  const QString id = field.id;
  auto* top = new QHBoxLayout;
  if (field.type == AnamnesisFieldType::info) {
    auto* box = new QVBoxLayout;
    box->addWidget(smallText(QStringLiteral("Infotext")));
    auto* text = new ui::PlainTextEdit(field.label);
    text->setObjectName(QStringLiteral("label-") + id + QStringLiteral("-info"));
    text->setPlaceholderText(QStringLiteral("Hinweis, den der Bogen ohne Eingabe zeigt"));
    // The box is between two and eight lines high, with 12 pixels for its frame and padding. At a
    // line spacing of 16 that is 44 to 140 pixels, after which the text scrolls.
    const int line = text->fontMetrics().lineSpacing();
    text->setMinimumHeight(2 * line + 12);
    text->setMaximumHeight(8 * line + 12);
    // QPlainTextEdit has no signal for user edits alone, so textChanged is used. The initial text
    // went in through the constructor, before this connection, and so is not written back to the
    // model. The captured text pointer is the sender itself, and the connection ends with it.
    QObject::connect(text, &QPlainTextEdit::textChanged, model,
                     [model, id, text] { model->setFieldLabel(id, text->toPlainText()); });
    box->addWidget(text);
    top->addLayout(box, 1);
  } else {
    auto* text = new QLineEdit(field.label);
    text->setObjectName(QStringLiteral("label-") + id + QStringLiteral("-text"));
    text->setPlaceholderText(QStringLiteral("Bezeichnung"));
    text->setAccessibleName(QStringLiteral("Bezeichnung"));
    // The textEdited signal fires for input by the user and not for setText, so filling the field
    // from code does not count as an edit.
    QObject::connect(text, &QLineEdit::textEdited, model, [model, id](const QString& t) { model->setFieldLabel(id, t); });
    top->addWidget(text, 1);
  }
  auto* typeButton = new QPushButton(label(field.type) + QStringLiteral(" ▾"));
  typeButton->setObjectName(QStringLiteral("field-type-button"));
  const auto changeType = hooks.onChangeType;
  QObject::connect(typeButton, &QPushButton::clicked, panel, [changeType, id] {
    if (changeType) changeType(id);
  });
  top->addWidget(typeButton);
  col->addLayout(top);
  if (field.type == AnamnesisFieldType::select || field.type == AnamnesisFieldType::multiselect) {
    // The name built for the focus, option- followed by the field id and the row, is the object
    // name OptionsEditor gives its inputs. A change to one pattern has to be made in both places.
    col->addWidget(new OptionsEditor(id, field.options, field.type == AnamnesisFieldType::multiselect,
                                     [model, id, focus = hooks.focusAfterRebuild](const QStringList& options,
                                                                                  int focusRow) {
                                       // The focus goes to the named row once the page is built anew.
                                       if (focus) focus(QStringLiteral("option-%1-%2").arg(id).arg(focusRow));
                                       // Comes after the focus request, so that the wanted row is
                                       // already known if the model's change leads to a rebuild
                                       // straight away.
                                       model->setFieldOptions(id, options);
                                     }));
  }
  // The choice of a template is offered for drawing fields on examination forms; on other forms
  // the type button and the label are all a drawing field shows here.
  if (field.type == AnamnesisFieldType::drawing && examination) {
    auto* row = new QHBoxLayout;
    row->addWidget(smallText(QStringLiteral("Vorlage")));
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("template-") + id);
    const QList<AnamnesisDrawingTemplate> templates = {AnamnesisDrawingTemplate::body,
                                                       AnamnesisDrawingTemplate::vaginalAnorectal,
                                                       AnamnesisDrawingTemplate::anorectal};
    for (AnamnesisDrawingTemplate t : templates) choice->addItem(label(t));
    // The items stand in the order of the templates list, so a position in one is a position in
    // the other. A template not in the list gives -1, which leaves the box without a selection.
    choice->setCurrentIndex(int(templates.indexOf(field.drawingTemplate)));
    QObject::connect(choice, &QComboBox::activated, model, [model, id, templates](int i) {
      // The list is captured by value because the local one is gone by the time the user chooses.
      // An index outside it is passed on as no template.
      model->setFieldTemplate(id, i >= 0 && i < templates.size() ? std::optional(templates[i]) : std::nullopt);
    });
    row->addWidget(choice, 1);
    col->addLayout(row);
  }
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  col->addWidget(divider);
  auto* bottom = new QHBoxLayout;
  // An info field takes no answer, so it cannot be required. The row's header leaves out the chip
  // for the same type.
  if (field.type != AnamnesisFieldType::info) {
    auto* required = new QCheckBox(QStringLiteral("Pflichtfeld"));
    required->setObjectName(QStringLiteral("required-") + id);
    // Set before the connection below, so showing the stored state does not run through toggled
    // and back into the model as a change.
    required->setChecked(field.required);
    QObject::connect(required, &QCheckBox::toggled, model, [model, id](bool on) { model->setFieldRequired(id, on); });
    bottom->addWidget(required);
  }
  bottom->addStretch(1);
  auto* duplicate = linkButton(QStringLiteral("Duplizieren"), QStringLiteral("duplicate-") + id);
  QObject::connect(duplicate, &QPushButton::clicked, model,
                   [model, id] { model->duplicateField(id, DateTime::now().microsecondsSinceEpoch()); });
  auto* remove = linkButton(QStringLiteral("Löschen"), QStringLiteral("delete-") + id);
  remove->setStyleSheet(QStringLiteral("color: %1;").arg(ui::errorColor(nullptr).name()));
  const auto onDelete = hooks.onDelete;
  QObject::connect(remove, &QPushButton::clicked, panel, [onDelete, id] {
    if (onDelete) onDelete(id);
  });
  bottom->addWidget(duplicate);
  bottom->addWidget(remove);
  col->addLayout(bottom);
  return panel;
}

}  // namespace

// ---- the type picker ----

FieldTypePicker::FieldTypePicker(bool drawingOffered, std::optional<AnamnesisFieldType> current, int pickerWidth,
                                 std::function<void(AnamnesisFieldType)> onPicked, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("field-type-picker"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  const int columns = fieldTypePickerColumns(pickerWidth);
  const int cardWidth = fieldTypeCardWidth(pickerWidth);
  const QList<AnamnesisFieldType> types = pickableFieldTypes(drawingOffered);
  // Cards fill the grid from left to right and then downwards. With three columns the card at i =
  // 4 lands in row 1, column 1.
  for (int i = 0; i < types.size(); ++i) {
    const AnamnesisFieldType t = types[i];
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("field-type-") + storedName(t));
    card->setFixedWidth(cardWidth);
    card->setAccessibleName(label(t));
    // A button's own text does not wrap: at a card's width "Längere
    // Antwort, mehrere Zeilen" lost both its ends. A wrapping label inside
    // the card carries the name and the description; the card grows with it.
    auto* cardText = new QLabel(label(t) + QLatin1Char('\n') + fieldTypeDescription(t), card);
    cardText->setObjectName(QStringLiteral("field-type-text"));
    cardText->setWordWrap(true);
    cardText->setAlignment(Qt::AlignCenter);
    // Lets clicks pass through the label to the button beneath it; the label covers most of the
    // card and would otherwise be what the mouse hits.
    cardText->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->addWidget(cardText);
    // A button takes its size from its own text, which is empty here, so the height is worked out
    // from the label. The 16 in both places is the layout's margin of 8 on two sides. A card 210
    // wide measures its text at 194; text 48 high stays at the minimum of 72, text 64 high gives
    // 80.
    card->setMinimumHeight(std::max(72, cardText->heightForWidth(cardWidth - 16) + 16));
    card->setCheckable(true);
    // With no current type the optional compares unequal to every type, so no card is marked. This
    // is the case when a new field is being added and nothing was chosen before.
    card->setChecked(current == t);
    if (current == t)
      card->setStyleSheet(QStringLiteral("border: 2px solid %1;").arg(ui::primaryColor(nullptr).name()));
    connect(card, &QPushButton::clicked, this, [onPicked, t] {
      if (onPicked) onPicked(t);
    });
    grid->addWidget(card, i / columns, i % columns);
  }
  setFixedWidth(pickerWidth);
}

// ---- field rows ----

FieldRow::FieldRow(FormEditorViewModel* model, const FormEditorField& field, int index, bool expanded, bool examination,
                   FieldRowHooks hooks, QWidget* parent)
    : QWidget(parent), id_(field.id), index_(index), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("field-row-") + field.id);
  setAcceptDrops(true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(2);
  above_ = indicatorBar();
  below_ = indicatorBar();
  col->addWidget(above_);

  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("field-header-") + field.id);
  header->setFrameShape(QFrame::StyledPanel);
  header->setCursor(Qt::PointingHandCursor);
  // Header and handle share one event filter. It tells them apart by handle_, so a press on the
  // handle can start a drag while a release anywhere else on the header counts as a tap.
  header->installEventFilter(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 6, 8, 6);
  auto* handle = new QLabel(QStringLiteral("⠿"));
  handle->setObjectName(QStringLiteral("drag-handle-") + field.id);
  handle->setCursor(Qt::OpenHandCursor);
  handle->installEventFilter(this);
  handle_ = handle;
  row->addWidget(handle);
  auto* texts = new QVBoxLayout;
  const bool blank = field.label.trimmed().isEmpty();
  auto* title = new QLabel(blank ? QStringLiteral("Ohne Bezeichnung") : field.label);
  title->setObjectName(QStringLiteral("field-title"));
  if (blank) title->setStyleSheet(QStringLiteral("color: palette(mid);"));
  texts->addWidget(title);
  auto* summary = smallText(fieldSummaryLine(field), true);
  summary->setObjectName(QStringLiteral("field-summary"));
  texts->addWidget(summary);
  row->addLayout(texts, 1);
  if (field.required && field.type != AnamnesisFieldType::info) {
    auto* chip = new QLabel(QStringLiteral("Pflicht"));
    chip->setObjectName(QStringLiteral("required-chip"));
    chip->setToolTip(QStringLiteral("Muss beantwortet werden"));
    row->addWidget(chip);
  }
  row->addWidget(new QLabel(expanded ? QStringLiteral("▴") : QStringLiteral("▾")));
  col->addWidget(header);
  if (expanded) col->addWidget(fieldEditorPanel(model, field, hooks_, examination));
  col->addWidget(below_);

  // The header follows typing in the label without the row being built anew.
  QPointer<QLabel> titleRef(title);
  QPointer<QLabel> summaryRef(summary);
  const QString id = field.id;
  // The field is looked up by id on each change, because its section and position may have shifted
  // since the row was built, and a deleted field is simply not found. The texts are rebuilt by the
  // same rules as above. Title and summary follow the model here; the required chip is set at
  // construction and not updated by this handler.
  connect(model, &FormEditorViewModel::changed, this, [model, id, titleRef, summaryRef] {
    const auto at = model->findField(id);
    if (!at || !titleRef || !summaryRef) return;
    const FormEditorField& f = model->sections()[at->first].fields[at->second];
    const bool none = f.label.trimmed().isEmpty();
    titleRef->setText(none ? QStringLiteral("Ohne Bezeichnung") : f.label);
    titleRef->setStyleSheet(none ? QStringLiteral("color: palette(mid);") : QString());
    summaryRef->setText(fieldSummaryLine(f));
  });
}

// Turns raw mouse events into a tap or a drag. Events on the handle are consumed, which keeps them
// from travelling up to the header, so letting go of the handle without moving does not open or
// close the row.
bool FieldRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == handle_) {
    if (event->type() == QEvent::MouseButtonPress) {
      pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      pressed_ = true;
      return true;
    }
    if (event->type() == QEvent::MouseMove && pressed_) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // The drag waits until the pointer has moved by the platform's drag distance, counted as
      // horizontal plus vertical movement. With a distance of 10, a move of 6 and 5 starts it and
      // a move of 4 and 5 does not, so a shaky click stays a click.
      if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, because the release that ends a drag does not come back
        // to the handle. Left set, the next plain mouse move over the handle could begin another
        // drag.
        pressed_ = false;
        startDrag();
      }
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      pressed_ = false;
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (hooks_.onTap) hooks_.onTap(id_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Runs the whole drag from start to end, since exec returns once the field was dropped or the drag
// was cancelled. The header is found by object name and rendered into the picture that follows the
// pointer.
void FieldRow::startDrag() {
  auto* drag = new QDrag(this);
  drag->setMimeData(fieldDragData(id_));
  // The floating card: the header as it looks, 320 wide.
  if (auto* header = findChild<QWidget*>(QStringLiteral("field-header-") + id_)) {
    QPixmap picture = header->grab();
    if (picture.width() > 320) picture = picture.copy(0, 0, 320, picture.height());
    drag->setPixmap(picture);
  }
  QPointer<FieldRow> self(this);
  // Events are handled while exec runs, and a drop can lead to rows being replaced, this one
  // included. The copy on the stack can still be called afterwards, when hooks_ may be gone with
  // the row.
  const auto ended = hooks_.onDragEnded;
  drag->exec(Qt::MoveAction);
  // Also runs after a cancelled drag or one that ended outside the editor, where no dropEvent was
  // there to report it. After a drop on a row the hook has already run once from dropEvent, so it
  // has to bear being called twice for one drag.
  if (ended) ended();
}

// Negative shows the bar above the row, positive the one below, and zero hides both. At most one
// of them is visible.
void FieldRow::showIndicator(int which) {
  indicator_ = which;
  above_->setVisible(which < 0);
  below_->setVisible(which > 0);
}

void FieldRow::dragEnterEvent(QDragEnterEvent* event) {
  const QString id = draggedFieldId(event->mimeData());
  // A row refuses itself as a target, since a field dropped on its own row would not go anywhere.
  if (id.isEmpty() || id == id_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void FieldRow::dragMoveEvent(QDragMoveEvent* event) {
  const QString id = draggedFieldId(event->mimeData());
  // Reported before the id is checked, so a move that the row then ignores still counts for
  // scrolling. The position is converted to the screen because this is the form
  // DragAutoScroller::pointerAt expects.
  if (hooks_.onDragMoved) hooks_.onDragMoved(mapToGlobal(event->position().toPoint()));
  if (id.isEmpty() || id == id_) {
    event->ignore();
    return;
  }
  showIndicator(event->position().y() < height() / 2.0 ? -1 : 1);
  event->acceptProposedAction();
}

void FieldRow::dragLeaveEvent(QDragLeaveEvent* event) {
  showIndicator(0);
  QWidget::dragLeaveEvent(event);
}

void FieldRow::dropEvent(QDropEvent* event) {
  const QString id = draggedFieldId(event->mimeData());
  // Qt sends no leave event after a drop, so the bar has to be hidden here, and before the early
  // return below.
  showIndicator(0);
  if (id.isEmpty() || id == id_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Worked out before the hooks run, because they may cause the page to be rebuilt and the row
  // with its height and index_ to disappear. With index_ 3, a height of 48 and y = 30 the field
  // goes to position 4.
  const int index = dropIndexOnRow(index_, event->position().y(), height());
  if (hooks_.onDragEnded) hooks_.onDragEnded();
  // The last step on purpose: id and index are locals by now, and nothing of the row is used after
  // the call.
  if (hooks_.onDrop) hooks_.onDrop(id, index);
}

// ---- options ----

OptionsEditor::OptionsEditor(const QString& fieldId, QStringList options, bool multiple,
                             std::function<void(const QStringList&, int)> onChanged, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("options-") + fieldId);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->addWidget(smallText(QStringLiteral("Optionen")));
  for (int i = 0; i < options_.size(); ++i) {
    auto* row = new QHBoxLayout;
    // The box or circle in front is plain text that hints at several answers or one; it cannot be
    // ticked.
    row->addWidget(new QLabel(multiple ? QStringLiteral("☐") : QStringLiteral("○")));
    auto* input = new QLineEdit(options_[i]);
    input->setObjectName(QStringLiteral("option-%1-%2").arg(fieldId).arg(i));
    input->setAccessibleName(QStringLiteral("option-%1").arg(i));
    input->setPlaceholderText(QStringLiteral("Option %1").arg(i + 1));
    input->installEventFilter(this);
    connect(input, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      const OptionsEdit e = typeIntoOption(options_, i, text);
      // Typing changes one row in place, so options_ is brought up to date here. The backspace and
      // paste handling below works from options_ and would otherwise see the text from when the
      // editor was built.
      options_ = e.options;
      if (onChanged_) onChanged_(e.options, e.focus);
    });
    inputs_ << input;
    row->addWidget(input, 1);
    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Option entfernen"));
    connect(remove, &QToolButton::clicked, this, [this, i] {
      const OptionsEdit e = removeOption(options_, i);
      if (onChanged_) onChanged_(e.options, e.focus);
    });
    row->addWidget(remove);
    col->addLayout(row);
  }
  auto* add = linkButton(QStringLiteral("Option hinzufügen"), QStringLiteral("add-option-") + fieldId);
  connect(add, &QPushButton::clicked, this, [this] {
    const OptionsEdit e = addOption(options_);
    if (onChanged_) onChanged_(e.options, e.focus);
  });
  col->addWidget(add, 0, Qt::AlignLeft);
}

// Sees the keys before the input does. It consumes a paste with line breaks and a backspace that
// removes a row; everything else, such as pasting a single line, goes on to the input's normal
// handling.
bool OptionsEditor::eventFilter(QObject* watched, QEvent* event) {
  // A one-line field drops the line breaks of a pasted list: the paste is
  // taken here, so that each pasted line becomes an option.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    // The cast holds because the constructor installs this filter on the option inputs and on
    // nothing else.
    auto* input = static_cast<QLineEdit*>(watched);
    const int row = int(inputs_.indexOf(input));
    const QString pasted = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
    if (row >= 0 && pasted.contains(QLatin1Char('\n'))) {
      QString text = input->text();
      int at = input->cursorPosition();
      if (input->hasSelectedText()) {
        at = input->selectionStart();
        text.remove(at, input->selectedText().size());
      }
      // Does what a normal paste would do, replacing the selection or inserting at the cursor, but
      // on a string that can keep its line breaks. With "ab", the cursor after the a and "x\ny" on
      // the clipboard, the text becomes "ax\nyb", which splits into the options "ax" and "yb".
      text.insert(at, pasted);
      const OptionsEdit e = typeIntoOption(options_, row, text);
      if (onChanged_) onChanged_(e.options, e.focus);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    const int row = int(inputs_.indexOf(static_cast<QLineEdit*>(watched)));
    if (row >= 0)
      if (const auto e = backspaceOnOption(options_, row)) {
        if (onChanged_) onChanged_(e->options, e->focus);
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- sections ----

SectionDropZone::SectionDropZone(std::function<void(const QString&)> onDrop, std::function<void(const QPoint&)> onDragMoved,
                                 QWidget* parent)
    : QFrame(parent), onDrop_(std::move(onDrop)), onDragMoved_(std::move(onDragMoved)) {
  setAcceptDrops(true);
}

namespace {
// The dashed outlines of the editor's drop box and tiles.
constexpr double kOutlineRadius = 22;
}  // namespace

void SectionDropZone::setHovered(bool on) {
  hovered_ = on;
  setProperty("hovered", on);
  // The outline is the one thing painted here that depends on the hover state, so a zone without
  // it needs no repaint.
  if (outlined_) update();
}

void SectionDropZone::setOutlined(bool outlined) {
  outlined_ = outlined;
  update();
}

// Decides in one place whether there is an outline and in which colour: the primary colour while a
// field hovers over the zone, a muted palette colour otherwise. No value means nothing extra is
// painted.
std::optional<ui::OutlinePainter> SectionDropZone::outline() const {
  if (!outlined_) return std::nullopt;
  return ui::OutlinePainter{hovered_ ? ui::primaryColor(this) : palette().color(QPalette::Mid), kOutlineRadius};
}

void SectionDropZone::paintEvent(QPaintEvent* event) {
  // The frame paints itself first and the outline goes on top. The painter below is opened after
  // this call because a widget can have one active painter at a time.
  QFrame::paintEvent(event);
  if (const std::optional<ui::OutlinePainter> painter = outline()) {
    QPainter p(this);
    painter->paint(p, QSizeF(size()));
  }
}

AddSectionTile::AddSectionTile(QWidget* parent) : QPushButton(QStringLiteral("+ Abschnitt hinzufügen"), parent) {
  setObjectName(QStringLiteral("add-section"));
  setMinimumHeight(48);
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  // Takes away the button's own border and background, which leaves the outline drawn in
  // paintEvent as its visible edge.
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
}

ui::OutlinePainter AddSectionTile::outline() const {
  return ui::OutlinePainter{palette().color(QPalette::Mid), kOutlineRadius};
}

void AddSectionTile::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter p(this);
  outline().paint(p, QSizeF(size()));
}

// Unlike a row, the zone does not compare the id with anything, so a field can also be dropped at
// the end of the section it already belongs to.
void SectionDropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (draggedFieldId(event->mimeData()).isEmpty()) return event->ignore();
  setHovered(true);
  event->acceptProposedAction();
}

void SectionDropZone::dragMoveEvent(QDragMoveEvent* event) {
  if (onDragMoved_) onDragMoved_(mapToGlobal(event->position().toPoint()));
  if (draggedFieldId(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void SectionDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
  setHovered(false);
  QFrame::dragLeaveEvent(event);
}

void SectionDropZone::dropEvent(QDropEvent* event) {
  const QString id = draggedFieldId(event->mimeData());
  // Cleared before the id is looked at, since no leave event follows a drop and the highlight
  // would otherwise stay on.
  setHovered(false);
  if (id.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  if (onDrop_) onDrop_(id);
}

// Puts together one section from rows that were built by the caller. Adding them to the layout
// makes them children of this card, so they are deleted along with it. The number is shown as
// passed in, and first and last decide which arrows appear.
FormSectionCard::FormSectionCard(FormEditorViewModel* model, const FormEditorSection& section, int number, bool first,
                                 bool last, QList<FieldRow*> rows, SectionCardHooks hooks, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("section-") + section.id);
  setFrameShape(QFrame::StyledPanel);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 12, 12, 12);
  auto* header = new QHBoxLayout;
  auto* badge = new QLabel(QString::number(number));
  badge->setFixedSize(24, 24);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("border-radius: 12px; background: %1; color: white;").arg(ui::primaryColor(nullptr).name()));
  header->addWidget(badge);
  auto* name = new QLineEdit(section.title);
  name->setObjectName(QStringLiteral("section-name-") + section.id);
  name->setPlaceholderText(QStringLiteral("Abschnittsname"));
  name->setFrame(false);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  const QString id = section.id;
  connect(name, &QLineEdit::textEdited, model, [model, id](const QString& t) { model->renameSection(id, t); });
  header->addWidget(name, 1);
  // The count is taken when the card is built and is not tied to the model's changed signal.
  header->addWidget(smallText(fieldCountText(int(section.fields.size())), true));
  const auto iconButton = [](const QString& text, const QString& tip, const QString& objectName) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setToolTip(tip);
    b->setObjectName(objectName);
    return b;
  };
  // The first section gets no arrow up and the last none down, so a move past either end is not
  // offered. Positions move by one, -1 for up and 1 for down.
  if (!first) {
    auto* up = iconButton(QStringLiteral("↑"), QStringLiteral("Abschnitt nach oben"), QStringLiteral("section-up-") + id);
    connect(up, &QToolButton::clicked, model, [model, id] { model->moveSection(id, -1); });
    header->addWidget(up);
  }
  if (!last) {
    auto* down =
        iconButton(QStringLiteral("↓"), QStringLiteral("Abschnitt nach unten"), QStringLiteral("section-down-") + id);
    connect(down, &QToolButton::clicked, model, [model, id] { model->moveSection(id, 1); });
    header->addWidget(down);
  }
  auto* remove =
      iconButton(QStringLiteral("🗑"), QStringLiteral("Abschnitt löschen"), QStringLiteral("delete-section-") + id);
  const auto onDelete = hooks.onDelete;
  connect(remove, &QToolButton::clicked, this, [onDelete] {
    if (onDelete) onDelete();
  });
  header->addWidget(remove);
  col->addLayout(header);
  // An empty section has no row to drop on, so it gets a large outlined target. It shares its hook
  // with the zone around the add button below, and a drop on either puts the field at the end of
  // the section.
  if (rows.isEmpty()) {
    auto* empty = new SectionDropZone(hooks.onDropAtEnd, hooks.onDragMoved);
    empty->setObjectName(QStringLiteral("empty-drop-") + id);
    empty->setOutlined(true);
    auto* l = new QVBoxLayout(empty);
    auto* text = smallText(QStringLiteral("Noch keine Felder"), true);
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    empty->setMinimumHeight(56);
    col->addWidget(empty);
  }
  for (FieldRow* r : rows) col->addWidget(r);
  auto* zone = new SectionDropZone(hooks.onDropAtEnd, hooks.onDragMoved);
  zone->setObjectName(QStringLiteral("end-drop-") + id);
  auto* zl = new QHBoxLayout(zone);
  zl->setContentsMargins(0, 4, 0, 0);
  auto* add = linkButton(QStringLiteral("+ Feld hinzufügen"), QStringLiteral("add-field-") + id);
  const auto onAdd = hooks.onAddField;
  connect(add, &QPushButton::clicked, this, [onAdd] {
    if (onAdd) onAdd();
  });
  zl->addWidget(add, 0, Qt::AlignLeft);
  col->addWidget(zone);
}

SectionOutline::SectionOutline(const QList<FormEditorSection>& sections, const QString& selectedId,
                               std::function<void(const QString&)> onPick, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("section-outline"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(8, 8, 8, 8);
  auto* heading = new QLabel(QStringLiteral("Abschnitte"));
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  col->addWidget(heading);
  for (int i = 0; i < sections.size(); ++i) {
    const FormEditorSection& s = sections[i];
    const bool blank = s.title.trimmed().isEmpty();
    auto* entry = new QPushButton(QStringLiteral("%1  %2\n%3")
                                      .arg(i + 1)
                                      .arg(blank ? QStringLiteral("Ohne Namen") : s.title)
                                      .arg(fieldCountText(int(s.fields.size()))));
    entry->setObjectName(QStringLiteral("outline-") + s.id);
    // Marks the button as a section entry and carries the id that setSelected compares. The add
    // button further down has no such property.
    entry->setProperty("sectionId", s.id);
    const QString id = s.id;
    connect(entry, &QPushButton::clicked, this, [onPick, id] {
      if (onPick) onPick(id);
    });
    col->addWidget(entry);
  }
  auto* add = linkButton(QStringLiteral("+ Abschnitt"), QStringLiteral("outline-add-section"));
  connect(add, &QPushButton::clicked, this, [onAdd] {
    if (onAdd) onAdd();
  });
  col->addWidget(add, 0, Qt::AlignLeft);
  col->addStretch(1);
  // Runs last because it looks for the entries among the child widgets and would find none before
  // they are created.
  setSelected(selectedId);
}

// Can be called again at any time without rebuilding the outline. An id that matches no entry
// leaves them all unselected.
void SectionOutline::setSelected(const QString& sectionId) {
  for (QPushButton* entry : findChildren<QPushButton*>()) {
    const QVariant id = entry->property("sectionId");
    if (!id.isValid()) continue;
    const bool selected = id.toString() == sectionId;
    entry->setFlat(!selected);
    // Replaces the entry's whole style sheet, so any other styling for these buttons has to be
    // added to this string.
    entry->setStyleSheet(QStringLiteral("text-align: left;") + (selected ? QStringLiteral("font-weight: bold;") : QString()));
  }
}

// ---- settings ----

QString saveStateText(bool dirty, bool neverSaved) {
  // Unsaved changes take precedence: a new form that was already edited reads "Ungespeicherte
  // Änderungen", and an untouched new one "Noch nicht gespeichert".
  if (dirty) return QStringLiteral("Ungespeicherte Änderungen");
  if (neverSaved) return QStringLiteral("Noch nicht gespeichert");
  return QStringLiteral("Alle Änderungen gespeichert");
}

FormSettingsCard::FormSettingsCard(FormEditorViewModel* model, AnamnesisFormKind kind, bool isNew, QStringList skipped,
                                   std::function<void()> onDismissSkipped, QWidget* parent)
    : QFrame(parent), model_(model), isNew_(isNew) {
  setObjectName(QStringLiteral("form-settings"));
  setFrameShape(QFrame::StyledPanel);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 12);
  auto* heading = new QLabel(label(kind));
  QFont hf = heading->font();
  hf.setBold(true);
  heading->setFont(hf);
  col->addWidget(heading);
  name_ = new QLineEdit(model->name());
  name_->setObjectName(QStringLiteral("form-name"));
  name_->setPlaceholderText(QStringLiteral("Name des Bogens"));
  name_->setFrame(false);
  QFont big = name_->font();
  big = ui::scaledFont(big, 1.5);
  name_->setFont(big);
  // Only the user's typing reaches the model this way. When refresh writes the name back with
  // setText, textEdited stays silent and no loop arises.
  connect(name_, &QLineEdit::textEdited, model, &FormEditorViewModel::setName);
  col->addWidget(name_);
  auto* row = new QHBoxLayout;
  if (kind == AnamnesisFormKind::examination) {
    row->addWidget(smallText(QStringLiteral("Gilt für")));
    auto* gender = new QComboBox;
    gender->setObjectName(QStringLiteral("examination-patient-gender"));
    const QList<ExaminationPatientGender> genders = {ExaminationPatientGender::all, ExaminationPatientGender::female,
                                                     ExaminationPatientGender::male};
    for (ExaminationPatientGender g : genders) gender->addItem(label(g));
    gender->setCurrentIndex(int(genders.indexOf(model->patientGender())));
    connect(gender, &QComboBox::activated, model, [model, genders](int i) {
      model->setPatientGender(i >= 0 && i < genders.size() ? genders[i] : ExaminationPatientGender::all);
    });
    row->addWidget(gender);
  } else {
    row->addWidget(smallText(QStringLiteral("Standard für Termintyp")));
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("default-for-type"));
    type->addItem(QStringLiteral("Kein Standard"));
    // keys runs parallel to the entries of the box, with the empty key standing for "Kein
    // Standard" at index 0. Whatever is added to one has to be added to the other, or a choice
    // stores the wrong appointment type.
    QStringList keys{QString()};
    for (const char* name : EnumInfo<AppointmentType>::names) {
      keys << QString::fromLatin1(name);
      type->addItem(label(appointmentTypeFromStored(QString::fromLatin1(name))));
    }
    const QString current = model->defaultForType().value_or(QString());
    // Without this an unknown stored key would have no entry, and the box would show no selection.
    // With two known types the keys are the empty one and two names, so an unknown key becomes
    // index 3 and keeps its value when chosen again.
    if (!current.isEmpty() && !keys.contains(current)) {  // a key without a matching type shows itself
      keys << current;
      type->addItem(current);
    }
    type->setCurrentIndex(int(keys.indexOf(current)));
    connect(type, &QComboBox::activated, model, [model, keys](int i) {
      // Index 0 clears the default, and an index outside the list does the same. The captured copy
      // of keys includes the extra key appended above.
      model->setDefaultForType(i <= 0 || i >= keys.size() ? std::nullopt : std::optional<QString>(keys[i]));
    });
    row->addWidget(type);
    auto* complaints = new QCheckBox(QStringLiteral("Beschwerden anzeigen"));
    complaints->setObjectName(QStringLiteral("show-complaints"));
    complaints->setChecked(model->showComplaints());
    connect(complaints, &QCheckBox::toggled, model, &FormEditorViewModel::setShowComplaints);
    row->addWidget(complaints);
  }
  row->addStretch(1);
  dot_ = new QLabel(QStringLiteral("●"));
  state_ = new QLabel;
  state_->setObjectName(QStringLiteral("save-state"));
  row->addWidget(dot_);
  row->addWidget(state_);
  col->addLayout(row);
  if (!skipped.isEmpty()) {
    auto* notice = new QFrame;
    notice->setObjectName(QStringLiteral("skipped-notice"));
    auto* nl = new QHBoxLayout(notice);
    nl->addWidget(new QLabel(QStringLiteral("ⓘ")));
    nl->addWidget(smallText(QStringLiteral("Nicht übernommen, weil der Fragebogen das schon abfragt (Patientendaten und "
                                           "Beschwerden): ") +
                            skipped.join(QStringLiteral(", ")) + QLatin1Char('.')),
                  1);
    auto* close = new QToolButton;
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Hinweis ausblenden"));
    connect(close, &QToolButton::clicked, this, [onDismissSkipped] {
      if (onDismissSkipped) onDismissSkipped();
    });
    nl->addWidget(close);
    col->addWidget(notice);
  }
  connect(model, &FormEditorViewModel::changed, this, &FormSettingsCard::refresh);
  // Fills in the state text and the colour of the dot, which were created blank. It needs name_,
  // dot_ and state_, so it has to stay behind their creation.
  refresh();
}

void FormSettingsCard::refresh() {
  // Compared first because setText moves the cursor to the end. Each typed letter leads back here
  // through the model, and an unconditional write would make editing in the middle of the name
  // impossible.
  if (name_->text() != model_->name()) name_->setText(model_->name());
  const bool dirty = model_->isDirty();
  state_->setText(saveStateText(dirty, isNew_));
  dot_->setStyleSheet(QStringLiteral("color: %1;").arg(dirty ? QStringLiteral("orange") : QStringLiteral("green")));
}

// ---- the live preview ----

namespace {

// A wrapping label of at most `lines` lines.
QLabel* linesText(const QString& text, int lines) {
  QLabel* l = smallText(text);
  l->setMaximumHeight(lines * l->fontMetrics().lineSpacing() + 2);
  return l;
}

// The patient's control, shown but never used: no pointer reaches it (a
// tap lands on the card around it) and the keyboard passes it by.
QWidget* inert(QWidget* control) {
  control->setAttribute(Qt::WA_TransparentForMouseEvents);
  control->setFocusPolicy(Qt::NoFocus);
  // The mouse attribute covers the children of the control too, but the focus policy belongs to
  // each widget on its own, so every child has to be set or the tab key would still stop inside
  // the preview.
  for (QWidget* w : control->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  return control;
}

// Uses the answer control of the real form, so the preview follows its look. The result can be
// null when there is no control for the field, and it has no parent until it is added to a layout.
QWidget* previewControl(const AnamnesisField& field) {
  records::AnswerControlParams p;
  p.hint = field.type == AnamnesisFieldType::number ? QStringLiteral("0") : QString();
  QWidget* control = records::makeAnswerControl(field, std::move(p));
  if (!control) return nullptr;
  switch (field.type) {
    case AnamnesisFieldType::text:
    case AnamnesisFieldType::number:
    case AnamnesisFieldType::date: control->setFixedHeight(40); break;
    case AnamnesisFieldType::textarea: control->setFixedHeight(72); break;
    default: break;
  }
  return inert(control);
}

}  // namespace

// Creates a fixed frame with a caption and an inner card. The card's layout, column_, is the part
// refresh empties and fills again, so it must exist before the first call at the end.
FormLivePreview::FormLivePreview(FormEditorViewModel* model, bool examination, std::function<void(const QString&)> onField,
                                 QWidget* parent)
    : QFrame(parent), model_(model), examination_(examination), onField_(std::move(onField)) {
  setObjectName(QStringLiteral("form-editor-live-preview"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(new ui::AppIcon(ui::fieldicons::visibility, 18));
  header->addWidget(smallText(examination ? QStringLiteral("So sieht der Bogen im Termin aus")
                                          : QStringLiteral("So sieht der Bogen für Patienten aus")),
                    1);
  outer->addLayout(header);
  auto* card = new QFrame;
  card->setFrameShape(QFrame::StyledPanel);
  column_ = new QVBoxLayout(card);
  column_->setSpacing(10);
  outer->addWidget(card);
  outer->addStretch(1);
  connect(model, &FormEditorViewModel::changed, this, &FormLivePreview::refresh);
  refresh();
}

QColor FormLivePreview::accent() const {
  // On a page drawn in the primary colour itself the mark takes the text's colour.
  const QColor primary = ui::primaryColor(this);
  const QColor ground = palette().color(QPalette::Window);
  // Lightness runs from 0 to 255, and a gap below 60 counts as too close to stand out. A primary
  // colour of 110 on a ground of 150 differs by 40 and gives way to the text colour; on a ground
  // of 245 it differs by 135 and is used.
  return std::abs(primary.lightness() - ground.lightness()) < 60 ? palette().color(QPalette::WindowText) : primary;
}

// Writes the current text colour into the label as a fixed value with an alpha of 150 out of 255,
// so it does not follow a later palette change by itself. The label is returned to allow use
// inside an addWidget call.
QLabel* FormLivePreview::dimmed(QLabel* label) const {
  // The text's own colour, faded: readable on a light page and on one in the primary colour.
  const QColor text = palette().color(QPalette::WindowText);
  label->setStyleSheet(
      QStringLiteral("color: rgba(%1, %2, %3, 150);").arg(text.red()).arg(text.green()).arg(text.blue()));
  return label;
}

void FormLivePreview::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // The page's colours arrive with the parent.
  if (event->type() == QEvent::PaletteChange) refresh();
}

bool FormLivePreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // The id is read from the card into a local before the hook is called, because opening the
    // field can make the model change and refresh replace the card. Clicks on the inert controls
    // arrive here as well, since they pass through to the card.
    const QString id = watched->property("fieldId").toString();
    if (!id.isEmpty() && onField_) onField_(id);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

QWidget* FormLivePreview::fieldCard(const AnamnesisField& field) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("preview-") + field.id);
  box->setProperty("fieldId", field.id);
  box->setCursor(Qt::PointingHandCursor);
  box->installEventFilter(this);
  box->setFrameShape(QFrame::StyledPanel);
  if (model_->expandedFieldId() == field.id) {
    const QColor mark = accent();
    // The rule names this one card by its object name. QLabel is itself a QFrame, so a rule for
    // QFrame alone would draw the border around each text inside the card too.
    box->setStyleSheet(QStringLiteral("QFrame#preview-%1 { border: 2px solid %2; border-radius: 6px; "
                                      "background-color: rgba(%3, %4, %5, 30); }")
                           .arg(field.id, mark.name())
                           .arg(mark.red())
                           .arg(mark.green())
                           .arg(mark.blue()));
  }
  auto* l = new QVBoxLayout(box);
  l->setSpacing(6);
  // A question still without a label shows where it stands.
  AnamnesisField shown = field;
  if (shown.label.isEmpty()) shown.label = QStringLiteral("…");
  const QString caption = records::rendererLabel(shown);
  switch (field.type) {
    case AnamnesisFieldType::info: {
      auto* row = new QHBoxLayout;
      row->addWidget(new ui::AppIcon(ui::icons::info, 18), 0, Qt::AlignTop);
      // An info text is the content itself and not a caption, so it may take 20 lines where
      // captions get 3, and it is shown as written without passing through rendererLabel.
      row->addWidget(linesText(shown.label, 20), 1);
      l->addLayout(row);
      break;
    }
    case AnamnesisFieldType::yesno: {
      auto* row = new QHBoxLayout;
      row->addWidget(linesText(caption, 3), 1);
      row->addWidget(previewControl(field));
      l->addLayout(row);
      break;
    }
    case AnamnesisFieldType::select:
    case AnamnesisFieldType::multiselect:
      l->addWidget(linesText(caption, 3));
      // With no options there would be nothing to choose from, so a faded hint takes the place of
      // the control.
      if (field.options.isEmpty())
        l->addWidget(dimmed(smallText(QStringLiteral("Noch keine Optionen — eine pro Zeile eintragen."))));
      else
        l->addWidget(previewControl(field));
      break;
    default:
      l->addWidget(linesText(caption, 3));
      // The control may be missing for these types, in which case the card shows just the caption.
      if (QWidget* control = previewControl(field)) l->addWidget(control);
  }
  return box;
}

// Rebuilds the whole preview from the model instead of updating parts of it, in the order form
// name, complaints block, sections with their fields. It runs on each change of the model and of
// the palette.
void FormLivePreview::refresh() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Deletion is put off because this can run while one of these cards is still handling the
      // click that caused the change. Hiding it first keeps old and new content from being seen
      // together until the event loop removes it.
      w->deleteLater();
    }
    // Frees the layout's entry, which takeAt handed over; the widget is not owned by it and is
    // dealt with above.
    delete item;
  }
  const QString name = model_->name().trimmed();
  auto* title = new QLabel(name.isEmpty() ? QStringLiteral("Ohne Namen") : name);
  title->setObjectName(QStringLiteral("preview-form-name"));
  title->setWordWrap(true);
  QFont tf = title->font();
  tf.setBold(true);
  tf = ui::scaledFont(tf, 1.3);
  title->setFont(tf);
  if (name.isEmpty()) dimmed(title);
  column_->addWidget(title);
  // Examination forms never show this block, whatever the model's setting says. The settings card
  // offers the checkbox on the other forms alone.
  if (!examination_ && model_->showComplaints()) {
    // Stands for the complaint questions the patient's questionnaire adds.
    auto* block = new QFrame;
    block->setObjectName(QStringLiteral("preview-complaints"));
    const QColor tint = accent();
    block->setStyleSheet(QStringLiteral("QFrame#preview-complaints { background-color: rgba(%1, %2, %3, 30); "
                                        "border-radius: 6px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    auto* row = new QHBoxLayout(block);
    row->addWidget(new ui::AppIcon(ui::icons::infoOutline, 18), 0, Qt::AlignTop);
    row->addWidget(linesText(QStringLiteral("Beschwerden: Körperkarte, Schmerzstärke, Dauer"), 2), 1);
    column_->addWidget(block);
  }
  bool any = false;
  for (const FormEditorSection& s : model_->sections()) {
    // A section without fields is left out together with its title. If this holds for all of them,
    // any stays false and the hint at the end appears.
    if (s.fields.isEmpty()) continue;
    any = true;
    if (!s.title.trimmed().isEmpty()) {
      auto* h = new QLabel(s.title.trimmed());
      h->setWordWrap(true);
      QFont hf = h->font();
      hf.setBold(true);
      h->setFont(hf);
      column_->addWidget(h);
    }
    // Each editor field is converted to the type the renderer works with, and the section's title
    // goes along as it was typed, not trimmed as in the heading.
    for (const FormEditorField& f : s.fields) column_->addWidget(fieldCard(anamnesisFieldOf(f, s.title)));
  }
  if (!any) column_->addWidget(dimmed(linesText(QStringLiteral("Noch keine Felder — links ein Feld hinzufügen."), 3)));
}

}  // namespace tolvane::questionnaires
