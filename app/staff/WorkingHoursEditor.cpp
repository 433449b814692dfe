/*
 * Edits a working copy of the plan and hands it to the caller's save function. Each accepted edit
 * changes plan_ or rotationWeeks_ and then calls rebuildWeeks, which redraws the weeks from those
 * members, so the widgets hold no plan data of their own. Questions, the time dialog, warnings and
 * closing go through hooks_. The coroutines can outlive the editor while they wait, so they check
 * a QPointer to it and closing_ before touching members again. The two functions at the end put
 * the time picker and the editor into dialogs.
 */
#include "staff/WorkingHoursEditor.h"

#include "appointments/availability/AvailabilityTextParser.h"
#include "core/OwnedCoroutine.h"
#include "staff/DialogEscape.h"
#include "staff/StaffIcons.h"
#include "staff/StaffWidgets.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TimePicker.h"
#include "ui/layout/ResponsiveTileRows.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/text/ThemedText.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

inline constexpr ui::IconGlyph kSendIcon{0xE163};
const QColor kDimText(255, 255, 255, 150);



// A week read from free text (weekdays outside 0…6 ignored).
PlanWeek weekOfPattern(const WeeklyPattern& pattern) {
  PlanWeek week;
  for (auto it = pattern.begin(); it != pattern.end(); ++it) {
    // Checked before the cast, since a key of -1 would turn into a huge index.
    if (it.key() < 0 || it.key() > 6) continue;
    PlanDay& day = week[size_t(it.key())];
    for (const tolvane::TimeWindow& w : it.value()) day.append(TimeWindow{w.start, w.end});
    // The text may name the windows in any order: 13–18 before 9–12 is compared as 780 against 540
    // minutes and swapped.
    std::stable_sort(day.begin(), day.end(), [](const TimeWindow& a, const TimeWindow& b) {
      return a.start.minutesOfDay() < b.start.minutesOfDay();
    });
  }
  return week;
}

// The strings are taken by value, so they live in the coroutine's frame and not in the caller's
// temporaries. A dialog that ends without an answer counts as a no.
QCoro::Task<bool> askInDialog(QPointer<QWidget> context, QString title, QString text, QString confirmLabel) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(text);
  p.confirmLabel = std::move(confirmLabel);
  const std::optional<bool> answer = co_await ui::showAppDialog(context, std::move(p));
  co_return answer.value_or(false);
}

}  // namespace

// params_ is declared before rotationWeeks_ and plan_, so both are initialised from the member and
// not from the parameter that was moved away. Keep that order in the class.
WorkingHoursEditor::WorkingHoursEditor(WorkingHoursEditorParams params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      rotationWeeks_(std::clamp(params_.rotationWeeks, 1, kMaxRotationWeeks)),
      plan_(params_.plan) {
  setObjectName(QStringLiteral("working_hours_editor"));
  // Taken with the clamped count, so that clamping a stored value doesn't itself count as a
  // change.
  openingSignature_ = planSignature(plan_, rotationWeeks_);
  QPointer<WorkingHoursEditor> self(this);
  // Default hooks, which can be replaced through hooks() before they are used. They hold a
  // QPointer because a hook may be called or resumed after the editor is gone.
  hooks_.ask = [self](QString title, QString text, QString confirm) {
    return askInDialog(QPointer<QWidget>(self.data()), std::move(title), std::move(text), std::move(confirm));
  };
  // The captures of a coroutine lambda live in the lambda object and not in the coroutine's frame,
  // so that object must exist for as long as the body reads self.
  hooks_.pickWindow = ownedCoroutine([self](QString weekday) -> QCoro::Task<std::optional<TimeWindow>> {
    if (!self) co_return std::nullopt;
    co_return co_await showAddTimeDialog(self, std::move(weekday), self->params_.color, self->params_.darkColor);
  });

  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(14);

  // The rhythm.
  l->addWidget(boldText(QStringLiteral("Rhythmus")));
  // The options count from 0 and the weeks from 1: a rhythm of two weeks selects option 1.
  rhythm_ = new ui::SegmentedChoice(
      {ui::SegmentOption{QStringLiteral("1 Woche"), std::nullopt}, ui::SegmentOption{QStringLiteral("2 Wochen"), std::nullopt},
       ui::SegmentOption{QStringLiteral("3 Wochen"), std::nullopt}},
      rotationWeeks_ - 1,
      [self](int i) {
        if (self) self->chooseRhythm(i);
      },
      false, true);
  rhythm_->setObjectName(QStringLiteral("rhythm"));
  l->addWidget(staffRow({rhythm_}, 0, true));
  rhythmNote_ = new ui::SmallText(rhythmNote(rotationWeeks_), ui::textOptions(kDimText));
  rhythmNote_->setObjectName(QStringLiteral("rhythmNote"));
  l->addWidget(rhythmNote_);

  // The free text.
  l->addWidget(boldText(QStringLiteral("Arbeitszeiten per Freitext erstellen")));
  ui::FormTextFieldParams fp;
  fp.label = QStringLiteral("z. B.: Mo-Do 9-12 und 13-18 Uhr, Fr 9-12 Uhr");
  fp.textColor = QColor(Qt::white);
  fp.cursorColor = QColor(Qt::white);
  fp.controller = new ui::TextController(QString(), this);
  QPointer<ui::TextController> text = fp.controller;
  // Return in the field and the send button both end in submitFreeText. The field passes its text
  // along, while the button reads the controller at the moment of the click.
  fp.onSubmitted = [self](const QString& t) {
    if (self) ui::launch(self->submitFreeText(t), self);
  };
  auto* field = new ui::FormTextField(fp);
  field->setObjectName(QStringLiteral("freeText"));
  ui::ButtonParams send;
  send.icon = kSendIcon;
  send.onPressed = [self, text] {
    if (self && text) ui::launch(self->submitFreeText(text->text()), self);
  };
  auto* sendButton = new ui::AppButton(ui::ButtonKind::icon, send);
  sendButton->setObjectName(QStringLiteral("freeTextSend"));
  auto* freeRow = new QWidget;
  auto* fr = new QHBoxLayout(freeRow);
  fr->setContentsMargins(0, 0, 0, 0);
  fr->setSpacing(8);
  fr->addWidget(field, 1);
  fr->addWidget(sendButton);
  // A host of fixed width that stays in the row; rebuildWeeks swaps the week selector inside it.
  targetRow_ = new QWidget;
  targetRow_->setFixedWidth(140);
  // A layout constructed with a widget installs itself there, which is why the next line reaches
  // it through layout().
  new QVBoxLayout(targetRow_);
  targetRow_->layout()->setContentsMargins(0, 0, 0, 0);
  fr->addWidget(targetRow_);
  l->addWidget(freeRow);

  // The weeks and the sums.
  auto* weeks = new QWidget;
  weeksHost_ = new QVBoxLayout(weeks);
  weeksHost_->setContentsMargins(0, 0, 0, 0);
  weeksHost_->setSpacing(16);
  l->addWidget(weeks);
  // Has to come last, because it uses rhythm_, rhythmNote_, targetRow_ and weeksHost_ without null
  // checks.
  rebuildWeeks();
}

// Compares with the opening state instead of keeping a flag, so switching from one week to two and
// back leaves no change.
bool WorkingHoursEditor::hasChanges() const { return planSignature(plan_, rotationWeeks_) != openingSignature_; }

// Changes the number of weeks and leaves plan_ alone, so going back to a longer rhythm shows the
// earlier windows again. Option 2 gives three weeks.
void WorkingHoursEditor::chooseRhythm(int option) {
  const int weeks = std::clamp(option + 1, 1, kMaxRotationWeeks);
  if (weeks == rotationWeeks_) return;
  rotationWeeks_ = weeks;
  // Must precede the rebuild, which offers this value in the selector: with week index 2 chosen, a
  // change to two weeks makes it 1.
  targetWeek_ = std::clamp(targetWeek_, 0, weeks - 1);
  rebuildWeeks();
}

void WorkingHoursEditor::chooseTargetWeek(int weekIndex) { targetWeek_ = std::clamp(weekIndex, 0, rotationWeeks_ - 1); }

// The week is checked against kMaxRotationWeeks and not against the current rhythm, so weeks
// outside the rhythm can be filled too. An index out of range returns false without a warning; a
// refused window warns and leaves the drawing as it is.
bool WorkingHoursEditor::addWindowTo(int weekIndex, int weekday, const TimeWindow& window) {
  if (weekIndex < 0 || weekIndex >= kMaxRotationWeeks || weekday < 0 || weekday > 6) return false;
  if (!addWindow(plan_[size_t(weekIndex)][size_t(weekday)], window)) {
    if (hooks_.warn) hooks_.warn(QStringLiteral("Die Arbeitszeit überschneidet sich mit einer bestehenden."));
    return false;
  }
  rebuildWeeks();
  return true;
}

// The position is an index into the day as last drawn. Removing position 0 moves the former 1 down
// to 0, so the rebuild is needed to give the remaining buttons their new positions.
void WorkingHoursEditor::removeWindow(int weekIndex, int weekday, int position) {
  if (weekIndex < 0 || weekIndex >= kMaxRotationWeeks || weekday < 0 || weekday > 6) return;
  PlanDay& day = plan_[size_t(weekIndex)][size_t(weekday)];
  if (position < 0 || position >= day.size()) return;
  day.removeAt(position);
  rebuildWeeks();
}

QCoro::Task<void> WorkingHoursEditor::addTime(int weekIndex, int weekday) {
  QPointer<WorkingHoursEditor> self(this);
  if (!hooks_.pickWindow) co_return;
  const std::optional<TimeWindow> window = co_await hooks_.pickWindow(weekdayName(weekday));
  // The editor may have been destroyed or closed while the dialog was open. self comes first,
  // because reading closing_ needs a living editor.
  if (!self || closing_ || !window) co_return;
  addWindowTo(weekIndex, weekday, *window);
}

// Reads the text in stages, and a failure in any of them leaves the plan untouched. The text is a
// by-value parameter, so it is still there after the question has been answered.
QCoro::Task<void> WorkingHoursEditor::submitFreeText(QString text) {
  QPointer<WorkingHoursEditor> self(this);
  if (text.trimmed().isEmpty()) co_return;
  // Comes before the checks, so texts that are refused below are recorded as well; blank ones
  // aren't.
  if (params_.logInput) params_.logInput(QStringLiteral("working_hours"), text);
  // A time no day has is refused as written, never read as a whole day.
  if (const std::optional<QString> impossible = impossibleTimesWarning(text)) {
    if (hooks_.warn) hooks_.warn(*impossible);
    co_return;
  }
  // Fixed once, so that the parsing here and the tokenizing at the end read the text against the
  // same moment.
  const DateTime now = params_.now ? params_.now() : DateTime::now();
  const AvailabilityTextParser parser;
  const PlanWeek parsed = weekOfPattern(parser.parseWeekly(text, now));
  if (daysWithTimes(parsed) == 0) {
    if (hooks_.warn) hooks_.warn(QStringLiteral("Der Text konnte nicht als Arbeitszeiten erkannt werden."));
    co_return;
  }
  // In a one-week rhythm the selector is hidden and the text goes to the first week.
  const int week = rotationWeeks_ < 2 ? 0 : targetWeek_;
  // The question appears just when existing times would be lost, so filling an empty week goes
  // through at once. Without an ask hook nothing is overwritten.
  const QStringList losing = daysLosingTimes(plan_[size_t(week)], parsed);
  if (!losing.isEmpty()) {
    if (!hooks_.ask) co_return;
    const bool replace = co_await hooks_.ask(QStringLiteral("Wochenplan ersetzen?"), replaceWeekQuestionText(losing),
                                             QStringLiteral("Ersetzen"));
    if (!self || closing_ || !replace) co_return;
  }
  // Replaces the whole week and merges nothing: parsed starts out empty, so days for which the
  // text gave no times end up free.
  plan_[size_t(week)] = parsed;
  rebuildWeeks();
  // A notice after the fact: the week has already been taken over, and the user is asked to check
  // it.
  if (namesRangeOverMidnight(parser.tokenize(text, now)) && hooks_.warn)
    hooks_.warn(QStringLiteral("Zeiten über Mitternacht enden im Plan um 23:59 — bitte prüfen."));
}

// Returns whether the plan was stored. A call is refused while a save is running, once the editor
// is closing, or if there is no save function.
QCoro::Task<bool> WorkingHoursEditor::save() {
  QPointer<WorkingHoursEditor> self(this);
  if (saving_ || closing_ || !params_.save) co_return false;
  if (droppedWeeksHaveWindows(plan_, rotationWeeks_)) {
    if (!hooks_.ask) co_return false;
    const bool shorten =
        co_await hooks_.ask(QStringLiteral("Rotation verkürzen?"),
                            QStringLiteral("Die Arbeitszeiten der wegfallenden Wochen werden beim Speichern gelöscht."),
                            QStringLiteral("Verkürzen"));
    // saving_ is checked again because it isn't set while the question is open, so a second call
    // could have started saving in the meantime.
    if (!self || closing_ || !shorten || saving_) co_return false;
  }
  setSaving(true);
  // The reduced plan is passed as a separate value and plan_ isn't assigned, so after a failed
  // save the editor still has the weeks beyond the rhythm.
  const bool stored = co_await params_.save(planOfWeeks(plan_, rotationWeeks_), rotationWeeks_);
  // The result is passed on even when the editor is gone, but no member may be touched then.
  if (!self || closing_) co_return stored;
  setSaving(false);
  if (stored) {
    // Set before the hook runs, so that a close request or a waiting coroutine that comes in
    // during the closing stops at its own check.
    closing_ = true;
    if (hooks_.close) hooks_.close();
  }
  co_return stored;
}

QCoro::Task<void> WorkingHoursEditor::requestClose() {
  QPointer<WorkingHoursEditor> self(this);
  if (closing_) co_return;
  if (hasChanges()) {
    bool discard = false;
    // discard lives in this coroutine's frame, which stays alive across the wait, so the callback
    // may hold a reference to it. If the dialog ends without the callback, it stays false and the
    // editor stays open.
    ui::AppDialogParams p = ui::discardChangesDialogParams([&discard] { discard = true; });
    co_await ui::showAppDialog(this, std::move(p));
    if (!self || closing_ || !discard) co_return;
  }
  closing_ = true;
  if (hooks_.close) hooks_.close();
}

// Signals real changes only; showWorkingHoursEditor uses the signal to switch the confirm button
// off during a save.
void WorkingHoursEditor::setSaving(bool saving) {
  if (saving_ == saving) return;
  saving_ = saving;
  Q_EMIT savingChanged(saving);
}

// Draws one day of the plan with its sum, a remove button per window and the button for a new
// time. The lambdas capture indices and not the PlanDay, and they hold the editor weakly.
QWidget* WorkingHoursEditor::dayColumn(int weekIndex, int weekday) {
  QPointer<WorkingHoursEditor> self(this);
  const PlanDay& day = plan_[size_t(weekIndex)][size_t(weekday)];
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("editor_day_%1_%2").arg(weekIndex).arg(weekday));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  l->addWidget(boldText(weekdayName(weekday)));
  int minutes = 0;
  for (const TimeWindow& t : day) minutes += t.minutes();
  l->addWidget(new ui::SmallText(day.isEmpty() ? QStringLiteral("frei") : formatWorkHours(minutes),
                                 ui::textOptions(kDimText)));
  for (int i = 0; i < day.size(); ++i) {
    ui::ButtonParams remove;
    remove.icon = ui::icons::close;
    remove.compact = true;
    // i is the window's position at the time of drawing. It stays right because each change to the
    // plan goes through rebuildWeeks, which replaces the buttons.
    remove.onPressed = [self, weekIndex, weekday, i] {
      if (self) self->removeWindow(weekIndex, weekday, i);
    };
    auto* x = new ui::AppButton(ui::ButtonKind::icon, remove);
    x->setToolTip(QStringLiteral("Zeit löschen"));
    x->setObjectName(QStringLiteral("removeWindow"));
    l->addWidget(staffRow({new ui::AppText(clockText(day[i].start) + QStringLiteral("–") + clockText(day[i].end)), x}, 2, true));
  }
  ui::ButtonParams add;
  add.label = QStringLiteral("Zeit");
  add.icon = icons::add;
  add.compact = true;
  add.onPressed = [self, weekIndex, weekday] {
    if (self) ui::launch(self->addTime(weekIndex, weekday), self);
  };
  auto* addButton = new ui::AppButton(ui::ButtonKind::outline, add);
  addButton->setObjectName(QStringLiteral("addTime"));
  l->addWidget(staffRow({addButton}, 0, true));
  l->addStretch(1);
  return w;
}

// Redraws everything that depends on the plan or the rhythm. It can run from a click on a button
// it is about to remove, which decides how old widgets are disposed of below.
void WorkingHoursEditor::rebuildWeeks() {
  QPointer<WorkingHoursEditor> self(this);
  rhythm_->setSelectedIndex(rotationWeeks_ - 1);
  // The member is a plain QWidget pointer; the cast relies on the constructor having put a
  // SmallText there.
  static_cast<ui::ThemedText*>(rhythmNote_)->setText(rhythmNote(rotationWeeks_));

  // "Für Woche" beside the free text, from two weeks on.
  QLayout* target = targetRow_->layout();
  // takeAt hands over the layout item but not the widget, so the two are freed separately. The
  // widget goes through deleteLater because its own signal may still be running.
  while (QLayoutItem* item = target->takeAt(0)) {
    if (QWidget* old = item->widget()) old->deleteLater();
    delete item;
  }
  targetRow_->setVisible(rotationWeeks_ > 1);
  if (rotationWeeks_ > 1) {
    ui::SelectField<int>::Params select;
    select.options.label = QStringLiteral("Für Woche");
    select.options.onDarkSurface = true;
    for (int w = 0; w < rotationWeeks_; ++w) select.items << w;
    select.value = targetWeek_;
    select.itemLabel = [](const int& w) { return QStringLiteral("Woche ") + QString::number(w + 1); };
    select.onChanged = [self](std::optional<int> w) {
      if (self && w) self->chooseTargetWeek(*w);
    };
    auto* field = new ui::SelectField<int>(std::move(select));
    field->setObjectName(QStringLiteral("targetWeek"));
    target->addWidget(field);
  }

  while (QLayoutItem* item = weeksHost_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      // deleteLater waits for the event loop; without hiding, the old section would stay visible
      // over the new ones until then.
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  // Decided once for the whole plan, so that all weeks show the same columns, unlike the read-only
  // card, which decides per week.
  const int days = editorShowsWeekend(plan_, params_.showWeekends) ? 7 : 5;
  for (int w = 0; w < rotationWeeks_; ++w) {
    const PlanWeek& week = plan_[size_t(w)];
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("editor_week_%1").arg(w));
    auto* s = new QVBoxLayout(section);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    const int n = daysWithTimes(week);
    s->addWidget(staffRow({boldText(editorWeekHeading(w, rotationWeeks_, params_.currentWeekIndex)),
                       new ui::SmallText(formatWorkHours(weekMinutes(week)) + QStringLiteral(" · ") +
                                             QString::number(n) + (n == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage")),
                                         ui::textOptions(kDimText))},
                      12, true));
    QList<QWidget*> columns;
    for (int d = 0; d < days; ++d) columns << dayColumn(w, d);
    s->addWidget(new ui::ResponsiveTileRows(columns, std::nullopt));
    weeksHost_->addWidget(section);
  }
  // Added to the same host as the sections, so the loop above clears the old lines on the next
  // rebuild.
  const QStringList summary = planSummaryLines(plan_, rotationWeeks_);
  for (const QString& line : summary) {
    auto* t = new ui::SmallText(line, ui::textOptions(kDimText));
    t->setObjectName(QStringLiteral("planSummary"));
    weeksHost_->addWidget(t);
  }
}

// ---- "Zeit erstellen"

namespace {

// Holds the two times of the new window. A pick that would put the end before the start moves the
// other time along, so the end is never earlier; equal times are possible here and are held back
// by the dialog's confirm.
class AddTimeBody : public QWidget {
 public:
  AddTimeBody(QColor color, QColor dark) : color_(color), dark_(dark) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    startButton_ = timeButton(true);
    endButton_ = timeButton(false);
    l->addWidget(startButton_);
    l->addWidget(new ui::AppText(QStringLiteral("bis")));
    l->addWidget(endButton_);
    l->addStretch(1);
  }
  TimeOfDay start{8, 0};
  TimeOfDay end{18, 0};

 private:
  // The label is fixed when the button is made, so a changed time needs a new button.
  ui::AppButton* timeButton(bool forStart) {
    QPointer<AddTimeBody> self(this);
    ui::ButtonParams p;
    p.label = clockText(forStart ? start : end);
    p.onPressed = [self, forStart] {
      if (self) ui::launch(self->pick(forStart), self);
    };
    auto* b = new ui::AppButton(ui::ButtonKind::outline, p);
    b->setObjectName(forStart ? QStringLiteral("startTime") : QStringLiteral("endTime"));
    return b;
  }
  // Picking the start goes straight on to the end, while the end button asks for the end alone.
  // Cancelling the second picker keeps the new start.
  QCoro::Task<void> pick(bool forStart) {
    QPointer<AddTimeBody> self(this);
    const auto ask = [&](TimeOfDay current) {
      ui::TimePickerParams p;
      p.initial = QTime(current.hour, current.minute);
      p.backgroundColor = dark_;
      p.buttonColor = color_;
      return ui::showAppTimePicker(self, p);
    };
    if (forStart) {
      const std::optional<QTime> picked = co_await ask(start);
      if (!self || !picked) co_return;
      start = TimeOfDay{picked->hour(), picked->minute()};
      // With an end of 18:00, a start of 19:00 compares 1080 with 1140 and moves the end to 19:00,
      // where the next picker then opens.
      if (end.minutesOfDay() < start.minutesOfDay()) end = start;
      refresh();
    }
    const std::optional<QTime> picked = co_await ask(end);
    if (!self || !picked) co_return;
    end = TimeOfDay{picked->hour(), picked->minute()};
    // The other way round: with a start of 08:00, an end of 07:00 pulls the start back to 07:00.
    if (end.minutesOfDay() < start.minutesOfDay()) start = end;
    refresh();
  }
  void refresh() {
    // Both are replaced, since one pick can change both times.
    replace(startButton_, timeButton(true));
    replace(endButton_, timeButton(false));
  }
  // slot is a reference to the member, so the last line makes it point to the new button.
  // replaceWidget returns the old layout item, which the caller has to delete. The old button may
  // be the one whose click led here, hence deleteLater.
  void replace(ui::AppButton*& slot, ui::AppButton* fresh) {
    delete layout()->replaceWidget(slot, fresh);
    slot->hide();
    slot->deleteLater();
    slot = fresh;
  }
  QColor color_, dark_;
  ui::AppButton* startButton_ = nullptr;
  ui::AppButton* endButton_ = nullptr;
};

}  // namespace

// Returns a window only after a confirm with two different times. result and dialog are locals
// that the callbacks reference, so the coroutine must not end before the dialog has finished.
QCoro::Task<std::optional<TimeWindow>> showAddTimeDialog(QWidget* context, QString weekdayName, QColor color,
                                                         QColor darkColor) {
  auto* body = new AddTimeBody(color, darkColor);
  QPointer<AddTimeBody> guard(body);
  std::optional<TimeWindow> result;
  QPointer<ui::AppDialog> dialog;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Zeit erstellen · ") + weekdayName;
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Erstellen");
  p.confirmIcon = icons::add;
  p.backgroundColor = darkColor;
  p.buttonColor = color;
  // Confirming must not close the dialog by itself, because equal times are to leave it open for
  // another pick.
  p.closeOnAction = false;
  p.onConfirm = [guard, &result, &dialog] {
    if (!guard || guard->start == guard->end) return;
    result = TimeWindow{guard->start, guard->end};
    if (dialog) dialog->closeWith(true);
  };
  p.onCancel = [&dialog] {
    if (dialog) dialog->closeWith(false);
  };
  dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) co_return std::nullopt;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return result;
}

QCoro::Task<void> showWorkingHoursEditor(QWidget* context, WorkingHoursEditorParams params,
                                         std::function<void(QString)> warn) {
  // Copied first, because params is moved into the editor on the next line.
  const QString name = params.fullName;
  auto* editor = new WorkingHoursEditor(std::move(params));
  QPointer<WorkingHoursEditor> guard(editor);
  editor->hooks().warn = std::move(warn);
  QPointer<ui::AppDialog> dialog;
  ui::AppDialogParams p = editorDialogParams(QStringLiteral("Arbeitszeiten · ") + name, editor, 1100);
  p.trailKey = QStringLiteral("working_hours_editor");
  // Confirm and cancel both hand over to the editor, which may ask a question or fail to store,
  // and which ends the dialog through its close hook.
  p.onConfirm = [guard] {
    if (guard) ui::launch(guard->save(), guard);
  };
  p.onCancel = [guard] {
    if (guard) ui::launch(guard->requestClose(), guard);
  };
  dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) co_return;
  dialog->setObjectName(QStringLiteral("working_hours_editor_dialog"));
  routeEscapeToCancel(dialog);
  // Can't be set earlier, as it needs the opened dialog. The QPointer makes a late call harmless
  // once the dialog is gone.
  editor->hooks().close = [dialog] {
    if (dialog) dialog->closeWith(std::nullopt);
  };
  // The dialog is the context object, so Qt drops the connection when either side is destroyed.
  QObject::connect(editor, &WorkingHoursEditor::savingChanged, dialog, [dialog](bool saving) {
    if (QWidget* b = dialog ? dialog->buttonFor(ui::DialogButtonRole::confirm) : nullptr) b->setEnabled(!saving);
  });
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
}

}  // namespace tolvane::staff
