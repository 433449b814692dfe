/*
 * Takes digits from a hidden line edit through controller_ to the painted cells and on to the step
 * that ends, checks or repeats the entry. The line edit and the controller mirror each other, and
 * each controller change reaches onChanged(), which repaints the cells and queues afterFrame()
 * once the entry has a length that matters. afterFrame() then picks one step: early check,
 * comparison with the first entry, validator, confirmation phase, or completion. done_ is shared
 * by finish() and the two dialog callbacks, so finished is emitted at most once per panel.
 * showPinEntryDialog() wraps that signal as an awaitable result.
 */
#include "ui/fields/PinEntryPanel.h"

#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoro/QCoroSignal>

namespace tolvane::ui {

namespace {
constexpr int kCellWidth = 44;
constexpr int kCellHeight = 54;
constexpr int kCellGap = 10;
}  // namespace

// ---- cells -----------------------------------------------------------------

PinCells::PinCells(int length, QColor accent, QColor secondary, QWidget* parent)
    : QWidget(parent), length_(length), accent_(std::move(accent)), secondary_(std::move(secondary)) {
  setObjectName(QStringLiteral("PinCells"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
}

// Counts outside the row are clamped, so with 4 cells a count of 7 fills 4. An unchanged count
// skips the repaint.
void PinCells::setFilled(int filled) {
  filled = std::clamp(filled, 0, length_);
  if (filled == filled_) return;
  filled_ = filled;
  update();
}

// There is one gap fewer than there are cells: 4 cells give 4 * 44 + 3 * 10 = 206 pixels in width.
QSize PinCells::sizeHint() const { return {length_ * kCellWidth + (length_ - 1) * kCellGap, kCellHeight}; }

QRect PinCells::cellRect(int i) const { return {i * (kCellWidth + kCellGap), 0, kCellWidth, kCellHeight}; }

void PinCells::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont dot = font();
  dot.setPixelSize(28);
  dot.setBold(true);
  p.setFont(dot);
  // The boxes are white: a light accent (the questionnaire's lock screen
  // gives the on-primary white) would vanish on them, so the digits then
  // take the theme's primary colour.
  const QColor ink = isLightColor(accent_) ? currentAppTheme().colors.primary : accent_;
  for (int i = 0; i < length_; ++i) {
    const QRectF r = QRectF(cellRect(i)).adjusted(1, 1, -1, -1);
    const bool filled = i < filled_;
    // The cell that takes the next digit gets the thicker border. When all cells are filled,
    // filled_ equals length_ and no cell is current.
    const bool current = i == filled_;
    p.setPen(QPen(filled || current ? accent_ : secondary_, current ? 2.5 : 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 12, 12);
    if (filled) {
      p.setPen(ink);
      p.drawText(r, Qt::AlignCenter, QStringLiteral("•"));
    } else {
      // A faint "0" says how many digits are still to come.
      p.save();
      QFont digit = font();
      digit.setPixelSize(22);
      p.setFont(digit);
      p.setPen(withOpacity(ink, 0.62));
      p.drawText(r, Qt::AlignCenter, QStringLiteral("0"));
      p.restore();
    }
  }
}

void PinCells::mousePressEvent(QMouseEvent* e) {
  Q_EMIT pressed();
  e->accept();
}

// ---- the dialog's content ----------------------------------------------------

PinEntryPanel::PinEntryPanel(PinEntryParams params) : params_(std::move(params)), callerError_(params_.error) {
  // callerError_ is initialised from params_, not from the parameter, which has been moved from by
  // then. This relies on params_ being declared before callerError_.
  setObjectName(QStringLiteral("PinEntryPanel"));
  const QColor accent = params_.accent.value_or(currentAppTheme().colors.secondary);
  const QColor secondary = params_.secondaryAccent.value_or(withOpacity(accent, 0.45));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  TextOptions centred;
  centred.align = Qt::AlignHCenter;
  subtitle_ = new BodyText(params_.subtitle, centred, this);
  column->addWidget(subtitle_);

  auto* row = new QWidget(this);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  // The field takes the keys (and pasted text) while the cells show them;
  // it sits under the cells, one pixel in size.
  input_ = new QLineEdit(row);
  input_->setObjectName(QStringLiteral("PinInput"));
  // The field is deliberately not added to rowLayout, since a layout would resize it and undo this
  // geometry.
  input_->setGeometry(0, 0, 1, 1);
  input_->setEchoMode(QLineEdit::Password);
  input_->setInputMethodHints(Qt::ImhDigitsOnly);
  input_->setFrame(false);
  input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: transparent; border: none; }"));
  cells_ = new PinCells(params_.length, accent, secondary, row);
  rowLayout->addStretch();
  rowLayout->addWidget(cells_);
  rowLayout->addStretch();
  cells_->raise();
  column->addWidget(row);

  // The error stands out in a rounded box of the error colour, its text
  // white and semibold.
  errorBox_ = new QFrame(this);
  errorBox_->setObjectName(QStringLiteral("PinErrorBox"));
  const QColor errorBackground = withOpacity(currentAppTheme().colors.error, 0.92);
  errorBox_->setStyleSheet(QStringLiteral("QFrame#PinErrorBox { background: rgba(%1, %2, %3, %4); border-radius: 10px; }")
                               .arg(errorBackground.red())
                               .arg(errorBackground.green())
                               .arg(errorBackground.blue())
                               .arg(errorBackground.alpha()));
  auto* errorLayout = new QVBoxLayout(errorBox_);
  errorLayout->setContentsMargins(12, 8, 12, 8);
  TextOptions errorOptions = centred;
  errorOptions.color = QColor(Qt::white);
  errorOptions.fontWeight = 600;
  errorText_ = new AppText(QString(), errorOptions, errorBox_);
  errorLayout->addWidget(errorText_);
  column->addWidget(errorBox_);
  showErrorText();

  // Clicks land on the cells, not on the one-pixel field, so the focus has to be passed on by
  // hand.
  connect(cells_, &PinCells::pressed, this, [this] { input_->setFocus(Qt::MouseFocusReason); });
  // Typed, pasted or inserted: only digits, at most n of them.
  connect(input_, &QLineEdit::textChanged, this, [this](const QString& typed) {
    // With length 4, pasting "12a345" gives "1234". The setText() below re-enters this handler
    // with the cleaned text, and that inner call updates the controller, so the outer one must
    // return without doing so.
    const QString digits = digitsOnly(typed).left(params_.length);
    if (digits != typed) {
      input_->setText(digits);
      return;
    }
    if (controller_.text() != digits) controller_.setText(digits);
  });
  connect(&controller_, &TextController::changed, this, [this] {
    // The comparisons here and in the handler above stop the field and the controller from setting
    // each other endlessly.
    if (input_->text() != controller_.text()) input_->setText(controller_.text());
    onChanged();
  });
}

PinEntryPanel* PinEntryPanel::open(QWidget* context, PinEntryParams params) {
  if (!context) return nullptr;
  auto* entry = new PinEntryPanel(std::move(params));
  AppDialogParams dp;
  // The title is read from entry->params_ because params was moved into the panel above.
  dp.title = entry->params_.title;
  dp.body = entry;
  dp.kind = DialogAlertKind::message;
  dp.showConfirm = false;
  dp.hideButtons = !entry->params_.showCancel;
  dp.cancelLabel = QStringLiteral("Abbrechen");
  // Reaching the required number of digits drives the entry, so Enter has nothing to submit.
  dp.submitOnEnter = false;
  dp.width = entry->params_.maxWidth;
  dp.barrierColor = entry->params_.barrierColor;
  QPointer<PinEntryPanel> guarded(entry);
  // done_ is set before the callback and the signal, so when the dialog reports its own end
  // afterwards, the handler below finds the entry settled and stays quiet.
  dp.onCancel = [guarded] {
    if (!guarded || guarded->done_) return;
    guarded->done_ = true;
    if (guarded->params_.onCancel) guarded->params_.onCancel();
    Q_EMIT guarded->finished(false, QString());
  };
  AppDialog* dialog = AppDialog::open(context, std::move(dp));
  if (!dialog) {
    // The panel was created without a parent, so it is released here when no dialog opened to hold
    // it.
    delete entry;
    return nullptr;
  }
  entry->dialog_ = dialog;
  // Closing by Escape or the backdrop ends the entry without a result.
  connect(dialog, &AppDialog::finished, entry, [guarded](int) {
    if (!guarded || guarded->done_) return;
    guarded->done_ = true;
    Q_EMIT guarded->finished(false, QString());
  });
  return entry;
}

void PinEntryPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The field asks for the focus after the first frame, if still shown.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) input_->setFocus(Qt::OtherFocusReason);
  });
}

// The title on show in the dialog wins. Without a dialog or title widget, the text is worked out
// from the current phase.
QString PinEntryPanel::titleText() const {
  if (dialog_)
    if (auto* title = dialog_->card()->findChild<TitleText*>()) return title->text();
  return first_ ? params_.confirmTitle.value_or(params_.title) : params_.title;
}

QString PinEntryPanel::subtitleText() const { return subtitle_->text(); }

std::optional<QString> PinEntryPanel::shownError() const { return ownError_ ? ownError_ : callerError_; }

void PinEntryPanel::showErrorText() {
  const auto error = shownError();
  errorText_->setText(error.value_or(QString()));
  // An error that is present but empty hides the box, yet shownError() still reports it.
  errorBox_->setVisible(error.has_value() && !error->isEmpty());
}

// Passing the same error again does nothing, not even emptying the entry, so a caller that wants
// to repeat a message must clear it with none first. Clearing leaves the typed digits alone.
void PinEntryPanel::setError(const std::optional<QString>& error) {
  if (error == callerError_) return;
  callerError_ = error;
  ownError_.reset();
  showErrorText();
  if (error) {
    emptyEntry();
    input_->setFocus(Qt::OtherFocusReason);
  }
}

void PinEntryPanel::emptyEntry() { controller_.clear(); }

void PinEntryPanel::onChanged() {
  const QString entry = controller_.text();
  cells_->setFilled(int(entry.size()));
  if (done_) return;
  if (params_.onEntryChanged) params_.onEntryChanged(entry);
  // With length 6 and shortLength 4, "1234" queues the early check, "12345" queues nothing and
  // "123456" queues the full-length steps.
  const bool early = params_.onEarlyCheck && params_.shortLength && entry.size() == *params_.shortLength;
  if (!early && entry.size() != params_.length) return;
  QPointer<PinEntryPanel> self(this);
  QTimer::singleShot(0, this, [self, entry] {
    if (self) self->afterFrame(entry);
  });
}

void PinEntryPanel::afterFrame(const QString& entry) {
  // A later change made this step stale: its own step follows.
  if (done_ || controller_.text() != entry) return;
  if (params_.onEarlyCheck && params_.shortLength && entry.size() == *params_.shortLength) {
    params_.onEarlyCheck(entry);
    return;
  }
  if (first_) {
    if (entry == *first_) {
      finish(entry);
    } else {
      // first_ is kept after a mismatch, so the user repeats only the confirmation and is still
      // compared with the original entry.
      ownError_ = QStringLiteral("Die PINs stimmen nicht überein.");
      showErrorText();
      emptyEntry();
    }
    return;
  }
  // The validator sees only the first entry. The confirmation is merely compared with it, and the
  // comparison above returns before reaching this point.
  if (params_.validator) {
    if (auto refusal = params_.validator(entry)) {
      ownError_ = *refusal;
      showErrorText();
      emptyEntry();
      return;
    }
  }
  // One of the two texts is enough to ask for a confirmation; the missing one falls back to the
  // ordinary title or subtitle. In this mode onCompleted is not called: a matching second entry
  // goes straight to finish().
  if (params_.confirmTitle || params_.confirmText) {
    first_ = entry;
    ownError_.reset();
    callerError_.reset();
    showErrorText();
    if (dialog_)
      if (auto* title = dialog_->card()->findChild<TitleText*>())
        title->setText(params_.confirmTitle.value_or(params_.title));
    subtitle_->setText(params_.confirmText.value_or(params_.subtitle));
    emptyEntry();
    input_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The panel stays open here with the digits in place, and the caller ends it with finish() or
  // rejects the PIN with setError().
  if (params_.onCompleted) {
    params_.onCompleted(entry);
    return;
  }
  finish(entry);
}

void PinEntryPanel::finish(const std::optional<QString>& pin) {
  if (done_) return;
  // Set before the signal and before closeWith(), because closing makes the dialog report its end
  // and that handler would otherwise emit a second, unaccepted result.
  done_ = true;
  Q_EMIT finished(pin.has_value(), pin.value_or(QString()));
  if (dialog_) dialog_->closeWith(pin.has_value());
}

// A cancelled entry arrives as finished(false, ...) and becomes none, as does a dialog that could
// not open. context is not read again after the coroutine suspends.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QWidget* context, PinEntryParams params) {
  QPointer<PinEntryPanel> entry = PinEntryPanel::open(context, std::move(params));
  if (!entry) co_return std::nullopt;
  const auto [accepted, pin] = co_await qCoro(entry.data(), &PinEntryPanel::finished);
  if (!accepted) co_return std::nullopt;
  co_return pin;
}

}  // namespace tolvane::ui
