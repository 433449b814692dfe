#include "ui/fields/PickFields.h"

#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/PointMenus.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/FieldSupport.h"
#include "ui/fields/TherapistChip.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvane::ui {

namespace {
const QColor kPickerError(0xFF, 0xC9, 0xBF);

// The read-only look shared by the pick fields: a 12 px label at 70 %, a
// gap of 4, the value as selectable text.
QLabel* addDisplayRows(QWidget* field, const QString& label, const QString& value, QHBoxLayout** valueRow = nullptr) {
  auto* col = new QVBoxLayout(field);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  const QColor onSurface = themeOf(field).colors.onSurface;
  auto* l = new QLabel(label, field);
  QFont lf = l->font();
  lf.setPixelSize(12);
  l->setFont(lf);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(withOpacity(onSurface, 0.70))));
  col->addWidget(l);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  auto* v = new QLabel(value, field);
  QFont vf = themeOf(field).text.bodyLarge.font();
  vf.setPixelSize(16);
  v->setFont(vf);
  v->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(onSurface)));
  v->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(v);
  row->addStretch(1);
  col->addLayout(row);
  if (valueRow) *valueRow = row;
  return v;
}
}  // namespace

// ---- the date picker

DatePickerBody::DatePickerBody(const DatePickerParams& params, QWidget* parent) : QWidget(parent) {
  const QColor light = onPrimaryColor(parent);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  entry_ = new QLineEdit(formatDate(params.initial), this);
  entry_->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
  entry_->setInputMask(QString());
  entry_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; "
                                       "border-bottom: 1px solid %2; padding: 4px 0; font-size: 16px; "
                                       "selection-background-color: %3; }")
                            .arg(cssColor(light), cssColor(withOpacity(light, 0.60)), cssColor(withOpacity(light, 0.30))));
  col->addWidget(entry_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("datePickerMessage"));
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; font-size: 13px; }")
                              .arg(cssColor(kPickerError)));
  message_->hide();
  col->addWidget(message_);
  calendar_ = new QCalendarWidget(this);
  calendar_->setLocale(QLocale(QLocale::German, QLocale::Germany));
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setGridVisible(false);
  calendar_->setDateRange(params.first, params.last);
  calendar_->setSelectedDate(params.initial);
  QTextCharFormat days;
  days.setForeground(light);
  for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday}) calendar_->setWeekdayTextFormat(d, days);
  QTextCharFormat header;
  header.setForeground(withOpacity(light, 0.70));
  calendar_->setHeaderTextFormat(header);
  // The application's calendar rules, in the colours of the picker's own
  // theme (a scope above it may give other ones).
  calendar_->setStyleSheet(calendarStyleSheet(themeOf(parent).colors));
  col->addWidget(calendar_);
  connect(entry_, &QLineEdit::textEdited, this, &DatePickerBody::onEntryEdited);
  // Enter in the entry takes the date and goes no further: the line edit
  // passes the key on to its parents, where it arrived after the picker
  // had closed and ran the page's own Enter (the patient wizard's "Weiter",
  // which took the form of the address typed next away).
  entry_->installEventFilter(this);
  // A day chosen in the grid (or its year or month moved) is written into
  // the entry, so the entry always shows the day "OK" takes; a date typed
  // into the entry moves the grid without being written back.
  connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
    if (fromEntry_) return;
    entry_->setText(formatDate(calendar_->selectedDate()));
    onEntryEdited(entry_->text());
  });
}

void DatePickerBody::onEntryEdited(const QString& text) {
  const std::optional<QDate> d = parseGermanDate(text);
  entryValid_ = d && *d >= calendar_->minimumDate() && *d <= calendar_->maximumDate();
  if (entryValid_ && *d != calendar_->selectedDate()) {
    fromEntry_ = true;
    calendar_->setSelectedDate(*d);
    fromEntry_ = false;
  }
  if (entryValid_ || !message_->isHidden()) showMessage(dateEntryError(text, calendar_->minimumDate(), calendar_->maximumDate()));
  const QColor light = onPrimaryColor(this);
  const QColor ink = entryValid_ ? light : kPickerError;
  const QColor line = entryValid_ ? withOpacity(light, 0.60) : kPickerError;
  entry_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; "
                                       "border-bottom: %3px solid %2; padding: 4px 0; font-size: 16px; }")
                            .arg(cssColor(ink), cssColor(line))
                            .arg(entryValid_ ? 1 : 2));
}

bool DatePickerBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      Q_EMIT submitted();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QDate DatePickerBody::selectedDate() const { return calendar_->selectedDate(); }

std::optional<QDate> DatePickerBody::takeEntry() {
  const std::optional<QString> error = dateEntryError(entry_->text(), calendar_->minimumDate(), calendar_->maximumDate());
  showMessage(error);
  if (error) {
    entry_->setFocus(Qt::OtherFocusReason);
    return std::nullopt;
  }
  return parseGermanDate(entry_->text());
}

void DatePickerBody::showMessage(const std::optional<QString>& message) {
  message_->setText(message.value_or(QString()));
  message_->setVisible(message.has_value());
}

AppDialog* openAppDatePicker(QWidget* context, const DatePickerParams& params,
                             std::function<void(std::optional<QDate>)> done) {
  if (!context || !context->window()) return nullptr;
  auto* body = new DatePickerBody(params, context->window());
  QPointer<DatePickerBody> bodyRef(body);
  AppDialogParams p;
  p.title = QStringLiteral("Datum wählen");
  p.body = body;
  p.backgroundColor = params.backgroundColor;
  p.buttonColor = params.buttonColor;
  p.confirmLabel = QStringLiteral("OK");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // "OK" takes the entry's date, or keeps the dialog open with the reason
  // under the entry: a date that is not one is never replaced by another.
  p.closeOnAction = false;
  auto dialogRef = std::make_shared<QPointer<AppDialog>>();
  auto chosen = std::make_shared<std::optional<QDate>>();
  p.onConfirm = [bodyRef, dialogRef, chosen] {
    if (!bodyRef || !*dialogRef) return;
    const std::optional<QDate> taken = bodyRef->takeEntry();
    if (!taken) return;
    *chosen = taken;
    (*dialogRef)->closeWith(true);
  };
  p.onCancel = [dialogRef] {
    if (*dialogRef) (*dialogRef)->closeWith(false);
  };
  AppDialog* dialog = AppDialog::open(context, std::move(p));
  if (!dialog) {
    delete body;
    return nullptr;
  }
  *dialogRef = dialog;
  QObject::connect(body, &DatePickerBody::submitted, dialog, [dialogRef] {
    if (*dialogRef) (*dialogRef)->confirm();
  });
  QObject::connect(dialog, &AppDialog::finished, dialog, [done, chosen](int result) {
    std::optional<QDate> out;
    if (result == 1) out = *chosen;
    if (done) done(out);
  });
  // The picker opens for typing: the entry holds the keyboard, its date
  // selected, so what is typed next replaces it and shows where it went.
  // (Birth dates once opened the grid's year selection, which took the
  // keyboard: a date or an address typed after the click vanished into the
  // year box. The grid stands on the start date's year all the same.)
  body->entry()->setFocus(Qt::OtherFocusReason);
  body->entry()->selectAll();
  return dialog;
}

QCoro::Task<std::optional<QDate>> showAppDatePicker(QWidget* context, DatePickerParams params) {
  auto result = std::make_shared<std::optional<QDate>>();
  QPointer<AppDialog> dialog = openAppDatePicker(context, params, [result](std::optional<QDate> d) { *result = d; });
  if (!dialog) co_return std::nullopt;
  co_await qCoro(dialog.data(), &AppDialog::finished);
  co_return *result;
}

// ---- DateField

DateField::DateField(DateFieldParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) { build(); }

DateField::~DateField() {
  // The box outlives this part of the field for a moment: deleting a focused
  // field moves the focus out of its box, whose callbacks name this field.
  if (!box_) return;
  box_->onTap = nullptr;
  box_->onFocusIn = nullptr;
  box_->onFocusOut = nullptr;
}

QString DateField::shownText() const { return dateFieldText(params_.value, params_.displayMode, params_.birthDateMode, todayDate()); }

void DateField::build() {
  if (params_.displayMode) {
    QHBoxLayout* row = nullptr;
    value_ = addDisplayRows(this, params_.label, shownText(), &row);
    if (params_.birthDateMode && isBirthdayToday(params_.value, todayDate())) {
      badge_ = new BirthdayBadge(false, this);
      row->insertSpacing(1, 8);
      row->insertWidget(2, badge_);
    }
    return;
  }
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  box_ = new PickFieldBox(params_.label, fieldicons::calendar, this);
  if (auto family = paperFontOf(this)) {
    box_->setTrailingIcon(18, 28);
    box_->setValueFamily(*family);
  }
  l->addWidget(box_);
  setFocusProxy(box_);
  box_->onTap = [this] { pickDate(); };
  box_->onFocusIn = [this](Qt::FocusReason r) { onFocusIn(r); };
  box_->onFocusOut = [this] {
    // The picker takes the focus while open: that is no loss of the field.
    if (!picking_) pickedSinceFocus_ = false;
  };
  setValue(params_.value);
}

void DateField::setValue(std::optional<QDate> value) {
  params_.value = value;
  if (value_) value_->setText(shownText());
  if (!box_) return;
  box_->setLook(pickFieldLook(pickFieldColorsOf(this), missing(), params_.onDarkSurface, isInBorderlessFields(this)));
  box_->setValueText(params_.value ? formatDate(*params_.value) : QString(), !params_.value);
}

void DateField::onFocusIn(Qt::FocusReason reason) {
  if (!focusOpensPicker(reason, !params_.displayMode, pickedSinceFocus_, picking_)) return;
  QPointer<DateField> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (self && self->box_ && self->box_->hasFocus()) self->pickDate();
  }, Qt::QueuedConnection);
}

AppDialog* DateField::pickDate() {
  if (picking_) return picker_;
  picking_ = true;
  pickedSinceFocus_ = true;
  DatePickerParams p;
  const QDate today = todayDate();
  p.last = params_.lastDate.value_or(today);
  p.initial = pickerInitialDate(params_.value, params_.lastDate, params_.birthDateMode, today);
  QPointer<DateField> self(this);
  picker_ = openAppDatePicker(this, p, [self](std::optional<QDate> picked) {
    if (!self) return;
    self->picking_ = false;
    // The field shows the date it holds from the moment it was taken; the
    // caller hears of it once.
    if (picked && picked != self->params_.value) {
      self->setValue(*picked);
      if (self->params_.onChanged) self->params_.onChanged(*picked);
    }
    if (self && !self->params_.displayMode && self->box_) self->box_->setFocus(Qt::OtherFocusReason);
  });
  if (!picker_) picking_ = false;
  return picker_;
}

// ---- TherapistField

TherapistList::TherapistList(QWidget* field, const QList<Therapist>& therapists,
                             std::function<void(const Therapist&)> onChosen)
    : QWidget(field->window()), therapists_(therapists), onChosen_(std::move(onChosen)) {
  QWidget* window = field->window();
  setGeometry(window->rect());
  window->installEventFilter(this);
  panel_ = new QWidget(this);
  const QColor bg = secondaryColor(field);
  panel_->setObjectName(QStringLiteral("therapistListPanel"));
  panel_->setStyleSheet(QStringLiteral("#therapistListPanel { background-color: %1; border-radius: 32px; }").arg(bg.name()));
  panel_->setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(panel_);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(4);
  for (int i = 0; i < therapists_.size(); ++i) {
    auto* row = new QWidget(panel_);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(36);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(4, 2, 4, 2);
    rl->addWidget(new OptionalTherapistChip(therapists_[i], row));
    rl->addStretch(1);
    row->installEventFilter(this);
    row->setProperty("therapistIndex", i);
    rows_.append(row);
    col->addWidget(row);
  }
  const QRect f(field->mapTo(window, QPoint(0, 0)), field->size());
  const int h = std::min(400, col->sizeHint().height());
  const QRect target(f.left(), f.bottom() + 1 + 4, f.width(), h);
  panel_->setGeometry(target);
  // Opens downwards over 200 ms (at once under reduce motion).
  auto* open = new QVariantAnimation(this);
  open->setDuration(motionDuration(200));
  open->setStartValue(0.0);
  open->setEndValue(1.0);
  connect(open, &QVariantAnimation::valueChanged, this, [this, target](const QVariant& v) {
    panel_->setGeometry(target.adjusted(0, 0, 0, -int(target.height() * (1 - v.toDouble()))));
  });
  if (open->duration() > 0) open->start(QAbstractAnimation::DeleteWhenStopped);
  show();
  raise();
}

void TherapistList::choose(int index) {
  if (index < 0 || index >= therapists_.size()) return;
  const Therapist t = therapists_[index];
  auto cb = onChosen_;
  hide();
  deleteLater();
  if (cb) cb(t);
}

void TherapistList::mousePressEvent(QMouseEvent* e) {
  if (!panel_->geometry().contains(e->position().toPoint())) {
    hide();
    deleteLater();
  }
  e->accept();
}

bool TherapistList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (event->type() == QEvent::MouseButtonRelease && watched->property("therapistIndex").isValid()) {
    choose(watched->property("therapistIndex").toInt());
    return true;
  }
  return false;
}

TherapistField::TherapistField(TherapistFieldParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  if (params_.displayMode) {
    value_ = addDisplayRows(this, QStringLiteral("Therapeut"), shownText());
    return;
  }
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  box_ = new PickFieldBox(QStringLiteral("Therapeut"), fieldicons::expandMore, this);
  l->addWidget(box_);
  setFocusProxy(box_);
  box_->onTap = [this] { openList(); };
  setTherapist(params_.therapist);
  if (params_.openOnStart) {
    // After the first frame, when the field is laid out.
    QPointer<TherapistField> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (!self) return;
      if (self->params_.onOpenedOnStart) self->params_.onOpenedOnStart();
      if (self) self->openList();
    }, Qt::QueuedConnection);
  }
}

TherapistField::~TherapistField() { delete list_.data(); }

QString TherapistField::shownText() const {
  if (params_.therapist) return therapistFullName(*params_.therapist);
  return params_.displayMode ? QStringLiteral("-") : QString();
}

void TherapistField::setTherapist(std::optional<Therapist> therapist) {
  params_.therapist = std::move(therapist);
  if (value_) value_->setText(shownText());
  if (!box_) return;
  box_->setLook(pickFieldLook(pickFieldColorsOf(this), false, false, isInBorderlessFields(this)));
  box_->setValueText(shownText(), !params_.therapist);
}

TherapistList* TherapistField::openList() {
  if (params_.displayMode || !box_ || !isVisible() || width() <= 0 || height() <= 0) return nullptr;
  delete list_.data();
  QPointer<TherapistField> self(this);
  list_ = new TherapistList(this, params_.therapists, [self](const Therapist& t) {
    if (self && self->params_.onChanged) self->params_.onChanged(t);
  });
  return list_;
}

}  // namespace tolvane::ui
