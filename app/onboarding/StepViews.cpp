/*
 * Builds the widgets of the welcome, start-mode and privacy steps and a plain text for a step
 * without a view. Choices are not kept here: buttons and option cells hold a weak pointer to the
 * view model and call it, directly for chooseStartMode and through ui::launch for the coroutine
 * chooseFromWelcome. The start-mode view reads the chosen mode once, while it is built.
 * WelcomeView keeps one piece of state, whether its two cards stand side by side, and decides it
 * again on each resize.
 */
#include "onboarding/StepViews.h"

#include "access/login/LegalDocument.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/DemoCalendarPreview.h"
#include "onboarding/OnboardingWidgets.h"
#include "shell/ViewLog.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/Components.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace tolvane::onboarding {

namespace {

constexpr ui::IconGlyph kStarIcon{0xE838};
constexpr ui::IconGlyph kInfoIcon{0xE88E};
constexpr ui::IconGlyph kGroupIcon{0xE7EF};
constexpr ui::IconGlyph kPersonsIcon{0xE7FB};
constexpr ui::IconGlyph kReceiptIcon{0xE8B0};
constexpr ui::IconGlyph kStoreIcon{0xE8D1};
constexpr ui::IconGlyph kScheduleIcon{0xE8B5};
constexpr ui::IconGlyph kRocketIcon{0xEB9B};

using WelcomeCard = LightCard;

// Colour for text and icons inside the light cards, taken from the theme around the given widget.
// Text that stands directly on the page uses onSurface instead, so a label moved between card and
// page needs its colour changed too.
QColor cardText(const QWidget* context) { return ui::onPrimaryContainerOf(context); }

QWidget* fact(ui::IconGlyph icon, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  layout->addWidget(iconLabel(icon, 18, cardText(parent), row));
  layout->addWidget(textLabel(text, t.bodyMedium.withColor(cardText(parent)).withWeight(500), row, false));
  return row;
}

// One numbered line of the own-practice card: a disc with the number, then title and explanation
// one above the other. The texts get all the stretch, so the disc keeps its size and long lines
// have the remaining width.
QWidget* numberedRow(int number, const QString& title, const QString& line, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  auto* circle = textLabel(QString::number(number), t.labelLarge.withColor(ui::onPrimaryColor(parent)), row, false);
  // The fixed 28 pixels and the 14 pixel radius in the style sheet belong together: the radius is
  // half the side, which makes the square label a circle. Change both or neither.
  circle->setFixedSize(28, 28);
  circle->setAlignment(Qt::AlignCenter);
  circle->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;").arg(ui::primaryColor(parent).name()));
  // Aligned to the top, so that the number stays beside the title when the text next to it grows
  // taller.
  layout->addWidget(circle, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(textLabel(title, t.titleSmall.withColor(cardText(parent)), row));
  texts->addWidget(textLabel(line, t.bodySmall.withColor(cardText(parent)), row));
  layout->addLayout(texts, 1);
  return row;
}

}  // namespace

// ---- welcome ----

WelcomeView::WelcomeView(OnboardingViewModel& viewModel, bool demoAvailable, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OnboardingWelcome"));
  const ui::TextTheme& t = ui::themeOf(this).text;
  // For the heading and the closing note, which lie outside the cards; the content of the cards
  // takes cardText.
  const QColor onSurface = ui::themeOf(this).colors.onSurface;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(textLabel(QStringLiteral("WILLKOMMEN"), t.labelLarge.withColor(onSurface), this));
  column->addWidget(textLabel(QStringLiteral("Schön, dass du da bist."), t.headlineMedium.withColor(onSurface), this));
  column->addWidget(textLabel(QStringLiteral("Am schnellsten verstehst du Tolvane, wenn du es ausprobierst. Die "
                                             "Demo-Praxis ist ohne Einrichtung startklar."),
                              t.bodyLarge.withColor(onSurface), this));
  column->addSpacing(8);

  // Copied into the callbacks of both buttons. It becomes null when the view model is deleted, so
  // a press arriving after that does nothing instead of calling into freed memory.
  QPointer<OnboardingViewModel> model(&viewModel);
  // The demo card.
  demoCard_ = new WelcomeCard(this);
  demoCard_->setObjectName(QStringLiteral("welcome_demo_card"));
  {
    auto* layout = new QVBoxLayout(demoCard_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* chip = ui::makeStatusChip(QStringLiteral("Empfohlen · ohne Einrichtung startklar"), ui::primaryColor(this),
                                    kStarIcon, false, false, std::nullopt, 1, demoCard_);
    layout->addWidget(chip, 0, Qt::AlignLeft);
    layout->addWidget(textLabel(QStringLiteral("Demo-Praxis ausprobieren"), t.titleLarge.withColor(cardText(this)), demoCard_));
    layout->addWidget(textLabel(QStringLiteral("Eine fertig eingerichtete Praxis mit Patienten, Terminen und "
                                               "Rechnungen. Klick dich durch, buche, rechne ab — die Daten sind "
                                               "erfunden, du kannst nichts kaputt machen."),
                                t.bodyMedium.withColor(cardText(this)), demoCard_));
    // The preview gets the moment at which the view is built, not a clock.
    layout->addWidget(new DemoCalendarPreview(DateTime::now(), demoCard_));
    auto* facts = new QHBoxLayout;
    facts->setSpacing(16);
    facts->addWidget(fact(kGroupIcon, QStringLiteral("2 Therapeuten"), demoCard_));
    facts->addWidget(fact(kPersonsIcon, QStringLiteral("50 Patienten"), demoCard_));
    facts->addWidget(fact(kReceiptIcon, QStringLiteral("Rezepte & Rechnungen"), demoCard_));
    facts->addStretch(1);
    layout->addLayout(facts);
    // Side by side, both cards have the height of the taller one. The stretch takes the spare
    // height of this card, so the button sits at the foot and the text stays together at the top.
    layout->addStretch(1);
    ui::ButtonParams params;
    params.label = QStringLiteral("Demo öffnen");
    // Without the demo data set the button stays disabled: nothing pretends
    // to set up a demo.
    if (demoAvailable)
      params.onPressed = [model] {
        // chooseFromWelcome is a coroutine, so it goes through the launcher. The model is also the
        // guard of the running task, because the button may be gone before the task ends.
        if (model) ui::launch(model->chooseFromWelcome(StartMode::demo), model);
      };
    QWidget* button = ui::makeFilledButton(params, demoCard_);
    button->setObjectName(QStringLiteral("welcome_open_demo"));
    layout->addWidget(button, 0, Qt::AlignLeft);
    shell::noteRootView(button);
  }
  // The own-practice card.
  ownCard_ = new WelcomeCard(this);
  ownCard_->setObjectName(QStringLiteral("welcome_own_card"));
  {
    auto* layout = new QVBoxLayout(ownCard_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(kStoreIcon, 28, ui::primaryColor(this), ownCard_));
    layout->addWidget(textLabel(QStringLiteral("Eigene Praxis einrichten"), t.titleLarge.withColor(cardText(this)), ownCard_));
    layout->addWidget(textLabel(QStringLiteral("Du weißt schon, was du willst? Dann leg direkt los. Jeder Schritt "
                                               "lässt sich überspringen und später ändern."),
                                t.bodyMedium.withColor(cardText(this)), ownCard_));
    layout->addWidget(numberedRow(1, QStringLiteral("Praxis und Ansprache"), QStringLiteral("Name, Adresse, Du oder Sie"), ownCard_));
    layout->addWidget(numberedRow(2, QStringLiteral("Termine und Abrechnung"),
                                  QStringLiteral("Kasse oder privat, Terminlänge, Raster"), ownCard_));
    layout->addWidget(numberedRow(3, QStringLiteral("Team und Patienten"),
                                  QStringLiteral("Wer behandelt, Bestandspatienten importieren"), ownCard_));
    // Same role as the stretch in the demo card: with equal heights, both rows of buttons end up
    // at the lower edge.
    layout->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    ui::ButtonParams params;
    params.label = QStringLiteral("Einrichtung starten");
    // Set without a condition: setting up an own practice does not depend on the demo data, so
    // this way on stays open when the demo button is disabled.
    params.onPressed = [model] {
      if (model) ui::launch(model->chooseFromWelcome(StartMode::own), model);
    };
    QWidget* button = ui::makeOutlineButton(params, ownCard_);
    button->setObjectName(QStringLiteral("welcome_start_setup"));
    shell::noteRootView(button);
    actions->addWidget(button);
    actions->addWidget(iconLabel(kScheduleIcon, 18, cardText(this), ownCard_));
    actions->addWidget(textLabel(QStringLiteral("ca. 5 Minuten"), t.bodySmall.withColor(cardText(this)), ownCard_, false));
    actions->addStretch(1);
    layout->addLayout(actions);
  }
  // Starts stacked, which matches the initial false of sideBySide_. arrange() compares both
  // values, so they have to agree from the beginning.
  cards_ = new QBoxLayout(QBoxLayout::TopToBottom);
  cards_->setSpacing(16);
  // The order matters beyond the looks: arrange() addresses the cards by index, 0 for the demo
  // card and 1 for the own-practice card. Anything inserted before them would receive their
  // stretch factors.
  cards_->addWidget(demoCard_);
  cards_->addWidget(ownCard_);
  column->addLayout(cards_);

  auto* note = new QHBoxLayout;
  note->setSpacing(8);
  note->addWidget(iconLabel(kInfoIcon, 18, onSurface, this));
  note->addWidget(textLabel(QStringLiteral("Die Demo-Daten sind erfunden und dienen nur zum Ausprobieren."),
                            t.bodySmall.withColor(onSurface), this),
                  1);
  column->addLayout(note);
  // Comes last, because arrange() uses cards_ and both card pointers. The width before the first
  // layout is provisional; resizeEvent repeats the decision with the real one.
  arrange(width());
}

void WelcomeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Takes the new width from the event, the same value that width() has by now.
  arrange(event->size().width());
}

// Switches the cards between a row and a column. The threshold is inclusive: 859 pixels give a
// column, 860 a row. At 860, the 16 pixels of spacing leave 844 to share, so 145 : 100 means about
// 500 for the demo card and 344 for the other, as far as their minimum widths allow it.
void WelcomeView::arrange(int width) {
  const bool side = width >= kWelcomeSideBySideWidth;
  // Resizes that stay on one side of the threshold end here, so stretch factors and size policies
  // are written just when the arrangement changes.
  if (side == sideBySide_ && cards_->direction() == (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) return;
  sideBySide_ = side;
  cards_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Side by side: equal height, 145 : 100 of the width; stacked: each as high as its content.
  cards_->setStretch(0, side ? 145 : 0);
  cards_->setStretch(1, side ? 100 : 0);
  // Expanding lets both cards fill the height of the row. On the way back to a column, Maximum
  // makes the size hint the upper limit, so that a card does not grow into free space below its
  // content.
  const QSizePolicy::Policy vertical = side ? QSizePolicy::Expanding : QSizePolicy::Maximum;
  demoCard_->setSizePolicy(QSizePolicy::Expanding, vertical);
  ownCard_->setSizePolicy(QSizePolicy::Expanding, vertical);
}

// ---- start mode ----

QWidget* buildStartModeView(OnboardingViewModel& viewModel, QWidget* parent) {
  // Holds the two options as the content of the section card returned at the end.
  auto* options = new QWidget(parent);
  auto* layout = new QVBoxLayout(options);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QPointer<OnboardingViewModel> model(&viewModel);
  // Empty until a choice was made. Comparing an empty optional with a value gives false, so then
  // neither option shows as selected.
  const std::optional<StartMode> mode = viewModel.state().startMode;
  layout->addWidget(new ui::OptionCell(kRocketIcon, QStringLiteral("Demo-Praxis öffnen"),
                                       QStringLiteral("Ohne Einrichtung startklar mit Beispiel-Therapeuten, 50 "
                                                      "Patienten und Terminen — perfekt zum Ausprobieren."),
                                       mode == StartMode::demo,
                                       // Not offered until the demo data set exists.
                                       viewModel.demoAvailable() ? std::function<void()>([model] {
                                         // Records the choice with a direct call, unlike the
                                         // welcome buttons, whose operation is a task.
                                         if (model) model->chooseStartMode(StartMode::demo);
                                       })
                                                             : std::function<void()>(),
                                       options));
  // Carries its callback unconditionally, whereas the demo option gets an empty function while no
  // demo is available.
  layout->addWidget(new ui::OptionCell(kStoreIcon, QStringLiteral("Eigene Praxis einrichten"),
                                       QStringLiteral("In wenigen Schritten deine Praxisdaten, Therapeuten und "
                                                      "Einstellungen anlegen."),
                                       mode == StartMode::own,
                                       [model] {
                                         if (model) model->chooseStartMode(StartMode::own);
                                       },
                                       options));
  return new ui::SectionCard(kRocketIcon, QStringLiteral("Start"), QStringLiteral("Wie möchtest du loslegen?"),
                             QStringLiteral("Schau dir Tolvane mit einer fertigen Demo-Praxis an oder richte gleich "
                                            "deine eigene Praxis ein. Später lässt sich alles ändern."),
                             options, parent);
}

// ---- privacy ----

QWidget* buildPrivacyView(QWidget* parent) {
  // The consent card of the legal texts, on the wizard's own scroll view.
  auto* box = new QScrollArea;
  // The selectors of the style sheet below name this object. Renaming it here alone would drop the
  // background and the scrollbar styling without any error.
  box->setObjectName(QStringLiteral("privacy_documents"));
  // Keeps a readable part of the texts in sight when the surrounding layout is short of height.
  box->setMinimumHeight(240);
  // The scrollbar stays visible, so that the length of the texts shows.
  box->setStyleSheet(
      QStringLiteral("QScrollArea#privacy_documents { background: transparent; }"
                     "QScrollArea#privacy_documents QScrollBar:vertical { width: 10px; background: %1; margin: 2px; "
                     "border-radius: 4px; }"
                     "QScrollArea#privacy_documents QScrollBar::handle:vertical { background: %2; min-height: 32px; "
                     "border-radius: 4px; }"
                     "QScrollArea#privacy_documents QScrollBar::add-line:vertical, "
                     "QScrollArea#privacy_documents QScrollBar::sub-line:vertical { height: 0; }")
          .arg(ui::themeOf(parent).colors.outlineVariant.name(), ui::primaryColor(parent).name()));
  // The scroll area is passed in ready styled; the consent card puts the legal texts on it.
  return new access::LegalConsentCard(box, parent);
}

// Stands in for a step's view with a centred text from the shell, so the wording is kept in one
// place. The text is stored as UTF-8 bytes, hence the explicit conversion.
QWidget* buildPendingStepView(QWidget* parent) {
  auto* label = textLabel(QString::fromUtf8(shell::kNotBuiltText),
                          ui::themeOf(parent).text.bodyLarge.withColor(cardText(parent)), parent);
  label->setObjectName(QStringLiteral("onboarding_pending_step"));
  label->setAlignment(Qt::AlignCenter);
  // Gives the step some height, as a single line of text would otherwise leave it almost flat.
  label->setMinimumHeight(120);
  return label;
}

}  // namespace tolvane::onboarding
