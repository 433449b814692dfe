/*
 * Builds and paints form fields that show a value and hand changes back through callbacks. A
 * choice field is either a tappable box or a read-only column; a tap runs from the box's onTap
 * through tap() to open_, which the derived templates fill in. The multi-line field keeps an
 * optional TextController and its single input in step, with syncing_ stopping its own updates
 * from coming back as edits. The display row shows a value or a prompt, and a tap on the prompt
 * calls onEdit first and moves the focus later by timer.
 */
#include "ui/fields/ValueFields.h"

#include "ui/fields/FieldDecor.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tolvane::ui {

namespace {

// Changes a copy of the label's own palette, so its other colour roles stay as they were.
void setLabelColor(QLabel* label, const QColor& c) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  label->setPalette(pal);
}

QLabel* selectableText(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFont(style.font());
  label->setWordWrap(true);
  setLabelColor(label, style.color);
  return label;
}

}  // namespace

// An empty list gives "-", not an empty string, so a ChoiceValueBox built from this text floats
// its label even when nothing is selected. Two labels "A" and "B" give "A, B".
QString searchSelectFieldText(const QStringList& displayLabels) {
  return displayLabels.isEmpty() ? QStringLiteral("-") : displayLabels.join(QStringLiteral(", "));
}

// ---- ChoiceValueBox

ChoiceValueBox::ChoiceValueBox(QString label, QString text, double restingLabelOpacity, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), text_(std::move(text)), restingOpacity_(restingLabelOpacity) {
  setCursor(Qt::PointingHandCursor);
  // StrongFocus lets both Tab and a click focus the box; without it keyPressEvent would not be
  // reached.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Only the resting label is dimmed, by the opacity the field passes in: 0.70 from
// SearchSelectField, 0.85 from PickerField.
QColor ChoiceValueBox::labelColor() const {
  const QColor ink = onPrimaryContainerOf(this);
  return labelFloats() ? ink : withOpacity(ink, restingOpacity_);
}

QSize ChoiceValueBox::sizeHint() const { return {220, 56}; }

void ChoiceValueBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = onPrimaryContainerOf(this);
  // At the hinted width of 220 this leaves 188 for the text, puts the icon at 188 to 212 and keeps
  // 8 free at the right edge.
  const int iconSpace = 24 + 8;  // the icon and 8 on its right
  const QRect content(0, 0, width() - iconSpace, height());
  QFont labelFont = themeOf(this).text.bodyLarge.font();
  if (labelFloats()) {
    labelFont.setPixelSize(12);
    p.setFont(labelFont);
    p.setPen(labelColor());
    p.drawText(QRect(0, 4, content.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, label_);
    QFont valueFont = themeOf(this).text.bodyLarge.font();
    valueFont.setPixelSize(16);
    p.setFont(valueFont);
    p.setPen(ink);
    // The value starts where the label strip ends (4 + 16 = 20). At height 56 it gets 32 and ends
    // at 52, 4 above the bottom edge. Text wider than the content is cut with an ellipsis, so it
    // cannot run under the icon.
    p.drawText(QRect(0, 20, content.width(), height() - 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(valueFont).elidedText(text_, Qt::ElideRight, content.width()));
  } else {
    p.setFont(labelFont);
    p.setPen(labelColor());
    p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, label_);
  }
  paintIcon(p, QRectF(width() - iconSpace, 0, 24, height()), fieldicons::arrowDropDown, 24, withOpacity(ink, 0.70));
  UnderlineLook line;
  line.enabled = secondaryColor(this);
  line.focused = primaryColor(this);
  // The focus state is read at paint time, which is why focusInEvent and focusOutEvent both call
  // update().
  paintUnderline(p, QRectF(rect()), line, hasFocus());
}

// The position is tested on release, so pressing inside and letting go outside cancels the tap.
void ChoiceValueBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void ChoiceValueBox::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onTap) {
    onTap();
    return;
  }
  // Other keys, and the activation keys too while onTap is unset, go to the base class, which
  // leaves them for the parent widget.
  QWidget::keyPressEvent(e);
}

// The value label is a direct child of the returned box; ChoiceFieldBase searches only direct
// children to find it.
QWidget* readOnlyValueColumn(const QString& label, const QString& text, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(4);
  FieldLabel* l = fieldLabel(parent, label, false, box);
  l->setColor(withOpacity(themeOf(parent).colors.onSurface, 0.70));
  QFont small = l->font();
  small.setPixelSize(12);
  l->setFont(small);
  col->addWidget(l);
  col->addWidget(selectableText(text, themeOf(parent).text.bodyLarge, box));
  return box;
}

// ---- ChoiceFieldBase

ChoiceFieldBase::ChoiceFieldBase(QString label, QString fieldText, bool readOnly, double restingLabelOpacity,
                                 QWidget* parent)
    : QWidget(parent), fieldText_(std::move(fieldText)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  if (readOnly) {
    // The "-" is for display only: fieldText_ stays empty, so fieldText() still tells that there
    // is no value.
    QWidget* column = readOnlyValueColumn(label, fieldText_.isEmpty() ? QStringLiteral("-") : fieldText_, this);
    value_ = column->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    col->addWidget(column);
    // Leaving here keeps box_ null, the state that isReadOnly() and tap() test.
    return;
  }
  box_ = new ChoiceValueBox(label, fieldText_, restingLabelOpacity, this);
  // Goes through tap() instead of copying open_, which is still empty here: the derived
  // constructors assign it after this one has finished.
  box_->onTap = [this] { tap(); };
  col->addWidget(box_);
}

void ChoiceFieldBase::tap() {
  // The derived fields set open_ even when read-only, so the box_ test is what keeps a read-only
  // field from opening its dialog.
  if (box_ && open_) open_();
}

// ---- MultilineLabeledField

MultilineFieldColors multilineFieldColors(bool onDarkSurface) {
  // The values fill text, label and restingUnderline by position, so reordering the struct's
  // members would swap colours without a compile error.
  if (onDarkSurface) return {QColor(255, 255, 255), withOpacity(Qt::white, 0.70), withOpacity(Qt::white, 0.38)};
  return {withOpacity(Qt::black, 0.87), withOpacity(Qt::black, 0.60), withOpacity(Qt::black, 0.42)};
}

Qt::InputMethodHints multilineKeyboardType(std::optional<Qt::InputMethodHints> given, int maxLines) {
  // A given value wins even when it is ImhNone. Without one, maxLines 1 or less gives ImhNone and
  // 3 gives ImhMultiLine.
  if (given) return *given;
  return maxLines <= 1 ? Qt::InputMethodHints(Qt::ImhNone) : Qt::InputMethodHints(Qt::ImhMultiLine);
}

MultilineLabeledField::MultilineLabeledField(MultilineLabeledFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const MultilineFieldColors c = colors();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 6);
  col->setSpacing(2);
  label_ = new QLabel(params_.label, this);
  QFont small = themeOf(this).text.bodySmall.font();
  label_->setFont(small);
  setLabelColor(label_, c.label);
  col->addWidget(label_);
  QPalette pal;
  pal.setColor(QPalette::Text, c.text);
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::PlaceholderText, c.label);
  const QFont font = themeOf(this).text.bodyLarge.font();
  // HexArgb keeps the alpha in the style sheet: opaque white becomes "#ffffffff". The default
  // name() drops it, which would turn the 0.87 black into solid black.
  const QString sheet =
      QStringLiteral("background: transparent; border: none; color: %1;").arg(c.text.name(QColor::HexArgb));
  const Qt::InputMethodHints hints = multilineKeyboardType(params_.keyboardType, params_.maxLines);
  // Exactly one of line_ and plain_ is created here and the other stays null; input(), onEdited()
  // and syncFromController() depend on that.
  if (params_.maxLines <= 1) {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(sheet));
    line_->setFont(font);
    line_->setPalette(pal);
    if (params_.hint) line_->setPlaceholderText(*params_.hint);
    line_->setInputMethodHints(hints);
    line_->setAlignment(Qt::AlignLeft);
    // textEdited fires for the user's typing but not for setText(), unlike textChanged of the
    // plain text edit below, which also fires for setPlainText() and so needs the syncing_ guard.
    connect(line_, &QLineEdit::textEdited, this, &MultilineLabeledField::onEdited);
    col->addWidget(line_);
  } else {
    plain_ = new PlainTextEdit(this);
    plain_->setFrameShape(QFrame::NoFrame);
    plain_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(sheet));
    plain_->setFont(font);
    plain_->setPalette(pal);
    if (params_.hint) plain_->setPlaceholderText(*params_.hint);
    plain_->setInputMethodHints(hints);
    const int lineH = QFontMetrics(font).lineSpacing();
    // With a line spacing of 20, minLines 2 and maxLines 5 the height ranges from 48 to 108.
    // Taking the larger count for the maximum keeps it from falling below the minimum when
    // minLines exceeds maxLines.
    plain_->setMinimumHeight(lineH * std::max(1, params_.minLines) + 8);
    plain_->setMaximumHeight(lineH * std::max(params_.minLines, params_.maxLines) + 8);
    connect(plain_, &QPlainTextEdit::textChanged, this, &MultilineLabeledField::onEdited);
    col->addWidget(plain_);
  }
  // The input holds the focus but this widget paints the underline, so it has to watch the input's
  // focus events.
  input()->installEventFilter(this);
  // Focusing the field focuses its input; DisplayValueRow::focusDelayElapsed() also follows this
  // proxy to find the text to select.
  setFocusProxy(input());
  if (params_.controller) connect(params_.controller, &TextController::changed, this, &MultilineLabeledField::syncFromController);
  // Fills in the controller's text at the start; syncing_ keeps this from reaching onChanged.
  syncFromController();
}

QWidget* MultilineLabeledField::input() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

// An input is written only when its text differs. After an edit the controller already holds the
// same text, so the input is left alone; setting it again would move the cursor and clear the undo
// history. Without a controller, or once it is destroyed, the text counts as empty.
void MultilineLabeledField::syncFromController() {
  const QString text = params_.controller ? params_.controller->text() : QString();
  syncing_ = true;
  if (line_ && line_->text() != text) line_->setText(text);
  if (plain_ && plain_->toPlainText() != text) plain_->setPlainText(text);
  syncing_ = false;
}

void MultilineLabeledField::onEdited() {
  if (syncing_) return;
  const QString text = line_ ? line_->text() : plain_->toPlainText();
  // The controller is updated before onChanged runs, so a callback that reads the controller finds
  // the new text.
  if (params_.controller) {
    syncing_ = true;
    params_.controller->setText(text);
    syncing_ = false;
  }
  if (params_.onChanged) params_.onChanged(text);
}

bool MultilineLabeledField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // The event is only observed, not consumed, so the input still handles its focus change.
  return QWidget::eventFilter(watched, event);
}

void MultilineLabeledField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const MultilineFieldColors c = colors();
  UnderlineLook line;
  line.enabled = c.restingUnderline;
  line.focused = c.text;
  paintUnderline(p, QRectF(rect()), line, input()->hasFocus());
}

// ---- DisplayValueRow

DisplayValueRow::DisplayValueRow(DisplayValueRowParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const QColor on = onPrimaryColor(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(2);
  TextStyle labelStyle = themeOf(this).text.bodyMedium;
  labelStyle.color = withOpacity(on, 0.60);
  auto* label = new QLabel(params_.label, this);
  label->setFont(labelStyle.font());
  setLabelColor(label, labelStyle.color);
  col->addWidget(label);
  TextStyle valueStyle = themeOf(this).text.titleMedium;
  valueStyle.color = on;
  const QString value = params_.value.value_or(QString());
  // Trimming only decides the branch: "  " shows the prompt, while " A " is displayed with its
  // spaces.
  if (!value.trimmed().isEmpty()) {
    // The theme's paper font applies to the value alone; the label and the prompt keep their own
    // family.
    if (const std::optional<QString> family = paperFontOf(this)) valueStyle.family = *family;
    value_ = selectableText(value, valueStyle, this);
    // The selection in the secondary colour.
    QPalette pal = value_->palette();
    pal.setColor(QPalette::Highlight, secondaryColor(this));
    value_->setPalette(pal);
    col->addWidget(value_);
  } else {
    prompt_ = new QWidget(this);
    auto* row = new QHBoxLayout(prompt_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new AppIcon(fieldicons::add, 18, withOpacity(on, 0.60), prompt_));
    TextStyle promptStyle = valueStyle;
    promptStyle.italic = true;
    promptStyle.color = withOpacity(on, 0.60);
    auto* text = new QLabel(params_.prompt, prompt_);
    text->setFont(promptStyle.font());
    setLabelColor(text, promptStyle.color);
    row->addWidget(text);
    row->addStretch();
    col->addWidget(prompt_);
    if (params_.onEdit) setCursor(Qt::PointingHandCursor);
  }
  focusTimer_.setSingleShot(true);
  focusTimer_.setInterval(kFocusDelayMs);
  connect(&focusTimer_, &QTimer::timeout, this, &DisplayValueRow::focusDelayElapsed);
}

// Only a row that shows its prompt and has onEdit reacts; a filled row ignores taps. A second tap
// while the timer runs restarts it: taps at 0 and 50 ms give the focus at 130 ms.
void DisplayValueRow::tap() {
  if (!prompt_ || !params_.onEdit) return;
  params_.onEdit();
  // The input that replaces the row is built first.
  if (params_.focus) focusTimer_.start();
}

void DisplayValueRow::focusDelayElapsed() {
  // Read again through the QPointer, because the target may have been destroyed during the delay.
  QWidget* target = params_.focus;
  if (!target) return;
  if (!params_.selectAll) {
    target->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A target that cannot take the focus now is skipped before its text is selected.
  if (!target->isVisible() || !target->isEnabled() || target->focusPolicy() == Qt::NoFocus) return;
  target->setFocus(Qt::OtherFocusReason);
  // The proxy leads from a wrapper such as MultilineLabeledField to the real editor. The three
  // editor classes do not derive from one another, so each needs its own cast; other widgets get
  // the focus without a selection.
  QWidget* input = target->focusProxy() ? target->focusProxy() : target;
  if (auto* line = qobject_cast<QLineEdit*>(input))
    line->selectAll();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
    plain->selectAll();
  else if (auto* rich = qobject_cast<QTextEdit*>(input))
    rich->selectAll();
}

void DisplayValueRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace tolvane::ui
