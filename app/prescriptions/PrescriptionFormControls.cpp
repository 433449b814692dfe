/*
 * Builds the remedy row and the weekly frequency picker of the prescription form, with a few
 * layout helpers. A row reports counts, deletion and role changes through the callbacks in its
 * params and leaves params_ as it was given; a typed count waits in the field until the focus
 * leaves it. To replace a row without losing the focus, take focusMemo from the old row, release
 * it, then call restoreFocus on the new one. The picker holds no frequency of its own: a tap
 * writes the two text controllers, and their changed signal leads back to rebuild.
 */
#include "prescriptions/PrescriptionFormControls.h"

#include "ui/components/CountStepper.h"

#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// The tip doubles as the accessible name, because the text is often a bare symbol such as "−". The
// 32 by 32 size is fixed; a caller with a longer text has to set its own size afterwards.
QToolButton* smallButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(32, 32);
  return b;
}

}  // namespace

std::optional<QString> formFontFamily(const QWidget* context) { return ui::paperFontOf(context); }

void showAddedChildren(QWidget* parent) {
  if (!parent) return;
  // Qt marks a widget as explicitly shown or hidden once setVisible was called on it, so a child
  // hidden on purpose stays hidden here. Dialogs parented to this widget are windows and are left
  // alone.
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide) && !child->isWindow()) child->show();
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater takes effect only back in the event loop; without the hide the old widget
      // would stay on screen until then.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    // takeAt passes the item to the caller, so it must be deleted here. For a nested layout the
    // item is the layout itself, which is why its content is cleared first.
    delete item;
  }
}

// ---- RemedyRow ----

QString RemedyRow::keyOf(const Treatment& treatment, int position) {
  // The id wins over the position, so a stored treatment keeps its key when the rows change order,
  // while one without an id takes a new key with a new place.
  return QStringLiteral("treatment-count-") +
         (treatment.id ? QString::number(*treatment.id) : QStringLiteral("new-") + QString::number(position));
}

// The two modes build different children: outside edit mode field_, role_ and the buttons stay
// null, in edit mode countLabel_ does. The other methods rely on null tests for this.
RemedyRow::RemedyRow(RemedyRowParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(key());
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(6);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(params_.treatment.name, this);
  texts->addWidget(title_);
  QStringList parts;
  if (params_.treatment.shortName && !params_.treatment.shortName->isEmpty()) parts << *params_.treatment.shortName;
  // In edit mode the role stands on its chip instead. Outside it, a short name "KG" with the role
  // "vorrangig" reads "KG · vorrangig".
  if (!params_.editMode && params_.roleLabel && !params_.roleLabel->isEmpty()) parts << *params_.roleLabel;
  subtitle_ = new QLabel(parts.join(QStringLiteral(" · ")), this);
  subtitle_->setVisible(!parts.isEmpty());
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);

  if (!params_.editMode) {
    countLabel_ = new QLabel(QStringLiteral("×") + QString::number(params_.count), this);
    row->addWidget(countLabel_);
  } else {
    if (params_.roleLabel) {
      auto* chip = smallButton(*params_.roleLabel,
                               QStringLiteral("Vorrangiges oder ergänzendes Heilmittel — antippen zum Umschalten"), this);
      // Replaces the fixed square of smallButton, which would cut off the role's text, with the
      // width the text asks for plus 16 pixels.
      chip->setFixedSize(chip->sizeHint().width() + 16, 28);
      chip->setAutoRaise(false);
      connect(chip, &QToolButton::clicked, this, [this] {
        if (params_.onToggleRole) params_.onToggleRole();
      });
      role_ = chip;
      row->addWidget(chip);
    }
    minus_ = smallButton(QStringLiteral("−"), QStringLiteral("Verringern"), this);
    field_ = new QLineEdit(QString::number(params_.count), this);
    field_->setFixedWidth(48);
    field_->setAlignment(Qt::AlignCenter);
    // Digits or nothing: the empty text has to be allowed so that the user can clear the field and
    // type anew. The pattern sets no upper limit; ui::committedCount settles the value when it is
    // committed.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->installEventFilter(this);
    plus_ = smallButton(QStringLiteral("+"), QStringLiteral("Erhöhen"), this);
    delete_ = smallButton(QStringLiteral("✕"), QStringLiteral("Löschen"), this);
    connect(minus_, &QToolButton::clicked, this, [this] { stepCount(-1); });
    connect(plus_, &QToolButton::clicked, this, [this] { stepCount(+1); });
    connect(delete_, &QToolButton::clicked, this, [this] {
      if (params_.onDelete) params_.onDelete();
    });
    // textChanged also fires for setText, so the minus button follows typing, steps and a restored
    // text alike.
    connect(field_, &QLineEdit::textChanged, this, [this] { updateMinus(); });
    row->addWidget(minus_);
    row->addWidget(field_);
    row->addWidget(plus_);
    row->addSpacing(8);
    row->addWidget(delete_);
    // The field got its first text before the signal was connected, so the first state of the
    // button is set by hand.
    updateMinus();
  }
}

// field_ still exists here: as a child it is deleted by the QWidget base destructor, which runs
// after this body.
RemedyRow::~RemedyRow() {
  // The focus listener goes with the row.
  if (field_) field_->removeEventFilter(this);
}

// Minus is enabled above 1, judged by the typed text: "1" disables it, "5" enables it. A text that
// is no number, such as an empty field or one too long for 64 bits, falls back to the count the
// row was built with.
void RemedyRow::updateMinus() {
  if (!minus_) return;
  bool ok = false;
  const qint64 typed = field_ ? field_->text().trimmed().toLongLong(&ok) : 0;
  minus_->setEnabled((ok ? typed : params_.count) > 1);
}

// The step starts from the text in the field, so a typed but uncommitted count is not lost;
// params_.count goes along as the second source. The callback comes last, when field and button
// already show the new count.
void RemedyRow::stepCount(int step) {
  const qint64 next = ui::steppedCount(field_ ? field_->text() : QString(), params_.count, step);
  if (field_) field_->setText(QString::number(next));
  updateMinus();
  if (params_.onCountChanged) params_.onCountChanged(next);
}

void RemedyRow::commitTypedCount() {
  if (!field_) return;
  const ui::CommittedCount committed = ui::committedCount(field_->text(), params_.count);
  // Written back even when nothing is reported, so that the field does not keep a text that
  // differs from the committed value.
  field_->setText(QString::number(committed.value));
  if (committed.report && params_.onCountChanged) params_.onCountChanged(committed.value);
}

std::optional<RemedyRow::FocusMemo> RemedyRow::focusMemo() const {
  using Part = FocusMemo::Part;
  if (field_ && field_->hasFocus()) return FocusMemo{Part::count, field_->text(), field_->cursorPosition()};
  // Any of these may be null, depending on the mode and on whether the row has a role label, hence
  // the test in the loop.
  const std::pair<QWidget*, Part> buttons[] = {
      {minus_, Part::minus}, {plus_, Part::plus}, {delete_, Part::remove}, {role_, Part::role}};
  for (const auto& [button, part] : buttons)
    if (button && button->hasFocus()) return FocusMemo{part, {}, 0};
  return std::nullopt;
}

void RemedyRow::restoreFocus(const FocusMemo& memo) {
  using Part = FocusMemo::Part;
  QWidget* target = nullptr;
  switch (memo.part) {
    case Part::count:
      if (field_) {
        // setText puts the cursor at the end, so the position has to follow it. "12" with cursor 1
        // stands between the two digits again. The text is not committed here; that happens when
        // this row's field loses the focus.
        field_->setText(memo.text);
        field_->setCursorPosition(memo.cursor);
      }
      target = field_;
      break;
    case Part::minus: target = minus_; break;
    case Part::plus: target = plus_; break;
    case Part::remove: target = delete_; break;
    case Part::role: target = role_; break;
  }
  // A part the new row does not have, such as the role chip after the role label is gone, leaves
  // the focus where it is.
  if (target) target->setFocus(Qt::OtherFocusReason);
}

// Call it after focusMemo and only on a row that is leaving: nothing installs the filter again, so
// a count typed later would not be committed. The buttons keep working.
void RemedyRow::release() {
  if (field_) field_->removeEventFilter(this);
}

bool RemedyRow::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed, not consumed, so the line edit still handles its own loss of
  // focus.
  if (watched == field_ && event->type() == QEvent::FocusOut) commitTypedCount();
  return QWidget::eventFilter(watched, event);
}

void RemedyRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Font and ink are looked up from the widgets around the row, so they are applied when it is
  // shown in its place rather than in the constructor.
  applyFont();
}

void RemedyRow::applyFont() {
  const std::optional<QString> family = formFontFamily(this);
  QFont titleFont = font();
  if (family) titleFont.setFamily(*family);
  titleFont.setPixelSize(14);
  title_->setFont(titleFont);
  QFont small = titleFont;
  small.setPixelSize(11);
  subtitle_->setFont(small);
  // The row sits on the form's light card: its ink is the card's.
  const QColor ink = ui::onPrimaryContainerOf(this);
  QPalette strong = title_->palette();
  strong.setColor(QPalette::WindowText, ink);
  title_->setPalette(strong);
  if (countLabel_) countLabel_->setPalette(strong);
  QPalette dim = subtitle_->palette();
  QColor c = ink;
  c.setAlphaF(0.7);
  dim.setColor(QPalette::WindowText, c);
  subtitle_->setPalette(dim);
  // Null outside edit mode, where the row has no buttons.
  for (QToolButton* b : {minus_, plus_, delete_})
    if (b) b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(ink.name()));
  if (countLabel_) {
    QFont bold = titleFont;
    bold.setWeight(QFont::DemiBold);
    countLabel_->setFont(bold);
  }
}

void RemedyRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = ui::onPrimaryContainerOf(this);
  // A tint of 6 % of the ink, so the card below shows through the row.
  fill.setAlphaF(0.06);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(path, fill);
}

// ---- TherapyFrequencyPicker ----

TherapyFrequencyPicker::TherapyFrequencyPicker(ui::TextController& minField, ui::TextController& maxField,
                                               bool editMode, std::function<void()> startEditing, QWidget* parent)
    : QWidget(parent), min_(&minField), max_(&maxField), editMode_(editMode), startEditing_(std::move(startEditing)) {
  setObjectName(QStringLiteral("TherapyFrequencyPicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Therapiefrequenz"), this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  // It sits on the form's light card, in the dark colour of the fields.
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(ui::primaryColor(this).name()));
  column->addWidget(heading);
  chipRow_ = new QWidget(this);
  // The layout installs itself on chipRow_; rebuild fetches it again from there.
  new ui::FlowLayout(8, 8, chipRow_);
  column->addWidget(chipRow_);
  // The connections are kept so that dispose can end them while the picker itself still lives.
  minWatch_ = connect(min_.data(), &ui::TextController::changed, this, [this] { rebuild(); });
  maxWatch_ = connect(max_.data(), &ui::TextController::changed, this, [this] { rebuild(); });
  rebuild();
}

TherapyFrequencyPicker::~TherapyFrequencyPicker() { dispose(); }

bool TherapyFrequencyPicker::watchingFields() const { return bool(minWatch_) || bool(maxWatch_); }

// May run more than once, as the destructor calls it again: disconnecting an empty connection does
// nothing. Afterwards the chips no longer follow the two fields.
void TherapyFrequencyPicker::dispose() {
  disconnect(minWatch_);
  disconnect(maxWatch_);
  minWatch_ = {};
  maxWatch_ = {};
}

void TherapyFrequencyPicker::tapChip(const FrequencyValue& value) {
  // Outside edit mode a tap asks for editing and drops the tapped value; the user taps again once
  // editing has begun.
  if (!editMode_) {
    if (startEditing_) startEditing_();
    return;
  }
  if (!min_ || !max_) return;
  const auto [minText, maxText] = frequencyAfterTap(value, currentFrequency(min_->text(), max_->text()));
  // The two writes redraw once each; the picker is rebuilt after both.
  QPointer<ui::TextController> maxField = max_;
  min_->setText(minText);
  // Slots of the first write may run before it returns. If one of them ends the picker, the local
  // pointer can still be read, and it is null if the controller has gone too.
  if (maxField) maxField->setText(maxText);
}

void TherapyFrequencyPicker::toggleCustom() {
  if (!editMode_) return;
  showCustom_ = !showCustom_;
  if (showCustom_ && !customRow_) {
    customRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(customRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto narrow = [this, row](const QString& placeholder, ui::TextController* target) {
      auto* e = new QLineEdit(target ? target->text() : QString(), customRow_);
      e->setPlaceholderText(placeholder);
      e->setAccessibleName(placeholder);
      e->setFixedWidth(48);
      // One digit or nothing; a frequency of two digits cannot be typed here.
      e->setMaxLength(1);
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), e));
      QPointer<ui::TextController> t(target);
      // textEdited fires for typing but not for setText, so the updates from rebuild are not
      // written back to the controller.
      connect(e, &QLineEdit::textEdited, e, [t](const QString& text) {
        if (t) t->setText(text);
      });
      row->addWidget(e);
      return e;
    };
    from_ = narrow(QStringLiteral("von"), min_.data());
    to_ = narrow(QStringLiteral("bis"), max_.data());
    row->addStretch(1);
    layout()->addWidget(customRow_);
  } else if (!showCustom_ && customRow_) {
    // Hidden now, deleted later, and the pointers are cleared at once so that the rebuild below
    // does not write into fields that are on their way out.
    customRow_->hide();
    customRow_->deleteLater();
    customRow_ = nullptr;
    from_ = nullptr;
    to_ = nullptr;
  }
  rebuild();
}

void TherapyFrequencyPicker::rebuild() {
  QLayout* flow = chipRow_->layout();
  while (QLayoutItem* item = flow->takeAt(0)) {
    // rebuild can run inside the click of one of these chips, through tapChip or toggleCustom, so
    // deleting a chip at once would destroy the object whose handler is still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  chips_.clear();
  other_ = nullptr;
  const std::optional<FrequencyValue> current =
      min_ && max_ ? currentFrequency(min_->text(), max_->text()) : std::nullopt;
  for (const FrequencyValue& value : frequencyChips(current)) {
    auto* chip = new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, frequencyChipLabel(value), current == value,
                                    [this, value] { tapChip(value); }, chipRow_);
    flow->addWidget(chip);
    chips_ << chip;
  }
  // The two narrow fields stay while typing; they only follow other writes.
  if (from_ && min_ && from_->text() != min_->text()) from_->setText(min_->text().left(1));
  // A field holds one character: a controller text of "12" shows as "1" while the controller keeps
  // "12". The comparison leaves a field alone whose text already matches, so typing does not move
  // its cursor.
  if (to_ && max_ && to_->text() != max_->text()) to_->setText(max_->text().left(1));
  if (!editMode_) return;
  other_ = new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, QStringLiteral("Andere …"), showCustom_,
                              [this] { toggleCustom(); }, chipRow_);
  flow->addWidget(other_);
}

}  // namespace tolvane
