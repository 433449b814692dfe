/*
 * Draws the weekly team meetings as table rows and runs the dialog behind creating and editing
 * one. A tap on a row or on the create button starts a coroutine on the card, which awaits
 * params_.ask for a draft and hands the result to onUpdate or onCreate; the list on screen changes
 * when setMeetings() brings a new one. Inside the dialog a change of weekday, start or end goes
 * through refresh(), which redraws chips and times and reports whether the draft may be saved, so
 * that the confirm button follows.
 */
#include "practice/masterdata/MeetingsCard.h"

#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/TimePicker.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kMeetingsIcon{0xE7EF};  // groups
constexpr ui::IconGlyph kMeetingAddIcon{0xE145};

// Index 0 is Monday, the same count as the meetings' weekday. The table is read with fromLatin1,
// so the names have to stay plain ASCII, which these seven are.
const char* const kWeekdayNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};

// Pads both parts to two digits, so 9:05 becomes "09:05" and every time takes five characters.
QString twoDigitTime(TimeOfDay t) {
  return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QLatin1Char('0')).arg(t.minute, 2, 10, QLatin1Char('0'));
}

// The weekday's short form in a circle of the card's colour.
class WeekdayDot : public QWidget {
 public:
  WeekdayDot(QString text, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), text_(std::move(text)), color_(color) {
    setFixedSize(32, 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
    QFont f = font();
    // A pixel size, as the circle is fixed in pixels too: the two letters keep their proportion to
    // it whatever the font's point size is.
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(contrastingTextColor(color_));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  QColor color_;
};

// "Von" / "Bis": the caption over the time; a click picks another.
class TimeBox : public QFrame {
 public:
  TimeBox(const QString& caption, std::function<void()> onClick, QWidget* parent)
      : QFrame(parent), onClick_(std::move(onClick)) {
    // The style sheet below selects by this name, so the border lands on the box alone; a rule
    // without a selector would also frame the two labels inside.
    setObjectName(QStringLiteral("meeting_time_box"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#meeting_time_box { border: 1px solid rgba(255,255,255,90); border-radius: 10px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    auto* c = new QLabel(caption, this);
    c->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));
    column->addWidget(c);
    value_ = new QLabel(this);
    QFont f = value_->font();
    f = ui::scaledFont(f, 1.3);
    value_->setFont(f);
    value_->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(value_);
  }
  // The label stays a child of the box; the dialog's refresh() writes the time into it.
  QLabel* value() const { return value_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
  QLabel* value_ = nullptr;
};

}  // namespace

// A weekday outside 0 to 6 gives an empty string instead of reading past the table, and the short
// form is then empty as well.
QString meetingWeekdayName(int weekday) {
  return weekday >= 0 && weekday < 7 ? QString::fromLatin1(kWeekdayNames[weekday]) : QString();
}

QString meetingWeekdayShort(int weekday) { return meetingWeekdayName(weekday).left(2); }

QDate nextDateOfWeekday(int weekday, QDate today) {
  // Qt counts Monday as 1, the meetings count it as 0, hence the + 1. The second % 7 lifts a
  // negative difference: Tuesday (1) seen from a Friday (5) gives 1 + 1 - 5 = -3, which becomes 4
  // days ahead. The same weekday gives 0, so today itself.
  const int d = ((weekday + 1 - today.dayOfWeek()) % 7 + 7) % 7;
  return today.addDays(d);
}

QColor contrastingTextColor(const QColor& color) {
  // Undoes the sRGB gamma of one channel (0 to 1), because the luminance weights below hold for
  // linear light, not for the stored values.
  const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double l =
      0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
  // Pure green reaches 0.7152 and gets black text, pure red stays at 0.2126 and gets white.
  return l > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

QList<TherapistMeeting> sortedMeetings(QList<TherapistMeeting> meetings) {
  // Stable, so meetings with the same weekday and start keep the order they came in and rows don't
  // swap places between two rebuilds; the end time plays no part.
  std::stable_sort(meetings.begin(), meetings.end(), [](const TherapistMeeting& a, const TherapistMeeting& b) {
    if (a.weekday != b.weekday) return a.weekday < b.weekday;
    return a.startTime.minutesOfDay() < b.startTime.minutesOfDay();
  });
  return meetings;
}

QString meetingSlotText(const TherapistMeeting& meeting) {
  return twoDigitTime(meeting.startTime) + QStringLiteral("–") + twoDigitTime(meeting.endTime);
}

QString meetingTitleText(const TherapistMeeting& meeting) {
  return meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
}

// The date named is the first one the meeting falls on, which can be today: created on Tuesday
// 16.12.2025 for weekday 1, the text names that very day.
QString meetingCreatedText(int weekday, QDate today) {
  return QStringLiteral("Meeting erstellt — im Kalender ab ") + meetingWeekdayName(weekday) + QStringLiteral(", ") +
         nextDateOfWeekday(weekday, today).toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('.');
}

// ---- the dialog ----------------------------------------------------------------------

MeetingDialogBody::MeetingDialogBody(const std::optional<TherapistMeeting>& meeting, QColor color, PickTime pickTime,
                                     QWidget* parent)
    : QWidget(parent), color_(color), pickTime_(std::move(pickTime)) {
  setObjectName(QStringLiteral("meeting_dialog"));
  // pick() calls pickTime_ without asking whether it is set, so the fallback has to be in place
  // from here on.
  if (!pickTime_)
    pickTime_ = [](QWidget* context, QTime initial) {
      ui::TimePickerParams p;
      p.initial = initial;
      return ui::showAppTimePicker(context, p);
    };
  // Without a meeting the members' defaults stand: Monday, 09:00 to 10:00, an empty title. That
  // draft can be saved at once.
  if (meeting) {
    title_.setText(meeting->title);
    weekday_ = int(meeting->weekday);
    start_ = meeting->startTime;
    end_ = meeting->endTime;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  ui::FormTextFieldParams tp;
  tp.label = QStringLiteral("Titel");
  tp.hint = QStringLiteral("z. B. Team-Besprechung");
  // The field edits title_ itself, so draft() reads the typed text without asking the widget.
  tp.controller = &title_;
  // The dialog stands on the card's dark colour: light text, cursor and line.
  const QColor onDialog = contrastingTextColor(color_);
  tp.textColor = onDialog;
  tp.cursorColor = onDialog;
  tp.accentColor = onDialog;
  column->addWidget(new ui::FormTextField(tp, this));
  auto* caption = new QLabel(QStringLiteral("Wochentag"), this);
  caption->setStyleSheet(QStringLiteral("color: white;"));
  column->addWidget(caption);
  auto* chipBox = new QWidget(this);
  auto* flow = new ui::FlowLayout(4, 4, chipBox);
  for (int day = 0; day < 7; ++day) {
    auto* chip = new QPushButton(meetingWeekdayShort(day), chipBox);
    chip->setObjectName(QStringLiteral("meeting_weekday_") + QString::number(day));
    // A checkable button toggles itself before clicked arrives. setWeekday() then sets all chips
    // again through refresh(), so a second click on the chosen day doesn't leave the week without
    // one.
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    connect(chip, &QPushButton::clicked, this, [this, day] { setWeekday(day); });
    flow->addWidget(chip);
    // The position in chips_ is the weekday; refresh() and weekdayChip() rely on that order.
    chips_ << chip;
  }
  column->addWidget(chipBox);
  auto* times = new QHBoxLayout();
  times->setSpacing(16);
  auto* from = new TimeBox(QStringLiteral("Von"), [this] { ui::launch(pick(false), this); }, this);
  auto* until = new TimeBox(QStringLiteral("Bis"), [this] { ui::launch(pick(true), this); }, this);
  startText_ = from->value();
  endText_ = until->value();
  times->addWidget(from, 1);
  times->addWidget(until, 1);
  column->addLayout(times);
  // The first fill needs the chips and both time labels, so it comes last. onValidityChanged is
  // still unset at this point, which is why showMeetingDialog() applies canSave() once by itself.
  refresh();
}

// Trimming turns a title of blanks alone into an empty one, for which meetingTitleText() shows
// "Meeting".
MeetingDraft MeetingDialogBody::draft() const { return {title_.text().trimmed(), weekday_, start_, end_}; }

void MeetingDialogBody::setWeekday(int weekday) {
  // Clamped so that one chip is always on afterwards: 9 becomes 6, Sunday.
  weekday_ = std::clamp(weekday, 0, 6);
  refresh();
}

// Takes a start behind the end without moving the end: with 11:00 against 10:00, canSave() turns
// false until one of the two is changed.
void MeetingDialogBody::setStart(TimeOfDay t) {
  start_ = t;
  refresh();
}

void MeetingDialogBody::setEnd(TimeOfDay t) {
  end_ = t;
  refresh();
}

QCoro::Task<void> MeetingDialogBody::pick(bool end) {
  // The dialog can be closed while the picker is open, so the coroutine holds a guarded pointer
  // and looks at it before it touches a member again.
  QPointer<MeetingDialogBody> self(this);
  const TimeOfDay now = end ? end_ : start_;
  const std::optional<QTime> chosen = co_await pickTime_(this, QTime(now.hour, now.minute));
  // A picker left without a choice changes nothing.
  if (!self || !chosen) co_return;
  const TimeOfDay t{chosen->hour(), chosen->minute()};
  if (end)
    setEnd(t);
  else
    setStart(t);
}

void MeetingDialogBody::refresh() {
  const QColor text = contrastingTextColor(color_);
  for (int day = 0; day < int(chips_.size()); ++day) {
    QPushButton* chip = chips_[day];
    const bool on = day == weekday_;
    // setChecked() doesn't emit clicked, so this can't lead back into setWeekday().
    chip->setChecked(on);
    // The chosen chip is filled with the card's colour, so its text takes the contrast to that
    // colour; the others are see-through and stay white.
    chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                            "padding: 4px 12px; }")
                                 .arg(color_.name(), text.name())
                           : QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid "
                                            "rgba(255,255,255,90); border-radius: 14px; padding: 4px 12px; }"));
  }
  startText_->setText(twoDigitTime(start_));
  endText_->setText(twoDigitTime(end_));
  // Told on each refresh, also when the answer is the same as before, for example after a change
  // of the weekday; a listener has to bear repeats.
  if (onValidityChanged) onValidityChanged(canSave());
}

QCoro::Task<std::optional<MeetingDraft>> showMeetingDialog(QWidget* context, QColor color,
                                                           std::optional<TherapistMeeting> meeting) {
  const bool creating = !meeting;
  auto* body = new MeetingDialogBody(meeting, color);
  QPointer<MeetingDialogBody> guard(body);
  // Shared between the confirm callback, which the dialog holds, and this coroutine, which reads
  // it after the dialog has finished. It stays empty unless a confirm fills it, and so a cancelled
  // dialog answers with none.
  auto result = std::make_shared<std::optional<MeetingDraft>>();
  ui::AppDialogParams p;
  p.title = creating ? QStringLiteral("Meeting erstellen") : QStringLiteral("Meeting bearbeiten");
  p.kind = ui::DialogAlertKind::panel;
  p.width = 480;
  p.body = body;
  p.confirmLabel = creating ? QStringLiteral("Erstellen") : QStringLiteral("Speichern");
  p.confirmIcon = creating ? kMeetingAddIcon : ui::icons::save;
  if (!creating) p.confirmRole = ui::DialogConfirmRole::save;
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [guard, result] {
    // Asks canSave() once more at the moment of confirming, so a draft with an end not after its
    // start can't become the answer even if the button was reached.
    if (guard && guard->canSave()) *result = guard->draft();
  };
  // Enter would confirm past a switched-off button.
  p.submitOnEnter = false;
  // A null dialog means that none could be opened; the caller gets the same answer as for a
  // cancel.
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) co_return std::nullopt;
  // The confirm stays off while the end is not after the start.
  const auto enable = [dialog](bool valid) {
    // The body keeps this callback, so the dialog is held by a guarded pointer and may be gone
    // when the callback runs.
    if (!dialog) return;
    if (QWidget* confirm = dialog->buttonFor(ui::DialogButtonRole::confirm)) confirm->setEnabled(valid);
  };
  body->onValidityChanged = enable;
  // Sets the button for the values the dialog opens with: a stored meeting from 10:00 to 10:00
  // starts with confirm switched off.
  enable(body->canSave());
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *result;
}

// ---- the card ------------------------------------------------------------------------

MeetingsCard::MeetingsCard(MeetingsCardParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("meetings-card"));
  // editMeeting() and createMeeting() call ask unchecked, so it has to be set before either can
  // run.
  if (!params_.ask) params_.ask = showMeetingDialog;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* listBox = new QWidget(content);
  auto* list = new QVBoxLayout(listBox);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  // rows_ fills this layout and gets a maker for the thin lines, which returns a new frame without
  // a parent on each call.
  rows_.setColumn(list, [] {
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,40); background: rgba(255,255,255,40);"));
    return divider;
  });
  column->addWidget(listBox);

  emptyBox_ = new QWidget(content);
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(0, 8, 0, 8);
  emptyColumn->setSpacing(6);
  auto* icon = new QLabel(ui::iconText(kMeetingsIcon), emptyBox_);
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 32));
  icon->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(icon);
  empty_ = new QLabel(QStringLiteral("Noch keine Meetings"), emptyBox_);
  empty_->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(empty_);
  // The card is glass on the page's dark backdrop.
  for (QLabel* l : {icon, empty_}) {
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
    l->setPalette(palette);
  }
  auto* hint = new QLabel(QStringLiteral("Lege wiederkehrende Team-Meetings an — sie blocken die Arbeitszeiten und "
                                         "erscheinen im Kalender."),
                          emptyBox_);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  QPalette dim = hint->palette();
  QColor dimmed = ui::onPrimaryColor(this);
  // The hint takes the same colour at 70 percent, so it steps back behind the line above it.
  dimmed.setAlphaF(0.7);
  dim.setColor(QPalette::WindowText, dimmed);
  hint->setPalette(dim);
  emptyColumn->addWidget(hint);
  column->addWidget(emptyBox_);

  ui::ButtonParams b;
  b.label = QStringLiteral("Meeting erstellen");
  b.icon = kMeetingAddIcon;
  b.onPressed = [this] { ui::launch(createMeeting(), this); };
  create_ = ui::makeOutlineButton(b, content);
  create_->setObjectName(QStringLiteral("meeting_create"));
  column->addWidget(create_, 0, Qt::AlignLeft);

  ui::AppCardParams cp;
  cp.title = QStringLiteral("Meetings");
  cp.subtitle = QStringLiteral("Wiederkehrend – nicht verfügbar, im Kalender sichtbar");
  cp.titleIcon = kMeetingsIcon;
  cp.padding = QMargins(16, 12, 16, 16);
  auto* card = new ui::AppCard(std::move(cp), content, nullptr, this);
  card->setObjectName(QStringLiteral("master-data-card"));
  card->setAccessibleName(QStringLiteral("Meetings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  // Fills rows and empty state from the parameters; it needs emptyBox_ and the layout given to
  // rows_, so it stands at the end.
  rebuild();
}

// Replaces the whole list. A dialog that is open meanwhile goes on with its own copy of the
// meeting.
void MeetingsCard::setMeetings(QList<TherapistMeeting> meetings) {
  params_.meetings = std::move(meetings);
  rebuild();
}

// The meeting is taken by value, as the coroutine outlives the tap: a rebuild during the dialog
// can delete the row and the lambda that held it.
QCoro::Task<void> MeetingsCard::editMeeting(TherapistMeeting meeting) {
  QPointer<MeetingsCard> self(this);
  const std::optional<MeetingDraft> draft = co_await params_.ask(this, params_.color, meeting);
  if (!self || !draft) co_return;
  // Starts from the full meeting so that its id and whatever else the dialog doesn't show are
  // carried on; the four values of the draft replace the old ones.
  TherapistMeeting edited = meeting;
  edited.title = draft->title;
  edited.weekday = draft->weekday;
  edited.startTime = draft->start;
  edited.endTime = draft->end;
  // The edited meeting is handed on as not deleted, whatever flag it came with.
  edited.deleted = false;
  // The row isn't touched here: it shows the old values until setMeetings() brings the changed
  // list.
  if (params_.onUpdate) params_.onUpdate(edited);
}

QCoro::Task<void> MeetingsCard::createMeeting() {
  QPointer<MeetingsCard> self(this);
  const std::optional<MeetingDraft> draft = co_await params_.ask(this, params_.color, std::nullopt);
  // A cancelled dialog or a card that is gone ends here, before params_ is read again.
  if (!self || !draft) co_return;
  if (params_.onCreate) params_.onCreate(*draft);
}

void MeetingsCard::rebuild() {
  // The rows are made anew each time rather than matched with the old ones, so pointers taken from
  // rows() don't hold past a rebuild.
  rows_.clear();
  const QList<TherapistMeeting> shown = sortedMeetings(params_.meetings);
  emptyBox_->setVisible(shown.isEmpty());
  for (const TherapistMeeting& m : shown) {
    ui::ListTableRowParams p;
    ui::ListTableCell dot;
    dot.child = new WeekdayDot(meetingWeekdayShort(int(m.weekday)), params_.color);
    // Wider than the dot's 32 pixels, which leaves a gap of 12 before the title.
    dot.fixedWidth = 44;
    dot.flex = 0;
    ui::ListTableCell title;
    title.text = meetingTitleText(m);
    title.flex = 2;
    ui::ListTableCell slot;
    slot.text = meetingSlotText(m);
    // Wide enough for "00:00–00:00": the title gives way, never the times.
    slot.fixedWidth = 92;
    slot.flex = 0;
    ui::ListTableCell remove;
    remove.deleteButton = true;
    remove.tooltip = QStringLiteral("Meeting löschen");
    // Holds a copy of the meeting, as `shown` ends with this method and the button lives on.
    // Nothing is asked before onDelete is called.
    remove.onPressed = [this, m] {
      if (params_.onDelete) params_.onDelete(m);
    };
    p.cells << dot << title << slot << remove;
    p.onTap = [this, m] { ui::launch(editMeeting(m), this); };
    p.outerPadding = 8;
    p.innerPadding = 8;
    // Names the row by the meeting's id, "meeting_7" for id 7; a meeting without an id gives
    // "meeting_null", so several of those share one name.
    rows_.add(std::move(p), QStringLiteral("meeting_") + (m.id ? QString::number(*m.id) : QStringLiteral("null")));
  }
}

}  // namespace tolvane::practice
