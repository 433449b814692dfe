/*
 * Lets a person choose a new password and sends it to the authentication service. The button and
 * the Enter key both start setNewPassword(), which checks the rules locally, runs one request at a
 * time through saveNewPassword() and shows the outcome as a toast. The saving flag is the one
 * piece of state behind the display: renderSaving() swaps the two buttons for the busy bar while
 * it is set. The page stays open after a save; leaving it is left to cancel().
 */
#include "access/login/SetPasswordPage.h"

#include "access/login/LoginRules.h"
#include "access/login/LoginWidgets.h"
#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "shell/routing/Navigator.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tolvane::access {

// The password is taken by value so that the coroutine keeps its own copy across the await. The
// client is only referenced and must outlive the request. Failures of the request come back as an
// outcome, not as an exception.
QCoro::Task<NewPasswordOutcome> saveNewPassword(AuthClient& auth, QString password) {
  std::exception_ptr failure;
  try {
    auto request = auth.updatePassword(password);
    co_await std::move(request);
  } catch (...) {
    // Kept beyond the handler, because the code below reads it several times: for the log, for the
    // weak-password test and for the error text.
    failure = std::current_exception();
  }
  if (!failure)
    co_return NewPasswordOutcome{NewPasswordOutcome::Kind::saved,
                                 QStringLiteral("Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort "
                                                "anmelden."),
                                 nullptr};
  logAuthFailure(QStringLiteral("Passwort setzen fehlgeschlagen"), failure);
  // Tested before the general failure: a password the service finds too weak is something the
  // person can correct, so it gets its own text and carries no cause.
  if (const auto weak = weakPasswordMessage(failure))
    co_return NewPasswordOutcome{NewPasswordOutcome::Kind::refused, *weak, nullptr};
  co_return NewPasswordOutcome{NewPasswordOutcome::Kind::failed,
                               QStringLiteral("Passwort konnte nicht gesetzt werden: ") + authMessageOrText(failure),
                               failure};
}

// Both services must be registered, since the results are dereferenced at once. The page keeps
// plain references to them, so they must also outlive it.
SetPasswordPage::SetPasswordPage(ServiceLocator& locator, QWidget* parent)
    : SetPasswordPage(*locator.get<ui::ToastService>(), locator.get<BackendClient>()->auth(), parent) {}

SetPasswordPage::SetPasswordPage(ui::ToastService& toasts, AuthClient& auth, QWidget* parent)
    : QWidget(parent), toasts_(toasts), auth_(auth), password_(new ui::TextController(QString(), this)) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new ui::LogoHeader(true));
  ui::TextOptions title;
  title.useColouredStyle = true;
  title.color = ui::primaryColor(this);
  column->addWidget(new ui::ThemedText(ui::TextRole::title, QStringLiteral("Passwort festlegen"), title));
  ui::TextOptions body;
  body.useColouredStyle = true;
  column->addWidget(new ui::ThemedText(
      ui::TextRole::body, QStringLiteral("Wähle ein Passwort, mit dem du dich künftig anmelden möchtest."), body));
  ui::LabeledTextFieldParams field;
  field.hint = QStringLiteral("Neues Passwort");
  field.password = true;
  field.controller = password_;
  field.onSubmitted = [this](const QString&) {
    ui::launch(setNewPassword(), this);
  };
  // Fills in the parameters' colours, so it has to run before the field is constructed from them.
  styleSignInField(field, this);
  field_ = new ui::LabeledTextField(field);
  column->addWidget(field_);
  column->addWidget(new ui::ThemedText(
      ui::TextRole::small,
      QStringLiteral("Mindestens 8 Zeichen mit Groß- und Kleinbuchstabe und Ziffer, kein gängiges Passwort."), body));
  progress_ = busyIndicator();
  column->addWidget(progress_);
  ui::ButtonParams save;
  save.label = QStringLiteral("Passwort speichern");
  save.onPressed = [this] {
    ui::launch(setNewPassword(), this);
  };
  save_ = new ui::AppButton(ui::ButtonKind::filled, save);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.onPressed = [this] { this->cancel(); };
  cancel_ = new ui::AppButton(ui::ButtonKind::outline, cancel);
  widenButton(save_);
  widenButton(cancel_);
  column->addWidget(save_);
  column->addWidget(cancel_);
  setCentredCard(this, content);
  // Sets the first state: saving_ is false, so the bar is hidden and both buttons are shown.
  renderSaving();
}

SetPasswordPage::~SetPasswordPage() = default;

void SetPasswordPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area(rect());
  // Both points share the same x, which makes the gradient run straight down whatever the page's
  // width.
  QLinearGradient fill(QPointF(area.center().x(), area.top()), QPointF(area.center().x(), area.bottom()));
  fill.setColorAt(0, ui::secondaryColor(this));
  fill.setColorAt(1, ui::primaryColor(this));
  painter.fillRect(area, fill);
}

// Call this after each change of saving_; the widgets do not follow the flag by themselves.
void SetPasswordPage::renderSaving() {
  progress_->setVisible(saving_);
  save_->setVisible(!saving_);
  cancel_->setVisible(!saving_);
}

QCoro::Task<void> SetPasswordPage::setNewPassword() {
  // The page can be destroyed while the request runs. This pointer then turns null, which is how
  // the code after the await can tell.
  QPointer<SetPasswordPage> self(this);
  // Taken as typed: a password is never trimmed.
  const QString password = password_->text();
  // An entry that breaks a rule ends here with a toast: no request is sent and the saving state
  // stays untouched.
  const QStringList missing = passwordRuleViolations(password);
  if (!missing.isEmpty()) {
    toasts_.showPermissionDenied(this, passwordRuleRefusal(missing));
    co_return;
  }
  // Hiding the buttons is not enough, because the field stays in place and Enter in it starts this
  // method again.
  if (saving_) co_return;  // one save at a time
  saving_ = true;
  renderSaving();
  auto save = saveNewPassword(auth_, password);
  const NewPasswordOutcome outcome = co_await std::move(save);
  // No member may be touched before this test. If the page is gone, the outcome is dropped without
  // a toast, though the password may have been saved.
  if (!self) co_return;
  switch (outcome.kind) {
    case NewPasswordOutcome::Kind::saved: toasts_.showInfo(this, outcome.text); break;
    case NewPasswordOutcome::Kind::refused: toasts_.showPermissionDenied(this, outcome.text); break;
    case NewPasswordOutcome::Kind::failed: toasts_.showError(this, outcome.text, outcome.cause); break;
  }
  // Reached for all three outcomes, so after a refusal or a failure the buttons are back for
  // another try.
  saving_ = false;
  renderSaving();
}

void SetPasswordPage::cancel() {
  shell::Navigator* navigator = shell::navigatorOf(this);
  if (!navigator) return;
  // With a depth of 2, as when pushed from another page, one pop returns there. With a depth of 1
  // there is nothing below, so the stack is replaced by the login page.
  if (navigator->depth() > 1)
    navigator->pop();
  else
    navigator->replaceAll(shell::LoginRoute());
}

}  // namespace tolvane::access
