/*
 * Draws the opaque lock page and feeds the typed digits to a QuestionnairePinLockModel. A line
 * edit of one pixel takes the keys and PinCells shows how many there are; the fourth digit
 * schedules submit, which asks the model, and that asks the session. A wrong entry shows the
 * model's text and empties the field for the next try. After a success the view does nothing more,
 * since it may already have been deleted by then.
 */
#include "questionnaires/flow/QuestionnairePinLockView.h"

#include "access/AccessSessionService.h"
#include "access/LockAttemptStore.h"
#include "access/lock/LockGate.h"
#include "shell/PreferenceStore.h"
#include "ui/fields/PinEntryPanel.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

// Wrong PINs of a gate without device records, counted while the view lives.
struct ViewAttempts {
  // The order matters: the store works on the preferences and these on a file in dir, so they are
  // built downwards and destroyed upwards, and the temporary directory goes last with its file.
  QTemporaryDir dir;
  shell::PreferenceStore preferences{dir.filePath(QStringLiteral("attempts.json"))};
  access::LockAttemptStore store{preferences};
};

}  // namespace

QuestionnairePinLockView::QuestionnairePinLockView(access::AccessSessionService& access,
                                                   access::LockAttemptStore* attempts, QWidget* parent)
    : QWidget(parent), access_(access) {
  setObjectName(QStringLiteral("questionnaire_pin_lock"));
  // Qt then leaves the background unpainted, so paintEvent has to fill the whole rect.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setFocusPolicy(Qt::StrongFocus);
  std::shared_ptr<ViewAttempts> own;
  if (!attempts) {
    own = std::make_shared<ViewAttempts>();
    attempts = &own->store;
  }
  // The model keeps a reference to the store. ownAttempts_ is declared before model_, so it is
  // destroyed after it; with records from the gate it stays null. The shared_ptr<void> still
  // deletes a ViewAttempts.
  ownAttempts_ = own;
  model_ = std::make_unique<QuestionnairePinLockModel>(
      [this](const QString& pin) { return access_.unlockWithQuestionnairePin(pin); }, *attempts);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(16);
  column->addStretch();
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  column->addWidget(new ui::ThemedText(ui::TextRole::display, QStringLiteral("Fragebogen beendet"), centred, this));
  column->addWidget(
      new ui::ThemedText(ui::TextRole::body, QStringLiteral("Bitte das Gerät wieder dem Praxisteam geben."), centred, this));
  column->addSpacing(24);
  column->addWidget(new ui::ThemedText(ui::TextRole::title, QStringLiteral("Fragebogen-PIN"), centred, this));
  column->addWidget(new ui::ThemedText(ui::TextRole::small, QStringLiteral("PIN der Praxis eingeben, um fortzufahren."),
                                       centred, this));
  input_ = new QLineEdit(this);
  input_->setObjectName(QStringLiteral("questionnaire_pin_input"));
  input_->setMaxLength(kQuestionnairePinLength);
  input_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), input_));
  input_->setEchoMode(QLineEdit::Password);
  // The painted cells show the entry; the field only takes the digits.
  input_->setFixedSize(1, 1);
  input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: transparent; }"));
  input_->setAttribute(Qt::WA_InputMethodEnabled, true);
  cells_ = new ui::PinCells(kQuestionnairePinLength, ui::onPrimaryColor(this), QColor(255, 255, 255, 90), this);
  connect(cells_, &ui::PinCells::pressed, input_, [this] { input_->setFocus(Qt::MouseFocusReason); });
  column->addWidget(cells_, 0, Qt::AlignHCenter);
  column->addWidget(input_, 0, Qt::AlignHCenter);
  ui::TextOptions errorLook = centred;
  errorLook.color = QColor(0xFF, 0xB4, 0xAB);
  error_ = new ui::ThemedText(ui::TextRole::small, QString(), errorLook, this);
  error_->setObjectName(QStringLiteral("questionnaire_pin_error"));
  error_->hide();
  column->addWidget(error_);
  column->addStretch();
  connect(input_, &QLineEdit::textChanged, this, &QuestionnairePinLockView::onChanged);
}

QuestionnairePinLockView::~QuestionnairePinLockView() = default;

std::optional<QString> QuestionnairePinLockView::errorText() const { return model_->errorText(); }

void QuestionnairePinLockView::onChanged() {
  const QString entry = input_->text();
  // Runs for deletions and for the clear() in submit as well, so the cells follow the field in
  // both directions.
  cells_->setFilled(int(entry.size()));
  if (entry.size() < kQuestionnairePinLength) return;
  // After the frame: the fourth cell is drawn before the check.
  QTimer::singleShot(0, this, [this, entry] {
    // The entry may have been altered or cleared before the timer fires; then it is not submitted,
    // and one entry is not counted twice.
    if (input_->text() == entry) submit(entry);
  });
}

void QuestionnairePinLockView::submit(const QString& pin) {
  // The check can make the gate delete this view while submit is still running; after that no
  // member may be touched, which self tells.
  QPointer<QuestionnairePinLockView> self(this);
  const std::optional<access::PinVerificationResult> result = model_->submit(pin);
  // On success the access leaves the questionnaire lock and the gate removes this view.
  if (!self) return;
  if (result == access::PinVerificationResult::success) return;
  const std::optional<QString> text = model_->errorText();
  // During a cooldown the model returns nothing but has set its text, so the waiting time shows
  // here too.
  error_->setText(text.value_or(QString()));
  error_->setVisible(text.has_value());
  input_->clear();
  input_->setFocus(Qt::OtherFocusReason);
}

void QuestionnairePinLockView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Opaque: nothing of the staff list or the patient's page shows through.
  p.fillRect(rect(), ui::primaryColor(this).darker(160));
}

void QuestionnairePinLockView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  input_->setFocus(Qt::OtherFocusReason);
}

// A tap beside the cells brings the focus back as well, as the field itself is too small to hit.
void QuestionnairePinLockView::mousePressEvent(QMouseEvent*) { input_->setFocus(Qt::MouseFocusReason); }

void registerQuestionnaireLockView() {
  access::setQuestionnaireLockViewFactory(
      [](access::AccessSessionService& access, access::LockAttemptStore* attempts, QWidget* parent) -> QWidget* {
        return new QuestionnairePinLockView(access, attempts, parent);
      });
}

}  // namespace tolvane::questionnaires
