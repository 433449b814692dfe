/*
 * Builds the slot dialogs and waits for each as a coroutine. Bodies with their own buttons write
 * the answer into a shared optional and then close the dialog with nullopt; the coroutine wakes on
 * the finished signal and reads that optional, not the dialog's own result. Questions that use the
 * dialog's standard buttons note the choice through callbacks such as onConfirm. Parameters that
 * are needed after a wait are taken by value or guarded by a QPointer, because the caller's
 * objects may be gone by then.
 */
#include "calendar/dialogs/SlotDialogs.h"

#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tolvane {

namespace {

// Pads to a width of two with zeros: 5 gives "05", 12 stays "12". Longer numbers are not cut.
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Runs the dialog and answers which of its own body buttons closed it
// (none: "Abbrechen", the backdrop or Escape).
QCoro::Task<std::optional<int>> runPanel(QWidget* context, ui::AppDialogParams params,
                                         std::shared_ptr<std::optional<int>> chosen) {
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) co_return std::nullopt;
  // The QPointer is checked just before this, since open may yield no dialog and the signal needs
  // a live sender.
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // Still empty when no body button was pressed. The caller keeps its own reference to the same
  // optional through the buttons' slots.
  co_return *chosen;
}

// A panel question with "Abbrechen": the continuation runs after its
// confirmation, while the context still exists.
QCoro::Task<void> confirmThen(QWidget* context, ui::AppDialogParams params, std::function<void()> continuation) {
  // The kind, the cancel label and onConfirm are set here and overwrite whatever the caller put
  // there, so callers fill in just the title, message and confirm label.
  params.kind = ui::DialogAlertKind::panel;
  params.cancelLabel = QStringLiteral("Abbrechen");
  auto confirmed = std::make_shared<bool>(false);
  params.onConfirm = [confirmed] { *confirmed = true; };
  // Taken before the wait: a QPointer turns null when the widget is destroyed, while the raw
  // pointer would dangle after the coroutine resumes.
  QPointer<QWidget> guard(context);
  auto asked = ui::showAppDialog(context, std::move(params));
  co_await std::move(asked);
  // The continuation may touch the context, so a confirmed question whose context has died
  // meanwhile does nothing. An empty std::function is skipped, because calling one throws.
  if (*confirmed && guard && continuation) continuation();
}

// Closes the dialog a body widget sits in, before its action runs.
void closeEnclosingDialog(QWidget* inside) {
  // Climbs from the parent upwards and stops at the first dialog, so an outer dialog around it
  // stays open. With a null widget, or one outside a dialog, nothing happens.
  for (QWidget* w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* d = qobject_cast<ui::AppDialog*>(w)) {
      // The nullopt carries no meaning here; the real answer must already be in the shared
      // optional when this is called.
      d->closeWith(std::nullopt);
      return;
    }
}

// The column of a slot form: the therapist and time line, 24 px below it the rest.
QVBoxLayout* slotFormColumn(QWidget* owner, QLabel*& timeLine, const Therapist& therapist, const DateTime& start,
                            const DateTime& end);

// Makes a button for a runPanel body. The answer is written before the dialog closes, because
// closing wakes the coroutine that reads it; the other way round, a press could be taken for a
// dismissal. The slot holds its own reference to the optional.
QPushButton* bodyButton(QWidget* parent, const QString& text, std::shared_ptr<std::optional<int>> chosen, int answer) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  QObject::connect(b, &QPushButton::clicked, parent, [b, chosen, answer] {
    *chosen = answer;
    // Every button closes its dialog before its action runs.
    closeEnclosingDialog(b);
  });
  return b;
}

}  // namespace

// ---- "Freier Termin" ----

QString freeSlotTimeLine(const Therapist& therapist, const DateTime& start, const DateTime& end) {
  // The date is the start's local day, so a start on 5 March 2025 shows as "05.03.2025". The end
  // adds just its time: a slot running past midnight does not show the second date.
  const DateTime s = start.toLocal();
  return fullName(therapist) + QStringLiteral(" · ") + twoDigits(s.day()) + QLatin1Char('.') + twoDigits(s.month()) +
         QLatin1Char('.') + QString::number(s.year()) + QStringLiteral(", ") + formatTime(start) +
         QStringLiteral(" – ") + formatTime(end) + QStringLiteral(" Uhr");
}

namespace {

// Installs a new layout on the owner, which therefore must not have one yet. The label comes back
// through the reference parameter, so both forms can pass their timeLine_ member directly. The
// caller appends its own rows to the returned column.
QVBoxLayout* slotFormColumn(QWidget* owner, QLabel*& timeLine, const Therapist& therapist, const DateTime& start,
                            const DateTime& end) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  timeLine = new QLabel(freeSlotTimeLine(therapist, start, end), owner);
  timeLine->setWordWrap(true);
  column->addWidget(timeLine);
  column->addSpacing(24);
  return column;
}

}  // namespace

// Whether a label was passed decides between creating and editing, not whether it has text. The
// form never closes its dialog: it emits answered, and showFreeSlotDialog does the closing.
FreeSlotForm::FreeSlotForm(const Therapist& therapist, const DateTime& start, const DateTime& end,
                           std::optional<QString> initialLabel, QWidget* parent)
    : QWidget(parent) {
  QVBoxLayout* column = slotFormColumn(this, timeLine_, therapist, start, end);
  // Owned by the form and shared with the field, so text() can read the typed text without asking
  // the field. It has to exist before the field's parameters are filled.
  controller_ = new ui::TextController(initialLabel.value_or(QString()), this);
  ui::FormTextFieldParams field;
  field.label = QStringLiteral("Beschriftung (optional)");
  field.controller = controller_;
  field.autofocus = true;
  // On the dialog's teal the field's default colours are barely readable.
  const QColor onDialog = ui::onPrimaryColor(this);
  field.textColor = onDialog;
  field.cursorColor = onDialog;
  field.accentColor = onDialog;
  field_ = new ui::FormTextField(std::move(field), this);
  column->addWidget(field_);
  column->addSpacing(24);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  // An empty optional means cancelled, which differs from a FreeSlotLabel holding an empty text:
  // that one is a confirmed slot without a label.
  cancel.onPressed = [this] { Q_EMIT answered(std::nullopt); };
  cancel_ = new ui::AppButton(ui::ButtonKind::outline, std::move(cancel), this);
  ui::ButtonParams confirm;
  // Tests whether the optional holds a value: an empty string that was passed in still gives
  // "Speichern", nullopt gives "Erstellen".
  confirm.label = initialLabel ? QStringLiteral("Speichern") : QStringLiteral("Erstellen");
  // The text is read at the press, not when the form is built, and is passed on untrimmed.
  confirm.onPressed = [this] { Q_EMIT answered(FreeSlotLabel{text()}); };
  // A filled button in the primary colour vanishes on the dialog's card:
  // the colours of the dialogs' own confirm buttons.
  confirm.backgroundColor = ui::primaryContainerOf(this);
  confirm.foregroundColor = ui::onPrimaryContainerOf(this);
  confirm_ = new ui::AppButton(ui::ButtonKind::filled, std::move(confirm), this);
  row->addWidget(cancel_);
  row->addSpacing(8);
  row->addWidget(confirm_);
  column->addLayout(row);
}

QString FreeSlotForm::text() const { return controller_->text(); }

QCoro::Task<std::optional<FreeSlotLabel>> showFreeSlotDialog(QWidget* context, DateTime start, DateTime end,
                                                             Therapist therapist, std::optional<QString> initialLabel) {
  auto* form = new FreeSlotForm(therapist, start, end, std::move(initialLabel));
  auto answer = std::make_shared<std::optional<FreeSlotLabel>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Freier Termin");
  params.kind = ui::DialogAlertKind::panel;
  // The form brings its own two buttons, so the dialog's standard row is hidden.
  params.hideButtons = true;
  params.body = form;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) co_return std::nullopt;
  // Connected after opening because the dialog is the receiver: the connection ends with it, and a
  // late signal cannot reach a destroyed dialog.
  QObject::connect(form, &FreeSlotForm::answered, dialog.data(), [dialog, answer](std::optional<FreeSlotLabel> a) {
    *answer = std::move(a);
    // The answer is stored first, since closing leads to the finished signal that lets the
    // coroutine read it.
    if (dialog) dialog->closeWith(std::nullopt);
  });
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // Three results are possible: nullopt for cancel or dismissal, an empty label, or the typed one.
  co_return *answer;
}

// ---- the reasons ----

bool isMeetingReason(const QString& reason) {
  // Compared as whole strings and with case: "Urlaub" is fixed, while "Urlaub Team" counts as a
  // meeting. A new fixed reason must be added here with exactly the wording its producer uses, or
  // it will be treated as a meeting's title.
  static const QStringList fixed{QStringLiteral("Noch keine Arbeitszeiten"), QStringLiteral("Urlaub"),
                                 QStringLiteral("Belegt"),           QStringLiteral("Pause"),
                                 QStringLiteral("Fahrzeit"),         QStringLiteral("Keine Arbeitszeit"),
                                 QStringLiteral("Feiertag"),         QStringLiteral("Keine Schicht")};
  return !fixed.contains(reason);
}

QString breakRefusalText(int travelMinutes) {
  // With 0 minutes, or a negative value, the text speaks of the break up to the next grid line;
  // from 1 minute on it also names the travel to and from a home visit.
  if (travelMinutes < 1)
    return QStringLiteral(
        "Nach jedem Termin bleibt bis zur nächsten Rasterlinie eine Pause frei — der Termin passt hier nicht hin.");
  return QStringLiteral(
      "Hier liegt eine Pause oder die An- bzw. Abfahrt eines Hausbesuchs — der Termin passt hier nicht hin.");
}

// ---- the questions ----

QCoro::Task<std::optional<SessionUnitsChoice>> askUnitsChoice(QWidget* context) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Einzel- oder Doppeltermin?");
  params.message = QStringLiteral("Wie lang soll der neue Termin werden?");
  params.kind = ui::DialogAlertKind::message;
  params.confirmLabel = QStringLiteral("Doppeltermin");
  params.extraLabel = QStringLiteral("Einzeltermin");
  params.cancelLabel = QStringLiteral("Abbrechen");
  // The dialog answers with an optional bool, which has no value of its own for a third button, so
  // the extra button raises this flag.
  auto single = std::make_shared<bool>(false);
  params.onExtra = [single] { *single = true; };
  auto asked = ui::showAppDialog(context, std::move(params));
  const std::optional<bool> answer = co_await std::move(asked);
  // The flag is checked before the answer, so "Einzeltermin" wins whatever the dialog reports for
  // its extra button.
  if (*single) co_return SessionUnitsChoice::single;
  // Comparing the optional with true treats both false and an empty answer as no choice.
  if (answer == true) co_return SessionUnitsChoice::double_;
  co_return std::nullopt;
}

QCoro::Task<void> confirmOtherTherapist(QWidget* context, Therapist therapist, std::function<void()> continuation) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Anderer Therapeut");
  params.message = QStringLiteral("Du bist als anderer Therapeut eingeloggt. Möchtest du trotzdem einen Termin für ") +
                   fullName(therapist) + QStringLiteral(" anlegen?");
  params.confirmLabel = QStringLiteral("Ja, erstellen");
  // Returns after the continuation has been called, or straight after the dialog when it was not
  // confirmed.
  co_await confirmThen(context, std::move(params), std::move(continuation));
}

QCoro::Task<void> showMeetingConflictDialog(QWidget* context, Therapist therapist, QString reason, bool moveWording,
                                            MeetingConflictActions actions) {
  // The codes are local to this function: 1 goes on with the appointment, 2 opens the meetings, 0
  // is "Abbrechen". The 0 matches neither check at the end, so it has the same effect as a
  // dismissal that leaves the optional empty.
  auto chosen = std::make_shared<std::optional<int>>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(fullName(therapist) + QStringLiteral(" ist zu dieser Zeit nicht verfügbar (") + reason +
                              QStringLiteral(")."),
                          body);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(16);
  column->addWidget(bodyButton(body,
                               moveWording ? QStringLiteral("Termin trotzdem verschieben")
                                           : QStringLiteral("Termin trotzdem erstellen"), chosen, 1));
  column->addSpacing(8);
  column->addWidget(bodyButton(body, QStringLiteral("Meetings verwalten"), chosen, 2));
  column->addSpacing(8);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(bodyButton(body, QStringLiteral("Abbrechen"), chosen, 0));
  column->addLayout(row);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Meeting");
  params.kind = ui::DialogAlertKind::panel;
  params.hideButtons = true;
  params.body = body;
  // Guards the context across the wait, as confirmThen does; here runPanel replaces that helper
  // because the body has two actions to choose from.
  QPointer<QWidget> guard(context);
  auto shown = runPanel(context, std::move(params), chosen);
  const std::optional<int> answer = co_await std::move(shown);
  if (!guard) co_return;
  // Either action may be left empty by the caller; its button then just closes the dialog.
  if (answer == 1 && actions.proceed) actions.proceed();
  if (answer == 2 && actions.manageMeetings) actions.manageMeetings();
}

QCoro::Task<bool> showMissingWorkingHoursDialog(QWidget* context, Therapist therapist) {
  // Without an id no dialog is shown, and the caller gets the same false as after "Abbrechen".
  if (!therapist.id) co_return false;
  ui::AppDialogParams params;
  params.title = QStringLiteral("Noch keine Arbeitszeiten");
  params.message = QStringLiteral("Für ") + fullName(therapist) +
                   QStringLiteral(" müssen erst Arbeitszeiten angelegt werden, bevor Termine geplant werden können.");
  params.kind = ui::DialogAlertKind::panel;
  params.confirmLabel = QStringLiteral("OK");
  params.cancelLabel = QStringLiteral("Abbrechen");
  // Set just by the confirm button, so every other way of closing leaves it false.
  auto confirmed = std::make_shared<bool>(false);
  params.onConfirm = [confirmed] { *confirmed = true; };
  auto asked = ui::showAppDialog(context, std::move(params));
  co_await std::move(asked);
  co_return *confirmed;
}

// ---- "Keine Arbeitszeit" ----

QCoro::Task<void> confirmOutsideWorkingTime(QWidget* context, Therapist therapist, BlockReason reason,
                                            bool moveWording, std::function<void()> continuation) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Keine Arbeitszeit");
  const QString name = fullName(therapist);
  // Outside working time has a sentence of its own; other kinds put the reason's text in brackets,
  // for example "(Feiertag)". Both end with a space because the question is appended directly.
  QString text = reason.kind == BlockReasonKind::outsideWorkingTime
                     ? name + QStringLiteral(" hat zu dieser Zeit keine Arbeitszeit. ")
                     : name + QStringLiteral(" ist zu dieser Zeit nicht verfügbar (") + reason.text +
                           QStringLiteral("). ");
  text += moveWording ? QStringLiteral("Möchtest du den Termin trotzdem hierher verschieben?")
                      : QStringLiteral("Möchtest du trotzdem einen Termin erstellen?");
  params.message = text;
  params.confirmLabel = moveWording ? QStringLiteral("Trotzdem verschieben") : QStringLiteral("Trotzdem erstellen");
  co_await confirmThen(context, std::move(params), std::move(continuation));
}

// ---- "Neu erstellen" ----

SlotCreateChooser::SlotCreateChooser(const Therapist& therapist, const DateTime& start, const DateTime& end,
                                     QWidget* parent)
    : QWidget(parent) {
  // Fills timeLine_ and returns the column for the buttons. Like the free-slot form, this widget
  // just emits its answer; the closing is done by the slot that showSlotCreateChooserDialog
  // connects.
  QVBoxLayout* column = slotFormColumn(this, timeLine_, therapist, start, end);
  // Used for the three kinds and for "Abbrechen", which passes nullopt. The click slot copies the
  // answer and the pointer, so it does not depend on this local lambda after the constructor
  // returns.
  auto answerButton = [this](const QString& text, std::optional<SlotCreateAction> answer) {
    auto* b = new QPushButton(text, this);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, answer] { Q_EMIT answered(answer); });
    return b;
  };
  patient_ = answerButton(QStringLiteral("Patiententermin"), SlotCreateAction::patientAppointment);
  blocker_ = answerButton(QStringLiteral("Freier Termin"), SlotCreateAction::blocker);
  absence_ = answerButton(QStringLiteral("Abwesenheit"), SlotCreateAction::absence);
  column->addWidget(patient_);
  column->addSpacing(8);
  column->addWidget(blocker_);
  column->addSpacing(8);
  column->addWidget(absence_);
  column->addSpacing(24);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = answerButton(QStringLiteral("Abbrechen"), std::nullopt);
  row->addWidget(cancel_);
  column->addLayout(row);
}

QPushButton* SlotCreateChooser::button(SlotCreateAction action) const {
  // There is no default branch, so a compiler that checks enum switches can point out a new kind
  // that lacks a button. A value outside the three gives nullptr.
  switch (action) {
    case SlotCreateAction::patientAppointment: return patient_;
    case SlotCreateAction::blocker: return blocker_;
    case SlotCreateAction::absence: return absence_;
  }
  return nullptr;
}

QCoro::Task<std::optional<SlotCreateAction>> showSlotCreateChooserDialog(QWidget* context, Therapist therapist,
                                                                         DateTime start, int minutes) {
  // Widened to qint64 before the multiplication, so it cannot overflow an int: 45 minutes become
  // 2700 seconds.
  auto* chooser = new SlotCreateChooser(therapist, start, start.addSeconds(qint64(minutes) * 60));
  auto answer = std::make_shared<std::optional<SlotCreateAction>>();
  // The chooser is its own receiver, so this can be connected before the dialog exists. The dialog
  // is found on the click by walking up the chooser's parents, which requires the chooser to sit
  // inside it by then.
  QObject::connect(chooser, &SlotCreateChooser::answered, chooser, [chooser, answer](std::optional<SlotCreateAction> a) {
    *answer = a;
    closeEnclosingDialog(chooser);
  });
  ui::AppDialogParams params;
  params.title = QStringLiteral("Neu erstellen");
  params.kind = ui::DialogAlertKind::panel;
  params.hideButtons = true;
  params.body = chooser;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) co_return std::nullopt;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // Empty both after "Abbrechen" and after a dismissal; the caller cannot tell them apart.
  co_return *answer;
}

}  // namespace tolvane
