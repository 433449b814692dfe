/*
 * Lets a person edit a therapist's roster in one dialog and a single day of it in a second.
 * ShiftScheduleBody draws the days from the view model's state and passes edits back to it; an
 * edit replaces the state with a changed copy, and the list is redrawn. Shift rows are written
 * only by save(), which first has appointments left without a shift handed over. Dialogs are
 * awaited in coroutines, so QPointer guards tell after a wait whether an object still lives, and
 * clicks that would destroy their own button are deferred by a zero timer.
 */
#include "staff/ShiftSchedule.h"
#include "core/ServiceLocator.h"

#include "appointments/availability/AvailabilityTextParser.h"
#include "absences/AbsenceService.h"
#include "core/Log.h"
#include "data/repositories/ChildRepositories.h"
#include "staff/DialogEscape.h"
#include "staff/StaffIcons.h"
#include "staff/StaffWidgets.h"
#include "staff/TherapistRules.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TimePicker.h"
#include "ui/text/ThemedText.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

inline constexpr ui::IconGlyph kCalendarIcon{0xE935};
const QColor kDim(255, 255, 255, 160);

}  // namespace

// ---- the state holder

ShiftScheduleViewModel::ShiftScheduleViewModel(ShiftScheduleSources sources, TherapistWithDetails therapist,
                                       ServiceLocator& locator)
    : BaseViewModel(ShiftScheduleState{groupShiftsByDate(therapist.shifts), {}, {}}, locator.get<ui::ToastService>()),
      sources_(std::move(sources)),
      therapist_(std::move(therapist)),
      freeText_(new ui::TextController(QString(), this)) {
  // The base class is initialised before the members, so the shifts above are read before
  // therapist is moved from. The signature taken here is the roster as opened, against which
  // hasUnsavedChanges() compares.
  openingSignature_ = changeSignature();
  // Typing alone is an unsaved change the page must know of.
  connect(freeText_, &ui::TextController::changed, this, [this] {
    ShiftScheduleState next = state();
    next.typedText = freeText_->text();
    emit(std::move(next));
  });
}

// Text typed but not yet applied counts as a change too. Once "16.6. 8-12" has been applied, the
// same text no longer counts, outer blanks aside; adding a second date makes it count again.
bool ShiftScheduleViewModel::hasUnsavedChanges() const {
  if (changeSignature() != openingSignature_) return true;
  const QString typed = state().typedText.trimmed();
  return !typed.isEmpty() && typed != state().lastAppliedText;
}

QDate ShiftScheduleViewModel::defaultNewShiftDate() const {
  // The staff:: is needed: the plain name would find this member function and not the free one.
  // Without a today function the system date is used.
  return staff::defaultNewShiftDate(state().shiftsPerDate, sources_.today ? sources_.today() : QDate::currentDate());
}

void ShiftScheduleViewModel::applyDay(QDate day, QList<TimeWindow> windows, std::optional<QDate> openedFor) {
  ShiftScheduleState next = state();
  next.shiftsPerDate = applyShiftDay(state().shiftsPerDate, day, std::move(windows), openedFor);
  emit(std::move(next));
}

void ShiftScheduleViewModel::removeDay(QDate day) {
  ShiftScheduleState next = state();
  next.shiftsPerDate.remove(day);
  emit(std::move(next));
}

void ShiftScheduleViewModel::applyFreeText(const QString& text) {
  const QDate today = sources_.today ? sources_.today() : QDate::currentDate();
  const auto read = AvailabilityTextParser().parseDatedWindows(text, today);
  // Text from which nothing could be read changes neither the roster nor lastAppliedText, so it
  // stays an unsaved change.
  if (read.isEmpty()) return;
  ShiftsPerDate days;
  for (auto it = read.begin(); it != read.end(); ++it)
    for (const tolvane::TimeWindow& w : it.value()) days[it.key()].append(TimeWindow{w.start, w.end});
  // operator[] inserts an empty list where the loop above added nothing. applyParsedDays() then
  // overwrites that day's old windows with it, and plannedDays() leaves the day out of the save.
  for (auto it = read.begin(); it != read.end(); ++it) days[it.key()];  // a day named without times
  ShiftScheduleState next = state();
  next.shiftsPerDate = applyParsedDays(state().shiftsPerDate, days);
  next.lastAppliedText = text.trimmed();
  emit(std::move(next));
}

QCoro::Task<bool> ShiftScheduleViewModel::save() {
  // The waits below can outlast this view model, so self is checked before members are used again.
  QPointer<ShiftScheduleViewModel> self(this);
  const std::optional<qint64> id = therapist_.therapist.id;
  if (!id) {
    toast().showError(page(), QStringLiteral("Kein Therapeut ausgewählt."));
    co_return false;
  }
  const QString failure = QStringLiteral("Dienstplan konnte nicht aktualisiert werden.");
  if (!sources_.children || !sources_.absences) {
    toast().showError(page(), failure);
    co_return false;
  }
  // Taken once, before the first wait, so the roster checked against the appointments is the same
  // one that is written, even if the state changes in the meantime.
  const ShiftsPerDate planned = plannedDays(state().shiftsPerDate);
  // This shared copy keeps the service alive while its calls are pending, even if the view model
  // and its sources_ go.
  std::shared_ptr<AbsenceService> absences = sources_.absences;
  const AppointmentItems window = co_await absences->loadWindow();
  if (!self) co_return false;
  const QList<AppointmentWithDetails> outside = appointmentsOutsideRoster(window, *id, planned, absences->now());
  if (!outside.isEmpty()) {
    // Without a page to ask on the save stops rather than leave them unseen.
    QPointer<QWidget> ui = page();
    if (!ui || !sources_.handoverPrompts) co_return false;
    std::shared_ptr<HandoverPrompts> prompts = sources_.handoverPrompts(ui);
    const HandoverOutcome outcome = co_await handOverAppointmentsForAbsence(*absences, *prompts, outside, therapist_.therapist);
    if (!self || outcome == HandoverOutcome::stop) co_return false;
  }
  const qint64 office = sources_.officeId ? sources_.officeId() : therapist_.therapist.officeId;
  bool ok = false;
  try {
    ok = co_await sources_.children->replaceChildren(*id, rowsOfRoster(planned, *id, office, DateTime::now()));
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Dienstplan nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  // The result of the write is still returned when the view model is gone, but toast() and page()
  // may no longer be used then.
  if (!self) co_return ok;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Dienstplan aktualisiert."), staffTherapistColor(therapist_.therapist.color));
  else
    toast().showError(page(), failure);
  co_return ok;
}

// ---- the day editor

ShiftDayEditor::ShiftDayEditor(ShiftDayEditorParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), date_(params_.date), windows_(params_.windows) {
  setObjectName(QStringLiteral("shiftDayEditor"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The label is a child of the editor but in no layout, so it can float over the content. It has
  // to exist before rebuild(), which raises it.
  overlap_ = new QLabel(overlapMessage(), this);
  overlap_->setObjectName(QStringLiteral("shiftOverlap"));
  overlap_->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 14px; padding: 6px 14px; }")
                              .arg(params_.color.name()));
  overlap_->hide();
  overlapTimer_ = new QTimer(this);
  overlapTimer_->setSingleShot(true);
  overlapTimer_->setInterval(2000);
  connect(overlapTimer_, &QTimer::timeout, overlap_, &QWidget::hide);
  rebuild();
}

QString ShiftDayEditor::overlapMessage() const { return QStringLiteral("Die Schicht überschneidet sich mit einer bestehenden."); }

void ShiftDayEditor::setDate(const QDate& date) {
  if (!date.isValid()) return;
  date_ = date;
  rebuild();
}

// Start and end push each other so that the end does not lie before the start. From 08:00 to
// 12:00, picking 14:00 as start gives 14:00 to 14:00; picking 07:00 as end in pickEnd() gives
// 07:00 to 07:00.
void ShiftDayEditor::pickStart(TimeOfDay t) {
  start_ = t;
  if (end_.minutesOfDay() < start_.minutesOfDay()) end_ = start_;
  rebuild();
}

void ShiftDayEditor::pickEnd(TimeOfDay t) {
  end_ = t;
  if (end_.minutesOfDay() < start_.minutesOfDay()) start_ = end_;
  rebuild();
}

void ShiftDayEditor::copyFrom(const QDate& other) {
  if (!params_.otherDates.contains(other)) return;
  windows_ = params_.otherDates.value(other);
  rebuild();
}

void ShiftDayEditor::removeWindow(int position) {
  if (position < 0 || position >= windows_.size()) return;
  windows_.removeAt(position);
  rebuild();
}

// canAdd() is asked again because the click arrives deferred. When addWindow() refuses, the
// overlap label appears for two seconds and the content is not rebuilt; the chosen times stay as
// they are.
bool ShiftDayEditor::addShift() {
  if (!canAdd()) return false;
  if (!addWindow(windows_, TimeWindow{start_, end_})) {
    overlap_->show();
    overlap_->raise();
    // The size must be settled before the move, since centring uses the label's width: an editor
    // 500 wide and a label 300 wide give x = 100.
    overlap_->adjustSize();
    overlap_->move((width() - overlap_->width()) / 2, 0);
    overlapTimer_->start();
    return false;
  }
  rebuild();
  return true;
}

QCoro::Task<void> ShiftDayEditor::chooseDate() {
  QPointer<ShiftDayEditor> self(this);
  ui::DatePickerParams p;
  p.initial = date_;
  p.first = QDate(params_.today.year() - 1, 1, 1);
  p.last = QDate(params_.today.year() + 2, 1, 1);
  p.backgroundColor = params_.darkColor;
  p.buttonColor = params_.color;
  const std::optional<QDate> picked = co_await ui::showAppDatePicker(this, p);
  if (self && picked) self->setDate(*picked);
}

QCoro::Task<void> ShiftDayEditor::chooseTime(bool start) {
  QPointer<ShiftDayEditor> self(this);
  const TimeOfDay current = start ? start_ : end_;
  const std::optional<TimeOfDay> t =
      co_await pickTimeOfDay(this, QTime(current.hour, current.minute), params_.darkColor, params_.color);
  if (!self || !t) co_return;
  if (start)
    self->pickStart(*t);
  else
    self->pickEnd(*t);
}

// Builds the content anew from date_, windows_, start_ and end_, so a change to one of these has
// to end here. The callbacks hold a row index or depend on a canAdd() result that fits only the
// present state, and a full rebuild renews them together.
void ShiftDayEditor::rebuild() {
  QPointer<ShiftDayEditor> self(this);
  QVBoxLayout* c = freshBody(this, content_, 10);
  const QLocale german(QLocale::German);
  c->addWidget(staffRow({compactButton(ui::ButtonKind::outline, german.toString(date_, QStringLiteral("d. MMMM yyyy")),
                                kCalendarIcon, [self] {
                                  if (self) ui::launch(self->chooseDate(), self);
                                }, QStringLiteral("shiftDate"))}));
  if (!params_.otherDates.isEmpty()) {
    c->addWidget(boldText(QStringLiteral("Von Tag übernehmen")));
    ui::SelectField<QDate>::Params select;
    select.options.label = QStringLiteral("Tag auswählen");
    select.options.onDarkSurface = true;
    select.items = params_.otherDates.keys();
    const ShiftsPerDate others = params_.otherDates;
    select.itemLabel = [others](const QDate& d) {
      return d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  (") + QString::number(others.value(d).size()) +
             QStringLiteral(" Schicht/en)");
    };
    select.onChanged = [self](std::optional<QDate> d) {
      // copyFrom() rebuilds the content this field belongs to, so it runs on a later turn of the
      // event loop, once the field's own handling is over. With self as context the call is
      // dropped if the editor dies first.
      if (self && d) QTimer::singleShot(0, self, [self, day = *d] {
          if (self) self->copyFrom(day);
        });
    };
    auto* field = new ui::SelectField<QDate>(std::move(select));
    field->setObjectName(QStringLiteral("copyFromDay"));
    c->addWidget(field);
  }
  auto* table = new QWidget;
  auto* t = new QVBoxLayout(table);
  t->setContentsMargins(0, 0, 0, 0);
  t->setSpacing(4);
  if (windows_.isEmpty()) {
    t->addWidget(new ui::SmallText(QStringLiteral("Keine Schicht an diesem Tag"), ui::textOptions(kDim)));
  } else {
    auto* head = staffRow({new ui::SmallText(QStringLiteral("Von"), ui::textOptions(kDim)),
                       new ui::SmallText(QStringLiteral("Bis"), ui::textOptions(kDim))});
    static_cast<QHBoxLayout*>(head->layout())->setSpacing(60);
    t->addWidget(head);
    for (int i = 0; i < windows_.size(); ++i) {
      auto* from = new ui::AppText(clockText(windows_[i].start));
      from->setFixedWidth(80);
      auto* to = new ui::AppText(clockText(windows_[i].end));
      to->setFixedWidth(80);
      // The index is the position at the time of drawing. Removing a row redraws the list, which
      // gives the rows behind it their new positions.
      auto* remove = compactButton(ui::ButtonKind::icon, QString(), ui::icons::deleteIcon, [self, i] {
        if (self) QTimer::singleShot(0, self, [self, i] {
            if (self) self->removeWindow(i);
          });
      }, QStringLiteral("removeShift"));
      t->addWidget(staffRow({from, to, remove}));
    }
  }
  c->addWidget(table);
  c->addWidget(boldText(QStringLiteral("Schicht manuell erstellen")));
  auto* startButton = compactButton(ui::ButtonKind::outline, clockText(start_), std::nullopt, [self] {
    if (self) ui::launch(self->chooseTime(true), self);
  }, QStringLiteral("shiftStart"));
  auto* endButton = compactButton(ui::ButtonKind::outline, clockText(end_), std::nullopt, [self] {
    if (self) ui::launch(self->chooseTime(false), self);
  }, QStringLiteral("shiftEnd"));
  ui::AppButton* add = compactButton(ui::ButtonKind::filled, QStringLiteral("Schicht erstellen"), icons::add,
                                  canAdd() ? std::function<void()>([self] {
                                    if (self) QTimer::singleShot(0, self, [self] {
                                        if (self) self->addShift();
                                      });
                                  })
                                           : std::function<void()>(),
                                  QStringLiteral("addShift"));
  c->addWidget(staffRow({startButton, new ui::AppText(QStringLiteral("bis")), endButton, add}));
  // Widgets created later lie above their siblings, so the label is brought back on top of the new
  // content.
  overlap_->raise();
}

QCoro::Task<std::optional<std::pair<QDate, QList<TimeWindow>>>> showShiftDayEditor(QWidget* context,
                                                                                  ShiftDayEditorParams params) {
  const bool editing = params.editing;
  const QColor color = params.color, dark = params.darkColor;
  auto* editor = new ShiftDayEditor(std::move(params));
  QPointer<ShiftDayEditor> guard(editor);
  // Shared with the confirm callback, which is stored in the dialog. It stays empty unless the
  // person confirms, and that is how the caller tells cancelling from saving an empty list of
  // windows, which removes the day.
  auto result = std::make_shared<std::optional<std::pair<QDate, QList<TimeWindow>>>>();
  ui::AppDialogParams p;
  p.title = editing ? QStringLiteral("Eintrag bearbeiten") : QStringLiteral("Eintrag erstellen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = editor;
  p.width = 520;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmIcon = ui::icons::save;
  p.backgroundColor = dark;
  p.buttonColor = color;
  p.onConfirm = [guard, result] {
    if (guard) *result = std::make_pair(guard->date(), guard->windows());
  };
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) co_return std::nullopt;
  dialog->setObjectName(QStringLiteral("shift_day_editor"));
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *result;
}

// ---- the roster page

namespace {

// The content of the roster dialog. It keeps no copy of the roster: refresh() reads the days from
// the view model each time, and edits go back through applyDay(), removeDay() and applyFreeText().
class ShiftScheduleBody : public QWidget {
 public:
  ShiftScheduleBody(ShiftScheduleViewModel* model, QDate today) : model_(model), today_(today) {
    setObjectName(QStringLiteral("shiftScheduleBody"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    entries_ = new QVBoxLayout;
    entries_->setSpacing(8);
    l->addWidget(boldText(QStringLiteral("Dienstplan")));
    l->addWidget(new ui::SmallText(QStringLiteral("Schichten nach Datum"), ui::textOptions(kDim)));
    l->addLayout(entries_);
    QPointer<ShiftScheduleBody> self(this);
    l->addWidget(staffRow({compactButton(ui::ButtonKind::outline, QStringLiteral("Eintrag erstellen"), icons::add, [self] {
      if (self) ui::launch(self->edit(std::nullopt), self);
    }, QStringLiteral("createEntry"))}));
    l->addWidget(boldText(QStringLiteral("Dienstplan per Freitext erstellen")));
    ui::FormTextFieldParams fp;
    fp.label = QStringLiteral("z. B.: 16.6. 8-12, 17.6. nachmittags, 18.6. frei");
    fp.controller = model->freeText();
    fp.textColor = QColor(Qt::white);
    fp.cursorColor = QColor(Qt::white);
    QPointer<ShiftScheduleViewModel> m(model);
    fp.onSubmitted = [m](const QString& t) {
      if (m) m->applyFreeText(t);
    };
    auto* field = new ui::FormTextField(fp);
    field->setObjectName(QStringLiteral("rosterFreeText"));
    l->addWidget(field);
    connect(model, &ShiftScheduleViewModel::changed, this, [this] { refresh(); });
    refresh();
  }

 private:
  void refresh() {
    while (QLayoutItem* item = entries_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // deleteLater() leaves the row alive until control is back in the event loop, in case one
        // of its widgets is still handling an event; hiding keeps it from showing beside the new
        // rows until then.
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    if (!model_) return;
    const QList<QDate> dates = model_->sortedDates();
    if (dates.isEmpty())
      entries_->addWidget(new ui::AppText(QStringLiteral("Noch keine Schichten – Eintrag erstellen")));
    const QLocale german(QLocale::German);
    QPointer<ShiftScheduleBody> self(this);
    for (const QDate& d : dates) {
      auto* entry = new QWidget;
      entry->setObjectName(QStringLiteral("roster_entry_") + d.toString(Qt::ISODate));
      auto* e = new QVBoxLayout(entry);
      e->setContentsMargins(0, 0, 0, 0);
      e->setSpacing(2);
      auto* edit = compactButton(ui::ButtonKind::icon, QString(), icons::edit, [self, d] {
        if (self) ui::launch(self->edit(d), self);
      }, QStringLiteral("editEntry"));
      QPointer<ShiftScheduleViewModel> m(model_);
      auto* remove = compactButton(ui::ButtonKind::icon, QString(), ui::icons::deleteIcon, [m, d] {
        // removeDay() leads to a refresh(), which drops this very button, so the removal waits for
        // the click to finish.
        if (m) QTimer::singleShot(0, m, [m, d] {
            if (m) m->removeDay(d);
          });
      }, QStringLiteral("removeEntry"));
      e->addWidget(staffRow({boldText(german.toString(d, QStringLiteral("dddd")) + QStringLiteral(", ") +
                              d.toString(QStringLiteral("dd.MM.yyyy"))),
                         edit, remove}));
      for (const TimeWindow& w : model_->state().shiftsPerDate.value(d))
        e->addWidget(new ui::AppText(clockText(w.start) + QStringLiteral(" - ") + clockText(w.end)));
      entries_->addWidget(entry);
    }
  }

  // Opens the day editor for an existing day, or for a proposed date when day is empty, and hands
  // a confirmed result to the view model. The reference t points into the view model and is used
  // only before the wait.
  QCoro::Task<void> edit(std::optional<QDate> day) {
    QPointer<ShiftScheduleBody> self(this);
    if (!model_) co_return;
    const Therapist& t = model_->therapist().therapist;
    ShiftDayEditorParams p;
    p.color = staffTherapistColor(t.color);
    p.darkColor = staffTherapistColor(t.color, true);
    p.date = day.value_or(model_->defaultNewShiftDate());
    p.editing = day.has_value();
    p.otherDates = model_->state().shiftsPerDate;
    // The edited day is taken out of otherDates so that it is not offered as a source to copy from
    // itself. A new entry starts without windows and may copy from any day in the roster.
    if (day) {
      p.windows = p.otherDates.value(*day);
      p.otherDates.remove(*day);
    }
    p.today = today_;
    const auto result = co_await showShiftDayEditor(this, std::move(p));
    if (!self || !model_ || !result) co_return;
    // Passing day along lets a changed date clear the old one. A new entry saved on a day that
    // already has shifts replaces them, and one saved without windows removes that day.
    model_->applyDay(result->first, result->second, day);
  }

  QPointer<ShiftScheduleViewModel> model_;
  QDate today_;
  QVBoxLayout* entries_ = nullptr;
};

}  // namespace

QCoro::Task<void> showShiftSchedule(QWidget* context, ShiftScheduleSources sources, TherapistWithDetails therapist,
                                    ServiceLocator& locator) {
  const QDate today = sources.today ? sources.today() : QDate::currentDate();
  const Therapist t = therapist.therapist;
  auto* holder = new QWidget;
  auto* viewModel = new ShiftScheduleViewModel(std::move(sources), std::move(therapist), locator);
  // The holder is the dialog's content and owns the view model, so the view model goes with it;
  // the callbacks below therefore reach it through a QPointer.
  viewModel->setParent(holder);
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(new ShiftScheduleBody(viewModel, today));
  QPointer<ShiftScheduleViewModel> model(viewModel);
  // The dialog's actions outlive no frame of this function: they hold it shared.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  ui::AppDialogParams p = editorDialogParams(QStringLiteral("Dienstplan – ") + fullName(t), holder, 720);
  p.backgroundColor = staffTherapistColor(t.color, true);
  p.buttonColor = staffTherapistColor(t.color);
  p.trailKey = QStringLiteral("shift_schedule_") + QString::number(t.id.value_or(0));
  // Closes only when save() returned true; after a failed or stopped save the dialog stays open
  // with the changes still in it.
  p.onConfirm = [model, dialog] {
    if (!model) return;
    ui::launch(model->save(), model, [dialog](bool stored) {
      if (stored && *dialog) (*dialog)->closeWith(true);
    });
  };
  // Closes at once when nothing is unsaved, else asks first and closes only when discarding is
  // confirmed. Escape is led here too, by routeEscapeToCancel().
  p.onCancel = [model, dialog] {
    if (!model || !*dialog) return;
    if (!model->hasUnsavedChanges()) {
      (*dialog)->closeWith(false);
      return;
    }
    ui::launch(ui::showAppDialog(dialog->data(), ui::discardChangesDialogParams([dialog] {
                                   if (*dialog) (*dialog)->closeWith(false);
                                 })),
               model);
  };
  *dialog = ui::AppDialog::open(context, std::move(p));
  QPointer<ui::AppDialog> shown = *dialog;
  if (!shown) co_return;
  shown->setObjectName(QStringLiteral("shift_schedule"));
  routeEscapeToCancel(shown);
  viewModel->setContext(shown);
  viewModel->activate();
  // The task ends only after the dialog has finished, so a caller that awaits it resumes when the
  // editing is over.
  co_await qCoro(shown.data(), &ui::AppDialog::finished);
}

}  // namespace tolvane::staff
