/*
 * Shows the dictation screen and carries its outcome onward: a form, a controls panel and the
 * coroutines behind the buttons. The page's render() hands the view model's state to the panel,
 * which picks texts, visibility and buttons by phase, and taps go back to the page or straight to
 * the model. Both ways on to the review, with a fill result or without one, gather the
 * hand-entered texts and values, then either pop back to the review the user came from or pop and
 * open a new one. The coroutines hold a QPointer to the page and check it after their waits,
 * because the page can be destroyed meanwhile.
 */
#include "examinations/recording/ExaminationRecordingPage.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "examinations/form/ExaminationFormView.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/WindowCaptionBar.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/painters/ShapePainters.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvane::examinations {

namespace {

constexpr ui::IconGlyph kMicIcon{0xE029};
constexpr ui::IconGlyph kStopIcon{0xE047};
constexpr ui::IconGlyph kMicOffIcon{0xE02B};

// The round record button with its label under it.
class RecordButton : public QWidget {
 public:
  RecordButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("examination-mic"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(160, 104 + 26);
    // The ring behind the button while recording: 0.92 → 1.18 wide, fading
    // out, every 1.6 s.
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(1600);
    pulse_->setLoopCount(-1);
    // Each animation step stores its progress in phase_, from which paintEvent works out the size
    // and opacity of the ring.
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      phase_ = v.toDouble();
      update();
    });
  }
  // Runs on every render of the panel, so the animation is touched only when pulsing really
  // changes: calling start() or stop() each time is avoided. After stop() phase_ has to go back to
  // -1, or the ring would stay frozen at its last size. An empty onTap makes click() do nothing.
  void set(bool active, bool pulsing, QString label, std::function<void()> onTap) {
    active_ = active;
    label_ = std::move(label);
    onTap_ = std::move(onTap);
    if (pulsing && pulse_->state() != QAbstractAnimation::Running) {
      pulse_->start();
    } else if (!pulsing && pulse_->state() == QAbstractAnimation::Running) {
      pulse_->stop();
      phase_ = -1;
    }
    update();
  }
  bool pulsing() const { return pulse_->state() == QAbstractAnimation::Running; }
  const QString& label() const { return label_; }
  void click() {
    if (onTap_) onTap_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the fixed width of 160 the 84 px circle starts at x = 38. It spans y = 10 to 94 and so
    // stays clear of the label, which starts at 104.
    const QRectF circle((width() - 84) / 2.0, 10, 84, 84);
    if (phase_ >= 0) {
      // At phase_ 0.5 the scale is 1.05, which gives a ring radius of 52.5 px around the button's
      // 42 px, at an opacity of 0.275. At 1 the ring is fully transparent, so the jump back to 0
      // doesn't show as a shrinking ring.
      const double scale = 0.92 + (1.18 - 0.92) * phase_;
      QColor ring(0xDC, 0x26, 0x26);
      ring.setAlphaF(float(0.55 * (1 - phase_)));
      p.setPen(QPen(ring, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(circle.center(), 50 * scale, 50 * scale);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(active_ ? QColor(0xDC, 0x26, 0x26) : ui::primaryColor(this));
    p.drawEllipse(circle);
    // Taking 24 px off each side of the 84 px circle leaves a 36 px square, the same as the icon
    // size passed in.
    ui::paintIcon(p, circle.adjusted(24, 24, -24, -24), active_ ? kStopIcon : kMicIcon, 36, Qt::white);
    p.setPen(examinationInk());
    p.drawText(QRectF(0, 104, width(), 24), Qt::AlignCenter, label_);
  }
  // Acts on release, and only inside the widget, so sliding off before letting go calls the click
  // off. rect() covers the label as well as the circle, so a tap on the text counts too.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
  }

 private:
  bool active_ = false;
  QString label_;
  std::function<void()> onTap_;
  QVariantAnimation* pulse_ = nullptr;
  double phase_ = -1;  // -1: no ring
};

// The last levels as spikes over a base line, newest at the right, drawn by
// the kit's level-history painter in the page's ink.
class LevelMeter : public QWidget {
 public:
  explicit LevelMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("examination-level"));
    setMaximumWidth(320);
    setFixedHeight(56);
    setAccessibleName(QStringLiteral("Mikrofon-Pegel"));
  }
  // The first call makes a list object even for an empty history. The spoken description gives the
  // level as a whole percentage after clamping, so 0.456 reads "46 %" and 1.3 reads "100 %".
  void set(QList<double> history, double level) {
    // A new list object only when the levels changed: the painter repaints on a new object.
    if (!history_ || *history_ != history) history_ = std::make_shared<const QList<double>>(std::move(history));
    setAccessibleDescription(QString::number(std::lround(std::clamp(level, 0.0, 1.0) * 100)) + QStringLiteral(" %"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // 150 is also the length to which the view model's level() trims the history.
    ui::LevelHistoryPainter{history_, 150, ui::primaryColor(this)}.paint(p, QSizeF(size()));
  }

 private:
  std::shared_ptr<const QList<double>> history_;
};

// A missing field, or one that holds anything but a JSON object, gives an empty map. Entries that
// aren't strings are dropped: {"a": "x", "b": 3} yields only a.
QMap<QString, QString> textsFrom(const std::optional<shell::JsonField>& field) {
  QMap<QString, QString> out;
  if (!field || !field->value.is_object()) return out;
  for (auto it = field->value.begin(); it != field->value.end(); ++it)
    if (it->is_string()) out.insert(fromStd(it.key()), fromStd(it->get<std::string>()));
  return out;
}

// Unlike textsFrom this keeps entries of every JSON type, null included, since the answers to
// fields that aren't text can be more than strings.
QMap<QString, Json> valuesFrom(const std::optional<shell::JsonField>& field) {
  QMap<QString, Json> out;
  if (!field || !field->value.is_object()) return out;
  for (auto it = field->value.begin(); it != field->value.end(); ++it) out.insert(fromStd(it.key()), *it);
  return out;
}

// Starts from Json::object() so that an empty map becomes {} and not null. Together with the
// overload below it is the way back from textsFrom and valuesFrom.
Json objectOf(const QMap<QString, QString>& texts) {
  Json out = Json::object();
  for (auto it = texts.cbegin(); it != texts.cend(); ++it) out[toStd(it.key())] = toStd(*it);
  return out;
}

Json objectOf(const QMap<QString, Json>& values) {
  Json out = Json::object();
  for (auto it = values.cbegin(); it != values.cend(); ++it) out[toStd(it.key())] = *it;
  return out;
}

}  // namespace

// Counts whole seconds, rounded down, and shows negative input as 00:00. 65.9 s gives "01:05";
// 3,725 s gives h = 1, m = 62 % 60 = 2 and s = 5, so "1:02:05".
QString recordingTimeText(qint64 elapsedUs) {
  const qint64 total = std::max<qint64>(0, elapsedUs / 1'000'000);
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  if (h > 0) return QString::asprintf("%lld:%02lld:%02lld", h, m, s);
  return QString::asprintf("%02lld:%02lld", m, s);
}

QString recordingLimitText(qint64 elapsedUs, std::chrono::minutes maximum) {
  const std::chrono::minutes shown = std::min(maximum, std::chrono::minutes(30));
  // The remainder is cut to whole seconds and stops at 0, so a late tick past the limit shows 0:00
  // and no negative time. With 30 minutes shown, 24:59 elapsed leaves 301 s and keeps the general
  // text, while 25:00 leaves exactly 300 s and starts the countdown at "5:00".
  const qint64 leftS = std::max<qint64>(
      0, (std::chrono::duration_cast<std::chrono::microseconds>(shown).count() - elapsedUs) / 1'000'000);
  if (leftS > 5 * 60) return QStringLiteral("Höchstens %1 Minuten").arg(shown.count());
  return QString::asprintf("Endet automatisch in %lld:%02lld", leftS / 60, leftS % 60);
}

// ---- the controls panel

class ExaminationRecordingControls : public QWidget {
 public:
  explicit ExaminationRecordingControls(ExaminationRecordingPage* page) : QWidget(nullptr), page_(page) {
    setObjectName(QStringLiteral("examination-recording-controls"));
    new ui::SurfaceCard(this, Surface::light);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(examinationLabel(QStringLiteral("Diktat"), QFont::DemiBold, 1.0, this), 1);
    badge_ = examinationLabel(QStringLiteral("● AUFNAHME"), QFont::DemiBold, 1.0, this);
    QPalette red = badge_->palette();
    red.setColor(QPalette::WindowText, QColor(0xDC, 0x26, 0x26));
    badge_->setPalette(red);
    header->addWidget(badge_);
    column->addLayout(header);
    busy_ = examinationLabel(QStringLiteral("…"), QFont::DemiBold, 0.6, this);
    busy_->setAlignment(Qt::AlignCenter);
    column->addWidget(busy_);
    record_ = new RecordButton(this);
    column->addWidget(record_, 0, Qt::AlignHCenter);
    timer_ = examinationLabel(QString(), QFont::DemiBold, 1.0, this);
    timer_->setObjectName(QStringLiteral("examination-timer"));
    timer_->setAlignment(Qt::AlignCenter);
    timer_->setFont(scaledFont(timer_->font(), 1.6));
    column->addWidget(timer_);
    limit_ = examinationLabel(QString(), QFont::Normal, 0.6, this);
    limit_->setObjectName(QStringLiteral("examination-limit"));
    limit_->setAlignment(Qt::AlignCenter);
    column->addWidget(limit_);
    meter_ = new LevelMeter(this);
    column->addWidget(meter_);
    noSignal_ = examinationLabel(QStringLiteral("Vom Mikrofon kommt kein Ton — bitte das Eingabegerät prüfen."),
                                 QFont::Medium, 1.0, this);
    noSignal_->setObjectName(QStringLiteral("examination-no-signal"));
    column->addWidget(noSignal_);
    status_ = examinationLabel(QString(), QFont::Normal, 0.8, this);
    status_->setObjectName(QStringLiteral("examination-status"));
    column->addWidget(status_);
    actions_ = new QWidget(this);
    new QVBoxLayout(actions_);
    actions_->layout()->setContentsMargins(0, 0, 0, 0);
    actions_->layout()->setSpacing(8);
    column->addWidget(actions_);
    column->addWidget(examinationLabel(
        QStringLiteral("Die Aufnahme dient nur dem Ausfüllen des Bogens und wird danach gelöscht."), QFont::Normal, 0.6,
        this));
  }

  QString statusText() const { return status_->text(); }
  QString recordLabel() const { return record_->label(); }

  // Works from the state and canRetry and may run over and over within one phase: texts and
  // visibility are set anew each time, whereas the action buttons at the end are rebuilt only when
  // their key changes.
  void render(const ExaminationRecordingState& s, bool canRetry) {
    using P = ExaminationRecordingPhase;
    const bool filling = s.phase == P::filling;
    const bool live = s.phase == P::recording || s.phase == P::paused;
    badge_->setVisible(s.phase == P::recording);
    busy_->setVisible(filling);
    record_->setVisible(s.phase == P::ready || live);
    ExaminationRecordingPage* page = page_;
    // The one round button starts the recording in ready and ends it while live, also from a
    // pause. In filling and failed it is hidden, keeps its last label and loses its callback, so a
    // click() then has no effect.
    if (s.phase == P::ready) {
      record_->set(false, false, QStringLiteral("Aufnahme starten"), [page] { ui::launch(page->model().start(), page); });
    } else if (live) {
      record_->set(true, s.phase == P::recording, QStringLiteral("Beenden"),
                   [page] { ui::launch(page->finishAndGo(), page); });
    } else {
      record_->set(false, false, record_->label(), {});
    }
    timer_->setVisible(!filling);
    timer_->setText(recordingTimeText(s.elapsedUs));
    limit_->setVisible(s.phase == P::ready || live);
    limit_->setText(recordingLimitText(s.elapsedUs, ExaminationRecordingViewModel::maxDuration()));
    meter_->setVisible(live);
    meter_->set(s.levelHistory, s.level);
    // Tied to the recording phase as well as the flag, because pause() leaves noSignal in the
    // state as it was and the warning should not stand there while paused.
    noSignal_->setVisible(s.phase == P::recording && s.noSignal);
    switch (s.phase) {
      case P::ready: status_->setText(QStringLiteral("Bereit — sprich die Befunde einfach laut mit.")); break;
      case P::recording:
        status_->setText(QStringLiteral("Aufnahme läuft — „Beenden“ lässt die KI den Bogen ausfüllen."));
        break;
      case P::paused: status_->setText(QStringLiteral("Pausiert")); break;
      case P::filling: status_->setText(QStringLiteral("Bogen wird ausgefüllt …")); break;
      case P::failed:
        status_->setText(s.errorMessage.value_or(QStringLiteral("Der Bogen konnte nicht ausgefüllt werden.")));
        break;
    }
    // Names the set of buttons by everything their choice and labels depend on: the phase, then
    // "r" for a possible resend and "s" for a silent recording. Ticks and levels render many times
    // with the same key and return here, so a button isn't replaced under the pointer or robbed of
    // its focus. A new condition for a button has to go into the key too, or the old buttons stay.
    const QString key = QString::number(int(s.phase)) + (canRetry ? QStringLiteral("r") : QString()) +
                        (s.silentRecording ? QStringLiteral("s") : QString());
    if (key == shownActions_) return;
    shownActions_ = key;
    QLayout* box = actions_->layout();
    // takeAt gives up only the layout item: the widget in it has to be removed on its own, and the
    // item itself is the caller's to delete.
    while (QLayoutItem* item = box->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // Out of the panel at once: a button may go from its own click.
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
      delete item;
    }
    const auto add = [&](const QString& label, const char* name, bool filled, std::function<void()> run) {
      ui::ButtonParams p;
      p.label = label;
      p.onPressed = std::move(run);
      auto* b = new ui::AppButton(filled ? ui::ButtonKind::filled : ui::ButtonKind::outline, std::move(p), actions_);
      if (name) b->setObjectName(QString::fromLatin1(name));
      box->addWidget(b);
    };
    switch (s.phase) {
      case P::ready:
        add(QStringLiteral("Ohne Aufnahme weiter"), "examination-continue-manual", false,
            [page] { page->continueWithoutAi(); });
        break;
      case P::recording: add(QStringLiteral("Pause"), "examination-pause", false, [page] { page->model().pause(); }); break;
      case P::paused: add(QStringLiteral("Weiter"), "examination-resume", false, [page] { page->model().resume(); }); break;
      case P::filling: break;
      // The resend button needs a kept recording. Both of its labels lead to finishAndGo(), which
      // sees the failed phase and sends the same audio again; after a silent recording this is the
      // user's decision to send it all the same.
      case P::failed:
        add(QStringLiteral("Verwerfen"), "examination-discard", false, [page] { ui::launch(page->leave(), page); });
        add(QStringLiteral("Ohne KI weiter"), "examination-continue-manual", false, [page] { page->continueWithoutAi(); });
        if (canRetry)
          add(s.silentRecording ? QStringLiteral("Trotzdem senden") : QStringLiteral("Erneut senden"), "examination-retry",
              true, [page] { ui::launch(page->finishAndGo(), page); });
        break;
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  ExaminationRecordingPage* page_;
  QLabel* badge_ = nullptr;
  QLabel* busy_ = nullptr;
  RecordButton* record_ = nullptr;
  QLabel* timer_ = nullptr;
  QLabel* limit_ = nullptr;
  LevelMeter* meter_ = nullptr;
  QLabel* noSignal_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* actions_ = nullptr;
  // Key of the buttons now in the panel. It starts empty, which no phase produces, so the first
  // render builds them.
  QString shownActions_;
};

// ---- the page

ExaminationRecordingPage::ExaminationRecordingPage(shell::ExaminationRecordingRouteArgs args,
                                                   ExaminationRecordingDependencies deps, QWidget* parent)
    : ViewModelPageOf(parent), args_(std::move(args)) {
  // Without a form the page still opens, on an empty one, and the title below falls back to
  // "Untersuchung".
  const AnamnesisForm form = args_.form ? *args_.form : AnamnesisForm{};
  const Json target = args_.target.value;
  // Json's value() throws on anything but an object, hence the check first. A target without a
  // numeric appointment_id names the page "examination_recording_null".
  const Json appointment = target.is_object() ? target.value("appointment_id", Json()) : Json();
  setObjectName(QStringLiteral("examination_recording_") +
                (appointment.is_number() ? QString::number(appointment.get<qint64>()) : QStringLiteral("null")));
  // Initial texts or values, even empty ones, mean that a review opened this page. The way out
  // then pops a result back to that review and doesn't open a second one.
  fromReview_ = args_.initialTexts.has_value() || args_.initialValues.has_value();
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, ui::themeOf(this).colors.primary);
  setPalette(background);
  const QMap<QString, QString> texts = textsFrom(args_.initialTexts);
  const QMap<QString, Json> values = valuesFrom(args_.initialValues);
  // Has to come before the first use of model() below. The form, texts and values are copied in,
  // while deps is moved and is spent afterwards.
  build([&] { return std::make_unique<ExaminationRecordingViewModel>(form, texts, values, std::move(deps)); });
  QPointer<ExaminationRecordingPage> self(this);
  // The view model only reports that the time is up; ending the recording and moving on is left to
  // the page, by the same path as the stop button.
  model().onMaxDuration = [self] {
    if (self) ui::launch(self->finishAndGo(), self.data());
  };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 12, 8, 0);
  outer->setSpacing(8);
  auto* top = new QHBoxLayout;
  // "Abbrechen" ends left of the window's caption controls at the top right.
  top->setContentsMargins(16, 0, std::max(16, shell::captionClearance(this, outer->contentsMargins().right())), 0);
  top->addStretch(1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.onPressed = [self] {
    if (self) ui::launch(self->leave(), self.data());
  };
  cancel_ = ui::makeOutlineButton(cancel, this);
  cancel_->setObjectName(QStringLiteral("examination-cancel"));
  top->addWidget(cancel_);
  outer->addLayout(top);

  controls_ = new ExaminationRecordingControls(this);
  const QString title = form.name.trimmed().isEmpty() ? QStringLiteral("Untersuchung") : form.name.trimmed();
  ExaminationFormViewParams p;
  p.header = new ExaminationFormHeader(title, model().formFields(), model().textControllers(), model().values());
  p.extras = {controls_};
  p.formName = form.name;
  p.fields = model().formFields();
  p.textControllers = model().textControllers();
  p.values = model().values();
  // The model holds the values and the form only displays them: a change goes into the model first
  // and is then handed back to the form. form_ is read when the callback runs, so it is fine that
  // it is assigned only further down.
  p.onChange = [self](const QString& id, const Json& value) {
    if (!self) return;
    self->model().setValue(id, value);
    self->form_->setValues(self->model().values(), {});
  };
  p.hint = QStringLiteral(
      "Selbst ausfüllen oder diktieren — nach dem Beenden ergänzt die KI nur leere Felder. Danach kannst du alles "
      "prüfen.");
  // Taken before p is moved into the form view. The cast is valid because p.header was set to an
  // ExaminationFormHeader just above.
  header_ = static_cast<ExaminationFormHeader*>(p.header);
  form_ = new ExaminationFormView(std::move(p), this);
  outer->addWidget(form_, 1);
  // Puts the starting state into the panel, which did not exist yet when build() made the model.
  controls_->render(state(), model().canRetryFill());
}

ExaminationRecordingPage::~ExaminationRecordingPage() = default;

void ExaminationRecordingPage::render() {
  const ExaminationRecordingState& s = state();
  controls_->render(s, model().canRetryFill());
  // Matches leave(), which refuses while the fill is running, so there is no button then that
  // would do nothing.
  cancel_->setVisible(s.phase != ExaminationRecordingPhase::filling);
  if (header_) header_->setValues(model().values());
}

void ExaminationRecordingPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // During the fill Escape does nothing, yet the event is still accepted so that it isn't passed
    // on to a parent widget that might close something.
    if (state().phase != ExaminationRecordingPhase::filling) ui::launch(leave(), this);
    event->accept();
    return;
  }
  ViewModelPageOf::keyPressEvent(event);
}

// Order matters here: ask first, then tear down, then close. Declining leaves recording, entries
// and page as they are.
QCoro::Task<void> ExaminationRecordingPage::leave() {
  QPointer<ExaminationRecordingPage> self(this);
  const ExaminationRecordingPhase phase = state().phase;
  if (phase == ExaminationRecordingPhase::filling) co_return;
  if (model().needsLeaveConfirmation()) {
    ui::AppDialogParams p;
    const bool ready = phase == ExaminationRecordingPhase::ready;
    // The wording follows what would be lost. In ready there are only entries; in the other phases
    // there is a recording, with the entries named as well if there are edits. A paused dictation
    // without edits thus asks only about the recording and offers "Weiter aufnehmen" as the way
    // back.
    p.title = ready ? QStringLiteral("Untersuchung verwerfen") : QStringLiteral("Aufnahme verwerfen");
    p.message = ready ? QStringLiteral("Die eingetragenen Werte gehen verloren. Wirklich abbrechen?")
                : model().hasEdits()
                    ? QStringLiteral("Die bisherige Aufnahme und die eingetragenen Werte werden gelöscht. Wirklich abbrechen?")
                    : QStringLiteral("Die bisherige Aufnahme wird gelöscht. Wirklich abbrechen?");
    p.confirmLabel = QStringLiteral("Verwerfen");
    p.destructive = true;
    p.cancelLabel = phase == ExaminationRecordingPhase::recording || phase == ExaminationRecordingPhase::paused
                        ? QStringLiteral("Weiter aufnehmen")
                        : QStringLiteral("Zurück");
    auto asking = ui::showAppDialog(this, std::move(p));
    const std::optional<bool> answer = co_await asking;
    // Only an explicit yes goes on. A dialog that ends without an answer gives an empty optional,
    // which counts as no.
    if (!self || answer != true) co_return;
  }
  model().teardown();
  goOn(std::nullopt);
}

void ExaminationRecordingPage::continueWithoutAi() {
  // Both copies have to be taken before teardown(), which puts a default state in place and so
  // empties the model's values.
  const QMap<QString, Json> values = model().values();
  const QMap<QString, QString> texts = model().enteredTexts();
  model().teardown();
  // A page that is no longer on show must not navigate. With onDone set the check is skipped, so
  // the outcome can be had without a visible window.
  if (!isVisible() && !onDone) return;
  shell::ExaminationReviewRouteArgs review;
  // A missing form or unreadable field JSON becomes an empty array, so the review gets an array as
  // its fallback.
  review.fields_ = shell::JsonField{parseJsonText(args_.form ? args_.form->fields : QStringLiteral("[]")).value_or(Json::array())};
  review.formName = args_.form ? args_.form->name : QString();
  review.formId = args_.form ? args_.form->id.value_or(0) : 0;
  review.target = args_.target;
  review.manualTexts = shell::JsonField{objectOf(texts)};
  review.manualValues = shell::JsonField{objectOf(values)};
  if (onDone) {
    onDone(review);
    return;
  }
  if (shell::Navigator* navigator = shell::navigatorOf(this)) {
    if (fromReview_) {
      // The earlier review gets its result as JSON text with only the manual parts. The missing
      // "fill" key sets it apart from the result that goOn() sends after a fill.
      Json result = Json::object();
      result["manual_texts"] = objectOf(texts);
      result["manual_values"] = objectOf(values);
      navigator->pop(QVariant::fromValue(QString::fromStdString(result.dump())));
      return;
    }
    // Popping first makes the review take this page's place, so going back from it doesn't lead to
    // a finished recording screen. The navigator was looked up beforehand, as the lookup starts
    // from this page.
    navigator->pop();
    navigator->navigate(shell::ExaminationReviewRoute(std::move(review)));
  }
}

QCoro::Task<void> ExaminationRecordingPage::finishAndGo() {
  QPointer<ExaminationRecordingPage> self(this);
  std::optional<ExaminationFillResult> result;
  // In failed the audio has already been read, so the kept recording is sent again. In other
  // phases finish() decides: it returns nothing unless a recording is live, which makes a second
  // tap during the fill harmless.
  if (state().phase == ExaminationRecordingPhase::failed) {
    auto retrying = model().retryFill();
    result = co_await retrying;
  } else {
    auto finishing = model().finish();
    result = co_await finishing;
  }
  // No result means the page stays: the view model has already told the user and set the phase to
  // go on from.
  if (!self || !result) co_return;
  self->goOn(std::move(result));
}

// An empty result is the cancelled way out and just closes the page; a filled one leads to the
// review.
void ExaminationRecordingPage::goOn(std::optional<ExaminationFillResult> result) {
  if (!result) {
    if (onDone) {
      onDone(std::nullopt);
      return;
    }
    if (shell::Navigator* navigator = shell::navigatorOf(this)) navigator->pop();
    return;
  }
  if (!isVisible() && !onDone) return;
  shell::ExaminationReviewRouteArgs review;
  review.fields_ = shell::JsonField{parseJsonText(args_.form ? args_.form->fields : QStringLiteral("[]")).value_or(Json::array())};
  review.formName = args_.form ? args_.form->name : QString();
  review.formId = args_.form ? args_.form->id.value_or(0) : 0;
  review.target = args_.target;
  review.aiValues = shell::JsonField{result->values};
  review.unassigned = result->unassigned;
  review.transcript = result->transcript;
  if (result->usage) review.usage = shell::JsonField{Json::object()};
  // Read from the model only now, after the fill, so entries changed while it ran are included. A
  // successful fill leaves the state's values in place, which this relies on.
  review.manualTexts = shell::JsonField{objectOf(model().enteredTexts())};
  review.manualValues = shell::JsonField{objectOf(model().values())};
  if (onDone) {
    onDone(review);
    return;
  }
  if (shell::Navigator* navigator = shell::navigatorOf(this)) {
    if (fromReview_) {
      // Back to the review it came from, which merges what was recorded.
      Json back = Json::object();
      // The AI's part and the manual parts travel under separate keys, so the review can tell them
      // apart when it merges.
      back["fill"] = Json{{"values", result->values},
                          {"unassigned", toStd(result->unassigned)},
                          {"transcript", toStd(result->transcript)}};
      back["manual_texts"] = review.manualTexts->value;
      back["manual_values"] = review.manualValues->value;
      navigator->pop(QVariant::fromValue(QString::fromStdString(back.dump())));
      return;
    }
    navigator->pop();
    navigator->navigate(shell::ExaminationReviewRoute(std::move(review)));
  }
}

// Collects what the page needs from the app. The toast is left unset when it isn't registered, and
// nowUs is never set here, so the view model falls back to its own clock.
ExaminationRecordingDependencies examinationRecordingDependencies(ServiceLocator& locator) {
  ExaminationRecordingDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  deps.recorder = makeMediaRecorder(shell::examinationRecordingsFolder());
  // The fill callback may be called long after this returns. The QPointer turns null if the client
  // is destroyed first, where a plain pointer would dangle.
  QPointer<BackendClient> client;
  if (locator.isRegistered<BackendClient>()) client = locator.get<BackendClient>().get();
  deps.fill = [client](QByteArray audio, qint64 ms, QList<AnamnesisField> fields, QString name, QString mime) {
    const ExaminationFillService service(client);
    return service.fillExaminationForm(std::move(audio), ms, std::move(fields), std::move(name), std::move(mime));
  };
  return deps;
}

}  // namespace tolvane::examinations
