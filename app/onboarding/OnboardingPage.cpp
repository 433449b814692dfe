/*
 * Draws the first-start wizard around its controller: a header with the progress, a scrolling body
 * for the current step and a footer with the step's buttons. The constructor builds the controller
 * first and then the fixed widgets, which render() fills from the controller's state. The body is
 * replaced only when its key changes, while the footer is built anew on each render. footerPlan()
 * decides on the buttons as plain data, and renderFooter() turns them into widgets whose actions
 * call back into the controller. Geometry is settled last, since the footer's height limits the
 * room for header and body.
 */
#include "onboarding/OnboardingPage.h"

#include "ui/layout/MeasuredHeaderLayout.h"

#include "core/ServiceLocator.h"
#include "onboarding/ImportStepViews.h"
#include "onboarding/SettingStepViews.h"
#include "onboarding/StepActions.h"
#include "onboarding/StepViews.h"
#include "onboarding/TeamStepViews.h"
#include "shell/ViewLog.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/fields/FormTextField.h"
#include "ui/guide/FeatureHint.h"
#include "ui/guide/TolObstruction.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"
#include "ui/theme/OwnArtwork.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>

namespace tolvane::onboarding {

namespace {

constexpr int kCardWidth = 680;
constexpr int kWelcomeWidth = 1040;
constexpr int kFadeMs = 250;

// The frame of every step but the welcome: a white rounded card, a light
// surface for the kit's components inside it.
class StepCard : public QWidget {
 public:
  // `content` builds the card's child with the card as its parent.
  StepCard(const std::function<QWidget*(QWidget*)>& content, QWidget* parent) : QWidget(parent) {
    new ui::SurfaceCard(this, ui::Surface::light);
    // Texts in the card's colour instead of the page's.
    ui::Theme onCard = ui::themeOf(parent);
    const QColor text = ui::onPrimaryContainerOf(parent);
    onCard.text = ui::buildTextTheme(onCard.fonts, text);
    onCard.colors.onSurface = text;
    // Surface and theme scope stand on the card before content(this) runs, so a view that looks up
    // its theme while it is built finds the card's colours.
    new ui::ThemeScope(this, onCard);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content(this));
  }

 protected:
  // Only the rounded shape is filled; outside its corners the page's surface shows through.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(path, ui::primaryContainerOf(this));
  }
};

// The part of a body key that names the step shown: a new one fades in;
// an answer redrawn on the same step (after "|") does not.
QString frameKey(const QString& key) { return key.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('-'), 0, 5); }

OnboardingOptions optionsFor(const PageInputs& inputs, std::function<void()> onFinished) {
  OnboardingOptions options;
  options.onFinished = std::move(onFinished);
  options.presetStartMode = inputs.presetStartMode;
  options.showWelcome = inputs.showWelcome;
  options.includePrivacy = inputs.includePrivacy;
  options.includeSetup = inputs.includeSetup;
  return options;
}

}  // namespace

// ---- the footer's plan ----

FooterPlan footerPlan(OnboardingViewModel& viewModel, bool hasNoSession) {
  using S = OnboardingStep;
  FooterPlan plan;
  const OnboardingState& s = viewModel.state();
  // While saving, the plan holds the spinner and no button at all, so no step can be left or
  // finished a second time meanwhile.
  if (s.saving) {
    plan.spinner = true;
    return plan;
  }
  // Button actions run long after this function has returned, so they hold a QPointer and do
  // nothing once the controller is gone. The helper lambdas below capture local variables by
  // reference and may only be called in here; they must not be stored in the plan.
  QPointer<OnboardingViewModel> model(&viewModel);
  const auto call = [&viewModel](void (OnboardingViewModel::*op)()) { return onModel(viewModel, op); };
  // The list's order is the order in the row: back, skip, then what the step adds.
  if (viewModel.canGoBack()) plan.buttons << FooterButton{QStringLiteral("Zurück"), false, true, call(&OnboardingViewModel::back)};
  if (viewModel.canSkip()) plan.buttons << FooterButton{viewModel.skipLabel(), false, true, call(&OnboardingViewModel::skip)};
  const auto primary = [&](const QString& label, bool enabled, std::function<void()> action) {
    plan.buttons << FooterButton{label, true, enabled, std::move(action)};
  };
  const auto secondary = [&](const QString& label, std::function<void()> action) {
    plan.buttons << FooterButton{label, false, true, std::move(action)};
  };
  switch (viewModel.currentStep()) {
    case S::welcome:
      if (hasNoSession) secondary(QStringLiteral("Anmelden"), call(&OnboardingViewModel::leaveForSignIn));
      break;
    case S::privacy:
      primary(QStringLiteral("Zustimmen"), true, [model] {
        if (model) ui::launch(model->acceptPrivacy(), model);
      });
      break;
    case S::startMode:
      // Only a chosen demo changes the label; for an own practice, and while nothing is chosen, it
      // reads "Weiter". canProceed() decides whether it can be pressed.
      primary(s.startMode == StartMode::demo ? QStringLiteral("Demo-Praxis öffnen") : QStringLiteral("Weiter"),
              viewModel.canProceed(), [model] {
                if (model) ui::launch(model->startPractice(), model);
              });
      break;
    case S::done:
      primary(QStringLiteral("Jetzt loslegen"), true, call(&OnboardingViewModel::finish));
      break;
    case S::therapists: plan.buttons << therapistsFooterButtons(viewModel); break;
    case S::workingHours: plan.buttons << workingHoursFooterButtons(viewModel); break;
    case S::import_: plan.buttons << patientImportFooterButtons(viewModel); break;
    case S::calendarImport: plan.buttons << calendarImportFooterButtons(viewModel); break;
    case S::domainConnect:
      // Connecting is optional, so this button calls next() even while a connection is under way;
      // only the primary button follows the connection's state.
      secondary(QStringLiteral("Später verbinden"), call(&OnboardingViewModel::next));
      if (s.domainConnected) {
        primary(QStringLiteral("Weiter"), true, call(&OnboardingViewModel::next));
      } else {
        primary(QStringLiteral("Adresse verbinden"), !s.domainConnecting, [model] {
          if (model) ui::launch(model->connectEmailDomain(), model);
        });
      }
      break;
    case S::bankConnect:
      secondary(QStringLiteral("Später verbinden"), call(&OnboardingViewModel::next));
      if (s.bankConnectStarted) {
        primary(QStringLiteral("Weiter"), true, call(&OnboardingViewModel::next));
      } else {
        primary(QStringLiteral("Bank verbinden"), true, [model] {
          if (model) ui::launch(model->connectBankAccount(), model);
        });
      }
      break;
    default:
      // The set-up steps' own buttons come with their views; until then
      // each moves on.
      primary(QStringLiteral("Weiter"), viewModel.canProceed(), call(&OnboardingViewModel::next));
      break;
  }
  return plan;
}

// ---- the page ----

OnboardingPage::OnboardingPage(ServiceLocator& locator, const PageInputs& inputs, std::function<void()> onFinished,
                               QWidget* parent)
    : OnboardingPage(locator, inputs, std::move(onFinished), OnboardingViewModel::sourcesFrom(locator), parent) {}

OnboardingPage::OnboardingPage(ServiceLocator& locator, const PageInputs& inputs, std::function<void()> onFinished,
                               OnboardingViewModel::Sources sources, QWidget* parent)
    : ui::ViewModelPageOf<OnboardingViewModel>(parent) {
  setObjectName(QStringLiteral("OnboardingPage"));
  // The factory refers to the constructor's own parameters and moves two of them out, so it may
  // run only once and only before the constructor returns.
  build([&locator, &inputs, &onFinished, &sources] {
    return std::make_unique<OnboardingViewModel>(locator, optionsFor(inputs, std::move(onFinished)), std::move(sources));
  });
  // Must run before the first render(), which uses the header, body and footer widgets without
  // asking whether they exist.
  construct();
  shell::noteRootView(this);
  // The set-up wizard stands in front of everything: no guide's hint
  // bubble or feature card may cover its steps (the privacy text among
  // them) while it is shown.
  ui::FeatureHints::instance().suppress();
}

// Balances the suppress() at the end of the constructor, so this page holds the hints back just
// for its own life.
OnboardingPage::~OnboardingPage() { ui::FeatureHints::instance().release(); }

// Only the new body fades in; the old one is dropped without a fade. fade_ is null until
// construct() has made it.
bool OnboardingPage::isCrossFading() const { return fade_ && fade_->state() == QAbstractAnimation::Running; }

void OnboardingPage::construct() {
  const ui::Theme& theme = ui::themeOf(this);
  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("onboarding_header"));
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(24, 20, 24, 12);
  headerColumn->setSpacing(16);
  auto* brand = new QHBoxLayout;
  brand->setSpacing(8);
  auto* logo = new QLabel(header_);
  logo->setObjectName(QStringLiteral("tolvane_mark"));
  logo->setFixedSize(28, 28);
  logo->setPixmap(QPixmap::fromImage(
      ui::tolvaneMark(28, devicePixelRatioF(), theme.colors.onPrimary, theme.colors.primary)));
  brand->addWidget(logo);
  auto* name = new QLabel(QStringLiteral("Tolvane"), header_);
  name->setFont(theme.text.titleMedium.withWeight(600).font());
  QPalette palette = name->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  name->setPalette(palette);
  brand->addWidget(name);
  brand->addStretch(1);
  headerColumn->addLayout(brand);
  progressRow_ = new QWidget(header_);
  auto* progressLayout = new QHBoxLayout(progressRow_);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progressBar_ = new ui::AnimatedProgressBar(0, QStringLiteral("Fortschritt"), progressRow_);
  progressLayout->addWidget(progressBar_);
  headerColumn->addWidget(progressRow_);
  progressRow_->hide();

  // The body scrolls under the header, and starts 16 below its measured
  // height; an equal height changes nothing.
  frame_ = new ui::MeasuredHeaderLayout(header_, [this](QWidget* parent, int panelHeight) -> QWidget* {
    // The layout passes in the measured header height. The scroll area is built at the first call
    // and returned again later, when only the top margin changes, so the step shown survives. A
    // height of 90 gives a margin of 106.
    if (!scroll_) {
      scroll_ = new QScrollArea(parent);
      scroll_->setObjectName(QStringLiteral("onboarding_body_scroll"));
      scroll_->setWidgetResizable(true);
      scroll_->setFrameShape(QFrame::NoFrame);
      scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll_->viewport()->setAutoFillBackground(false);
      bodyHost_ = new QWidget(scroll_);
      bodyHost_->setAutoFillBackground(false);
      bodyLayout_ = new QVBoxLayout(bodyHost_);
      bodyLayout_->setSpacing(16);
      scroll_->setWidget(bodyHost_);
    }
    bodyTop_ = panelHeight + 16;
    bodyLayout_->setContentsMargins(24, bodyTop_, 24, 24);
    return scroll_;
  }, this);

  footer_ = new QWidget(this);
  footer_->setObjectName(QStringLiteral("onboarding_footer"));
  // The step's buttons stay clear: toasts stand above the footer, and the
  // guide figure keeps off it.
  new ui::TolObstructionReporter(ui::TolObstructionKind::bottomBar, footer_);

  fade_ = new QVariantAnimation(this);
  fade_->setDuration(kFadeMs);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  // One animation serves all step changes. The body and its effect are looked up at each tick, so
  // a tick acts on the body shown now, and a body without an effect is left alone.
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (!body_) return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(body_->graphicsEffect())) effect->setOpacity(value.toDouble());
  });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    // Removing the effect also deletes it, and the finished body is painted directly again instead
    // of through an offscreen picture.
    if (body_) body_->setGraphicsEffect(nullptr);
  });
}

void OnboardingPage::paintEvent(QPaintEvent*) {
  // The background picture is not shipped: the surface colour carries the page.
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.surface);
}

void OnboardingPage::resizeEvent(QResizeEvent* event) {
  ui::ViewModelPage::resizeEvent(event);
  placeHeader();
}

void OnboardingPage::placeHeader() {
  // A resize can arrive before construct() has built the frame.
  if (!frame_) return;
  // Brings the layout up to date, so its sizeHint counts the buttons just added. With a page 800
  // high and a footer hint of 72, the footer starts at 728 and the frame fills the 728 above it.
  if (footer_->layout()) footer_->layout()->activate();
  const int footerHeight = footer_->layout() ? footer_->layout()->sizeHint().height() : 0;
  footer_->setGeometry(0, height() - footerHeight, width(), footerHeight);
  frame_->setGeometry(0, 0, width(), height() - footerHeight);
  // Comes after setGeometry, so that the header is measured at the new width.
  frame_->remeasure();
}

// placeHeader() comes last, as showing the progress row and refilling the footer change the
// heights it works with.
void OnboardingPage::render() {
  renderHeader();
  renderBody();
  renderFooter();
  placeHeader();
}

void OnboardingPage::renderHeader() {
  OnboardingViewModel& viewModel = model();
  const bool shown = viewModel.hasSeveralSteps() && viewModel.currentStep() != OnboardingStep::welcome;
  progressRow_->setVisible(shown);
  if (!shown) return;
  // The shared progress row carries its own label; a new row follows a new label.
  auto* bar = static_cast<ui::AnimatedProgressBar*>(progressBar_);
  // The bar made in construct() carries no "label" property, so the first label that is not empty
  // replaces it.
  if (bar->property("label").toString() != viewModel.progressLabel()) {
    // Starts at the value the old bar shows, so the progress goes on from there and not from 0.
    auto* replacement = new ui::AnimatedProgressBar(bar->shownValue(), viewModel.progressLabel(), progressRow_);
    replacement->setProperty("label", viewModel.progressLabel());
    // replaceWidget() hands back the old layout item, which the caller has to delete; the bar
    // itself survives that and is released separately.
    delete progressRow_->layout()->replaceWidget(bar, replacement);
    bar->deleteLater();
    progressBar_ = bar = replacement;
  }
  bar->setFraction(viewModel.progress());
}

// The welcome goes without a card. The lambdas hold viewModel by reference, which suffices because
// StepCard calls them inside its own constructor.
QWidget* OnboardingPage::buildStepView(OnboardingStep step) {
  OnboardingViewModel& viewModel = model();
  switch (step) {
    case OnboardingStep::welcome: return new WelcomeView(viewModel, viewModel.demoAvailable(), bodyHost_);
    case OnboardingStep::privacy: return new StepCard(&buildPrivacyView, bodyHost_);
    case OnboardingStep::startMode:
      return new StepCard([&viewModel](QWidget* card) { return buildStartModeView(viewModel, card); }, bodyHost_);
    case OnboardingStep::team:
      return new StepCard([&viewModel](QWidget* card) { return buildTeamStepView(viewModel, card); }, bodyHost_);
    case OnboardingStep::therapists:
      return new StepCard([&viewModel](QWidget* card) { return buildTherapistsStepView(viewModel, card); }, bodyHost_);
    case OnboardingStep::workingHours:
      return new StepCard([&viewModel](QWidget* card) { return buildWorkingHoursStepView(viewModel, card); }, bodyHost_);
    case OnboardingStep::import_:
      return new StepCard([&viewModel](QWidget* card) { return buildPatientImportStepView(viewModel, card); }, bodyHost_);
    case OnboardingStep::calendarImport:
      return new StepCard([&viewModel](QWidget* card) { return buildCalendarImportStepView(viewModel, card); }, bodyHost_);
    default:
      if (hasSettingStepView(step))
        return new StepCard([&viewModel, step](QWidget* card) { return buildSettingStepView(viewModel, step, card); },
                            bodyHost_);
      return new StepCard(&buildPendingStepView, bodyHost_);
  }
}

void OnboardingPage::renderBody() {
  OnboardingViewModel& viewModel = model();
  const OnboardingStep step = viewModel.currentStep();
  const bool welcome = step == OnboardingStep::welcome;
  // The start-mode view shows the choice; it is built again on every change.
  const QString key = welcome ? QStringLiteral("welcome")
                              : contentKey(viewModel.state()) +
                                    (step == OnboardingStep::startMode
                                         ? QStringLiteral("-") + QString::number(int(viewModel.state().startMode.value_or(StartMode::demo)) +
                                                                                 (viewModel.state().startMode ? 1 : 0) * 10)
                                         : QString()) +
                                    settingStepViewKey(viewModel, step);
  // An equal key keeps the widgets, and with them focus and unsaved typing, through state changes
  // the body does not depend on. In the start-mode part of the key, no choice and a chosen demo
  // share the same enum number; the added 10 for a made choice keeps them apart.
  if (key == bodyKey_ && body_) return;
  // Compared before bodyKey_ is overwritten below. frameKey() cuts at "|" and keeps six parts, so
  // "a-b-c-d-e-f-g|x" counts as "a-b-c-d-e-f": a change in g or x rebuilds the body without a
  // fade. The first body does not fade either.
  const bool animate = !bodyKey_.isEmpty() && !ui::reduceMotion() &&
                       frameKey(bodyKey_) != frameKey(key);
  bodyKey_ = key;
  if (body_) {
    bodyLayout_->removeWidget(body_);
    // Deferred, as the change may come from a control inside the old body whose handler is still
    // running.
    body_->deleteLater();
  }
  body_ = buildStepView(step);
  // Window tests tell the step shown from its logged body.
  if (!welcome) {
    // Takes everything after the first dot of the step's text: "x.team" gives
    // "onboarding_step_team".
    body_->setObjectName(QStringLiteral("onboarding_step_") + stepText(step).section(QLatin1Char('.'), 1));
    shell::noteRootView(body_);
  }
  body_->setMaximumWidth(welcome ? kWelcomeWidth : kCardWidth);
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) delete item;
  // Centred between two stretches rather than by alignment, so that wrapping
  // texts get the height their width needs.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // The high stretch gives the body nearly the whole row until its maximum width stops it; the
  // outer stretches then share the rest. In a row of 1000, a card takes 680 and leaves 160 on
  // either side.
  row->addWidget(body_, 1000);
  row->addStretch(1);
  bodyLayout_->addLayout(row);
  bodyLayout_->addStretch(1);
  body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stopped first, so a fade still running for the old body does not drive the new one. The effect
  // below starts at 0 before the body is painted, or the step would flash in full before fading.
  fade_->stop();
  if (animate) {
    auto* effect = new QGraphicsOpacityEffect(body_);
    effect->setOpacity(0);
    body_->setGraphicsEffect(effect);
    fade_->start();
  }
}

void OnboardingPage::renderFooter() {
  // A widget holds one layout at a time, so the old one has to go before the new row is set.
  // Deleting it leaves the buttons alive; they are released by deleteLater, because the click that
  // led here may come from one of them.
  delete footer_->layout();
  for (QWidget* child : footer_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
  auto* row = new QHBoxLayout(footer_);
  row->setContentsMargins(24, 12, 24, 20);
  row->setSpacing(12);
  row->addStretch(1);
  FooterPlan plan = footerPlan(model(), model().hasNoSession());
  if (model().currentStep() == OnboardingStep::practice) {
    // Leaving the practice step forward shows the message of a phone number
    // or an e-mail address that is none at its field; the step stays.
    QPointer<OnboardingPage> self(this);
    for (FooterButton& button : plan.buttons) {
      // The back button is neither primary nor the skip button, so going back stays possible with
      // an invalid field.
      if (!button.primary && button.label != model().skipLabel()) continue;
      // The fields are looked up at the press, in the body shown then, and the planned action is
      // kept inside the new one.
      button.action = [self, action = std::move(button.action)] {
        if (!self) return;
        if (self->body_ && !ui::FieldForm(self->body_).validate()) return;
        if (action) action();
      };
    }
  }
  if (plan.spinner) {
    auto* spinner = new QProgressBar(footer_);
    spinner->setObjectName(QStringLiteral("onboarding_footer_spinner"));
    spinner->setRange(0, 0);
    spinner->setFixedSize(160, 6);
    spinner->setTextVisible(false);
    row->addWidget(spinner);
    spinner->show();
  }
  for (const FooterButton& button : plan.buttons) {
    ui::ButtonParams params;
    params.label = button.label;
    // A primary button without action is drawn disabled.
    if (button.enabled) params.onPressed = button.action;
    // On the page's dark surface the primary button is the light one.
    if (button.primary) {
      params.backgroundColor = ui::onPrimaryColor(this);
      params.foregroundColor = ui::primaryColor(this);
    }
    QWidget* widget = button.primary ? ui::makeFilledButton(params, footer_) : ui::makeOutlineButton(params, footer_);
    if (button.primary) {
      widget->setObjectName(QStringLiteral("onboarding_primary"));
      shell::noteRootView(widget);
    } else if (button.label == model().skipLabel() && model().canSkip()) {
      // The skip button is recognised by its label; canSkip() is asked as well, so another button
      // with the same text does not get the name.
      widget->setObjectName(QStringLiteral("onboarding_skip"));
      shell::noteRootView(widget);
    }
    row->addWidget(widget);
    // Shown at once, because a hidden widget adds nothing to the layout's sizeHint, which
    // placeHeader() reads right after this.
    widget->show();
  }
  row->addStretch(1);
  footer_->show();
  footer_->raise();
}

}  // namespace tolvane::onboarding
