/*
 * Lets the user pick a new appointment status in an AppDialog and hands the choice to a callback.
 * showAppointmentStatusDialog builds the body, opens the dialog around it and suspends until it
 * has finished. A tap runs through choose(), which either emits decided for immediate delivery or
 * moves the selection and leaves delivery to the confirm button. refresh() brings tiles, reason
 * field and height in line with selected_ and has to follow a change of it. tiles_ and offered_
 * run in parallel, so one index serves both.
 */
#include "ui/feedback/AppointmentStatusDialog.h"

#include "model/DomainRules.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tolvane::ui {

QList<AppointmentStatus> offeredAppointmentStatuses(bool startsInFuture) {
  QList<AppointmentStatus> out{AppointmentStatus::planned, AppointmentStatus::completed,
                               AppointmentStatus::canceledByOffice, AppointmentStatus::canceledByPatient,
                               AppointmentStatus::canceledLate, AppointmentStatus::didNotShowUp};
  // The list order is the tile order. removeAll keeps the rest in sequence, leaving planned and
  // the three cancellations for a future appointment.
  if (startsInFuture) {
    out.removeAll(AppointmentStatus::completed);
    out.removeAll(AppointmentStatus::didNotShowUp);
  }
  return out;
}

bool statusAsksForReason(AppointmentStatus status) {
  return status != AppointmentStatus::planned && status != AppointmentStatus::completed;
}

int appointmentStatusBodyHeight(int windowHeight, int bottomInset) {
  // With no inset, a window of 700 gives 440; 900 gives 640, cut to 560; 400 gives 140, raised to
  // 160.
  return std::clamp(windowHeight - bottomInset - 260, 160, 560);
}

namespace {

constexpr int kTileRadius = 32;

// One status: the label over the free width and, while selected, the check.
class StatusTile : public QPushButton {
 public:
  StatusTile(const QString& text, QWidget* parent) : QPushButton(parent) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    label_ = new SubtitleText(text, textOptions(onPrimaryColor(this)), this);
    // Mouse events pass through to the button, so a tap on the text or the check counts for the
    // tile.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 1);
    check_ = new AppIcon(icons::check, 18, onPrimaryColor(this), this);
    check_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    setMinimumHeight(label_->sizeHint().height() + 24);
  }
  void setSelected(bool on) {
    selected_ = on;
    check_->setVisible(on);
    update();
  }
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {200, label_->sizeHint().height() + 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height caps the radius: a box 50 high gets 25 and semicircular ends instead of the
    // full 32.
    const qreal radius = std::min<qreal>(kTileRadius, box.height() / 2);
    p.setPen(QPen(selected_ ? primaryColor(this) : secondaryColor(this), 1));
    p.setBrush(selected_ ? QBrush(secondaryColor(this)) : Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
  }

 private:
  SubtitleText* label_ = nullptr;
  AppIcon* check_ = nullptr;
  bool selected_ = false;
};

}  // namespace

// An explicit initialStatus wins over the appointment's own, and an explicit startsInFuture over
// the comparison with now. The selection may be a status that is not offered; then no tile shows
// as selected.
AppointmentStatusBody::AppointmentStatusBody(const AppointmentStatusDialogParams& params, QWidget* parent)
    : QWidget(parent),
      selected_(params.initialStatus.value_or(appointmentStatusFromName(params.appointment))),
      offered_(offeredAppointmentStatuses(params.startsInFuture.value_or(params.now.isBefore(params.appointment.start)))) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  auto* content = new QWidget(scroll_);
  scroll_->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QColor onPrimary = onPrimaryColor(this);
  auto* message = new AppText(params.message, textOptions(onPrimary), content);
  column->addWidget(message);
  column->addSpacing(16);
  for (AppointmentStatus status : offered_) {
    auto* tile = new StatusTile(label(status), content);
    tile->setObjectName(QStringLiteral("statusTile_") + storedName(status));
    connect(tile, &QPushButton::clicked, this, [this, status] { choose(status); });
    tiles_.append(tile);
    column->addWidget(tile);
    column->addSpacing(8);
  }
  reasonController_ = new TextController(params.appointment.statusReason.value_or(QString()), this);
  FormTextFieldParams field;
  field.label = QStringLiteral("Grund");
  field.controller = reasonController_;
  field.multiLine = true;
  field.minLines = 2;
  field.maxLines = 4;
  field.autofocus = true;
  // On the dialog's teal the kit's default field colours are too faint.
  field.textColor = onPrimary;
  field.cursorColor = onPrimary;
  field.accentColor = onPrimary;
  reason_ = new FormTextField(std::move(field), content);
  // The gap is a widget rather than layout spacing so that refresh() can hide it together with the
  // field.
  reasonGap_ = new QWidget(content);
  reasonGap_->setFixedHeight(8);
  column->addWidget(reasonGap_);
  column->addWidget(reason_);
  column->addStretch(1);
  // Comes after the tiles, the field and the gap exist, because refresh() dereferences them.
  refresh();
  fitToWindow(windowSizeOf(parent ? parent : this).height(), bottomInsetOf(this));
}

void AppointmentStatusBody::fitToWindow(int windowHeight, int bottomInset) {
  const int limit = appointmentStatusBodyHeight(windowHeight, bottomInset);
  const int wanted = scroll_->widget()->sizeHint().height();
  // The scroll area is as high as its content, up to the limit. With a limit of 440, content of
  // 300 gives 300, while content of 600 gives 440 and scrolls.
  scroll_->setFixedHeight(std::min(limit, wanted));
  setMaximumHeight(limit);
}

void AppointmentStatusBody::refit() { fitToWindow(windowSizeOf(this).height(), bottomInsetOf(this)); }

void AppointmentStatusBody::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shown inside whichever window hosts the dialog; follow that one.
  if (watchedWindow_ != window()) {
    // The former window loses the filter first, so its resizes stop reaching this body. The
    // QPointer is null if that window has been destroyed.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
  }
  refit();
}

bool AppointmentStatusBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refit();
  return false;
}

// setFixedHeight() sets minimum and maximum alike, so the maximum is the fitted height even before
// the layout has run.
int AppointmentStatusBody::bodyHeight() const { return scroll_->maximumHeight(); }

QPushButton* AppointmentStatusBody::tileFor(AppointmentStatus status) const {
  const qsizetype i = offered_.indexOf(status);
  return i < 0 ? nullptr : tiles_[i];
}

FormTextField* AppointmentStatusBody::reasonField() const {
  return statusAsksForReason(selected_) ? reason_ : nullptr;
}

QString AppointmentStatusBody::reasonText() const { return reasonController_->text(); }

void AppointmentStatusBody::choose(AppointmentStatus status) {
  if (!statusAsksForReason(status)) {
    selected_ = status;
    refresh();
    // Emitted last, because the receiver closes the dialog. A tap on the status already selected
    // is delivered too.
    Q_EMIT decided(status);
    return;
  }
  // Read before selected_ changes. From planned to canceledLate the field appears and gets the
  // focus, after refresh() has made it visible; between two cancellations the focus is not
  // requested again.
  const bool wasShown = statusAsksForReason(selected_);
  selected_ = status;
  refresh();
  if (!wasShown) reason_->setFocus(Qt::OtherFocusReason);
}

void AppointmentStatusBody::refresh() {
  for (qsizetype i = 0; i < offered_.size(); ++i) static_cast<StatusTile*>(tiles_[i])->setSelected(offered_[i] == selected_);
  const bool shown = statusAsksForReason(selected_);
  reason_->setVisible(shown);
  reasonGap_->setVisible(shown);
  if (scroll_ && scroll_->widget()) {
    scroll_->widget()->adjustSize();
    refit();
  }
  // The dialog measured its card when it opened; the reason field that
  // appears now needs the card to grow, or it lies below the card's edge.
  // The dialog measures its card again whenever its window reports a
  // resize; the same report, handed to it directly, asks for that pass.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    // Without a dialog among the ancestors, as when the constructor runs with no parent, the walk
    // ends without effect.
    if (auto* dialog = qobject_cast<AppDialog*>(w)) {
      // The layouts between this body and the card answer from their
      // caches until their posted requests run: measured afresh now.
      for (QWidget* inner = this; inner && inner != dialog; inner = inner->parentWidget()) {
        if (QLayout* l = inner->layout()) l->invalidate();
        inner->updateGeometry();
      }
      if (QWidget* window = dialog->parentWidget()) {
        // Old and new size are equal. The call below goes through QObject, where eventFilter is
        // public, since an override may be protected, as in this class.
        QResizeEvent same(window->size(), window->size());
        static_cast<QObject*>(dialog)->eventFilter(window, &same);
      }
      break;
    }
  }
}

bool AppointmentStatusBody::tileSelected(AppointmentStatus status) const {
  const qsizetype i = offered_.indexOf(status);
  return i >= 0 && static_cast<StatusTile*>(tiles_[i])->selected();
}

QCoro::Task<std::optional<AppointmentStatus>> showAppointmentStatusDialog(QWidget* context,
                                                                          AppointmentStatusDialogParams params) {
  auto* body = new AppointmentStatusBody(params);
  // Shared by the decided handler and this coroutine: it stays empty unless a one-tap status was
  // chosen, and its content is the task's result.
  auto oneTap = std::make_shared<std::optional<AppointmentStatus>>();
  auto onChanged = params.onChanged;
  AppDialogParams dialog;
  dialog.title = QStringLiteral("Status ändern");
  dialog.kind = DialogAlertKind::panel;
  dialog.body = body;
  dialog.confirmLabel = QStringLiteral("Speichern");
  dialog.confirmRole = DialogConfirmRole::save;
  dialog.cancelLabel = QStringLiteral("Abbrechen");
  QPointer<AppointmentStatusBody> guard(body);
  dialog.onConfirm = [guard, onChanged] {
    if (!guard || !onChanged) return;
    const AppointmentStatus status = guard->selected();
    // An empty reason arrives as an empty string; nullopt means the status takes no reason.
    onChanged(status, statusAsksForReason(status) ? std::optional<QString>(guard->reasonText()) : std::nullopt);
  };
  QPointer<AppDialog> opened = AppDialog::open(context, std::move(dialog));
  if (!opened) co_return std::nullopt;
  // The dialog is the context object, so the connection ends with it. onChanged runs before the
  // close, and opened is tested again because the callback may have destroyed the dialog.
  QObject::connect(body, &AppointmentStatusBody::decided, opened.data(), [opened, oneTap, onChanged](AppointmentStatus s) {
    if (onChanged) onChanged(s, std::nullopt);
    *oneTap = s;
    if (opened) opened->closeAfterChoice();
  });
  // After resuming, only oneTap is read, so the body and the dialog may already be gone.
  co_await qCoro(opened.data(), &AppDialog::finished);
  co_return *oneTap;
}

}  // namespace tolvane::ui
