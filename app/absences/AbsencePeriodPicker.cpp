/*
 * Runs the form for an absence's reason and period and reports the outcome by signals. The choices
 * live in one AbsencePeriodState: the select field and the pickers each copy it, change one field
 * and pass the copy to setState, which calls refresh if anything differs.
 * absenceEditorValidationMessage judges that state; while it returns a message, the text is
 * displayed and the save button gets no handler. Pickers answer later, so their continuations hold
 * the form by QPointer and stop if it is gone. Saving and cancelling emit their signal first and
 * then close the enclosing dialog, if there is one.
 */
#include "absences/AbsencePeriodPicker.h"

#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TimePicker.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

namespace glyphs {
constexpr ui::IconGlyph calendar{0xE935};   // calendar_today
constexpr ui::IconGlyph clock{0xE8B5};      // schedule
constexpr ui::IconGlyph umbrella{0xEB3E};   // beach_access
constexpr ui::IconGlyph sick{0xF220};       // sick
constexpr ui::IconGlyph school{0xE80C};     // school
constexpr ui::IconGlyph book{0xEA19};       // menu_book
constexpr ui::IconGlyph eventBusy{0xE615};  // event_busy
}  // namespace glyphs

const QList<AbsenceReason> kReasons = {AbsenceReason::vacation, AbsenceReason::sickness, AbsenceReason::trainingPaid,
                                       AbsenceReason::trainingUnpaid, AbsenceReason::other};

// Seconds are dropped, since the form works in minutes: a stored 08:30:45 is displayed as 08:30.
QTime hm(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QTime(local.hour(), local.minute());
}
// Converts to local time first, because the calendar day depends on it: 23:30 UTC is already the
// next day at offset +1 h.
QDate dayOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}
DateTime at(const QDate& d, const QTime& t) { return DateTime::local(d.year(), d.month(), d.day(), t.hour(), t.minute()); }

// Climbs from the parent of inside to the nearest AppDialog and closes that one only. Null, or a
// form hosted outside such a dialog, leads to no action. The dialog gets no result value, as the
// period travels by the saved signal.
void closeEnclosingDialog(QWidget* inside) {
  for (QWidget* w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* d = qobject_cast<ui::AppDialog*>(w)) {
      d->closeWith(std::nullopt);
      return;
    }
}

}  // namespace

AbsencePeriodState AbsencePeriodState::initial(const std::optional<std::pair<DateTime, DateTime>>& period,
                                               const std::optional<QString>& reason) {
  AbsencePeriodState s;
  s.reason = absenceReasonFromStored(reason);
  // Without a period the dates and times stay unset, and the form is not valid until both dates
  // are picked.
  if (period) {
    s.startDate = dayOf(period->first);
    s.startTime = hm(period->first);
    s.endDate = dayOf(period->second);
    s.endTime = hm(period->second);
  }
  return s;
}

std::optional<DateTime> AbsencePeriodState::start() const {
  // The date is required: a time picked without a date gives no instant.
  if (!startDate) return std::nullopt;
  return at(*startDate, startTime.value_or(QTime(0, 0)));
}

std::optional<DateTime> AbsencePeriodState::end() const {
  if (!endDate) return std::nullopt;
  // The late default lets one day without times count as a period: 00:00 to 23:59 passes the check
  // that start lies before end, which 00:00 to 00:00 would fail.
  return at(*endDate, endTime.value_or(QTime(23, 59)));
}

// Derived from the message, so the save button and the displayed text cannot disagree.
bool AbsencePeriodState::valid() const { return !absenceEditorValidationMessage(*this).has_value(); }

std::optional<QString> absenceEditorValidationMessage(const AbsencePeriodState& s) {
  // The order matters: the date checks come before the comparison at the end, which reads start()
  // and end() without testing them.
  if (!s.reason) return QStringLiteral("Bitte einen Grund auswählen.");
  if (!s.startDate && !s.endDate) return QStringLiteral("Bitte Start- und Enddatum wählen.");
  if (!s.startDate) return QStringLiteral("Bitte ein Startdatum wählen.");
  if (!s.endDate) return QStringLiteral("Bitte ein Enddatum wählen.");
  // Equal times are refused too, so 09:00 to 09:00 on one day is not a period.
  if (!s.start()->isBefore(*s.end())) return QStringLiteral("Start muss vor dem Ende liegen.");
  return std::nullopt;
}

QDate absencePickerFirstDate() { return QDate(2020, 1, 1); }
QDate absencePickerLastDate(const QDate& today) { return QDate(today.year() + 5, 12, 31); }

// Expects first not to lie after last; both bounds themselves are allowed.
QDate clampDate(const QDate& date, const QDate& first, const QDate& last) {
  if (date < first) return first;
  if (date > last) return last;
  return date;
}

DatePickerRange startDatePickerRange(const AbsencePeriodState& s, const QDate& today) {
  DatePickerRange r;
  r.first = absencePickerFirstDate();
  r.last = absencePickerLastDate(today);
  // A start date outside the range opens the picker at the nearest allowed day.
  r.initial = clampDate(s.startDate.value_or(today), r.first, r.last);
  return r;
}

DatePickerRange endDatePickerRange(const AbsencePeriodState& s, const QDate& today) {
  DatePickerRange r;
  // Set before first, because the clamp on the next line needs it.
  r.last = absencePickerLastDate(today);
  // The end picker begins at the chosen start date, so an earlier end cannot be picked there.
  r.first = clampDate(s.startDate.value_or(absencePickerFirstDate()), absencePickerFirstDate(), r.last);
  // If the start was moved to the 20th while the end is still the 15th, the picker opens on the
  // 20th. The state keeps the 15th until a new day is picked, and the message reports the wrong
  // order meanwhile.
  r.initial = clampDate(s.endDate ? *s.endDate : s.startDate.value_or(today), r.first, r.last);
  return r;
}

ui::IconGlyph absenceReasonIcon(AbsenceReason reason) {
  // There is no default branch, so a compiler can warn about a newly added reason; the return
  // after the switch covers values outside the enumerators.
  switch (reason) {
    case AbsenceReason::vacation: return glyphs::umbrella;
    case AbsenceReason::sickness: return glyphs::sick;
    case AbsenceReason::trainingPaid: return glyphs::school;
    case AbsenceReason::trainingUnpaid: return glyphs::book;
    case AbsenceReason::other: return glyphs::eventBusy;
  }
  return glyphs::eventBusy;
}

// ---- PickerButton

PickerButton::PickerButton(ui::IconGlyph icon, QString text, QColor tint, std::function<void()> onPressed,
                           QWidget* parent)
    : QWidget(parent), tint_(tint), onPressed_(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  row->addWidget(new ui::AppIcon(icon, 20, tint, this));
  label_ = new QLabel(std::move(text), this);
  // name() yields the colour as #RRGGBB, without its alpha.
  label_->setStyleSheet(QStringLiteral("color: %1;").arg(tint.name()));
  row->addWidget(label_, 1);
}

QString PickerButton::text() const { return label_->text(); }
void PickerButton::setText(const QString& text) { label_->setText(text); }
void PickerButton::click() {
  // The handler may be empty, and calling an empty std::function would throw.
  if (onPressed_) onPressed_();
}

void PickerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::white;
  p.setBrush(fill);
  QColor border = tint_;
  border.setAlphaF(0.6);
  p.setPen(QPen(border, 1.2));
  // The inset of 0.6 is half the pen width of 1.2, which keeps the whole stroke inside the widget
  // instead of clipping its outer half.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
}

void PickerButton::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release and only inside the button, so dragging off before letting go cancels the
  // click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}

// ---- AbsencePeriodPicker

AbsencePeriodPicker::AbsencePeriodPicker(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  state_ = AbsencePeriodState::initial(params_.initialPeriod, params_.initialReason);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  ui::SelectField<AbsenceReason>::Params select;
  select.options.label = QStringLiteral("Grund der Abwesenheit");
  select.items = kReasons;
  select.value = state_.reason;
  select.itemLabel = [](const AbsenceReason& r) { return storedName(r); };
  QPointer<AbsencePeriodPicker> self(this);
  select.onChanged = [self](std::optional<AbsenceReason> r) {
    if (!self) return;
    // Works on a copy because setState compares with state_; a change made directly in state_
    // would look like no change and skip the refresh.
    AbsencePeriodState next = self->state_;
    next.reason = r;
    self->setState(next);
  };
  reason_ = new ui::SelectField<AbsenceReason>(std::move(select), this);
  column->addWidget(reason_);
  column->addSpacing(8);

  // The two helpers capture the local column and are called only within this constructor.
  auto heading = [this, column](const QString& word, bool withHint) {
    auto* line = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(word), this);
    line->addWidget(title);
    line->addStretch(1);
    if (withHint) {
      auto* hint = new QLabel(QStringLiteral("* Uhrzeiten sind optional"), this);
      hint->setFont(ui::scaledFont(hint->font(), 0.85));
      hint->setStyleSheet(QStringLiteral("color: #6B7280;"));
      line->addWidget(hint);
    }
    column->addLayout(line);
  };
  // Date and time are references to the member pointers, so the call fills the members that
  // refresh writes to. The empty texts are replaced there.
  auto pair = [this, column](PickerButton*& date, PickerButton*& time, std::function<void()> onDate,
                             std::function<void()> onTime) {
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    date = new PickerButton(glyphs::calendar, QString(), params_.accentColor, std::move(onDate), this);
    time = new PickerButton(glyphs::clock, QString(), params_.accentColor, std::move(onTime), this);
    line->addWidget(date, 1);
    line->addWidget(time, 1);
    column->addLayout(line);
  };
  heading(QStringLiteral("Start"), true);
  // Capturing this is enough here: the buttons are children of the form and are destroyed with it.
  pair(startDate_, startTime_, [this] { pickStartDate(); }, [this] { pickStartTime(); });
  column->addSpacing(4);
  heading(QStringLiteral("Ende"), false);
  pair(endDate_, endTime_, [this] { pickEndDate(); }, [this] { pickEndTime(); });

  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("color: #C34A36;"));
  // The line keeps its place, so the dialog does not jump when it appears.
  message_->setMinimumHeight(message_->fontMetrics().height() + 4);
  column->addWidget(message_);
  column->addSpacing(8);
  actionRow_ = new QWidget(this);
  auto* actions = new QHBoxLayout(actionRow_);
  actions->setContentsMargins(0, 0, 0, 0);
  // The stretch comes first and pushes the buttons that refresh appends to the right edge.
  actions->addStretch(1);
  column->addWidget(actionRow_);
  // Has to come last, as refresh uses the four picker buttons, the message label and the action
  // row without null checks.
  refresh();
}

QDate AbsencePeriodPicker::today() const { return params_.today ? params_.today() : QDate::currentDate(); }
// Cut to whole minutes, whichever clock supplies the time.
QTime AbsencePeriodPicker::timeNow() const {
  const QTime t = params_.timeNow ? params_.timeNow() : QTime::currentTime();
  return QTime(t.hour(), t.minute());
}

void AbsencePeriodPicker::setState(AbsencePeriodState state) {
  // An unchanged state returns early, which spares rebuilding the buttons.
  if (state == state_) return;
  state_ = std::move(state);
  refresh();
}

void AbsencePeriodPicker::refresh() {
  auto dateText = [](const std::optional<QDate>& d) {
    return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("Datum");
  };
  auto timeText = [](const std::optional<QTime>& t) {
    return t ? t->toString(QStringLiteral("HH:mm")) : QStringLiteral("Uhrzeit *");
  };
  startDate_->setText(dateText(state_.startDate));
  startTime_->setText(timeText(state_.startTime));
  endDate_->setText(dateText(state_.endDate));
  endTime_->setText(timeText(state_.endTime));
  const std::optional<QString> message = absenceEditorValidationMessage(state_);
  message_->setText(message.value_or(QString()));

  // The two buttons are built anew: "Speichern" is enabled by its handler.
  auto* actions = static_cast<QHBoxLayout*>(actionRow_->layout());
  // Both pointers are null on the first pass, from the constructor.
  for (QWidget* old : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(save_)}) {
    if (!old) continue;
    actions->removeWidget(old);
    old->hide();
    // Deletion waits for the event loop, so a button whose own click is still being handled is not
    // destroyed underneath it. Leaving the layout and hiding take effect at once, so old and new
    // buttons do not appear together.
    old->deleteLater();
  }
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.borderColor = params_.cancelColor;
  cancel.foregroundColor = params_.cancelColor;
  QPointer<AbsencePeriodPicker> self(this);
  cancel.onPressed = [self] {
    if (!self) return;
    Q_EMIT self->cancelled();
    // A slot connected to cancelled may delete the form; self is then null, which
    // closeEnclosingDialog accepts.
    closeEnclosingDialog(self);
  };
  cancel_ = new ui::AppButton(ui::ButtonKind::outline, std::move(cancel), actionRow_);
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  save.backgroundColor = params_.accentColor;
  if (state_.valid()) save.onPressed = [self] {
      if (self) self->save();
    };
  save_ = new ui::AppButton(ui::ButtonKind::filled, std::move(save), actionRow_);
  actions->addWidget(cancel_);
  actions->addSpacing(8);
  actions->addWidget(save_);
}

void AbsencePeriodPicker::pickStartDate() { pickDate(true); }

void AbsencePeriodPicker::pickEndDate() { pickDate(false); }

void AbsencePeriodPicker::pickDate(bool start) {
  // The range is worked out at each opening, so the end picker follows the current start date.
  const DatePickerRange r = start ? startDatePickerRange(state_, today()) : endDatePickerRange(state_, today());
  ui::DatePickerParams p;
  p.initial = r.initial;
  p.first = r.first;
  p.last = r.last;
  p.backgroundColor = params_.cancelColor;
  p.buttonColor = params_.accentColor;
  QPointer<AbsencePeriodPicker> self(this);
  ui::openAppDatePicker(this, p, [self, start](std::optional<QDate> picked) {
    if (!self || !picked) return;
    // Reads the state at the time of the answer, not of the opening, so changes made in between
    // are kept. Closing the picker without a choice changes nothing.
    AbsencePeriodState next = self->state_;
    (start ? next.startDate : next.endDate) = *picked;
    self->setState(next);
  });
}

namespace {

// The parameters are taken by value because the caller returns at the first suspension; references
// to its locals would dangle when the coroutine resumes.
QCoro::Task<void> pickTime(QPointer<AbsencePeriodPicker> self, bool start, ui::TimePickerParams params) {
  auto asking = ui::showAppTimePicker(self, params);
  const std::optional<QTime> picked = co_await std::move(asking);
  // The form may have been destroyed while the picker was open, so self is tested after the wait
  // and before use.
  if (!self || !picked) co_return;
  AbsencePeriodState next = self->state();
  (start ? next.startTime : next.endTime) = *picked;
  self->setState(next);
}

}  // namespace

void AbsencePeriodPicker::pickStartTime() {
  ui::TimePickerParams p{state_.startTime.value_or(timeNow()), params_.cancelColor, params_.accentColor};
  // The task object is dropped when this method returns; a QCoro coroutine carries on without it,
  // and the QPointer covers the form's lifetime.
  [[maybe_unused]] auto asking = pickTime(QPointer<AbsencePeriodPicker>(this), true, p);
}

void AbsencePeriodPicker::pickEndTime() {
  // Without a chosen time the picker opens at the current one; the state stays unset unless the
  // user confirms.
  ui::TimePickerParams p{state_.endTime.value_or(timeNow()), params_.cancelColor, params_.accentColor};
  [[maybe_unused]] auto asking = pickTime(QPointer<AbsencePeriodPicker>(this), false, p);
}

void AbsencePeriodPicker::save() {
  // Checked again because this method is public and can be called without the button. The
  // unchecked reads below depend on it: a valid state has a reason and both dates.
  if (!state_.valid()) return;
  const DateTime start = *state_.start();
  const DateTime end = *state_.end();
  const QString label = storedName(*state_.reason);
  QPointer<AbsencePeriodPicker> self(this);
  Q_EMIT saved(start, end, label);
  // A slot connected to saved may have deleted the form, so the dialog is looked up only if it
  // still exists.
  if (self) closeEnclosingDialog(self);
}

}  // namespace tolvane
