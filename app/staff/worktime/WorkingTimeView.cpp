/*
 * Shows one person's month as cards, banner and day table, and lets a day be edited in a dialog.
 * WorkingTimeView rebuilds its whole content from the view model's state whenever that signals a
 * change or the width crosses into another band. A tap on an editable row runs
 * openWorkingTimeDayEditor, which waits for the dialog and hands the result back to the view
 * model. WorkingTimeDayEditor keeps its own draft and rebuilds its controls after each choice.
 * Since a rebuild replaces the control that was tapped, such changes are put off until its handler
 * has returned.
 */
#include "staff/worktime/WorkingTimeView.h"

#include "staff/StaffWidgets.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TimePicker.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::staff {

namespace {

constexpr ui::IconGlyph kPrevIcon{0xE5CB};
constexpr ui::IconGlyph kNextIcon{0xE5CC};
constexpr ui::IconGlyph kEditIcon{0xE3C9};
const QColor kTeal(0x008EA8);
const QColor kGreen(0x318843);
const QColor kInk(0x1F, 0x29, 0x37);
const QColor kMuted(0x6B, 0x72, 0x80);

// Plain division without wrapping: 450 gives 7 and 30, and 1440 stays 24 and 0. No minute stays no
// time.
std::optional<TimeOfDay> timeOf(const std::optional<int>& m) {
  return m ? std::optional<TimeOfDay>(TimeOfDay{*m / 60, *m % 60}) : std::nullopt;
}

// A table row that opens the editor on a click.
class ClickRow : public QWidget {
 public:
  // An empty callback makes a plain row: no hand cursor, and clicks do nothing. Read-only tables
  // rely on this.
  explicit ClickRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release and only inside the row, so a press can be called off by dragging away before
  // letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// A text of the day editor in the dialog's on-primary ink.
QLabel* editorText(const QString& text, int px, int weight, double opacity, Qt::Alignment align, QWidget* context) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ui::withOpacity(ui::onPrimaryColor(context), opacity));
  l->setPalette(pal);
  l->setAlignment(align);
  l->setWordWrap(true);
  return l;
}

// The tappable box of a time field: 56 high, the time as "HH:mm" in large
// figures, or a faded "--:--" while none is set.
class TimeValueBox : public QWidget {
 public:
  // The time is read once, here. The box has no setter; a new time appears because the editor
  // rebuilds and makes a new box.
  TimeValueBox(std::optional<TimeOfDay> time, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setFixedHeight(56);
    setMinimumWidth(120);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    auto* value = editorText(time ? clockText(*time) : QStringLiteral("--:--"), 24, QFont::Medium, time ? 1.0 : 0.5,
                             Qt::AlignLeft | Qt::AlignVCenter, this);
    value->setWordWrap(false);
    value->setObjectName(QStringLiteral("timeValue"));
    // Lets clicks on the figures go to the box itself, whose release handler does the work.
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(value);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::withOpacity(ui::onPrimaryColor(this), 0.45), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 px pen, so the outline is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// A pause chip on the dialog's ground: filled in the on-primary ink while
// selected, outlined otherwise.
class PauseChip : public QWidget {
 public:
  PauseChip(QString label, bool selected, std::function<void()> onTap)
      : label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("pauseChip"));
    // The label is painted and not a child widget, so without this name a screen reader would have
    // nothing to read.
    setAccessibleName(label_);
    setCursor(Qt::PointingHandCursor);
  }
  bool selected() const { return selected_; }
  QSize sizeHint() const override {
    // Measured with the same font that paintEvent draws with, since the selected chip is heavier
    // and needs more room. The text gets 24 px of padding in all, and short labels still get 52
    // px.
    return {std::max(52, QFontMetrics(chipFont()).horizontalAdvance(label_) + 24), 34};
  }
  // Keeps a layout from squeezing the chip below the width of its label.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ui::onPrimaryColor(this);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(selected_ ? ink : ui::withOpacity(ink, 0.45), 1.5));
    p.setBrush(selected_ ? QBrush(ink) : Qt::NoBrush);
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(chipFont());
    p.setPen(selected_ ? ui::primaryColor(this) : ink);
    p.drawText(rect(), Qt::AlignCenter, label_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  QFont chipFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(selected_ ? QFont::Medium : QFont::Normal);
    return f;
  }
  QString label_;
  bool selected_;
  std::function<void()> onTap_;
};

constexpr ui::IconGlyph kWorkIcon{0xE943};
constexpr ui::IconGlyph kOffIcon{0xE615};
constexpr ui::IconGlyph kVacationIcon{0xEB3E};
constexpr ui::IconGlyph kSicknessIcon{0xF220};
constexpr ui::IconGlyph kAppointmentsIcon{0xE614};
constexpr ui::IconGlyph kResetIcon{0xF053};

}  // namespace

// ---- the bar

WorkingTimeDayBar::WorkingTimeDayBar(const WorkingTimeDay& day, QColor accent, QWidget* parent)
    : QWidget(parent), day_(day), accent_(accent) {
  setFixedHeight(10);
  setMinimumWidth(60);
}

// Places the day on a track from 07:00 (minute 420) to 19:00, 720 minutes long, and returns the
// left edge and the width. At 240 px, 08:00 to 16:30 gives 60 / 720 · 240 = 20 and 570 / 720 · 240
// = 190, so the bar starts at 20 and is 170 wide. Minutes outside the track are cut to its ends.
std::optional<std::pair<double, double>> WorkingTimeDayBar::barSpan(const WorkingTimeDay& day, double width) {
  // A provisional day without a start has no times of its own yet, so the bar shows the
  // appointments so far. Both ends switch together: a start from one source and an end from the
  // other would draw a span that nobody worked.
  const bool fromAppointments = day.isProvisional && !day.isManual && !day.startMinute;
  const std::optional<int> start = fromAppointments ? day.appointmentSpanStart : day.startMinute;
  const std::optional<int> end = fromAppointments ? day.appointmentSpanEnd : day.endMinute;
  if (!start || !end) return std::nullopt;
  const double left = std::clamp((*start - 420) / 720.0, 0.0, 1.0) * width;
  const double right = std::clamp((*end - 420) / 720.0, 0.0, 1.0) * width;
  // At least 2 px wide, so a very short day can still be seen. The width passed in must be 2 or
  // more, as std::clamp needs its lower bound not above the upper one; the bar's own minimum of 60
  // keeps to that.
  return std::make_pair(left, std::clamp(right - left, 2.0, width));
}

void WorkingTimeDayBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, so the 1 px outline falls inside the widget.
  const QRectF track(0.5, 0.5, width() - 1.0, height() - 1.0);
  QColor tint = accent_;
  tint.setAlphaF(0.16);
  p.setPen(QPen(tint.darker(110), 1));
  p.setBrush(tint);
  p.drawRoundedRect(track, 5, 5);
  const auto span = barSpan(day_, width());
  if (!span) return;
  QColor fill = accent_;
  // A paler fill marks times that may still change today. A day entered by hand is final and gets
  // the full colour.
  if (day_.isProvisional && !day_.isManual) fill.setAlphaF(0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(span->first, 0, span->second, height()), 5, 5);
}

// ---- the day editor

QString workingTimeOriginDescription(const WorkingTimeDay& d) {
  if (d.isManual) return QStringLiteral("Von Hand erfasst");
  if (d.isProvisional) return QStringLiteral("Vorläufig, es können noch Termine kommen");
  if (d.source == WorkingTimeSource::appointments) {
    if (const auto u = unlockDescription(d)) return QStringLiteral("Automatisch erfasst, ") + *u;
    return QStringLiteral("Automatisch aus Terminen erfasst");
  }
  if (d.source == WorkingTimeSource::none) return QStringLiteral("Noch nicht erfasst");
  return label(d.source);
}

// The draft starts from the day as it is shown, so opening the editor and saving without a change
// as work stores the computed times as an entry.
WorkingTimeDayEditor::WorkingTimeDayEditor(WorkingTimeDay day, WorkingTimeKind kind, std::optional<QString> note,
                                           QWidget* parent)
    : QWidget(parent), day_(std::move(day)), kind_(kind), note_(note.value_or(QString())) {
  setObjectName(QStringLiteral("workingTimeDayEditor"));
  start_ = timeOf(day_.startMinute);
  end_ = timeOf(day_.endMinute);
  break_ = day_.breakMinutes;
  // An absence opens as a part of the day only if its times differ from the plan. With 08:00 to
  // 16:00 planned, a vacation from 08:00 to 12:00 opens with its time fields, while one from 08:00
  // to 16:00, or one without a start, opens as all day. For work the flag is preset to true, so
  // switching to an absence begins with the whole day.
  allDay_ = kind_ == WorkingTimeKind::work ||
            !(day_.startMinute && (day_.startMinute != day_.plannedStartMinute || day_.endMinute != day_.plannedEndMinute));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// The one test for whether the times count. The fields, the validity check and the result all ask
// it, so hidden times can neither block saving nor be stored.
bool WorkingTimeDayEditor::timesEditable() const {
  return kind_ == WorkingTimeKind::work ||
         ((kind_ == WorkingTimeKind::vacation || kind_ == WorkingTimeKind::sickness) && !allDay_);
}

bool WorkingTimeDayEditor::timesInvalid() const {
  // Equal times are invalid too, and a span cannot cross midnight: 22:00 to 06:00 is 1320 against
  // 360. A missing start or end is not an error here.
  return timesEditable() && start_ && end_ && start_->minutesOfDay() >= end_->minutesOfDay();
}

int WorkingTimeDayEditor::previewMinutes() const {
  const bool absence = kind_ == WorkingTimeKind::vacation || kind_ == WorkingTimeKind::sickness;
  // A whole day of absence counts with the planned minutes, whatever times are still held in the
  // draft.
  if (absence && allDay_) return day_.plannedMinutes;
  if (!start_ || !end_ || timesInvalid()) return 0;
  const int span = end_->minutesOfDay() - start_->minutesOfDay();
  // An absence for part of the day counts its full span; the pause is taken off for work alone.
  if (absence) return span;
  // 08:00 to 16:30 is 510 minutes, less a pause of 30 gives 480. A pause longer than the span,
  // such as 60 minutes on 08:00 to 08:30, gives 0 and not −30.
  if (kind_ == WorkingTimeKind::work) return std::clamp(span - break_, 0, 1440);
  return 0;
}

QString WorkingTimeDayEditor::bottomLine() const {
  // Shown under the same condition that makes result() return nothing, so the line explains why
  // saving leaves the dialog open.
  if (timesInvalid()) return QStringLiteral("Ende liegt vor dem Beginn");
  return QStringLiteral("Arbeitszeit ") + formatMinutesAsHours(previewMinutes()) + QStringLiteral(" Std.");
}

QStringList WorkingTimeDayEditor::breakChipLabels() const {
  QStringList out;
  for (int m : {0, 15, 30, 45, 60}) out << (m == 0 ? QStringLiteral("Keine") : QString::number(m) + QStringLiteral(" Min."));
  // A pause outside the fixed choices, say 20 minutes, gets a sixth chip at the end, so the
  // current value can be seen. rebuild() pairs these labels with its own list of values by
  // position, so both lists and their order must change together.
  if (!QList<int>{0, 15, 30, 45, 60}.contains(break_)) out << QString::number(break_) + QStringLiteral(" Min.");
  return out;
}

// Empty while the times are invalid. The reset flag is not set here; the dialog's extra button
// makes that result itself.
std::optional<WorkingTimeDayEditResult> WorkingTimeDayEditor::result() const {
  if (timesInvalid()) return std::nullopt;
  WorkingTimeDayEditResult r;
  r.kind = kind_;
  // Start and end stay empty for a day off and for a whole day of absence, even though the draft
  // still holds times from before the switch.
  if (timesEditable()) {
    r.start = start_;
    r.end = end_;
  }
  // The pause goes in for work only, but the note goes in for each kind, also where its field is
  // not shown.
  r.breakMinutes = kind_ == WorkingTimeKind::work ? break_ : 0;
  r.note = note_;
  return r;
}

// Touches nothing but the kind. Times, pause and note stay in the draft, so going from work to
// vacation and back brings them up again.
void WorkingTimeDayEditor::setKind(WorkingTimeKind kind) {
  kind_ = kind;
  rebuild();
}
void WorkingTimeDayEditor::setAllDay(bool allDay) {
  allDay_ = allDay;
  rebuild();
}
void WorkingTimeDayEditor::setStart(std::optional<TimeOfDay> t) {
  start_ = t;
  rebuild();
}
void WorkingTimeDayEditor::setEnd(std::optional<TimeOfDay> t) {
  end_ = t;
  rebuild();
}
void WorkingTimeDayEditor::setBreak(int minutes) {
  break_ = minutes;
  rebuild();
}
void WorkingTimeDayEditor::takeAppointmentSpan() {
  // Both ends or neither: with one missing, the draft would mix an appointment time with one
  // chosen earlier. The pause is left as it was.
  if (!day_.appointmentSpanStart || !day_.appointmentSpanEnd) return;
  start_ = timeOf(day_.appointmentSpanStart);
  end_ = timeOf(day_.appointmentSpanEnd);
  rebuild();
}

// Waits for the picker and then stores the time through the setter, which rebuilds the editor.
QCoro::Task<void> WorkingTimeDayEditor::pickTime(bool start) {
  QPointer<WorkingTimeDayEditor> self(this);
  const std::optional<TimeOfDay> current = start ? start_ : end_;
  const std::optional<TimeOfDay> t =
      co_await pickTimeOfDay(this, current ? QTime(current->hour, current->minute) : (start ? QTime(8, 0) : QTime(17, 0)));
  // The editor can be destroyed while the picker is open, so the guard is checked before any
  // member is used again. Without a chosen time the draft stays as it was.
  if (!self || !t) co_return;
  if (start)
    self->setStart(*t);
  else
    self->setEnd(*t);
}

// Makes all controls anew from the draft. There is no partial update, so whatever a control should
// show has to be in a member before this runs.
void WorkingTimeDayEditor::rebuild() {
  QPointer<WorkingTimeDayEditor> self(this);
  QVBoxLayout* c = freshBody(this, content_, 0);
  // Runs the change from the event loop, after the handler of the tapped control has returned;
  // done at once, it would replace a control whose code is still running. The editor is the
  // timer's context and is checked again inside, so nothing runs once it is gone. Callbacks copy
  // this helper, as it is local to rebuild().
  const auto later = [self](std::function<void(WorkingTimeDayEditor&)> change) {
    // The change rebuilds the body that holds the control that asked for it.
    if (self) QTimer::singleShot(0, self, [self, change = std::move(change)] {
        if (self) change(*self);
      });
  };
  // How the day's value came about.
  auto* origin = editorText(workingTimeOriginDescription(day_), 13, QFont::Normal, 0.78, Qt::AlignHCenter, this);
  origin->setObjectName(QStringLiteral("originLine"));
  c->addWidget(origin);
  c->addSpacing(16);

  const QList<WorkingTimeKind> kinds{WorkingTimeKind::work, WorkingTimeKind::off, WorkingTimeKind::vacation,
                                     WorkingTimeKind::sickness};
  // Paired with the kinds by position, so a kind added or moved above needs the same change here.
  const QList<ui::IconGlyph> kindIcons{kWorkIcon, kOffIcon, kVacationIcon, kSicknessIcon};
  QList<ui::SegmentOption> options;
  for (qsizetype i = 0; i < kinds.size(); ++i) options << ui::SegmentOption{label(kinds[i]), kindIcons[i]};
  auto* segments = new ui::SegmentedChoice(options, int(kinds.indexOf(kind_)), [later, kinds](int i) {
    // The index is turned into a kind before the delay, so the put-off change carries the value
    // itself.
    later([k = kinds.value(i)](WorkingTimeDayEditor& e) { e.setKind(k); });
  }, false, true);
  segments->setObjectName(QStringLiteral("kind"));
  c->addWidget(segments);
  c->addSpacing(16);

  const bool absence = kind_ == WorkingTimeKind::vacation || kind_ == WorkingTimeKind::sickness;
  if (absence) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(editorText(QStringLiteral("Ganztägig"), 14, QFont::Normal, 1.0, Qt::AlignLeft | Qt::AlignVCenter, this), 1);
    row->addWidget(new ui::AppSwitch(allDay_, [later](bool on) {
      later([on](WorkingTimeDayEditor& e) { e.setAllDay(on); });
    }));
    c->addLayout(row);
    c->addSpacing(8);
  }
  // Only work offers to take over the appointments' span, and only when both of its ends are
  // known, because the text below reads them without a check.
  if (kind_ == WorkingTimeKind::work && day_.appointmentSpanStart && day_.appointmentSpanEnd) {
    auto* hint = new RoundedPanel(ui::withOpacity(ui::onPrimaryColor(this), 0.12), 12);
    hint->setObjectName(QStringLiteral("appointmentsHint"));
    auto* hl = new QHBoxLayout(hint);
    hl->setContentsMargins(12, 8, 8, 8);
    hl->setSpacing(0);
    hl->addWidget(new ui::AppIcon(kAppointmentsIcon, 18, ui::onPrimaryColor(this)), 0, Qt::AlignVCenter);
    hl->addSpacing(10);
    hl->addWidget(editorText(QStringLiteral("Termine an diesem Tag: ") + clockText(*day_.appointmentSpanStart) +
                                 QStringLiteral(" – ") + clockText(*day_.appointmentSpanEnd),
                             13, QFont::Normal, 1.0, Qt::AlignLeft | Qt::AlignVCenter, this),
                  1);
    hl->addWidget(compactButton(ui::ButtonKind::textLink, QStringLiteral("Übernehmen"), std::nullopt, [later] {
      later([](WorkingTimeDayEditor& e) { e.takeAppointmentSpan(); });
    }, QStringLiteral("takeSpan")));
    c->addWidget(hint);
    c->addSpacing(16);
  }
  if (timesEditable()) {
    // Captures by reference because it is called only while rebuild() runs. The box's callback
    // outlives that and therefore copies the guard and the flag.
    const auto field = [&](bool start) {
      auto* column = new QWidget;
      auto* cl = new QVBoxLayout(column);
      cl->setContentsMargins(0, 0, 0, 0);
      cl->setSpacing(6);
      const QString name = start ? QStringLiteral("Beginn") : QStringLiteral("Ende");
      cl->addWidget(editorText(name, 12, QFont::Normal, 0.78, Qt::AlignLeft, this));
      auto* box = new TimeValueBox(start ? start_ : end_, [self, start] {
        // The picker is a coroutine, so the click handler returns while it is still open.
        if (self) ui::launch(self->pickTime(start), self);
      });
      box->setObjectName(start ? QStringLiteral("startField") : QStringLiteral("endField"));
      box->setAccessibleName(name);
      cl->addWidget(box);
      return column;
    };
    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(0);
    times->addWidget(field(true), 1, Qt::AlignBottom);
    auto* arrow = new QWidget;
    auto* al = new QVBoxLayout(arrow);
    // The 16 px below lift the arrow to about the middle of the 56 px boxes, as the whole row is
    // aligned at the bottom.
    al->setContentsMargins(8, 0, 8, 16);
    al->addStretch(1);
    al->addWidget(new ui::AppIcon(ui::icons::arrowForward, 20, ui::withOpacity(ui::onPrimaryColor(this), 0.78)));
    times->addWidget(arrow, 0, Qt::AlignBottom);
    times->addWidget(field(false), 1, Qt::AlignBottom);
    c->addLayout(times);
    if (kind_ == WorkingTimeKind::work) {
      c->addSpacing(16);
      c->addWidget(editorText(QStringLiteral("Pause"), 12, QFont::Normal, 0.78, Qt::AlignLeft, this));
      c->addSpacing(6);
      auto* chips = new QWidget;
      chips->setObjectName(QStringLiteral("pauseChips"));
      QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
      // The chips wrap on a narrow dialog, so the height they need depends on the width they get.
      sp.setHeightForWidth(true);
      chips->setSizePolicy(sp);
      auto* flow = new ui::FlowLayout(6, 6, chips);
      const QStringList labels = breakChipLabels();
      const QList<int> values{0, 15, 30, 45, 60};
      for (qsizetype i = 0; i < labels.size(); ++i) {
        // Anything past the fixed values is the unusual pause. Its chip shows break_ itself, so it
        // is selected and needs no callback. With 20 minutes set, a tap on 30 rebuilds the row
        // with the five fixed chips alone.
        const bool extra = i >= values.size();
        const int v = extra ? break_ : values[i];
        flow->addWidget(new PauseChip(labels[i], v == break_, extra ? std::function<void()>() : [later, v] {
          later([v](WorkingTimeDayEditor& e) { e.setBreak(v); });
        }));
      }
      c->addWidget(chips);
      c->addSpacing(16);
      ui::FormTextFieldParams np;
      np.label = QStringLiteral("Notiz (optional)");
      // Each rebuild makes a new field, so the typed text has to come back from the draft.
      np.initialText = note_;
      np.textColor = ui::onPrimaryColor(this);
      // Stores the text without a rebuild, which would replace the field under the typing cursor
      // with every letter.
      np.onChanged = [self](const QString& t) {
        if (self) self->note_ = t;
      };
      c->addWidget(new ui::FormTextField(np));
    }
  } else {
    // Reached for a day off and for a whole day of absence, where there are no times to enter and
    // a short explanation takes their place.
    ui::IconGlyph icon = kOffIcon;
    QString title, text;
    if (kind_ == WorkingTimeKind::off) {
      title = QStringLiteral("Kein Arbeitstag");
      text = QStringLiteral("Für diesen Tag werden keine Stunden erfasst.");
    } else {
      icon = kind_ == WorkingTimeKind::vacation ? kVacationIcon : kSicknessIcon;
      title = kind_ == WorkingTimeKind::vacation ? QStringLiteral("Urlaubstag") : QStringLiteral("Krankheitstag");
      text = QStringLiteral("Zählt mit den geplanten Stunden laut Arbeitszeiten.");
      // Says beforehand why the line at the bottom reads 0:00: a whole day of absence takes the
      // planned minutes, and here there are none.
      if (day_.plannedMinutes == 0)
        text += QStringLiteral(" An diesem Tag ist keine Arbeitszeit hinterlegt, er zählt mit 0 Stunden.");
    }
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("absenceKindPanel"));
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 16, 0, 16);
    pl->setSpacing(0);
    auto* glyph = new ui::AppIcon(icon, 34, ui::withOpacity(ui::onPrimaryColor(this), 0.70));
    glyph->setObjectName(QStringLiteral("absenceKindIcon"));
    pl->addWidget(glyph, 0, Qt::AlignHCenter);
    pl->addSpacing(8);
    pl->addWidget(editorText(title, 15, QFont::Medium, 1.0, Qt::AlignHCenter, this));
    pl->addSpacing(2);
    pl->addWidget(editorText(text, 14, QFont::Normal, 0.78, Qt::AlignHCenter, this));
    c->addWidget(panel);
  }
  c->addSpacing(16);
  // Worked out anew with each rebuild, so it follows every change of kind, times and pause.
  auto* bottom = editorText(bottomLine(), 18, QFont::DemiBold, 1.0, Qt::AlignHCenter, this);
  bottom->setObjectName(QStringLiteral("bottomLine"));
  c->addWidget(bottom);
}

// Opens the editor, waits until the dialog is finished and then saves or resets. The day is taken
// by value because the coroutine outlives the row that was tapped.
QCoro::Task<void> openWorkingTimeDayEditor(QWidget* context, QPointer<WorkingTimeViewModel> viewModel, WorkingTimeDay day) {
  // Asked again at the tap, since the right to edit may have ended after the row was drawn, for
  // example by submitting the month.
  if (!viewModel || !viewModel->canEdit()) co_return;
  // The iterator is used only up to the making of the editor, before the first wait; after that
  // the state may have changed.
  const auto entry = viewModel->state().entriesByDay.find(day.date);
  const bool hasEntry = entry != viewModel->state().entriesByDay.end();
  // A day without an entry opens as work with its computed times. The stored kind is needed
  // because the day alone does not carry it here.
  auto* editor = new WorkingTimeDayEditor(day, hasEntry ? workingTimeKindFromStored(entry->kind) : WorkingTimeKind::work,
                                          hasEntry ? entry->note : std::nullopt);
  QPointer<WorkingTimeDayEditor> guard(editor);
  // Shared between this coroutine and the button callbacks. It stays empty unless saving or
  // resetting fills it, which is how cancelling is told apart below.
  auto result = std::make_shared<std::optional<WorkingTimeDayEditResult>>();
  // The callbacks are built before the dialog exists, so they hold this shared slot, which is
  // filled once the dialog is open.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  ui::AppDialogParams p;
  p.title = QLocale(QLocale::German).toString(day.date, QStringLiteral("dddd, dd.MM.yyyy"));
  p.kind = ui::DialogAlertKind::panel;
  p.body = editor;
  p.width = 540;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmIcon = ui::icons::save;
  p.confirmRole = ui::DialogConfirmRole::save;
  // The buttons must not close the dialog themselves: saving with invalid times has to leave it
  // open with the draft kept.
  p.closeOnAction = false;
  p.onConfirm = [guard, result, dialog] {
    if (!guard || !*dialog) return;
    const auto r = guard->result();
    if (!r) return;  // the times are invalid: the dialog stays
    *result = r;
    (*dialog)->closeWith(true);
  };
  p.onCancel = [dialog] {
    if (*dialog) (*dialog)->closeWith(false);
  };
  // Resetting makes sense only where an entry replaces the computed day, so without one the button
  // is left out.
  if (hasEntry) {
    p.extraLabel = QStringLiteral("Zurücksetzen");
    p.extraIcon = kResetIcon;
    p.onExtra = [result, dialog] {
      WorkingTimeDayEditResult r;
      r.reset = true;
      *result = r;
      if (*dialog) (*dialog)->closeWith(true);
    };
  }
  *dialog = ui::AppDialog::open(context, std::move(p));
  QPointer<ui::AppDialog> shown = *dialog;
  if (!shown) co_return;
  shown->setObjectName(QStringLiteral("working_time_day_editor"));
  // The coroutine rests here while the user edits. The view model may be gone afterwards, hence
  // the second check.
  co_await qCoro(shown.data(), &ui::AppDialog::finished);
  if (!viewModel || !*result) co_return;
  const WorkingTimeDayEditResult r = **result;
  // A reset carries no usable times or kind, so it must be told apart before anything is saved.
  if (r.reset)
    co_await viewModel->restoreComputed(day.date);
  else
    co_await viewModel->saveEntry(day.date, r.kind, r.start, r.end, r.breakMinutes, r.note);
}

// ---- the view

WorkingTimeView::WorkingTimeView(WorkingTimeViewModel* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("workingTimeView"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (viewModel) {
    // Connected before start(), so a change signalled during the start is not missed. The call to
    // render() at the end draws the state as it is by then.
    connect(viewModel, &WorkingTimeViewModel::changed, this, [this] { render(); });
    // A page that was set earlier is kept; this view steps in only when there is none.
    if (!viewModel->page()) viewModel->setContext(this);
    viewModel->start();
  }
  render();
}

void WorkingTimeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Dragging the window's edge sends many resize events. Rebuilding only when the band changes
  // keeps the table from being made anew for each of them.
  if (widthBand(width()) != band_) render();
}

namespace {

// The month's title between its arrows, and the timesheet's menu where it is
// offered.
QWidget* monthRow(WorkingTimeViewModel* model, const WorkingTimeState& s, int band) {
  // The raw pointer serves this call alone. The buttons outlive it and use the guarded copy.
  QPointer<WorkingTimeViewModel> viewModel = model;
  auto* prev = compactButton(ui::ButtonKind::icon, QString(), kPrevIcon, [viewModel] {
    // Put off because a new month can signal a change, which renders the view again and replaces
    // this very button while its click is still being handled.
    if (viewModel) QTimer::singleShot(0, viewModel, [viewModel] {
        if (viewModel) viewModel->changeMonth(-1);
      });
  }, QStringLiteral("previousMonth"));
  prev->setToolTip(QStringLiteral("Vormonat"));
  auto* next = compactButton(ui::ButtonKind::icon, QString(), kNextIcon, [viewModel] {
    if (viewModel) QTimer::singleShot(0, viewModel, [viewModel] {
        if (viewModel) viewModel->changeMonth(1);
      });
  }, QStringLiteral("nextMonth"));
  next->setToolTip(QStringLiteral("Nächster Monat"));
  auto* title = new ui::TitleText(germanMonthTitle(s.month));
  title->setObjectName(QStringLiteral("monthTitle"));
  QWidget* monthRow = staffRow({prev, title, next});
  if (model->offersTimesheet()) {
    const auto run = [viewModel](bool print) {
      if (!viewModel) return;
      if (print)
        ui::launch(viewModel->printTimesheet(), viewModel);
      else
        ui::launch(viewModel->saveTimesheet(), viewModel);
    };
    ui::ShareMenu menu(QStringLiteral("Stundenzettel"),
                       {ui::ShareMenuAction::download([run] { run(false); }),
                        ui::ShareMenuAction::print([run] { run(true); }, QStringLiteral("Stundenzettel ausdrucken"))});
    QWidget* share = ui::makeShareMenuButton(std::move(menu), band == 0);
    share->setObjectName(QStringLiteral("timesheetMenu"));
    // The cast relies on staffRow laying out with a QHBoxLayout. The stretch pushes the menu to
    // the right edge, away from the arrows.
    auto* rowLayout = static_cast<QHBoxLayout*>(monthRow->layout());
    rowLayout->addStretch(1);
    rowLayout->addWidget(share);
  }
  return monthRow;
}

// The summary cards: four in a row from 1000 wide, else two per row.
QWidget* summaryCards(QWidget* view, const WorkingTimeState& s, const QDate& today, int band) {
  const WorkingTimeMonthTotals totals = workingTimeMonthTotals(s.days, today);
  const auto days = [](int n) { return n == 1 ? QStringLiteral("Tag") : QStringLiteral("Tage"); };
  // Averages over days with worked minutes, not over calendar days: 930 minutes on 2 days give
  // 465, shown as 7:45. Fractions of a minute are cut off, and a month without workdays gives 0
  // instead of dividing by zero.
  const int average = totals.workdays > 0 ? totals.workedMinutes / totals.workdays : 0;
  // The first title keeps just the month's name, the part before the space, so March 2025 reads
  // "Summe März".
  const QList<std::tuple<QString, QString, QString>> cards{
      {QStringLiteral("Summe ") + germanMonthTitle(s.month).section(QLatin1Char(' '), 0, 0),
       formatMinutesAsHours(totals.workedMinutes), QStringLiteral("Std.")},
      {QStringLiteral("Arbeitstage"), QString::number(totals.workdays), days(totals.workdays)},
      {QStringLiteral("Ø pro Arbeitstag"), formatMinutesAsHours(average), QStringLiteral("Std.")},
      {QStringLiteral("Noch offen"), QString::number(totals.openDays), days(totals.openDays)}};
  auto* grid = new QWidget;
  auto* g = new QGridLayout(grid);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(12);
  const int perRow = band == 2 ? 4 : 2;
  for (int i = 0; i < cards.size(); ++i) {
    auto* card = new RoundedPanel(i == 0 ? ui::secondaryColor(view) : QColor(Qt::white));
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 10, 14, 10);
    const QColor ink = i == 0 ? QColor(Qt::white) : kInk;
    cl->addWidget(styledLabel(std::get<0>(cards[i]), ink, 12, 600));
    auto* value = styledLabel(QStringLiteral("<b style='font-size:22px'>%1</b> %2").arg(std::get<1>(cards[i]), std::get<2>(cards[i])), ink, 13);
    value->setObjectName(QStringLiteral("summaryValue"));
    cl->addWidget(value);
    // Fills row by row: with two per row the fourth card, index 3, lands in row 1, column 1.
    g->addWidget(card, i / perRow, i % perRow);
  }
  return grid;
}

// A row of the day table: its cells with their stretch, a missing one left out.
QWidget* tableRow(QList<std::pair<QWidget*, int>> cells) {
  auto* row = new QWidget;
  auto* rl = new QHBoxLayout(row);
  rl->setContentsMargins(0, 4, 0, 4);
  rl->setSpacing(8);
  // A null widget drops its column. The table's head and dayRow must leave out the same columns,
  // or the rest would no longer line up.
  for (auto& [w, stretch] : cells)
    if (w) rl->addWidget(w, stretch);
  return row;
}

// The head of the week that starts at visible[i]: its number, its days and its hours.
QWidget* weekHeader(const QList<WorkingTimeDay>& visible, int i) {
  const WorkingTimeDay& d = visible[i];
  const int week = d.date.weekNumber();
  QDate last = d.date;
  int sum = 0;
  // Stops at the next week or at the end of the list, so the dates and hours cover only listed
  // days of this month. For March 2025 the last head is week 14 with "31.–31.03.", although that
  // week goes on in April.
  for (int j = i; j < visible.size() && visible[j].date.weekNumber() == week; ++j) {
    last = visible[j].date;
    sum += visible[j].workedMinutes;
  }
  auto* header = tableRow({{styledLabel(QStringLiteral("KW %1").arg(week), kInk, 12, 700), 0},
                           {styledLabel(d.date.toString(QStringLiteral("dd.")) + QStringLiteral("–") +
                                            last.toString(QStringLiteral("dd.MM.")),
                                        kMuted, 12),
                            1},
                           {styledLabel(formatMinutesAsHours(sum) + QStringLiteral(" Std."), kInk, 12, 600), 0}});
  header->setObjectName(QStringLiteral("weekHeader"));
  return header;
}

// Where a day's times come from, as a chip; none where nothing is recorded.
QWidget* originChip(const WorkingTimeDay& d) {
  // Comes before the source, so today is marked as provisional even when appointments already gave
  // it times. The tooltip adds the unlock where it set the start.
  if (d.isProvisional && !d.isManual) {
    QString tip = QStringLiteral("Heute — es können noch Termine dazukommen.");
    if (const auto u = unlockDescription(d)) tip += QLatin1Char('\n') + *u + QLatin1Char('.');
    return ui::makeStatusChip(QStringLiteral("Vorläufig"), kTeal, std::nullopt, false, false, tip);
  }
  if (d.source != WorkingTimeSource::none) {
    return ui::makeStatusChip(label(d.source), d.source == WorkingTimeSource::appointments ? kGreen : kTeal,
                              std::nullopt, false, false, unlockDescription(d));
  }
  // The caller has to fill the cell itself when there is no chip.
  return nullptr;
}

// Which columns and controls a row gets. It is set once per table, so all rows agree: wide adds
// the bar, medium the pause and the origin, and editable the tap and the pencil.
struct DayTableLayout {
  bool wide = false;
  bool medium = false;
  bool editable = false;
};

// A day's row; a tap opens the day's editor where the person may edit.
QWidget* dayRow(WorkingTimeView* view, WorkingTimeViewModel* model, const WorkingTimeDay& d, const QDate& today,
                DayTableLayout layout) {
  const QLocale german(QLocale::German);
  QWidget* dateCell = staffRow({styledLabel(german.toString(d.date, QStringLiteral("ddd")) + QStringLiteral(" ") +
                                                d.date.toString(QStringLiteral("dd.MM.")),
                                            kInk, 13, 600)},
                               6);
  // Position 1 is directly behind the date label, the only widget in the cell so far.
  if (d.date == today)
    static_cast<QHBoxLayout*>(dateCell->layout())->insertWidget(1, ui::makeStatusChip(QStringLiteral("Heute"), kGreen));
  QWidget* origin = originChip(d);
  const bool hasTimes = d.startMinute && d.endMinute;
  QPointer<WorkingTimeView> self(view);
  QPointer<WorkingTimeViewModel> viewModel = model;
  // Stays empty in a read-only table, which leaves the row without a hand cursor or a reaction to
  // clicks.
  std::function<void()> onTap;
  if (layout.editable)
    onTap = [self, viewModel, d] {
      // The day is copied into the callback: d refers into a list local to dayTable, which is gone
      // by the time of a tap.
      if (self && viewModel) ui::launch(openWorkingTimeDayEditor(self, viewModel, d), self);
    };
  auto* row = new ClickRow(onTap);
  row->setObjectName(QStringLiteral("day_") + d.date.toString(Qt::ISODate));
  auto* rl = new QHBoxLayout(row);
  rl->setContentsMargins(0, 4, 0, 4);
  rl->setSpacing(8);
  rl->addWidget(dateCell, 12);
  if (layout.wide) rl->addWidget(new WorkingTimeDayBar(d, ui::secondaryColor(view)), 24);
  rl->addWidget(styledLabel(dayTimeText(d), hasTimes ? kInk : kMuted, 13), 12);
  if (layout.medium) rl->addWidget(styledLabel(d.breakMinutes > 0 ? QString::number(d.breakMinutes) + QStringLiteral(" Min.") : QStringLiteral("–"), kInk, 13), 7);
  rl->addWidget(styledLabel(d.workedMinutes > 0 ? formatMinutesAsHours(d.workedMinutes) : QStringLiteral("–"),
                            d.workedMinutes > 0 ? kInk : kMuted, 13, d.workedMinutes > 0 ? 700 : 400),
                6);
  // An empty widget holds the column's share where no chip exists; otherwise the other cells would
  // spread and break the alignment with the rows around it.
  if (layout.medium) rl->addWidget(origin ? staffRow({origin}) : new QWidget, 14);
  auto* edit = new QWidget;
  // The width stays reserved without the pencil too, so the columns do not depend on the right to
  // edit.
  edit->setFixedWidth(32);
  if (layout.editable) {
    auto* el = new QHBoxLayout(edit);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(new ui::AppIcon(kEditIcon, 18, kMuted));
  }
  rl->addWidget(edit);
  return row;
}

// The day table: its head, then the days by week.
QWidget* dayTable(WorkingTimeView* view, WorkingTimeViewModel* model, const WorkingTimeState& s, const QDate& today,
                  int band) {
  auto* table = new RoundedPanel;
  table->setObjectName(QStringLiteral("dayTable"));
  auto* t = new QVBoxLayout(table);
  t->setContentsMargins(12, 10, 12, 10);
  t->setSpacing(4);
  const DayTableLayout layout{band == 2, band >= 1, model->canEdit()};
  // The stretches 12, 24, 12, 7, 6 and 14 repeat those in dayRow; a change to one needs the same
  // change there.
  t->addWidget(tableRow({{styledLabel(QStringLiteral("Datum"), kMuted, 12, 600), 12},
                         {layout.wide ? styledLabel(QStringLiteral("Verlauf 7–19 Uhr"), kMuted, 12, 600) : nullptr, 24},
                         {styledLabel(QStringLiteral("Zeit"), kMuted, 12, 600), 12},
                         {layout.medium ? styledLabel(QStringLiteral("Pause"), kMuted, 12, 600) : nullptr, 7},
                         {styledLabel(QStringLiteral("Std."), kMuted, 12, 600), 6},
                         {layout.medium ? styledLabel(QStringLiteral("Herkunft"), kMuted, 12, 600) : nullptr, 14},
                         {new QWidget, 0}}));
  const QList<WorkingTimeDay> visible = visibleTableDays(s.days, today);
  if (visible.isEmpty()) t->addWidget(styledLabel(QStringLiteral("In diesem Monat ist noch nichts erfasst."), kMuted, 13));
  // No week has this number, so the first listed day opens with a week head.
  int week = -1;
  for (int i = 0; i < visible.size(); ++i) {
    const WorkingTimeDay& d = visible[i];
    // Comparing for inequality also handles the turn of the year, where the week after 52 can be 1
    // within December. A line is drawn only between days of the same week, as the head already
    // separates the weeks.
    if (d.date.weekNumber() != week) {
      week = d.date.weekNumber();
      t->addWidget(weekHeader(visible, i));
    } else {
      auto* line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(QStringLiteral("color: #EEF0F2;"));
      t->addWidget(line);
    }
    t->addWidget(dayRow(view, model, d, today, layout));
  }
  return table;
}

}  // namespace

// Runs on construction, on each change of the view model and on a new width band. The cases go
// from least to most known: no view model, loading, nobody to show, then the month.
void WorkingTimeView::render() {
  // Stored first, since resizeEvent compares against it and the parts below are laid out by it.
  band_ = widthBand(width());
  QVBoxLayout* c = freshBody(this, content_, 12);
  if (!viewModel_) return;
  // A reference into the view model's state, used only within this call; the callbacks made below
  // take copies or ask the view model again.
  const WorkingTimeState& s = viewModel_->state();
  if (s.isLoading) {
    c->addWidget(new ui::BodyText(QStringLiteral("Wird geladen …")));
    return;
  }
  // No person means the month may not be seen, so a notice is shown and none of the month's
  // figures are built.
  const std::optional<WorkingTimePerson> person = viewModel_->selectedPerson();
  if (!person) {
    auto* card = new RoundedPanel;
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(16, 16, 16, 16);
    cl->addWidget(styledLabel(QStringLiteral("Die Zeiterfassung sehen nur der Mitarbeiter selbst und Admins."), kInk, 14));
    c->addWidget(card);
    c->addStretch(1);
    return;
  }
  c->addWidget(monthRow(viewModel_, s, band_));
  const QDate today = viewModel_->today();
  c->addWidget(summaryCards(this, s, today, band_));

  if (const auto banner = monthBannerText(s.month, s.submitted, s.closed, s.submittedByName, s.closedByName)) {
    // Submitted decides the colour first, as it does for the text, so a month with both flags gets
    // the submitted look throughout.
    auto* b = new RoundedPanel(s.submitted ? QColor(0xE0F4F8) : QColor(0xE3F3E6));
    b->setObjectName(QStringLiteral("monthBanner"));
    auto* bl = new QVBoxLayout(b);
    bl->setContentsMargins(14, 10, 14, 10);
    auto* text = styledLabel(*banner, s.submitted ? kTeal.darker(130) : kGreen.darker(130), 13, 600);
    text->setWordWrap(true);
    bl->addWidget(text);
    c->addWidget(b);
  }
  if (person->isReceptionist())
    c->addWidget(styledLabel(QStringLiteral("Der Empfang hat keine Termine — Zeiten werden von Hand erfasst. Tag antippen zum Eintragen."),
                       QColor(255, 255, 255, 210), 13));

  c->addWidget(dayTable(this, viewModel_, s, today, band_));
  // Takes up the spare height, so a short month stays at the top instead of being spread over the
  // page.
  c->addStretch(1);
}

}  // namespace tolvane::staff
