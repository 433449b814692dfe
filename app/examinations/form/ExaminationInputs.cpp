/*
 * Draws and drives the inputs of a form's rows: a text box for one line or several, pill chips, a
 * two-part yes/no pill, and a chip group that takes values of the user's own. None of them stores
 * an answer: an edit or tap goes out through the callback given at construction, and the caller
 * passes the new state back in. The text box remembers the text last shown, since number filtering
 * compares each edit with it. The chip group rebuilds all its children whenever its inline editor
 * opens or closes, so pointers to them do not outlast a rebuild.
 */
#include "examinations/form/ExaminationInputs.h"

#include "ui/buttons/Buttons.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace tolvane::examinations {

namespace {

constexpr int kChipHeight = 36;
// Used for the paragraph spacing and again in `fitLines`, so the box height is reckoned with the
// same figure.
constexpr int kTextLineHeightPercent = 145;

// The inputs stand on white cards: dark ink whatever the page's theme.
const QColor kInk(0x1F, 0x29, 0x37);

// The opacity becomes the alpha of the ink: 0.16 gives the faint outlines, 0.45 the placeholder.
QColor textAt(const QWidget*, double opacity) {
  QColor c = kInk;
  c.setAlphaF(float(opacity));
  return c;
}

// Blends each channel, alpha included, in a straight line: t = 0 gives `from`, t = 1 gives `to`.
// From transparent black to an opaque colour, t = 0.5 gives half of each colour channel at half
// opacity.
QColor mix(const QColor& from, const QColor& to, double t) {
  auto ch = [t](double a, double b) { return a + (b - a) * t; };
  QColor out;
  out.setRgbF(float(ch(from.redF(), to.redF())), float(ch(from.greenF(), to.greenF())),
              float(ch(from.blueF(), to.blueF())), float(ch(from.alphaF(), to.alphaF())));
  return out;
}

}  // namespace

// Stands in for the primary colour on chips and for the grey outline on text boxes; a focused text
// box shows the primary colour even when it is AI-filled.
QColor aiFilledColor() { return QColor(0xA6, 0x54, 0x00); }

// Keeps ASCII 0 to 9 only, so signs, separators and digits of other scripts go: "12,5 kg" becomes
// "125".
QString examinationDigitsOnly(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  }
  return out;
}

// Filters only what the edit put in, found by cutting off the start and end that both texts share.
// With "3,5" before and "312x,5" after, the shared parts are "3" and ",5", the middle "12x"
// becomes "12", and the result is "312,5". The old comma survives, while a newly typed one is
// dropped.
QString examinationNumberEdit(const QString& before, const QString& after) {
  qsizetype start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
  qsizetype end = 0;
  // The suffix may not run into the prefix already counted. For "11" turned into "111" the prefix
  // takes both old characters, so the suffix stays 0 and the added "1" is the middle.
  while (end < before.size() - start && end < after.size() - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end])
    ++end;
  return after.left(start) + examinationDigitsOnly(after.mid(start, after.size() - start - end)) + after.right(end);
}

// ---- ExaminationTextInput

ExaminationTextInput::ExaminationTextInput(ExaminationTextInputParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(12, 8, 12, 8);
  QPalette hintPalette = palette();
  hintPalette.setColor(QPalette::PlaceholderText, textAt(this, 0.45));
  // A transparent base lets the rounded white box from `paintEvent` show behind the editor.
  hintPalette.setColor(QPalette::Base, Qt::transparent);
  hintPalette.setColor(QPalette::Text, kInk);
  if (params_.multiline) {
    area_ = new ui::PlainTextEdit(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setPlaceholderText(params_.hint);
    area_->setPalette(hintPalette);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->installEventFilter(this);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kTextLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    area_->textCursor().setBlockFormat(spacing);
    // `textChanged` also fires for text set by code. The height must follow that too, so
    // `fitLines` runs first; `edited` then returns early while `filtering_` is set.
    connect(area_, &QPlainTextEdit::textChanged, this, [this] {
      fitLines();
      edited(area_->toPlainText());
    });
    box->addWidget(area_);
    fitLines();
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setPlaceholderText(params_.hint);
    line_->setPalette(hintPalette);
    // Only a hint to on-screen keyboards; the actual filtering happens in `edited`.
    if (params_.number) line_->setInputMethodHints(Qt::ImhDigitsOnly);
    line_->installEventFilter(this);
    // `textEdited` comes from the user's edits only, unlike `textChanged`, so `setText` on the
    // line does not come back here.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
    connect(line_, &QLineEdit::returnPressed, this, [this] { submit(); });
    box->addWidget(line_);
  }
  setAttribute(Qt::WA_StyledBackground, false);
}

// The constructor creates exactly one of the two editors, and a null `line_` means the multi-line
// one is in use.
QWidget* ExaminationTextInput::editor() const { return line_ ? static_cast<QWidget*>(line_) : area_; }

QString ExaminationTextInput::text() const { return line_ ? line_->text() : area_->toPlainText(); }

void ExaminationTextInput::setText(const QString& text) {
  // The row's own text is shown as given: a number read from the
  // dictation keeps its decimal comma.
  shown_ = text;
  // `shown_` is updated before this return, as the next number edit is compared with it. Leaving
  // an equal text alone also keeps the caret and selection while the user types.
  if (text == this->text()) return;
  // Keeps a value coming from the caller from being filtered or reported back as a user's edit.
  filtering_ = true;
  if (line_) {
    line_->setText(text);
  } else {
    area_->setPlainText(text);
  }
  filtering_ = false;
}

void ExaminationTextInput::setAiFilled(bool aiFilled) {
  params_.aiFilled = aiFilled;
  update();
}

// Focus wins over the AI mark, and the mark over the neutral outline.
QColor ExaminationTextInput::borderColor() const {
  if (editor()->hasFocus()) return ui::primaryColor(this);
  return params_.aiFilled ? aiFilledColor() : textAt(this, 0.16);
}

// Takes an edit from either editor and reports the text that remains. In a number field the
// filtered text becomes the baseline for the next edit; a typed letter leaves the text as it was,
// and `onChange` still gets it.
void ExaminationTextInput::edited(const QString& text) {
  if (filtering_) return;
  if (params_.number) {
    const QString kept = examinationNumberEdit(shown_, text);
    if (kept != text) {
      // What is not a digit goes, typed or pasted; the caret stays where
      // the kept characters of the edit end.
      filtering_ = true;
      const int caret = line_ ? line_->cursorPosition() : 0;
      // Moves the caret back by the number of characters dropped: "3x,5" with the caret at 2
      // becomes "3,5", one shorter, so the caret goes to 1.
      const int at = int(caret - (text.size() - kept.size()));
      if (line_) {
        line_->setText(kept);
        line_->setCursorPosition(std::max(0, at));
      } else {
        area_->setPlainText(kept);
      }
      filtering_ = false;
    }
    shown_ = kept;
    if (params_.onChange) params_.onChange(kept);
    return;
  }
  shown_ = text;
  if (params_.onChange) params_.onChange(text);
}

void ExaminationTextInput::submit() {
  if (params_.onSubmit) params_.onSubmit(text());
}

// Grows the multi-line box with its content, between 3 and 10 lines; beyond that it scrolls. With
// a line spacing of 20, a line counts as 29, so a single line of text gives 3 × 29 + 8 = 95 and
// twelve lines give 298.
void ExaminationTextInput::fitLines() {
  if (!area_) return;
  const int lineHeight = area_->fontMetrics().lineSpacing() * kTextLineHeightPercent / 100;
  // The document layout of a QPlainTextEdit gives its height in lines, not pixels, so it can be
  // clamped as a line count.
  const int lines = std::clamp(int(area_->document()->documentLayout()->documentSize().height()), 3, 10);
  area_->setFixedHeight(lines * lineHeight + 8);
}

bool ExaminationTextInput::eventFilter(QObject* watched, QEvent* event) {
  // The outline is painted here but the focus belongs to the child editor, so its focus changes
  // have to trigger the repaint. The event itself is passed on.
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void ExaminationTextInput::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Focus is taken on the first show only; hiding and showing the box again does not pull it away
  // from another field.
  if (params_.autofocus && !focusedOnce_) {
    focusedOnce_ = true;
    editor()->setFocus(Qt::OtherFocusReason);
  }
}

void ExaminationTextInput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = editor()->hasFocus();
  const double width = focused ? 2 : 1.5;
  // Inset by half the pen width, so that the stroke is not cut off at the widget's edge in either
  // thickness.
  const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  p.setBrush(Qt::white);
  p.setPen(QPen(borderColor(), width));
  p.drawRoundedRect(box, 10, 10);
}

// ---- ExaminationChoiceChip

ExaminationChoiceChip::ExaminationChoiceChip(ExaminationChoiceChipParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), shown_(params_.selected ? 1 : 0) {
  setObjectName(QStringLiteral("examination-chip-") + params_.label);
  setCursor(Qt::PointingHandCursor);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(200);
  // `shown_` is the blend between unselected (0) and selected (1) that `fillColor` and
  // `borderColor` read, so each step needs a repaint.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
  QFont f = font();
  f.setWeight(QFont::Medium);
  setFont(f);
}

QColor ExaminationChoiceChip::fillColor() const {
  const QColor on = params_.aiFilled ? aiFilledColor() : ui::primaryColor(this);
  return mix(QColor(0, 0, 0, 0), on, shown_);
}

QColor ExaminationChoiceChip::borderColor() const {
  // A segment has no outline of its own; the yes/no toggle draws one around both.
  if (params_.segment) return QColor(0, 0, 0, 0);
  const QColor on = params_.aiFilled ? aiFilledColor() : ui::primaryColor(this);
  return mix(textAt(this, 0.16), on, shown_);
}

QSize ExaminationChoiceChip::sizeHint() const {
  // Must match `paintEvent`: 14 of padding on either side, and for a selected chip an 18 wide icon
  // with a gap of 6. A label 50 wide asks for 78, or 102 when selected.
  const int icon = params_.selected ? 18 + 6 : 0;
  return {fontMetrics().horizontalAdvance(params_.label) + icon + 28, kChipHeight};
}

void ExaminationChoiceChip::click() {
  if (params_.onTap) params_.onTap();
}

void ExaminationChoiceChip::mouseReleaseEvent(QMouseEvent* e) {
  // The release must land inside the chip, so dragging off it before letting go cancels the tap.
  // Nothing follows `click`, as the tap may lead to the chip's replacement.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}

void ExaminationChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  const double r = box.height() / 2;
  p.setPen(params_.segment ? Qt::NoPen : QPen(borderColor(), 1.5));
  p.setBrush(fillColor());
  p.drawRoundedRect(box, r, r);
  QRect text = rect().adjusted(14, 0, -14, 0);
  // The text colour follows the selected state directly, not the blend in `shown_`.
  const QColor ink = params_.selected ? QColor(Qt::white) : kInk;
  if (params_.selected) {
    ui::paintIcon(p, QRectF(text.left(), 0, 18, height()), params_.custom ? ui::fieldicons::history : ui::fieldicons::check,
                  18, ink);
    text.setLeft(text.left() + 24);
  }
  p.setPen(ink);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, params_.label);
}

// ---- ExaminationYesNoToggle

ExaminationYesNoToggle::ExaminationYesNoToggle(const Json& value, std::function<void(std::optional<bool>)> onChange,
                                               bool aiFilled, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("examination-yesno"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(2);
  // Anything but a boolean, null included, counts as unanswered, and then neither segment is
  // selected.
  const std::optional<bool> current = value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
  auto segment = [&](bool answer, const QString& label) {
    const bool selected = current == answer;
    auto* chip = new ExaminationChoiceChip(
        {label, selected, aiFilled, false, true,
         [onChange, selected, answer] {
           // Tapping the selected answer takes it back: with "Ja" chosen, "Ja" reports no value
           // and "Nein" reports false. The chips keep their look until the caller supplies the new
           // value.
           if (onChange) onChange(selected ? std::nullopt : std::optional<bool>(answer));
         }},
        this);
    row->addWidget(chip);
    return chip;
  };
  yes_ = segment(true, QStringLiteral("Ja"));
  no_ = segment(false, QStringLiteral("Nein"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ExaminationYesNoToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  p.setPen(QPen(textAt(this, 0.16), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- ExaminationChoiceChips

ExaminationChoiceChips::ExaminationChoiceChips(ExaminationChoiceChipsParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  build();
}

// Makes the content anew from `params_` and the editor state (`editorOpen_`, `edited_`,
// `editorText_`). Whoever changes that state calls this afterwards, since the children do not
// follow it by themselves.
void ExaminationChoiceChips::build() {
  // A chip or button of the old content may be the one being clicked.
  QLayout* column = layout();
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The old input goes with its row, so the pointer must not survive into a state without an
  // editor, where `commit` or others could read it.
  input_ = nullptr;

  auto* chips = new QWidget(this);
  auto* flow = new ui::FlowLayout(8, 8, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString& option : params_.options) {
    // Asked once per build, so a chip shows the selection as it was at that moment.
    const bool selected = params_.isSelected && params_.isSelected(option);
    auto onTap = params_.onTap;
    flow->addWidget(new ExaminationChoiceChip({option, selected, params_.aiFilled, false, false,
                                               [onTap, option] {
                                                 if (onTap) onTap(option);
                                               }},
                                              chips));
  }
  // The user's own values are always shown as selected. A tap opens the editor on the value
  // instead of deselecting it; emptying the text there is what removes it.
  for (const QString& value : params_.customValues) {
    auto* chip = new ExaminationChoiceChip(
        {value, true, params_.aiFilled, true, false, [this, value] { openEditor(value); }}, chips);
    chip->setObjectName(QStringLiteral("examination-custom-") + value);
    flow->addWidget(chip);
  }
  // The add button is absent while the editor is open. Tapping a custom chip still works then and
  // switches the editor to that value, replacing the text typed so far.
  if (!editorOpen_) {
    ui::ButtonParams add;
    add.label = QStringLiteral("Eigener Wert");
    add.icon = ui::fieldicons::add;
    add.onPressed = [this] { openEditor(std::nullopt); };
    add.foregroundColor = ui::primaryColor(this);
    add.borderColor = textAt(this, 0.16);
    auto* button = new ui::AppButton(ui::ButtonKind::outline, add, chips);
    button->setObjectName(QStringLiteral("examination-custom-add"));
    flow->addWidget(button);
  }
  column->addWidget(chips);

  if (editorOpen_) {
    auto* editor = new QWidget(this);
    auto* row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    ExaminationTextInputParams p;
    p.hint = edited_ ? QStringLiteral("Leer lassen entfernt den Wert") : QStringLiteral("Eigener Wert …");
    p.onChange = [this](const QString& t) { editorText_ = t; };
    // Enter is still being handled inside the line edit here, and `commit` tears down the editor
    // and may lead the caller to replace the group. It therefore waits for the next turn of the
    // event loop; with `this` as context, the call lapses if the group is gone by then.
    p.onSubmit = [this](const QString&) { QTimer::singleShot(0, this, [this] { commit(); }); };
    p.autofocus = true;
    input_ = new ExaminationTextInput(p, editor);
    input_->setObjectName(QStringLiteral("examination-custom-input"));
    // Does not call `onChange`, so filling in the stored text is not taken for typing.
    input_->setText(editorText_);
    row->addWidget(input_, 1);
    ui::IconButtonParams ok;
    ok.icon = ui::fieldicons::check;
    ok.tooltip = QStringLiteral("Übernehmen");
    ok.onPressed = [this] { commit(); };
    ok.color = ui::primaryColor(this);
    auto* submit = new ui::IconActionButton(ok, editor);
    submit->setObjectName(QStringLiteral("examination-custom-submit"));
    row->addWidget(submit);
    ui::IconButtonParams no;
    no.icon = ui::fieldicons::close;
    no.tooltip = QStringLiteral("Abbrechen");
    no.onPressed = [this] { cancel(); };
    no.color = textAt(this, 0.7);
    auto* cancelButton = new ui::IconActionButton(no, editor);
    cancelButton->setObjectName(QStringLiteral("examination-custom-cancel"));
    row->addWidget(cancelButton);
    column->addWidget(editor);
  }
}

// Without a value the editor adds a new one; with a value it starts from that text and `commit`
// reports a replacement or removal.
void ExaminationChoiceChips::openEditor(const std::optional<QString>& value) {
  editorOpen_ = true;
  edited_ = value;
  editorText_ = value.value_or(QString());
  build();
}

// Also the closing step of `commit`, which is why that takes its copies of the text and the edited
// value first.
void ExaminationChoiceChips::cancel() {
  editorOpen_ = false;
  edited_.reset();
  editorText_.clear();
  build();
}

void ExaminationChoiceChips::commit() {
  // A second Enter queued before the first was handled finds the editor closed and does nothing.
  if (!editorOpen_) return;
  const QString text = (input_ ? input_->text() : editorText_).trimmed();
  const std::optional<QString> edited = edited_;
  cancel();
  // Nothing to report for an empty new value or an unchanged old one. Otherwise the pair tells the
  // change: none and "Pollen" adds, "Pollen" and "Gräser" replaces, "Pollen" and none removes.
  if ((text.isEmpty() && !edited) || (edited && text == *edited)) return;
  // The caller may rebuild the row (and this group) from the new value.
  const auto onCustom = params_.onCustom;
  if (onCustom) onCustom(edited, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

}  // namespace tolvane::examinations
