/*
 * Draws settings rows that show a value and let the user change it, reporting each change through
 * callbacks from their params. The choice row opens its options in an anchored layer; with a value
 * it embeds a non-editable text row whose edit action leads back to that list. The text row swaps
 * between view and edit widgets in rebuild(); Enter, the save button and focus loss meet in
 * save(), while the destructor covers a changed text still being edited. The checkbox list works
 * on its own copy of the selection.
 */
#include "ui/cards/SettingCards.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/images/CircularProgress.h"
#include "ui/motion/Fades.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvane::ui {

namespace {

constexpr IconGlyph kDropdown{0xE5C5};

// One tappable option row of the list.
class OptionRow : public QWidget {
 public:
  OptionRow(const QString& text, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    auto* label = new QLabel(text, this);
    label->setFont(bodyMediumStyleOf(this).font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, onPrimaryContainerOf(this));
    label->setPalette(pal);
    row->addWidget(label);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the row does nothing, so a press can be cancelled by dragging away.
    // Nothing follows the call, as onTap_ leads to choose(), which closes the layer holding this
    // row.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

QLabel* plainLabel(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(bodyMediumStyleOf(parent).font());
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace

// ---- SettingsChoiceField ----

SettingsChoiceField::SettingsChoiceField(SettingsChoiceFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  if (!params_.key.isEmpty()) setObjectName(params_.key);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(48);
  auto* row = new QHBoxLayout(this);
  if (params_.valueLabel) {
    // A chosen value reads like the other text rows of a settings card; the
    // row's edit action is the list, the text itself is never typed into.
    row->setContentsMargins(0, 0, 0, 0);
    IconTextFieldParams shown;
    shown.icon = params_.icon;
    shown.editIcon = kDropdown;
    shown.controller = new TextController(*params_.valueLabel, this);
    shown.editable = false;
    shown.onEditStart = [this] { openList(); };
    valueRow_ = new IconTextField(std::move(shown), this);
    row->addWidget(valueRow_);
    return;
  }
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(8);
  const QColor fg = onPrimaryContainerOf(this);
  row->addWidget(new AppIcon(params_.icon, 24, fg, this));
  row->addWidget(plainLabel(shownText(), fg, this), 1);
  row->addWidget(new AppIcon(kDropdown, 24, fg, this));
  // The children let the mouse through, so the whole surface acts as one target and the release
  // arrives here in the row's own coordinates.
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QVariantAnimation* SettingsChoiceField::listAnimation() const { return listAnimation_.data(); }

QString SettingsChoiceField::shownText() const { return params_.valueLabel.value_or(params_.label); }

void SettingsChoiceField::paintEvent(QPaintEvent*) {
  if (params_.valueLabel) return;  // with a value the embedded row draws itself
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 32, 32);
  p.fillPath(shape, primaryContainerOf(this));
}

void SettingsChoiceField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openList();
}

void SettingsChoiceField::openList() {
  // While a layer exists a second call does nothing. The QPointer turns null when the layer is
  // deleted, which lets the list open again.
  if (layer_) return;
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < params_.optionLabels.size(); ++i)
    column->addWidget(new OptionRow(params_.optionLabels[i], [this, i] { choose(i); }, list));
  layer_ = AnchoredPanelLayer::open(this, list, kListMaxHeight);
  if (!layer_) return;
  // The panel unfolds downwards from the row to its height.
  QWidget* panel = layer_->panel();
  // This must be read before the height is set to 0 below, since it is the size the unfolding ends
  // at. Halfway, at 0.5, a panel 300 high is drawn 150 high with position and width unchanged.
  const QRect target = panel->geometry();
  auto* grow = new QVariantAnimation(layer_);
  grow->setDuration(motionDuration(kListOpenMs));
  grow->setEasingCurve(curves::easeOutCubic());
  grow->setStartValue(0.0);
  grow->setEndValue(1.0);
  // The panel is the context of both connections, so they end with it and no late step reaches a
  // deleted panel.
  connect(grow, &QVariantAnimation::valueChanged, panel, [panel, target](const QVariant& v) {
    panel->setGeometry(target.x(), target.y(), target.width(), qRound(target.height() * v.toDouble()));
  });
  connect(grow, &QVariantAnimation::finished, panel, [panel, target] { panel->setGeometry(target); });
  listAnimation_ = grow;
  // With no duration the panel simply keeps its full geometry; deleting the animation also resets
  // listAnimation_ to null.
  if (grow->duration() == 0) {
    delete grow;
    return;
  }
  panel->setGeometry(target.x(), target.y(), target.width(), 0);
  grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// The shown label is not changed here; the page has to supply a field with the new value. The
// index is passed on unchecked, and the callback built by makeSettingsChoiceField() drops one
// outside its options.
void SettingsChoiceField::choose(int index) {
  // The list goes first, then the page hears of the choice.
  if (layer_) layer_->close();
  if (params_.onChanged) params_.onChanged(index);
}

// ---- IconTextField ----

IconTextField::IconTextField(IconTextFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), editing_(params_.editingAfterSave) {
  rebuild();
}

IconTextField::~IconTextField() {
  // qApp is null once the application object is gone, and a widget may be destroyed after that.
  if (qApp) qApp->removeEventFilter(this);
  if (commitDue() && params_.onSubmitted) params_.onSubmitted(params_.controller->text());
}

// Tells whether a changed text is still owed to onSubmitted. If the focus came with "A" and the
// text is now "AB", it is due; after save() remembered_ is "AB" too, so neither focus loss nor the
// destructor sends it again.
bool IconTextField::commitDue() const {
  return params_.saveOnLeaving && editing_ && !handedOver_ && focusGained_ && !params_.busy && params_.controller &&
         params_.controller->text() != remembered_;
}

void IconTextField::handOverTo(IconTextField& next) {
  if (!editing_ || handedOver_ || &next == this) return;
  // Focus and cursor are read first, because starting the edit in next may already move the focus.
  QLineEdit* line = input_ ? input_->lineEdit() : nullptr;
  const bool focused = line && line->hasFocus();
  const int cursor = line ? line->cursorPosition() : -1;
  // From here commitDue() stays false, so neither the focus moving away nor the destructor submits
  // the half-typed text.
  handedOver_ = true;
  if (QWidget* in = input_ ? input_->input() : nullptr) in->removeEventFilter(this);
  qApp->removeEventFilter(this);
  next.startEditing();
  if (QLineEdit* now = next.input_ ? next.input_->lineEdit() : nullptr; now && focused) {
    now->setFocus(Qt::OtherFocusReason);
    if (cursor >= 0) now->setCursorPosition(cursor);
  }
  // Its focus came with this one's, not now.
  next.focusGained_ = focusGained_ || focused;
  // Set after setFocus(), whose FocusIn can make next remember the half-typed text. With "A" on
  // arrival and "AB" now, next has to compare with "A", or leaving it would commit nothing.
  next.remembered_ = remembered_;
}

void IconTextField::rebuild() {
  qApp->removeEventFilter(this);
  // The old fade lives until its deferred deletion and reports to this field, so left running it
  // would drive the new edit button.
  if (hoverFade_) hoverFade_->stop();
  // Deletion is deferred because rebuild() can run inside a handler of one of these widgets, such
  // as the edit button's press. Hiding them keeps them from showing beside the new ones.
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      w->deleteLater();
    }
  // A widget takes no second layout while it has one, so the old one goes at once.
  delete layout();
  input_ = nullptr;
  text_ = nullptr;
  trailing_ = nullptr;
  editButton_ = nullptr;
  hoverFade_ = nullptr;
  const QColor accent = params_.accentColor.value_or(onSecondaryColorOf(this));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(params_.iconIndent, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new AppIcon(params_.icon, 24, accent, this));
  if (!editing_) {
    setCursor(Qt::PointingHandCursor);
    // The text is copied into the label here; a later change in the controller shows only after
    // another rebuild().
    const QString current = params_.controller ? params_.controller->text() : QString();
    const bool usePlaceholder = current.isEmpty() && params_.placeholder;
    const QColor fg = onSecondaryColorOf(this);
    text_ = plainLabel(usePlaceholder ? *params_.placeholder : current, usePlaceholder ? withOpacity(fg, 0.85) : fg, this);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text_, 1);
    // The slot keeps the empty 24 x 40 box while not hovered; the edit
    // button fades in over it on hover and out again after.
    trailing_ = new QWidget(this);
    trailing_->setFixedSize(24, 40);
    IconButtonParams b;
    b.icon = params_.editIcon;
    b.color = fg;
    b.onPressed = [this] {
      if (params_.onEditStart) {
        params_.onEditStart();
      } else if (params_.editable) {
        startEditing();
      }
    };
    editButton_ = new IconActionButton(b, trailing_);
    // The button is wider than the resting slot and would be clipped there; showHoverShare()
    // widens the slot to 40 while it shows.
    editButton_->setGeometry(0, 0, 40, 40);
    editButton_->setGraphicsEffect(new QGraphicsOpacityEffect(editButton_));
    hoverFade_ = new QVariantAnimation(trailing_);
    hoverFade_->setStartValue(0.0);
    hoverFade_->setEndValue(1.0);
    connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { showHoverShare(v.toDouble()); });
    // A rebuild can happen under the pointer, so the button starts in the state that fits, without
    // a fade.
    showHoverShare(hovered_ ? 1.0 : 0.0);
    row->addWidget(trailing_);
    return;
  }
  unsetCursor();
  LabeledTextFieldParams field;
  field.hint = params_.hint;
  field.autofocus = params_.autofocus;
  field.controller = params_.controller;
  field.cornerRadius = 32;
  field.onSubmitted = [this](const QString&) { save(); };
  input_ = new LabeledTextField(std::move(field), this);
  row->addWidget(input_, 1);
  if (params_.busy) {
    trailing_ = new CircularProgress(18, accent, 2, this);
    trailing_->setFixedSize(40, 40);
  } else {
    IconButtonParams b;
    b.icon = params_.saveIcon;
    b.color = accent;
    b.onPressed = [this] { save(); };
    trailing_ = new IconActionButton(b, this);
  }
  row->addWidget(trailing_);
  if (QWidget* in = input_->input()) in->installEventFilter(this);
  // The filter sits on the application because a press on some other widget has to end the edit.
  if (params_.saveOnLeaving) qApp->installEventFilter(this);
}

// Only the edit row shows the busy state, so in view mode the flag is just kept for the next
// rebuild(). Rebuilding creates a new input, with the text carried over by the controller.
void IconTextField::setBusy(bool busy) {
  if (params_.busy == busy) return;
  params_.busy = busy;
  if (editing_) rebuild();
}

void IconTextField::startEditing() {
  if (editing_) return;
  editing_ = true;
  rebuild();
}

void IconTextField::save() {
  if (params_.busy) return;
  const QString text = params_.controller ? params_.controller->text() : QString();
  // Updated before the callback, so that a focus loss or deletion caused by onSubmitted finds no
  // changed text and does not commit twice.
  remembered_ = text;
  if (params_.onSubmitted) params_.onSubmitted(text);
  // When the mode changes, editing_ flips at once and the widgets follow with the queued rebuild.
  // In between commitDue() is already false, so hiding the old input commits nothing.
  if (editing_ != params_.editingAfterSave) {
    editing_ = params_.editingAfterSave;
    QPointer<IconTextField> self(this);
    // Not inside the input's own handler that is about to return.
    QMetaObject::invokeMethod(this, [self] {
      if (self) self->rebuild();
    }, Qt::QueuedConnection);
  }
}

bool IconTextField::eventFilter(QObject* watched, QEvent* event) {
  QWidget* in = input_ ? input_->input() : nullptr;
  if (in && watched == in) {
    if (event->type() == QEvent::FocusIn) {
      // The text at this moment is what commitDue() compares with: leaving without a change saves
      // nothing.
      remembered_ = params_.controller ? params_.controller->text() : QString();
      focusGained_ = true;
    } else if (event->type() == QEvent::FocusOut && commitDue()) {
      focusGained_ = false;
      save();
    }
    return false;
  }
  // With save on leaving, a tap outside the input takes the focus away.
  if (params_.saveOnLeaving && in && event->type() == QEvent::MouseButtonPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    // Clearing the focus sends FocusOut to the input at once, and the branch above saves a changed
    // text. The press then goes on to its target, which finds the text already committed. Presses
    // inside the input are left alone.
    if (target && target != in && !in->isAncestorOf(target) && QApplication::focusWidget() == in) in->clearFocus();
  }
  return false;
}

void IconTextField::mouseReleaseEvent(QMouseEvent* e) {
  if (editing_ || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  if (params_.onEditStart) {
    params_.onEditStart();
  } else if (params_.editable) {
    startEditing();
  }
}

void IconTextField::showHoverShare(double share) {
  if (!editButton_) return;
  // The cast relies on rebuild() having given the button an opacity effect; any other effect there
  // would break it.
  static_cast<QGraphicsOpacityEffect*>(editButton_->graphicsEffect())->setOpacity(share);
  // While the button shows at all the slot is its full 40; at rest the box.
  trailing_->setFixedSize(share > 0 || hovered_ ? 40 : 24, 40);
  editButton_->setVisible(share > 0);
  // While fading out the button is still visible but takes no clicks; they fall through to the
  // row.
  editButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered_);
}

void IconTextField::fadeEditButton() {
  if (!hoverFade_) return;
  // Starting from the current opacity avoids a jump when the pointer returns in mid-fade. If
  // fadeTowards() returns false, the end state is set directly.
  const double from = static_cast<QGraphicsOpacityEffect*>(editButton_->graphicsEffect())->opacity();
  if (!fadeTowards(hoverFade_, from, hovered_ ? 1.0 : 0.0, kHoverFadeMs)) showHoverShare(hovered_ ? 1.0 : 0.0);
}

void IconTextField::enterEvent(QEnterEvent*) {
  hovered_ = true;
  fadeEditButton();
}

void IconTextField::leaveEvent(QEvent*) {
  hovered_ = false;
  fadeEditButton();
}

// ---- CheckListMenu ----

CheckListMenu::CheckListMenu(QVariantList items, QVariantList selected, std::function<QString(const QVariant&)> itemLabel,
                             std::function<void(const QVariant&, bool)> onChanged, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selection_(std::move(selected)), onChanged_(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(12, 0, 12, 0);
  for (int i = 0; i < items_.size(); ++i) {
    // The box in the primary colour with its 2 px border; the row shows the
    // local selection, which toggle() updates after reporting.
    auto* box = new CheckboxRow(selection_.contains(items_[i]), [this, i](bool) { toggle(i); }, false,
                                itemLabel ? itemLabel(items_[i]) : items_[i].toString(), this);
    box->setMinimumHeight(40);
    rows_.append(box);
    column->addWidget(box);
  }
}

bool CheckListMenu::isChecked(int index) const { return index >= 0 && index < items_.size() && selection_.contains(items_[index]); }

void CheckListMenu::toggle(int index) {
  if (index < 0 || index >= items_.size()) return;
  const QVariant item = items_[index];
  const bool next = !selection_.contains(item);
  // The callback runs before selection_ changes, so reading selection() inside it gives the old
  // state; next carries the new one.
  if (onChanged_) onChanged_(item, next);
  if (next) {
    selection_.append(item);
  } else {
    // Drops duplicates as well, since one left over would still count as checked: 3, 3, 5 becomes
    // 5. An item ticked again goes to the end, so 3, 5 turns into 5, 3 after two taps on 3.
    selection_.removeAll(item);
  }
  rows_[index]->setValue(next);
}

}  // namespace tolvane::ui
