/*
 * Runs a labelled text field that is either an editor or a read-only display, with its validation,
 * underline and suggestion list. The TextController holds the text: typing goes from the input
 * through onUserEdit to the controller, and changes from elsewhere come back through
 * onControllerChanged, with syncing_ breaking the loop between the two. Clean-up and suggestions
 * wait for one queued afterFrame. Switching between the modes rebuilds the inner widgets, so
 * pointers to them are valid only until the next rebuild. The list is a child of the window,
 * follows the field by event filters and reports back through callbacks.
 */
#include "ui/fields/FormTextField.h"

#include "ui/components/AppTooltip.h"
#include "ui/feedback/ContactMenus.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/FieldSupport.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvane::ui {

namespace {
constexpr int kListGap = 8;
constexpr int kListPadding = 8;
}  // namespace

// ---- FieldForm

QList<ValidatedField*> FieldForm::fields() const {
  QList<ValidatedField*> out;
  // Without a root the form has no fields, and validate() then returns true.
  if (!root_) return out;
  for (QWidget* w : root_->findChildren<QWidget*>())
    if (auto* f = dynamic_cast<ValidatedField*>(w)) out.append(f);
  return out;
}

// Runs through the whole form without stopping at the first failure, so that each faulty field
// shows its message. validateField returns the message, so a value there means an error.
bool FieldForm::validate() {
  bool ok = true;
  for (ValidatedField* f : fields())
    if (f->validateField()) ok = false;
  return ok;
}

// ---- SuggestionList

QRect suggestionListGeometry(const QRect& field, int contentHeight) {
  // An unsized field gets a list 300 wide that starts 56 + 8 px below its top. Otherwise a field
  // at top 100 with height 50 has bottom() 149, which puts the list at 158. The width is at least
  // 120 and the height at most 200.
  const int width = field.width() <= 0 ? 300 : std::max(field.width(), 120);
  const int top = (field.height() <= 0 ? field.top() + 56 : field.bottom() + 1) + kListGap;
  return QRect(field.left(), top, width, std::min(contentHeight, 200));
}

// Prefers the place below and moves above only if the list would cover another input there. With
// the field at top 300 and a list 120 high, the bottom goes to 291 and the top to 172. If that
// leaves the window or covers an input as well, the list stays below.
QRect suggestionListGeometry(const QRect& field, int contentHeight, const QRect& window, const QList<QRect>& inputs) {
  const QRect below = suggestionListGeometry(field, contentHeight);
  const auto liesOverAnInput = [&inputs](const QRect& list) {
    return std::any_of(inputs.cbegin(), inputs.cend(), [&list](const QRect& input) { return list.intersects(input); });
  };
  if (field.height() <= 0 || !liesOverAnInput(below)) return below;
  QRect above = below;
  above.moveBottom(field.top() - 1 - kListGap);
  if (above.top() < window.top() || liesOverAnInput(above)) return below;
  return above;
}

namespace {

// The inputs of `window` a click could be meant for, in window coordinates,
// without `field` and what lies inside it.
QList<QRect> otherInputsOf(const QWidget* window, const QWidget* field, const QWidget* list) {
  QList<QRect> out;
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    // The field's own children and its containers are left out: the list always lies close to
    // them, so they would count as covered for no reason.
    if (w == field || w == list || field->isAncestorOf(w) || w->isAncestorOf(field)) continue;
    const bool input = qobject_cast<const FormTextField*>(w) || qobject_cast<const QLineEdit*>(w) ||
                       qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
                       qobject_cast<const QAbstractSpinBox*>(w);
    if (input && w->isVisible() && w->isEnabled()) out << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  }
  return out;
}

// The error colour of a field's message and label, readable where the field
// stands: a light text colour says the field sits on the dark surface, where
// the error's red is lightened until it stands out from it as text must.
QColor readableErrorColor(const QWidget* field, const QColor& textColor) {
  const QColor error = errorColor(field);
  if (!isLightColor(textColor)) return error;
  const QColor surface = primaryColor(field);
  // Tries 5 % white, then 10 %, up to 95 %, and takes the first mix that reaches 4.5 : 1 against
  // the surface, so the colour stays as red as it can. If none does, the message gets the plain
  // text colour.
  for (int step = 1; step < 20; ++step) {
    const QColor lighter = mixWithWhite(error, step / 20.0);
    if (contrastRatio(lighter, surface) >= 4.5) return lighter;
  }
  return textColor;
}

}  // namespace

SuggestionList::SuggestionList(QWidget* field, QColor color, QWidget* window)
    : QWidget(window), field_(field), color_(color), animation_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  animation_->setEasingCurve(curves::standard());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    reposition();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    // This also fires at the end of opening; open_ tells the two apart, and only a closed list is
    // hidden.
    if (!open_) hide();
  });
  hide();
}

// The filter sits on the application, not on a child, so a list deleted while open takes it off
// here.
SuggestionList::~SuggestionList() { qApp->removeEventFilter(this); }

void SuggestionList::setEntries(const QStringList& entries, int highlighted) {
  // Only a changed set of entries scrolls back to the start; moving the highlight through the same
  // entries keeps the position.
  if (entries != entries_) scroll_ = 0;
  entries_ = entries;
  highlighted_ = highlighted;
  ensureVisible(highlighted);
  reposition();
  update();
}

int SuggestionList::contentHeight() const { return int(entries_.size()) * kRowHeight + 2 * kListPadding; }

// Places the list from the field's present position and the animation progress. It runs on each
// animation step, on new entries and when the field or one of its ancestors moves.
void SuggestionList::reposition() {
  if (!field_ || !parentWidget()) return;
  // A field whose page has left the window (a closed route) is no longer
  // below the list's window: there is no place to follow, only to hide.
  if (!parentWidget()->isAncestorOf(field_)) {
    hide();
    return;
  }
  const QRect f(field_->mapTo(parentWidget(), QPoint(0, 0)), field_->size());
  QRect g = suggestionListGeometry(f, contentHeight());
  if (above_) g.moveBottom(f.top() - 1 - kListGap);
  const int full = g.height();
  // The height grows with the progress: a full height of 120 at 0.25 gives 30. It stays at least 1
  // px, so the geometry is not empty at progress 0.
  g.setHeight(std::max(1, int(full * progress_)));
  // setHeight keeps the top edge, so the bottom has to be put back next to the field after the
  // height is cut.
  if (above_) g.moveBottom(f.top() - 1 - kListGap);  // above, the list opens upwards
  setGeometry(g);
}

// Called for each refresh, also while the list shows. Installing the same filter again does not
// add a second one, so one removal in close() is enough.
void SuggestionList::open() {
  qApp->installEventFilter(this);
  const bool wasOpen = open_;
  // The side is chosen as the list opens (the fields around do not move
  // while it shows; looking at every input on each frame would be wasted).
  if (!wasOpen && field_ && parentWidget() && parentWidget()->isAncestorOf(field_)) {
    const QRect f(field_->mapTo(parentWidget(), QPoint(0, 0)), field_->size());
    const QRect placed = suggestionListGeometry(f, contentHeight(), parentWidget()->rect(),
                                                otherInputsOf(parentWidget(), field_, this));
    // The placement function returns only a rectangle; the side is read from it and kept, so that
    // reposition() stays on that side until the next opening.
    above_ = placed.bottom() < f.top();
  }
  open_ = true;
  show();
  raise();
  // Already fully open: new entries may have changed the height, so the list is only placed again,
  // without a second animation.
  if (wasOpen && animation_->state() != QAbstractAnimation::Running) {
    progress_ = 1;
    reposition();
    return;
  }
  animation_->stop();
  // Starting from the present progress lets a list that is reopened while closing turn round where
  // it is, without a jump.
  animation_->setStartValue(progress_);
  animation_->setEndValue(1.0);
  animation_->setDuration(motionDuration(200));
  // A duration of 0 means no motion: the end state is set directly and the animation is not
  // started.
  if (animation_->duration() == 0) {
    progress_ = 1;
    reposition();
  } else {
    animation_->start();
  }
}

void SuggestionList::close() {
  qApp->removeEventFilter(this);
  if (!open_) return;
  // Cleared before the animation starts, because the finished handler hides the list only when
  // open_ is false. From here on isOpen() is false too, although the list can still be seen
  // shrinking.
  open_ = false;
  animation_->stop();
  if (motionDuration(200) == 0) {
    progress_ = 0;
    hide();
    return;
  }
  animation_->setStartValue(progress_);
  animation_->setEndValue(0.0);
  animation_->setDuration(motionDuration(200));
  animation_->start();
}

// The row in list coordinates, shifted by the scroll position. It can lie partly or wholly outside
// the widget, so paintEvent tests it before drawing.
QRect SuggestionList::rowRect(int index) const {
  return QRect(0, kListPadding + index * kRowHeight - scroll_, width(), kRowHeight);
}

// Scrolls just far enough to show the row. With a content height of 400 the list is 200 high and
// shows 184 px of rows; the last row ends at 384, so the scroll becomes 384 - 184 = 200, which is
// also the upper limit. A negative index ends at 0 through the clamp.
void SuggestionList::ensureVisible(int index) {
  const int visible = std::min(contentHeight(), 200) - 2 * kListPadding;
  const int top = index * kRowHeight;
  if (top < scroll_) scroll_ = top;
  if (top + kRowHeight > scroll_ + visible) scroll_ = top + kRowHeight - visible;
  scroll_ = std::clamp(scroll_, 0, std::max(0, contentHeight() - std::min(contentHeight(), 200)));
}

void SuggestionList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height limits the radius, so the first steps of the opening animation still give a
  // valid rounded shape: a box 19 high gets 9.5.
  const double radius = std::min(32.0, box.height() / 2);
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p.fillPath(clip, color_);
  // The highlight fills its whole row, so without the clip it would stick out at the rounded
  // corners.
  p.setClipPath(clip);
  const QColor fg = onPrimaryColor(this);
  QFont f = font();
  f.setPixelSize(15);
  QFont hintFont = f;
  hintFont.setItalic(true);
  hintFont.setPixelSize(12);
  for (int i = 0; i < entries_.size(); ++i) {
    const QRect r = rowRect(i);
    if (!r.intersects(rect())) continue;
    QRect textBox = r.adjusted(20, 0, -20, 0);
    if (i == highlighted_) {
      p.fillRect(r, withOpacity(fg, 0.14));
      p.setFont(hintFont);
      p.setPen(Qt::white);
      const QString hint = QStringLiteral("Drück ↵");
      const int hw = QFontMetrics(hintFont).horizontalAdvance(hint);
      p.drawText(QRect(textBox.right() - hw, r.top(), hw, r.height()), Qt::AlignVCenter, hint);
      // The entry ends 8 px before the hint and is elided to what is left, so the two do not
      // overlap.
      textBox.setRight(textBox.right() - hw - 8);
    }
    p.setFont(f);
    p.setPen(fg);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(entries_[i], Qt::ElideRight, textBox.width()));
  }
}

// QWidget would ignore the press and pass it to the parent; accepting it brings the matching
// release to this list.
void SuggestionList::mousePressEvent(QMouseEvent* e) { e->accept(); }

void SuggestionList::mouseReleaseEvent(QMouseEvent* e) {
  for (int i = 0; i < entries_.size(); ++i)
    if (rowRect(i).contains(e->position().toPoint())) {
      if (onChoose) onChoose(i);
      // Leaves at once, since the callback may have changed the entries the loop runs over. A
      // release on the padding reaches no row and chooses nothing.
      return;
    }
}

void SuggestionList::wheelEvent(QWheelEvent* e) {
  const int max = std::max(0, contentHeight() - height());
  // One usual wheel step of 120 moves the rows by 40 px. The event stays accepted at either end,
  // so the page below does not scroll instead.
  scroll_ = std::clamp(scroll_ - e->angleDelta().y() / 3, 0, max);
  update();
}

bool SuggestionList::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the events of the whole application, and a press reaches the QWindow as well
  // as the widgets; only widgets count here.
  if (event->type() == QEvent::MouseButtonPress && open_ && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Decided by where the press is, not by who sees it: an ignored press
    // travels up to the parents and passes here again.
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    const bool inside = QRect(mapToGlobal(QPoint(0, 0)), size()).contains(at) ||
                        (field_ && QRect(field_->mapToGlobal(QPoint(0, 0)), field_->size()).contains(at));
    // Presses on the field keep the list open, and so do presses in other windows, such as a
    // dialog or popup.
    if (!inside && w->window() == window() && onOutsidePress) {
      // The callback can lead to the deletion of this list, so no member may be touched afterwards
      // without this check.
      QPointer<SuggestionList> self(this);
      onOutsidePress();
      if (!self) return false;
    }
  }
  return false;  // the press goes on to what lies below
}

// ---- FormTextField

FormTextField::FormTextField(FormTextFieldParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  controller_ = params_.controller;
  // A controller passed in stays with its owner; one made here is a child of the field and goes
  // with it.
  if (!controller_) controller_ = new TextController(params_.initialText, this);
  // The caption names the field for assistive tools and the guide figure.
  if (!params_.label.isEmpty()) setAccessibleName(params_.label);
  connect(controller_, &TextController::changed, this, &FormTextField::onControllerChanged);
  // Set before rebuild(), because applyLook reads it to choose the first label colour.
  markedEmpty_ = isMarkedEmpty(params_.markEmptyLive, controller_->text());
  focusLoss_.setSingleShot(true);
  focusLoss_.setInterval(200);
  connect(&focusLoss_, &QTimer::timeout, this, &FormTextField::focusLossDelayElapsed);
  tapWait_.setSingleShot(true);
  connect(&tapWait_, &QTimer::timeout, this, [this] { displayIntervalElapsed(fieldSteadyNowMs()); });
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  rebuild();
  if (params_.autofocus && !params_.displayMode) {
    QPointer<FormTextField> self(this);
    // Queued, so that the caller can finish placing the field first. The input is looked up only
    // when the call runs, as a rebuild may have replaced it by then.
    QMetaObject::invokeMethod(this, [self] {
      if (self && self->input()) self->input()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
  }
}

FormTextField::~FormTextField() {
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  // The list belongs to the window and would outlive the field, so it is deleted here. If the
  // window has deleted it already, the pointer is null and nothing happens.
  delete list_.data();
}

QString FormTextField::text() const { return controller_ ? controller_->text() : QString(); }

// The editor in use: the line edit or the multi-line edit, and null in display mode. Callers have
// to check for null.
QWidget* FormTextField::input() const {
  if (line_) return line_;
  return plain_;
}

void FormTextField::setDisplayMode(bool on) {
  if (params_.displayMode == on) return;
  params_.displayMode = on;
  rebuild();
}

void FormTextField::setSuggestions(const QStringList& suggestions) {
  if (suggestions == params_.suggestions) return;
  params_.suggestions = suggestions;
  // Several changes in one turn of the event loop share a single queued afterFrame, which then
  // reads the latest suggestions.
  if (!afterFrameQueued_) {
    afterFrameQueued_ = true;
    QMetaObject::invokeMethod(this, &FormTextField::afterFrame, Qt::QueuedConnection);
  }
}

// Replaces all inner widgets for the present mode. The list goes too, so the next one is created
// with the present colours and window.
void FormTextField::rebuild() {
  closeList();
  delete list_.data();
  if (content_) {
    content_->hide();
    // The rebuild may run inside an event of one of these widgets, for example a tap on the value
    // that starts editing, so they must live until that event is done. Hiding them takes them out
    // of the layout meanwhile.
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  // These point into the old content. Nulling them makes input() and the checks in the handlers
  // right for the mode that is built next.
  label_ = nullptr;
  line_ = nullptr;
  plain_ = nullptr;
  info_ = nullptr;
  error_ = nullptr;
  value_ = nullptr;
  addRow_ = nullptr;
  setFocusProxy(nullptr);
  layout()->addWidget(content_);
  if (params_.displayMode)
    buildDisplay();
  else
    buildEdit();
  content_->show();
  update();
}

void FormTextField::buildEdit() {
  // Without a tap sequence a wait timer that is still running from display mode has no effect,
  // since displayIntervalElapsed returns at once.
  taps_.reset();
  setCursor(Qt::ArrowCursor);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 4, 0, 0);
  col->setSpacing(2);
  label_ = fieldLabel(this, params_.label, params_.required, content_);
  col->addWidget(label_);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 6);
  row->setSpacing(0);
  const QColor textColor = params_.textColor.value_or(onPrimaryContainerOf(this));
  QFont valueFont = themeOf(this).text.bodyLarge.font();
  if (auto family = paperFontOf(this)) valueFont.setFamily(*family);
  // Hidden text forces the line edit whatever maxLines says, as only QLineEdit has a password
  // mode.
  const bool singleLine = params_.obscure || params_.maxLines <= 1;
  QPalette pal;
  pal.setColor(QPalette::Text, textColor);
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::PlaceholderText, withOpacity(textColor, 0.5));
  pal.setColor(QPalette::Highlight, withOpacity(params_.cursorColor.value_or(primaryColor(this)), 0.3));
  pal.setColor(QPalette::HighlightedText, textColor);
  const QString sheet = QStringLiteral("background: transparent; border: none; color: %1;").arg(cssColor(textColor));
  if (singleLine) {
    line_ = new QLineEdit(content_);
    line_->setFrame(false);
    line_->setFont(valueFont);
    line_->setPalette(pal);
    line_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(sheet));
    if (params_.obscure) line_->setEchoMode(QLineEdit::Password);
    if (params_.hint) line_->setPlaceholderText(*params_.hint);
    if (params_.contactKind == ContactKind::email) line_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    else if (params_.contactKind == ContactKind::phone) line_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    if (params_.digitsOnly) {
      line_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line_));
      // Replaces the hints set above for a contact kind: with digitsOnly the digits win.
      line_->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    line_->setText(collapseLineBreaks(controller_->text()));
    // textEdited reports only the user's typing, not setText, so the controller's text can be
    // written without an echo.
    connect(line_, &QLineEdit::textEdited, this, &FormTextField::onUserEdit);
    connect(line_, &QLineEdit::returnPressed, this, &FormTextField::submit);
    row->addWidget(line_, 1);
  } else {
    plain_ = new PlainTextEdit(content_);
    plain_->setFrameShape(QFrame::NoFrame);
    plain_->setFont(valueFont);
    plain_->setPalette(pal);
    plain_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(sheet));
    if (params_.hint) plain_->setPlaceholderText(*params_.hint);
    plain_->setPlainText(params_.multiLine ? controller_->text() : collapseLineBreaks(controller_->text()));
    const int lineH = QFontMetrics(valueFont).lineSpacing();
    // With a line spacing of 20, minLines 3 and maxLines 5 the height runs from 68 to 108. Taking
    // the larger of the two for the maximum keeps it from falling below the minimum.
    plain_->setMinimumHeight(lineH * std::max(1, params_.minLines) + 8);
    plain_->setMaximumHeight(lineH * std::max(params_.minLines, params_.maxLines) + 8);
    // textChanged also fires for setPlainText, unlike textEdited. So it is connected after the
    // first text is set, and later writes go through setInputText, which raises syncing_.
    connect(plain_, &QPlainTextEdit::textChanged, this, &FormTextField::onUserEdit);
    row->addWidget(plain_, 1);
  }
  input()->installEventFilter(this);
  setFocusProxy(input());
  addInfoIcon(row);
  col->addLayout(row);
  error_ = new QLabel(content_);
  error_->setWordWrap(true);
  QFont ef = font();
  ef.setPixelSize(12);
  error_->setFont(ef);
  error_->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;")
          .arg(readableErrorColor(this, params_.textColor.value_or(onPrimaryContainerOf(this))).name()));
  error_->setVisible(false);
  col->addWidget(error_);
  watchAncestors();
  applyLook();
}

// Builds the read-only form: the value, or an add row if the text is empty and a tap handler is
// there. An empty field without a handler shows what displayText returns for the empty text.
void FormTextField::buildDisplay() {
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  const QColor labelBase = params_.strongDisplayLabel ? onPrimaryContainerOf(this) : themeOf(this).colors.onSurface;
  const QColor labelColor = withOpacity(labelBase, 0.70);
  label_ = fieldLabel(this, params_.label, params_.required, content_);
  label_->setColor(labelColor);
  const QString raw = controller_->text();
  const ContactKind kind = params_.contactKind;
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  if (raw.isEmpty() && params_.onTap) {
    addRow_ = new QWidget(content_);
    auto* add = new QHBoxLayout(addRow_);
    add->setContentsMargins(0, 0, 0, 0);
    add->setSpacing(4);
    add->addWidget(new AppIcon(fieldicons::add, 18, labelColor, addRow_));
    TextOptions o;
    o.color = labelColor;
    o.maxLines = 1;
    auto* t = new ThemedText(TextRole::subtitle, QStringLiteral("Hinzufügen"), o, addRow_);
    add->addWidget(t, 1);
    // Lets the clicks through to the field, whose own mouse handlers count the taps.
    addRow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The italic title-medium style.
    TextOptions italic = o;
    italic.italic = true;
    t->setOptions(italic);
    row->addWidget(addRow_, 1);
  } else {
    value_ = new QLabel(displayText(raw, params_.multiLine), content_);
    value_->setWordWrap(params_.multiLine);
    QFont vf = themeOf(this).text.bodyLarge.font();
    if (auto family = paperFontOf(this)) vf.setFamily(*family);
    value_->setFont(vf);
    const QColor valueColor =
        params_.textColor.value_or(params_.strongDisplayLabel ? onPrimaryContainerOf(this) : themeOf(this).colors.onSurface);
    value_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(valueColor)));
    if (displayValueSelectable(kind) && !raw.isEmpty())
      value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    else {
      value_->setTextInteractionFlags(Qt::NoTextInteraction);
      value_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A selectable label takes the mouse for itself, so its taps are picked up in eventFilter. Any
    // other value is transparent to the mouse and its taps arrive at the field's own handlers, so
    // no tap counts twice.
    value_->installEventFilter(this);
    row->addWidget(value_, 1);
  }
  addInfoIcon(row);
  col->addWidget(label_);
  col->addLayout(row);
  // Cursor and double-tap rule are fixed here for the present text. That holds because a text
  // change in display mode rebuilds everything.
  const DisplayGestures g = gestures();
  setCursor(g.clickCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  taps_.emplace(g.doubleTapEdits, QApplication::doubleClickInterval());
}

// The trailing info icon (20 px, tertiary, 16 after the value) with its tooltip.
void FormTextField::addInfoIcon(QHBoxLayout* row) {
  if (!params_.infoText) return;
  row->addSpacing(16);
  auto* icon = new AppIcon(fieldicons::info, 20, tertiaryColorOf(this), content_);
  TooltipOptions to;
  to.waitMs = 300;
  AppTooltip::attach(icon, *params_.infoText, to);
  info_ = icon;
  row->addWidget(icon, 0, Qt::AlignVCenter);
}

// The list is placed in window coordinates, but a scrolled or moved container sends no move event
// to the field inside it. So the field listens to itself and to each ancestor below the window.
// The old watches go first, as the field may have a new parent.
void FormTextField::watchAncestors() {
  for (const QPointer<QWidget>& w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
  for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
}

DisplayGestures FormTextField::gestures() const {
  return displayGestures(text().isEmpty(), params_.contactKind,
                         bool(params_.onTap));
}

bool FormTextField::inputHasFocus() const { return input() && input()->hasFocus(); }

QString FormTextField::inputText() const {
  if (line_) return line_->text();
  if (plain_) return plain_->toPlainText();
  return {};
}

void FormTextField::setInputText(const QString& text) {
  // Keeps onUserEdit from taking this write for typing and sending it back to the controller.
  syncing_ = true;
  if (line_) {
    const int cursor = line_->cursorPosition();
    line_->setText(text);
    // setText moves the cursor to the end, so the old position is put back, limited to the length
    // of the new text.
    line_->setCursorPosition(std::min(cursor, int(text.size())));
  } else if (plain_) {
    plain_->setPlainText(text);
  }
  syncing_ = false;
}

// Takes typed or pasted text to the controller. The order matters: clean the input, store the
// text, refresh the look and the suggestions, check again, and only then tell the owner.
void FormTextField::onUserEdit() {
  if (syncing_) return;
  QString typed = inputText();
  if (!params_.multiLine) {
    const QString clean = withoutLineBreaks(typed);
    if (clean != typed) {
      int cursor = line_ ? line_->cursorPosition() : int(clean.size());
      // Moves the cursor back by what was removed before it: with "ab", a line break and "cd", a
      // cursor at 4 has one break to its left and becomes 3.
      cursor -= int(typed.left(cursor).size() - withoutLineBreaks(typed.left(cursor)).size());
      setInputText(clean);
      if (line_) line_->setCursorPosition(std::clamp(cursor, 0, int(clean.size())));
      typed = clean;
    }
  }
  if (!controller_) return;
  // While this is set, the controller's signal updates only the empty mark. The full handling
  // follows once, by the direct call below, when text and selection both are stored.
  syncing_ = true;
  controller_->setText(typed);
  // selectionStart() is -1 without a selection; then both ends are the cursor position.
  if (line_) controller_->setSelection({line_->selectionStart() >= 0 ? line_->selectionStart() : line_->cursorPosition(),
                                        line_->selectionStart() >= 0 ? line_->selectionEnd() : line_->cursorPosition()});
  syncing_ = false;
  onControllerChanged();
  // Typing checks again only while a message shows, so it goes away as soon as the text is right,
  // but no new one appears halfway through a first entry.
  if (params_.checkWhenLeft && message_) validateField();
  if (params_.onChanged) params_.onChanged(typed);
}

// Brings the field in line with the controller, whoever changed it. The empty mark is updated
// before the syncing_ test, since it depends on the text alone.
void FormTextField::onControllerChanged() {
  if (!controller_) return;
  const bool mark = isMarkedEmpty(params_.markEmptyLive, controller_->text());
  if (mark != markedEmpty_) {
    markedEmpty_ = mark;
    applyLook();
  }
  if (syncing_) return;
  if (params_.displayMode) {
    rebuild();
    return;
  }
  const QString shown = params_.multiLine ? controller_->text() : collapseLineBreaks(controller_->text());
  // Writes only a real difference: setting the same text again would disturb the cursor while the
  // user types.
  if (shown != inputText()) setInputText(shown);
  if (!afterFrameQueued_) {
    afterFrameQueued_ = true;
    QMetaObject::invokeMethod(this, &FormTextField::afterFrame, Qt::QueuedConnection);
  }
  applyLook();
}

void FormTextField::afterFrame() {
  // Cleared first, so that a text change made below can queue another pass.
  afterFrameQueued_ = false;
  if (!controller_) return;
  if (!params_.multiLine) {
    // Changes the controller only if there is something to normalize. The new text comes back
    // through onControllerChanged and reaches the input from there.
    if (auto n = normalizeSingleLine(controller_->text(), controller_->selection())) {
      controller_->setText(n->text);
      controller_->setSelection(n->selection);
      controller_->setComposing({});
    }
  }
  if (!params_.displayMode) refreshSuggestions();
}

void FormTextField::refreshSuggestions() {
  // An empty list of suggestions, or a refresh that returns false, closes the list. Otherwise it
  // opens only with the focus, so a text set by the program does not pop it up.
  if (params_.suggestions.isEmpty() || !state_.refresh(params_.suggestions, text())) {
    closeList();
    return;
  }
  if (inputHasFocus()) showList();
}

// Creates the list on first use and fills it anew each time. As a child of the window it can reach
// past the field's own edges.
void FormTextField::showList() {
  if (!list_) {
    list_ = new SuggestionList(this, params_.menuColor.value_or(secondaryColor(this)), window());
    list_->onChoose = [this](int i) {
      // The index comes from the rows as last painted, so it is checked against the present
      // entries.
      if (i >= 0 && i < state_.entries().size()) choose(state_.entries()[i]);
    };
    list_->onOutsidePress = [this] {
      closeList();
      if (input()) input()->clearFocus();
    };
  }
  list_->setEntries(state_.entries(), state_.highlighted());
  list_->open();
}

void FormTextField::closeList() {
  // With the state empty there is no highlighted entry, so the next Enter submits the text and
  // does not choose.
  state_.clear();
  if (list_) list_->close();
}

// Puts the entry into the controller and closes the list. onSuggestionSelected runs before
// onChanged, and either may delete the field, hence the check after each.
void FormTextField::choose(const QString& entry) {
  // Queued first, so it runs before the refresh that the text change below
  // queues: that refresh then finds the field unfocused and opens nothing.
  QPointer<FormTextField> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (self && self->input() && self->input()->hasFocus()) self->input()->clearFocus();
  }, Qt::QueuedConnection);
  if (controller_) {
    controller_->setText(entry);
    controller_->setSelection({});
    controller_->setComposing({});
  }
  if (params_.onSuggestionSelected) params_.onSuggestionSelected(entry);
  if (!self) return;
  if (params_.onChanged) params_.onChanged(entry);
  if (!self) return;
  closeList();
}

// Enter takes a highlighted suggestion first. With checkWhenLeft a faulty text stops here with its
// message, and onSubmitted does not run.
void FormTextField::submit() {
  if (auto entry = state_.highlightedEntry()) {
    choose(*entry);
    return;
  }
  if (params_.checkWhenLeft && validateField()) return;
  if (params_.onSubmitted) params_.onSubmitted(text());
}

void FormTextField::focusLossDelayElapsed() {
  // Focus that comes back within the 200 ms stops the timer or is seen here, so a short loss does
  // not close the list.
  if (!inputHasFocus()) closeList();
}

// Checks the present text and keeps the result in message_, which also decides the underline. It
// works in display mode too, where there is no error label and only the result is stored and
// returned.
std::optional<QString> FormTextField::validateField() {
  message_ = validateFieldText({params_.required, params_.contactKind == ContactKind::email,
                                         params_.contactKind == ContactKind::phone, params_.validator},
                               text());
  if (error_) {
    error_->setText(message_.value_or(QString()));
    error_->setVisible(message_.has_value());
  }
  applyLook();
  return message_;
}

QColor FormTextField::labelColor() const { return label_ ? label_->color() : QColor(); }

// Picks the line by rank: none in display mode or a borderless scope, then the error for a message
// or an empty mark at 2 px, then the focused line at 2 px and the resting one at 1 px. Width 0
// tells paintEvent to draw nothing.
FormTextField::Underline FormTextField::currentUnderline() const {
  if (params_.displayMode || isInBorderlessFields(this)) return {QColor(), 0};
  const QColor error = errorColor(this);
  if (message_) return {error, 2};
  // On a coloured surface (light text) the theme's teals are the surface's
  // own hue and the lines vanished: there they are the text's colour, at
  // 60 % at rest.
  const QColor textColor = params_.textColor.value_or(onPrimaryContainerOf(this));
  // An accent colour set by the owner is used as it is; only without one does light text, with a
  // luminance above 0.5, switch the line to the text colour.
  const bool onColour = !params_.accentColor && relativeLuminance(textColor) > 0.5;
  if (inputHasFocus()) {
    if (markedEmpty_) return {error, 2};
    return {onColour ? textColor : params_.accentColor.value_or(primaryColor(this)), 2};
  }
  if (markedEmpty_) return {error, 2};
  if (onColour) return {withOpacity(textColor, 0.6), 1};
  return {params_.accentColor.value_or(secondaryColor(this)), 1};
}

void FormTextField::applyLook() {
  if (params_.displayMode || !label_) return;
  const QColor textColor = params_.textColor.value_or(onPrimaryContainerOf(this));
  QColor c;
  // The empty mark colours the label even with the focus. A validation message alone does not: it
  // shows in the line and the text below.
  if (markedEmpty_) c = readableErrorColor(this, textColor);
  else if (inputHasFocus() || !text().isEmpty()) c = textColor;  // the floated label
  else c = withOpacity(textColor, 0.85);
  label_->setColor(c);
  update();
}

void FormTextField::paintEvent(QPaintEvent*) {
  const Underline u = currentUnderline();
  if (u.width <= 0 || !input()) return;
  QPainter p(this);
  const QRect in = input()->geometry().translated(input()->parentWidget()->mapTo(this, QPoint(0, 0)));
  // The last row of the 6 px below the input: one further lay outside the
  // field, which clipped the resting 1 px line away (the field showed no
  // frame until it had the focus) and half of the focused one.
  const int bottom = in.bottom() + 6;
  // With the input's bottom at 40 the last row is 46: a 2 px line fills rows 45 and 46, a 1 px
  // line only 46. Both end on the same row, so the line grows upwards with the focus.
  p.fillRect(QRect(0, bottom - u.width + 1, width(), u.width), u.color);
}

// Serves three kinds of watched widgets: the input for focus and keys, the selectable value for
// taps, and the field with its ancestors for moves. Only keys used by the open list are swallowed.
bool FormTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input()) {
    switch (event->type()) {
      case QEvent::FocusIn:
        focusLoss_.stop();
        applyLook();
        refreshSuggestions();
        break;
      case QEvent::FocusOut:
        // Leaving an empty or blank field shows no message, so a user can pass through a required
        // one; FieldForm::validate still reports it.
        if (params_.checkWhenLeft && !text().trimmed().isEmpty()) validateField();
        applyLook();
        focusLoss_.start();
        break;
      case QEvent::KeyPress: {
        if (!list_ || !list_->isOpen() || state_.isEmpty()) break;
        switch (state_.handleKey(static_cast<QKeyEvent*>(event)->key())) {
          case SuggestionState::KeyOutcome::passOn: return false;
          // Returning true keeps the key from the input, so it moves the highlight and not the
          // cursor.
          case SuggestionState::KeyOutcome::moved: list_->setEntries(state_.entries(), state_.highlighted()); return true;
          case SuggestionState::KeyOutcome::choose:
            if (auto e = state_.highlightedEntry()) choose(*e);
            return true;
          case SuggestionState::KeyOutcome::close: closeList(); return true;
        }
        break;
      }
      default: break;
    }
    return false;
  }
  if (watched == value_) {
    if (event->type() == QEvent::MouseButtonPress)
      lastPress_ = window()->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) displayTapped(fieldSteadyNowMs());
    }
    return false;
  }
  // The list is not inside the field, so it has to be moved along by hand.
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && list_ && list_->isOpen()) list_->reposition();
  return false;
}

void FormTextField::mousePressEvent(QMouseEvent* e) {
  // Kept in window coordinates for the contact menus, which open after the release or even after
  // the tap wait.
  if (params_.displayMode) lastPress_ = window()->mapFromGlobal(e->globalPosition().toPoint());
  // A press on the label or beside the line starts typing as a press on the
  // line does: the label is what the empty field shows of itself, and a
  // press on it that left the keys going nowhere made the field look dead.
  if (!params_.displayMode && e->button() == Qt::LeftButton && input() && input()->isEnabled() &&
      !inputHasFocus()) {
    input()->setFocus(Qt::MouseFocusReason);
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void FormTextField::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the field cancels the tap.
  if (params_.displayMode && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    displayTapped(fieldSteadyNowMs());
  QWidget::mouseReleaseEvent(e);
}

// Feeds a tap into the sequence. `none` means a second tap may follow, so the timer waits for one
// interval and displayIntervalElapsed then runs the single tap. A second tap in time stops the
// timer, so the single action does not run as well.
void FormTextField::displayTapped(qint64 nowMs) {
  if (!params_.displayMode || !taps_) return;
  const DisplayGestures g = gestures();
  switch (taps_->tapped(nowMs)) {
    case TapSequence::Action::none:
      tapWait_.start(taps_->intervalMs());
      break;
    case TapSequence::Action::tap: runDisplayTap(g.tap); break;
    case TapSequence::Action::doubleTap:
      tapWait_.stop();
      if (g.doubleTapEdits) startEditing();
      break;
  }
}

void FormTextField::displayIntervalElapsed(qint64 nowMs) {
  if (!params_.displayMode || !taps_) return;
  // The gesture is worked out again here, since the text may have changed during the wait.
  if (taps_->intervalElapsed(nowMs) == TapSequence::Action::tap) runDisplayTap(gestures().tap);
}

// Menus and map search get the text as displayed, not the raw controller text.
void FormTextField::runDisplayTap(DisplayTap tap) {
  ContactField f{this, params_.menuColor, params_.onWriteEmail, lastPress_};
  const QString shown = displayText(text(), params_.multiLine);
  switch (tap) {
    case DisplayTap::nothing: break;
    case DisplayTap::phoneMenu: lastMenu_ = showPhoneContextMenu(f, shown); break;
    case DisplayTap::emailMenu: lastMenu_ = showEmailContextMenu(f, shown); break;
    case DisplayTap::mapSearch: openUrl(mapSearchUrl(shown)); break;
    case DisplayTap::startEditing: startEditing(); break;
  }
}

// onTap is where the owner can switch the field to edit mode, and it may also delete it. The focus
// is queued, so it goes to the input that exists afterwards; if the field stays in display mode,
// input() is null and nothing happens.
void FormTextField::startEditing() {
  QPointer<FormTextField> self(this);
  if (params_.onTap) params_.onTap();
  if (!self) return;
  QMetaObject::invokeMethod(this, [self] {
    if (self && self->input()) self->input()->setFocus(Qt::OtherFocusReason);
  }, Qt::QueuedConnection);
}

}  // namespace tolvane::ui
