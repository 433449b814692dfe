/*
 * Shows all steps of the sign-in on a single card. The widgets of every step are created once, and
 * render then shows those that fit the view model's state, so changing step never rebuilds
 * anything. Buttons and the Enter key call the model, whose state in turn decides what render
 * shows. Three countdown parts share the model's mail cooldown and enable their own buttons when
 * it has run out. The model must exist before the card is built, because fields and callbacks
 * refer to it.
 */
#include "access/login/LoginPage.h"

#include "access/login/CountdownBuilder.h"
#include "access/login/LoginRules.h"
#include "access/login/LoginWidgets.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/Launch.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tolvane::access {

using ui::AppButton;
using ui::ThemedText;

namespace {
constexpr ui::IconGlyph kMailSentIcon{0xF18C};  // mark_email_read
}

// The locator is captured by reference and has to outlive the factory's use. The options are moved
// out by the first call, so this factory is good for one model only.
LoginPage::LoginPage(ServiceLocator& locator, LoginViewModelOptions options, QWidget* parent)
    : LoginPage(
          [&locator, options]() mutable { return std::make_unique<LoginViewModel>(locator, std::move(options)); },
          parent) {}

LoginPage::LoginPage(std::function<std::unique_ptr<LoginViewModel>()> factory, QWidget* parent)
    : ui::ViewModelPageOf<LoginViewModel>(parent) {
  card_ = new QWidget;
  // Has to precede buildCard: addFields takes the addresses of the model's text controllers.
  build(factory);  // drawn at the first show, when the card stands
  buildCard();
  setCentredCard(this, card_);
  connect(&model(), &LoginViewModel::noMailApp, this, &LoginPage::showNoMailAppDialog);
}

LoginPage::~LoginPage() = default;

// The button is only created and recorded here; the caller puts it into a layout. buttons_ keeps
// the order of creation, which is the order visibleButtonLabels reports.
AppButton* LoginPage::addButton(bool filled, const QString& label, std::function<void()> action) {
  ui::ButtonParams params;
  params.label = label;
  params.onPressed = std::move(action);
  auto* button = new AppButton(filled ? ui::ButtonKind::filled : ui::ButtonKind::outline, params);
  widenButton(button);
  buttons_ << button;
  return button;
}

// Parts are added in their order on screen, those of all steps together. A box layout gives hidden
// widgets neither room nor spacing, so each step looks like a page of its own.
void LoginPage::buildCard() {
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new ui::LogoHeader(true));
  addTexts(column);
  addFields(column);
  signIn_ = addButton(true, QStringLiteral("Einloggen"), [this] { ui::launch(model().signInWithPassword(), this); });
  signUp_ = addButton(false, QStringLiteral("Registrieren"), [this] { ui::launch(model().signUp(), this); });
  column->addWidget(signIn_);
  column->addWidget(signUp_);

  addCooldownParts(column);
  // Both buttons do the same and differ in label and step: the first belongs to the password step,
  // the second to the finished registration.
  backToLink_ = addButton(false, QStringLiteral("Zurück zum Login-Link"), [this] { model().backToLinkStep(); });
  backToLogin_ = addButton(false, QStringLiteral("Zurück zur Anmeldung"), [this] { model().backToLinkStep(); });
  column->addWidget(backToLink_);
  column->addWidget(backToLogin_);
}

// The intros, the sending note and what a sent link says.
void LoginPage::addTexts(QVBoxLayout* column) {
  ui::TextOptions body;
  body.useColouredStyle = true;
  initialIntro_ = new ThemedText(ui::TextRole::body,
                                 QStringLiteral("Bitte gib deine E-Mail-Adresse ein. Wir senden dir einen Login-Link."),
                                 body);
  passwordIntro_ = new ThemedText(
      ui::TextRole::body,
      QStringLiteral("Melde dich mit E-Mail und Passwort an – oder erstelle ein neues Konto."), body);
  column->addWidget(initialIntro_);
  column->addWidget(passwordIntro_);

  sendingBox_ = new QWidget;
  {
    auto* box = new QVBoxLayout(sendingBox_);
    box->setContentsMargins(0, 8, 0, 8);
    box->addWidget(busyIndicator());
    box->addWidget(new ThemedText(ui::TextRole::body, QStringLiteral("Login-Link wird gesendet..."), body));
  }
  column->addWidget(sendingBox_);

  // On the white card in the brand header's colour: the icon's own default,
  // the text colour of the dark pages, left it white on white.
  doneIcon_ = new ui::AppIcon(kMailSentIcon, 64, ui::primaryColor(card_));
  column->addWidget(doneIcon_, 0, Qt::AlignHCenter);
  ui::TextOptions title;
  title.useColouredStyle = true;
  // Left empty because the sent link and the created account share these two widgets; render
  // writes the wording for whichever applies.
  doneTitle_ = new ThemedText(ui::TextRole::title, QString(), title);
  doneText_ = new ThemedText(ui::TextRole::body, QString(), body);
  column->addWidget(doneTitle_);
  column->addWidget(doneText_);
}

// E-mail and password with their error and hint.
void LoginPage::addFields(QVBoxLayout* column) {
  ui::LabeledTextFieldParams email;
  email.hint = QStringLiteral("E-Mail-Adresse");
  // The field works on the model's own controller, and render reads the address for its
  // confirmation texts from the same one.
  email.controller = &model().emailController();
  email.onSubmitted = [this](const QString&) { onEmailSubmitted(); };
  styleSignInField(email, this);
  emailField_ = new ui::LabeledTextField(email);
  emailField_->setObjectName(QStringLiteral("E-Mail-Adresse"));
  if (emailField_->lineEdit()) emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  column->addWidget(emailField_);
  emailError_ = new QLabel;
  emailError_->setWordWrap(true);
  {
    QPalette pal = emailError_->palette();
    // WindowText is the palette role a QLabel draws its text with.
    pal.setColor(QPalette::WindowText, ui::errorColor(this));
    emailError_->setPalette(pal);
  }
  column->addWidget(emailError_);

  ui::LabeledTextFieldParams password;
  password.hint = QStringLiteral("Passwort");
  password.password = true;
  password.controller = &model().passwordController();
  password.onSubmitted = [this](const QString&) { onPasswordSubmitted(); };
  styleSignInField(password, this);
  passwordField_ = new ui::LabeledTextField(password);
  passwordField_->setObjectName(QStringLiteral("Passwort"));
  column->addWidget(passwordField_);
  ui::TextOptions small;
  small.useColouredStyle = true;
  passwordHint_ = new ThemedText(ui::TextRole::small,
                                 QStringLiteral("Für ein neues Konto braucht das Passwort mindestens 8 Zeichen mit "
                                                "Groß- und Kleinbuchstabe und Ziffer, kein gängiges Passwort."),
                                 small);
  column->addWidget(passwordHint_);
  busy_ = busyIndicator();
  column->addWidget(busy_);
}

// The buttons that wait out a cooldown, each part with its hint.
void LoginPage::addCooldownParts(QVBoxLayout* column) {
  // Each cooldown part redraws its buttons and its hint every second.
  const auto clock = [this] { return model().now(); };
  // The callback uses sendLink_ and linkHint_, which are created only further down. That works
  // because the CountdownBuilder constructor does not call it; the first call comes from render.
  // Setting an end or ticking before the block below has run would use unset pointers. The same
  // order matters for the other two parts.
  linkCooldown_ = new CountdownBuilder(clock, [this](std::chrono::milliseconds left) {
    sendLink_->setEnabled(left.count() == 0);
    renderWaitHint(linkHint_, left);
  });
  {
    // The countdown part is itself the container of its button and hint, so render hides them
    // together by hiding the part.
    auto* part = new QVBoxLayout(linkCooldown_);
    part->setContentsMargins(0, 0, 0, 0);
    sendLink_ =
        addButton(true, QStringLiteral("Login-Link senden"), [this] { ui::launch(model().sendLoginLink(), this); });
    linkHint_ = waitHintLabel(ui::onPrimaryContainerOf(card_));
    part->addWidget(sendLink_);
    part->addWidget(linkHint_);
  }
  column->addWidget(linkCooldown_);
  passwordStep_ =
      addButton(false, QStringLiteral("Passwort anmelden / registrieren"), [this] { model().showPasswordStep(); });
  column->addWidget(passwordStep_);

  openMail_ = addButton(true, QStringLiteral("E-Mail öffnen"), [this] { model().openMailApp(); });
  cancelSent_ = addButton(false, QStringLiteral("Abbrechen"), [this] { model().backToLinkStep(); });
  column->addWidget(openMail_);
  column->addWidget(cancelSent_);

  mailCooldown_ = new CountdownBuilder(clock, [this](std::chrono::milliseconds left) {
    // Two conditions hold these buttons back: the cooldown and a request in progress. With 12 s
    // left they are disabled and the hint shows; with 0 left but authBusy set they stay disabled
    // and the hint is gone, since it depends on the time alone.
    const bool free = left.count() == 0 && !model().state().authBusy;
    reset_->setEnabled(free);
    resend_->setEnabled(free);
    renderWaitHint(mailHint_, left);
  });
  {
    auto* part = new QVBoxLayout(mailCooldown_);
    part->setContentsMargins(0, 0, 0, 0);
    reset_ = addButton(false, QStringLiteral("Passwort einrichten / vergessen"),
                       [this] { ui::launch(model().sendPasswordReset(), this); });
    resend_ = addButton(false, QStringLiteral("Bestätigungs-E-Mail erneut senden"),
                        [this] { ui::launch(model().resendConfirmation(), this); });
    mailHint_ = waitHintLabel(ui::onPrimaryContainerOf(card_));
    part->addWidget(reset_);
    part->addWidget(resend_);
    part->addWidget(mailHint_);
  }
  column->addWidget(mailCooldown_);

  // Follows the same cooldown as the password step's part and sends the same confirmation mail,
  // but stands in the step after a registration.
  againCooldown_ = new CountdownBuilder(clock, [this](std::chrono::milliseconds left) {
    resendAgain_->setEnabled(left.count() == 0 && !model().state().authBusy);
    renderWaitHint(againHint_, left);
  });
  {
    auto* part = new QVBoxLayout(againCooldown_);
    part->setContentsMargins(0, 0, 0, 0);
    resendAgain_ =
        addButton(false, QStringLiteral("Erneut senden"), [this] { ui::launch(model().resendConfirmation(), this); });
    againHint_ = waitHintLabel(ui::onPrimaryContainerOf(card_));
    part->addWidget(resendAgain_);
    part->addWidget(againHint_);
  }
  column->addWidget(againCooldown_);
}

// Builds the sentence around the remaining time, or clears and hides the label at 0. It runs on
// every tick, so the hint disappears with the tick that enables the buttons.
void LoginPage::renderWaitHint(QLabel* hint, std::chrono::milliseconds left) {
  const bool waiting = left.count() > 0;
  hint->setText(waiting ? QStringLiteral("Neue Mail ") + remainingWaitText(left) + QStringLiteral(" möglich.")
                        : QString());
  hint->setVisible(waiting);
}

// Enter does what the step's main button does: it signs in with the password in the password step
// and for a tester in the initial step, and otherwise sends the link from the initial step. In the
// remaining steps it does nothing.
void LoginPage::onEmailSubmitted() {
  const LoginState& s = model().state();
  if (s.screenState == LoginScreenState::password || (s.screenState == LoginScreenState::initial && s.tester))
    ui::launch(model().signInWithPassword(), this);
  else if (s.screenState == LoginScreenState::initial)
    ui::launch(model().sendLoginLink(), this);
}

void LoginPage::onPasswordSubmitted() { ui::launch(model().signInWithPassword(), this); }

void LoginPage::showNoMailAppDialog() {
  ui::AppDialogParams params;
  params.title = QStringLiteral("E-Mail-App öffnen");
  params.message = QStringLiteral("Keine E-Mail-App gefunden.");
  params.kind = ui::DialogAlertKind::panel;
  params.confirmLabel = QStringLiteral("OK");
  params.cancelLabel = QString();
  ui::launch(ui::showAppDialog(this, params), this);
}

// Derives the visibility of every step's widgets from the state on each run, so nothing is left
// over from the step before. For example, the initial step with tester set shows the intro, both
// fields and the sign-in button, but neither the link button nor the way to the password step.
void LoginPage::render() {
  const LoginState& s = model().state();
  using Step = LoginScreenState;
  const Step step = s.screenState;
  const bool initial = step == Step::initial, pw = step == Step::password;
  const bool sent = step == Step::emailSent, registered = step == Step::registrationSent;

  initialIntro_->setVisible(initial);
  passwordIntro_->setVisible(pw);
  sendingBox_->setVisible(step == Step::sendingLink);
  doneIcon_->setVisible(sent || registered);
  doneTitle_->setVisible(sent || registered);
  doneText_->setVisible(sent || registered);
  // Read from the field's controller at the time of rendering, trimmed for display only; the
  // controller's text stays as typed.
  const QString address = model().emailController().text().trimmed();
  if (sent) {
    doneTitle_->setText(QStringLiteral("Login-Link gesendet"));
    doneText_->setText(QStringLiteral("Wir haben dir einen Login-Link an die E-Mail ") + address +
                       QStringLiteral(" geschickt. Bitte öffne dein Postfach und klicke auf den Link."));
  } else if (registered) {
    doneTitle_->setText(QStringLiteral("Konto erstellt"));
    doneText_->setText(QStringLiteral("Wir haben dir eine Bestätigungs-E-Mail an ") + address +
                       QStringLiteral(" geschickt. Bitte klicke auf den Bestätigungslink in der E-Mail — danach "
                                      "kannst du dich anmelden. Schau auch im Spam-Ordner nach."));
  }

  emailField_->setVisible(initial || pw);
  // Includes has_value, which is what makes the dereference on the next line valid.
  const bool showError = (initial || pw) && s.showEmailError && s.emailError.has_value();
  emailError_->setText(showError ? *s.emailError : QString());
  emailError_->setVisible(showError);
  passwordField_->setVisible((initial && s.tester) || pw);
  passwordHint_->setVisible(pw);
  // In the password step the indicator and the two sign-in buttons replace each other: while
  // authBusy is set only the indicator is shown.
  busy_->setVisible(pw && s.authBusy);
  // The test account's button stays enabled while its sign-in runs.
  signIn_->setVisible((initial && s.tester) || (pw && !s.authBusy));
  signUp_->setVisible(pw && !s.authBusy);
  linkCooldown_->setVisible(initial && !s.tester);
  passwordStep_->setVisible(initial && !s.tester);
  openMail_->setVisible(sent || registered);
  cancelSent_->setVisible(sent);
  mailCooldown_->setVisible(pw);
  againCooldown_->setVisible(registered);
  backToLink_->setVisible(pw);
  backToLogin_->setVisible(registered);

  // setEnd ignores an end it already has, so an unchanged end needs the explicit tick to
  // re-evaluate the buttons. This also covers the first run without a cooldown: both ends are
  // empty, and the tick reports 0 left, which hides the hints. A tick does not restart a running
  // timer, so the countdown keeps its rhythm.
  for (CountdownBuilder* part : {linkCooldown_, mailCooldown_, againCooldown_}) {
    if (part->end() != s.mailCooldownUntil)
      part->setEnd(s.mailCooldownUntil);
    else
      part->tick();  // authBusy may have changed
  }
}

// isVisibleTo asks whether the button would show if the page did, so this also works before the
// page is on screen. Returns null when no visible button has the label; of several, the first
// created wins.
AppButton* LoginPage::visibleButton(const QString& label) const {
  for (AppButton* b : buttons_)
    if (b->params().label == label && b->isVisibleTo(this)) return b;
  return nullptr;
}

QStringList LoginPage::visibleButtonLabels() const {
  QStringList labels;
  for (AppButton* b : buttons_)
    if (b->isVisibleTo(this)) labels << b->params().label;
  return labels;
}

// Collects the ThemedText widgets first and the plain labels after them, so the order is not that
// on screen. Empty texts are left out.
QStringList LoginPage::visibleTexts() const {
  QStringList texts;
  for (ThemedText* t : card_->findChildren<ThemedText*>())
    if (t->isVisibleTo(this) && !t->text().isEmpty()) texts << t->text();
  for (QLabel* l : card_->findChildren<QLabel*>())
    if (l->isVisibleTo(this) && !l->text().isEmpty()) texts << l->text();
  return texts;
}

// Covers both waits: the sign-in running in the password step and the link being sent.
bool LoginPage::progressShown() const { return busy_->isVisibleTo(this) || sendingBox_->isVisibleTo(this); }

}  // namespace tolvane::access
